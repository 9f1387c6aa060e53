#include <QFont>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <html_view/thread_registry.hpp>
#include <html_view/view/render_worker.hpp>
#include <map>
#include <ostrel_core/thread_name.hpp>

namespace html_view::view {

namespace {

std::uint64_t generation_of(const RenderRequest& request) {
    return std::visit([](const auto& r) { return r.generation; }, request);
}

RenderWorker::Deliver queued_on(QObject* receiver,
                                std::function<void(RenderResponse)> on_response) {
    return [guard = QPointer<QObject>(receiver),
            handler = std::move(on_response)](RenderResponse response) {
        QObject* target = guard.data();
        if (target == nullptr)
            return false;
        return QMetaObject::invokeMethod(
            target,
            [guard, handler, response = std::move(response)]() mutable {
                if (guard)
                    handler(std::move(response));
            },
            Qt::QueuedConnection);
    };
}

// Every render thread of the process, as fetch.cpp keeps its pool threads: an abandoned thread
// may still be in a layout when the process exits, so at exit the running ones are stopped and
// waited for a little, before the font data they shape with is torn down.
using Registry = ThreadRegistry<RenderWorker::Shared>;

// Never destroyed: threads that outlast the exit handler still count themselves out.
Registry& registry() {
    static auto* const r = new Registry;
    return *r;
}

// A layout sees the stop between two words; shaping one very long word takes longer.
constexpr auto exit_grace = std::chrono::seconds(2);

void stop_at_exit() {
    registry().stop_all(
        [](RenderWorker::Shared& shared) {
            {
                std::lock_guard lock(shared.mutex);
                shared.close_locked(true);
            }
            shared.wake.notify_all();
        },
        exit_grace);
}

// Exit handlers run in the reverse order of their registration. Qt's font data registers its
// own on first use, so it is brought up here first, with a word shaped on this thread; then
// this handler, registered after it, runs before it is torn down.
void prepare_for_threads() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            QTextLayout layout(QStringLiteral("Hallo"), QFont());
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            if (line.isValid())
                (void)line.cursorToX(1);
        }
        (void)registry();
        std::atexit(&stop_at_exit);
    });
}

} // namespace

void RenderWorker::Shared::close_locked(bool abandon) {
    closed = true;
    stop.store(true, std::memory_order_relaxed);
    if (abandon) {
        abandoned = true;
        incoming.clear();
    }
}

std::size_t live_render_threads() {
    return registry().live();
}

RenderWorker::RenderWorker(Deliver deliver, Options options) : shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
    shared_->options = std::move(options);
    prepare_for_threads();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    pthread_attr_setstacksize(&attr, render_thread_stack);
    Registry& r = registry();
    r.count_in();
    r.add(shared_);
    // The thread holds its own share of the state.
    auto* share = new std::shared_ptr<Shared>(shared_);
    started_ = pthread_create(&thread_, &attr, &RenderWorker::entry, share) == 0;
    if (!started_) {
        delete share;
        r.remove(shared_.get());
        r.count_out();
    }
    pthread_attr_destroy(&attr);
}

RenderWorker::RenderWorker(QObject* receiver, std::function<void(RenderResponse)> on_response,
                           Options options)
    : RenderWorker(queued_on(receiver, std::move(on_response)), std::move(options)) {}

RenderWorker::~RenderWorker() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->close_locked(false);
    }
    shared_->wake.notify_all();
    if (!started_ || detached_)
        return;
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(drop_wait).count();
    until.tv_sec += static_cast<time_t>(wait / 1'000'000'000);
    until.tv_nsec += static_cast<long>(wait % 1'000'000'000);
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000;
    }
    if (pthread_timedjoin_np(thread_, nullptr, &until) != 0)
        abandon();
}

void RenderWorker::send(RenderRequest request) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->incoming.push_back(std::move(request));
    }
    shared_->wake.notify_one();
}

void RenderWorker::abandon() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->close_locked(true);
    }
    shared_->wake.notify_all();
    if (started_ && !detached_) {
        pthread_detach(thread_);
        detached_ = true;
    }
}

void* RenderWorker::entry(void* share) {
    std::unique_ptr<std::shared_ptr<Shared>> owned(static_cast<std::shared_ptr<Shared>*>(share));
    ostrel_core::thread_name::set(render_thread_name);
    run(**owned);
    Registry& r = registry();
    r.remove(owned->get());
    // What the thread holds goes before it counts itself out.
    owned.reset();
    r.count_out();
    return nullptr;
}

void RenderWorker::run(Shared& shared) {
    std::deque<RenderRequest> queue;
    std::unique_ptr<Layout> current;
    const auto deliver = [&shared](RenderResponse response) {
        {
            std::lock_guard lock(shared.mutex);
            if (shared.abandoned)
                return false;
        }
        return shared.deliver(std::move(response));
    };
    for (;;) {
        if (shared.options.before_request)
            shared.options.before_request();
        {
            std::unique_lock lock(shared.mutex);
            if (queue.empty())
                shared.wake.wait(lock,
                                 [&shared] { return shared.closed || !shared.incoming.empty(); });
            if (shared.closed)
                break;
            // Everything already waiting joins the queue, so obsolete requests are seen.
            while (!shared.incoming.empty()) {
                queue.push_back(std::move(shared.incoming.front()));
                shared.incoming.pop_front();
            }
        }
        std::uint64_t newest = 0;
        for (const auto& r : queue)
            newest = std::max(newest, generation_of(r));
        RenderRequest request = std::move(queue.front());
        queue.pop_front();
        if (generation_of(request) < newest)
            continue;

        bool sent = true;
        if (auto* layout = std::get_if<LayoutRequest>(&request)) {
            if (shared.options.layout_begins)
                shared.options.layout_begins();
            LayoutReady ready;
            current.reset();
            current = Layout::create(*layout, ready, &shared.stop);
            // A layout given up for a close is answered by nobody.
            if (shared.stop.load(std::memory_order_relaxed))
                break;
            sent = current ? deliver(std::move(ready)) : deliver(LayoutFailed{layout->generation});
        } else {
            const auto& paint = std::get<PaintRequest>(request);
            if (!current || current->generation() != paint.generation)
                continue;
            StripReady strip = current->paint(paint.strip);
            if (strip.rows > 0 && strip.pixels.isNull()) {
                // Painting threw: the layout is no longer trusted.
                current.reset();
                sent = deliver(LayoutFailed{paint.generation});
            } else {
                sent = deliver(std::move(strip));
            }
        }
        if (!sent)
            break;
    }
    current.reset();
}

} // namespace html_view::view
