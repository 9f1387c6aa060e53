// The mail module drawn over the core's store: pane widths, the list header's status, the
// out-of-office notice, the folder badges, the data-source line with "Try again", right to left
// and scale 2.

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace ls = ostrel_core::store::link_state;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::Mail;
using module_fixture::make_module;
using module_fixture::Relay;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using ostrel_ui::nav_tree::NavBadge;
using ostrel_ui::text_line::TextLine;

// Whole seconds from the system clock, with the sub-second part set to 0. A negative offset lies
// in the past: now_plus(-hours(24)) is this time yesterday.
cs::Instant now_plus(std::chrono::seconds offset) {
    const auto at = std::chrono::system_clock::now() + offset;
    return {std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count(), 0};
}

// Draws a real module view in a root widget that is not inside a kit window. A test calls show
// first, then finds widgets with part and text_of and clicks rows with select; module, root and
// view are unset before that.
class ModuleView : public testing::Test {
protected:
    // The tests compare displayed English texts and the language outlives a single test, so it is
    // set anew before each one.
    void SetUp() override { module_fixture::use_language("en"); }
    void TearDown() override {
        // The widgets go while the module they draw still exists, and the run after it handles
        // what their destruction left in the queue.
        root.reset();
        kit::testing::run_pending();
    }

    // Builds module, root and view from scratch. A second call in the same test replaces all
    // three, so pointers to panes or widgets from before must be fetched again.
    void show(std::shared_ptr<const cs::MailStore> source,
              Qt::LayoutDirection direction = Qt::LeftToRight) {
        module = make_module(std::move(source));
        root = std::make_unique<kit::Root>();
        // Set before the view exists, so that it is laid out in this direction from the start and
        // not mirrored later.
        root->setLayoutDirection(direction);
        view = new MailModuleView(*module);
        root->set_content(view);
        // A fixed size makes the pane widths predictable: with 260 and 360 taken, 1200 leaves the
        // reading pane well above its minimum of 320.
        root->resize(1200, 700);
        root->show();
        kit::testing::run_pending();
    }
    // Gives null both when no widget has the id and when the one found is of another type, so
    // callers check the result before using it.
    template <class W = QWidget> W* part(const char* id) const {
        return qobject_cast<W*>(kit::testing::find(root.get(), ui_kit::ElementId(id)));
    }
    // A missing line comes back as a marker with its id, so the comparison fails with a readable
    // text instead of a crash on null.
    QString text_of(const char* id) const {
        auto* line = part<TextLine>(id);
        return line ? line->text() : QString("<missing %1>").arg(id);
    }
    // The first click replaces the selection and the later ones extend it, so the call always ends
    // with exactly the ids given, provided they are rows of the current folder.
    void select(std::initializer_list<const char*> ids) {
        module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
            bool first = true;
            for (const char* id : ids) {
                auto rows = list.source->find_rows({id});
                ASSERT_TRUE(rows.front()) << id;
                list.click_row(*rows.front(), ml::Click{true, false, !first, 1}, ctx);
                first = false;
            }
        });
        kit::testing::run_pending();
    }

    std::optional<ui_kit::Handle<MailModule>> module;
    std::unique_ptr<kit::Root> root;
    // Not deleted here. It belongs to the root's content and is valid until the next show or the
    // end of the test.
    MailModuleView* view = nullptr;
};

TEST_F(ModuleView, PanesStartAtTheirDefaultsAndTakeRestoredWidths) {
    show(Mail{}.store());
    auto* panes = view->panes();
    ASSERT_NE(panes, nullptr);
    EXPECT_EQ(panes->objectName(), "mail-panes");
    EXPECT_EQ(panes->pane(0)->objectName(), "mail-folders");
    EXPECT_EQ(panes->pane(0)->width(), 260);
    EXPECT_EQ(panes->pane(1)->width(), 360);
    // Only a lower bound, since the third pane takes the rest of the window and the exact figure
    // depends on what the dividers use.
    EXPECT_GE(panes->pane(2)->width(), 320);

    // Changes the module's pane state, not the widgets, so it also shows that the view follows the
    // state once the queue has run.
    module->read().panes().update([](ostrel_ui::split_panes::SplitPanesState& s, auto& ctx) {
        s.restore_sizes({300, 420, 0}, ctx);
    });
    kit::testing::run_pending();
    EXPECT_EQ(panes->pane(0)->width(), 300);
    EXPECT_EQ(panes->pane(1)->width(), 420);
}

TEST_F(ModuleView, TheFolderTreeAndTheReadingPaneAreNamedTabStops) {
    show(Mail{}.store());
    // A message is selected first, so that the reading pane has a mail to show when its part is
    // looked up.
    select({"a2"});
    struct Case {
        const char* id;
        const char* name;
    } cases[] = {{"nav-tree", "Folders"}, {"reading-mail", "Reading pane"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* stop = part(c.id);
        ASSERT_NE(stop, nullptr);
        // Tests the bit and not the whole policy: StrongFocus contains TabFocus and passes, while
        // ClickFocus alone would give 0 and fail.
        EXPECT_NE(stop->focusPolicy() & Qt::TabFocus, 0);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    }
}

// One selected row is the normal state while reading, so it adds nothing to the status. From two
// on the number appears after the unread count.
TEST_F(ModuleView, TheHeaderNamesTheFolderAndCountsSelectedRowsOnlyFromTwo) {
    show(Mail{}.store());
    EXPECT_EQ(text_of("list-title"), "Inbox");
    EXPECT_EQ(text_of("mail-list-sort-by-date"), "By Date ↓");
    EXPECT_EQ(text_of("list-status"), "3 items · 1 unread");
    select({"a2"});
    EXPECT_EQ(text_of("list-status"), "3 items · 1 unread");
    select({"a2", "a3"});
    EXPECT_EQ(text_of("list-status"), "3 items · 1 unread · 2 selected");

    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/projekte"), {}, ctx);
    });
    kit::testing::run_pending();
    EXPECT_EQ(text_of("list-title"), "Projekte");
    // Nothing in this folder is unread, and the part for it is left out instead of reading "0
    // unread". The selection made in the inbox is gone from the text as well.
    EXPECT_EQ(text_of("list-status"), "2 items");
}

// Calls the text functions directly, without a view. The counts are in the order items, unread,
// selected.
TEST(ListStatus, TextsByCountsAndTheIndexingShare) {
    module_fixture::use_language("en");
    using ostrel_mail_ui::module::ListCounts;
    struct Case {
        ListCounts counts;
        const char* folder;
        const char* hits;
    };
    // The rows cover the singular, the zero and the limit of two selected: {1, 0, 1} has one
    // selected row and does not mention it, {5, 0, 2} does. The search text leaves the unread
    // count out throughout.
    const std::vector<Case> cases = {
        {{0, 0, 0}, "0 items", "No results"},
        {{1, 0, 1}, "1 item", "1 result in this folder"},
        {{5, 0, 2}, "5 items · 2 selected", "5 results in this folder · 2 selected"},
        {{5, 2, 1}, "5 items · 2 unread", "5 results in this folder"},
        {{5, 2, 3}, "5 items · 2 unread · 3 selected", "5 results in this folder · 3 selected"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel_mail_ui::module::list_status_text(c.counts), c.folder);
        EXPECT_EQ(ostrel_mail_ui::module::search_hits_text(c.counts, false), c.hits);
    }
    // The flag changes only the place named in the text, from this folder to all folders.
    EXPECT_EQ(ostrel_mail_ui::module::search_hits_text({2, 0, 0}, true),
              "2 results in all folders");

    using ostrel_mail_ui::module::indexing_suffix;
    using ostrel_mail_ui::module::IndexProgress;
    // A total of 0 would mean dividing by zero for the share, so the suffix is left out until
    // there is something to count.
    EXPECT_EQ(indexing_suffix(IndexProgress{true, 0, 0}, true), "") << "no share of nothing";
    // 1 of 4 gives 25 %. The three lines after it each take away one condition: the flag, the
    // running state and the progress itself.
    EXPECT_EQ(indexing_suffix(IndexProgress{true, 1, 4}, true), " · Building search index (25 %)");
    EXPECT_EQ(indexing_suffix(IndexProgress{true, 1, 4}, false), "");
    EXPECT_EQ(indexing_suffix(IndexProgress{false, 1, 4}, true), "");
    EXPECT_EQ(indexing_suffix(std::nullopt, true), "");
}

// Looks at the notice from outside: a missing widget and a hidden one both count as not shown. The
// cases with a notice then go on to turn the replies off through its button.
TEST_F(ModuleView, TheOutOfOfficeNoticeShowsOnlyInsideItsPeriod) {
    using std::chrono::hours;
    struct Case {
        const char* name;
        std::optional<cs::Instant> from;
        std::optional<cs::Instant> until;
        bool enabled;
        bool shown;
    };
    // The limits lie a full day from now, so the time the test itself takes cannot carry a case
    // over the edge of its period.
    const std::vector<Case> cases = {
        {"open-ended", std::nullopt, std::nullopt, true, true},
        {"inside", now_plus(-hours(24)), now_plus(hours(24)), true, true},
        {"switched off", std::nullopt, std::nullopt, false, false},
        {"starts tomorrow", now_plus(hours(24)), std::nullopt, true, false},
        {"ended yesterday", std::nullopt, now_plus(-hours(24)), true, false},
    };
    for (const Case& c : cases) {
        auto store = Mail{}.store();
        // Stored before show, so the notice is already right in the first drawing and needs no
        // change event.
        store->insert_vacation(cs::AccountId("a"), {c.from, c.until, "Weg", "Bin weg", c.enabled});
        show(store);
        auto* notice = part("vacation-notice");
        const bool visible = notice && notice->isVisibleTo(root.get());
        EXPECT_EQ(visible, c.shown) << c.name;
        if (!visible)
            continue;
        auto* message = kit::testing::find(notice, ui_kit::ElementId("notice-message"));
        ASSERT_NE(message, nullptr);
        // The text is taken from the accessible name if there is one and otherwise from the text
        // property, so the check does not depend on which of them the widget fills.
        const QString text = message->accessibleName().isEmpty()
                                 ? message->property("text").toString()
                                 : message->accessibleName();
        // An open-ended period has no end to name, so the wording with "until" is expected for
        // bounded ones only.
        if (c.until) {
            EXPECT_TRUE(text.startsWith("Automatic replies are on until ")) << text.toStdString();
        }

        // "Turn off" switches the automatic replies off and the notice goes.
        auto* off = qobject_cast<QAbstractButton*>(
            kit::testing::find(notice, ui_kit::ElementId("vacation-turn-off")));
        ASSERT_NE(off, nullptr) << c.name;
        off->click();
        kit::testing::run_pending();
        // Asks the store as well as the screen: hiding the notice alone would leave the automatic
        // replies running.
        EXPECT_FALSE(store->vacation(cs::AccountId("a"))->enabled) << c.name;
        EXPECT_FALSE(part("vacation-notice")->isVisibleTo(root.get())) << c.name;
    }
}

// The present time is passed in as an argument, which lets the exact edges be tested. The period
// is half open: 100 is inside, 99 is not, and 1'800'000'000 is already outside.
TEST(VacationNotice, TextsOfAnOpenAndABoundedPeriod) {
    module_fixture::use_language("en");
    auto store = Mail{}.store();
    store->insert_vacation(cs::AccountId("a"),
                           {cs::Instant{100, 0}, cs::Instant{1'800'000'000, 0}, "", "", true});
    const auto accounts = store->accounts();
    ostrel_mail_ui::list::DisplaySettings utc;
    utc.locale = "en";
    using ostrel_mail_ui::module::vacation_notice_text;
    // 1'800'000'000 seconds after the epoch is 15 January 2027, 08:00 UTC, a Friday. The space
    // before AM is the narrow no-break one, U+202F, so an ordinary space would not match.
    EXPECT_EQ(vacation_notice_text(*store, accounts, utc, cs::Instant{100, 0}),
              "Automatic replies are on until Fri 1/15/2027 8:00\u202FAM: senders receive your "
              "out-of-office note.")
        << "the start counts as inside";
    EXPECT_EQ(vacation_notice_text(*store, accounts, utc, cs::Instant{99, 0}), std::nullopt);
    EXPECT_EQ(vacation_notice_text(*store, accounts, utc, cs::Instant{1'800'000'000, 0}),
              std::nullopt)
        << "the end is outside";
    // Without accounts there is nobody whose replies could be on, even though the store still
    // holds the entry.
    EXPECT_EQ(vacation_notice_text(*store, {}, utc, cs::Instant{100, 0}), std::nullopt);
}

// Drafts are counted as work left to finish, read or not, while other folders show their unread
// messages. A count of zero gives the empty badge, and account items get none.
TEST_F(ModuleView, BadgesCountAllOfDraftsAndTheUnreadOfOtherFolders) {
    Mail mail;
    mail.messages[4].unread = true; // d2: a draft folder still counts all three
    show(mail.store());
    const auto& badge = *view->tree()->value().badge;
    EXPECT_EQ(badge("ordner:a/drafts"), NavBadge::count(3));
    EXPECT_EQ(badge("ordner:a/inbox"), NavBadge::count(1));
    EXPECT_EQ(badge("ordner:a/sent"), NavBadge{}) << "no unread, no badge";
    EXPECT_EQ(badge("ordner:b/inbox"), NavBadge::count(1));
    EXPECT_EQ(badge("konto:a"), NavBadge{});

    // Counts alone change the badges, not the tree's items.
    const auto replacements = module->read().tree_replacements();
    // The module hands its source out as const, while the test has to change it. The cast is
    // allowed because the store was not created as a const object.
    auto store = std::const_pointer_cast<cs::MailStore>(module->read().source());
    // a1 is the inbox's one unread message, so the badge falls from 1 to nothing.
    store->set_unread(std::vector<cs::MessageId>{cs::MessageId("a1")}, false);
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed({}, ctx); });
    kit::testing::run_pending();
    // The badge function is fetched from the tree again, since the update may have given the tree
    // a new value and the reference from above would belong to the old one.
    EXPECT_EQ((*view->tree()->value().badge)("ordner:a/inbox"), NavBadge{});
    EXPECT_EQ(module->read().tree_replacements(), replacements);
}

// An icon is looked up by item id. A favourite resolves to the folder behind it and so shows the
// same icon as that folder, the group item has a star, and an account has no icon at all.
TEST_F(ModuleView, FolderRowsShowTheirRoleIconAndAFavouriteItsFoldersIcon) {
    using ostrel_ui::icons::AppIcon;
    Mail mail;
    show(mail.store());
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.toggle_favourite(cs::FolderId("a/drafts"), ctx);
    });
    kit::testing::run_pending();
    const auto& icon = *view->tree()->value().icon;
    EXPECT_EQ(icon("ordner:a/drafts"), AppIcon::Draft);
    EXPECT_EQ(icon("favorit:a/drafts"), AppIcon::Draft);
    EXPECT_EQ(icon("ordner:a/inbox"), AppIcon::Inbox);
    EXPECT_EQ(icon("favoriten"), AppIcon::Star);
    EXPECT_EQ(icon("konto:a"), std::nullopt);
}

// Goes through connecting, offline and ready on one relay. The relay's state is set by hand and
// reported with on_source_changed, and its counter shows how many sync requests reached it.
TEST_F(ModuleView, TheSourceLineShowsWhileNotConnectedAndTryAgainAsksOnce) {
    auto relay = std::make_shared<Relay>(Mail{}.store());
    relay->state = ls::Connecting{};
    show(relay);
    auto* line = part("source-line");
    auto* retry = part<QAbstractButton>("source-retry");
    ASSERT_TRUE(line && retry);
    EXPECT_TRUE(line->isVisibleTo(root.get()));
    EXPECT_EQ(text_of("source-text"), "Connecting …");
    EXPECT_FALSE(retry->isVisibleTo(root.get())) << "no retry while connecting";

    // Offline as of this moment, so the start lies on the present day and the text needs no date.
    relay->state = ls::Offline{now_plus(std::chrono::seconds(0))};
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed({}, ctx); });
    kit::testing::run_pending();
    const QString offline = text_of("source-text");
    EXPECT_TRUE(
        QRegularExpression("^Offline since \\d{1,2}:\\d{2}\u202F[AP]M$").match(offline).hasMatch())
        << "today: the time alone, got " << offline.toStdString();
    ASSERT_TRUE(retry->isVisibleTo(root.get()));
    EXPECT_EQ(retry->accessibleName().isEmpty() ? retry->text() : retry->accessibleName(),
              "Try again");
    retry->click();
    kit::testing::run_pending();
    // One click makes one request. The relay's state has not changed by it, which is why the line
    // is still expected below.
    EXPECT_EQ(relay->sync_requests.load(), 1);
    EXPECT_TRUE(line->isVisibleTo(root.get())) << "the line stays until the state changes";

    relay->state = ls::Ready{};
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed({}, ctx); });
    kit::testing::run_pending();
    EXPECT_FALSE(line->isVisibleTo(root.get()));
    // Becoming ready must not send a request of its own, so the count stays at the one click.
    EXPECT_EQ(relay->sync_requests.load(), 1);
}

TEST_F(ModuleView, RightToLeftMirrorsThePanesAndScaleTwoDoublesTheImage) {
    show(Mail{}.store());
    auto* panes = view->panes();
    const QPoint folders_ltr = panes->pane(0)->mapTo(root.get(), QPoint(0, 0));
    // Positions are mapped to the root, so panes that may sit in different parents are compared in
    // the same coordinates.
    EXPECT_LT(folders_ltr.x(), panes->pane(1)->mapTo(root.get(), QPoint(0, 0)).x());
    const QImage one = kit::testing::grab(view, 1);
    const QImage two = kit::testing::grab(view, 2);
    EXPECT_EQ(two.size(), one.size() * 2);

    // The program sets the direction before its first window.
    show(Mail{}.store(), Qt::RightToLeft);
    // The second show built a new view, and the pane pointer from the first belongs to a view that
    // is gone.
    panes = view->panes();
    const int folders = panes->pane(0)->mapTo(root.get(), QPoint(0, 0)).x();
    const int list = panes->pane(1)->mapTo(root.get(), QPoint(0, 0)).x();
    EXPECT_GT(folders, list) << "the folder pane is at the start, on the right";
    // Mirroring moves the pane to the other side but keeps its width.
    EXPECT_EQ(panes->pane(0)->width(), 260);
}

// Pictures to look at: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST_F(ModuleView, Screenshots) {
    // Skipped unless the variable is set, so an ordinary run writes no files.
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // Set before the module and view are built, so that their texts are made in this
            // language.
            module_fixture::use_language(language);
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            auto store = Mail{}.store();
            store->insert_vacation(cs::AccountId("a"), {std::nullopt, std::nullopt, "", "", true});
            auto relay = std::make_shared<Relay>(store);
            // An hour back, so that the picture also contains the offline line, next to the notice
            // and two selected rows.
            relay->state = ls::Offline{now_plus(std::chrono::seconds(-3600))};
            show(relay);
            select({"a2", "a3"});
            const std::string name =
                std::string(dir) + "/mail-module-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(kit::testing::grab(root.get(), 1).save(QString::fromStdString(name)));
        }
    }
    // Theme and language are shared by the whole program. Both are put back here, or tests that
    // run later would be drawn with the last values of the loop, dark and German.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    module_fixture::use_language("en");
    show(Mail{}.store(), Qt::RightToLeft);
    EXPECT_TRUE(kit::testing::grab(root.get(), 2).save(QString(dir) + "/mail-module-rtl-x2.png"));
}

// focus() must not pull the user out of a part they are already working in. From outside it goes
// to the message list; from the tree it leaves the focus where it is.
TEST_F(ModuleView, FocusGoesToTheListUnlessItIsInsideTheModuleAlready) {
    show(Mail{}.store());
    // A child of the root beside the view, so it is in the same window and yet outside the module.
    auto* outside = new QWidget(root.get());
    outside->setFocusPolicy(Qt::StrongFocus);
    outside->show();
    root->activateWindow();
    outside->setFocus();
    // Focus depends on the window becoming active, which the platform reports later, so the test
    // waits for it up to a limit. Without this start the step below would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outside->hasFocus(); }, 2000));
    module->read().focus({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->list()->hasFocus(); }, 2000));

    auto* tree = view->tree();
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 2000));
    module->read().focus({});
    // Here the expectation is that nothing happens, so there is nothing to wait for: the queue is
    // run once, and a wrong focus change would show by then.
    kit::testing::run_pending();
    EXPECT_TRUE(tree->hasFocus()) << "the focus was inside the module";
}

} // namespace
