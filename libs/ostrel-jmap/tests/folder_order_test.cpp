// Folder list order.

#include <gtest/gtest.h>
#include <ostrel_jmap/sync/folder_order.hpp>

namespace m = ostrel_jmap::model;
namespace s = ostrel_jmap::sync;

namespace {

m::FolderEntry entry(const char* id, const char* account, const char* name, m::FolderRole role,
                     std::uint32_t sort_order = 0) {
    m::FolderEntry e;
    e.folder.id = id;
    e.folder.account = account;
    e.folder.name = name;
    e.folder.role = role;
    e.sort_order = sort_order;
    return e;
}

std::vector<std::string> sorted_ids(std::vector<m::FolderEntry> entries,
                                    const std::vector<m::Identity>& accounts) {
    s::sort_folder_entries(accounts, entries);
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.folder.id.str());
    }
    return out;
}

const std::vector<m::Identity> two_accounts = {{"A", "a@x", "a"}, {"B", "b@x", "b"}};

} // namespace

TEST(FolderOrder, AccountsFirst) {
    EXPECT_EQ(sorted_ids({entry("b1", "b", "Inbox", m::FolderRole::Inbox),
                          entry("a9", "a", "zzz", m::FolderRole::Other, 9)},
                         two_accounts),
              (std::vector<std::string>{"a9", "b1"}));
}

TEST(FolderOrder, SortOrderBeforeRole) {
    EXPECT_EQ(sorted_ids({entry("in", "a", "Posteingang", m::FolderRole::Inbox, 2),
                          entry("x", "a", "X", m::FolderRole::Other, 1)},
                         two_accounts),
              (std::vector<std::string>{"x", "in"}));
}

TEST(FolderOrder, RoleRanksWithEqualSortOrder) {
    using R = m::FolderRole;
    EXPECT_EQ(sorted_ids({entry("o", "a", "a", R::Other), entry("j", "a", "j", R::Junk),
                          entry("ar", "a", "ar", R::Archive), entry("t", "a", "t", R::Trash),
                          entry("ob", "a", "ob", R::Outbox), entry("s", "a", "s", R::Sent),
                          entry("d", "a", "d", R::Drafts), entry("i", "a", "i", R::Inbox)},
                         two_accounts),
              (std::vector<std::string>{"i", "d", "s", "ob", "t", "ar", "j", "o"}));
    EXPECT_EQ(s::role_rank(R::Outbox), 3);
    EXPECT_EQ(s::role_rank(R::Other), 7);
}

TEST(FolderOrder, NamesLowerCasedByteWisePrefixFirst) {
    using R = m::FolderRole;
    EXPECT_EQ(sorted_ids({entry("c", "a", "cc", R::Other), entry("B", "a", "Ba", R::Other),
                          entry("a", "a", "ab", R::Other), entry("pre", "a", "a", R::Other),
                          entry("u", "a",
                                "\xC3\x9C"
                                "ber",
                                R::Other)},
                         two_accounts),
              (std::vector<std::string>{"pre", "a", "B", "c", "u"}));
    const auto key = s::folder_sort_key(two_accounts,
                                        entry("x", "a",
                                              "\xC3\x9C"
                                              "BER",
                                              R::Other),
                                        4);
    EXPECT_EQ(key.name, "\xC3\xBC"
                        "ber");
    EXPECT_EQ(key.position, 4u);
    EXPECT_EQ(key.account_position, 0u);
}

TEST(FolderOrder, NamesDifferingOnlyInCaseKeepTheirOrder) {
    using R = m::FolderRole;
    EXPECT_EQ(sorted_ids({entry("2", "a", "Post", R::Other), entry("1", "a", "post", R::Other)},
                         two_accounts),
              (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(sorted_ids({entry("1", "a", "post", R::Other), entry("2", "a", "Post", R::Other)},
                         two_accounts),
              (std::vector<std::string>{"1", "2"}));
}

TEST(FolderOrder, UnknownAccountSortsLast) {
    using R = m::FolderRole;
    EXPECT_EQ(sorted_ids({entry("g", "gone", "Inbox", R::Inbox), entry("b", "b", "z", R::Other, 99),
                          entry("a", "a", "z", R::Other, 99)},
                         two_accounts),
              (std::vector<std::string>{"a", "b", "g"}));
    EXPECT_EQ(
        s::folder_sort_key(two_accounts, entry("g", "gone", "x", R::Inbox), 0).account_position,
        std::numeric_limits<std::uint64_t>::max());
}

TEST(FolderOrder, CoreAccountsGiveTheSameKeys) {
    const std::vector<m::Account> accounts = {{"A", "a@x", "a"}, {"B", "b@x", "b"}};
    const auto e = entry("x", "b", "X", m::FolderRole::Sent, 3);
    EXPECT_EQ(s::folder_sort_key(accounts, e, 1), s::folder_sort_key(two_accounts, e, 1));
}
