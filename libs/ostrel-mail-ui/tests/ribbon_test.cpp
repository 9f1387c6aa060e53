// The mail module's Home tab: one table of what is enabled, selected and shown for each state of
// the selection, the folder and the theme; what the enabled commands hand to the module; and a
// disabled command drawn in the disabled colour.

#include "two_sources.hpp"

#include <QApplication>
#include <QFont>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_commands.hpp>
#include <ostrel_mail_ui/ribbon.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace rb = ostrel_mail_ui::ribbon;
namespace uc = ostrel_mail_ui::usecases;
namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::RibbonCommand;

// Holds the one Application that the whole test program shares. Googletest calls SetUp once before
// the first test and TearDown once after the last, so no test creates or destroys an application
// itself.
class QtEnvironment final : public testing::Environment {
public:
    // The platform variable is set before the Application exists, because Qt reads it while the
    // application is being constructed. The last argument 0 keeps a value that is already in the
    // environment, so a run can still choose another platform.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps using argc and argv for as long as it lives, so these are static.
        // Locals would dangle as soon as SetUp returns.
        static int argc = 1;
        static char name[] = "ostrel_mail_ui_ribbon_test";
        static char* argv[] = {name, nullptr};
        kit::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<kit::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_mail_ui::texts::register_resources();
    }
    // Destroys the application while main is still running, instead of leaving it to the moment
    // when googletest deletes the environment object.
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<kit::Application> application_;
};

// The initialiser registers the environment before main starts; registering it after RUN_ALL_TESTS
// has begun would be too late. Googletest takes ownership of the object, so nothing here deletes
// it.
testing::Environment* const qt_environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// What the commands handed to the module.
struct Calls {
    // One entry per call, in call order. Tests compare the whole vector, so a missing, extra or
    // reordered call fails as well as a wrong value.
    std::vector<std::string> log;
};

// The handlers keep a reference to `calls`, so that object must outlive the returned actions and
// any groups built from them. With `compose` false, new_message and start_response stay empty; the
// table below expects this to disable New and the three response commands, but not the reply with
// a meeting.
rb::RibbonActions all_actions(Calls& calls, bool compose = true) {
    rb::RibbonActions a;
    // Makes a handler that owns a copy of its text but refers to the shared log. It ignores the
    // widget argument, which is why the tests can click with nullptr.
    auto logging = [&calls](std::string what) {
        return [&calls, what](QWidget*) { calls.log.push_back(what); };
    };
    if (compose) {
        a.new_message = logging("new");
        // std::to_string promotes the 8-bit kind to int, so the log shows digits and not a
        // character: reply logs "response 0", reply all "response 1" and forward "response 2".
        a.start_response = [&calls](QWidget*, std::uint8_t kind) {
            calls.log.push_back("response " + std::to_string(kind));
        };
    }
    a.delete_selected = logging("delete");
    a.archive_selected = logging("archive");
    a.move_to = [&calls](QWidget*, const cs::FolderId& f) {
        calls.log.push_back("move " + f.str());
    };
    a.reply_with_meeting = logging("meeting");
    a.toggle_read = logging("read");
    a.toggle_flagged = logging("flag");
    // The filter is logged as its enumerator's number, for example "filter 1".
    a.set_filter = [&calls](QWidget*, uc::ListFilter f) {
        calls.log.push_back("filter " + std::to_string(static_cast<int>(f)));
    };
    a.send_receive = logging("sync");
    a.new_folder = [&calls](QWidget*, const cs::AccountId& account, const cs::FolderId& parent) {
        calls.log.push_back("new folder " + account.str() + " " + parent.str());
    };
    a.toggle_show_light = logging("light");
    return a;
}

// "+id" enabled, "-id" disabled, "*" appended when drawn selected; "|" between groups. An
// enabled command must act (a handler or a menu); a disabled one must not.
std::string summary(const std::vector<rb::RibbonGroup>& groups) {
    // Every command adds its own leading space and every separator is " |", so the text begins
    // with a space, and the expected strings must too: " +rb-new | -rb-delete ...".
    std::string out;
    for (const rb::RibbonGroup& g : groups) {
        if (!out.empty())
            out += " |";
        for (const RibbonCommand& c : g) {
            // A command acts through either a click handler or a menu; having one of them is
            // enough.
            const bool acts = static_cast<bool>(c.on_click) || static_cast<bool>(c.menu);
            // The two flags must differ. Enabled without an action gives false == false, and
            // disabled with an action gives true == true; both append a marker that no expected
            // string contains, so the comparison fails and names the command.
            out += std::string(" ") + (c.disabled ? "-" : "+") + c.id.str() +
                   (c.selected ? "*" : "") + (acts == c.disabled ? "!acts-mismatch" : "");
        }
    }
    return out;
}

// Returns a reference into `groups`, so callers keep the vector in a named variable while they use
// the command. Passing the result of home_groups directly and storing the reference would leave it
// dangling. An unknown id throws, which googletest reports as a failure of the test.
const RibbonCommand& find(const std::vector<rb::RibbonGroup>& groups, const std::string& id) {
    for (const rb::RibbonGroup& g : groups)
        for (const RibbonCommand& c : g)
            if (c.id.str() == id)
                return c;
    throw std::runtime_error("no command " + id);
}

class RibbonModel : public testing::Test {
protected:
    // The tests compare English labels and tooltips. A fatal failure here makes googletest skip
    // the test body.
    void SetUp() override { ASSERT_TRUE(ostrel_i18n::set_language("en").has_value()); }

    // The engine source holds an Outbox too, which takes no sub-folders.
    std::shared_ptr<cs::MailStore> source = two_sources::engine_source();

    // Builds the inputs through read_inputs, as opposed to filling them in by hand, so each test
    // also runs that step. Tests then change single fields of the result. Passing std::nullopt as
    // `folder` leaves the state without a current folder.
    rb::RibbonInputs inputs(std::initializer_list<const char*> selected,
                            std::optional<std::string> folder = "a/inbox") const {
        rb::ModuleState state;
        state.selected = two_sources::ids(selected);
        state.selected.emplace_back("gone"); // an id the source no longer knows is dropped
        if (folder)
            state.current_folder = source->folder(cs::FolderId(*folder));
        rb::RibbonInputs in = rb::read_inputs(*source, state);
        // The unknown id was added to every selection, so even `inputs({})` hands over one id and
        // must come back with none. This is EXPECT because the ASSERT macros return without a
        // value and do not compile in a function that has a result.
        EXPECT_EQ(in.selected.size(), selected.size());
        return in;
    }
};

TEST_F(RibbonModel, EnablingFollowsSelectionFolderReplyAndTheme) {
    // The three base texts for zero, one and two selected messages. `one` and `two` differ only in
    // the third group: replying, forwarding and the meeting need exactly one message, while
    // deleting, moving and marking accept several.
    const std::string none = " +rb-new | -rb-delete -rb-archive -rb-move | -rb-reply -rb-reply-all "
                             "-rb-forward -rb-reply-meeting | -rb-read -rb-category -rb-flag | "
                             "+rb-filter | +rb-sync | +rb-new-folder";
    const std::string one = " +rb-new | +rb-delete +rb-archive +rb-move | +rb-reply +rb-reply-all "
                            "+rb-forward +rb-reply-meeting | +rb-read +rb-category +rb-flag | "
                            "+rb-filter | +rb-sync | +rb-new-folder";
    const std::string two = " +rb-new | +rb-delete +rb-archive +rb-move | -rb-reply -rb-reply-all "
                            "-rb-forward -rb-reply-meeting | +rb-read +rb-category +rb-flag | "
                            "+rb-filter | +rb-sync | +rb-new-folder";
    struct Case {
        const char* name;
        rb::RibbonInputs in;
        bool compose = true;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing selected", inputs({}), true, none});
    cases.push_back({"one selected", inputs({"a/m1"}), true, one});
    cases.push_back({"two selected", inputs({"a/m1", "a/m3"}), true, two});
    {
        rb::RibbonInputs in = inputs({"a/m1"});
        // One message is still selected here, yet the expected text is the one for no selection:
        // an open inline reply disables all commands that act on the message.
        in.open_response = true;
        cases.push_back({"inline reply open", in, true, none});
    }
    {
        // The flag is drawn selected because the only selected message, a/m2, is flagged already.
        rb::RibbonInputs in = inputs({"a/m2"});
        cases.push_back({"all flagged", in, true,
                         " +rb-new | +rb-delete +rb-archive +rb-move | +rb-reply +rb-reply-all "
                         "+rb-forward +rb-reply-meeting | +rb-read +rb-category +rb-flag* | "
                         "+rb-filter | +rb-sync | +rb-new-folder"});
    }
    {
        rb::RibbonInputs in = inputs({});
        in.filter = uc::ListFilter::Unread;
        std::string filtered = none;
        // 10 is the length of "+rb-filter", so the replacement only adds the star after the id.
        filtered.replace(filtered.find("+rb-filter"), 10, "+rb-filter*");
        cases.push_back({"a filter set", in, true, filtered});
    }
    cases.push_back({"no compose starter", inputs({"a/m1"}), false,
                     " -rb-new | +rb-delete +rb-archive +rb-move | -rb-reply -rb-reply-all "
                     "-rb-forward +rb-reply-meeting | +rb-read +rb-category +rb-flag | "
                     "+rb-filter | +rb-sync | +rb-new-folder"});
    std::string no_new_folder = none;
    // 14 is the length of "+rb-new-folder". The search text includes "-folder", so it cannot hit
    // "+rb-new" at the start.
    no_new_folder.replace(no_new_folder.find("+rb-new-folder"), 14, "-rb-new-folder");
    rb::RibbonInputs outbox = inputs({}, "a/~postausgang");
    // Without these two checks a wrong folder id would give the "no folder" inputs, and the Outbox
    // case would still pass because both cases expect the same text.
    ASSERT_TRUE(outbox.current_folder);
    ASSERT_EQ(outbox.current_folder->role, cs::FolderRole::Outbox);
    cases.push_back({"Outbox", outbox, true, no_new_folder});
    cases.push_back({"no folder", inputs({}, std::nullopt), true, no_new_folder});
    {
        // The light switch is an eighth group that the cases above, with the theme left as read,
        // do not have. push_back stores a copy of `in`, so setting show_light afterwards changes
        // only the second case.
        rb::RibbonInputs in = inputs({"a/m1"});
        in.theme = ui_kit::Appearance::Dark;
        cases.push_back({"dark, one selected", in, true, one + " | +rb-show-light"});
        in.show_light = true;
        cases.push_back({"dark, shown light", in, true, one + " | +rb-show-light*"});
        // With two messages the switch stays visible in the dark theme but is disabled.
        rb::RibbonInputs two_dark = inputs({"a/m1", "a/m3"});
        two_dark.theme = ui_kit::Appearance::Dark;
        cases.push_back({"dark, two selected", two_dark, true, two + " | -rb-show-light"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        // The groups are temporaries that live until the end of this statement, so their handlers
        // never outlive `calls`.
        EXPECT_EQ(summary(rb::home_groups(c.in, all_actions(calls, c.compose))), c.expected);
    }
}

// The Move menu offers only folders that take messages: the Outbox is none.
TEST_F(RibbonModel, TheMoveMenuLeavesOutFoldersThatTakeNoMessages) {
    const rb::RibbonInputs in = inputs({"a/m1"});
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(in.move_entries.empty());
    // Makes sure that the source does hold a folder that refuses messages; otherwise leaving it
    // out would prove nothing.
    ASSERT_FALSE(source->folder_actions(cs::FolderId("a/~postausgang")).add_messages);
    for (const auto& e : in.move_entries) {
        SCOPED_TRACE(e.folder.str());
        EXPECT_TRUE(source->folder_actions(e.folder).add_messages);
    }
    // The other direction: an ordinary folder must still be offered, so a filter that drops too
    // much fails too.
    EXPECT_TRUE(std::ranges::any_of(in.move_entries, [](const auto& e) {
        return e.folder == cs::FolderId("a/projekte");
    }));
}

TEST_F(RibbonModel, IconsAndTooltipsFollowReadFlagTrashAndLight) {
    Calls calls;
    const rb::RibbonActions actions = all_actions(calls);
    struct Case {
        const char* name;
        rb::RibbonInputs in;
        std::string id;
        AppIcon icon;
        std::string label;
        // std::nullopt means that the command must have no tooltip at all, as opposed to an empty
        // one.
        std::optional<std::string> tooltip;
    };
    rb::RibbonInputs trash = inputs({"a/t1"}, "a/trash");
    rb::RibbonInputs trash_all = trash;
    // Same message and same current folder as `trash`, but the list now spans all folders, and the
    // Delete tooltip must no longer announce a permanent deletion.
    trash_all.search_all_folders = true;
    rb::RibbonInputs dark = inputs({"a/m1"});
    dark.theme = ui_kit::Appearance::Dark;
    rb::RibbonInputs light_shown = dark;
    light_shown.show_light = true;
    // Mixed selections decide the interesting rows. With a/m1 and a/m2 selected, reading offers
    // "Mark as read", but the flag still offers "Flag for follow-up": clearing is offered only
    // when every selected message is flagged, as with a/m2 alone.
    const Case cases[] = {
        {"nothing selected: closed envelope", inputs({}), "rb-read", AppIcon::Mail, "Unread/Read",
         "Mark as unread"},
        {"mixed read: opened envelope", inputs({"a/m1", "a/m2"}), "rb-read", AppIcon::MailOpened,
         "Unread/Read", "Mark as read"},
        {"all flagged", inputs({"a/m2"}), "rb-flag", AppIcon::Flag, "Follow Up", "Clear flag"},
        {"some flagged", inputs({"a/m1", "a/m2"}), "rb-flag", AppIcon::Flag, "Follow Up",
         "Flag for follow-up"},
        {"in the Trash", trash, "rb-delete", AppIcon::Trash, "Delete", "Permanently delete (Del)"},
        {"Trash searched over all folders", trash_all, "rb-delete", AppIcon::Trash, "Delete",
         "Delete (Del)"},
        {"Inbox", inputs({"a/m1"}), "rb-delete", AppIcon::Trash, "Delete", "Delete (Del)"},
        {"dark theme", dark, "rb-show-light", AppIcon::Sun, "Show light",
         "Show this message on a light background, as designed by the sender"},
        {"shown light", light_shown, "rb-show-light", AppIcon::Moon, "Show dark",
         "Show this message adapted to the dark theme again"},
        {"move has no tooltip", inputs({"a/m1"}), "rb-move", AppIcon::FolderMove, "Move",
         std::nullopt},
        {"sync", inputs({}), "rb-sync", AppIcon::Refresh, "Send/Receive",
         "Send/Receive All Folders (F9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a variable because `cmd` refers into it.
        const std::vector<rb::RibbonGroup> groups = rb::home_groups(c.in, actions);
        const RibbonCommand& cmd = find(groups, c.id);
        EXPECT_EQ(cmd.icon, c.icon);
        EXPECT_EQ(cmd.label, c.label);
        EXPECT_EQ(cmd.tooltip, c.tooltip);
    }
    const std::vector<rb::RibbonGroup> dark_groups = rb::home_groups(dark, actions);
    EXPECT_TRUE(find(dark_groups, "rb-show-light").icon_only);
    // The seven groups are the ones separated by "|" in the table of the first test; the dark
    // theme adds the one with the light switch.
    EXPECT_EQ(rb::home_groups(inputs({}), actions).size(), 7u);
    EXPECT_EQ(dark_groups.size(), 8u);
    // A disabled menu command shows its caret without a menu.
    const std::vector<rb::RibbonGroup> plain_groups = rb::home_groups(inputs({}), actions);
    const RibbonCommand& move = find(plain_groups, "rb-move");
    EXPECT_TRUE(move.dropdown);
    EXPECT_FALSE(move.menu);
}

TEST_F(RibbonModel, EnabledCommandsHandTheirValuesToTheModule) {
    Calls calls;
    // The current folder is the default a/inbox, which supplies the account "a" and the parent
    // "a/inbox" in the last expected log entry.
    rb::RibbonInputs in = inputs({"a/m1"});
    in.filter = uc::ListFilter::Flagged;
    const std::vector<rb::RibbonGroup> groups = rb::home_groups(in, all_actions(calls));
    for (const char* id :
         {"rb-new", "rb-delete", "rb-archive", "rb-reply", "rb-reply-all", "rb-forward",
          "rb-reply-meeting", "rb-read", "rb-flag", "rb-sync", "rb-new-folder"})
        find(groups, id).on_click(nullptr);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"new", "delete", "archive", "response 0",
                                                   "response 1", "response 2", "meeting", "read",
                                                   "flag", "sync", "new folder a a/inbox"}));

    // From here on the log holds only what the two menus do.
    calls.log.clear();
    kit::Menu move;
    // The command's menu callback fills the menu it is given. `projekte` refers to an entry inside
    // `move`, so the menu has to stay alive until on_choose has run.
    find(groups, "rb-move").menu(move);
    ASSERT_EQ(move.entries().size(), in.move_entries.size());
    const auto& projekte = std::get<kit::MenuItem>(
        *std::find_if(move.entries().begin(), move.entries().end(), [](const kit::MenuEntry& e) {
            return std::get<kit::MenuItem>(e).label == "projekte";
        }));
    projekte.on_choose();
    kit::Menu filter;
    find(groups, "rb-filter").menu(filter);
    ASSERT_EQ(filter.entries().size(), 5u);
    // The inputs carry the Flagged filter, so the entry at index 2 must be checked. Choosing index
    // 1 then has to hand over that entry's own filter, not the one that is set.
    EXPECT_EQ(std::get<kit::MenuItem>(filter.entries()[2]).checked, true);
    std::get<kit::MenuItem>(filter.entries()[1]).on_choose();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"move a/projekte", "filter 1"}));
}

TEST_F(RibbonModel, ADisabledButtonIsDrawnInTheDisabledColour) {
    ostrel_ui::icons::install_icon_assets();
    Calls calls;
    ostrel_ui::ribbon::Ribbon value{ui_kit::ElementId("ribbon")};
    // With nothing selected, New is enabled and Delete is disabled, so one picture holds both
    // states to compare.
    value.with_groups(rb::home_groups(inputs({}), all_actions(calls)));
    auto root = std::make_unique<kit::Root>();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    ostrel_ui::ribbon::RibbonWidget* ribbon = value.render();
    layout->addWidget(ribbon);
    // The stretch takes the spare height of the window, so the bar stays at the top.
    layout->addStretch();
    root->set_content(content);
    root->resize(1400, 200);
    root->show();
    // Runs the queued work first, so that the picture and the button positions read below belong
    // to the same finished layout.
    kit::testing::run_pending();
    const QImage image = kit::testing::grab(ribbon, 1);

    // The farthest any pixel of the button lies from the bar's background.
    const QColor background = kit::qcolor(ui_kit::App::current().theme().color("background"));
    // Returns the largest sum of the three channel differences, from 0 to 765. For a white
    // background and a pixel of (55, 105, 155) that is 200 + 150 + 100 = 450. Taking the maximum
    // and not an average makes the result independent of how much of the button its label and icon
    // cover.
    auto ink = [&](const char* id) {
        QWidget* button = kit::testing::find(ribbon, ui_kit::ElementId(id));
        EXPECT_NE(button, nullptr) << id;
        // The failure is already recorded; returning 0 avoids dereferencing a null button.
        if (!button)
            return 0;
        EXPECT_TRUE(button->isVisibleTo(ribbon)) << id;
        // The button may sit in nested widgets, so its corner is mapped to the ribbon's
        // coordinates, which are used directly as pixel positions in the image.
        const QRect box(button->mapTo(ribbon, QPoint()), button->size());
        int far = 0;
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence
        // `<=`.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                far = std::max(far, std::abs(p.red() - background.red()) +
                                        std::abs(p.green() - background.green()) +
                                        std::abs(p.blue() - background.blue()));
            }
        return far;
    };
    const int enabled = ink("rb-new");
    const int disabled = ink("rb-delete");
    EXPECT_FALSE(kit::testing::find(ribbon, ui_kit::ElementId("rb-delete"))->isEnabled());
    // Fatal, because the ratio checked below means nothing if the enabled button hardly differs
    // from the background.
    ASSERT_GT(enabled, 150) << "the enabled label stands out";
    // Drawn at half strength: about half as far from the background.
    EXPECT_GT(disabled, enabled * 3 / 10);
    // The bounds leave room around one half for font smoothing and rounding. With 600 for the
    // enabled button, the disabled one must lie above 180 and below 420. Drawn at full strength it
    // fails here; not drawn at all, it fails the lower bound.
    EXPECT_LT(disabled, enabled * 7 / 10);
}

} // namespace
