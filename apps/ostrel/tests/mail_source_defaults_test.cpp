/*
 * Checks how an engine-backed mail store finds accounts and folders by role, archives and trashes
 * messages, and how its handle passes events to listeners. The fixture fills one handle through a
 * change object, and the store reads that same handle, so a test proves a move by asking for the
 * message's folder again. Refused calls are compared as whole error values, including the account,
 * role or message id they carry.
 */
#include <gtest/gtest.h>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <string>
#include <vector>

namespace {

namespace client = ostrel_jmap::client;
namespace model = ostrel_jmap::model;
namespace store = ostrel_core::store;
namespace event = ostrel_jmap::sync::engine_event;

// The id is cut at its first slash: "a/trash" gives account "a" and name "trash", while the folder
// id stays whole. Without a slash, find returns npos, and since npos + 1 wraps to 0, both account
// and name become the full id.
model::FolderEntry entry(const std::string& id, model::FolderRole role, std::uint32_t sort) {
    model::FolderEntry e;
    e.folder.id = model::Id(id);
    e.folder.account = model::Id(id.substr(0, id.find('/')));
    e.folder.role = role;
    e.folder.name = id.substr(id.find('/') + 1);
    e.sort_order = sort;
    e.rights = model::FolderRights{true, true, true, true, true};
    return e;
}

// Drops the success value, so results with any T fit one table column; nullopt means the call
// succeeded.
template <class T> std::optional<store::MailSourceError> error_of(const store::R<T>& result) {
    if (result) {
        return std::nullopt;
    }
    return result.error();
}

// Every message gets the same date, so a test built on this helper cannot rely on date order.
model::Message message(const std::string& id, const std::string& folder) {
    model::Message m;
    m.id = model::Id(id);
    m.folder = model::Id(folder);
    m.date = model::Instant{1000, 0};
    m.subject = id;
    return m;
}

// Account "a" with two Archive folders and a Trash, account "b" with an Inbox only, listed twice
// so that the first entry can be told from the last; the engine does not override the defaults,
// so they are what the mail module gets from it.
class MailSourceDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        auto e = handle->change();
        // The Archive folders arrive with sort order 2 before 1, so arrival order and sort order
        // name different first folders.
        e->apply_folder_list(model::Id("a"), "fs1",
                             {entry("a/inbox", model::FolderRole::Inbox, 0),
                              entry("a/archiv-zwei", model::FolderRole::Archive, 2),
                              entry("a/archiv-eins", model::FolderRole::Archive, 1),
                              entry("a/trash", model::FolderRole::Trash, 3)});
        e->apply_folder_list(model::Id("b"), "fs2",
                             {entry("b/inbox", model::FolderRole::Inbox, 0)});
        e->store_server_message(message("a/1", "a/inbox"));
        e->store_server_message(message("a/2", "a/trash"));
        e->store_server_message(message("b/1", "b/inbox"));
    }
    // Dereferences the lookup unchecked, so the id must belong to a message that is still stored.
    std::string folder_of(const std::string& id) const {
        return std::string(mail.message(store::MessageId(id))->folder.view());
    }

    // Must stay declared before mail: members are initialised in declaration order, and mail is
    // built from this handle.
    std::shared_ptr<client::Handle> handle = std::make_shared<client::Handle>(
        std::vector<store::Account>{{"Anna", "anna@example.org", "a"},
                                    {"Bert", "bert@example.org", "b"},
                                    {"Bertha", "bertha@example.org", "b"}});
    client::EngineMailStore mail{handle};
};

TEST_F(MailSourceDefaultsTest, AccountAndFolderByRoleTakeTheFirstInListOrder) {
    ASSERT_TRUE(mail.account("b"));
    EXPECT_EQ(mail.account("b")->email, "bert@example.org");
    EXPECT_FALSE(mail.account("c"));

    // The expected folder is read from the account's own listing instead of being spelled out,
    // which ties the role lookup to whatever order folders() gives.
    std::string first_archive;
    for (const store::Folder& f : mail.folders("a")) {
        if (f.role == store::FolderRole::Archive) {
            first_archive = std::string(f.id.view());
            break;
        }
    }
    ASSERT_FALSE(first_archive.empty());
    const auto archive = mail.folder_with_role("a", store::FolderRole::Archive);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->id.view(), first_archive);
    EXPECT_FALSE(mail.folder_with_role("b", store::FolderRole::Trash));
    EXPECT_FALSE(mail.folder_with_role("c", store::FolderRole::Inbox));
}

TEST_F(MailSourceDefaultsTest, TrashAndArchiveGoThroughTheRoleFolderOfTheMessagesAccount) {
    const auto archive = mail.folder_with_role("a", store::FolderRole::Archive);
    ASSERT_TRUE(archive);
    // The steps build on each other: a/1 goes from the inbox to the Archive folder here, and from
    // there to the Trash below.
    ASSERT_TRUE(mail.archive_message("a/1").has_value());
    EXPECT_EQ(folder_of("a/1"), archive->id.view());

    const auto moved = mail.trash_message("a/1");
    ASSERT_TRUE(moved.has_value());
    // The value tells the two outcomes apart: false for a message moved to the Trash, true for
    // a/2, which already lay there and is deleted.
    EXPECT_FALSE(*moved);
    EXPECT_EQ(folder_of("a/1"), "a/trash");

    const auto deleted = mail.trash_message("a/2");
    ASSERT_TRUE(deleted.has_value());
    EXPECT_TRUE(*deleted);

    struct Case {
        const char* name;
        std::optional<store::MailSourceError> result;
        store::MailSourceError error;
    };
    // The calls run while this list is built, row by row, so all three refusals have happened
    // before the loop compares them.
    const std::vector<Case> refusals = {
        {"no Archive in b", error_of(mail.archive_message("b/1")),
         store::mail_error::MissingFolder{"b", store::FolderRole::Archive}},
        {"no Trash in b", error_of(mail.trash_message("b/1")),
         store::mail_error::MissingFolder{"b", store::FolderRole::Trash}},
        {"unknown message", error_of(mail.archive_message("x/1")),
         store::mail_error::UnknownMessage{"x/1"}},
    };
    for (const Case& c : refusals) {
        // An empty optional never equals a value, so a call that wrongly succeeds fails here as
        // well.
        EXPECT_EQ(c.result, c.error) << c.name;
    }
    EXPECT_EQ(folder_of("b/1"), "b/inbox");
}

TEST_F(MailSourceDefaultsTest, EveryRegisteredListenerHearsEachEventInTurn) {
    std::vector<std::string> heard;
    handle->add_event_listener([&](const ostrel_jmap::sync::EngineEvent& e) {
        heard.push_back(std::holds_alternative<event::FoldersChanged>(e) ? "1:folders" : "1:other");
    });
    handle->add_event_listener([&](const ostrel_jmap::sync::EngineEvent& e) {
        heard.push_back(std::holds_alternative<event::FoldersChanged>(e) ? "2:folders" : "2:other");
    });
    handle->broadcast(event::FoldersChanged{});
    handle->broadcast(event::MessagesChanged{});
    // Nothing waits before this check, so broadcast has to reach both listeners before it returns.
    // The order is by event first, then by registration.
    EXPECT_EQ(heard, (std::vector<std::string>{"1:folders", "2:folders", "1:other", "2:other"}));
}

} // namespace
