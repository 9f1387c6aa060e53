// The offline window follows the mail option: the engine is given the number of months when
// the shell is built and again after every settings change, is taken out of its paused state,
// and is taken out again once a minute for as long as it exists.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ui_kit/entity.hpp>
#include <utility>

namespace ostrel::offline {

inline constexpr std::chrono::milliseconds kResumeEvery{60'000};

// 0 stands for all mail.
std::optional<std::uint32_t> offline_window_of(const shell::options::SettingsStore& settings);

using EngineStarted = std::function<std::pair<bool, ostrel_jmap::persist::LoadSummary>()>;
using EngineRetryNow = std::function<void()>;

// Whether the engine has started (`Handle::is_started`), and a retry at once
// (`Handle::retry_now`); both hold the engine. The settings observation lives as long as the
// settings entity and holds the engine only weakly.
std::pair<EngineStarted, EngineRetryNow>
follow_offline_window(std::shared_ptr<ostrel_jmap::client::Handle> engine,
                      const ui_kit::Handle<shell::options::SettingsStore>& settings);

} // namespace ostrel::offline
