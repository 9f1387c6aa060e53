#pragma once

// The render worker of one HTML view: a thread of its own ("html-view-render", 32 MiB stack)
// that sanitises, lays out and paints, so the main thread only sends requests and shows
// results. Requests carry generations; a queued request that a newer one has made obsolete is
// dropped unanswered. Answers leave through a delivery function (or as queued calls on a
// receiver's thread); once it refuses one, the worker ends.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <html_view/view/render.hpp>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <variant>

namespace html_view::view {

using RenderRequest = std::variant<LayoutRequest, PaintRequest>;
using RenderResponse = std::variant<LayoutReady, StripReady, LayoutFailed>;

inline constexpr const char* render_thread_name = "html-view-render";
inline constexpr std::size_t render_thread_stack = 32 * 1024 * 1024;
inline constexpr std::chrono::milliseconds drop_wait{2'000};

class RenderWorker {
public:
    struct Options {
        // Called on the worker thread before each request is taken; tests hold the worker busy
        // with it.
        std::function<void()> before_request;
        // Called on the worker thread as a layout begins; tests drop the worker in the middle
        // of one.
        std::function<void()> layout_begins;
    };

    // Runs on the worker thread with each answer; false when nobody takes answers any more.
    using Deliver = std::function<bool(RenderResponse)>;

    explicit RenderWorker(Deliver deliver, Options options = {});
    // `on_response` runs on the thread of `receiver`, by a queued call; once `receiver` is
    // gone the worker ends.
    RenderWorker(QObject* receiver, std::function<void(RenderResponse)> on_response,
                 Options options = {});
    // Ends the worker after its current request and waits for that up to `drop_wait`, so that
    // no layout still runs while the application shuts down; a worker busy for longer is
    // abandoned.
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // False when the thread could not be started.
    bool started() const { return started_; }

    void send(RenderRequest request);

    // For a worker that stopped answering: it is told to end and left to do so on its own,
    // so that nobody waits for it. Nothing it still produces is delivered.
    void abandon();

private:
public:
    // Owned by the thread and the handle together, so an abandoned thread keeps what it uses.
    struct Shared {
        Deliver deliver;
        Options options;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<RenderRequest> incoming;
        bool closed = false;
        bool abandoned = false;
        // Set with `closed`; the layout in progress reads it and gives up.
        std::atomic<bool> stop{false};

        // Under `mutex`: ends the worker after its current step; abandoned, it delivers nothing.
        void close_locked(bool abandon);
    };

private:
    static void* entry(void* shared);
    static void run(Shared& shared);

    std::shared_ptr<Shared> shared_;
    pthread_t thread_{};
    bool started_ = false;
    bool detached_ = false;
};

// Render threads of the process still running, abandoned ones included.
std::size_t live_render_threads();

} // namespace html_view::view
