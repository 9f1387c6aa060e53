// The compose ribbon's commands: ids by place, the send-later command as a menu or disabled
// with its explanation, the read-receipt toggle and the formatting groups of a real editor with
// the mail texts. Then the signature and send-later menus as a user meets them: the ribbon of a
// real compose view, its buttons clicked, the popups read and their entries clicked.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <compose_fixture.hpp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_mail_ui/compose_ribbon.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <rich_text/editor.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace rb = ostrel_ui::ribbon;
namespace kit = ui_kit::widgets;
namespace cs = ostrel_core::store;
using compose_fixture::use_language;

TEST(ComposeRibbonCommands, IdsCarryThePlacePrefix) {
    use_language("en");
    for (const char* prefix : {"inline", "window"}) {
        const std::string p(prefix);
        // The callbacks are empty because the commands are only built here and not run.
        EXPECT_EQ(se::attach_command(prefix, {}).id.str(), p + "-attach");
        EXPECT_EQ(se::signature_command(prefix, {}).id.str(), p + "-signature");
        EXPECT_EQ(se::receipt_command(prefix, false, {}).id.str(), p + "-receipt");
        EXPECT_EQ(se::send_later_command(prefix, true, {}).id.str(), p + "-send-later");
    }
}

TEST(ComposeRibbonCommands, SendLaterIsAMenuWhenOfferedAndDisabledWithTheReasonOtherwise) {
    struct Case {
        const char* language;
        bool available;
        const char* tooltip;
    };
    const Case cases[] = {
        {"en", true,
         "The server sends the message at the chosen time, even if velkMail is closed then."},
        {"en", false, "The server does not offer scheduled sending."},
        {"de", false, "Der Server bietet kein geplantes Senden an."},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        // A menu builder is passed in both cases; the checks below show that the command drops it
        // when sending later is not available.
        rb::RibbonCommand command =
            se::send_later_command("inline", c.available, [](kit::Menu&) {});
        EXPECT_EQ(command.tooltip, std::optional<std::string>(c.tooltip)) << c.language;
        EXPECT_EQ(command.disabled, !c.available);
        EXPECT_EQ(static_cast<bool>(command.menu), c.available);
    }
}

TEST(ComposeRibbonCommands, ReceiptToggleShowsTheFlagAndReportsClicks) {
    use_language("de");
    bool requested = false;
    // The command is rebuilt on each pass because it carries the flag as it was when built, and a
    // click only runs the callback. The flag goes from false to true on the first click and back
    // to false on the second.
    for (int click = 0; click < 2; ++click) {
        rb::RibbonCommand toggle =
            se::receipt_command("window", requested, [&requested] { requested = !requested; });
        EXPECT_EQ(toggle.selected, requested);
        EXPECT_EQ(toggle.label, "Lesebestätigung anfordern");
        toggle.on_click(nullptr);
    }
    EXPECT_FALSE(requested);
}

TEST(ComposeRibbonCommands, AttachRunsThePickerWithTheWindow) {
    use_language("de");
    QWidget window;
    QWidget* picked_in = nullptr;
    // The callback records the widget it is given, which shows that on_click passes its window
    // through to the picker.
    rb::RibbonCommand attach =
        se::attach_command("inline", [&picked_in](QWidget* w) { picked_in = w; });
    EXPECT_EQ(attach.label, "Anhängen");
    EXPECT_EQ(attach.tooltip,
              std::optional<std::string>("Dateien anhängen (auch per Ziehen oder Strg+V)"));
    attach.on_click(&window);
    EXPECT_EQ(picked_in, &window);
}

TEST(ComposeEditorRibbon, FormattingGroupsWithTheMailTexts) {
    struct Case {
        const char* language;
        const char* shrink_tip;
        const char* grow_tip;
        const char* bold_tip;
    };
    const Case cases[] = {
        {"en", "Decrease font size (Ctrl+[) · now default",
         "Increase font size (Ctrl+]) · now default", "Bold (Ctrl+B)"},
        {"de", "Schrift kleiner (Strg+[) · jetzt Standard",
         "Schrift größer (Strg+]) · jetzt Standard", "Fett (Strg+B)"},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        auto editor = rich_text::editor::RichTextEditor::create(ui_kit::App::current());
        const auto groups = se::editor_ribbon("window", editor, nullptr);
        // Looking up an id that no group contains gives an empty optional here, so a missing
        // command fails the comparison instead of crashing the test.
        std::map<std::string, std::optional<std::string>> tips;
        for (const rb::RibbonGroup& group : groups)
            for (const rb::RibbonCommand& command : group)
                tips[command.id.str()] = command.tooltip;
        EXPECT_EQ(tips["window-shrink"], std::optional<std::string>(c.shrink_tip));
        EXPECT_EQ(tips["window-grow"], std::optional<std::string>(c.grow_tip));
        EXPECT_EQ(tips["window-bold"], std::optional<std::string>(c.bold_tip));
        const auto texts = se::editor_ribbon_texts();
        // A fresh editor has no explicit size and its tooltip says "default" above; here the text
        // function is given 14 and has to name that size in points.
        EXPECT_EQ(texts.shrink_tooltip(std::uint16_t(14)),
                  std::string(c.language) == "de" ? "Schrift kleiner (Strg+[) · jetzt 14 pt"
                                                  : "Decrease font size (Ctrl+[) · now 14 pt");
    }
    // Set again so that these last checks do not depend on which language the table ends with.
    use_language("de");
    EXPECT_EQ(se::more_commands_label(), "Weitere Befehle");
}

// ---- The menus through the ribbon of a real compose view

namespace list = ostrel_mail_ui::list;
namespace doc = rte_model::doc;

// Wide enough for the whole ribbon to fit without its overflow menu.
constexpr int kWide = 1900;

// One entry of an open popup as the user sees it.
struct Line {
    std::string label;           // "---" for a separator
    std::optional<bool> checked; // none: the entry has no check state
    bool enabled = true;
    bool operator==(const Line&) const = default;
};

// GoogleTest prints entries through this when a comparison fails, for example "Legal [x]
// (disabled)".
std::ostream& operator<<(std::ostream& os, const Line& line) {
    os << line.label;
    if (line.checked)
        os << (*line.checked ? " [x]" : " [ ]");
    if (!line.enabled)
        os << " (disabled)";
    return os;
}

// lines() puts in this constant for a separator without reading the action's own state, so
// separators compare equal whether Qt has them enabled or not.
const Line kSeparator{"---", std::nullopt, true};

// A signature without reply_html has one text for all kinds of message. With `fixed` the account
// must use this entry, and the menu then disables everything except managing signatures.
list::Signature signature(std::string id, std::string name, std::string html,
                          std::optional<std::string> reply_html = std::nullopt,
                          bool fixed = false) {
    list::Signature entry{std::move(id), std::move(name), std::move(html)};
    entry.reply_html = std::move(reply_html);
    entry.first_choice = fixed;
    return entry;
}

// A test calls show() first, then changes the session through change() and works the ribbon
// through open(), menu_of() and choose(). Tests that go through several cases call TearDown()
// between them, so it has to cope with being run again when nothing is left.
class ComposeRibbonMenus : public testing::Test {
protected:
    void SetUp() override { use_language("en"); }
    void TearDown() override {
        // An open popup takes the mouse input of the whole application, so one left over from a
        // failed test would disturb the next.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The subscription ends first, so nothing that closing the window sets off is recorded in
        // events.
        events_.reset();
        if (window.is_open())
            window.window()->close();
        // Closing only hides a Qt window unless it is set to delete itself, so it is deleted here
        // with the compose view in it, before the test lets go of its session. On a second run
        // window() has to answer null, for which delete does nothing.
        delete window.window();
        session.reset();
        kit::testing::run_pending();
    }

    // A new message of acc-1 (or a response, by `mode`) shown inline with the whole ribbon.
    void show(doc::Document body = {}) {
        se::ComposeSeed seed;
        // The account id "acc-1" is the one the signature settings and the send-later answers
        // below are keyed by; settings for another account must not show up in the menus.
        auto identities = std::make_shared<std::vector<se::IdentityChoice>>();
        identities->push_back(
            {"Ada Lovelace", "ada@example.org", cs::AccountId("acc-1"), std::nullopt});
        seed.identities = identities;
        seed.body = std::move(body);
        // Window, session and view are made in this order, since the session takes the window's
        // handle and the view takes the session. The subscription is in place before the view
        // exists, so events from its first render would be seen too.
        window = kit::open_window({"compose", kWide, 600});
        session = se::ComposeSession::create(ui_kit::App::current(), std::move(seed), window);
        events_ = std::make_unique<ui_kit::Subscription>(ui_kit::subscribe<se::ComposeEvent>(
            *session, [this](const se::ComposeEvent& e) { events.push_back(e); }));
        window.window()->root().set_content(new se::ComposeView(*session, se::Place::Inline));
        settle();
    }

    // Every change ends with a notification, also one that only assigns a field such as
    // send_later, so the ribbon can render the new state. Settling afterwards lets the caller look
    // at the widgets at once.
    void change(const std::function<void(se::ComposeSession&, se::ComposeSession::Ctx&)>& fn) {
        session->update([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            fn(s, ctx);
            ctx.notify();
        });
        settle();
    }

    void set_signatures(list::SignatureMap map, se::SignatureMode mode) {
        auto settings = std::make_shared<const list::SignatureMap>(std::move(map));
        change([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_signatures(settings, mode, ctx);
        });
    }

    // Work done in one pass can queue more for the next, so a single pass may not be enough to get
    // from a click to the finished widgets.
    void settle() {
        for (int i = 0; i < 4; ++i)
            kit::testing::run_pending();
    }

    // Answers null if there is no such widget or it is not a kit button. Look the button up again
    // after a change instead of keeping the pointer, as a render may replace it.
    kit::Button* button(const std::string& id) const {
        return qobject_cast<kit::Button*>(
            kit::testing::find(window.window(), ui_kit::ElementId(id)));
    }

    // Clicks the ribbon command `id` and answers the drop-down it opened.
    kit::MenuPopup* open(const std::string& id) {
        kit::Button* trigger = button(id);
        // A fatal assertion is not possible in a function that returns a value, so the failure is
        // recorded here and callers must check for null.
        EXPECT_NE(trigger, nullptr) << id;
        if (!trigger)
            return nullptr;
        QTest::mouseClick(trigger, Qt::LeftButton);
        settle();
        // The popup is a top-level window of its own and is asked for from the application instead
        // of being searched for in the compose window.
        auto* popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
        EXPECT_NE(popup, nullptr) << id;
        if (popup) {
            // The popup's name contains the command's id, for example
            // "dropdown-menu:inline-signature", so a menu opened by another button is noticed.
            EXPECT_EQ(popup->objectName().toStdString(), "dropdown-menu:" + id);
        }
        return popup;
    }

    static std::vector<Line> lines(const kit::MenuPopup& popup) {
        std::vector<Line> out;
        // An action that cannot be checked gets no check state, which keeps plain commands such as
        // "Manage signatures …" apart from unchecked signatures.
        for (const QAction* action : popup.entry_actions()) {
            if (action->isSeparator())
                out.push_back(kSeparator);
            else
                out.push_back({action->text().toStdString(),
                               action->isCheckable() ? std::optional<bool>(action->isChecked())
                                                     : std::nullopt,
                               action->isEnabled()});
        }
        return out;
    }

    // The entries of the drop-down of `id`, closed again.
    std::vector<Line> menu_of(const std::string& id) {
        kit::MenuPopup* popup = open(id);
        if (!popup)
            return {};
        // The entries are copied before the popup is closed, because it may be destroyed while the
        // pending work runs.
        std::vector<Line> out = lines(*popup);
        popup->close();
        settle();
        return out;
    }

    // Opens the drop-down of `id` and clicks its entry `label` with the mouse.
    void choose(const std::string& id, const std::string& label) {
        // Choosing an entry may destroy the popup. QPointer turns null in that case, which is what
        // the check after the click relies on.
        QPointer<kit::MenuPopup> popup = open(id);
        ASSERT_TRUE(popup);
        QAction* target = nullptr;
        for (QAction* action : popup->entry_actions())
            if (action->text().toStdString() == label)
                target = action;
        ASSERT_NE(target, nullptr) << label;
        // The geometry is in the popup's own coordinates, which the mouse events below expect. A
        // real click is used rather than triggering the action, so a disabled entry behaves as it
        // does for a user.
        const QPoint at = popup->actionGeometry(target).center();
        // The pointer moves first so that the menu has the entry under it as its current one when
        // the button goes down.
        QTest::mouseMove(popup, at);
        QTest::mouseClick(popup, Qt::LeftButton, {}, at);
        settle();
        if (popup) // a disabled entry leaves the menu open
            popup->close();
        settle();
    }

    std::string body_text() const { return session->read().editor.read().state.document().text(); }

    kit::WindowHandle window;
    std::optional<ui_kit::Handle<se::ComposeSession>> session;
    // Events pile up over the whole test. TearDown() leaves them alone, so a test that runs
    // several cases clears them itself.
    std::vector<se::ComposeEvent> events;

private:
    std::unique_ptr<ui_kit::Subscription> events_;
};

TEST_F(ComposeRibbonMenus, SignatureMenuShowsTheSenderAccountsEntriesAndTheBodysState) {
    const std::string none = "No signature";
    const Line manage{"Manage signatures …", std::nullopt, true};
    const list::Signature work = signature("work", "Work", "<p>Ada Lovelace, Engines</p>");
    const list::Signature brief = signature("brief", "Brief", "<p>Ada</p>");
    struct Case {
        const char* what;
        // No value means that set_signatures() is not called at all, which differs from a map
        // without an entry for the account.
        std::optional<list::SignatureMap> settings;
        std::vector<Line> lines;
    };
    // The first three cases have nothing to list, so the signatures and the separator after them
    // are both missing. In the fourth the settings name "work" twice, yet "No signature" is
    // checked: the marks follow the body, which is empty, and not the settings.
    const Case cases[] = {
        {"no settings", std::nullopt, {{none, true, true}, kSeparator, manage}},
        {"settings of another account only",
         list::SignatureMap{{"acc-2", {{work}, "work", "work"}}},
         {{none, true, true}, kSeparator, manage}},
        {"an account without entries",
         list::SignatureMap{{"acc-1", {}}},
         {{none, true, true}, kSeparator, manage}},
        {"two entries, body without signature",
         list::SignatureMap{{"acc-1", {{work, brief}, "work", "work"}}},
         {{"Work", false, true},
          {"Brief", false, true},
          kSeparator,
          {none, true, true},
          kSeparator,
          manage}},
        {"an entry the account must use",
         list::SignatureMap{
             {"acc-1",
              {{work, signature("brief", "Brief", "<p>Ada</p>", std::nullopt, true)}, {}, {}}}},
         {{"Work", false, false},
          {"Brief", false, false},
          kSeparator,
          {none, true, false},
          kSeparator,
          manage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show();
        if (c.settings)
            set_signatures(*c.settings, se::SignatureMode::NewMessage);
        EXPECT_EQ(menu_of("inline-signature"), c.lines);
        // Each case gets a new window and session. GoogleTest calls TearDown() once more after the
        // last one.
        TearDown();
        events.clear();
    }
}

TEST_F(ComposeRibbonMenus, TheEntryInTheBodyIsCheckedAndChoosingOnePutsInTheVariantOfTheKind) {
    const list::Signature work =
        signature("work", "Work", "<p>Ada Lovelace, Engines</p>", "<p>Ada (reply)</p>");
    // Both texts belong to one entry, so the menu has a single "Work" and the mode alone decides
    // which text goes into the body.
    const list::SignatureMap settings{{"acc-1", {{work}, "work", "work"}}};
    struct Case {
        se::SignatureMode mode;
        const char* put_in;
        const char* left_out;
    };
    const Case cases[] = {
        {se::SignatureMode::NewMessage, "Ada Lovelace, Engines", "Ada (reply)"},
        {se::SignatureMode::Reply, "Ada (reply)", "Ada Lovelace, Engines"},
        // Without a signature that follows the sender the session counts as a new message.
        {se::SignatureMode::None, "Ada Lovelace, Engines", "Ada (reply)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The greeting stands for what the user has written; putting a signature in and taking it
        // out must leave it in place.
        show(doc::Document::from_plain_text("Hello Bob,"));
        set_signatures(settings, c.mode);
        choose("inline-signature", "Work");
        EXPECT_NE(body_text().find(c.put_in), std::string::npos) << body_text();
        EXPECT_EQ(body_text().find(c.left_out), std::string::npos) << body_text();
        EXPECT_NE(body_text().find("Hello Bob,"), std::string::npos);
        const std::vector<Line> with = menu_of("inline-signature");
        // The five lines are Work, a separator, No signature, a separator and Manage signatures,
        // so No signature is at index 2. The check is fatal because the lines are indexed next.
        ASSERT_EQ(with.size(), 5u);
        EXPECT_EQ(with[0], (Line{"Work", true, true}));
        EXPECT_EQ(with[2], (Line{"No signature", false, true}));

        choose("inline-signature", "No signature");
        EXPECT_EQ(body_text().find(c.put_in), std::string::npos) << body_text();
        EXPECT_NE(body_text().find("Hello Bob,"), std::string::npos);
        const std::vector<Line> without = menu_of("inline-signature");
        ASSERT_EQ(without.size(), 5u);
        EXPECT_EQ(without[0], (Line{"Work", false, true}));
        EXPECT_EQ(without[2], (Line{"No signature", true, true}));
        // The session changes its body by itself; the module is told nothing about a chosen
        // signature.
        EXPECT_TRUE(events.empty());
        TearDown();
        events.clear();
    }

    // A body that opens with the entry's block shows it checked at once.
    std::vector<doc::Block> body = doc::Document::from_plain_text("Hello Bob,").blocks();
    // The block is made by the same function as a real signature for a message, so the session can
    // recognise it as the entry "Work" although nobody chose it from the menu.
    for (doc::Block& block : ostrel_mail_ui::signatures::signature_for_compose(work, false))
        body.push_back(std::move(block));
    show(doc::Document::from_blocks(std::move(body)));
    set_signatures(settings, se::SignatureMode::NewMessage);
    EXPECT_EQ(menu_of("inline-signature").at(0), (Line{"Work", true, true}));
}

TEST_F(ComposeRibbonMenus, AFixedSignatureLeavesOnlyManageSignaturesToChoose) {
    const list::Signature fixed = signature(
        "legal", "Legal", "<p>Example Ltd, registered in Nowhere</p>", std::nullopt, true);
    std::vector<doc::Block> body = doc::Document::from_plain_text("Hello Bob,").blocks();
    // The fixed signature is put into the body beforehand, so the menu has to show it both checked
    // and disabled.
    for (doc::Block& block : ostrel_mail_ui::signatures::signature_for_compose(fixed, false))
        body.push_back(std::move(block));
    show(doc::Document::from_blocks(std::move(body)));
    set_signatures({{"acc-1", {{signature("work", "Work", "<p>Ada</p>"), fixed}, {}, {}}}},
                   se::SignatureMode::NewMessage);
    EXPECT_EQ(menu_of("inline-signature"),
              (std::vector<Line>{{"Work", false, false},
                                 {"Legal", true, false},
                                 kSeparator,
                                 {"No signature", false, false},
                                 kSeparator,
                                 {"Manage signatures …", std::nullopt, true}}));
    const std::string before = body_text();
    // Both entries are disabled, so the clicks must change nothing; choose() closes the menu that
    // such a click leaves open.
    choose("inline-signature", "Work");
    choose("inline-signature", "No signature");
    EXPECT_EQ(body_text(), before);
    EXPECT_TRUE(events.empty());

    choose("inline-signature", "Manage signatures …");
    // This one event comes from "Manage signatures …" alone, as the list was still empty after the
    // two clicks before it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<se::event::ManageSignatures>(events[0]));
    EXPECT_EQ(body_text(), before);
}

TEST_F(ComposeRibbonMenus, SendLaterMenuIsBuiltFromTheProvidersAnswerAtEachOpening) {
    show();
    // The provider below holds this variable by reference, so assigning to it changes what the
    // next opening of the menu is told. It must live as long as menus are opened in this test.
    se::SendLaterInfo answer{{}, {}, {}, true};
    change([&answer](se::ComposeSession& s, se::ComposeSession::Ctx&) {
        s.send_later =
            std::make_shared<const se::SendLaterProvider>([&answer](const cs::AccountId& account) {
                // Only the sender's account gets an answer, so an empty menu here would mean that
                // the provider was asked about the wrong one.
                return account == cs::AccountId("acc-1") ? std::optional(answer) : std::nullopt;
            });
    });
    const Line custom{"Choose a time …", std::nullopt, true};
    // Without any suggested times the separator is still there, followed by the entry for a time
    // of one's own.
    EXPECT_EQ(menu_of("inline-send-later"), (std::vector<Line>{kSeparator, custom}));
    choose("inline-send-later", "Choose a time …");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<se::event::ChooseSendTime>(events[0]));

    // A new answer without a render in between: the next opening has it.
    const cs::Instant tomorrow{1'800'000'000, 0};
    const cs::Instant monday{1'800'259'200, 0};
    // The variable is assigned directly and not through change(), so nothing is notified and the
    // ribbon does not render again. The new entries can only come from asking the provider on
    // opening.
    answer.choices = {{"Tomorrow, 08:00", tomorrow}, {"Monday, 08:00", monday}};
    EXPECT_EQ(menu_of("inline-send-later"),
              (std::vector<Line>{{"Tomorrow, 08:00", std::nullopt, true},
                                 {"Monday, 08:00", std::nullopt, true},
                                 kSeparator,
                                 custom}));
    // The times are chosen in the opposite order to the list, so an event with the wrong entry's
    // time is noticed.
    choose("inline-send-later", "Monday, 08:00");
    choose("inline-send-later", "Tomorrow, 08:00");
    // The first of the three is the ChooseSendTime from before; the two SendAt events follow it.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], se::ComposeEvent(se::event::SendAt{monday}));
    EXPECT_EQ(events[2], se::ComposeEvent(se::event::SendAt{tomorrow}));

    use_language("de");
    // This changes nothing in the session and is there for its notification, which lets the ribbon
    // render with the German texts.
    change([](se::ComposeSession&, se::ComposeSession::Ctx&) {});
    EXPECT_EQ(menu_of("inline-send-later").back(),
              (Line{"Zeitpunkt wählen …", std::nullopt, true}));
}

TEST_F(ComposeRibbonMenus, ClickingTheReceiptToggleTwiceLeavesTheRequestAsItWas) {
    for (const bool initial : {false, true}) {
        SCOPED_TRACE(initial);
        show();
        change([initial](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_read_receipt(initial, ctx);
        });
        // The values expected after the first and the second click: starting from false they are
        // true, then false.
        for (const bool expected : {!initial, initial}) {
            kit::Button* toggle = button("inline-receipt");
            ASSERT_NE(toggle, nullptr);
            QTest::mouseClick(toggle, Qt::LeftButton);
            settle();
            EXPECT_EQ(session->read().read_receipt, expected);
            // The button is looked up again because the click has led to a render. Session, button
            // and snapshot must all agree, since the snapshot is a separate reading of the flag.
            EXPECT_EQ(button("inline-receipt")->selected(), expected);
            EXPECT_EQ(session->read().snapshot().read_receipt, expected);
        }
        EXPECT_TRUE(events.empty());
        TearDown();
    }
}

TEST_F(ComposeRibbonMenus, TheAttachCommandOpensTheSessionsFileDialogInItsWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("notes.txt");
    {
        // The inner scope closes the file, so its twelve bytes are written out before the dialog
        // comes to it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("twelve bytes"), 12);
    }
    show();
    kit::Button* attach = button("inline-attach");
    ASSERT_NE(attach, nullptr);
    QTest::mouseClick(attach, Qt::LeftButton);
    settle();
    // The dialog is searched for below the compose window, which shows that it belongs there, and
    // exactly one must come from the one click.
    const auto dialogs = window.window()->findChildren<QFileDialog*>("compose-attach-picker");
    ASSERT_EQ(dialogs.size(), 1);
    QFileDialog* dialog = dialogs.front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs, with its check of the selected file.
    static_cast<QDialog*>(dialog)->accept();
    // The attachment need not be there when accept() returns, so the test polls and runs the
    // pending work on each try to let the result arrive.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return !session->read().attachments.empty();
    }));
    ASSERT_EQ(session->read().attachments.size(), 1u);
    // The name is the file name without its directory, and the size is the number of bytes written
    // above.
    EXPECT_EQ(session->read().attachments[0].name, "notes.txt");
    EXPECT_EQ(session->read().attachments[0].size, 12u);
}

TEST_F(ComposeRibbonMenus, EntriesOfAClosedSessionDoNothing) {
    show();
    set_signatures({{"acc-1", {{signature("work", "Work", "<p>Ada</p>")}, {}, {}}}},
                   se::SignatureMode::NewMessage);
    change([](se::ComposeSession& s, se::ComposeSession::Ctx&) {
        s.send_later = std::make_shared<const se::SendLaterProvider>([](const cs::AccountId&) {
            return std::optional(
                se::SendLaterInfo{{{"Tomorrow, 08:00", {1'800'000'000, 0}}}, {}, {}, true});
        });
    });
    // Menus built while the session lives, chosen from after it is gone.
    kit::Menu signature_menu;
    // The function returns a builder that fills the menu. The builder is gone after this line, so
    // only what the entries' callbacks hold is left to reach the session with.
    se::signature_menu (*session)(signature_menu);
    kit::Menu send_later_menu;
    se::send_later_menu (*session)(send_later_menu);
    // Separators are not counted: there are Work, No signature and Manage signatures in one menu,
    // the suggested time and the choice of another in the other.
    ASSERT_EQ(signature_menu.item_count(), 3u);
    ASSERT_EQ(send_later_menu.item_count(), 2u);
    // Upgrading fails only once the last strong handle is gone. TearDown() gives up the window
    // with its view and the test's own handle, so a failure to let go would point to the two
    // menus, which are still alive here.
    const ui_kit::Weak<se::ComposeSession> weak = session->downgrade();
    TearDown();
    ASSERT_FALSE(weak.upgrade().has_value()) << "a menu keeps the session alive";
    // The callbacks run with no session behind them; each has to find that out for itself and
    // return.
    for (const kit::Menu* menu : {&signature_menu, &send_later_menu})
        for (const kit::MenuEntry& entry : menu->entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&entry))
                item->on_choose();
    settle();
}

// The theme belongs to the whole application and outlasts the test, so whoever changes it has to
// put it back.
void set_theme(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// Pictures of the open menus: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST_F(ComposeRibbonMenus, Screenshots) {
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    // Without the variable the test is skipped, so an ordinary run writes no pictures.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    using C = ui_kit::ThemeMode::Choice;
    struct Shot {
        const char* language;
        C theme;
        double scale;
        const char* name;
    };
    const Shot shots[] = {
        {"en", C::Light, 1, "en-light"},
        {"en", C::Dark, 1, "en-dark"},
        {"de", C::Dark, 2, "de-dark-x2"},
    };
    for (const Shot& shot : shots) {
        // Language and theme are set before show(), so the window is built with them from the
        // start.
        use_language(shot.language);
        set_theme(shot.theme);
        show(doc::Document::from_plain_text("Hello Bob,"));
        set_signatures({{"acc-1",
                         {{signature("work", "Work", "<p>Ada Lovelace, Engines</p>"),
                           signature("brief", "Brief", "<p>Ada</p>")},
                          {},
                          {}}}},
                       se::SignatureMode::NewMessage);
        // With the signature in the body the picture shows a checked entry next to an unchecked
        // one.
        choose("inline-signature", "Work");
        change([](se::ComposeSession& s, se::ComposeSession::Ctx&) {
            s.send_later = std::make_shared<const se::SendLaterProvider>([](const cs::AccountId&) {
                return std::optional(se::SendLaterInfo{{{"Tomorrow, 08:00", {1'800'000'000, 0}},
                                                        {"Monday, 08:00", {1'800'259'200, 0}}},
                                                       {},
                                                       {},
                                                       true});
            });
        });
        for (const char* id : {"inline-signature", "inline-send-later"}) {
            kit::MenuPopup* popup = open(id);
            ASSERT_NE(popup, nullptr);
            // The names are put together from the menu and the shot, as in
            // menu-inline-signature-en-light.png, which makes six pictures in all. The directory
            // must exist, because saving does not create it and the test would fail.
            EXPECT_TRUE(kit::testing::grab(popup, shot.scale)
                            .save(QString("%1/menu-%2-%3.png").arg(dir, id, shot.name)));
            popup->close();
            settle();
        }
        TearDown();
    }
    // The last shot leaves German and the dark theme behind; both are put back for tests that run
    // later in the same process.
    set_theme(C::Light);
    use_language("en");
}

} // namespace
