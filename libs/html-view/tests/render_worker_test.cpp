#include "gui_app.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <html_view/view/render_worker.hpp>
#include <ostrel_core/thread_name.hpp>

namespace {

using namespace html_view::view;

// Holds the worker before each request until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    int held = 0; // threads waiting at the closed gate
    void wait() {
        std::unique_lock lock(mutex);
        ++held;
        cv.wait(lock, [this] { return open; });
        --held;
    }
    bool holds_someone() {
        std::lock_guard lock(mutex);
        return held > 0;
    }
    void set(bool value) {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        cv.notify_all();
    }
};

struct Receiver {
    QObject context;
    std::vector<RenderResponse> responses;
    std::function<void(RenderResponse)> handler() {
        return [this](RenderResponse r) { responses.push_back(std::move(r)); };
    }
};

LayoutRequest layout(std::uint64_t generation, std::string html = "<p>Hallo</p>") {
    LayoutRequest r;
    r.generation = generation;
    r.html = std::make_shared<const std::string>(std::move(html));
    r.params = {400, 1};
    return r;
}

std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        names.push_back(name);
    }
    return names;
}

TEST(RenderWorker, BurstOfLayoutsGivesTheLastAndOldPaintsAreSkipped) {
    html_view_test::ensure_app();
    Receiver receiver;
    Gate gate;
    std::atomic<std::size_t> stack{0};
    std::string full_name;
    std::atomic<bool> waiting{false};
    RenderWorker::Options options;
    options.before_request = [&] {
        if (!waiting) {
            pthread_attr_t attr;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                std::size_t size = 0;
                pthread_attr_getstacksize(&attr, &size);
                stack = size;
                pthread_attr_destroy(&attr);
            }
            full_name = ostrel_core::thread_name::get();
            waiting = true;
        }
        gate.wait();
    };
    RenderWorker worker(&receiver.context, receiver.handler(), options);
    ASSERT_TRUE(worker.started());

    worker.send(layout(1));
    worker.send(layout(2));
    worker.send(layout(3));
    // The kernel keeps 15 bytes of a thread's name.
    ASSERT_TRUE(html_view_test::wait_until([&] { return waiting.load(); }));
    const auto names = thread_names();
    EXPECT_NE(std::find(names.begin(), names.end(), std::string(render_thread_name, 15)),
              names.end());
    gate.set(true);
    ASSERT_TRUE(html_view_test::wait_until([&] { return !receiver.responses.empty(); }));
    EXPECT_GE(stack.load(), render_thread_stack);
    EXPECT_EQ(full_name, render_thread_name);
    ASSERT_TRUE(std::holds_alternative<LayoutReady>(receiver.responses[0]));
    EXPECT_EQ(std::get<LayoutReady>(receiver.responses[0]).generation, 3u);

    // A paint of generation 3 queued before a newer layout is skipped, as is a paint of a
    // generation that is not the current layout's.
    // The worker may be held at the gate already, or past it and waiting for work: then a paint
    // of an older generation (which gets no answer) brings it back to the closed gate. Either
    // way the next four requests are all waiting when it looks at them.
    gate.set(false);
    worker.send(PaintRequest{2, 0});
    ASSERT_TRUE(html_view_test::wait_until([&] { return gate.holds_someone(); }));
    worker.send(PaintRequest{3, 0});
    worker.send(layout(4));
    worker.send(PaintRequest{3, 0});
    worker.send(PaintRequest{4, 0});
    gate.set(true);
    ASSERT_TRUE(html_view_test::wait_until([&] { return receiver.responses.size() >= 3; }));
    html_view_test::wait_until([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(receiver.responses.size(), 3u);
    EXPECT_EQ(std::get<LayoutReady>(receiver.responses[1]).generation, 4u);
    const auto& strip = std::get<StripReady>(receiver.responses[2]);
    EXPECT_EQ(strip.generation, 4u);
    EXPECT_EQ(strip.width, 400u);
    EXPECT_EQ(strip.rows, std::get<LayoutReady>(receiver.responses[1]).content_height);
}

TEST(RenderWorker, EndsWhenTheReceiverIsGone) {
    html_view_test::ensure_app();
    auto receiver = std::make_unique<Receiver>();
    std::vector<RenderResponse> seen;
    RenderWorker worker(&receiver->context, [&](RenderResponse r) { seen.push_back(r); });
    receiver.reset();
    worker.send(layout(1));
    html_view_test::wait_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.empty());
}

} // namespace

namespace {

TEST(RenderWorker, ADropWaitsOnlyBrieflyForAWorkerThatIsStuck) {
    html_view_test::ensure_app();
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> holding{false};
    RenderWorker::Options options;
    options.before_request = [gate, &holding] {
        holding = true;
        gate->wait();
    };
    const auto start = std::chrono::steady_clock::now();
    {
        Receiver receiver;
        RenderWorker worker(&receiver.context, receiver.handler(), options);
        ASSERT_TRUE(html_view_test::wait_until([&] { return holding.load(); }));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, drop_wait);
    EXPECT_LT(took, drop_wait + std::chrono::seconds(3));
    // Let go, the abandoned thread ends by itself.
    gate->set(true);
}

} // namespace
