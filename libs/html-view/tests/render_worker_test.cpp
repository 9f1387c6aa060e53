#include "gui_app.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <html_view/view/render_worker.hpp>
#include <litehtml/litehtml.h>
#include <ostrel_core/thread_name.hpp>
#include <test_support/eventually.hpp>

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

namespace {

// Tens of thousands of short words: long to extract, each word a leaf of its own.
std::string long_document() {
    std::string html;
    for (int p = 0; p < 400; ++p) {
        html += "<p>";
        for (int w = 0; w < 100; ++w)
            html += "wort" + std::to_string(p * 100 + w) + ' ';
        html += "</p>";
    }
    return html;
}

TEST(RenderWorkerStop, AStopSetBeforehandGivesUpTheLayoutAndItsExtraction) {
    html_view_test::ensure_app();
    const LayoutRequest request =
        layout(1, "<p>Hallo <a href=\"https://example.org/\">Welt</a></p>");
    std::atomic<bool> stop{false};
    LayoutReady ready;
    auto kept = Layout::create(request, ready, &stop);
    ASSERT_NE(kept, nullptr);
    ASSERT_FALSE(ready.extraction->blocks.empty());
    const html_view::extract::Rect clip{0, 0, 400, 100};
    auto& document = const_cast<litehtml::document&>(kept->document());
    EXPECT_EQ(html_view::extract::extract_document(document, clip, 0xFFFFFF, &stop),
              html_view::extract::extract_document(document, clip));
    stop = true;
    EXPECT_EQ(html_view::extract::extract_document(document, clip, 0xFFFFFF, &stop),
              html_view::extract::Extraction{});
    LayoutReady none;
    EXPECT_EQ(Layout::create(request, none, &stop), nullptr);
    EXPECT_EQ(none.generation, 0u);
}

// Dropped by its view or abandoned, a worker in the middle of a long layout gives it up: its
// thread ends and nothing of it is delivered.
TEST(RenderWorkerStop, AWorkerClosedInALongLayoutEndsWithoutAnswering) {
    html_view_test::ensure_app();
    const auto html = long_document();
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "dropped");
        ASSERT_TRUE(test_support::eventually([] { return live_render_threads() == 0; }));
        auto delivered = std::make_shared<std::atomic<int>>(0);
        std::atomic<bool> begun{false};
        RenderWorker::Options options;
        options.layout_begins = [&begun] { begun = true; };
        auto worker = std::make_unique<RenderWorker>(
            [delivered](RenderResponse) {
                ++*delivered;
                return true;
            },
            options);
        ASSERT_TRUE(worker->started());
        EXPECT_EQ(live_render_threads(), 1u);
        worker->send(layout(1, html));
        ASSERT_TRUE(test_support::eventually([&] { return begun.load(); }));
        if (abandon)
            worker->abandon();
        worker.reset();
        // Dropped, it was joined within the drop's wait, which is shorter than the layout.
        if (!abandon) {
            EXPECT_EQ(live_render_threads(), 0u);
        }
        ASSERT_TRUE(test_support::eventually([] { return live_render_threads() == 0; }));
        EXPECT_EQ(delivered->load(), 0);
    }
}

// The process exits while a worker is still in a layout, abandoned or never dropped: the exit
// handler stops it before the font data it shapes with goes.
TEST(RenderWorkerStopDeathTest, ExitDuringALongLayoutIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "still held");
        EXPECT_EXIT(
            {
                html_view_test::ensure_app();
                std::atomic<bool> begun{false};
                RenderWorker::Options options;
                options.layout_begins = [&begun] { begun = true; };
                // Never deleted: exit comes while it works.
                auto* worker = new RenderWorker([](RenderResponse) { return true; }, options);
                worker->send(layout(1, long_document()));
                if (!test_support::eventually([&] { return begun.load(); }))
                    std::exit(3);
                if (abandon)
                    worker->abandon();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
