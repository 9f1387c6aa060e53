// What the module does with the events of the body's HTML view and with the pane's body
// controls: a mail link starts a message to its address, a picture without bytes cannot be
// saved, a failed layout falls back to the text once, an invitation is announced once per
// message, a trusted and authenticated sender's pictures load unasked, an oversized body is
// shown on request, and a slow body shows the skeleton or, offline, the offline text.

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <html_view/fetch.hpp>
#include <module_fixture.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
namespace hv = html_view::view;
using module_fixture::make_module;
using ostrel_mail_ui::module::Invitation;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleEvent;
using ostrel_mail_ui::module::Participant;
using testing::ElementsAre;
using testing::IsEmpty;

// Encodes a small picture in memory, so that no case needs a file from disk. The fixture's image
// loader answers with these bytes and the saving case writes them. That case compares the written
// file's size with a fresh call, so repeated calls must give the same length.
std::string png_bytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// A real store whose bodies of `pending` are still on their way, in the link state `link`.
class Source final : public mail_ui_test::HeldBodies {
public:
    using HeldBodies::HeldBodies;
    // Read whenever link_state() is called, so a case can change it after the module was built. It
    // has to be set before the selection whose wait it should influence.
    cs::LinkState link = cs::link_state::Ready{};
    cs::LinkState link_state() const override { return link; }
};

// Replaces the fixture's default sender. The address must match, apart from case and outer blanks,
// the one that the picture case passes to trust_picture_sender.
cs::Message from_shop(const char* id, std::int64_t seconds) {
    cs::Message m = module_fixture::message(id, "a/inbox", seconds);
    m.from = {"news@shop.example", "Shop"};
    return m;
}

// Anna's Inbox with the messages the cases pick from.
std::shared_ptr<cs::Store> mail() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(module_fixture::folder("a/inbox", cs::FolderRole::Inbox, "Inbox"));
    cs::MessageBody designed;
    // HTML and text share no word, so body_text() shows which of the two was laid out: "Gestaltet"
    // for the HTML, "Nur der Text" for the fallback.
    designed.html = "<p>Gestaltet</p>";
    designed.text = "Nur der Text";
    store->insert_message(module_fixture::message("f1", "a/inbox", 1'800'000'900), designed);

    // The PDF stands first in the list, so taking the first attachment would announce the wrong
    // one. The second has a generic type, which leaves only its name, in capitals, to mark it as a
    // calendar file.
    const cs::Attachment pdf{"att-pdf", "bericht.pdf", "application/pdf", std::nullopt, 900, false};
    const cs::Attachment ics{
        "att-ics", "EINLADUNG.ICS", "application/octet-stream", std::nullopt, 120, false};
    for (const char* id : {"inv1", "inv2"}) {
        cs::MessageBody invited;
        invited.text = "Termin";
        invited.attachments = {pdf, ics};
        cs::Message m = module_fixture::message(id, "a/inbox", 1'800'000'800);
        m.from = {"carl@example.org", "Carl"};
        store->insert_message(m, invited);
    }
    const std::string calendar = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
    // Only inv1 gets its attachment's bytes; inv2 lists the same attachment without them, which is
    // the case of an invitation announced without text. The vector copies the characters, so the
    // store does not depend on the local string.
    store->insert_attachment(
        cs::MessageId("inv1"), "att-ics",
        std::make_shared<std::vector<std::byte>>(
            reinterpret_cast<const std::byte*>(calendar.data()),
            reinterpret_cast<const std::byte*>(calendar.data()) + calendar.size()));

    // The shop's pictures: t1 and t2 passed DMARC, t3 failed it, t4 carries no verdict.
    const std::pair<const char*, cs::AuthResult> shop[] = {{"t1", cs::AuthResult::Pass},
                                                           {"t2", cs::AuthResult::Pass},
                                                           {"t3", cs::AuthResult::Fail},
                                                           {"t4", cs::AuthResult::None}};
    // Each body carries its own id in the text, so a case can wait for "Angebot t3" and not
    // mistake the previous message's layout for it. Apart from that the four differ only in the
    // DMARC verdict.
    for (const auto& [id, dmarc] : shop) {
        cs::MessageBody remote;
        remote.html = std::string("<p>Angebot ") + id +
                      R"(</p><img src="https://pictures.example/logo.png" width="4" height="4">)";
        remote.sender_auth.dmarc = dmarc;
        store->insert_message(from_shop(id, 1'800'000'700), remote);
    }

    // Just over 2 MiB of HTML, most of it a comment, so that its layout stays quick.
    cs::MessageBody large;
    large.text = "Kurzfassung";
    // The filler alone is 2 * 1024 * 1024 = 2,097,152 bytes, and the markup and the visible word
    // add 27, which gives 2,097,179. The visible word differs from the plain text, so the case can
    // tell the short version from the whole one.
    large.html = "<p>Vollansicht</p><!-- " + std::string(2'097'152, 'x') + " -->";
    store->insert_message(module_fixture::message("big", "a/inbox", 1'800'000'600), large);

    cs::MessageBody later;
    later.text = "Endlich da";
    store->insert_message(module_fixture::message("slow", "a/inbox", 1'800'000'500), later);
    return store;
}

class BodyEvents : public testing::Test {
protected:
    void SetUp() override {
        // The cases compare notices word for word in English, so the language is fixed before the
        // module and its window are built.
        module_fixture::use_language("en");
        // The fixture keeps its own pointer to the source that it hands to the module. Through it
        // the cases change `link` and `pending` while the module is running.
        source = std::make_shared<Source>(mail());
        module = make_module(source);
        module->update([this](MailModule& m, MailModule::Ctx&) {
            // Stands in for the network: every fetch succeeds with the same PNG and is counted.
            // The lambda holds its own copies of the counter's pointer and of the bytes, so it
            // does not refer back to the fixture. The counter is atomic, so a fetch may count from
            // any thread.
            m.set_image_loader(std::make_shared<const html_view::fetch::ImageLoader::element_type>(
                [loads = loads, png = png_bytes()](std::string_view, const auto&, std::stop_token)
                    -> std::expected<std::string, html_view::fetch::FetchError> {
                    ++*loads;
                    return png;
                }));
        });
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new ostrel_mail_ui::module::MailModuleView(*module);
        });
        window.window()->resize(1300, 760);
        kit::testing::run_pending();
        // Subscribed only after the window is open and the pending work has run, so `seen` starts
        // without whatever the module emitted while it was being set up.
        events = ui_kit::subscribe<MailModuleEvent>(
            *module, [this](const MailModuleEvent& e) { seen.push_back(e); });
    }
    // Closes the window and runs the work this leaves behind while the module, the source and the
    // other members still exist. A case may have closed the window itself, hence the check.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }

    // Selects through the message list, as a click would, and then checks that the module
    // followed. A failed ASSERT leaves only this helper, not the calling case, so the case's later
    // checks still run and may fail as a consequence.
    void select(const char* id) {
        module->read().message_list().update(
            [&](ml::MessageListState& list, auto& ctx) { list.select_id(id, ctx); });
        kit::testing::run_pending();
        ASSERT_EQ(module->read().selected_message(), cs::MessageId(id));
    }
    void clear_selection() {
        module->read().message_list().update(
            [](ml::MessageListState& list, auto& ctx) { list.clear_selection(ctx); });
        kit::testing::run_pending();
    }
    // Emits the event from the module's own HTML view, so it reaches the module through its normal
    // subscription. The view has to exist, which is why the cases select a message first. Pending
    // work is run before returning, so callers can check the result at once.
    void deliver(hv::HtmlViewEvent event) {
        ASSERT_TRUE(module->read().html_view());
        module->read().html_view()->update(
            [&](hv::HtmlView&, hv::HtmlView::Context& c) { c.emit(std::move(event)); });
        kit::testing::run_pending();
    }
    // False both for a widget that is not there and for one that is hidden, itself or through a
    // parent. A false result therefore does not tell which of the two it was.
    bool shown(const char* id) const {
        auto* w = kit::testing::find(root, ui_kit::ElementId(id));
        return w != nullptr && w->isVisible();
    }
    // The text the view has laid out.
    std::string body_text() const {
        // Stays empty while there is no view. Blocks are joined with line breaks, so a searched
        // text is found only if it lies within one block.
        std::string out;
        if (const auto& html = module->read().html_view())
            for (const auto& block : html->read().layout().blocks)
                out += block.text + "\n";
        return out;
    }
    // Layout need not be finished when select() returns, so this polls and runs the pending work
    // before each look. It searches for a part of the text, and the old layout may still stand at
    // first: wait for words that the previous message does not contain.
    bool eventually_laid_out(const char* text) {
        return test_support::eventually([&] {
            kit::testing::run_pending();
            return body_text().find(text) != std::string::npos;
        });
    }
    // Needs an existing view. The cases compare two readings to learn whether the module has set
    // the view's content anew in between.
    std::uint64_t generation() const {
        return module->read().html_view()->read().image_generation();
    }
    // Filters the recorded events afresh on each call and keeps their order, so an index counts
    // announcements since the start of the case.
    std::vector<Invitation> invitations() const {
        std::vector<Invitation> out;
        for (const MailModuleEvent& e : seen)
            if (const auto* i = std::get_if<Invitation>(&e.value))
                out.push_back(*i);
        return out;
    }
    // Finds the dialogs by object name among the window's children, whether or not they are still
    // visible.
    std::vector<QFileDialog*> dialogs() const {
        const QList<QFileDialog*> found =
            window.window()->findChildren<QFileDialog*>("save-dialog");
        return {found.begin(), found.end()};
    }

    std::shared_ptr<Source> source;
    // Empty until SetUp() has built the source that the module needs; the helpers dereference it
    // without asking.
    std::optional<ui_kit::Handle<MailModule>> module;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    ui_kit::Subscription events;
    std::vector<MailModuleEvent> seen;
};

TEST_F(BodyEvents, AMailLinkStartsAMessageToItsAddressOnly) {
    std::vector<std::vector<Participant>> started;
    module->update([&](MailModule& m, MailModule::Ctx&) {
        ostrel_mail_ui::module::ComposeStarter starter;
        // Records the recipients instead of opening a compose window. One entry is one call, so a
        // call with no recipients would still show up as an entry.
        starter.new_message_to = [&](const std::vector<Participant>& to, const kit::WindowHandle&) {
            started.push_back(to);
        };
        m.set_compose_starter(std::move(starter));
    });
    select("f1");
    struct Case {
        const char* target;
        std::vector<std::vector<Participant>> started;
    };
    // The first target loses everything from the question mark on and gives one participant
    // without a name. The second has no "@" and must cause no call at all, which is why an empty
    // outer list is expected.
    const Case cases[] = {
        {"anna@example.org?subject=Hallo", {{Participant{std::nullopt, "anna@example.org"}}}},
        {"kein-empfaenger?subject=Hallo", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        started.clear();
        deliver(hv::events::MailtoActivated{c.target});
        EXPECT_EQ(started, c.started);
    }
}

// Hovering, opening a web link, a refused link and copying leave the module alone; a changed
// count of blocked pictures only redraws it, and allows nothing.
TEST_F(BodyEvents, TheViewsOtherEventsChangeNothingOrOnlyRedraw) {
    // t4 holds a remote picture, and its sender is neither trusted nor authenticated, so the
    // picture starts out blocked. Any permission or load seen below would come from the delivered
    // events.
    select("t4");
    ASSERT_TRUE(eventually_laid_out("Angebot t4")) << body_text();
    int redraws = 0;
    // Observes only after the layout has arrived, so redraws caused by loading the message are not
    // counted against the first event.
    auto observed = ui_kit::observe(*module, [&] { ++redraws; });
    struct Case {
        hv::HtmlViewEvent event;
        int redraws;
    };
    const Case cases[] = {
        {hv::events::LinkHovered{std::nullopt}, 0},
        {hv::events::LinkOpened{"https://shop.example/"}, 0},
        {hv::events::LinkBlocked{"javascript:alert(1)"}, 0},
        {hv::events::Copied{"Angebot"}, 0},
        {hv::events::RemotePicturesBlocked{3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.index());
        redraws = 0;
        deliver(c.event);
        EXPECT_EQ(redraws, c.redraws);
        EXPECT_FALSE(module->read().html_view()->read().remote_images_allowed());
        EXPECT_EQ(module->read().selected_message(), cs::MessageId("t4"));
        EXPECT_THAT(seen, IsEmpty());
        EXPECT_THAT(module_fixture::take_notice_texts(root->notifications()), IsEmpty());
    }
    EXPECT_EQ(loads->load(), 0);
}

// Without the picture's bytes an error and no dialog; with them the dialog offers the name.
TEST_F(BodyEvents, APictureIsSavedOnlyWithItsBytes) {
    select("f1");
    deliver(hv::events::SaveImageRequested{"https://pictures.example/logo.png", nullptr});
    auto& notices = root->notifications();
    ASSERT_EQ(notices.ids().size(), 1u);
    // The kind has to be read first: take_notice_texts also empties the list, and the checks
    // further down rely on that.
    EXPECT_EQ(notices.find(notices.ids()[0])->kind, kit::NotificationKind::Error);
    EXPECT_THAT(module_fixture::take_notice_texts(notices),
                ElementsAre("There is no data for this attachment."));
    EXPECT_THAT(dialogs(), IsEmpty());

    deliver(hv::events::SaveImageRequested{"https://pictures.example/logo.png",
                                           std::make_shared<const std::string>(png_bytes())});
    const auto opened = dialogs();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0]->selectedFiles().size(), 1);
    // The offered name is the last part of the picture's address. Only the ending is compared,
    // because the dialog puts a directory in front of it.
    EXPECT_TRUE(opened[0]->selectedFiles()[0].endsWith("/logo.png"))
        << opened[0]->selectedFiles()[0].toStdString();
    EXPECT_THAT(module_fixture::take_notice_texts(notices), IsEmpty());
    opened[0]->reject();
    kit::testing::run_pending();

    // A name picked in the dialog is written whole, for the user only; a blocked one is not.
    std::string made = (std::filesystem::temp_directory_path() / "ostrel-save-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable string, and `dir` can be taken
    // only after the call.
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const std::filesystem::path dir = made;
    const auto save_as = [&](const std::string& name) {
        deliver(hv::events::SaveImageRequested{"https://pictures.example/logo.png",
                                               std::make_shared<const std::string>(png_bytes())});
        const auto shown = dialogs();
        ASSERT_FALSE(shown.empty());
        // Emits the dialog's signal directly, as if the user had confirmed that path, and then
        // closes it. back() takes the last match, so an earlier dialog that is still a child of
        // the window is not the one that answers.
        Q_EMIT shown.back()->fileSelected(QString::fromStdString((dir / name).string()));
        shown.back()->reject();
    };
    save_as("Logo.png");
    // Saving reports back later, so both Qt's events and the kit's pending work are run until a
    // notice appears. This works only because the earlier notices were taken out before.
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return !notices.ids().empty();
    }));
    // The notice uses the name offered from the address, in small letters, while the file on disk
    // has the name picked in the dialog, with a capital L.
    EXPECT_THAT(module_fixture::take_notice_texts(notices), ElementsAre("Saved “logo.png”"));
    ASSERT_TRUE(std::filesystem::exists(dir / "Logo.png"));
    EXPECT_EQ(std::filesystem::file_size(dir / "Logo.png"), png_bytes().size());
    // The mask keeps the nine permission bits, and the expected value is 0600: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(std::filesystem::status(dir / "Logo.png").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Bytes and offered name are the same as before; only the ending of the picked name differs,
    // so it alone decides the refusal.
    save_as("logo.exe");
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return !notices.ids().empty();
    }));
    EXPECT_THAT(module_fixture::take_notice_texts(notices),
                ElementsAre("“logo.png” could not be saved."));
    EXPECT_FALSE(std::filesystem::exists(dir / "logo.exe"));
    std::filesystem::remove_all(dir);
}

TEST_F(BodyEvents, AFailedLayoutShowsTheTextOncePerMessage) {
    // Nothing selected, or the body not there yet: nothing to fall back to.
    select("f1");
    ASSERT_TRUE(eventually_laid_out("Gestaltet")) << body_text();
    clear_selection();
    // The view outlives the selection, so an event can still arrive from it. An unchanged
    // generation shows that the module left its content alone.
    const std::uint64_t empty = generation();
    deliver(hv::events::RenderFailed{});
    EXPECT_EQ(module->read().plain_fallback_id(), std::nullopt);
    EXPECT_EQ(generation(), empty);
    // Must be marked as pending before the selection, because selecting is what asks for the body.
    source->pending.insert("slow");
    select("slow");
    const std::uint64_t waiting = generation();
    deliver(hv::events::RenderFailed{});
    EXPECT_EQ(module->read().plain_fallback_id(), std::nullopt);
    EXPECT_EQ(generation(), waiting);

    select("f1");
    ASSERT_TRUE(eventually_laid_out("Gestaltet")) << body_text();
    EXPECT_FALSE(shown("notice-html-failed"));
    // Read after the HTML has been laid out, so the step to `before + 1` can come only from the
    // fallback.
    const std::uint64_t before = generation();
    deliver(hv::events::RenderFailed{});
    EXPECT_EQ(module->read().plain_fallback_id(), cs::MessageId("f1"));
    EXPECT_EQ(generation(), before + 1);
    ASSERT_TRUE(eventually_laid_out("Nur der Text")) << body_text();
    EXPECT_EQ(body_text().find("Gestaltet"), std::string::npos);
    EXPECT_TRUE(shown("notice-html-failed"));

    // This failure arrives while the text is already showing. Setting the text again here could go
    // round in circles if its layout failed as well.
    deliver(hv::events::RenderFailed{});
    EXPECT_EQ(generation(), before + 1) << "the text is set once";
    EXPECT_TRUE(shown("notice-html-failed"));

    // Coming back to it shows its text again, with the notice, not the HTML that failed.
    select("slow");
    select("f1");
    ASSERT_TRUE(eventually_laid_out("Nur der Text")) << body_text();
    EXPECT_EQ(body_text().find("Gestaltet"), std::string::npos);
    EXPECT_TRUE(shown("notice-html-failed"));
}

// The ".ICS" attachment of a generic type is the invitation, announced with its text once per
// message however often the body is laid out, and again once another one was announced.
TEST_F(BodyEvents, AnInvitationIsAnnouncedOncePerMessage) {
    // A message without attachments: a finished layout alone must announce nothing.
    select("f1");
    deliver(hv::events::LayoutApplied{});
    EXPECT_THAT(invitations(), IsEmpty());

    select("inv1");
    deliver(hv::events::LayoutApplied{});
    deliver(hv::events::LayoutApplied{});
    ASSERT_EQ(invitations().size(), 1u);
    const Invitation first = invitations()[0];
    EXPECT_EQ(first.message, cs::MessageId("inv1"));
    EXPECT_EQ(first.attachment.id, "att-ics");
    EXPECT_EQ(first.attachment.name, "EINLADUNG.ICS");
    // The calendar takes the invitation only from the event's organizer.
    EXPECT_EQ(first.sender, "carl@example.org");
    EXPECT_EQ(first.text, std::optional<std::string>("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"));

    // inv2's bytes are not there: announced without text, and not looked at again.
    select("inv2");
    deliver(hv::events::LayoutApplied{});
    deliver(hv::events::LayoutApplied{});
    select("inv1");
    deliver(hv::events::LayoutApplied{});
    std::vector<std::string> announced;
    for (const Invitation& i : invitations())
        announced.push_back(i.message.str());
    // Five layouts were delivered for the two invitations, two for inv1, two for inv2 and one more
    // for inv1, and three announcements came of them. Returning to inv1 counts again because inv2
    // was announced in between.
    EXPECT_THAT(announced, ElementsAre("inv1", "inv2", "inv1"));
    // Missing bytes are reported as no text, which a receiver can tell apart from an empty
    // calendar file.
    EXPECT_EQ(invitations()[1].text, std::nullopt);
}

// A sender trusted from an earlier message (the entry in other letter case and with blanks) gets
// its pictures loaded unasked only while its mail passes authentication.
TEST_F(BodyEvents, ATrustedSendersPicturesLoadOnlyWhenItsMailIsAuthenticated) {
    // t1 passes DMARC, yet its pictures stay blocked and the notice appears: authentication alone
    // is not enough.
    select("t1");
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return shown("notice-images");
    })) << "not trusted yet";
    EXPECT_EQ(loads->load(), 0);
    // Trust takes effect on the message that is already open, so t1's picture loads without being
    // selected again.
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.trust_picture_sender("  NEWS@Shop.Example ", ctx);
    });
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return loads->load() > 0;
    }));

    struct Case {
        const char* id;
        bool loads;
    };
    // t2 comes first on purpose of the order: t3 and t4 follow a message whose pictures were
    // allowed, so a permission carried over from it would show.
    for (const Case c : {Case{"t2", true}, Case{"t3", false}, Case{"t4", false}}) {
        SCOPED_TRACE(c.id);
        // Read before the selection, as the load may start as soon as the message is selected.
        const int before = loads->load();
        select(c.id);
        const std::string heading = std::string("Angebot ") + c.id;
        ASSERT_TRUE(eventually_laid_out(heading.c_str())) << body_text();
        const auto& view = module->read().html_view()->read();
        EXPECT_EQ(view.remote_image_count(), 1u);
        if (c.loads) {
            EXPECT_TRUE(view.remote_images_allowed());
            ASSERT_TRUE(test_support::eventually([&] {
                kit::testing::run_pending();
                return loads->load() > before;
            }));
            EXPECT_FALSE(shown("notice-images"));
        } else {
            // Waits for the notice before looking at the counter, so the module has already
            // decided about the pictures when the check for no further load runs.
            ASSERT_TRUE(test_support::eventually([&] {
                kit::testing::run_pending();
                return shown("notice-images");
            }));
            EXPECT_FALSE(module->read().html_view()->read().remote_images_allowed());
            EXPECT_EQ(loads->load(), before);
        }
    }
}

TEST_F(BodyEvents, AnOversizedBodyIsShownWholeOnRequest) {
    select("big");
    EXPECT_TRUE(shown("notice-too-large"));
    ASSERT_TRUE(eventually_laid_out("Kurzfassung")) << body_text();
    // The button is looked up inside this notice and not in the whole window, so the click surely
    // belongs to the too-large notice.
    auto* bar = kit::testing::find(root, ui_kit::ElementId("notice-too-large"));
    ASSERT_NE(bar, nullptr);
    auto* button = kit::testing::find(bar, ui_kit::ElementId("too-large-show"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    kit::testing::run_pending();
    // The module remembers the message by id, which lets the choice survive the change to f1 and
    // back below.
    EXPECT_EQ(module->read().shown_anyway_id(), cs::MessageId("big"));
    EXPECT_FALSE(shown("notice-too-large"));
    ASSERT_TRUE(eventually_laid_out("Vollansicht")) << body_text();

    // Another message's too-large notice is not affected; coming back shows the whole HTML
    // again, without the notice.
    select("f1");
    EXPECT_FALSE(shown("notice-too-large"));
    select("big");
    EXPECT_FALSE(shown("notice-too-large"));
    ASSERT_TRUE(eventually_laid_out("Vollansicht")) << body_text();
}

// Past the wait for a slow body the skeleton, or, offline, the offline text; neither once the
// body is there.
TEST_F(BodyEvents, ASlowBodyShowsTheSkeletonOrOfflineTheOfflineText) {
    struct Case {
        cs::LinkState link;
        const char* shows;
        const char* hidden;
    };
    const Case cases[] = {{cs::link_state::Ready{}, "skeleton-in", "offline-in"},
                          {cs::link_state::Offline{}, "offline-in", "skeleton-in"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        source->link = c.link;
        // Marked anew in each round, because the previous round cleared the set to let the body
        // through.
        source->pending.insert("slow");
        // In the second round "slow" is still selected from the first. Going to f1 in between
        // makes the next selection a real change that starts loading and the wait again.
        select("f1");
        select("slow");
        // The wait is a real timer: Qt's event loop runs it.
        ASSERT_TRUE(test_support::eventually([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return module->read().slow_load();
        }));
        // The flag is set by the timer, but the pane is redrawn with the pending work, so this has
        // to run before the widgets are checked.
        kit::testing::run_pending();
        EXPECT_TRUE(shown(c.shows));
        EXPECT_FALSE(shown(c.hidden));

        // Emptying the set makes the body available but tells the module nothing, so the pane is
        // refreshed by hand. In the second round the link is still offline, and the body must show
        // all the same.
        source->pending.clear();
        module->update(
            [](MailModule& m, MailModule::Ctx& ctx) { m.refresh_reading_pane({}, ctx); });
        ASSERT_TRUE(eventually_laid_out("Endlich da")) << body_text();
        EXPECT_FALSE(shown("skeleton-in"));
        EXPECT_FALSE(shown("offline-in"));
        EXPECT_TRUE(shown("reading-body-view"));
    }
}

} // namespace
