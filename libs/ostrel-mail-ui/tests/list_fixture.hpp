#pragma once

// A mailbox for the message list's tests, in both implementations of the mail source: account
// "a" with an Inbox of 40 messages (three hours apart, newest first, the newest an hour before
// the given moment), Drafts and an empty Archive; account "b" with an Inbox and Drafts holding
// one draft. In the Inbox every tenth message has an attachment, every tenth another a
// category; even ones are unread, every fifth flagged, every tenth a third one high importance.

#include <chrono>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <string>
#include <two_sources.hpp>
#include <vector>

namespace list_fixture {

namespace cs = ostrel_core::store;

inline constexpr int kInbox = 40;

inline std::string inbox_id(int i) {
    return (i < 10 ? "a/m0" : "a/m") + std::to_string(i);
}

inline std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline std::vector<cs::Folder> folders() {
    using two_sources::folder;
    return {folder("a/inbox", cs::FolderRole::Inbox), folder("a/drafts", cs::FolderRole::Drafts),
            folder("a/archive", cs::FolderRole::Archive), folder("b/inbox", cs::FolderRole::Inbox),
            folder("b/drafts", cs::FolderRole::Drafts)};
}

inline std::vector<cs::Message> messages(std::int64_t now) {
    std::vector<cs::Message> all;
    for (int i = 0; i < kInbox; ++i) {
        cs::Message m = two_sources::message(inbox_id(i), "a/inbox", now - 3600 - i * 3 * 3600);
        m.preview = "Vorschau " + std::to_string(i);
        m.unread = i % 2 == 0;
        m.flagged = i % 5 == 0;
        m.has_attachment = i % 10 == 3;
        if (i % 10 == 7)
            m.categories = {"projekt"};
        if (i % 10 == 5)
            m.importance = cs::Importance::High;
        all.push_back(std::move(m));
    }
    all.push_back(two_sources::message("b/d1", "b/drafts", now - 600));
    return all;
}

inline std::shared_ptr<cs::MailStore> memory_source(std::int64_t now) {
    auto store = std::make_shared<cs::Store>();
    for (const cs::Account& a : two_sources::accounts())
        store->insert_account(a);
    for (const cs::Folder& f : folders())
        store->insert_folder(f);
    for (const cs::Message& m : messages(now))
        store->insert_message(m, {});
    return store;
}

inline std::shared_ptr<cs::MailStore> engine_source(std::int64_t now) {
    auto handle = std::make_shared<ostrel_jmap::client::Handle>(two_sources::accounts());
    {
        auto engine = handle->change();
        const std::vector<cs::Message> all = messages(now);
        for (const cs::Account& a : two_sources::accounts()) {
            std::vector<ostrel_jmap::model::FolderEntry> entries;
            for (const cs::Folder& f : folders()) {
                if (f.account != a.id)
                    continue;
                ostrel_jmap::model::FolderEntry entry;
                entry.folder = f;
                for (const cs::Message& m : all)
                    if (m.folder == f.id) {
                        ++entry.folder.total;
                        entry.folder.unread += m.unread ? 1 : 0;
                    }
                entry.rights = ostrel_jmap::model::FolderRights{true, true, true, true, true};
                entries.push_back(entry);
            }
            engine->apply_folder_list(a.id, "s-" + a.id.str(), entries);
        }
        for (const cs::Message& m : all)
            engine->store_server_message(m);
    }
    return std::make_shared<ostrel_jmap::client::EngineMailStore>(handle);
}

} // namespace list_fixture
