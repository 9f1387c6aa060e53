// Folder rules and the folder commands of the in-memory store.

#include <gtest/gtest.h>
#include <ostrel_core/store/folders.hpp> // first on purpose: the header stands on its own
#include <store_fixture.hpp>
#include <test_support/expected.hpp>

namespace s = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;
using namespace store_fixture;
using test_support::FailsWith;
using Role = s::FolderRole;

namespace {

std::vector<std::string> texts(const std::vector<s::FolderId>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) {
        out.push_back(id.str());
    }
    return out;
}

std::string repeat(std::string_view chunk, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.append(chunk);
    }
    return out;
}

// inbox, trash (with "old" under it), outbox, "work" > "a" > "b", "private"; another account.
std::vector<s::Folder> tree() {
    return {
        folder("inbox", "Inbox", Role::Inbox),
        folder("trash", "Trash", Role::Trash),
        folder("outbox", "Outbox", Role::Outbox),
        folder("work", "Work", Role::Other),
        folder("a", "A", Role::Other, "acc", "work"),
        folder("b", "B", Role::Other, "acc", "a"),
        folder("private", "Private", Role::Other),
        folder("old", "Old", Role::Other, "acc", "trash"),
        folder("x-inbox", "Inbox", Role::Inbox, "other"),
        folder("x-own", "Own", Role::Other, "other"),
    };
}

} // namespace

TEST(FolderRules, NameTrimmedAndLimited) {
    const std::vector<s::Folder> none;
    EXPECT_EQ(s::validate_folder_name("  Projekte \t", none, std::nullopt).value_or(""),
              "Projekte");
    const std::string max = repeat("\xC3\xA4", 255); // 255 characters, 510 bytes
    EXPECT_EQ(s::validate_folder_name(max, none, std::nullopt).value_or(""), max);
    EXPECT_THAT(s::validate_folder_name(max + "a", none, std::nullopt),
                FailsWith(s::MailSourceError(e::InvalidFolderName{})));
    for (const char* bad : {"", "   ", "a/b", "a\tb", "a\x7F", "a\xC2\x85x", "\xC2\x9F", "\xFF"}) {
        EXPECT_THAT(s::validate_folder_name(bad, none, std::nullopt),
                    FailsWith(s::MailSourceError(e::InvalidFolderName{})))
            << bad;
    }
    // U+00A0 is trimmed as whitespace; U+00A1 is an ordinary character.
    EXPECT_EQ(s::validate_folder_name("\xC2\xA0\xC2\xA1\xC2\xA0", none, std::nullopt).value_or(""),
              "\xC2\xA1");
}

TEST(FolderRules, SiblingNamesCompareLowerCased) {
    const auto folders = tree();
    const auto siblings = s::folder_siblings(folders, "acc", std::nullopt);
    EXPECT_EQ(siblings.size(), 5u);
    EXPECT_THAT(s::validate_folder_name("WORK", siblings, std::nullopt),
                FailsWith(s::MailSourceError(e::FolderExists{})));
    EXPECT_THAT(s::check_folder_create(folders, "acc", std::nullopt, " inbox "),
                FailsWith(s::MailSourceError(e::FolderExists{})));
    // Another place, another account: no clash.
    EXPECT_TRUE(s::check_folder_create(folders, "acc", s::FolderId("work"), "Work"));
    EXPECT_TRUE(s::check_folder_create(folders, "other", std::nullopt, "Work"));
    // Full lower-casing, not only ASCII.
    std::vector<s::Folder> umlaut{folder("u", "ÄRGER", Role::Other)};
    EXPECT_THAT(s::check_folder_create(umlaut, "acc", std::nullopt, "ärger"),
                FailsWith(s::MailSourceError(e::FolderExists{})));
}

TEST(FolderRules, Create) {
    const auto folders = tree();
    EXPECT_THAT(s::check_folder_create(folders, "acc", s::FolderId("nope"), "x"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    EXPECT_THAT(s::check_folder_create(folders, "acc", s::FolderId("outbox"), "x"),
                FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(s::check_folder_create(folders, "acc", s::FolderId("x-own"), "x"),
                FailsWith(s::MailSourceError(e::InvalidMove{})));
    // The parent is checked before the name.
    EXPECT_THAT(s::check_folder_create(folders, "acc", s::FolderId("nope"), ""),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    EXPECT_TRUE(s::check_folder_create(folders, "acc", s::FolderId("inbox"), "Sub"));
}

TEST(FolderRules, Rename) {
    const auto folders = tree();
    EXPECT_EQ(s::check_folder_rename(folders, "work", "work").value_or(""), "work");
    EXPECT_THAT(s::check_folder_rename(folders, "work", "private"),
                FailsWith(s::MailSourceError(e::FolderExists{})));
    EXPECT_THAT(s::check_folder_rename(folders, "inbox", "Post"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"inbox"})));
    EXPECT_THAT(s::check_folder_rename(folders, "nope", "Post"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
}

TEST(FolderRules, Move) {
    const auto folders = tree();
    const auto move = [&](const char* f, std::optional<s::FolderId> parent) {
        return s::check_folder_move(folders, f, parent);
    };
    EXPECT_TRUE(move("a", std::nullopt));
    EXPECT_TRUE(move("b", s::FolderId("private")));
    EXPECT_THAT(move("work", s::FolderId("b")), FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(move("work", s::FolderId("work")), FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(move("work", s::FolderId("outbox")),
                FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(move("work", s::FolderId("x-own")),
                FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(move("work", s::FolderId("nope")),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    EXPECT_THAT(move("inbox", std::nullopt),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"inbox"})));
    EXPECT_THAT(move("nope", std::nullopt),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));

    auto clash = folders;
    clash.push_back(folder("second-a", "a", Role::Other));
    EXPECT_THAT(s::check_folder_move(clash, "a", std::nullopt),
                FailsWith(s::MailSourceError(e::FolderExists{})));
}

TEST(FolderRules, RoleFolderInSubtreeIsProtected) {
    auto folders = tree();
    folders.push_back(folder("sent", "Sent", Role::Sent, "acc", "b"));
    EXPECT_THAT(s::check_folder_move(folders, "work", s::FolderId("private")),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"work"})));
    EXPECT_THAT(s::check_folder_changeable(folders, "a"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"a"})));
    EXPECT_TRUE(s::check_folder_rename(folders, "work", "Arbeit")); // renaming moves nothing
    EXPECT_TRUE(s::check_folder_changeable(folders, "private"));
    EXPECT_THAT(s::check_folder_changeable(folders, "sent"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"sent"})));
}

TEST(FolderRules, SubtreeAndTrash) {
    auto folders = tree();
    EXPECT_EQ(texts(s::folder_subtree(folders, "work")),
              (std::vector<std::string>{"work", "a", "b"}));
    EXPECT_EQ(texts(s::folder_subtree(folders, "private")), (std::vector<std::string>{"private"}));
    EXPECT_EQ(texts(s::folder_subtree(folders, "nope")), (std::vector<std::string>{"nope"}));
    // A parent cycle ends.
    std::vector<s::Folder> cycle{folder("p", "P", Role::Other, "acc", "q"),
                                 folder("q", "Q", Role::Other, "acc", "p")};
    EXPECT_EQ(texts(s::folder_subtree(cycle, "p")), (std::vector<std::string>{"p", "q"}));
    EXPECT_TRUE(s::folder_in_trash(folders, "trash"));
    EXPECT_TRUE(s::folder_in_trash(folders, "old"));
    EXPECT_FALSE(s::folder_in_trash(folders, "work"));
    EXPECT_FALSE(s::folder_in_trash(folders, "nope"));
}

// ---- store folder commands ----

TEST(FolderCommands, CreateRenameMove) {
    auto store = mailbox();
    EXPECT_THAT(store->create_folder("nobody", std::nullopt, "x"),
                FailsWith(s::MailSourceError(e::UnknownAccount{"nobody"})));
    EXPECT_THAT(store->create_folder("acc", s::FolderId("nope"), "x"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    const auto id = store->create_folder("acc", std::nullopt, "  Projekte  ");
    ASSERT_TRUE(id);
    auto made = store->folder(*id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Projekte");
    EXPECT_EQ(made->role, Role::Other);
    EXPECT_EQ(made->total, 0u);
    EXPECT_EQ(store->folders("acc").back().id, *id); // appended, never sorted

    EXPECT_EQ(store->create_folder("acc", std::nullopt, repeat("x", 255)).has_value(), true);
    EXPECT_THAT(store->create_folder("acc", std::nullopt, repeat("y", 256)),
                FailsWith(s::MailSourceError(e::InvalidFolderName{})));

    EXPECT_TRUE(store->rename_folder(*id, "PROJEKTE"));
    EXPECT_EQ(store->folder(*id)->name, "PROJEKTE");
    EXPECT_THAT(store->rename_folder("inbox", "x"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"inbox"})));

    const auto child = store->create_folder("acc", *id, "Kind");
    ASSERT_TRUE(child);
    EXPECT_THAT(store->move_folder(*id, *child), FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_TRUE(store->move_folder(*child, std::nullopt));
    EXPECT_FALSE(store->folder(*child)->parent);
    EXPECT_TRUE(store->move_folder(*child, s::FolderId("inbox")));
    EXPECT_EQ(store->folder(*child)->parent, std::optional<s::FolderId>("inbox"));
}

TEST(FolderCommands, DeleteOutsideTrashMovesMailThere) {
    auto store = mailbox();
    store->insert_folder(folder("work", "Work", Role::Other));
    store->insert_folder(folder("a", "A", Role::Other, "acc", "work"));
    store->insert_folder(folder("b", "B", Role::Other, "acc", "a"));
    store->insert_message(message("w1", "work", 1, true), {});
    store->insert_message(message("a1", "a", 2), {});
    store->insert_message(message("b1", "b", 3), {});
    const auto trash_list = store->message_list("trash");

    EXPECT_EQ(store->delete_folder("work"), s::R<bool>(false));
    for (const char* id : {"work", "a", "b"}) {
        EXPECT_FALSE(store->folder(id)) << id;
    }
    for (const char* id : {"w1", "a1", "b1"}) {
        EXPECT_EQ(store->message(id)->folder, "trash") << id;
    }
    EXPECT_EQ(store->folder("trash")->total, 3u);
    EXPECT_EQ(store->folder("trash")->unread, 1u);
    EXPECT_TRUE(trash_list->empty());
    EXPECT_EQ(store->message_list("trash")->size(), 3u);
}

TEST(FolderCommands, DeleteInsideTrashDeletesForGood) {
    auto store = mailbox();
    store->insert_folder(folder("work", "Work", Role::Other));
    store->insert_folder(folder("a", "A", Role::Other, "acc", "work"));
    store->insert_message(message("w1", "work", 1), {});
    store->insert_message(message("a1", "a", 2), {});
    ASSERT_TRUE(store->move_folder("work", s::FolderId("trash")));
    EXPECT_EQ(store->delete_folder("work"), s::R<bool>(true));
    EXPECT_FALSE(store->folder("work"));
    EXPECT_FALSE(store->folder("a"));
    EXPECT_FALSE(store->message("w1"));
    EXPECT_FALSE(store->body("a1"));
    EXPECT_EQ(store->folder("trash")->total, 0u);
}

TEST(FolderCommands, DeleteRefusals) {
    auto store = mailbox();
    EXPECT_THAT(store->delete_folder("nope"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    EXPECT_THAT(store->delete_folder("inbox"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"inbox"})));

    // A folder holding a role folder in its subtree would take it along.
    store->insert_folder(folder("work", "Work", Role::Other));
    store->insert_folder(folder("a", "A", Role::Other, "acc", "work"));
    store->insert_folder(folder("arch2", "Archiv", Role::Archive, "acc", "a"));
    EXPECT_THAT(store->delete_folder("work"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"work"})));
    EXPECT_THAT(store->move_folder("work", s::FolderId("inbox")),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"work"})));
    EXPECT_TRUE(store->folder("arch2"));

    s::Store bare;
    bare.insert_account({"A", "", "acc"});
    bare.insert_folder(folder("own", "Own", Role::Other));
    bare.insert_message(message("o1", "own", 1), {});
    EXPECT_THAT(bare.delete_folder("own"),
                FailsWith(s::MailSourceError(e::MissingFolder{"acc", Role::Trash})));
    EXPECT_TRUE(bare.folder("own"));
    EXPECT_EQ(bare.message("o1")->folder, "own");
}

TEST(FolderCommands, MarkReadAndEmpty) {
    auto store = mailbox();
    store->insert_folder(folder("sub", "Sub", Role::Other, "acc", "junk"));
    store->insert_message(message("j1", "junk", 1, true), {});
    store->insert_message(message("s1", "sub", 2, true), {});
    store->insert_message(message("i3", "inbox", 3, true), {});

    EXPECT_THAT(store->mark_folder_read("nope"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    EXPECT_TRUE(store->mark_folder_read("inbox"));
    EXPECT_EQ(store->folder("inbox")->unread, 0u);
    EXPECT_TRUE(store->message("j1")->unread);

    EXPECT_THAT(store->empty_folder("inbox"),
                FailsWith(s::MailSourceError(e::ProtectedFolder{"inbox"})));
    EXPECT_THAT(store->empty_folder("nope"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nope"})));
    EXPECT_TRUE(store->empty_folder("junk"));
    EXPECT_FALSE(store->message("j1"));
    EXPECT_TRUE(store->message("s1")); // subfolders are not emptied
    EXPECT_EQ(store->folder("junk")->total, 0u);
    EXPECT_TRUE(store->empty_folder("trash"));
}
