#pragma once

// Shared builders for the in-memory store tests.

#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <string>
#include <vector>

namespace store_fixture {

namespace s = ostrel_core::store;

inline s::Message message(std::string id, std::string folder, std::int64_t seconds,
                          bool unread = false, std::string subject = "") {
    s::Message m;
    m.id = s::MessageId(std::move(id));
    m.folder = s::FolderId(std::move(folder));
    m.date = s::Instant{seconds, 0};
    m.unread = unread;
    m.subject = std::move(subject);
    m.from = ostrel_core::Address{"sender@example.com", "Sender"};
    return m;
}

inline s::Folder folder(std::string id, std::string name, s::FolderRole role,
                        std::string account = "acc",
                        std::optional<std::string> parent = std::nullopt) {
    s::Folder f;
    f.id = s::FolderId(std::move(id));
    f.name = std::move(name);
    f.role = role;
    f.account = s::AccountId(std::move(account));
    if (parent) {
        f.parent = s::FolderId(std::move(*parent));
    }
    return f;
}

// One account "acc" (address me@example.com) with a folder of every role and a few messages:
// m1 (unread) and m2 in the Inbox, d1 in Drafts.
inline std::shared_ptr<s::Store> mailbox(std::uint64_t max_send_delay = 0) {
    auto store = std::make_shared<s::Store>();
    store->insert_account(s::Account{"Me", "me@example.com", "acc"});
    using R = s::FolderRole;
    store->insert_folder(folder("inbox", "Inbox", R::Inbox));
    store->insert_folder(folder("drafts", "Drafts", R::Drafts));
    store->insert_folder(folder("sent", "Sent", R::Sent));
    store->insert_folder(folder("trash", "Trash", R::Trash));
    store->insert_folder(folder("archive", "Archive", R::Archive));
    store->insert_folder(folder("junk", "Junk", R::Junk));
    store->insert_folder(folder("outbox", "Outbox", R::Outbox));
    store->insert_message(message("m1", "inbox", 1000, true, "Rechnung März"), {});
    store->insert_message(message("m2", "inbox", 2000, false, "Hello"), {});
    store->insert_message(message("d1", "drafts", 1500, false, "Draft"), {});
    s::AccountLimits limits;
    limits.max_send_delay = max_send_delay;
    store->set_limits(limits);
    return store;
}

inline s::Draft draft_to(std::string address) {
    s::Draft d;
    d.account = "acc";
    d.to.push_back(ostrel_core::Address{std::move(address), std::nullopt});
    d.subject = "Subject";
    d.text = "Body text";
    d.html = "<p>Body text</p>";
    return d;
}

inline std::vector<std::string> ids_of(const std::vector<s::Message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) {
        out.push_back(m.id.str());
    }
    return out;
}

} // namespace store_fixture
