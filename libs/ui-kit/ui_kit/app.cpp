#include "ui_kit/app.hpp"

#include <ostrel_core/check.hpp>

namespace ui_kit {
namespace {
App* current_app = nullptr;
} // namespace

App::App(std::shared_ptr<Executor> executor)
    : executor_(std::move(executor)), main_thread_(std::this_thread::get_id()), keymap_(actions_) {
    ostrel_core::check::that(current_app == nullptr, "a second ui_kit::App");
    current_app = this;
    theme_mode_ = std::make_unique<Handle<ThemeMode>>(Handle<ThemeMode>::create_in(*this));
    animations_ = std::make_unique<AnimationClock>(*executor_);
}

App::~App() {
    shutdown();
    animations_.reset();
    theme_mode_.reset();
    effects_.clear();
    current_app = nullptr;
}

std::unique_ptr<App> App::for_tests() {
    return std::make_unique<App>(std::make_shared<ManualExecutor>());
}

App& App::current() {
    ostrel_core::check::that(current_app != nullptr, "no ui_kit::App");
    return *current_app;
}

bool App::exists() {
    return current_app != nullptr;
}

ManualExecutor& App::manual() {
    auto* manual = dynamic_cast<ManualExecutor*>(executor_.get());
    ostrel_core::check::that(manual != nullptr, "the App does not run on a ManualExecutor");
    return *manual;
}

Handle<ThemeMode>& App::theme_mode() {
    return *theme_mode_;
}

const Theme& App::theme() {
    return themes_.for_appearance(theme_mode_->read().effective());
}

void App::assert_main_thread() const {
    ostrel_core::check::that(on_main_thread(), "UI state touched off the main thread");
}

void App::leave_update() {
    if (--update_depth_ == 0)
        flush_effects();
}

void App::enqueue_effect(std::function<void()> effect) {
    effects_.push_back(std::move(effect));
    if (update_depth_ == 0)
        flush_effects();
}

void App::flush_effects() {
    // Effects that update entities queue further effects; the outer loop runs them in order.
    if (flushing_)
        return;
    flushing_ = true;
    while (!effects_.empty()) {
        auto effect = std::move(effects_.front());
        effects_.pop_front();
        effect();
    }
    flushing_ = false;
}

void App::shutdown() {
    executor_->shutdown();
}

} // namespace ui_kit
