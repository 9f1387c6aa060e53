#include <QMetaObject>
#include <algorithm>
#include <html_view/view/render_worker.hpp>
#include <ostrel_core/thread_name.hpp>

namespace html_view::view {

namespace {

std::uint64_t generation_of(const RenderRequest& request) {
    return std::visit([](const auto& r) { return r.generation; }, request);
}

} // namespace

RenderWorker::RenderWorker(QObject* receiver, std::function<void(RenderResponse)> on_response,
                           Options options)
    : receiver_(receiver), on_response_(std::move(on_response)), options_(std::move(options)) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    pthread_attr_setstacksize(&attr, render_thread_stack);
    started_ = pthread_create(&thread_, &attr, &RenderWorker::entry, this) == 0;
    pthread_attr_destroy(&attr);
}

RenderWorker::~RenderWorker() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
    if (started_)
        pthread_join(thread_, nullptr);
}

void RenderWorker::send(RenderRequest request) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(request));
    }
    wake_.notify_one();
}

void* RenderWorker::entry(void* self) {
    ostrel_core::thread_name::set(render_thread_name);
    static_cast<RenderWorker*>(self)->run();
    return nullptr;
}

bool RenderWorker::deliver(RenderResponse response) {
    QObject* receiver = receiver_.data();
    if (receiver == nullptr)
        return false;
    QPointer<QObject> guard(receiver);
    return QMetaObject::invokeMethod(
        receiver,
        [guard, handler = on_response_, response = std::move(response)]() mutable {
            if (guard)
                handler(std::move(response));
        },
        Qt::QueuedConnection);
}

void RenderWorker::run() {
    std::deque<RenderRequest> queue;
    std::unique_ptr<Layout> current;
    for (;;) {
        if (options_.before_request)
            options_.before_request();
        {
            std::unique_lock lock(mutex_);
            if (queue.empty())
                wake_.wait(lock, [this] { return closed_ || !incoming_.empty(); });
            if (closed_)
                break;
            // Everything already waiting joins the queue, so obsolete requests are seen.
            while (!incoming_.empty()) {
                queue.push_back(std::move(incoming_.front()));
                incoming_.pop_front();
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
            LayoutReady ready;
            current.reset();
            current = Layout::create(*layout, ready);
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
