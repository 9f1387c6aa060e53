#include "ui_kit/actions.hpp"

#include <algorithm>
#include <ostrel_core/check.hpp>
#include <string>

namespace ui_kit {

std::optional<ActionValue> ActionRegistry::build(std::string_view name,
                                                 const nlohmann::json& args) const {
    auto it = factories_.find(std::string(name));
    if (it == factories_.end())
        return std::nullopt;
    return it->second(args);
}

void Keymap::bind(const std::vector<KeyBinding>& batch) {
    using ostrel_core::check::fail;
    for (const auto& b : batch) {
        auto keystroke = Keystroke::parse(b.keystroke);
        if (!keystroke)
            fail("key binding with a keystroke that does not parse: " + b.keystroke);
        auto context = ContextPredicate::parse(b.context);
        if (!context)
            fail("key binding with a context that does not parse: " + b.context);
        auto action = actions_.build(b.action, b.args);
        if (!action)
            fail("key binding of an unknown action or refused arguments: " + b.action);
        bindings_.push_back(Binding{*keystroke, *context, *action, next_order_++});
    }
}

std::vector<const Binding*> Keymap::candidates(const Keystroke& keystroke,
                                               const std::vector<std::string>& path) const {
    std::vector<std::pair<int, const Binding*>> found;
    for (const auto& b : bindings_) {
        if (b.keystroke != keystroke)
            continue;
        if (auto depth = b.context.match(path))
            found.emplace_back(*depth, &b);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->order > b.second->order;
    });
    std::vector<const Binding*> out;
    out.reserve(found.size());
    for (auto& [depth, binding] : found)
        out.push_back(binding);
    return out;
}

std::optional<Keystroke> Keymap::keystroke_for(std::string_view action) const {
    for (const auto& b : bindings_)
        if (b.action.name() == action)
            return b.keystroke;
    return std::nullopt;
}

} // namespace ui_kit
