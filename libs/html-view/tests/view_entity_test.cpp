// The HTML view entity without a window: a scripted worker, a virtual clock, a scripted loader.
#include "gui_app.hpp"

#include <QColor>
#include <QImage>
#include <atomic>
#include <gtest/gtest.h>
#include <html_view/view/html_view.hpp>
#include <mutex>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace html_view::view;
using html_view::extract::Extraction;
using html_view::extract::LinkBox;
using html_view::extract::LoadedImage;
using html_view::extract::Rect;
using html_view::extract::TextBlock;
using html_view::fetch::FetchError;
using html_view::fetch::FetchLimits;

// Records what the view sends; the test answers through the view's channel.
struct ScriptedWorker {
    struct Link final : RenderChannel {
        ScriptedWorker* owner;
        explicit Link(ScriptedWorker* o) : owner(o) {}
        bool send(RenderRequest request) override {
            owner->requests.push_back(std::move(request));
            return true;
        }
        void abandon() override { ++owner->abandoned; }
    };
    std::vector<RenderRequest> requests;
    std::optional<ui_kit::Sender<RenderResponse>> answers;
    int started = 0;
    int abandoned = 0;

    WorkerFactory factory() {
        return [this](ui_kit::Sender<RenderResponse> sender) -> std::unique_ptr<RenderChannel> {
            answers.emplace(std::move(sender));
            ++started;
            return std::make_unique<Link>(this);
        };
    }
    std::vector<LayoutRequest> layouts() const {
        std::vector<LayoutRequest> out;
        for (const auto& r : requests)
            if (auto* l = std::get_if<LayoutRequest>(&r))
                out.push_back(*l);
        return out;
    }
    std::vector<std::uint32_t> paints() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : requests)
            if (auto* p = std::get_if<PaintRequest>(&r))
                out.push_back(p->strip);
        return out;
    }
};

std::string png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return html_view_test::png_of(image);
}

TextBlock block(std::string text, float top) {
    TextBlock b;
    b.text = std::move(text);
    b.left = 0;
    b.top = top;
    b.right = 200;
    b.bottom = top + 20;
    return b;
}

LinkBox link(std::string href, std::string text, float top) {
    return LinkBox{std::move(href), std::move(text), {Rect{0, top, 100, top + 20}}};
}

class Entity : public ::testing::Test {
protected:
    void SetUp() override {
        html_view_test::ensure_app();
        app = ui_kit::App::for_tests();
        HtmlViewOptions options;
        options.worker = worker.factory();
        options.open_url = [this](const std::string& url) { opened.push_back(url); };
        options.write_clipboard = [this](const std::string& text) { clipboard = text; };
        options.clock = [this] {
            return std::chrono::steady_clock::time_point(clock_ms.load() *
                                                         std::chrono::milliseconds(1));
        };
        view.emplace(HtmlView::create("<p>Hallo</p>", std::move(options)));
        events = ui_kit::subscribe<HtmlViewEvent>(
            *view, [this](const HtmlViewEvent& e) { seen.push_back(e); });
        update([](HtmlView& v, HtmlView::Context& c) {
            v.set_viewport(c, ViewGeometry{800, 600, 1, 800, 600});
        });
    }
    void TearDown() override {
        events.reset();
        view.reset();
        worker.answers.reset();
        app.reset();
    }

    template <class F> void update(F&& fn) {
        view->update([&](HtmlView& v, HtmlView::Context& c) { fn(v, c); });
    }
    const HtmlView& state() const { return view->read(); }
    void render() {
        update([](HtmlView& v, HtmlView::Context& c) { v.render(c); });
    }
    void answer(RenderResponse r) {
        ASSERT_TRUE(worker.answers->try_send(std::move(r)));
        app->manual().run_until_idle();
    }
    // Renders, answers the layout request with `layout` and these picture lists, renders.
    void lay_out(Extraction layout, std::vector<std::string> remote = {},
                 std::vector<std::string> inline_refs = {}, std::uint32_t height = 400) {
        render();
        auto layouts = worker.layouts();
        ASSERT_FALSE(layouts.empty());
        LayoutReady ready;
        ready.generation = layouts.back().generation;
        ready.device_width = 800;
        ready.content_height = height;
        ready.scale = 1;
        ready.remote_images = std::move(remote);
        ready.inline_images = std::move(inline_refs);
        ready.extraction = std::make_shared<const Extraction>(std::move(layout));
        answer(std::move(ready));
        // The notify of the answer brings the next render, which asks for the strips.
        render();
    }
    // Waits until no fetch of the view is queued, running or on its way back.
    bool fetches_settled() {
        return test_support::eventually([&] {
            app->manual().run_until_idle();
            return state().fetches_busy() == 0 && state().fetching_pictures().empty();
        });
    }
    template <class E> std::vector<E> seen_of() const {
        std::vector<E> out;
        for (const auto& e : seen)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }

    std::unique_ptr<ui_kit::App> app;
    ScriptedWorker worker;
    std::optional<ui_kit::Handle<HtmlView>> view;
    ui_kit::Subscription events;
    std::vector<HtmlViewEvent> seen;
    std::vector<std::string> opened;
    std::string clipboard;
    std::atomic<std::int64_t> clock_ms{0};
};

// A loader that answers from a table and counts its calls per URL and those that run at once.
// It runs on the view's fetch threads.
struct TableLoader {
    std::map<std::string, std::string> answers;
    std::map<std::string, int> calls;
    int running = 0;
    int most_running = 0;
    std::function<void(std::stop_token)> on_call;
    mutable std::mutex mutex;

    html_view::fetch::ImageLoader make() {
        using Fn = std::function<std::expected<std::string, FetchError>(
            std::string_view, const FetchLimits&, std::stop_token)>;
        return std::make_shared<const Fn>(
            [this](std::string_view url, const FetchLimits& limits,
                   std::stop_token stop) -> std::expected<std::string, FetchError> {
                EXPECT_EQ(limits, FetchLimits{});
                std::optional<std::string> answer;
                {
                    std::lock_guard lock(mutex);
                    ++calls[std::string(url)];
                    most_running = std::max(most_running, ++running);
                    if (auto it = answers.find(std::string(url)); it != answers.end())
                        answer = it->second;
                }
                if (on_call)
                    on_call(stop);
                std::lock_guard lock(mutex);
                --running;
                if (!answer)
                    return std::unexpected(FetchError{FetchError::Kind::Status, "404"});
                return *answer;
            });
    }
    std::map<std::string, int> calls_so_far() const {
        std::lock_guard lock(mutex);
        return calls;
    }
    int running_now() const {
        std::lock_guard lock(mutex);
        return running;
    }
};

TEST_F(Entity, RemotePicturesLoadOnlyOnceAllowedAndOncePerDocument) {
    const std::string logo = "https://cdn.example/logo.png";
    const std::string gone = "https://cdn.example/gone.png";
    TableLoader loader;
    loader.answers[logo] = png(12, 4);
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_image_loader(c, loader.make()); });
    lay_out({}, {logo, gone, "http://plain.example/x.png"});
    app->manual().run_until_idle();
    EXPECT_TRUE(loader.calls.empty());
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>(),
              (std::vector<events::RemotePicturesBlocked>{{3}}));

    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    ASSERT_TRUE(fetches_settled());
    EXPECT_EQ(loader.calls, (std::map<std::string, int>{{gone, 1}, {logo, 1}}));
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>().back().count, 0u);
    EXPECT_TRUE(state().pictures().contains(logo));
    EXPECT_TRUE(state().failed_pictures().contains(gone));

    // One relayout, 150 ms after the arrival, carries the loaded picture and its size.
    EXPECT_FALSE(state().dirty());
    app->manual().advance(149);
    EXPECT_FALSE(state().dirty());
    app->manual().advance(1);
    EXPECT_TRUE(state().dirty());
    lay_out({}, {logo, gone, "http://plain.example/x.png"});
    const auto request = worker.layouts().back();
    ASSERT_TRUE(request.images);
    EXPECT_TRUE(request.images->contains(logo));
    EXPECT_EQ(request.usage.count, 1u);
    EXPECT_EQ(request.usage.pixels, 48u);
    EXPECT_EQ(request.cache_bytes, loader.answers[logo].size());

    // Loaded and failed pictures are not fetched again; a second allow does nothing.
    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    EXPECT_EQ(state().fetches_busy(), 0u);
    EXPECT_EQ(loader.calls, (std::map<std::string, int>{{gone, 1}, {logo, 1}}));

    // A new document blocks its pictures again, reported after its layout.
    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Neu</p>"); });
    EXPECT_FALSE(state().remote_images_allowed());
    EXPECT_FALSE(state().pictures().contains(logo));
    lay_out({}, {logo});
    EXPECT_EQ(state().fetches_busy(), 0u);
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>().back().count, 1u);
    EXPECT_EQ(loader.calls[logo], 1);
}

TEST_F(Entity, SlowAndStaleArrivalsAreDropped) {
    const std::string slow = "https://cdn.example/slow.png";
    TableLoader loader;
    loader.answers[slow] = png(2, 2);
    // The answer comes 16 s after the request.
    loader.on_call = [this](std::stop_token) { clock_ms += 16'000; };
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_image_loader(c, loader.make()); });
    lay_out({}, {slow});
    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    ASSERT_TRUE(fetches_settled());
    EXPECT_FALSE(state().pictures().contains(slow));
    EXPECT_TRUE(state().failed_pictures().contains(slow));
    EXPECT_FALSE(state().relayout_pending());

    // A loader that answers although the view has gone on to the next document: the answer
    // does not enter the new one's cache.
    loader.on_call = [](std::stop_token stop) {
        EXPECT_TRUE(test_support::eventually([&] { return stop.stop_requested(); }));
    };
    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Zwei</p>"); });
    lay_out({}, {slow});
    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    ASSERT_TRUE(test_support::eventually([&] { return loader.running_now() == 1; }));
    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Drei</p>"); });
    ASSERT_TRUE(fetches_settled());
    EXPECT_EQ(loader.calls[slow], 2);
    EXPECT_FALSE(state().pictures().contains(slow));
    EXPECT_TRUE(state().failed_pictures().empty());
    EXPECT_FALSE(state().relayout_pending());
}

TEST_F(Entity, ADocumentFetchesAtMostTwoHundredPicturesSixAtATime) {
    std::vector<std::string> urls;
    TableLoader loader;
    const std::string picture = png(2, 2);
    for (int i = 0; i < 20'000; ++i) {
        urls.push_back("https://cdn.example/p/" + std::to_string(i) + ".png");
        loader.answers[urls.back()] = picture;
    }
    // Each fetch holds its answer until six run at once or the last has started.
    loader.on_call = [&loader](std::stop_token) {
        EXPECT_TRUE(test_support::eventually([&] {
            std::lock_guard lock(loader.mutex);
            return loader.running >= 6 || loader.calls.size() >= max_remote_pictures;
        }));
    };
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_image_loader(c, loader.make()); });
    lay_out({}, urls);
    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    ASSERT_TRUE(fetches_settled());

    std::map<std::string, int> first;
    for (std::size_t i = 0; i < max_remote_pictures; ++i)
        first[urls[i]] = 1;
    EXPECT_EQ(loader.calls, first);
    EXPECT_EQ(loader.most_running, 6);
    EXPECT_EQ(state().pictures().totals().entries, max_remote_pictures);
    // The rest stay blocked, and the host hears how many.
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>().back().count, 20'000 - max_remote_pictures);

    // Layouts after the arrivals fetch no more.
    app->manual().advance(relayout_delay_ms);
    lay_out({}, urls);
    EXPECT_EQ(state().fetches_busy(), 0u);
    EXPECT_EQ(loader.calls.size(), max_remote_pictures);
}

TEST_F(Entity, ShowingAnotherMessageCancelsItsFetches) {
    std::vector<std::string> urls;
    for (int i = 0; i < 50; ++i)
        urls.push_back("https://stall.example/" + std::to_string(i) + ".png");
    TableLoader loader;
    std::atomic<int> stopped{0};
    // A stalled server: nothing comes until the fetch is cancelled.
    loader.on_call = [&stopped](std::stop_token stop) {
        if (test_support::eventually([&] { return stop.stop_requested(); }))
            ++stopped;
    };
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_image_loader(c, loader.make()); });
    lay_out({}, urls);
    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    ASSERT_TRUE(test_support::eventually([&] { return loader.running_now() == 6; }));
    EXPECT_EQ(state().fetches_busy(), urls.size());

    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Weiter</p>"); });
    ASSERT_TRUE(fetches_settled());
    EXPECT_EQ(stopped.load(), 6);
    // What was still queued never ran.
    EXPECT_EQ(loader.calls.size(), 6u);
    EXPECT_TRUE(state().failed_pictures().empty());
}

TEST_F(Entity, ClosingTheViewDoesNotWaitForAStalledFetch) {
    const std::string url = "https://stall.example/a.png";
    TableLoader loader;
    loader.answers[url] = png(2, 2);
    std::atomic<bool> release{false};
    // Deaf to its stop token, like a resolver that blocks.
    loader.on_call = [&release](std::stop_token) {
        EXPECT_TRUE(test_support::eventually([&] { return release.load(); }));
    };
    auto installed = loader.make();
    const std::weak_ptr<const void> held = installed;
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_image_loader(c, std::move(installed)); });
    lay_out({}, {url});
    update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    ASSERT_TRUE(test_support::eventually([&] { return loader.running_now() == 1; }));

    const auto closed = view->downgrade();
    events.reset();
    view.reset();
    ASSERT_TRUE(closed.expired());
    // The view has gone while its fetch still runs.
    EXPECT_EQ(loader.running_now(), 1);

    release = true;
    ASSERT_TRUE(test_support::eventually([&] { return held.expired(); }));
    app->manual().run_until_idle();
    EXPECT_EQ(loader.calls_so_far(), (std::map<std::string, int>{{url, 1}}));
}

TEST_F(Entity, InlinePicturesMatchTheirContentIdDecodedAndInAnyCase) {
    lay_out({}, {}, {"cid:Logo%40Shop.example", "cid:hero", "cid:missing"});
    EXPECT_EQ(state().pending_inline_images(),
              (std::vector<std::string>{"Logo@Shop.example", "hero", "missing"}));
    update([&](HtmlView& v, HtmlView::Context& c) {
        v.set_inline_image(c, "logo@shop.EXAMPLE", png(3, 3));
        v.set_inline_image(c, "unknown", png(3, 3));
        v.set_inline_image(c, "missing", std::nullopt);
        v.set_inline_image(c, "hero", std::string("not a picture"));
    });
    EXPECT_TRUE(state().pictures().contains("cid:Logo%40Shop.example"));
    EXPECT_EQ(state().pictures().totals().entries, 1u);
    EXPECT_EQ(state().failed_pictures(), (std::set<std::string>{"cid:hero", "cid:missing"}));
    EXPECT_TRUE(state().pending_inline_images().empty());
    EXPECT_TRUE(state().relayout_pending());
}

TEST_F(Entity, ALayoutDropsThePendingRelayoutOnlyWhenItHadEveryPicture) {
    lay_out({}, {}, {"cid:a", "cid:b"});
    // A resize asks for a layout; a picture arrives before its answer, which lacks it.
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, ViewGeometry{900, 600, 1, 900, 600});
    });
    render();
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_inline_image(c, "a", png(2, 2)); });
    lay_out({}, {}, {"cid:a", "cid:b"});
    EXPECT_TRUE(state().relayout_pending());
    app->manual().advance(150);
    EXPECT_TRUE(state().dirty());

    // A layout asked for after the arrival carries the picture and makes the relayout moot.
    lay_out({}, {}, {"cid:a", "cid:b"});
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_inline_image(c, "b", png(2, 2)); });
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, ViewGeometry{1000, 600, 1, 1000, 600});
    });
    lay_out({}, {}, {"cid:a", "cid:b"});
    EXPECT_TRUE(worker.layouts().back().images->contains("cid:b"));
    EXPECT_FALSE(state().relayout_pending());
}

TEST(PictureCacheBudget, RefusesWhatWouldGoOverAndKeepsTheOldEntry) {
    const auto picture = [](std::size_t bytes, std::uint32_t w, std::uint32_t h,
                            std::uint64_t decoded) {
        return LoadedImage{std::make_shared<const std::string>(bytes, 'x'), {w, h, decoded}};
    };
    {
        PictureCache cache;
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(cache.insert("cid:" + std::to_string(i), picture(1, 1, 1, 4)));
        EXPECT_FALSE(cache.insert("cid:500", picture(1, 1, 1, 4)));
        EXPECT_EQ(cache.totals().entries, 500u);
        // A replacement does not add an entry.
        EXPECT_TRUE(cache.insert("cid:7", picture(2, 1, 1, 4)));
    }
    struct Case {
        const char* what;
        LoadedImage first, second;
    };
    const Case cases[] = {
        {"encoded bytes", picture(40 << 20, 1, 1, 4), picture(30 << 20, 1, 1, 4)},
        {"pixels", picture(1, 8000, 5000, 4), picture(1, 5000, 5000, 4)},
        {"decoded bytes", picture(1, 1, 1, 200 << 20), picture(1, 1, 1, 60 << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCache cache;
        ASSERT_TRUE(cache.insert("https://a/1", c.first));
        const CacheTotals before = cache.totals();
        EXPECT_FALSE(cache.insert("https://a/2", c.second));
        EXPECT_FALSE(cache.contains("https://a/2"));
        // A refused replacement leaves the entry and the totals as they were.
        auto bigger = c.first;
        bigger.bytes = std::make_shared<const std::string>(65 << 20, 'y');
        EXPECT_FALSE(cache.insert("https://a/1", bigger));
        EXPECT_EQ(cache.find("https://a/1")->bytes, c.first.bytes);
        EXPECT_EQ(cache.totals(), before);
    }
}

TEST_F(Entity, LinkActivationFollowsTheTarget) {
    lay_out(Extraction{{block("Bank Web Mail", 0)},
                       {link("https://evil.example/login", "www.bank.de", 0),
                        link("https://shop.example/jacken", "Jacken", 30),
                        link("javascript:alert(1)", "Klick", 60),
                        link("mailto:info@shop.example", "Schreiben", 90)},
                       {}});
    struct Case {
        std::size_t link;
        std::vector<std::string> opened_after_first, opened_after_second;
        std::vector<HtmlViewEvent> events_after_two;
    };
    const Case cases[] = {
        {0, {}, {"https://evil.example/login"}, {events::LinkOpened{"https://evil.example/login"}}},
        {1,
         {"https://shop.example/jacken"},
         {"https://shop.example/jacken", "https://shop.example/jacken"},
         {events::LinkOpened{"https://shop.example/jacken"},
          events::LinkOpened{"https://shop.example/jacken"}}},
        {2,
         {},
         {},
         {events::LinkBlocked{"javascript:alert(1)"}, events::LinkBlocked{"javascript:alert(1)"}}},
        {3,
         {},
         {},
         {events::MailtoActivated{"info@shop.example"},
          events::MailtoActivated{"info@shop.example"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        seen.clear();
        update([&](HtmlView& v, HtmlView::Context& ctx) { v.activate_link(ctx, c.link); });
        EXPECT_EQ(opened, c.opened_after_first);
        update([&](HtmlView& v, HtmlView::Context& ctx) { v.activate_link(ctx, c.link); });
        EXPECT_EQ(opened, c.opened_after_second);
        EXPECT_EQ(seen, c.events_after_two);
        EXPECT_FALSE(state().armed_link());
    }
    // An index the layout does not have does nothing.
    seen.clear();
    update([](HtmlView& v, HtmlView::Context& ctx) { v.activate_link(ctx, 9); });
    EXPECT_TRUE(seen.empty());

    // A layout with another number of links drops the focused link; another number of blocks
    // drops the selection.
    update([](HtmlView& v, HtmlView::Context& ctx) {
        v.next_link(ctx);
        v.select_all(ctx);
    });
    ASSERT_TRUE(state().focused_link());
    lay_out(
        Extraction{{block("Bank Web Mail", 0)}, {link("https://shop.example/", "Shop", 0)}, {}});
    EXPECT_FALSE(state().focused_link());
    EXPECT_TRUE(state().selection());
    lay_out(Extraction{
        {block("a", 0), block("b", 30)}, {link("https://shop.example/", "Shop", 0)}, {}});
    EXPECT_FALSE(state().selection());
}

TEST_F(Entity, AHungWorkerIsReplacedAfterTheWatchdog) {
    render();
    ASSERT_EQ(worker.layouts().size(), 1u);
    app->manual().advance(9'999);
    EXPECT_TRUE(seen_of<events::RenderFailed>().empty());
    app->manual().advance(1);
    EXPECT_EQ(seen_of<events::RenderFailed>().size(), 1u);
    EXPECT_EQ(worker.abandoned, 1);
    EXPECT_EQ(worker.started, 2);
    EXPECT_TRUE(state().worker_failed());
    EXPECT_TRUE(state().layout().blocks.empty());
    EXPECT_FALSE(state().document_size());

    // Nothing is sent while failed; the next document goes to the new worker.
    worker.requests.clear();
    render();
    EXPECT_TRUE(worker.requests.empty());
    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Weiter</p>"); });
    lay_out(Extraction{{block("Weiter", 0)}, {}, {}});
    EXPECT_EQ(*worker.layouts().back().html, "<p>Weiter</p>");
    EXPECT_EQ(state().layout().blocks.size(), 1u);
    app->manual().advance(20'000);
    EXPECT_EQ(seen_of<events::RenderFailed>().size(), 1u);

    // A failure answer is reported at once.
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_colors(c, HtmlColors{true, {0, 0, 0}, {255, 255, 255}, {120, 160, 255}});
    });
    render();
    answer(LayoutFailed{worker.layouts().back().generation});
    EXPECT_EQ(seen_of<events::RenderFailed>().size(), 2u);
    EXPECT_TRUE(state().worker_failed());
}

TEST_F(Entity, StripsFollowTheViewAndLayoutsOnlyRealChanges) {
    lay_out({}, {}, {}, 40'000);
    EXPECT_EQ(state().requested_strips(), (std::set<std::uint32_t>{0, 1, 2}));
    for (std::uint32_t i : {0U, 1U, 2U}) {
        QImage pixels(800, 512, QImage::Format_RGBA8888_Premultiplied);
        pixels.fill(Qt::white);
        answer(StripReady{state().request_counter(), i, pixels, 800, 512, {}});
    }
    EXPECT_EQ(state().strips().size(), 3u);
    // A strip whose pixels do not match its size is dropped.
    answer(StripReady{state().request_counter(),
                      2,
                      QImage(800, 100, QImage::Format_RGBA8888_Premultiplied),
                      800,
                      512,
                      {}});

    worker.requests.clear();
    update([](HtmlView& v, HtmlView::Context& c) { v.scroll_end(c); });
    render();
    // Rows 39,400..40,000 on view, 600 rows of margin either side, three margins kept.
    EXPECT_EQ(worker.paints(), (std::vector<std::uint32_t>{75, 76, 77, 78}));
    EXPECT_TRUE(state().strips().empty());
    EXPECT_TRUE(worker.layouts().empty());

    // A resize inside one pixel step lays nothing out; narrower than 600 lays out at 600.
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, ViewGeometry{800.6F, 500, 1, 800, 600});
    });
    render();
    EXPECT_TRUE(worker.layouts().empty());
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, ViewGeometry{420, 500, 1, 800, 600});
    });
    render();
    ASSERT_EQ(worker.layouts().size(), 1u);
    EXPECT_EQ(worker.layouts().back().params.width, 600.0F);
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, ViewGeometry{590, 500, 1, 800, 600});
    });
    render();
    EXPECT_EQ(worker.layouts().size(), 1u);
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, ViewGeometry{590, 500, 2, 800, 600});
    });
    render();
    EXPECT_EQ(worker.layouts().size(), 2u);

    // New colours drop every strip and lay out with them; the same colours do nothing.
    lay_out({}, {}, {}, 40'000);
    answer(StripReady{state().request_counter(),
                      *state().requested_strips().begin(),
                      QImage(1200, 512, QImage::Format_RGBA8888_Premultiplied),
                      1200,
                      512,
                      {}});
    ASSERT_FALSE(state().strips().empty());
    const HtmlColors dark{true, {22, 35, 45}, {238, 243, 246}, {120, 160, 255}};
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_colors(c, dark); });
    EXPECT_TRUE(state().strips().empty());
    render();
    const auto params = worker.layouts().back().params;
    EXPECT_TRUE(params.adapt_colours);
    EXPECT_EQ(params.background, dark.background);
    EXPECT_EQ(params.link, dark.link);
    const auto count = worker.layouts().size();
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_colors(c, dark); });
    render();
    EXPECT_EQ(worker.layouts().size(), count);
}

TEST(RgbFromHsla, ChannelsRoundHalfAwayFromZero) {
    EXPECT_EQ(rgb_from_hsla(0, 0, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(rgb_from_hsla(0, 1, 0.5F, 1), 0x0000FFu); // red in the low byte
    EXPECT_EQ(rgb_from_hsla(1.0F / 3, 1, 0.5F, 1), 0x00FF00u);
    EXPECT_EQ(rgb_from_hsla(2.0F / 3, 1, 0.5F, 1), 0xFF0000u);
    EXPECT_EQ(rgb_from_hsla(0, 0, 0.5F, 1), 0x808080u); // 127.5 rounds up
    EXPECT_EQ(rgb_from_hsla(0, 2, -1, 1), 0x000000u);   // clamped
}

} // namespace
