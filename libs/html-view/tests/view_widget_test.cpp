// The HTML view in an offscreen window: its real render worker, mouse and keys through the
// application as a user's, screenshots of what it draws.
#include "gui_app.hpp"
#include "widget_app.hpp"

#include <QAccessible>
#include <QAccessibleBridge>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QtPlugin>
#include <condition_variable>
#include <gtest/gtest.h>
#include <html_view/view/widget.hpp>
#include <mutex>
#include <set>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

// What the view tells assistive technology of focus, as a bridge to it hears it: the role and
// name of each object a focus event names ("link:<name>" for a link). Qt hands its events to
// the platform's bridges; on the offscreen platform, where it is never active, to no update
// handler, so the test takes the place of the screen reader's bridge as a static plugin.
std::vector<std::string>& told() {
    // A function-local static is built on first use, so it is ready however early the bridge gets
    // an event. It lasts for the whole process and is shared by the tests, so a test that reads it
    // has to clear it first.
    static std::vector<std::string> events;
    return events;
}

class RecordingBridge final : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
        // Other kinds of event are dropped, so a scroll or a changed name does not show up in the
        // list.
        if (event->type() != QAccessible::Focus)
            return;
        QAccessibleInterface* iface = event->accessibleInterface();
        if (iface == nullptr)
            return;
        // Links get a readable prefix and other roles their number, so a test can pick links out
        // by "link:". Focus on the link "Erster Link" is stored as "link:Erster Link".
        told().push_back((iface->role() == QAccessible::Link ? std::string("link")
                                                             : std::to_string(int(iface->role()))) +
                         ":" + iface->text(QAccessible::Name).toStdString());
    }
};

// Q_OBJECT in a source file needs the moc output included at the end of that same file, otherwise
// the class has no meta-object code to link against.
class HtmlViewRecordingBridgePlugin final : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "recording_bridge.json")
public:
    QAccessibleBridge* create(const QString&) override { return new RecordingBridge; }
};

// A static plugin is found by Qt only if it is imported, and the argument has to be the plugin's
// class name. The import registers it during static initialisation, before the application object
// exists.
Q_IMPORT_PLUGIN(HtmlViewRecordingBridgePlugin)

namespace {

// The pointer is kept just to give the registration a place to run before the tests start; gtest
// deletes the environment.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new html_view_test::WidgetEnvironment);

using namespace html_view::view;
namespace w = ui_kit::widgets;
using html_view::fetch::FetchError;
using html_view::fetch::FetchLimits;

// The values are positional, so their order has to follow the fields of HtmlViewLabels. The menu
// tests and the checks on the warning's ending compare against these exact strings, so a change
// here has to be made there too.
HtmlViewLabels english() {
    return {"Copy",
            "Select All",
            "Open Link",
            "Copy Address",
            "Save Picture As…",
            "This link is not opened for security reasons",
            "Caution: the text says {shown}, the link leads to {actual}",
            "Click again to open",
            "Message body"};
}

// With a single colour, one sampled pixel tells which picture was drawn, at whatever size the
// layout gives it.
std::string solid_png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return html_view_test::png_of(image);
}

// Within a few steps per channel (anti-aliasing and colour rounding).
bool near(QColor a, QColor b, int tolerance = 4) {
    // The limit itself still counts as near: with a tolerance of 4, red 236 matches 240 but not
    // 241. A tolerance of 0 asks for equal channels. Alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A test calls open() first, since the view and the widget do not exist before it, then show()
// with a page, and then drives the widget with made-up mouse and key events. What the view does in
// return is collected in seen, opened and clipboard, and state() gives its present condition.
class ViewWidget : public ::testing::Test {
protected:
    // Opens an 800×600 window with the view, or with the view above a text field.
    void open(HtmlViewOptions options = {}, bool with_field = false) {
        // These two callbacks replace whatever the caller put into the options, so no test reaches
        // a real browser or clipboard. They hold a pointer to the fixture, and they have to be set
        // before the options are moved into the view.
        options.open_url = [this](const std::string& url) { opened.push_back(url); };
        options.write_clipboard = [this](const std::string& text) { clipboard = text; };
        view.emplace(HtmlView::create("", std::move(options)));
        // Subscribing before the first document is set makes sure that its events are recorded
        // too.
        events = ui_kit::subscribe<HtmlViewEvent>(
            *view, [this](const HtmlViewEvent& e) { seen.push_back(e); });
        update([](HtmlView& v, HtmlView::Context& c) { v.set_labels(c, english()); });
        window =
            w::open_window({"velkMail", 800, with_field ? 660 : 600}, [&](w::Root&) -> QWidget* {
                widget = new HtmlViewWidget(*view);
                if (!with_field)
                    return widget;
                // The field takes 60 of the window's 660 px and there are no margins or gaps, so
                // the view keeps the 600 px it has without a field. The field also gives Tab
                // somewhere to go after the last link.
                auto* box = new QWidget;
                auto* layout = new QVBoxLayout(box);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                layout->addWidget(widget, 1);
                field = new QLineEdit;
                field->setFixedHeight(60);
                layout->addWidget(field);
                return box;
            });
        QApplication::setActiveWindow(window.window());
        // Key presses go to the focus widget, which needs an active window. A failed ASSERT in
        // this helper leaves open() but does not by itself end the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        ASSERT_TRUE(html_view_test::pump_until([&] { return widget->viewport()->width() > 0; }));
    }
    // The order matters: the window goes first because its widget was built on the view handle,
    // then the subscription whose callback writes to the fixture, and the view last.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        delete window.window();
        events.reset();
        view.reset();
    }

    // This hides the optional around the handle. The callable gets the view and its context by
    // reference, and anything it returns is dropped.
    template <class F> void update(F&& fn) {
        view->update([&](HtmlView& v, HtmlView::Context& c) { fn(v, c); });
    }
    // This is a reference into the live view, not a snapshot. Rectangles that are needed after a
    // new layout have to be copied out, as the tests do with the picture and link boxes.
    const HtmlView& state() const { return view->read(); }

    // Shows `html` and waits until the visible part is painted.
    void show(const std::string& html) {
        // The wait belongs to this step: the layout, link and picture queries of the tests are
        // meaningful only after the new document has been answered.
        update([&](HtmlView& v, HtmlView::Context& c) { v.set_html(c, html); });
        wait_painted();
    }
    // Waits until the visible part is painted for the viewport as it now is (a scroll bar that
    // comes or goes changes the width, and the layout follows).
    void wait_painted() {
        // No single condition is enough. The first ones rule out an answer to an older document,
        // the strip conditions say that painting is finished, and the viewport comparison catches
        // a scroll bar that has just changed the size. The last one expects the minimum layout
        // width in a narrower view, so 400 px gives 600 while 780 gives 780. A page wider than its
        // layout would not meet it.
        ASSERT_TRUE(html_view_test::pump_until([&] {
            const auto& v = state();
            const float width = float(widget->viewport()->width());
            return v.document_size() && !v.dirty() && v.layout_current() &&
                   v.requested_strips().empty() && !v.strips().empty() && !v.relayout_pending() &&
                   v.viewport().width == width &&
                   v.viewport().height == float(widget->viewport()->height()) &&
                   v.content_width() == std::max(std::floor(width), min_layout_width);
        }));
    }
    QImage grab() { return w::testing::grab(widget); }
    // A document point in the viewport's coordinates.
    QPointF at(float x, float y) const { return widget->to_viewport({x, y, x, y}).topLeft(); }
    QPointF centre(const html_view::extract::Rect& r) const {
        // Text and picture boxes are in document coordinates, so the centre has to pass through
        // at() to follow the present scroll position.
        return at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The colour at a document point of a screenshot (the viewport sits inside a 2 px border).
    QColor colour_at(const QImage& image, QPointF viewport_point) const {
        // The screenshot covers the whole widget, border included, so a viewport point has to be
        // mapped to the widget before its pixel is read.
        return w::testing::pixel(image,
                                 widget->viewport()->mapTo(widget, viewport_point.toPoint()));
    }
    // The events carry their own timestamps. A step of 1000 before each click keeps two calls in a
    // row from being taken for a double click, which the tests of confirmed links depend on.
    void click(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        time += 1000;
        html_view_test::mouse(widget->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton,
                              Qt::LeftButton, time, mods);
        html_view_test::mouse(widget->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton,
                              Qt::NoButton, time + 5, mods);
        pump();
    }
    // Presses `count` times in quick succession at one place.
    void clicks(QPointF p, int count) {
        // The clock jumps once for the whole series, and the presses then follow 40 apart. Three
        // clicks press at 0, 40 and 80 and release at 10, 50 and 90.
        time += 1000;
        for (int i = 0; i < count; ++i) {
            html_view_test::mouse(widget->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton,
                                  Qt::LeftButton, time + 40 * i);
            html_view_test::mouse(widget->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton,
                                  Qt::NoButton, time + 40 * i + 10);
        }
        pump();
    }
    // The move to the midpoint makes the gesture more than one jump. Moves name no changed button
    // but list the left one as held, which is how Qt describes a drag. With release set to false
    // the button stays down, and the caller has to send the release itself.
    void drag(QPointF from, QPointF to, bool release = true) {
        time += 1000;
        html_view_test::mouse(widget->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton,
                              Qt::LeftButton, time);
        html_view_test::mouse(widget->viewport(), QEvent::MouseMove, (from + to) / 2, Qt::NoButton,
                              Qt::LeftButton, time + 20);
        html_view_test::mouse(widget->viewport(), QEvent::MouseMove, to, Qt::NoButton,
                              Qt::LeftButton, time + 40);
        if (release)
            html_view_test::mouse(widget->viewport(), QEvent::MouseButtonRelease, to,
                                  Qt::LeftButton, Qt::NoButton, time + 60);
        pump();
    }
    // No button is held, so this move cannot extend a selection.
    void hover(QPointF p) {
        html_view_test::mouse(widget->viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton,
                              ++time);
        pump();
    }
    // Keys go to whichever widget has the focus, not always to the view. After Tab has left the
    // last link, the next key would reach the text field.
    void press(std::string_view keys) {
        w::testing::press(QApplication::focusWidget(), keys);
        pump();
    }
    // The condition holds from the start, so this does not wait for a render to finish;
    // wait_painted() does that.
    void pump() {
        html_view_test::pump_until([] { return true; });
    }
    // Having no selection gives the empty string, so a test can check for text without looking at
    // the optional first.
    std::string selected() const {
        const auto& sel = state().selection();
        return sel ? html_view::textmap::selected_text(state().layout(), *sel) : std::string();
    }
    // The events come back in the order they arrived, counted from the start of the test or from
    // the last seen.clear(). Callers that use back() rely on at least one event of that type.
    template <class E> std::vector<E> seen_of() const {
        std::vector<E> out;
        for (const auto& e : seen)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }
    // The whole text has to match, and the first of several equal links wins. When none matches,
    // the failure lists the links there are and the test carries on with index 0.
    std::size_t link_index(const std::string& text) const {
        const auto& links = state().layout().links;
        for (std::size_t i = 0; i < links.size(); ++i)
            if (links[i].text == text)
                return i;
        std::string all;
        for (const auto& l : links)
            all += "[" + l.text + "|" + l.href + "] ";
        ADD_FAILURE() << "no link " << text << " in " << all;
        return 0;
    }
    const html_view::extract::Rect& link_rect(const std::string& text) const {
        // A link broken over several lines has a box for each piece; this takes the first. The
        // reference points into the current layout.
        return state().layout().links[link_index(text)].rects.at(0);
    }

    // Optional because the handle is made in open(), where a test can pass its own options.
    std::optional<ui_kit::Handle<HtmlView>> view;
    ui_kit::Subscription events;
    // The events are kept in arrival order across documents, so a test that shows a second page
    // either clears this or looks at the last entry.
    std::vector<HtmlViewEvent> seen;
    std::vector<std::string> opened;
    std::string clipboard;
    w::WindowHandle window;
    HtmlViewWidget* widget = nullptr;
    QLineEdit* field = nullptr;
    // The made-up clock for mouse events. It just moves forward, and it is separate from the
    // manual clock that drives the view's timers.
    quint64 time = 1'000'000;
};

// A loader that answers every URL with one picture and counts its calls.
struct CountingLoader {
    std::string bytes;
    std::map<std::string, int> calls;
    // The loader keeps a pointer to this object, which therefore has to stay alive while pictures
    // may be fetched. The count is written where the fetch runs, so the newsletter test waits
    // until no picture is being fetched before it looks for the logo's call.
    html_view::fetch::ImageLoader make() {
        using Fn = std::function<std::expected<std::string, FetchError>(
            std::string_view, const FetchLimits&, std::stop_token)>;
        return std::make_shared<const Fn>(
            [this](std::string_view url, const FetchLimits&,
                   std::stop_token) -> std::expected<std::string, FetchError> {
                ++calls[std::string(url)];
                return bytes;
            });
    }
};

// A menu's entries as shown: "-" for a separator, " (off)" after a disabled one.
std::vector<std::string> menu_texts(QMenu* menu) {
    // Separators keep their place in the list, so a position in the result is also the index into
    // menu->actions().
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? "-"
                                       : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return out;
}

TEST_F(ViewWidget, NewsletterShowsRemotePicturesOnlyOnceAllowed) {
    open();
    // The logo is green and the hero picture blue, and both differ from the grey placeholder, so
    // one pixel at the centre of each box tells the three states apart.
    CountingLoader loader{solid_png(120, 40, QColor(20, 160, 60)), {}};
    update([&](HtmlView& v, HtmlView::Context& c) { v.set_image_loader(c, loader.make()); });
    const std::string newsletter = html_view_test::read_fixture("newsletter.html");
    show(newsletter);

    // The loader is in place already, so an empty call list shows that blocking happens before any
    // fetch and not by hiding a loaded picture.
    EXPECT_TRUE(loader.calls.empty());
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>(),
              (std::vector<events::RemotePicturesBlocked>{{1}}));
    EXPECT_EQ(state().remote_image_count(), 1u);
    // A picture named by cid is not counted as remote. The view asks for it here by its bare id,
    // and the test hands it over below with set_inline_image().
    EXPECT_EQ(state().pending_inline_images(), (std::vector<std::string>{"hero@shop.example"}));
    const auto& images = state().layout().images;
    ASSERT_GE(images.size(), 2u);
    const auto logo = images[0].rect;
    const auto hero = images[1].rect;
    QImage blocked = grab();
    blocked.save("/tmp/htmlview-newsletter-blocked.png");
    EXPECT_TRUE(near(colour_at(blocked, centre(logo)), QColor(0xec, 0xec, 0xec)))
        << colour_at(blocked, centre(logo)).name().toStdString();

    // Taken before the pictures arrive, to show that both of them together cost one new render
    // request.
    const auto counter = state().request_counter();
    update([&](HtmlView& v, HtmlView::Context& c) {
        v.allow_remote_images(c);
        v.set_inline_image(c, "hero@shop.example", solid_png(600, 200, QColor(30, 60, 200)));
    });
    // The logo comes from the view's own fetch threads.
    ASSERT_TRUE(html_view_test::pump_until(
        [&] { return state().relayout_pending() && state().fetching_pictures().empty(); }));
    EXPECT_EQ(loader.calls, (std::map<std::string, int>{{"https://cdn.shop.example/logo.png", 1}}));
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>().back().count, 0u);
    // The relayout waits for 150 on the manual clock. After 149 the counter has not moved, and one
    // more step sends a single request that covers both pictures.
    ui_kit::App::current().manual().advance(149);
    pump();
    EXPECT_EQ(state().request_counter(), counter);
    ui_kit::App::current().manual().advance(1);
    wait_painted();
    EXPECT_EQ(state().request_counter(), counter + 1);
    QImage loaded = grab();
    loaded.save("/tmp/htmlview-newsletter.png");
    EXPECT_TRUE(near(colour_at(loaded, centre(logo)), QColor(20, 160, 60)))
        << colour_at(loaded, centre(logo)).name().toStdString();
    EXPECT_TRUE(near(colour_at(loaded, centre(hero)), QColor(30, 60, 200)));

    // The same text again is a new document: its pictures are blocked again.
    show(newsletter);
    // Permission belongs to the document and not to the view, so setting even the same text
    // withdraws it.
    EXPECT_FALSE(state().remote_images_allowed());
    EXPECT_EQ(seen_of<events::RemotePicturesBlocked>().back().count, 1u);
    EXPECT_TRUE(near(colour_at(grab(), centre(logo)), QColor(0xec, 0xec, 0xec)));
    // Still one call: the second showing did not ask the loader for the logo.
    EXPECT_EQ(loader.calls["https://cdn.shop.example/logo.png"], 1);
}

TEST_F(ViewWidget, ClicksOpenLinksAndWarnedOnesAfterConfirmation) {
    open();
    show(html_view_test::read_fixture("newsletter.html"));
    // This link's text does not name a different host, so one click opens it without a question.
    click(centre(link_rect("Jacken ansehen")));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://shop.example/jacken"}));
    EXPECT_EQ(seen_of<events::LinkOpened>(),
              (std::vector<events::LinkOpened>{{"https://shop.example/jacken"}}));

    // Three cases on one page: a text that names another host than the target, a script target,
    // and an ordinary link long enough to drag across.
    show("<p style='font-size:20px'><a href='https://login.evil.example/konto'>www.bank.de</a></p>"
         "<p style='font-size:20px'><a href='javascript:alert(1)'>Gewinn abholen</a></p>"
         "<p style='font-size:20px'><a href='https://shop.example/sale'>Zum Sale und "
         "weiter</a></p>");
    opened.clear();
    const QPointF bank = centre(link_rect("www.bank.de"));
    hover(bank);
    // The first click on a link with a warning arms it and opens nothing, and the bubble then ends
    // with the request to click again. The second click opens it, and that ending disappears while
    // the warning stays.
    click(bank);
    EXPECT_TRUE(opened.empty());
    auto bubble = link_bubble(state());
    ASSERT_TRUE(bubble && bubble->warning);
    EXPECT_EQ(bubble->address, "https://login.evil.example/konto");
    EXPECT_NE(bubble->warning->find("bank.de"), std::string::npos);
    EXPECT_NE(bubble->warning->find("evil.example"), std::string::npos);
    EXPECT_TRUE(bubble->warning->ends_with("Click again to open")) << *bubble->warning;
    click(bank);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://login.evil.example/konto"}));
    EXPECT_FALSE(link_bubble(state())->warning->ends_with("Click again to open"));

    // A script link reaches the page without its target: clicking its text opens nothing.
    seen.clear();
    const auto& text = state().layout().blocks.at(1);
    EXPECT_EQ(text.text, "Gewinn abholen");
    click(at((text.left + text.right) / 2, (text.top + text.bottom) / 2));
    // The one entry is still the confirmed link from above, since opened was not cleared again.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(seen_of<events::LinkOpened>().empty());
    // The page has three anchors but two links, because the one with the script target is not
    // among them.
    EXPECT_EQ(state().layout().links.size(), 2u);

    // Pressing on a link, selecting and releasing on it opens nothing.
    const auto sale = link_rect("Zum Sale und weiter");
    // Both ends lie 2 px inside the same link, so press and release hit it. The text selected on
    // the way is what tells this from a click.
    drag(at(sale.left + 2, (sale.top + sale.bottom) / 2),
         at(sale.right - 2, (sale.top + sale.bottom) / 2));
    EXPECT_FALSE(selected().empty());
    EXPECT_EQ(opened.size(), 1u);

    // Leaving the page forgets the hovered link.
    hover(centre(sale));
    ASSERT_TRUE(state().link_status());
    // The pointer is made up, so no leave event comes by itself and the test has to send one to
    // the viewport.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget->viewport(), &leave);
    pump();
    EXPECT_FALSE(state().link_status());
    EXPECT_FALSE(link_bubble(state()));
}

TEST_F(ViewWidget, SelectionByDragClicksAndKeysIsCopied) {
    open();
    show("<p style='font-size:18px'>Erster Absatz hier</p><p style='font-size:18px'>Zweiter Absatz "
         "dort</p>");
    const auto& blocks = state().layout().blocks;
    ASSERT_EQ(blocks.size(), 2u);
    const auto mid = [](const html_view::extract::TextBlock& b) { return (b.top + b.bottom) / 2; };
    const QPointF start = at(blocks[0].left + 1, mid(blocks[0]));
    // The end is taken from the last cluster of the last line, so the drag stops on the text
    // itself and not somewhere in the block's box. One pixel inside each end is enough to take in
    // the outer letters.
    const QPointF end = at(blocks[1].lines.back().clusters.back().right - 1, mid(blocks[1]));
    drag(start, end);
    press("ctrl-c");
    // Paragraphs are separated by an empty line in the copied text, hence the two line breaks.
    EXPECT_EQ(clipboard, "Erster Absatz hier\n\nZweiter Absatz dort");
    EXPECT_EQ(seen_of<events::Copied>(),
              (std::vector<events::Copied>{{"Erster Absatz hier\n\nZweiter Absatz dort"}}));

    // "Erster " takes the clusters 0 to 6, so 7 is the "A" and 8 the "b" of "Absatz", well inside
    // the word.
    const auto& word = blocks[0].lines[0].clusters[8]; // in "Absatz"
    // Two quick clicks select the word and three the paragraph, both at the same point.
    clicks(at((word.left + word.right) / 2, mid(blocks[0])), 2);
    EXPECT_EQ(selected(), "Absatz");
    clicks(at((word.left + word.right) / 2, mid(blocks[0])), 3);
    EXPECT_EQ(selected(), "Erster Absatz hier");
    // The plain click sets where the selection starts, and the click with Shift extends it from
    // there to the end of the second paragraph.
    click(start);
    click(end, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "Erster Absatz hier\n\nZweiter Absatz dort");

    press("escape");
    EXPECT_FALSE(state().selection());
    press("ctrl-a");
    press("ctrl-c");
    // The drag above has already produced a Copied event, so the newest one is checked.
    EXPECT_EQ(seen_of<events::Copied>().back().text, "Erster Absatz hier\n\nZweiter Absatz dort");
}

TEST_F(ViewWidget, DraggingIntoTheLowerBandScrollsAndExtends) {
    open();
    // Eighty paragraphs are taller than the window, so there is room to scroll in.
    std::string html;
    for (int i = 0; i < 80; ++i)
        html += "<p>Zeile " + std::to_string(i) + " mit etwas Text</p>";
    show(html);
    const float height = float(widget->viewport()->height());
    const auto& first = state().layout().blocks[0];
    // 22 px deep into the 32 px band at the bottom.
    drag(at(first.left + 1, (first.top + first.bottom) / 2), QPointF(100, height - 10), false);
    const auto focus_before = state().selection()->focus;
    EXPECT_TRUE(state().autoscrolling());
    ui_kit::App::current().manual().advance(30);
    // The pointer rests 10 px above the lower edge, which is 32 - 10 = 22 px into the band. Each
    // step of 30 on the manual clock scrolls by that depth, giving 22 and then 44.
    EXPECT_FLOAT_EQ(state().scroll_y(), 22);
    ui_kit::App::current().manual().advance(30);
    EXPECT_FLOAT_EQ(state().scroll_y(), 44);
    // The pointer has not moved since, so the selection grew because the text scrolled beneath it.
    EXPECT_GT(state().selection()->focus, focus_before);
    // Out of the band the scrolling stops.
    html_view_test::mouse(widget->viewport(), QEvent::MouseMove, QPointF(100, height / 2),
                          Qt::NoButton, Qt::LeftButton, ++time);
    // Two more steps would have reached 88. The position stays at 44 because the pointer has left
    // the band.
    ui_kit::App::current().manual().advance(60);
    EXPECT_FLOAT_EQ(state().scroll_y(), 44);
    EXPECT_FALSE(state().autoscrolling());
    // The drag above was made without a release, so the button has to be let go here for the press
    // to end.
    html_view_test::mouse(widget->viewport(), QEvent::MouseButtonRelease, QPointF(100, height / 2),
                          Qt::LeftButton, Qt::NoButton, ++time);
    pump();
    EXPECT_FALSE(state().press_record());
}

TEST_F(ViewWidget, TabWalksTheLinksThenLeavesAndSpacePages) {
    open({}, true);
    // The gap of 1500 px puts the second link below the 600 px view, and the one after it leaves
    // room to scroll further than that link needs.
    show("<p><a href='https://a.example/'>Erster Link</a></p><div style='height:1500px'></div>"
         "<p><a href='https://b.example/'>Zweiter Link</a></p><div style='height:1500px'></div>");
    // The focus alone picks no link; the first Tab after it lands on link 0.
    widget->setFocus(Qt::TabFocusReason);
    pump();
    press("tab");
    EXPECT_EQ(state().focused_link(), 0u);
    EXPECT_FLOAT_EQ(state().scroll_y(), 0);
    ASSERT_TRUE(state().link_status());
    EXPECT_EQ(state().link_status()->address, "https://a.example/");
    const auto first = link_rect("Erster Link");
    const QColor ring = w::qcolor(ui_kit::App::current().theme().color("ring"));
    // One pixel inside the link's left edge, halfway down, the focus ring's colour is expected
    // rather than the page's background.
    EXPECT_TRUE(near(colour_at(grab(), at(first.left + 1, (first.top + first.bottom) / 2)), ring));

    press("enter");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/"}));

    press("tab");
    EXPECT_EQ(state().focused_link(), 1u);
    const auto second = link_rect("Zweiter Link");
    const float height = float(widget->viewport()->height());
    // The view scrolls just far enough to leave 40 px below the link. With its bottom at 1600 and
    // a view 596 px high, that is 1600 + 40 - 596 = 1044.
    EXPECT_FLOAT_EQ(state().scroll_y(), second.bottom + 40 - height);

    // After the last link Tab is passed on, so the focus goes to the field and no link stays
    // focused.
    press("tab");
    EXPECT_FALSE(state().focused_link());
    EXPECT_TRUE(field->hasFocus());

    widget->setFocus(Qt::TabFocusReason);
    // Coming in backwards starts at the last link, which is index 1.
    press("shift-tab");
    EXPECT_EQ(state().focused_link(), 1u);
    press("escape");
    EXPECT_FALSE(state().focused_link());
    EXPECT_FALSE(state().link_status());

    update([](HtmlView& v, HtmlView::Context& c) { v.scroll_home(c); });
    press("space");
    // A page is the view's height less 40 px, so some lines stay visible. With 596 px the
    // positions are 556, 1112 and, after going back, 556 again.
    EXPECT_FLOAT_EQ(state().scroll_y(), height - 40);
    press("space");
    EXPECT_FLOAT_EQ(state().scroll_y(), 2 * (height - 40));
    press("shift-space");
    EXPECT_FLOAT_EQ(state().scroll_y(), height - 40);
}

TEST_F(ViewWidget, ALongMessageKeepsOnlyTheStripsAroundTheView) {
    open();
    show(html_view_test::read_fixture("long.html"));
    const std::uint32_t height = state().document_size()->height;
    // The document has to be much taller than the view, otherwise all strips would be kept and
    // nothing could be shown about dropping them.
    ASSERT_GT(height, 30'000u);
    // The key goes straight to the widget, because this test has not given it the focus.
    w::testing::press(widget, "end");
    wait_painted();
    const auto view_top = std::uint32_t(state().scroll_y());
    const auto view_bottom = view_top + std::uint32_t(widget->viewport()->height());
    ASSERT_EQ(view_bottom, height);
    // Strips are expected for a margin around the view, which is the view's height or one strip,
    // whichever is more.
    const std::uint32_t margin = std::max(view_bottom - view_top, strip_height);
    std::set<std::uint32_t> wanted;
    // The subtraction is unsigned and stays above zero because the view is at the end of a tall
    // document. If strip_height were 512, the document 30,100 and the view 600 high, view_top
    // would be 29,500, the first index 28,900 / 512 = 56 and the last 58.
    for (std::uint32_t i = (view_top - margin) / strip_height; i * strip_height < height; ++i)
        wanted.insert(i);
    std::set<std::uint32_t> painted;
    for (const auto& [index, image] : state().strips()) {
        painted.insert(index);
        // Strips are full height except the last, which ends with the document. With the same
        // numbers, strip 58 begins at 29,696 and holds 404 rows.
        EXPECT_EQ(std::uint32_t(image.height()),
                  std::min(height, (index + 1) * strip_height) - index * strip_height);
    }
    EXPECT_EQ(painted, wanted);
    // The end of the page is painted, not left blank.
    const QImage image = grab();
    // A tolerance of 0 rejects pure black alone, so dark text at this point would not fail the
    // test by being nearly black.
    EXPECT_FALSE(
        near(colour_at(image, QPointF(10, widget->viewport()->height() - 30)), Qt::black, 0));
}

TEST_F(ViewWidget, TheLinkBubbleSitsAtTheStartCorner) {
    open();
    show("<p style='font-size:20px'><a href='https://shop.example/jacken'>Jacken</a></p>");
    const QPointF link = centre(link_rect("Jacken"));
    // The start corner is at the left for left-to-right layout and at the right for right-to-left,
    // so the same bubble has to change sides.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        widget->setLayoutDirection(direction);
        hover(link);
        ASSERT_TRUE(link_bubble(state()));
        const QImage image = grab();
        // The columns with ink in the bubble's band at the bottom of the view.
        int first = image.width(), last = -1;
        // This row is 8 px above the viewport's lower edge. It lies inside the bubble and far
        // below the single line of text, so the ink found there is the bubble's.
        const int bottom =
            widget->viewport()->mapTo(widget, QPoint(0, widget->viewport()->height() - 8)).y();
        for (int x = 0; x < image.width(); ++x)
            if (!near(image.pixelColor(x, bottom), Qt::white, 40)) {
                // first starts at the image's width and last at -1. If the row holds no ink, last
                // stays at -1 and the check below reports it.
                first = std::min(first, x);
                last = x;
            }
        ASSERT_GE(last, 0);
        if (direction == Qt::LeftToRight)
            EXPECT_LT(last, image.width() / 2) << first << ".." << last;
        else
            EXPECT_GT(first, image.width() / 2) << first << ".." << last;
        // This moves the pointer to an empty place, so the second round begins without a hovered
        // link.
        hover(QPointF(700, 300));
    }
}

TEST_F(ViewWidget, BelowTheMinimumWidthTheBodyScrollsSideways) {
    open();
    window.window()->resize(420, 600);
    show("<p>Schmal</p>");
    // The window is 420 px wide, yet the layout does not go below 600, so the difference has to be
    // scrolled.
    EXPECT_EQ(state().document_size()->width, 600u);
    // The scroll bar may appear after the painting has finished, so its visibility is waited for.
    EXPECT_TRUE(
        html_view_test::pump_until([&] { return widget->horizontalScrollBar()->isVisible(); }));
    EXPECT_GT(widget->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ViewWidget, AWorkerThatNeverAnswersIsReplaced) {
    // Shared ownership keeps this alive for a worker thread that may still be waiting on it when
    // the test body has ended.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    int made = 0;
    HtmlViewOptions options;
    // The view calls this whenever it needs a worker, so made tells how often one was started.
    options.worker = [gate, &made](ui_kit::Sender<RenderResponse> answers) {
        RenderWorker::Options hook;
        // The first worker alone gets the blocking hook. Its replacement runs normally.
        if (made++ == 0)
            hook.before_request = [gate] {
                std::unique_lock lock(gate->mutex);
                // The condition is checked again after each wake-up, so a wake-up without cause
                // does not let the request through.
                gate->cv.wait(lock, [&] { return gate->open; });
            };
        return thread_worker(hook)(std::move(answers));
    };
    open(std::move(options));
    // show() would wait for a painting that cannot come, so the document is set without it.
    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Nie</p>"); });
    pump();
    // The time limit runs on the manual clock, so the test passes it without really waiting.
    ui_kit::App::current().manual().advance(10'000);
    EXPECT_EQ(seen_of<events::RenderFailed>().size(), 1u);
    EXPECT_TRUE(state().layout().blocks.empty());
    // One worker at the start and one to take the place of the blocked one.
    EXPECT_EQ(made, 2);

    show("<p>Wieder da</p>");
    ASSERT_EQ(state().layout().blocks.size(), 1u);
    EXPECT_EQ(state().layout().blocks[0].text, "Wieder da");
    // The count has not grown, so the second document was rendered without another failure.
    EXPECT_EQ(seen_of<events::RenderFailed>().size(), 1u);
    {
        // The first thread is still waiting, and without this it could never end. The flag is set
        // under the mutex so that the waiter cannot miss the change between its check and its
        // sleep.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();
}

TEST_F(ViewWidget, ContextMenuOffersLinkPictureAndTextEntries) {
    open();
    show("<p style='font-size:20px'><a href='https://login.evil.example/'>www.bank.de</a></p>"
         "<p><a href='https://shop.example/'><img src='cid:bild' width='120' height='60' "
         "alt='Bild'></a></p>");
    const auto menu_at = [&](QPointF p) {
        // The event carries the same point twice, in the viewport's coordinates and in the
        // screen's.
        QContextMenuEvent event(QContextMenuEvent::Mouse, p.toPoint(),
                                widget->viewport()->mapToGlobal(p.toPoint()));
        QCoreApplication::sendEvent(widget->viewport(), &event);
        pump();
        QMenu* menu = widget->context_menu();
        EXPECT_NE(menu, nullptr);
        return menu;
    };
    const auto texts = menu_texts;
    ASSERT_FALSE(state().layout().images.empty());
    QMenu* menu = menu_at(centre(state().layout().images[0].rect));
    EXPECT_EQ(texts(menu),
              (std::vector<std::string>{"Open Link", "Copy Address", "-", "Save Picture As…", "-",
                                        "Copy (off)", "Select All"}));
    // Index 3 counts the separator after "Copy Address", as in the list above.
    menu->actions()[3]->trigger();
    // The test has not supplied the picture's bytes, so the event names the source and carries a
    // null pointer for the data.
    EXPECT_EQ(seen_of<events::SaveImageRequested>(),
              (std::vector<events::SaveImageRequested>{{"cid:bild", nullptr}}));
    menu->close();

    // "Open Link" on a warned link is a first activation: it arms, the next one opens.
    const QPointF bank = centre(link_rect("www.bank.de"));
    hover(bank);
    menu = menu_at(bank);
    menu->actions()[0]->trigger();
    menu->close();
    pump();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(link_bubble(state())->warning->ends_with("Click again to open"));
    menu = menu_at(bank);
    // Copying the address needs no confirmation, and it leaves the link armed, so the "Open Link"
    // that follows opens it.
    menu->actions()[1]->trigger();
    EXPECT_EQ(clipboard, "https://login.evil.example/");
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://login.evil.example/"}));
}

// The keyboard's menu of a link reached by Tab offers what a right click on that link offers and
// opens just below the link's box; with no link focused it is the plain menu in the view's middle.
TEST_F(ViewWidget, TheMenuKeyOpensTheFocusedLinksMenuBelowIt) {
    open();
    show("<p style='font-size:20px'>Guten Tag, <a href='https://shop.example/'>zum Laden</a></p>"
         "<p><a href='https://bilder.example/'><img src='cid:bild' width='120' height='60' "
         "alt='Bild'></a></p>");
    const auto texts = menu_texts;
    const auto close_menu = [&] {
        if (QMenu* menu = widget->context_menu())
            menu->close();
        pump();
    };
    // What the pointer's right click on the middle of the link offers.
    const auto pointer_menu = [&](std::size_t link) {
        // Using the link's first box puts the pointer on the text of the first link and on the
        // picture of the second.
        const QPoint p = centre(state().layout().links.at(link).rects.at(0)).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, widget->viewport()->mapToGlobal(p));
        QCoreApplication::sendEvent(widget->viewport(), &event);
        pump();
        std::vector<std::string> out =
            widget->context_menu() ? texts(widget->context_menu()) : std::vector<std::string>{};
        close_menu();
        return out;
    };
    ASSERT_EQ(state().layout().links.size(), 2u);
    // These are recorded before any key is pressed and serve as the reference for what the
    // keyboard has to offer for the same links.
    const std::vector<std::vector<std::string>> offered = {pointer_menu(0), pointer_menu(1)};
    EXPECT_EQ(offered[0], (std::vector<std::string>{"Open Link", "Copy Address", "-", "Copy (off)",
                                                    "Select All"}));
    EXPECT_EQ(offered[1],
              (std::vector<std::string>{"Open Link", "Copy Address", "-", "Save Picture As…", "-",
                                        "Copy (off)", "Select All"}));
    // The keys, and the menu event a platform sends for its own menu key.
    const auto open_by = [&](const char* key) {
        if (key) {
            press(key);
            return;
        }
        // The event goes to the widget itself with the position of its middle. The menu still has
        // to open at the focused link, so its place must come from the focus and not from the
        // event.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, widget->rect().center(),
                                widget->mapToGlobal(widget->rect().center()));
        QCoreApplication::sendEvent(widget, &event);
        pump();
    };
    for (const char* key : {"menu", "shift-f10", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(key ? key : "a keyboard menu event");
        widget->setFocus(Qt::TabFocusReason);
        pump();
        // Each round starts without a focused link, because the Escape at its end clears it, so
        // Tab reaches link 0 and then link 1.
        for (std::size_t link = 0; link < 2; ++link) {
            SCOPED_TRACE(link);
            press("tab");
            ASSERT_EQ(state().focused_link(), std::optional<std::size_t>(link));
            open_by(key);
            QMenu* menu = widget->context_menu();
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(texts(menu), offered[link]);
            // The box is rounded outwards to whole pixels, which is why the position is compared
            // with a small allowance.
            const QRect box =
                widget->to_viewport(state().layout().links[link].rects.at(0)).toAlignedRect();
            const QPoint top_left = widget->viewport()->mapFromGlobal(menu->pos());
            EXPECT_NEAR(top_left.x(), box.left(), 1);
            // QRect::bottom() is the last row inside the box. For a box 20 px high that starts at
            // 20 it is 39, so the menu's top may lie from 39 to 42.
            EXPECT_GE(top_left.y(), box.bottom());
            EXPECT_LE(top_left.y(), box.bottom() + 3);
            close_menu();
        }
        // No link focused: the plain menu in the middle.
        press("escape");
        ASSERT_EQ(state().focused_link(), std::nullopt);
        open_by(key);
        QMenu* menu = widget->context_menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(texts(menu), (std::vector<std::string>{"Copy (off)", "Select All"}));
        // Without a link there is nothing to round, so the position has to be exactly the middle.
        EXPECT_EQ(widget->viewport()->mapFromGlobal(menu->pos()),
                  widget->viewport()->rect().center());
        close_menu();
    }
}

TEST_F(ViewWidget, AccessibleNodesNameTheVisibleTextAndLinks) {
    open();
    show("<p>Guten Tag</p><p><a href='https://shop.example/jacken'>Jacken</a></p>");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Document);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Message body");
    std::vector<std::string> nodes;
    for (int i = 0; i < iface->childCount(); ++i) {
        auto* child = iface->child(i);
        // Role, name and description are joined into one string, so a single comparison covers the
        // content and the order of the children.
        nodes.push_back(std::to_string(int(child->role())) + ":" +
                        child->text(QAccessible::Name).toStdString() + ":" +
                        child->text(QAccessible::Description).toStdString());
    }
    const std::string paragraph = std::to_string(int(QAccessible::Paragraph));
    const std::string link = std::to_string(int(QAccessible::Link));
    // The link's text appears twice, once as the paragraph it stands in and once as the link with
    // its address. The paragraphs come before the links.
    EXPECT_EQ(nodes, (std::vector<std::string>{paragraph + ":Guten Tag:", paragraph + ":Jacken:",
                                               link + ":Jacken:https://shop.example/jacken"}));

    // The painted parts answer by element id.
    const auto link_box = widget->element_rect(ui_kit::ElementId("html-view-link", 0));
    ASSERT_TRUE(link_box);
    // The id's text is its name and index joined by a hyphen, so index 0 gives "html-view-link-0".
    EXPECT_EQ(widget->hit_test(link_box->center()).str(), "html-view-link-0");
    const auto text_box = widget->element_rect(ui_kit::ElementId("html-view-text", 0));
    ASSERT_TRUE(text_box);
    EXPECT_EQ(widget->hit_test(text_box->center()).str(), "html-view-text-0");
    EXPECT_EQ(widget->hit_test(QPointF(700, 500)).str(), "html-view-content");
    // There is one link, so index 5 has no box and the answer is empty rather than a rectangle.
    EXPECT_FALSE(widget->element_rect(ui_kit::ElementId("html-view-link", 5)));
}

TEST_F(ViewWidget, ALinkReachedByTabIsTheFocusedAccessibleObject) {
    open({}, true);
    show("<p><a href='https://a.example/'>Erster Link</a></p><div style='height:1500px'></div>"
         "<p><a href='https://b.example/'>Zweiter Link</a></p><div style='height:1500px'></div>");
    // Cleared after the page is shown, so focus events from opening the window do not count.
    told().clear();
    widget->setFocus(Qt::TabFocusReason);
    pump();
    const auto links_told = [&] {
        std::vector<std::string> out;
        // The list may also hold the focus of the widget itself, so the links alone are compared.
        for (const auto& e : told())
            if (e.starts_with("link:"))
                out.push_back(e);
        return out;
    };
    EXPECT_TRUE(links_told().empty());
    QAccessibleInterface* document = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(document, nullptr);
    const auto focused_child = [&]() -> std::string {
        // An empty answer covers both no focused child and a child that is not a link. For a link,
        // the two checks below also confirm that it reports itself as focused and names the
        // document as its parent.
        QAccessibleInterface* child = document->focusChild();
        if (child == nullptr || child->role() != QAccessible::Link)
            return "";
        EXPECT_TRUE(child->state().focused);
        EXPECT_EQ(child->parent(), document);
        return child->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(focused_child(), "");

    press("tab");
    // The focus event may come after the key press has been handled, so it is waited for.
    ASSERT_TRUE(html_view_test::pump_until([&] { return !links_told().empty(); }));
    EXPECT_EQ(links_told(), (std::vector<std::string>{"link:Erster Link"}));
    EXPECT_EQ(focused_child(), "Erster Link");

    // Its press action opens it as Enter does; its menu action opens the link's menu.
    QAccessibleInterface* link = document->focusChild();
    ASSERT_NE(link, nullptr);
    QAccessibleActionInterface* actions = link->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                   QAccessibleActionInterface::showMenuAction()}));
    // This link has no warning, so a single press action opens it.
    actions->doAction(QAccessibleActionInterface::pressAction());
    pump();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/"}));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    pump();
    QMenu* menu = widget->context_menu();
    // The action needs no pointer position; the menu it opens starts with the link's own entry.
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().empty());
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Open Link");
    menu->close();
    pump();

    // The next link lies below the view: the view scrolls to it, and it is told of as well.
    press("tab");
    ASSERT_TRUE(html_view_test::pump_until([&] { return links_told().size() == 2; }));
    EXPECT_EQ(links_told(), (std::vector<std::string>{"link:Erster Link", "link:Zweiter Link"}));
    EXPECT_EQ(focused_child(), "Zweiter Link");

    // Scrolled away and back, the focused link is not told of again.
    const float y = state().scroll_y();
    update([](HtmlView& v, HtmlView::Context& c) { v.scroll_home(c); });
    wait_painted();
    // The view is at the top and the link far below it, so the document names no focused child
    // while the link is out of sight.
    EXPECT_EQ(focused_child(), "");
    update([y](HtmlView& v, HtmlView::Context& c) { v.scroll_to(c, 0, y); });
    wait_painted();
    EXPECT_EQ(focused_child(), "Zweiter Link");
    // Two entries for two links: coming back into view restores the focused child without a new
    // announcement.
    EXPECT_EQ(links_told().size(), 2u);

    // Tab past the last link leaves the view: no link is focused any more.
    press("tab");
    // Leaving adds no link entry either, so the count stays at two after the field has taken the
    // focus.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(focused_child(), "");
    EXPECT_EQ(links_told().size(), 2u);
}

} // namespace

#include "view_widget_test.moc"
