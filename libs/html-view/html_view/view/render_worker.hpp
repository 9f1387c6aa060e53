#pragma once

// The render worker of one HTML view: a thread of its own ("html-view-render", 32 MiB stack)
// that sanitises, lays out and paints, so the main thread only sends requests and shows
// results. Requests carry generations; a queued request that a newer one has made obsolete is
// dropped unanswered. Answers reach the main thread as queued calls on the receiver's thread.

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <html_view/view/render.hpp>
#include <mutex>
#include <pthread.h>
#include <variant>

namespace html_view::view {

using RenderRequest = std::variant<LayoutRequest, PaintRequest>;
using RenderResponse = std::variant<LayoutReady, StripReady, LayoutFailed>;

inline constexpr const char* render_thread_name = "html-view-render";
inline constexpr std::size_t render_thread_stack = 32 * 1024 * 1024;

class RenderWorker {
public:
    struct Options {
        // Called on the worker thread before each request is taken; tests hold the worker busy
        // with it.
        std::function<void()> before_request;
    };

    // `on_response` runs on the thread of `receiver`, by a queued call; once `receiver` is
    // gone the worker ends.
    RenderWorker(QObject* receiver, std::function<void(RenderResponse)> on_response,
                 Options options = {});
    // Ends the worker after its current request.
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // False when the thread could not be started.
    bool started() const { return started_; }

    void send(RenderRequest request);

private:
    static void* entry(void* self);
    void run();
    bool deliver(RenderResponse response);

    QPointer<QObject> receiver_;
    std::function<void(RenderResponse)> on_response_;
    Options options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<RenderRequest> incoming_;
    bool closed_ = false;

    pthread_t thread_{};
    bool started_ = false;
};

} // namespace html_view::view
