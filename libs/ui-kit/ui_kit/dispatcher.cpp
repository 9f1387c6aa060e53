#include "ui_kit/dispatcher.hpp"

namespace ui_kit {
namespace {

// Runs the handlers of `action` in `phase` on `node`; true when one consumed the key.
bool run(const DispatchNode& node, const ActionValue& action, Phase phase) {
    for (const auto& h : node.handlers) {
        if (h.phase != phase || h.action != action.name())
            continue;
        KeyHandlerContext ctx;
        h.fn(action, ctx);
        if (!ctx.propagated())
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> context_path(const std::vector<DispatchNode>& path) {
    std::vector<std::string> names;
    for (const auto& node : path)
        if (!node.context.empty())
            names.push_back(node.context);
    return names;
}

DispatchResult dispatch(const Keymap& keymap, const std::vector<DispatchNode>& path,
                        const Keystroke& keystroke) {
    // A handler may bind keys (a view it builds binds its own on first use), which moves the
    // keymap's bindings: the candidates' actions are copied before any handler runs.
    std::vector<ActionValue> actions;
    for (const Binding* binding : keymap.candidates(keystroke, context_path(path)))
        actions.push_back(binding->action);
    for (const ActionValue& action : actions) {
        for (auto it = path.begin(); it != path.end(); ++it)
            if (run(*it, action, Phase::Capture))
                return {action.name()};
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if (run(*it, action, Phase::Bubble))
                return {action.name()};
    }
    return {};
}

} // namespace ui_kit
