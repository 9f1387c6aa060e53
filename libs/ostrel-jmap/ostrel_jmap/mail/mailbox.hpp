#pragma once
// The three reads that keep the local copy of an account's mail: the folder tree, one page of a
// folder's message list, and the changes since the stored states, each in one request.
#include "ostrel_jmap/mail/frame.hpp"
#include "ostrel_jmap/model/records.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_jmap::mail::api {

struct FolderList {
    std::string state;
    std::vector<model::FolderEntry> folders; // in the answer's order
    bool operator==(const FolderList&) const = default;
};

struct FolderPage {
    std::string state;
    std::vector<model::Message> messages;
    std::uint64_t total = 0;
    bool operator==(const FolderPage&) const = default;
};

struct FolderChanges {
    std::string new_state;
    bool has_more_changes = false;
    std::vector<model::FolderEntry> folders; // created, then updated
    std::vector<std::string> destroyed;      // local ids
    bool operator==(const FolderChanges&) const = default;
};

struct MessageChanges {
    std::string new_state;
    bool has_more_changes = false;
    std::vector<model::Message> messages; // created, then updated
    std::vector<std::string> destroyed;   // local ids
    bool operator==(const MessageChanges&) const = default;
};

struct ServerChanges {
    // Absent when no state of that kind was given.
    std::optional<MailResult<FolderChanges>> mailboxes;
    std::optional<MailResult<MessageChanges>> emails;
};

struct ChangeCalls {
    std::string changes;
    std::string created;
    std::string updated;
};

MailResult<FolderList> get_mailboxes(const MailClient& mail, std::string_view account_id);
MailResult<FolderPage> list_folder(const MailClient& mail, std::string_view folder_id,
                                   std::uint64_t position, std::uint64_t limit);
MailResult<ServerChanges> fetch_changes(const MailClient& mail, std::string_view account_id,
                                        std::optional<std::string_view> mailbox_state,
                                        std::optional<std::string_view> email_state);

ChangeCalls add_changes_calls(client::Request& request, std::string_view type,
                              std::string_view account_id, std::string_view since_state);
std::string add_get_by_reference(client::Request& request, std::string_view type,
                                 std::string_view account_id, std::string_view call_id,
                                 std::string_view method, std::string_view path,
                                 std::span<const std::string_view> properties);

// The summaries in order; the first that cannot be mapped fails the whole list.
MailResult<std::vector<model::Message>> map_emails(std::string_view account_id,
                                                   const std::vector<client::Email>& emails);

} // namespace ostrel_jmap::mail::api
