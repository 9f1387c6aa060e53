// For tests: a window context that records what widgets ask of their window instead of doing it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ui_kit/widgets/window_context.hpp>
#include <vector>

namespace ui_kit::widgets::testing {

class RecordingWindowContext final : public WindowContext {
public:
    enum class Request { StartSystemMove, ToggleMaximized };

    // A fresh one in place of the context of `window`'s widgets.
    static std::shared_ptr<RecordingWindowContext> install(QWidget* window) {
        auto context = std::make_shared<RecordingWindowContext>();
        WindowContext::set_for(window, context);
        return context;
    }

    bool start_system_move() override {
        requests.push_back(Request::StartSystemMove);
        return true;
    }
    void toggle_maximized() override {
        requests.push_back(Request::ToggleMaximized);
        maximized = !maximized;
    }
    bool is_maximized() const override { return maximized; }

    std::size_t count(Request request) const {
        return std::size_t(std::ranges::count(requests, request));
    }

    std::vector<Request> requests;
    bool maximized = false;
};

} // namespace ui_kit::widgets::testing
