// What the launch hands the calendar model's online-meeting service: a runner that keeps the
// service's jobs off the main thread and brings their results back to it, and a status sink that
// never makes the service wait for the user interface.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostrel_calendar_model/meeting_sync.hpp>
#include <ui_kit/channel.hpp>
#include <ui_kit/executor.hpp>

namespace ostrel::main {

using MeetingOutcome = ostrel_calendar_model::meeting_sync::SyncOutcome;

// Starts `job` on the executor's pool and returns at once; `completion` then runs with the
// job's result on the main thread. Once the executor has shut down, what has not run yet is
// dropped.
void run_in_background(const std::shared_ptr<ui_kit::Executor>& executor,
                       std::function<MeetingOutcome()> job,
                       std::function<void(MeetingOutcome)> completion);

// The service's runner over `executor`.
std::shared_ptr<ostrel_calendar_model::meeting_sync::Executor>
background_runner(std::shared_ptr<ui_kit::Executor> executor);

// Offers a copy of `outcome` to the status channel; a full channel or a gone receiver drops it.
void forward_meeting_status(ui_kit::Sender<MeetingOutcome>& status, const MeetingOutcome& outcome);

// Room for the outcomes of a burst of edits; while a lagging reader leaves the channel full,
// the newer ones are lost rather than the service kept waiting.
inline constexpr std::size_t kMeetingStatusCapacity = 32;

struct MeetingStatus {
    std::shared_ptr<ostrel_calendar_model::meeting_sync::Notifier> sink;
    ui_kit::Receiver<MeetingOutcome> receiver;
};

// The service's status sink and the receiving end of its channel. Main thread, with an App.
MeetingStatus meeting_status_channel(std::size_t capacity = kMeetingStatusCapacity);

} // namespace ostrel::main
