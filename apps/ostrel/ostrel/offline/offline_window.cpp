#include "ostrel/offline/offline_window.hpp"

#include <ui_kit/app.hpp>

namespace ostrel::offline {

namespace {

// Holds the engine only weakly, so it never keeps it alive; ends at the first wake-up after
// the engine has gone.
void resume_task(std::weak_ptr<ostrel_jmap::client::Handle> engine) {
    ui_kit::Executor& executor = ui_kit::App::current().executor();
    auto timer = std::make_shared<ui_kit::TimerId>(0);
    *timer = executor.add_timer(kResumeEvery, true, [engine = std::move(engine), timer] {
        if (std::shared_ptr<ostrel_jmap::client::Handle> handle = engine.lock()) {
            handle->set_paused(false);
            return;
        }
        ui_kit::App::current().executor().remove_timer(*timer);
    });
}

} // namespace

std::optional<std::uint32_t> offline_window_of(const shell::options::SettingsStore& settings) {
    const std::uint32_t months = settings.settings.mail.offline_months;
    return months == 0 ? std::nullopt : std::optional<std::uint32_t>(months);
}

std::pair<EngineStarted, EngineRetryNow>
follow_offline_window(std::shared_ptr<ostrel_jmap::client::Handle> engine,
                      const ui_kit::Handle<shell::options::SettingsStore>& settings) {
    engine->set_offline_months(offline_window_of(settings.read()));
    // The settings entity lives for the whole run, longer than any one engine: the observation
    // must not keep a dropped engine alive.
    ui_kit::observe(settings, [weak_engine = std::weak_ptr(engine), weak = settings.downgrade()] {
        auto store = weak.upgrade();
        auto handle = weak_engine.lock();
        if (store && handle) {
            handle->set_offline_months(offline_window_of(store->read()));
        }
    }).detach();
    engine->set_paused(false);
    resume_task(engine);
    return {[engine] { return engine->is_started(); }, [engine] { engine->retry_now(); }};
}

} // namespace ostrel::offline
