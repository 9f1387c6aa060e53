/*
 * Carries meeting jobs to the executor's pool and their outcomes back to the main thread, and
 * offers outcomes to a bounded status channel. The two classes only fit these functions to the
 * meeting service's interfaces: the runner passes its jobs to run_in_background, the sink its
 * outcomes to forward_meeting_status.
 */
#include "ostrel/main/closures.hpp"

#include <ui_kit/app.hpp>
#include <utility>

namespace ostrel::main {

namespace meeting_sync = ostrel_calendar_model::meeting_sync;

void run_in_background(const std::shared_ptr<ui_kit::Executor>& executor,
                       std::function<MeetingOutcome()> job,
                       std::function<void(MeetingOutcome)> completion) {
    // The task holds its own reference to the executor, so it can still post the result after the
    // caller has let go. It is mutable because completion is moved on into the posted step.
    executor->run_background([executor, job = std::move(job),
                              completion = std::move(completion)]() mutable {
        auto result = job();
        // Refused only once shutdown has begun, when nothing may reach the main thread.
        executor->post([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

namespace {

class BackgroundRunner final : public meeting_sync::Executor {
public:
    explicit BackgroundRunner(std::shared_ptr<ui_kit::Executor> executor)
        : executor_(std::move(executor)) {}

    void spawn(std::function<MeetingOutcome()> job,
               std::function<void(MeetingOutcome)> completion) override {
        run_in_background(executor_, std::move(job), std::move(completion));
    }

private:
    std::shared_ptr<ui_kit::Executor> executor_;
};

class StatusSink final : public meeting_sync::Notifier {
public:
    explicit StatusSink(ui_kit::Sender<MeetingOutcome> status) : status_(std::move(status)) {}

    void notify(const MeetingOutcome& outcome) override {
        forward_meeting_status(status_, outcome);
    }

private:
    ui_kit::Sender<MeetingOutcome> status_;
};

} // namespace

std::shared_ptr<meeting_sync::Executor>
background_runner(std::shared_ptr<ui_kit::Executor> executor) {
    return std::make_shared<BackgroundRunner>(std::move(executor));
}

void forward_meeting_status(ui_kit::Sender<MeetingOutcome>& status, const MeetingOutcome& outcome) {
    (void)status.try_send(outcome);
}

MeetingStatus meeting_status_channel(std::size_t capacity) {
    // Each end gets one owner: the sink takes the sender, the caller the receiver.
    auto [sender, receiver] = ui_kit::Channel<MeetingOutcome>::bounded(capacity);
    return {std::make_shared<StatusSink>(std::move(sender)), std::move(receiver)};
}

} // namespace ostrel::main
