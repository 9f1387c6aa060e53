/*
 * Builds an engine the way the tests need it: accounts first, then one folder list per account,
 * then the messages one by one, so that a message's folder can already be there when it arrives.
 * Ids have the form account/rest, and tests rely on that form when they look things up. The lookup
 * helpers read the engine's state after an operation, while ok and refused build the two outcomes
 * a test feeds to apply_replay_result.
 */
#pragma once

// A small mail account for the engine tests: account "a" with Inbox, Drafts, Sent, Trash,
// Archive and a user folder, a second account "b" with Inbox and Drafts, and builders for messages
// and drafts.

#include <ostrel_jmap/sync/engine.hpp>
#include <string>
#include <test_support/expected.hpp>
#include <vector>

namespace engine_fixture {

namespace m = ostrel_jmap::model;
namespace s = ostrel_jmap::sync;
namespace api = ostrel_jmap::mail::api;
using m::Id;
using m::Instant;

// The account is the part of the id before the first slash, and the default name is the part after
// it: "a/inbox" gives account "a" and name "inbox".
inline m::FolderEntry entry(std::string id, m::FolderRole role, std::uint32_t sort = 0,
                            std::string name = "") {
    m::FolderEntry e;
    e.folder.id = Id(id);
    e.folder.account = Id(id.substr(0, id.find('/')));
    e.folder.role = role;
    e.folder.name = name.empty() ? id.substr(id.find('/') + 1) : name;
    e.sort_order = sort;
    // The folders differ in role but not in rights, as all five are granted here.
    e.rights = m::FolderRights{true, true, true, true, true};
    return e;
}

inline std::vector<m::FolderEntry> folders_a() {
    return {entry("a/inbox", m::FolderRole::Inbox),     entry("a/drafts", m::FolderRole::Drafts),
            entry("a/sent", m::FolderRole::Sent),       entry("a/trash", m::FolderRole::Trash),
            entry("a/archive", m::FolderRole::Archive), entry("a/work", m::FolderRole::Other)};
}

// Messages are read by default, so a test about unread counters has to ask for an unread one.
inline m::Message msg(std::string id, std::string folder, std::int64_t date = 1000,
                      bool unread = false) {
    m::Message x;
    x.id = Id(id);
    x.folder = Id(folder);
    x.date = Instant{date, 0};
    x.unread = unread;
    x.subject = "Subject " + id;
    x.from = m::Address{"sender@example.org", std::nullopt};
    return x;
}

inline std::vector<s::Account> accounts() {
    return {s::Account{"Anna", "anna@example.org", Id("a")},
            s::Account{"Bert", "bert@example.org", Id("b")}};
}

// An engine with both accounts, their folders and the given server messages.
inline s::Engine engine(const std::vector<m::Message>& messages = {}) {
    s::Engine e(accounts());
    e.apply_folder_list(Id("a"), "fs1", folders_a());
    e.apply_folder_list(
        Id("b"), "fs2",
        {entry("b/inbox", m::FolderRole::Inbox), entry("b/drafts", m::FolderRole::Drafts)});
    for (const m::Message& x : messages) {
        // No old id means the message is added. This leaves the outbox empty, which tests rely on
        // when they count entries.
        e.replace_message(std::nullopt, x);
    }
    return e;
}

// Identity and send time keep their defaults; a test for a scheduled send sets send_at itself.
inline m::Draft draft(std::string account = "a") {
    m::Draft d;
    d.account = Id(account);
    d.to = {m::Address{"carla@example.org", "Carla"}};
    d.subject = "Hello";
    d.text = "Hello   Carla,\n\nsee you.";
    return d;
}

// The pointer leads into the engine's own folder list, so use it before the next call that changes
// folders. It is null for an unknown id.
inline const m::FolderEntry* folder(const s::Engine& e, std::string_view id) {
    for (const m::FolderEntry& f : e.state().folders) {
        if (f.folder.id == id) {
            return &f;
        }
    }
    return nullptr;
}

// A missing folder also counts as 0, so a check for 0 does not show that the folder exists.
inline std::uint32_t total(const s::Engine& e, std::string_view id) {
    const m::FolderEntry* f = folder(e, id);
    return f ? f->folder.total : 0;
}

inline std::uint32_t unread(const s::Engine& e, std::string_view id) {
    const m::FolderEntry* f = folder(e, id);
    return f ? f->folder.unread : 0;
}

// The newest outbox entry. The outbox must not be empty, and the reference should be used before
// the next operation changes it.
inline const s::OutboxEntry& back(const s::Engine& e) {
    return e.state().outbox.entries.back().second;
}

// The first argument is the server's id for a message, the second its id for a created folder; a
// folder creation therefore passes nullopt first.
inline api::ReplayResult ok(std::optional<std::string> new_message = std::nullopt,
                            std::optional<std::string> new_folder = std::nullopt) {
    return api::ReplaySuccess{std::move(new_message), std::move(new_folder)};
}

inline api::ReplayResult refused(api::MailError::Kind kind = api::MailError::Kind::Method) {
    return api::MailError{kind, "refused"};
}

} // namespace engine_fixture
