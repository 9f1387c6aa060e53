// The module stand-ins in windows of their own: the mail folders with their unread counts in the
// navigation tree, the place text that follows the selection, the remembered folders, the account
// texts and cards, and the slots the shell gets for the four modules.
#include "event_loop.hpp"
#include "language_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostrel/shell/placeholders.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <set>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/tree_state.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell::placeholders {
namespace {

namespace kit = ui_kit::widgets;
namespace store = ostrel_core::store;
using ostrel_ui::nav_tree::NavTreeView;
using store::FolderRole;

using fixtures::Language;

using fixtures::settle;

void folder(store::Store& s, std::string name, std::string id, std::string account,
            std::optional<std::string> parent, FolderRole role = FolderRole::Other) {
    std::optional<store::FolderId> parent_id;
    if (parent)
        parent_id = store::FolderId(*parent);
    s.insert_folder({std::move(name), id, account, parent_id, 0, 0, role});
}

// `count` messages in the folder, the first `unread` of them unread; ids "<folder>-<n>".
void messages(store::Store& s, const std::string& folder_id, int count, int unread) {
    for (int i = 0; i < count; ++i) {
        store::Message m;
        m.id = folder_id + "-" + std::to_string(i);
        m.folder = folder_id;
        m.subject = "Nachricht " + std::to_string(i);
        m.unread = i < unread;
        s.insert_message(m, {});
    }
}

// Anna (Posteingang 2 unread with Projekte 1 unread below it, Entwürfe), and an account without a
// name whose server speaks English (Inbox 3 unread).
std::shared_ptr<store::Store> two_accounts() {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna Berger", "anna@example.org", "a"});
    s->insert_account({"", "ben@example.org", "b"});
    folder(*s, "Posteingang", "a-inbox", "a", std::nullopt, FolderRole::Inbox);
    folder(*s, "Projekte", "a-projects", "a", "a-inbox");
    folder(*s, "Entwürfe", "a-drafts", "a", std::nullopt, FolderRole::Drafts);
    folder(*s, "Inbox", "b-inbox", "b", std::nullopt, FolderRole::Inbox);
    messages(*s, "a-inbox", 3, 2);
    messages(*s, "a-projects", 1, 1);
    messages(*s, "b-inbox", 3, 3);
    return s;
}

// The mail stand-in's view in a window, with the notifies and folder events it gave.
struct MailWindow {
    std::shared_ptr<store::Store> source;
    ui_kit::Handle<MailPlaceholder> mail;
    kit::WindowHandle window;
    QWidget* view = nullptr;
    int notified = 0;
    int folders_changed = 0;
    ui_kit::Subscription notifies;
    ui_kit::Subscription events;

    explicit MailWindow(std::shared_ptr<store::Store> s = two_accounts())
        : source(std::move(s)), mail(MailPlaceholder::create(ui_kit::App::current(), source)) {
        notifies = ui_kit::observe(mail, [this] { ++notified; });
        events = ui_kit::subscribe<FoldersChanged>(
            mail, [this](const FoldersChanged&) { ++folders_changed; });
        window = kit::open_window({"velkMail", 800, 500}, [&](kit::Root&) {
            view = mail_placeholder_view(mail, nullptr);
            return view;
        });
        settle();
    }
    ~MailWindow() {
        if (window.is_open())
            window.window()->close();
        settle();
    }

    NavTreeView* tree() const {
        auto* tree =
            dynamic_cast<NavTreeView*>(kit::testing::find(view, ui_kit::ElementId("nav-tree")));
        EXPECT_NE(tree, nullptr);
        return tree;
    }

    // The rows as assistive technology reads them: the label, and the badge after a comma.
    std::vector<QString> rows() const {
        std::vector<QString> out;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tree()->rows());
        if (!list)
            return out;
        for (int i = 0; i < list->childCount(); ++i)
            out.push_back(list->child(i)->text(QAccessible::Name));
        return out;
    }
    std::optional<std::string> selected() const { return tree()->entity().read().selected_id(); }

    void click_row(std::string_view id) {
        std::optional<std::size_t> index = tree()->entity().read().index_of(id);
        ASSERT_TRUE(index) << id;
        QRectF row = tree()->rows()->item_rect(*index);
        QTest::mouseClick(tree()->rows(), Qt::LeftButton, Qt::NoModifier,
                          tree()->row_layout(*index, row).label.center().toPoint());
        settle();
    }
    void click_toggle(std::string_view id) {
        std::optional<std::size_t> index = tree()->entity().read().index_of(id);
        ASSERT_TRUE(index) << id;
        QRectF row = tree()->rows()->item_rect(*index);
        QTest::mouseClick(tree()->rows(), Qt::LeftButton, Qt::NoModifier,
                          tree()->row_layout(*index, row).toggle.center().toPoint());
        settle();
    }
    void data_changed() {
        mail.update([&](MailPlaceholder& m, MailPlaceholder::Ctx& ctx) {
            m.engine_data_changed(window, ctx);
        });
        settle();
    }
};

TEST(MailPlaceholder, TwoAccountsShowTheirFoldersWithTheUnreadCountsAsBadges) {
    MailWindow w;
    EXPECT_EQ(w.rows(), (std::vector<QString>{"Anna Berger", "Posteingang, 2", "Projekte, 1",
                                              "Entwürfe", "ben@example.org", "Inbox, 3"}));
    std::vector<std::size_t> depths;
    for (const kit::TreeEntry& entry : w.tree()->entity().read().entries())
        depths.push_back(entry.depth);
    EXPECT_EQ(depths, (std::vector<std::size_t>{0, 1, 2, 1, 0, 1}));
}

TEST(MailPlaceholder, TheEnginesNamelessOutboxIsNamedByItsRole) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"", "ben@example.org", "b"});
    folder(*s, "Inbox", "b-inbox", "b", std::nullopt, FolderRole::Inbox);
    folder(*s, "", "b-outbox", "b", std::nullopt, FolderRole::Outbox);
    MailWindow w(s);
    const auto rows = w.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        QString::fromStdString(ostrel_i18n::tr("shell-folder-outbox"))),
              rows.end());
}

TEST(MailPlaceholder, NewDataShowsTheNewCountsAndFoldersAndAnUnchangedSourceDoesNotNotify) {
    MailWindow w;
    w.notified = 0;
    w.data_changed();
    EXPECT_EQ(w.notified, 0);

    const store::MessageId read[] = {"a-inbox-0"};
    w.source->set_unread(read, false);
    w.data_changed();
    EXPECT_EQ(w.notified, 1);
    EXPECT_EQ(w.rows()[1], "Posteingang, 1");

    ASSERT_TRUE(w.source->create_folder("b", std::nullopt, "Archive"));
    w.data_changed();
    EXPECT_EQ(w.notified, 2);
    EXPECT_EQ(w.rows(),
              (std::vector<QString>{"Anna Berger", "Posteingang, 1", "Projekte, 1", "Entwürfe",
                                    "ben@example.org", "Inbox, 3", "Archive"}));
    EXPECT_EQ(w.selected(), "ordner:a-inbox");
}

TEST(MailPlaceholder, ThePlaceTextFollowsTheSelectedFolder) {
    MailWindow w;
    EXPECT_EQ(w.mail.read().place(), "Posteingang");
    EXPECT_EQ(w.selected(), "ordner:a-inbox");

    struct Step {
        std::string row;
        std::optional<std::string> place;
        int notifies;
    };
    // An account row keeps the folder shown before.
    const Step steps[] = {
        {"ordner:a-projects", "Projekte", 1},
        {"konto:b", "Projekte", 0},
        {"ordner:b-inbox", "Inbox", 1},
    };
    for (const Step& step : steps) {
        w.notified = 0;
        w.click_row(step.row);
        EXPECT_EQ(w.selected(), step.row);
        EXPECT_EQ(w.mail.read().place(), step.place) << step.row;
        EXPECT_EQ(w.notified, step.notifies) << step.row;
    }

    // A renamed folder renames the place.
    w.click_row("ordner:a-projects");
    ASSERT_TRUE(w.source->rename_folder("a-projects", "Projekte 2026"));
    w.notified = 0;
    w.data_changed();
    EXPECT_EQ(w.mail.read().place(), "Projekte 2026");
    EXPECT_EQ(w.selected(), "ordner:a-projects");
    EXPECT_EQ(w.notified, 1);
}

TEST(MailPlaceholder, AFolderThatIsGoneGivesWayToTheFirstAccountsInbox) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna Berger", "anna@example.org", "a"});
    folder(*s, "Posteingang", "a-inbox", "a", std::nullopt, FolderRole::Inbox);
    folder(*s, "Papierkorb", "a-trash", "a", std::nullopt, FolderRole::Trash);
    folder(*s, "Alt", "a-old", "a", "a-trash");
    MailWindow w(s);
    w.click_toggle("ordner:a-trash");
    w.click_row("ordner:a-old");
    EXPECT_EQ(w.mail.read().place(), "Alt");

    ASSERT_TRUE(w.source->delete_folder("a-old"));
    w.data_changed();
    EXPECT_EQ(w.mail.read().place(), "Posteingang");
    EXPECT_EQ(w.selected(), "ordner:a-inbox");
}

TEST(MailPlaceholder, AtStartOnlyTheFirstAccountsInboxIsSelected) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<store::Store>()> source;
        std::optional<std::string> selected;
        std::optional<std::string> place;
    };
    const Case cases[] = {
        {"two accounts", two_accounts, "ordner:a-inbox", "Posteingang"},
        {"the first account has no inbox",
         [] {
             auto s = std::make_shared<store::Store>();
             s->insert_account({"Anna Berger", "anna@example.org", "a"});
             s->insert_account({"Ben", "ben@example.org", "b"});
             folder(*s, "Archiv", "a-archive", "a", std::nullopt, FolderRole::Archive);
             folder(*s, "Inbox", "b-inbox", "b", std::nullopt, FolderRole::Inbox);
             return s;
         },
         std::nullopt, std::nullopt},
        {"no account", [] { return std::make_shared<store::Store>(); }, std::nullopt, std::nullopt},
        {"no source", [] { return std::shared_ptr<store::Store>(); }, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        MailWindow w(c.source());
        EXPECT_EQ(w.selected(), c.selected) << c.name;
        EXPECT_EQ(w.mail.read().place(), c.place) << c.name;
    }
}

TEST(MailPlaceholder, LabelsNameTheAccountWithItsAddressInBracketsOrGiveTheAddressAlone) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna Berger", "anna@example.org", "a"});
    s->insert_account({"", "ben@example.org", "b"});
    s->insert_account({"  ", "carl@example.org", "c"});
    s->insert_account({"Anna Berger", "anna@example.org", "a"}); // listed twice
    auto mail = MailPlaceholder::create(ui_kit::App::current(), s);
    EXPECT_EQ(mail.read().account_labels(),
              (std::vector<std::string>{"Anna Berger <anna@example.org>", "ben@example.org",
                                        "carl@example.org"}));
    EXPECT_EQ(mail.read().account_list(),
              (AccountList{
                  {"a", "Anna Berger <anna@example.org>", "Anna Berger", "anna@example.org"},
                  {"b", "ben@example.org", "", "ben@example.org"},
                  {"c", "carl@example.org", "  ", "carl@example.org"},
              }));
}

// Without a sign-in the engine lists one account "~" with neither name nor address: it is left out
// of the labels and cards, and gets a plain row only when it has folders to reach.
TEST(MailPlaceholder, AnAccountWithNeitherNameNorAddressShowsNoIdNoLabelAndNoCard) {
    struct Case {
        const char* name;
        store::Account account;
        bool with_inbox;
        const char* language;
        std::vector<QString> rows;
        std::vector<std::string> labels;
        std::vector<std::string> cards;
    };
    const Case cases[] = {
        {"named",
         {"Anna Berger", "anna@example.org", "a"},
         true,
         "en",
         {"Anna Berger", "Inbox"},
         {"Anna Berger <anna@example.org>"},
         {"Anna Berger"}},
        {"address only",
         {"", "ben@example.org", "b"},
         false,
         "en",
         {"ben@example.org"},
         {"ben@example.org"},
         {"ben@example.org"}},
        {"blank without folders", {"", "", "~"}, false, "en", {}, {}, {}},
        {"blank with folders", {" ", " ", "~"}, true, "en", {"Mailbox", "Inbox"}, {}, {}},
        {"blank with folders, German", {"", "", "~"}, true, "de", {"Postfach", "Inbox"}, {}, {}},
    };
    for (const Case& c : cases) {
        Language language(c.language);
        auto s = std::make_shared<store::Store>();
        s->insert_account(c.account);
        if (c.with_inbox)
            folder(*s, "Inbox", "inbox", c.account.id.str(), std::nullopt, FolderRole::Inbox);
        MailWindow w(s);
        EXPECT_EQ(w.rows(), c.rows) << c.name;
        EXPECT_EQ(w.selected(),
                  c.with_inbox ? std::optional<std::string>("ordner:inbox") : std::nullopt)
            << c.name;
        const MailPlaceholder& mail = w.mail.read();
        EXPECT_EQ(mail.account_labels(), c.labels) << c.name;
        std::vector<std::string> listed;
        for (const AccountListItem& item : mail.account_list())
            listed.push_back(item.label);
        EXPECT_EQ(listed, c.labels) << c.name;
        std::vector<std::string> cards;
        for (const auto& card : mail.source_status())
            cards.push_back(card.name);
        EXPECT_EQ(cards, c.cards) << c.name;
    }
}

TEST(MailPlaceholder, AHiddenAccountLeavesTheFirstInboxAndTheCardNumbersToTheAccountsShown) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"", "", "~"});
    s->insert_account({"Anna Berger", "anna@example.org", "a"});
    folder(*s, "Posteingang", "a-inbox", "a", std::nullopt, FolderRole::Inbox);
    MailWindow w(s);
    EXPECT_EQ(w.rows(), (std::vector<QString>{"Anna Berger", "Posteingang"}));
    EXPECT_EQ(w.selected(), "ordner:a-inbox");
    auto cards = w.mail.read().source_status();
    ASSERT_EQ(cards.size(), 1U);
    EXPECT_EQ(cards[0].id, ui_kit::ElementId("account-card", 0));
}

TEST(MailPlaceholder, EachAccountHasACardWithItsStorageWhenTheSourceKnowsTheQuota) {
    auto s = two_accounts();
    s->insert_account({"Carl", "carl@example.org", "c"});
    constexpr std::uint64_t mib = 1024 * 1024;
    s->insert_quota("a", {950 * mib, 1024 * mib});
    s->insert_quota("c", {800 * mib, 1024 * mib});
    auto mail = MailPlaceholder::create(ui_kit::App::current(), s);

    struct Case {
        const char* language;
        std::string full, plain;
    };
    const Case cases[] = {
        {"en", "Almost full: 950.0\u00A0MB of 1.0\u00A0GB used",
         "800.0\u00A0MB of 1.0\u00A0GB used"},
        {"de", "Fast voll: 950,0\u00A0MB von 1,0\u00A0GB belegt",
         "800,0\u00A0MB von 1,0\u00A0GB belegt"},
    };
    for (const Case& c : cases) {
        Language language(c.language);
        auto cards = mail.read().source_status();
        ASSERT_EQ(cards.size(), 3U);
        EXPECT_EQ(cards[0].id, ui_kit::ElementId("account-card", 0));
        EXPECT_EQ(cards[0].name, "Anna Berger");
        EXPECT_EQ(cards[0].address, "anna@example.org");
        ASSERT_TRUE(cards[0].storage);
        EXPECT_EQ(cards[0].storage->text, c.full);
        EXPECT_NEAR(cards[0].storage->fraction, 950.0 / 1024.0, 1e-6);
        EXPECT_TRUE(cards[0].storage->warn);

        EXPECT_EQ(cards[1].id, ui_kit::ElementId("account-card", 1));
        EXPECT_EQ(cards[1].name, "ben@example.org");
        EXPECT_FALSE(cards[1].storage);

        ASSERT_TRUE(cards[2].storage);
        EXPECT_EQ(cards[2].storage->text, c.plain);
        EXPECT_FALSE(cards[2].storage->warn);
    }
}

TEST(MailPlaceholder, RememberedFoldersApplyAndOnlyTheUsersExpansionIsReported) {
    MailWindow w;
    const std::vector<std::string> favorites{"a-drafts", "gone", "a-drafts"};
    const std::map<std::string, bool> expanded{{"ordner:a-inbox", false}, {"konto:b", false}};
    w.mail.update([&](MailPlaceholder& m, MailPlaceholder::Ctx& ctx) {
        m.restore_folders(favorites, expanded, ctx);
    });
    settle();
    EXPECT_EQ(w.rows(), (std::vector<QString>{"Favorites", "Entwürfe", "Anna Berger",
                                              "Posteingang, 2", "Entwürfe", "ben@example.org"}));
    EXPECT_EQ(w.mail.read().favorites(), favorites);
    EXPECT_EQ(w.mail.read().expanded(), expanded);
    EXPECT_EQ(w.folders_changed, 0);

    // Only what is given is applied.
    w.mail.update([&](MailPlaceholder& m, MailPlaceholder::Ctx& ctx) {
        m.restore_folders(std::nullopt, std::map<std::string, bool>{}, ctx);
    });
    settle();
    EXPECT_EQ(w.mail.read().favorites(), favorites);
    EXPECT_EQ(w.rows(),
              (std::vector<QString>{"Favorites", "Entwürfe", "Anna Berger", "Posteingang, 2",
                                    "Projekte, 1", "Entwürfe", "ben@example.org", "Inbox, 3"}));

    w.click_toggle("ordner:a-inbox");
    EXPECT_EQ(w.folders_changed, 1);
    EXPECT_EQ(w.mail.read().expanded(), (std::map<std::string, bool>{{"ordner:a-inbox", false}}));
    w.click_toggle("konto:b");
    EXPECT_EQ(w.folders_changed, 2);

    // The user's choices outlast new data.
    ASSERT_TRUE(w.source->create_folder("a", std::nullopt, "Archiv"));
    w.data_changed();
    EXPECT_EQ(w.rows(),
              (std::vector<QString>{"Favorites", "Entwürfe", "Anna Berger", "Posteingang, 2",
                                    "Entwürfe", "Archiv", "ben@example.org"}));
    EXPECT_EQ(w.mail.read().expanded(),
              (std::map<std::string, bool>{{"konto:b", false}, {"ordner:a-inbox", false}}));
    EXPECT_EQ(w.folders_changed, 2);
}

// Every id of the nodes, depth first, with the deepest level reached.
void collect(const std::vector<kit::TreeNode>& nodes, std::size_t level,
             std::multiset<std::string>& ids, std::size_t& deepest) {
    for (const kit::TreeNode& node : nodes) {
        ids.insert(node.id);
        deepest = std::max(deepest, level);
        collect(node.children, level + 1, ids, deepest);
    }
}

TEST(MailPlaceholder, FoldersInAParentCycleOrFarBelowTheirAccountAreEachShownOnce) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna", "anna@example.org", "a"});
    s->insert_account({"Ben", "ben@example.org", "b"});
    folder(*s, "X", "x", "a", "y");
    folder(*s, "Y", "y", "a", "x");
    folder(*s, "Selbst", "self", "a", "self");
    folder(*s, "Waise", "orphan", "a", "missing");
    constexpr int chain = 5000;
    for (int i = 0; i < chain; ++i)
        folder(*s, "Ebene", "deep-" + std::to_string(i), "a",
               i == 0 ? std::nullopt : std::optional("deep-" + std::to_string(i - 1)));
    folder(*s, "Doppelt", "x", "b", std::nullopt); // the id of a folder of Anna's

    MailWindow w(s);
    const std::vector<kit::TreeNode>& nodes = w.tree()->entity().read().nodes();
    std::multiset<std::string> ids;
    std::size_t deepest = 0;
    collect(nodes, 0, ids, deepest);
    EXPECT_EQ(ids.size(), std::size_t(2 + 4 + chain));
    for (const char* id : {"konto:a", "konto:b", "ordner:x", "ordner:y", "ordner:self",
                           "ordner:orphan", "ordner:deep-0", "ordner:deep-4999"})
        EXPECT_EQ(ids.count(id), 1U) << id;
    EXPECT_EQ(deepest, 32U);

    // Y is a child of X, the first of the cycle in the source's order; the folder that names itself
    // and the one whose parent is missing stand at the top.
    const auto& anna = nodes[0].children;
    ASSERT_GE(anna.size(), 4U);
    EXPECT_EQ(anna[0].id, "ordner:self");
    EXPECT_EQ(anna[1].id, "ordner:orphan");
    EXPECT_EQ(anna[2].id, "ordner:deep-0");
    EXPECT_EQ(anna[3].id, "ordner:x");
    ASSERT_EQ(anna[3].children.size(), 1U);
    EXPECT_EQ(anna[3].children[0].id, "ordner:y");
}

TEST(ModulePlaceholder, CalendarPeopleAndTasksShowTheirNameAndOnlyTheCalendarHasAnEventSplit) {
    struct Case {
        ModuleKind kind;
        QString en, de;
        bool event_split;
    };
    const Case cases[] = {
        {ModuleKind::Calendar, "Calendar", "Kalender", true},
        {ModuleKind::People, "People", "Personen", false},
        {ModuleKind::Tasks, "Tasks", "Aufgaben", false},
    };
    for (const Case& c : cases) {
        auto module = ModulePlaceholder::create(ui_kit::App::current(), c.kind);
        EXPECT_EQ(module.read().kind(), c.kind);
        EXPECT_EQ(module.read().event_split().has_value(), c.event_split);
        if (module.read().event_split()) {
            EXPECT_FALSE(*module.read().event_split() == module.read().main_split());
        }
        for (const auto& [language, title] : {std::pair{"en", c.en}, std::pair{"de", c.de}}) {
            Language l(language);
            std::unique_ptr<QWidget> view(module_placeholder_view(module, nullptr));
            auto* page = dynamic_cast<ostrel_ui::welcome_page::WelcomePageWidget*>(view.get());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title()->text(), title);
            EXPECT_TRUE(page->link_row()->isHidden());
        }
    }
}

struct Modules {
    ui_kit::Handle<MailPlaceholder> mail =
        MailPlaceholder::create(ui_kit::App::current(), two_accounts());
    ui_kit::Handle<ModulePlaceholder> calendar =
        ModulePlaceholder::create(ui_kit::App::current(), ModuleKind::Calendar);
    ui_kit::Handle<ModulePlaceholder> people =
        ModulePlaceholder::create(ui_kit::App::current(), ModuleKind::People);
    ui_kit::Handle<ModulePlaceholder> tasks =
        ModulePlaceholder::create(ui_kit::App::current(), ModuleKind::Tasks);
    ModuleViews views;
    ModuleActionMap actions;

    Modules() {
        // An entry from before is replaced, not kept beside.
        views[ModuleKind::Mail].type_name = "earlier";
        install_module_views(views, actions, mail, calendar, people, tasks);
    }
};

TEST(ModuleViews, EachKindGetsExactlyOneViewAndOneActionEntry) {
    Modules m;
    const ModuleKind kinds[] = {ModuleKind::Mail, ModuleKind::Calendar, ModuleKind::People,
                                ModuleKind::Tasks};
    ASSERT_EQ(m.views.size(), 4U);
    ASSERT_EQ(m.actions.size(), 4U);
    kit::WindowHandle window;
    for (ModuleKind kind : kinds) {
        ASSERT_TRUE(m.views.contains(kind));
        ASSERT_TRUE(m.actions.contains(kind));
        const ModuleView& view = m.views.at(kind);
        EXPECT_EQ(view.type_name, kind == ModuleKind::Mail
                                      ? "ostrel::shell::placeholders::MailPlaceholder"
                                      : "ostrel::shell::placeholders::ModulePlaceholder");
        ASSERT_TRUE(view.entity && view.make_widget && view.ribbon);
        EXPECT_TRUE(view.ribbon(window).empty());
        const ModuleActions& actions = m.actions.at(kind);
        ASSERT_TRUE(actions.place && actions.title_element && actions.focus);
        EXPECT_EQ(actions.place(), kind == ModuleKind::Mail
                                       ? std::optional<std::string>("Posteingang")
                                       : std::nullopt);
        EXPECT_TRUE(actions.title_element().isNull());
    }
    std::unique_ptr<QWidget> calendar(m.views.at(ModuleKind::Calendar).make_widget(nullptr));
    auto* page = dynamic_cast<ostrel_ui::welcome_page::WelcomePageWidget*>(calendar.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title()->text(), "Calendar");
}

TEST(ModuleViews, TheFocusGoesToTheFolderTreeOrTheWelcomePage) {
    Modules m;
    for (ModuleKind kind : {ModuleKind::Mail, ModuleKind::People}) {
        QWidget* view = nullptr;
        kit::WindowHandle window = kit::open_window({"velkMail", 800, 500}, [&](kit::Root&) {
            view = m.views.at(kind).make_widget(nullptr);
            return view;
        });
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        settle();
        m.actions.at(kind).focus(window);
        QWidget* expected = kind == ModuleKind::Mail
                                ? kit::testing::find(view, ui_kit::ElementId("nav-tree"))
                                : view;
        EXPECT_EQ(QApplication::focusWidget(), expected);
        window.window()->close();
        settle();
    }
}

} // namespace
} // namespace ostrel::shell::placeholders
