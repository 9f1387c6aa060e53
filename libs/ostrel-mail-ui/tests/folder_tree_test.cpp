/*
 * Checks how the mail folder tree is built and kept up to date. Flat folder lists become nested
 * nodes under account rows, with an optional favourites root in front, and remembered expansion is
 * laid over them. Badges and icons are looked up separately by row id, so a changed unread count
 * need not disturb the nodes. The first tests call these functions on handmade folders. The
 * TreeRebuild tests drive a real tree state through repeated rebuilds, in which the user's folding
 * is remembered first, then nodes are built from the source and shown.
 */
#include <folder_fixture.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <two_sources.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
using namespace ostrel_mail_ui::module;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::nav_tree::NavBadge;

void english() {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
}

// The name equals the id, so labels are easy to predict, and every folder belongs to account x
// whichever account list it is put in. An empty parent means top level; a parent that exists
// nowhere is accepted, which the tests use for broken links.
cs::Folder folder(std::string id, std::string parent = "",
                  cs::FolderRole role = cs::FolderRole::Other) {
    cs::Folder f;
    f.id = cs::FolderId(id);
    f.account = cs::AccountId("x");
    f.name = id;
    f.role = role;
    if (!parent.empty())
        f.parent = cs::FolderId(parent);
    return f;
}

// The nodes as "id" (prefix "ordner:" left out), "+" when expanded, children in brackets.
std::string shape(const std::vector<FolderNode>& nodes) {
    std::string out;
    for (const FolderNode& node : nodes) {
        if (!out.empty())
            out += ' ';
        // Only the view is shortened, the node keeps its full id. Other prefixes such as konto:
        // and favorit: stay visible in the result.
        std::string_view id = node.id;
        if (id.starts_with(folder_item_prefix))
            id.remove_prefix(folder_item_prefix.size());
        out += id;
        if (node.expanded)
            out += '+';
        if (!node.children.empty())
            out += "(" + shape(node.children) + ")";
    }
    return out;
}

TEST(FolderTreeIds, FolderAndFavouriteItemsNameTheirFolderAndNothingElseDoes) {
    // The prefix must match exactly, colon and case included. "ordner:" gives an empty id rather
    // than no id, and only the first colon separates, so "ordner:a:b" names folder "a:b".
    struct Case {
        const char* id;
        std::optional<std::string> folder;
    } cases[] = {
        {"ordner:abc", "abc"},
        {"favorit:abc", "abc"},
        {"ordner:", ""},
        {"favorit:", ""},
        {"favoriten", {}},
        {"ordner", {}},
        {"", {}},
        {"konto:abc", {}},
        {"Ordner:abc", {}},
        {"xordner:abc", {}},
        {"ordner:a:b", "a:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::optional<cs::FolderId> got = parse_folder_tree_id(c.id);
        // An ASSERT because c.folder is dereferenced below on the strength of got alone.
        ASSERT_EQ(got.has_value(), c.folder.has_value());
        if (got) {
            EXPECT_EQ(got->str(), *c.folder);
        }
    }
    // A target carries an account or a folder, not both; the favourites heading carries neither.
    EXPECT_EQ(menu_target("konto:a"), (MenuTarget{std::nullopt, cs::AccountId("a")}));
    EXPECT_EQ(menu_target("favorit:f"), (MenuTarget{cs::FolderId("f"), std::nullopt}));
    EXPECT_EQ(menu_target("favoriten"), MenuTarget{});
}

TEST(FolderTreeBuild, ParentLinksNestFoldersAndEveryFolderShowsOnce) {
    english();
    using R = cs::FolderRole;
    // Broken links must not lose a folder. An unknown parent or a folder naming itself makes a
    // top-level row. A circle has no top, so it is opened at its first listed folder and placed
    // after the real roots: with a under c, b under a, c under b and a separate r, the result is
    // "r a(b(c))", the link from a to c being the one cut. When an id repeats, the second entry is
    // ignored together with its parent, which is why b stays childless in "a b".
    struct Case {
        const char* name;
        std::vector<cs::Folder> folders;
        std::string shape;
    } cases[] = {
        {"children keep source order below their parent",
         {folder("p"), folder("c2", "p"), folder("q"), folder("c1", "p"), folder("g", "c2")},
         "p(c2(g) c1) q"},
        {"a child listed before its parent", {folder("c", "p"), folder("p")}, "p(c)"},
        {"a parent that names no folder", {folder("a", "gone"), folder("b")}, "a b"},
        {"a folder that is its own parent", {folder("a", "a"), folder("b", "a")}, "a(b)"},
        {"two folders naming each other",
         {folder("a", "b"), folder("b", "a"), folder("r")},
         "r a(b)"},
        {"a three-folder circle below a root",
         {folder("a", "c"), folder("b", "a"), folder("c", "b"), folder("r")},
         "r a(b(c))"},
        {"only the inbox starts expanded",
         {folder("in", "", R::Inbox), folder("sub", "in"), folder("s", "", R::Sent),
          folder("s1", "s")},
         "in+(sub) s(s1)"},
        {"a folder id listed twice shows its first folder",
         {folder("a"), folder("b"), folder("a", "b")},
         "a b"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(build_folder_tree(c.folders)), c.shape);
    }
}

TEST(FolderTreeBuild, LabelsAreDisplayNamesAndCarryNoCounts) {
    english();
    cs::Folder inbox = folder("i", "", cs::FolderRole::Inbox);
    // The inbox is labelled by its role, so the server's spelling INBOX appears as Inbox, while a
    // folder without a special role keeps its own name.
    inbox.name = "INBOX";
    // Non-zero counts are set so that a label such as "Inbox (4)" would fail. Labels free of
    // counts let a rebuild find the nodes unchanged when only unread numbers move.
    inbox.unread = 4;
    cs::Folder own = folder("p");
    own.name = "Projekte";
    own.unread = 2;
    std::vector<FolderNode> nodes = build_folder_tree(std::vector{inbox, own});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].label, "Inbox");
    EXPECT_EQ(nodes[1].label, "Projekte");
}

// A chain of parents far deeper than any mailbox: shown without exhausting the stack, each
// folder once, no deeper than the deepest level.
TEST(FolderTreeBuild, AnEndlessParentChainStopsAtTheDeepestLevel) {
    std::vector<cs::Folder> chain;
    const int n = 20000;
    // f0 has no parent and each later folder hangs below the one before, which gives a single
    // chain of 20000 levels.
    for (int i = 0; i < n; ++i)
        chain.push_back(folder("f" + std::to_string(i), i ? "f" + std::to_string(i - 1) : ""));
    std::vector<FolderNode> nodes = build_folder_tree(chain);
    std::size_t count = 0;
    std::size_t deepest = 0;
    // The lambda receives itself as an argument because a lambda cannot name itself. Its recursion
    // goes as deep as the built tree, so it relies on the depth limit as well.
    auto walk = [&](auto& self, const std::vector<FolderNode>& level, std::size_t depth) -> void {
        for (const FolderNode& node : level) {
            ++count;
            deepest = std::max(deepest, depth);
            self(self, node.children, depth + 1);
        }
    };
    walk(walk, nodes, 0);
    // Folders beyond the limit are not dropped: all 20000 are present.
    EXPECT_EQ(count, std::size_t(n));
    // Depth counts from 0 at the root, so the last permitted level is one less than the limit.
    EXPECT_EQ(deepest, max_folder_depth - 1);
    // A single root means that the folders past the limit stay below f0 instead of surfacing as
    // new top-level rows.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, "ordner:f0");
}

TEST(FolderTreeFavourites, TheRootHoldsExistingFavouritesOnceAndOnlyWhenThereAreAny) {
    english();
    cs::Folder sent = folder("s", "", cs::FolderRole::Sent);
    cs::Folder own = folder("p");
    EXPECT_EQ(favorites_root("Favorites", {}), std::nullopt);
    // sent is passed twice and must appear once, at its first position.
    std::optional<FolderNode> root = favorites_root("Favorites", std::vector{sent, own, sent});
    ASSERT_TRUE(root);
    // Favourite rows have no children of their own and use the same display names as the tree,
    // here "Sent Items" from the role. The root itself starts expanded.
    EXPECT_EQ(*root,
              (FolderNode{"favoriten",
                          "Favorites",
                          {{"favorit:s", "Sent Items", {}, false}, {"favorit:p", "p", {}, false}},
                          true}));

    std::vector<AccountFolders> accounts = {{"Anna",
                                             "anna@example.org",
                                             cs::AccountId("x"),
                                             {folder("in", "", cs::FolderRole::Inbox), own}}};
    // Favourites whose folders are gone: no root, the account first.
    const std::vector<cs::FolderId> gone = {cs::FolderId("old")};
    // The only favourite names a folder that no account lists, so the favourites root is left out
    // altogether instead of being shown empty.
    std::vector<FolderNode> nodes = folder_tree_nodes(accounts, gone, {}, "Favorites");
    EXPECT_EQ(shape(nodes), "konto:x+(in+ p)");
    // The account's name takes precedence over its address when both are given.
    EXPECT_EQ(nodes[0].label, "Anna");
    // A favourite shows twice, both rows naming the same folder.
    const std::vector<cs::FolderId> favourites = {cs::FolderId("old"), cs::FolderId("p")};
    nodes = folder_tree_nodes(accounts, favourites, {}, "Favorites");
    EXPECT_EQ(shape(nodes), "favoriten+(favorit:p) konto:x+(in+ p)");
    // The two rows have different ids, so the tree can tell them apart, yet both parse to folder
    // p.
    EXPECT_EQ(parse_folder_tree_id(nodes[0].children[0].id), parse_folder_tree_id("ordner:p"));
}

TEST(FolderTreeFavourites, ToggleAddsAtTheEndAndRemovesOnlyThatFolder) {
    // "gone" stands for a favourite whose folder is not known at present. Toggling others must
    // leave it alone, and b goes to the end while a, already present, is removed.
    std::vector<cs::FolderId> favourites = {cs::FolderId("gone"), cs::FolderId("a")};
    toggle_favourite(favourites, cs::FolderId("b"));
    toggle_favourite(favourites, cs::FolderId("a"));
    EXPECT_EQ(favourites, (std::vector<cs::FolderId>{cs::FolderId("gone"), cs::FolderId("b")}));
}

// Account x shows in, p and its child q; a favourite goes only when its folder left an account
// that still lists folders.
TEST(FolderTreeFavourites, OnlyTheFavouritesOfDeletedFoldersAreDropped) {
    const AccountFolders shown_x{
        "Anna",
        "",
        cs::AccountId("x"),
        {folder("in", "", cs::FolderRole::Inbox), folder("p"), folder("q", "p")}};
    // Builds the tree as it was on screen before the change. The pointer and the count 1 form a
    // span over the single account, so shown_x has to stay alive during the call.
    const std::vector<FolderNode> shown = folder_tree_nodes({&shown_x, 1}, {}, {}, "Favorites");
    const auto now_x = [](std::vector<cs::Folder> folders) {
        return AccountFolders{"Anna", "", cs::AccountId("x"), std::move(folders)};
    };
    // "never" was not in the shown tree, so its absence now is no sign of deletion and it survives
    // in every case. A folder counts as deleted only if it was shown before and its account still
    // lists some folders; an empty list or a missing account proves nothing.
    struct Case {
        const char* name;
        std::vector<AccountFolders> now;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"nothing deleted", {shown_x}, {"p", "q", "never"}},
        {"p deleted with its child", {now_x({folder("in", "", cs::FolderRole::Inbox)})}, {"never"}},
        {"only the child deleted",
         {now_x({folder("in", "", cs::FolderRole::Inbox), folder("p")})},
         {"p", "never"}},
        {"the account lists no folders (not loaded)", {now_x({})}, {"p", "q", "never"}},
        {"the account is gone (signed out)", {}, {"p", "q", "never"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cs::FolderId> favourites = {cs::FolderId("p"), cs::FolderId("q"),
                                                cs::FolderId("never")};
        const bool dropped = drop_deleted_favourites(favourites, shown, c.now);
        std::vector<std::string> left;
        for (const cs::FolderId& f : favourites)
            left.push_back(f.str());
        EXPECT_EQ(left, c.left);
        // The answer must be true exactly when something was removed, that is, when fewer than the
        // 3 starting favourites are left.
        EXPECT_EQ(dropped, c.left.size() < 3);
    }
}

TEST(FolderTreeNodes, AnAccountOrFolderIdShownEarlierIsNotShownAgain) {
    // Row ids must be unique across the whole tree. f2 already stands under account a, so b skips
    // it, and f3, whose parent is then missing under b, moves up to the top of b. The second entry
    // for account a is left out whole, f4 included.
    std::vector<AccountFolders> accounts = {
        {"A", "", cs::AccountId("a"), {folder("f1"), folder("f2")}},
        {"", "b@example.org", cs::AccountId("b"), {folder("f2"), folder("f3", "f2")}},
        {"A again", "", cs::AccountId("a"), {folder("f4")}},
    };
    std::vector<FolderNode> nodes = folder_tree_nodes(accounts, {}, {}, "Favorites");
    EXPECT_EQ(shape(nodes), "konto:a+(f1 f2) konto:b+(f3)");
    // Account b has no name, so its address serves as the label.
    EXPECT_EQ(nodes[1].label, "b@example.org");
}

TEST(FolderTreeExpansion, RememberedStatesWinAtAnyDepthAndAnEmptyMapChangesNothing) {
    std::vector<AccountFolders> accounts = {
        {"A",
         "",
         cs::AccountId("a"),
         {folder("in", "", cs::FolderRole::Inbox), folder("p", "in"), folder("q", "p"),
          folder("r", "q")}}};
    std::vector<FolderNode> nodes = folder_tree_nodes(accounts, {}, {}, "Favorites");
    // Without remembered states only the account and the inbox are open.
    EXPECT_EQ(shape(nodes), "konto:a+(in+(p(q(r))))");
    apply_expanded_folders(nodes, {});
    EXPECT_EQ(shape(nodes), "konto:a+(in+(p(q(r))))");
    // Each remembered state applies to its own row alone: q opens although its ancestors in and
    // konto:a close, p keeps its default because the map does not mention it, and the entry for a
    // folder that is gone is ignored.
    apply_expanded_folders(
        nodes,
        {{"ordner:in", false}, {"ordner:q", true}, {"ordner:gone", true}, {"konto:a", false}});
    EXPECT_EQ(shape(nodes), "konto:a(in(p(q+(r))))");
    // The entries come out sorted by id, so the same folding gives the same list whatever order it
    // was recorded in.
    EXPECT_EQ(expanded_folder_entries({{"b", true}, {"a", false}, {"c", false}}),
              (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}, {"c", false}}));
}

TEST(FolderTreeBadges, DraftsJunkAndOutboxCountAllTheRestUnreadAndZeroShowsNothing) {
    using R = cs::FolderRole;
    // Sets both numbers, so each role shows which of the two it uses.
    auto counted = [](std::string id, R role, std::uint32_t unread, std::uint32_t total) {
        cs::Folder f = folder(std::move(id), "", role);
        f.unread = unread;
        f.total = total;
        return f;
    };
    const std::vector<cs::Folder> folders = {
        counted("drafts", R::Drafts, 0, 3), counted("inbox", R::Inbox, 4, 120),
        counted("own", R::Other, 0, 7),     counted("junk", R::Junk, 1, 5),
        counted("outbox", R::Outbox, 0, 0), counted("sent", R::Sent, 2, 9),
        counted("trash", R::Trash, 0, 11),
    };
    // The second number is the count shown; the first is 1 where that is the total and 0 where it
    // is the unread number. Junk has 1 unread of 5 and shows 5, the inbox has 4 unread of 120 and
    // shows 4. A zero count leaves the folder out, so own and trash are missing despite the mail
    // they hold.
    EXPECT_EQ(folder_badges(folders), (FolderBadges{{"ordner:drafts", {1, 3}},
                                                    {"ordner:inbox", {0, 4}},
                                                    {"ordner:junk", {1, 5}},
                                                    {"ordner:sent", {0, 2}}}));
    const FolderBadges badges = folder_badges(folders);
    // A favourite row finds the badge of its folder. konto:inbox finds none although a folder
    // called inbox has one, so the kind of row matters and not just the part after the colon.
    struct Case {
        const char* row;
        NavBadge badge;
    } rows[] = {
        {"ordner:drafts", NavBadge::count(3)},
        {"favorit:inbox", NavBadge::count(4)},
        {"ordner:own", {}},
        {"konto:inbox", {}},
        {"favoriten", {}},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(nav_badge(badges, c.row), c.badge);
    }
}

TEST(FolderTreeIcons, FoldersByRoleFavouritesLikeTheirFolderAccountsNone) {
    std::vector<AccountFolders> accounts = {{"A",
                                             "",
                                             cs::AccountId("a"),
                                             {folder("in", "", cs::FolderRole::Inbox),
                                              folder("j", "", cs::FolderRole::Junk), folder("p")}}};
    // Holds icons by folder, and a favourite row resolves to its folder before the lookup:
    // favorit:j gets the junk icon. A folder that is not in the accounts has no icon rather than a
    // default one.
    const FolderIcons icons = folder_icons(accounts);
    EXPECT_EQ(nav_icon(icons, "ordner:in"), AppIcon::Inbox);
    EXPECT_EQ(nav_icon(icons, "favorit:j"), AppIcon::ShieldAlert);
    EXPECT_EQ(nav_icon(icons, "ordner:p"), AppIcon::Folder);
    EXPECT_EQ(nav_icon(icons, "favoriten"), AppIcon::Star);
    EXPECT_EQ(nav_icon(icons, "konto:a"), std::nullopt);
    EXPECT_EQ(nav_icon(icons, "ordner:gone"), std::nullopt);
}

// What the module keeps beside its tree state, rebuilt the way the module rebuilds it: remember
// what the user expanded, build the nodes from the source, show them. Notifications of the tree
// state are counted; items are only ever replaced through a notify, so no notify means the items
// were not touched.
class TreeRebuild : public testing::TestWithParam<bool> {
protected:
    TreeRebuild() {
        english();
        // Subscribed before the first rebuild, so that one is counted too. The callback writes to
        // a member through this, which is why the subscription is kept as a member and ends with
        // the fixture.
        notified_sub = ui_kit::observe(tree, [this] { ++notified; });
    }

    // Answers whether the items were replaced.
    bool rebuild() {
        bool replaced = false;
        // Has to come before the nodes are built. It takes over the folding the user did in the
        // current tree state; done later, the fresh nodes would be built from outdated states and
        // undo it.
        remember_folder_expansion(tree.read(), expanded, shown);
        std::vector<FolderNode> fresh =
            folder_tree_nodes(folder_fixture::accounts_of(*source), favourites, expanded,
                              ostrel_i18n::tr("mail-folder-favorites"));
        tree.update([&](kit::TreeState& t, kit::TreeState::Context& ctx) {
            replaced = show_folder_tree(t, ctx, shown, std::move(fresh), expanded, current);
        });
        return replaced;
    }

    void select(std::string_view id) {
        tree.update([&](kit::TreeState& t, kit::TreeState::Context& ctx) {
            // The ASSERT leaves only the lambda, so the line after the update still runs when the
            // row is not found.
            ASSERT_TRUE(select_tree_item(t, ctx, id)) << id;
        });
        // Selecting may leave a scroll request behind. Taking it here means that a request found
        // later can only come from the rebuild being tested.
        tree.read().scroll.take_pending(); // as the list does when it lays out
    }

    void toggle(std::string_view id) {
        tree.update([&](kit::TreeState& t, kit::TreeState::Context& ctx) {
            // The index counts the rows shown at the moment, so a row inside a closed parent
            // cannot be toggled until that parent is open.
            std::optional<std::size_t> index = t.index_of(id);
            ASSERT_TRUE(index) << id;
            t.toggle_entry(*index, ctx);
        });
    }

    // The shown rows, indented by depth; the engine's own local outbox is left out.
    std::vector<std::string> visible() const {
        std::vector<std::string> out;
        // Depth 1 gives two blanks, so an open folder directly below its account reads "
        // ordner:a/projekte +".
        for (const kit::TreeEntry& e : tree.read().entries())
            if (!e.id.ends_with("/~postausgang"))
                out.push_back(std::string(e.depth * 2, ' ') + e.id + (e.expanded ? " +" : ""));
        return out;
    }

    // Declared first because the tree below is created through it; members are built in this order
    // and destroyed in reverse, so the app also goes last.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::shared_ptr<cs::MailStore> source =
        GetParam() ? two_sources::engine_source() : two_sources::memory_source();
    ui_kit::Handle<kit::TreeState> tree = app->make<kit::TreeState>();
    std::vector<FolderNode> shown;
    ExpandedFolders expanded;
    std::vector<cs::FolderId> favourites;
    // The folder the selection returns to when the selected row is gone or is not a folder.
    std::optional<cs::FolderId> current = cs::FolderId("a/inbox");
    int notified = 0;
    ui_kit::Subscription notified_sub;
};

TEST_P(TreeRebuild, AFreshTreeOpensAccountsAndInboxesOnly) {
    EXPECT_TRUE(rebuild());
    // projekte starts closed, so its child q1 is not listed. The inboxes carry no "+" because they
    // have no children here to unfold.
    EXPECT_EQ(visible(),
              (std::vector<std::string>{"konto:a +", "  ordner:a/inbox", "  ordner:a/trash",
                                        "  ordner:a/archive", "  ordner:a/projekte", "konto:b +",
                                        "  ordner:b/inbox"}));
    // Nothing was selected before, so the first rebuild selects the current folder.
    EXPECT_EQ(tree.read().selected_id(), "ordner:a/inbox");
}

TEST_P(TreeRebuild, AChangeOfUnreadCountsAloneLeavesTheTreeStateUntouched) {
    ASSERT_TRUE(rebuild());
    const std::vector<kit::TreeNode> before = tree.read().nodes();
    const FolderBadges badges_before = folder_badges(folder_fixture::accounts_of(*source));
    // The first rebuild has already notified, so the count is compared with this value and not
    // with zero.
    const int notifies = notified;

    // a/m1 is the only unread message in that inbox, so marking it read must make the badge
    // disappear, not drop to a shown zero.
    const std::vector<cs::MessageId> read = {cs::MessageId("a/m1")};
    source->set_unread(read, false);
    const std::vector<cs::MessageId> unread = {cs::MessageId("a/q1"), cs::MessageId("b/m1")};
    source->set_unread(unread, true);

    // The source has changed but the nodes have not, since counts are not part of them. Were they
    // part of them, each arriving message would replace the items.
    EXPECT_FALSE(rebuild());
    EXPECT_EQ(notified, notifies);
    EXPECT_EQ(tree.read().nodes(), before);
    const FolderBadges badges_after = folder_badges(folder_fixture::accounts_of(*source));
    EXPECT_NE(badges_after, badges_before);
    EXPECT_EQ(badges_after.at("ordner:b/inbox"), (FolderBadge{0, 1}));
    EXPECT_FALSE(badges_after.contains("ordner:a/inbox"));
}

TEST_P(TreeRebuild, RenamingTheSelectedFolderKeepsSelectionAndScrollOffset) {
    ASSERT_TRUE(rebuild());
    select("ordner:a/projekte");
    // An arbitrary offset that differs from the start position, so a reset during the rebuild
    // would be noticed.
    tree.read().scroll.set_offset(QPointF(0, -28));
    ASSERT_TRUE(source->rename_folder(cs::FolderId("a/projekte"), "Projekte 2026").has_value());

    // The new label makes the nodes differ, so here the items really are replaced. The selection
    // can survive because renaming leaves the folder's id as it was.
    EXPECT_TRUE(rebuild());
    EXPECT_EQ(tree.read().selected_id(), "ordner:a/projekte");
    EXPECT_EQ(tree.read().scroll.offset(), QPointF(0, -28));
    // No scroll request may be pending either; otherwise the next layout would move the list away
    // from the offset just kept.
    EXPECT_FALSE(tree.read().scroll.pending().has_value());
    EXPECT_EQ(tree.read().entries()[*tree.read().index_of("ordner:a/projekte")].label,
              "Projekte 2026");
}

TEST_P(TreeRebuild, RemovingTheSelectedFolderFallsBackToTheCurrentFolder) {
    ASSERT_TRUE(rebuild());
    // q1 becomes a row only once its parent is open, so this has to precede the selection.
    toggle("ordner:a/projekte");
    select("ordner:a/projekte/q1");
    ASSERT_TRUE(source->delete_folder(cs::FolderId("a/projekte/q1")).has_value());
    EXPECT_TRUE(rebuild());
    EXPECT_EQ(tree.read().selected_id(), "ordner:a/inbox");

    // The current folder gone too: nothing is selected until the module picks another.
    select("ordner:a/projekte");
    // The fallback itself is deleted now, so the rebuild must clear the selection instead of
    // leaving it on a row that no longer exists.
    current = cs::FolderId("a/projekte");
    ASSERT_TRUE(source->delete_folder(cs::FolderId("a/projekte")).has_value());
    EXPECT_TRUE(rebuild());
    EXPECT_EQ(tree.read().selected_id(), std::nullopt);
}

TEST_P(TreeRebuild, AnAccountRowGivesTheSelectionBackToTheCurrentFolder) {
    ASSERT_TRUE(rebuild());
    select("konto:b");
    // An account row is no folder, so the answer is the row to select again.
    EXPECT_EQ(reselect_after_event(tree.read(), current), "ordner:a/inbox");
    select("ordner:b/inbox");
    // No value means the selection may stay. b/inbox is not the current folder, yet it is a folder
    // row, and that is enough.
    EXPECT_EQ(reselect_after_event(tree.read(), current), std::nullopt);
}

TEST_P(TreeRebuild, ExpansionAndFavouritesSurviveARebuildAndARestart) {
    ASSERT_TRUE(rebuild());
    toggle("ordner:a/projekte");
    // Accounts start open, so this closes b. Together with opening projekte it covers both
    // departures from the default.
    toggle("konto:b");
    toggle_favourite(favourites, cs::FolderId("a/projekte/q1"));
    EXPECT_TRUE(rebuild());
    const std::vector<std::string> before = visible();
    EXPECT_EQ(before, (std::vector<std::string>{"favoriten +", "  favorit:a/projekte/q1",
                                                "konto:a +", "  ordner:a/inbox", "  ordner:a/trash",
                                                "  ordner:a/archive", "  ordner:a/projekte +",
                                                "    ordner:a/projekte/q1", "konto:b"}));
    // A rebuild with nothing changed keeps the items and the user's folding.
    EXPECT_FALSE(rebuild());
    EXPECT_EQ(visible(), before);

    // What the UI memory keeps (the favourites' ids, the folding), given to a new run over a
    // fresh tree state.
    std::vector<std::string> kept;
    for (const cs::FolderId& id : favourites)
        kept.push_back(id.str());
    const auto kept_expanded = expanded;
    // Stands for a restart: the new tree state knows no rows, and shown is cleared because it
    // describes the old one. The favourites pass through plain strings, as they do when stored.
    tree = app->make<kit::TreeState>();
    shown.clear();
    favourites = stored_favourites(kept);
    expanded = kept_expanded;
    EXPECT_TRUE(rebuild());
    EXPECT_EQ(visible(), before);
    // The remembering step ran over an empty tree during this rebuild and must not have wiped the
    // states handed in.
    EXPECT_EQ(expanded.at("ordner:a/projekte"), true);
    EXPECT_EQ(expanded.at("konto:b"), false);
}

TEST_P(TreeRebuild, ARememberedCollapsedInboxStaysCollapsed) {
    // The inbox needs a child before it can be open at all, and the folding under test would
    // otherwise have no effect.
    ASSERT_TRUE(source->create_folder(cs::AccountId("a"), cs::FolderId("a/inbox"), "Belege"));
    ASSERT_TRUE(rebuild());
    ASSERT_TRUE(tree.read().is_expanded("ordner:a/inbox"));
    toggle("ordner:a/inbox");
    EXPECT_FALSE(rebuild()); // folding alone does not replace the items
    EXPECT_FALSE(tree.read().is_expanded("ordner:a/inbox"));
    // Although nothing was replaced, the rebuild has still recorded the folding, because
    // remembering comes before the comparison.
    EXPECT_EQ(expanded.at("ordner:a/inbox"), false);
}

// false runs the tests on the memory source, true on the engine source.
INSTANTIATE_TEST_SUITE_P(Sources, TreeRebuild, testing::Values(false, true),
                         two_sources::source_name);

TEST(FolderMemory, StoredFavouritesDropEmptyIdsAndRepeatsInTheirOrder) {
    // The first occurrence decides the position, so the second "a" is dropped and the order stays
    // a, b.
    const std::vector<std::string> stored{"a", "", "b", "a"};
    EXPECT_EQ(stored_favourites(stored),
              (std::vector<cs::FolderId>{cs::FolderId("a"), cs::FolderId("b")}));
}

} // namespace
