/*
 * One fixed data set is loaded into two implementations of cs::MailStore, so that a test sees the
 * same mail through either. The record builders derive most fields from the id strings, and
 * accounts(), folders() and messages() assemble the set from them. Both source builders read these
 * same lists, load accounts and folders before messages, and return a new store on each call.
 * BothSources picks the builder by its parameter, and the helpers at the end turn ids and messages
 * into lists that matchers can compare.
 */
#pragma once

// The same mail in both implementations of the mail source, for tests that must hold for each:
// the in-memory store and the source over the mail engine (no server; its changes stay local).
// Account "a" (Anna): Inbox, Trash, Archive, Projekte and Projekte/Q1 nested below it. Account
// "b" (Bert): an Inbox and nothing else, so it has no Trash and no Archive.

#include <gtest/gtest.h>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <string>
#include <vector>

namespace two_sources {

namespace cs = ostrel_core::store;

// The account is the text before the first slash and the name the text after the last:
// "a/projekte/q1" gives account "a" and name "q1". The parent isn't derived from the id, so a
// nested folder has to pass it.
inline cs::Folder folder(std::string id, cs::FolderRole role, std::string parent = "") {
    cs::Folder f;
    f.id = cs::FolderId(id);
    f.account = cs::AccountId(id.substr(0, id.find('/')));
    f.name = id.substr(id.rfind('/') + 1);
    f.role = role;
    if (!parent.empty()) {
        f.parent = cs::FolderId(parent);
    }
    return f;
}

inline cs::Message message(std::string id, std::string folder, std::int64_t seconds) {
    cs::Message m;
    m.id = cs::MessageId(std::move(id));
    m.folder = cs::FolderId(std::move(folder));
    m.date = cs::Instant{seconds, 0};
    // Reads m.id because the parameter id has already been moved from. The id thus becomes part of
    // the subject, which lets a search for "q1" find "Betreff a/q1".
    m.subject = "Betreff " + m.id.str();
    m.from = ostrel_core::Address{"carla@example.org", "Carla"};
    return m;
}

inline const std::vector<cs::Account>& accounts() {
    static const std::vector<cs::Account> all = {{"Anna", "anna@example.org", cs::AccountId("a")},
                                                 {"Bert", "bert@example.org", cs::AccountId("b")}};
    return all;
}

inline const std::vector<cs::Folder>& folders() {
    // A parent stands before its child, and both stores receive the folders in this order.
    static const std::vector<cs::Folder> all = {
        folder("a/inbox", cs::FolderRole::Inbox),
        folder("a/trash", cs::FolderRole::Trash),
        folder("a/archive", cs::FolderRole::Archive),
        folder("a/projekte", cs::FolderRole::Other),
        folder("a/projekte/q1", cs::FolderRole::Other, "a/projekte"),
        folder("b/inbox", cs::FolderRole::Inbox)};
    return all;
}

// Newest first within each folder.
inline std::vector<cs::Message> messages() {
    std::vector<cs::Message> all = {
        message("a/m1", "a/inbox", 500),   message("a/m2", "a/inbox", 400),
        message("a/m3", "a/inbox", 300),   message("a/t1", "a/trash", 200),
        message("a/r1", "a/archive", 150), message("a/q1", "a/projekte/q1", 100),
        message("b/m1", "b/inbox", 50)};
    // The marks go by position, so reordering the list above would move them: a/m1 is unread, a/m2
    // flagged, and a/m3 has both an attachment and high importance.
    all[0].unread = true;
    all[1].flagged = true;
    all[2].has_attachment = true;
    all[2].importance = cs::Importance::High;
    return all;
}

inline std::shared_ptr<cs::MailStore> memory_source() {
    auto store = std::make_shared<cs::Store>();
    for (const cs::Account& a : accounts()) {
        store->insert_account(a);
    }
    for (const cs::Folder& f : folders()) {
        store->insert_folder(f);
    }
    for (const cs::Message& m : messages()) {
        store->insert_message(m, {});
    }
    return store;
}

inline std::shared_ptr<cs::MailStore> engine_source() {
    auto handle = std::make_shared<ostrel_jmap::client::Handle>(accounts());
    {
        // The inner block ends the life of this object before the handle is passed to the mail
        // store below.
        auto engine = handle->change();
        const std::vector<cs::Message> all = messages();
        for (const cs::Account& a : accounts()) {
            std::vector<ostrel_jmap::model::FolderEntry> entries;
            for (const cs::Folder& f : folders()) {
                if (f.account != a.id) {
                    continue;
                }
                ostrel_jmap::model::FolderEntry entry;
                entry.folder = f;
                for (const cs::Message& m : all) {
                    if (m.folder == f.id) {
                        // The counters come from the message list rather than being written by
                        // hand; for a/inbox they end at total 3 and unread 1.
                        ++entry.folder.total;
                        entry.folder.unread += m.unread ? 1 : 0;
                    }
                }
                entry.rights = ostrel_jmap::model::FolderRights{true, true, true, true, true};
                entries.push_back(entry);
            }
            // Each account gets its own folder list and state text, "s-a" and "s-b". All lists are
            // applied before the first message is stored, so every message finds its folder known.
            engine->apply_folder_list(a.id, "s-" + a.id.str(), entries);
        }
        for (const cs::Message& m : all) {
            engine->store_server_message(m);
        }
    }
    return std::make_shared<ostrel_jmap::client::EngineMailStore>(handle);
}

// Parameter true: the engine source.
class BothSources : public testing::TestWithParam<bool> {
protected:
    // GoogleTest constructs a new fixture for each test, so changes made by one test never reach
    // the next.
    std::shared_ptr<cs::MailStore> source = GetParam() ? engine_source() : memory_source();
};

// Becomes the suffix of the test name, which GoogleTest restricts to letters, digits and
// underscores.
inline std::string source_name(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Engine" : "Memory";
}

inline std::vector<cs::MessageId> ids(std::initializer_list<const char*> texts) {
    std::vector<cs::MessageId> out;
    for (const char* t : texts) {
        out.emplace_back(t);
    }
    return out;
}

// Keeps the order of the list, so a matcher on the result also checks the sorting.
inline std::vector<std::string> texts(const std::vector<cs::Message>& list) {
    std::vector<std::string> out;
    for (const cs::Message& m : list) {
        out.push_back(m.id.str());
    }
    return out;
}

} // namespace two_sources
