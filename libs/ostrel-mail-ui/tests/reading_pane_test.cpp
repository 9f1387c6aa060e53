// The reading pane in the module's view over the core's store: its faces, the header's rows,
// the notices of a message and the body laid out in the HTML view when it arrives; grabs at
// scale 1 and 2, light and dark, English and German into OSTREL_MAIL_SCREENSHOTS when it is set.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <html_view/view/widget.hpp>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/reading_pane.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <set>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using ostrel_mail_ui::reading::Face;
using ostrel_ui::text_line::TextLine;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

using Pending = mail_ui_test::HeldBodies;

// Inbox: m1 (to two, no Cc, high importance), m2 (Cc, truncated, low importance), m3 (plain).
std::shared_ptr<cs::Store> mail() {
    // A fresh store on each call, so a test may add its own messages without touching another
    // test. The bodies differ on purpose of the checks: m1 and m3 carry text alone, m2 carries
    // HTML alone and is marked truncated.
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(module_fixture::folder("a/inbox", cs::FolderRole::Inbox, "Inbox"));
    cs::Message m1 = module_fixture::message("m1", "a/inbox", 1'800'000'300);
    m1.subject = "Quartalszahlen";
    m1.to = {{"anna@example.org", "Anna Berg"}, {"team@example.org", std::nullopt}};
    m1.importance = cs::Importance::High;
    cs::MessageBody b1;
    b1.text = "Hallo Anna,\n\ndie Zahlen sind da.";
    store->insert_message(m1, b1);
    cs::Message m2 = module_fixture::message("m2", "a/inbox", 1'800'000'200);
    m2.to = {{"anna@example.org", "Anna Berg"}};
    m2.cc = {{"chef@example.org", "Chef"}};
    m2.importance = cs::Importance::Low;
    cs::MessageBody b2;
    b2.html = "<p>Kurz</p>";
    b2.truncated = true;
    store->insert_message(m2, b2);
    cs::Message m3 = module_fixture::message("m3", "a/inbox", 1'800'000'100);
    cs::MessageBody b3;
    b3.text = "Später mehr";
    store->insert_message(m3, b3);
    return store;
}

// The fixture has the same name as the pane class it tests, which is why pane() spells out the
// full namespace. A test calls show() first; select(), texts(), shown() and body_text() all read
// the module or the root that show() sets.
class ReadingPane : public testing::Test {
protected:
    // The expected texts are English and the screenshot test switches the language, so each test
    // sets it anew.
    void SetUp() override { module_fixture::use_language("en"); }
    void TearDown() override { close(); }
    // Runs both before a new show() and at the end of a test, so it must cope with a window that
    // was never opened. root is cleared because the widgets behind it go with the window;
    // run_pending() then lets the work queued by closing finish. view keeps its old value, so
    // pane() may be used again only after the next show().
    void close() {
        if (window.is_open())
            window.window()->close();
        root = nullptr;
        kit::testing::run_pending();
    }
    void show(std::shared_ptr<const cs::MailStore> source) {
        // The old view was built over the old module, so its window has to go before module is
        // assigned.
        close();
        module = make_module(std::move(source));
        // open_window hands the builder its root and takes the view it returns. Both are
        // remembered as plain pointers for the lookups; the fixture does not delete them.
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            view = new MailModuleView(*module);
            return view;
        });
        // A fixed size gives the tests the same room for header and body; what is cut or wrapped
        // depends on it. The sender line test then changes the width itself.
        window.window()->resize(1300, 760);
        kit::testing::run_pending();
    }
    // Selects through the list's own click handling rather than by setting the module's state, so
    // the path from row to pane is tested too. The ids must be in the list currently shown: a
    // message of another folder needs select_folder or reveal_message first.
    void select(std::initializer_list<const char*> ids) {
        module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
            bool first = true;
            for (const char* id : ids) {
                auto rows = list.source->find_rows({id});
                // The assertion returns from this lambda alone. The test records the failure and
                // carries on with whatever was selected before.
                ASSERT_TRUE(rows.front()) << id;
                // The third field is false for the first id and true for the following ones, which
                // adds them to the selection: {"m1", "m2"} gives a plain click and then an adding
                // one, so two rows end up selected. The last field is the number of clicks.
                list.click_row(*rows.front(), ml::Click{true, false, !first, 1}, ctx);
                first = false;
            }
        });
        kit::testing::run_pending();
    }
    ostrel_mail_ui::reading::ReadingPane* pane() const { return view->reading_pane(); }
    // The visible texts of the pane's part `id`, in reading order.
    std::vector<std::string> texts(const char* id) const {
        std::vector<std::string> out;
        auto* part = kit::testing::find(root, ui_kit::ElementId(id));
        // A missing part yields a text no test expects, so a failed match names the reason instead
        // of looking like an empty part.
        if (part == nullptr)
            return {"<missing>"};
        // Visibility is asked relative to the part, not to the screen: a line in a hidden part
        // still counts if nothing between the two hides it. Whether the part itself can be seen is
        // the question for shown().
        for (TextLine* line : part->findChildren<TextLine*>())
            if (line->isVisibleTo(part) && !line->text().isEmpty())
                out.push_back(line->text().toStdString());
        return out;
    }
    bool shown(const char* id) const {
        // Absent and hidden give the same answer, so a check that a notice is not shown holds
        // whether the pane removes its widget or merely hides it. isVisible() also needs every
        // parent up to the window to be visible.
        auto* w = kit::testing::find(root, ui_kit::ElementId(id));
        return w != nullptr && w->isVisible();
    }
    // The text the HTML view has laid out.
    std::string body_text() const {
        // Reads the layout held by the module, not the painted widget, so it can be polled before
        // anything is drawn. Without an HTML view it is empty, and a search for a text in it
        // simply fails until the layout arrives.
        const auto& html = module->read().html_view();
        if (!html)
            return {};
        std::string out;
        for (const auto& block : html->read().layout().blocks)
            out += block.text + "\n";
        return out;
    }

    // Members are destroyed in reverse order, so the window handle goes before the module its view
    // was built over. Keep module declared above window. It is optional because it does not exist
    // until show() makes it.
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    MailModuleView* view = nullptr;
};

// All steps run in one window, so each face is reached from the one before and whatever the
// earlier face showed has to disappear.
TEST_F(ReadingPane, FacesFollowTheSelection) {
    show(mail());
    EXPECT_EQ(pane()->face(), Face::Empty);
    EXPECT_THAT(texts("reading-empty"), ElementsAre("Select an item to read"));

    select({"m1", "m2"});
    EXPECT_EQ(pane()->face(), Face::Several);
    EXPECT_THAT(
        texts("reading-empty"),
        ElementsAre("2 messages selected", "Ribbon commands apply to all selected messages"));

    // A plain click replaces the selection of two rows, so the pane goes from the count back to a
    // single message.
    select({"m3"});
    EXPECT_EQ(pane()->face(), Face::Message);
    EXPECT_TRUE(shown("reading-mail"));
    EXPECT_FALSE(shown("reading-empty"));

    // A selected id that the list does not hold is nothing to show.
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.show_selected_message(cs::MessageId("elsewhere"), {}, ctx);
    });
    kit::testing::run_pending();
    EXPECT_EQ(pane()->face(), Face::Empty);
}

// Opening a row (a double click) shows it and puts the keyboard focus in its body.
TEST_F(ReadingPane, OpeningARowFocusesTheBody) {
    show(mail());
    // A widget reports focus only while its window is active, and activation is a request that the
    // platform may answer later. Without the wait the final check could fail although the focus
    // was set correctly.
    window.window()->activateWindow();
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    // A single click comes first as the counterpart: it shows the message but must leave the focus
    // elsewhere. The body widget found here is also used after m1 is opened, so the test relies on
    // the pane keeping the same widget for the next message.
    select({"m3"});
    auto* body = kit::testing::find(root, ui_kit::ElementId("reading-body-view"));
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->hasFocus());
    module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
        auto rows = list.source->find_rows({"m1"});
        ASSERT_TRUE(rows.front());
        // The same plain click as in select() except for the count of 2, which makes it a double
        // click.
        list.click_row(*rows.front(), ml::Click{true, false, false, 2}, ctx);
    });
    kit::testing::run_pending();
    EXPECT_EQ(module->read().selected_message(), cs::MessageId("m1"));
    // Waits up to two seconds, as the focus may arrive after the pending work has been run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return body->hasFocus(); }, 2000));
}

TEST_F(ReadingPane, TheHeaderHasARowPerRecipientKindAndTheNoticesOfTheMessage) {
    show(mail());
    select({"m1"});
    // The texts are copied here, before the later selections change the header's rows.
    const auto header = texts("reading-header");
    EXPECT_THAT(header, Contains("Quartalszahlen"));
    EXPECT_THAT(header, Contains("Anna Berg; team@example.org"));
    EXPECT_THAT(header, Not(Contains("Cc:")));
    EXPECT_TRUE(shown("importance"));
    EXPECT_FALSE(shown("notice-truncated"));
    // Without a compose session to start, the response buttons are there but disabled.
    for (const char* id : {"r-reply", "r-reply-all", "r-forward"}) {
        auto* button = kit::testing::find(root, ui_kit::ElementId(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->isVisible()) << id;
        EXPECT_FALSE(button->isEnabled()) << id;
    }

    // m2 is the counterpart of m1: it has a Cc recipient, low instead of high importance and a
    // truncated body. Each row missing before has to appear in the same pane.
    select({"m2"});
    EXPECT_THAT(texts("reading-header"), Contains("Cc:"));
    EXPECT_THAT(texts("reading-header"), Contains("Chef"));
    EXPECT_TRUE(shown("notice-truncated"));
    EXPECT_THAT(texts("importance"), ElementsAre("This message was sent with low importance."));

    // m3 has none of these properties, so this shows that rows left from m2 are taken away again.
    select({"m3"});
    EXPECT_FALSE(shown("importance"));
    EXPECT_FALSE(shown("notice-truncated"));
    EXPECT_FALSE(shown("notice-too-large"));
}

// Display names longer than a short string's inline buffer are drawn whole, in every row.
TEST_F(ReadingPane, LongDisplayNamesShowWholeInTheHeader) {
    auto store = mail();
    cs::Message bounce = module_fixture::message("bounce", "a/inbox", 1'800'000'900);
    // This name has 23 characters, the two below 27 and 29 once trimmed. Common standard libraries
    // keep at most 15 or 22 characters inside the string object, so all three live on the heap and
    // a view into a temporary string would not survive by luck.
    bounce.from = {"mailer-daemon@example.org", "Mail Delivery Subsystem"};
    // The two spaces at each end must be gone in the header: the check below compares the whole
    // text, not a part of it.
    bounce.to = {{"anna@example.org", "  Anna Berg vom Vertrieb Nord  "}};
    bounce.cc = {{"it@example.org", "Abteilung Informationstechnik"}};
    store->insert_message(bounce, {});
    show(store);
    // The second round shows the same message again after m1 has replaced its rows, so both the
    // first filling of the rows and their reuse are covered.
    for (int round = 0; round < 2; ++round) {
        select({"m1"});
        select({"bounce"});
        const auto header = texts("reading-header");
        EXPECT_THAT(header, Contains(testing::HasSubstr("Mail Delivery Subsystem")));
        EXPECT_THAT(header, Contains("Anna Berg vom Vertrieb Nord"));
        EXPECT_THAT(header, Contains("Abteilung Informationstechnik"));
    }
}

// A long name gives way before the address, and the address keeps its domain: the line never
// reads as a whole name beside "<attacker…".
TEST_F(ReadingPane, TheSendersNameIsCutBeforeTheAddressAndTheAddressKeepsItsDomain) {
    auto store = mail();
    cs::Message forged = module_fixture::message("forged", "a/inbox", 1'800'000'950);
    // Both parts are far too long for the line, so both have to be shortened. The address may lose
    // letters only before the @: the checks want its start "<pay" and its full domain with the
    // closing bracket.
    forged.from = {"payments.department.confidential@attacker.example",
                   "Geschäftsführung der Muster und Partner AG, Abteilung Zahlungsverkehr"};
    store->insert_message(forged, {});
    cs::Message plain = module_fixture::message("plain", "a/inbox", 1'800'000'940);
    plain.from = {"bob@partner.example", "Bob"};
    store->insert_message(plain, {});
    show(store);
    // A lambda that returns a value cannot use the fatal assertions, so a missing line is recorded
    // here and comes back as null. Callers that go on to use the pointer in a loop check it with
    // ASSERT_TRUE first.
    const auto part = [&](const char* id) {
        auto* line = qobject_cast<TextLine*>(kit::testing::find(root, ui_kit::ElementId(id)));
        EXPECT_NE(line, nullptr) << id;
        return line;
    };
    // The narrower window leaves less room for the same texts, so the cut must be worked out from
    // the current width. The trace adds the width to any failure message.
    for (int width : {1300, 1000}) {
        SCOPED_TRACE(width);
        window.window()->resize(width, 760);
        select({"forged"});
        kit::testing::run_pending();
        TextLine* name = part("message-header-sender-name");
        TextLine* address = part("message-header-sender-address");
        ASSERT_TRUE(name && address);
        // shown_text() is what remains after the cut, which is what the ending "…" is looked for
        // in; text(), used by texts(), would not tell whether the line was shortened.
        const std::string shown_name = name->shown_text().toStdString();
        const std::string shown_address = address->shown_text().toStdString();
        EXPECT_TRUE(shown_name.ends_with("…")) << shown_name;
        EXPECT_TRUE(shown_address.starts_with("<pay")) << shown_address;
        EXPECT_TRUE(shown_address.ends_with("@attacker.example>")) << shown_address;
        // Cutting both texts is not enough: the name's right edge must also not reach past the
        // left edge of the address, or the two would be drawn over each other.
        EXPECT_LE(name->geometry().right(), address->geometry().left());
    }
    // The window is still 1000 wide from the last round. A short name and address fit there, so
    // neither may be cut.
    select({"plain"});
    kit::testing::run_pending();
    EXPECT_EQ(part("message-header-sender-name")->shown_text(), "Bob");
    EXPECT_EQ(part("message-header-sender-address")->shown_text(), "<bob@partner.example>");
}

// A name that shows another address is flagged; the sender's own address as name is not.
TEST_F(ReadingPane, ANameShowingAnotherAddressIsFlagged) {
    auto store = mail();
    cs::Message posing = module_fixture::message("posing", "a/inbox", 1'800'000'970);
    posing.from = {"evil@attacker.example", "ceo@example.org"};
    store->insert_message(posing, {});
    cs::Message own = module_fixture::message("own", "a/inbox", 1'800'000'965);
    own.from = {"bob@partner.example", "bob@partner.example"};
    store->insert_message(own, {});
    show(store);
    select({"posing"});
    ASSERT_TRUE(shown("notice-sender-name-address"));
    // The inner id is used by other notices as well, such as the one on the picture limit, so the
    // search starts inside this notice.
    auto* message = kit::testing::find(
        kit::testing::find(root, ui_kit::ElementId("notice-sender-name-address")),
        ui_kit::ElementId("notice-message"));
    ASSERT_NE(message, nullptr);
    // The message widget may offer its text as accessible name or as its text property; the
    // property is read when the name is empty.
    const std::string text = (message->accessibleName().isEmpty()
                                  ? message->property("text").toString()
                                  : message->accessibleName())
                                 .toStdString();
    EXPECT_THAT(text, testing::AllOf(testing::HasSubstr("ceo@example.org"),
                                     testing::HasSubstr("evil@attacker.example")));
    // Here the name is an address too, but the same one as the sender's, so looking like an
    // address must not be enough for the notice.
    select({"own"});
    EXPECT_FALSE(shown("notice-sender-name-address"));
}

// A message to a million people names the first of them and counts the rest.
TEST_F(ReadingPane, AMillionRecipientsShowTheFirstOnesAndHowManyMore) {
    auto store = mail();
    cs::Message many = module_fixture::message("many", "a/inbox", 1'800'000'960);
    // Reserving avoids repeated growth while the list is filled, and the move below hands it to
    // the call without copying a million addresses.
    many.to.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        many.to.push_back({"r" + std::to_string(i) + "@example.org", std::nullopt});
    store->insert_message(std::move(many), {});
    show(store);
    select({"many"});
    // The row is recognised by its first two recipients, as the header's other texts have no fixed
    // position here. It stays empty if no row starts that way, and the assertion stops the test
    // before it is read.
    std::optional<std::string> to;
    for (const std::string& text : texts("reading-header"))
        if (text.starts_with("r0@example.org; r1@example.org"))
            to = text;
    ASSERT_TRUE(to);
    EXPECT_TRUE(to->ends_with(" more")) << to->substr(to->size() - 40);
    // r49 present and r50 absent fix the limit at 50 names, r0 to r49. Those take 740 characters
    // and their 49 separators 98, so 838 plus the count of the rest stays well below the 2000
    // allowed.
    EXPECT_NE(to->find("r49@example.org"), std::string::npos);
    EXPECT_EQ(to->find("r50@example.org"), std::string::npos);
    EXPECT_LT(to->size(), 2000u);
}

// HTML over 2 MiB is shown as its text with the too-large notice; exactly 2 MiB is not.
TEST_F(ReadingPane, HtmlOverTwoMebibytesIsToldAsTooLarge) {
    auto store = mail();
    // 2 MiB are 2 * 1024 * 1024 = 2'097'152 bytes. The two sizes lie on either side of the limit,
    // one byte apart.
    for (const auto& [id, size] : {std::pair{"big", 2'097'153}, std::pair{"edge", 2'097'152}}) {
        cs::MessageBody body;
        body.text = "Kurzfassung";
        // Mostly a comment: the size counts, and nothing long is laid out.
        body.html = "<p>Kurz</p><!--" + std::string(size - 18, 'x') + "-->";
        // The markup around the filler takes 18 bytes: 11 for the paragraph, 4 to open the comment
        // and 3 to close it. This check keeps the test honest when that markup is edited, since a
        // body a byte off would test the wrong side of the limit.
        ASSERT_EQ(body.html->size(), std::size_t(size));
        store->insert_message(module_fixture::message(id, "a/inbox", 1'800'000'700), body);
    }
    show(store);
    select({"big"});
    EXPECT_TRUE(shown("notice-too-large"));
    // Selected after the large one, so the notice also has to be withdrawn.
    select({"edge"});
    EXPECT_FALSE(shown("notice-too-large"));
}

TEST_F(ReadingPane, ABodyArrivingAfterTheSelectionIsLaidOutWithoutAnotherClick) {
    // The source wraps the usual store and holds back the bodies of the ids in pending; the
    // messages themselves stay in the list and can be selected.
    auto source = std::make_shared<Pending>(mail());
    source->pending.insert("m1");
    show(source);
    // m3 is laid out first, so the HTML view already exists and holds another message's text when
    // m1 is selected without a body.
    select({"m3"});
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return body_text().find("Später mehr") != std::string::npos;
    })) << body_text();

    select({"m1"});
    EXPECT_FALSE(module->read().shown_body());
    source->pending.clear();
    // The held body is released and the pane refreshed without touching the selection; the text of
    // m1 must then appear by itself.
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.refresh_reading_pane({}, ctx); });
    // The layout is not ready when update() returns, so the condition runs the pending work on
    // each try and looks again.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return body_text().find("die Zahlen sind da.") != std::string::npos;
    })) << body_text();
    auto* body = kit::testing::find(root, ui_kit::ElementId("reading-body-view"));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isVisible());
}

// A picture the HTML shows by content id (written in another case and percent-encoded) is drawn
// in the body from the message's attachment and left out of the strip; the other attachment is
// listed. Shown as text, the body lists both.
TEST_F(ReadingPane, AnInlinePictureIsDrawnFromItsAttachmentAndOnlyTheOtherIsListed) {
    auto store = mail();
    cs::Message m = module_fixture::message("pic", "a/inbox", 1'800'000'400);
    cs::MessageBody body;
    body.text = "Logo";
    // The picture's id reads "Logo@Example" once %40 is decoded. The attachment carries
    // "<logo@example>", so the two match only when the angle brackets are dropped and the case is
    // ignored.
    body.html = R"(<p>Logo</p><img src="cid:Logo%40Example" width="80" height="60">)";
    body.attachments = {{"att-1", "logo.png", "image/png", "<logo@example>", 0, true},
                        {"att-2", "bericht.pdf", "application/pdf", std::nullopt, 2048, false}};
    store->insert_message(m, body);
    // The picture has the size the HTML asks for and a single strong colour, so it can be found in
    // the painted body without comparing images.
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Copies the encoded bytes out of Qt's array into the byte vector the store takes, so the
    // stored attachment does not depend on png living on.
    auto bytes = std::make_shared<std::vector<std::byte>>(
        reinterpret_cast<const std::byte*>(png.constData()),
        reinterpret_cast<const std::byte*>(png.constData()) + png.size());
    store->insert_attachment(cs::MessageId("pic"), "att-1", bytes);
    show(store);
    select({"pic"});

    auto* strip = kit::testing::find(root, ui_kit::ElementId("reading-attachments"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    std::vector<std::string> chips;
    for (auto* chip : strip->findChildren<kit::Button*>())
        chips.push_back(chip->text().toStdString());
    // Exactly one button is allowed in the strip, so a chip for the logo would fail here. Only the
    // start of the text is compared, as more may follow the file name.
    EXPECT_THAT(chips, ElementsAre(testing::StartsWith("bericht.pdf")));

    // The picture's pixels in the painted body.
    auto* view = kit::testing::find(root, ui_kit::ElementId("reading-body-view"));
    ASSERT_NE(view, nullptr);
    const auto painted_red = [&] {
        // The view lays out again once the picture is in (a timer), then paints its strips.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QImage image = kit::testing::grab(view, 1);
        // Every fourth pixel is enough: a picture of 80 by 60 covers about 20 by 15 of these
        // points. The search stops at 300 by 200, near the top left, where the picture follows one
        // short paragraph.
        for (int y = 0; y < std::min(image.height(), 200); y += 4)
            for (int x = 0; x < std::min(image.width(), 300); x += 4) {
                const QColor c = image.pixelColor(x, y);
                // The fill of 220, 20, 20 passes with some margin for changes in drawing, while
                // white, black and grey fail because their three channels are equal.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    // Gathers how far the HTML view got with the picture. It is used in the failure message alone,
    // which is built only when the picture was not found in time.
    const auto state = [&] {
        const auto& html = module->read().html_view()->read();
        std::string out = "pending:";
        for (const auto& p : html.pending_inline_images())
            out += " " + p;
        out += "; failed:";
        for (const auto& p : html.failed_pictures())
            out += " " + p;
        out += "; view " + std::to_string(view->width()) + "x" + std::to_string(view->height());
        out +=
            std::string("; cached ") + (html.pictures().contains("cid:Logo%40Example") ? "y" : "n");
        out += std::string("; relayout ") + (html.relayout_pending() ? "y" : "n");
        out += std::string("; dirty ") + (html.dirty() ? "y" : "n");
        out += std::string("; current ") + (html.layout_current() ? "y" : "n");
        out += "; strips " + std::to_string(html.strips().size());
        return out;
    };
    EXPECT_TRUE(test_support::eventually(painted_red))
        << "the inline picture is not drawn; " << state();

    // The ids come back decoded but with their case kept, so ignoring the case is left to the
    // comparison with the attachments.
    EXPECT_THAT(ostrel_mail_ui::reading::referenced_content_ids(*body.html),
                ElementsAre("Logo@Example"));
    // Without the HTML nothing refers to the logo any more, and an attachment marked inline would
    // be lost to the reader if it were not listed.
    cs::MessageBody as_text = body;
    as_text.html.reset();
    EXPECT_EQ(ostrel_mail_ui::reading::listed_attachments(as_text).size(), 2u);
}

// A sender whose domain looks like the account's own: the warning heads the notices and the
// "verified" mark is gone though the server passed DMARC; a plain sender with DMARC passed gets
// the mark and no warning. Mail in Sent carries no authentication mark.
TEST_F(ReadingPane, ALookAlikeSenderIsWarnedAboutAndLosesTheVerifiedMark) {
    auto store = mail();
    // One body serves all three messages, so they share the passed check and the external arrival.
    // What differs in the outcome has to come from the sender's address or the folder.
    cs::MessageBody passed;
    passed.text = "Bitte überweisen";
    passed.sender_auth.dmarc = cs::AuthResult::Pass;
    passed.arrival = cs::Arrival::External;
    cs::Message look = module_fixture::message("look", "a/inbox", 1'800'000'500);
    // The domain has the digit 1 where the account's own example.org has the letter l.
    look.from = {"chef@examp1e.org", "Chef"};
    store->insert_message(look, passed);
    cs::Message plain = module_fixture::message("plain", "a/inbox", 1'800'000'450);
    plain.from = {"bob@partner.example", "Bob"};
    store->insert_message(plain, passed);
    store->insert_folder(module_fixture::folder("a/sent", cs::FolderRole::Sent, "Sent"));
    cs::Message sent = module_fixture::message("sent", "a/sent", 1'800'000'000);
    store->insert_message(sent, passed);
    show(store);

    // Collects the object names of the visible mark buttons. A missing row gives an empty list,
    // the same as a row without marks.
    const auto marks = [&] {
        std::vector<std::string> out;
        auto* row = kit::testing::find(root, ui_kit::ElementId("sender-badges"));
        if (row == nullptr)
            return out;
        for (auto* b : row->findChildren<kit::Button*>())
            if (b->isVisibleTo(row))
                out.push_back(b->objectName().toStdString());
        return out;
    };
    const auto first_notice = [&]() -> std::string {
        auto* column = kit::testing::find(root, ui_kit::ElementId("reading-notices"));
        // The notices are stacked in layout order, so item 0 is the top one. The count is checked
        // first because itemAt() returns null for an empty layout.
        if (column == nullptr || column->layout()->count() == 0)
            return {};
        return column->layout()->itemAt(0)->widget()->objectName().toStdString();
    };

    select({"look"});
    EXPECT_EQ(first_notice(), "notice-sender-warning");
    EXPECT_TRUE(shown("notice-sender-warning"));
    EXPECT_THAT(marks(), Not(Contains("sender-mark-button-0")));

    select({"plain"});
    EXPECT_FALSE(shown("notice-sender-warning"));
    EXPECT_THAT(marks(), Contains("sender-mark-button-0"));

    // select() finds rows in the current list only, so the folder is changed and its list loaded
    // before the sent message can be clicked.
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/sent"), {}, ctx);
    });
    kit::testing::run_pending();
    select({"sent"});
    EXPECT_THAT(marks(), testing::IsEmpty());
}

// A store whose messages f1 failed to go out and s1 waits for its time; what is asked of them is
// counted, and a retry fails offline.
class Outgoing final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Records each call as a verb and an id in the order they come in. It is mutable because the
    // overridden calls are const.
    mutable std::vector<std::string> asked;
    std::optional<cs::SendState> send_state(const cs::MessageId& id) const override {
        if (id.str() == "f1")
            return cs::send_state::Failed{cs::mail_error::SenderNotAllowed{}};
        if (id.str() == "s1")
            return cs::send_state::Scheduled{{1'900'000'000, 0}};
        // Any other message has no state, and the pane then shows no delivery row; m3 is used to
        // check that.
        return std::nullopt;
    }
    cs::R<void> retry_send(const cs::MessageId& id) const override {
        asked.push_back("retry " + id.str());
        return std::unexpected(cs::mail_error::Offline{});
    }
    cs::R<cs::MessageId> edit_failed_send(const cs::MessageId& id) const override {
        asked.push_back("edit " + id.str());
        // The draft gets a new id, f1 becoming "draft-f1". A message with that id must be in the
        // store for the pane to go there, so the test adds it to Drafts beforehand.
        return cs::MessageId("draft-" + id.str());
    }
    cs::R<cs::MessageId> cancel_scheduled(const cs::MessageId& id) const override {
        asked.push_back("cancel " + id.str());
        return id;
    }
};

// The delivery row of a failed message offers sending again and editing; a scheduled one its
// time and cancelling; a failed retry shows its error.
TEST_F(ReadingPane, TheDeliveryRowTellsTheStateAndItsButtonsReachTheSource) {
    auto store = mail();
    store->insert_message(module_fixture::message("f1", "a/inbox", 1'800'000'800), {});
    store->insert_message(module_fixture::message("s1", "a/inbox", 1'800'000'790), {});
    store->insert_folder(module_fixture::folder("a/drafts", cs::FolderRole::Drafts, "Drafts"));
    store->insert_message(module_fixture::message("draft-f1", "a/drafts", 1'800'000'805), {});
    auto source = std::make_shared<Outgoing>(store);
    show(source);
    // The assertions leave this lambda, not the test. A press that did not happen still shows up
    // afterwards, as the list of calls the source was asked for is compared in full.
    const auto press = [&](const char* id) {
        auto* button = kit::testing::find(root, ui_kit::ElementId(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        kit::testing::run_pending();
    };
    select({"f1"});
    // The row holds exactly one text line; the labels of its buttons are not among those texts.
    ASSERT_THAT(texts("delivery"), ElementsAre(testing::StartsWith("Sending failed: ")));
    EXPECT_FALSE(shown("delivery-cancel"));
    // Retry has to come before edit: a successful edit moves the selection to the draft, and the
    // buttons of f1 are gone with it.
    press("delivery-retry");
    press("delivery-edit");
    EXPECT_THAT(source->asked, ElementsAre("retry f1", "edit f1"));
    auto& notices = root->notifications();
    ASSERT_EQ(notices.ids().size(), 1u) << "the failed retry's error";
    // Cleared so that the check after cancelling finds the text of that action alone.
    notices.clear();
    // The draft it became is shown in its folder.
    EXPECT_EQ(module->read().selected_message(), cs::MessageId("draft-f1"));
    EXPECT_EQ(module->read().current_folder()->id, cs::FolderId("a/drafts"));
    // Editing left the module in Drafts. Going back to f1 brings the inbox list with it, which
    // select() needs to find s1.
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        (void)m.reveal_message(cs::MessageId("f1"), {}, ctx);
    });
    kit::testing::run_pending();

    select({"s1"});
    EXPECT_THAT(texts("delivery"), ElementsAre(testing::StartsWith("Scheduled: will be sent")));
    EXPECT_FALSE(shown("delivery-retry"));
    press("delivery-cancel");
    EXPECT_THAT(source->asked, ElementsAre("retry f1", "edit f1", "cancel s1"));
    EXPECT_THAT(module_fixture::take_notice_texts(notices),
                ElementsAre("Sending cancelled. The message is back in Drafts."));

    select({"m3"});
    EXPECT_FALSE(shown("delivery"));
}

// Remote pictures held back: the notice offers them; dismissed it stays away for that message
// only; "Always from this sender" trusts the sender once and loads the pictures.
// Allowed pictures beyond what one message loads stay blank, and the pane says how many.
TEST_F(ReadingPane, PicturesBeyondTheLimitAreToldOnceThePicturesMayLoad) {
    auto store = mail();
    cs::MessageBody many;
    std::string html = "<p>Katalog</p>";
    // The pictures p0 to p202 have different addresses, so they count as 203 and not as one
    // repeated. They point at the local machine, so the test needs no outside server.
    for (int i = 0; i < 203; ++i)
        html += "<img src=\"https://127.0.0.1:1/p" + std::to_string(i) +
                ".png\" width=\"4\" height=\"4\">";
    many.html = html;
    cs::Message m = module_fixture::message("catalog", "a/inbox", 1'800'000'650);
    store->insert_message(m, many);
    show(store);
    select({"catalog"});
    // The offer depends on the layout having met the pictures, so it is waited for. At this stage
    // nothing may load yet, and the notice on the limit must not appear.
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return shown("notice-images");
    }));
    EXPECT_FALSE(shown("notice-images-limit"));
    // Allowing the pictures swaps one notice for the other: the offer goes, and the limit is told
    // instead.
    module->update([](MailModule& mm, MailModule::Ctx& ctx) { mm.show_remote_pictures(ctx); });
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        kit::testing::run_pending();
        return shown("notice-images-limit");
    }));
    EXPECT_FALSE(shown("notice-images"));
    auto* message = kit::testing::find(
        kit::testing::find(root, ui_kit::ElementId("notice-images-limit")),
        ui_kit::ElementId("notice-message"));
    ASSERT_NE(message, nullptr);
    const std::string text = (message->accessibleName().isEmpty()
                                  ? message->property("text").toString()
                                  : message->accessibleName())
                                 .toStdString();
    // Of 203 pictures 200 may load, which leaves 3; the notice has to name both numbers.
    EXPECT_THAT(text, testing::HasSubstr("3 pictures"));
    EXPECT_THAT(text, testing::HasSubstr("200"));
}

TEST_F(ReadingPane, BlockedPicturesAreOfferedDismissedPerMessageAndAVerifiedSenderTrustedOnce) {
    auto store = mail();
    cs::MessageBody remote;
    remote.html = R"(<p>Neu</p><img src="https://127.0.0.1:1/logo.png" width="20" height="20">)";
    // The server verified the shop; a trusted sender's pictures load for verified mail only.
    cs::MessageBody verified = remote;
    verified.sender_auth.dmarc = cs::AuthResult::Pass;
    // Two messages from the same sender with the same body: what is dismissed for one must not
    // carry over to the other, although only their ids tell them apart.
    for (const char* id : {"r1", "r2"}) {
        cs::Message m = module_fixture::message(id, "a/inbox", 1'800'000'600);
        m.from = {"news@shop.example", "Shop"};
        store->insert_message(m, verified);
    }
    cs::Message unverified = module_fixture::message("r3", "a/inbox", 1'800'000'500);
    unverified.from = {"info@other.example", "Other"};
    store->insert_message(unverified, remote);
    show(store);
    std::vector<std::string> trusted_events;
    // The subscription is held in a local for the rest of the test. The callback keeps only the
    // events that report a newly trusted sender, so the list at the end counts how often that was
    // announced.
    auto events = ui_kit::subscribe<ostrel_mail_ui::module::MailModuleEvent>(
        *module, [&](const ostrel_mail_ui::module::MailModuleEvent& e) {
            if (const auto* t = std::get_if<ostrel_mail_ui::module::TrustedPictureSender>(&e.value))
                trusted_events.push_back(t->address);
        });
    const auto offered = [&] {
        return test_support::eventually([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return shown("notice-images");
        });
    };
    const auto press = [&](const char* id) {
        // The button is looked for inside the picture notice, so the press cannot land on a button
        // of another notice in the column.
        auto* bar = kit::testing::find(root, ui_kit::ElementId("notice-images"));
        ASSERT_NE(bar, nullptr);
        auto* button = kit::testing::find(bar, ui_kit::ElementId(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        kit::testing::run_pending();
    };

    select({"r1"});
    ASSERT_TRUE(offered());
    press("notice-dismiss");
    EXPECT_FALSE(shown("notice-images"));
    select({"r2"});
    ASSERT_TRUE(offered()) << "another message still offers its pictures";
    // Going back to r1 shows that the dismissal is remembered per message and not lost when the
    // selection moves on.
    select({"r1"});
    kit::testing::run_pending();
    EXPECT_FALSE(shown("notice-images")) << "dismissed for r1";

    select({"r2"});
    ASSERT_TRUE(offered());
    press("images-always");
    EXPECT_TRUE(module->read().html_view()->read().remote_images_allowed());
    EXPECT_FALSE(shown("notice-images"));
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.trust_picture_sender(" NEWS@shop.example ", ctx);
    });
    kit::testing::run_pending();
    EXPECT_THAT(module->read().trusted_picture_senders(), ElementsAre("news@shop.example"));
    EXPECT_THAT(trusted_events, ElementsAre("news@shop.example"));

    // An unverified sender could be trusted and never take effect: only "Show" is offered.
    select({"r3"});
    ASSERT_TRUE(offered());
    auto* bar = kit::testing::find(root, ui_kit::ElementId("notice-images"));
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(kit::testing::find(bar, ui_kit::ElementId("images-show")), nullptr);
    EXPECT_EQ(kit::testing::find(bar, ui_kit::ElementId("images-always")), nullptr);
}

// In the dark theme the body takes the theme's colours until "Show light" gives it its own;
// another message is adapted again. The light theme hands no colours and has no toggle.
TEST_F(ReadingPane, TheDarkThemeAdaptsTheBodyUntilShowLight) {
    // The theme belongs to the application, not to this window, so it outlasts show() and is set
    // back to light at the end. notify() tells the observers, the open pane among them, of the new
    // choice.
    const auto theme = [](ui_kit::ThemeMode::Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    };
    theme(ui_kit::ThemeMode::Choice::Light);
    show(mail());
    select({"m3"});
    ASSERT_TRUE(module->read().html_view());
    EXPECT_FALSE(module->read().html_view()->read().colors().adapt_colours);
    EXPECT_FALSE(shown("r-show-light"));

    theme(ui_kit::ThemeMode::Choice::Dark);
    show(mail());
    select({"m3"});
    // Asks the HTML view anew on every call, because the colours change with the button, the
    // message and the theme.
    const auto adapted = [&] { return module->read().html_view()->read().colors().adapt_colours; };
    EXPECT_TRUE(adapted());
    ASSERT_TRUE(shown("r-show-light"));
    QTest::mouseClick(kit::testing::find(root, ui_kit::ElementId("r-show-light")), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_TRUE(module->read().show_light());
    EXPECT_FALSE(adapted());
    // "Show light" holds for the message it was pressed on: selecting another one resets it and
    // the colours are adapted again.
    select({"m1"});
    EXPECT_FALSE(module->read().show_light());
    EXPECT_TRUE(adapted());
    // The same pane through light and back to dark: the toggle goes and comes back.
    theme(ui_kit::ThemeMode::Choice::Light);
    kit::testing::run_pending();
    EXPECT_FALSE(shown("r-show-light"));
    theme(ui_kit::ThemeMode::Choice::Dark);
    kit::testing::run_pending();
    EXPECT_TRUE(shown("r-show-light"));
    theme(ui_kit::ThemeMode::Choice::Light);
}

// Pictures to look at: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST_F(ReadingPane, Screenshots) {
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    // These grabs are meant to be looked at, so an ordinary run skips them before any window is
    // opened.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    const auto theme = [](ui_kit::ThemeMode::Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    };
    // Two languages and two themes give four rounds. Each saves the look-alike message at both
    // scales and the two stages of the newsletter at scale 1, so a full run writes 16 pictures.
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // Language and theme are set before show(), so the window of this round is built with
            // both.
            module_fixture::use_language(language);
            theme(choice);
            auto store = mail();
            cs::Message look = module_fixture::message("look", "a/inbox", 1'800'000'500);
            look.from = {"chef@examp1e.org", "Chef"};
            look.to = {{"anna@example.org", "Anna Berg"}};
            look.importance = cs::Importance::High;
            cs::MessageBody body;
            body.html = "<p>Kurz</p><p>Bitte die Rechnung heute noch bezahlen.</p>";
            body.sender_auth.dmarc = cs::AuthResult::Pass;
            body.attachments = {
                {"att", "rechnung.pdf", "application/pdf", std::nullopt, 48'000, false}};
            store->insert_message(look, body);
            show(store);
            select({"look"});
            // The body is drawn once its first strips are painted.
            ASSERT_TRUE(test_support::eventually([&] {
                kit::testing::run_pending();
                // Text in the layout does not mean it is painted. The grab waits until strips
                // exist and none is still asked for; otherwise the body could come out blank or
                // half drawn.
                const auto& html = module->read().html_view();
                return body_text().find("Kurz") != std::string::npos && html &&
                       !html->read().strips().empty() && html->read().requested_strips().empty();
            }));
            kit::testing::run_pending();
            const std::string dark = choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light";
            const auto grab = [&](const std::string& stage, std::initializer_list<int> scales) {
                for (const int scale : scales) {
                    // For example "reading-en-light-x2.png" with an empty stage and
                    // "reading-notices-de-dark-x1.png" with "notices-". The directory must exist
                    // already, as saving an image does not create it; the check on save() then
                    // fails.
                    const std::string name = std::string(dir) + "/reading-" + stage + language +
                                             "-" + dark + "-x" + std::to_string(scale) + ".png";
                    EXPECT_TRUE(kit::testing::grab(root, scale).save(QString::fromStdString(name)));
                }
            };
            grab("", {1, 2});

            // A newsletter asking for a receipt, with a remote logo held back; then the same
            // body as plain text after a failed layout.
            cs::Message letter = module_fixture::message("letter", "a/inbox", 1'800'000'600);
            letter.from = {"news@example.org", "Newsletter"};
            letter.to = {{"anna@example.org", "Anna Berg"}};
            cs::MessageBody news;
            news.html = "<p>Neu im Dezember</p><img src=\"https://news.example.org/logo.png\">";
            news.text = "Neu im Dezember";
            news.receipt_to = ostrel_core::Address{"news@example.org", std::nullopt};
            store->insert_message(letter, news);
            // The newsletter went into the store while the window was open. The module is told of
            // the change so that its list holds the new row before select() looks for it.
            module->update(
                [](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed({}, ctx); });
            select({"letter"});
            ASSERT_TRUE(test_support::eventually([&] {
                QCoreApplication::processEvents();
                const auto& html = module->read().html_view();
                return shown("notice-receipt") && shown("notice-images") &&
                       body_text().find("Dezember") != std::string::npos &&
                       !html->read().strips().empty() && html->read().requested_strips().empty();
            }));
            grab("notices-", {1});
            // Switches to the plain text directly, without making a layout fail. The HTML and the
            // text share the word "Dezember", so the search alone cannot tell them apart; the
            // notice of the failed HTML marks the change.
            module->update([](MailModule& m, MailModule::Ctx& ctx) { m.show_plain_fallback(ctx); });
            ASSERT_TRUE(test_support::eventually([&] {
                QCoreApplication::processEvents();
                const auto& html = module->read().html_view();
                return shown("notice-html-failed") &&
                       body_text().find("Dezember") != std::string::npos &&
                       !html->read().strips().empty() && html->read().requested_strips().empty();
            }));
            grab("fallback-", {1});
        }
    }
    // Theme and language outlive the window, so both go back to what the other tests start from.
    theme(ui_kit::ThemeMode::Choice::Light);
    module_fixture::use_language("en");
}

} // namespace
