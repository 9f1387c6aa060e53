// The one key dispatcher, over an abstract context path: the nodes from the window's root down
// to the focus, each with its key context and its action handlers. Candidates come from the
// keymap (deepest first); for each, handlers run from the root down (capture), then back up
// (bubble). A handler consumes the key unless it calls `propagate()`; the first that consumes
// ends the dispatch. A key nobody consumes is passed on to the focus widget.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <ui_kit/actions.hpp>
#include <ui_kit/keys.hpp>
#include <vector>

namespace ui_kit {

enum class Phase { Capture, Bubble };

class KeyHandlerContext {
public:
    // The key goes on to the next handler instead of being consumed here.
    void propagate() { propagated_ = true; }
    bool propagated() const { return propagated_; }

private:
    bool propagated_ = false;
};

struct ActionHandler {
    std::string action; // full name
    Phase phase = Phase::Bubble;
    std::function<void(const ActionValue&, KeyHandlerContext&)> fn;
};

struct DispatchNode {
    std::string context; // empty: the node declares no key context
    std::vector<ActionHandler> handlers;
};

struct DispatchResult {
    // The action whose handler consumed the key; nothing when the key is passed on.
    std::optional<std::string> action;
    bool consumed() const { return action.has_value(); }
};

// The context names of `path`, root first, without the nodes that declare none.
std::vector<std::string> context_path(const std::vector<DispatchNode>& path);

DispatchResult dispatch(const Keymap& keymap, const std::vector<DispatchNode>& path,
                        const Keystroke& keystroke);

} // namespace ui_kit
