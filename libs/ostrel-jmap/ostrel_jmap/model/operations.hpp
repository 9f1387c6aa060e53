#pragma once

// Operation, send-state and problem records and their JSON forms.
//
// Problem, RecipientProblem, SendState, ReceiptMode and ReceiptText are the core's types
// (`MailSourceError`, `SendProblem`, `SendState`, `ReceiptMode`, `ReceiptText`), named here by
// aliases. FolderOp and MessageOp are the model's own.
//
// Every tagged value is one object: the variant's fields in their listed order, then "art".
//   RecipientProblem  NoRecipient | InvalidRecipients{addresses} | TooLarge{limit}
//   Problem           UnknownMessage{message} | UnknownFolder{folder} | UnknownAccount{account}
//                     | MissingFolder{account, role} | NotSendable{problem} | Offline | Rejected
//                     | Unsupported | InvalidFolderName | FolderExists | ProtectedFolder{folder}
//                     | InvalidMove | SenderNotAllowed
//   SendState         Sending | Failed{error} | Scheduled{at}
//   FolderOp          see folder_op below
//   MessageOp         see message_op below
//   ReceiptText       {subject, body} (plain, without "art")

#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/model/json.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <ostrel_jmap/model/values.hpp>
#include <string>
#include <variant>
#include <vector>

namespace ostrel_jmap::model {

using Problem = ostrel_core::store::MailSourceError;
using RecipientProblem = ostrel_core::store::SendProblem;
using ostrel_core::store::SendState;
namespace mail_error = ostrel_core::store::mail_error;
namespace send_problem = ostrel_core::store::send_problem;
namespace send_state = ostrel_core::store::send_state;

// A queued folder operation (carried by MessageOp Folder).
namespace folder_op {
// Create a folder named `name` under `parent` (none: top level); `folder` is the id the new
// folder carries locally.
struct Create {
    Id folder;
    std::optional<Id> parent;
    std::string name;
    bool operator==(const Create&) const = default;
};
struct Rename {
    Id folder;
    std::string name;
    bool operator==(const Rename&) const = default;
};
// Move under a new parent (none: top level).
struct Move {
    Id folder;
    std::optional<Id> parent;
    bool operator==(const Move&) const = default;
};
// Remove the listed folders (each with its descendants); `trash` is the account's Trash.
struct Delete {
    std::vector<Id> folders;
    std::optional<Id> trash;
    bool operator==(const Delete&) const = default;
};
struct MarkRead {
    Id folder;
    bool operator==(const MarkRead&) const = default;
};
struct Empty {
    Id folder;
    bool operator==(const Empty&) const = default;
};
} // namespace folder_op

using FolderOp = std::variant<folder_op::Create, folder_op::Rename, folder_op::Move,
                              folder_op::Delete, folder_op::MarkRead, folder_op::Empty>;

// A queued message operation, the "write" of an outbox entry. Fields that hold a folder id are
// named after the folder's part ("from", "to", "target", "drafts", "sent"); "message", "source"
// and "replaces" hold message ids. The draft of SaveDraft and Send is held by value.
namespace message_op {
struct SetUnread {
    Id message;
    bool unread = false;
    bool operator==(const SetUnread&) const = default;
};
struct SetFlagged {
    Id message;
    bool flagged = false;
    bool operator==(const SetFlagged&) const = default;
};
struct SetCategories {
    Id message;
    std::vector<std::string> add;
    std::vector<std::string> remove;
    bool operator==(const SetCategories&) const = default;
};
struct SetReceiptAnswered {
    Id message;
    bool operator==(const SetReceiptAnswered&) const = default;
};
struct SendReceipt {
    Id message;
    ReceiptMode sending = ReceiptMode::Manual;
    ReceiptText text;
    bool operator==(const SendReceipt&) const = default;
};
// Cancel the scheduled send at `at`; the message returns to the Drafts folder `drafts`.
struct CancelScheduled {
    Id message;
    Id drafts;
    Instant at;
    bool operator==(const CancelScheduled&) const = default;
};
struct Move {
    Id message;
    Id from;
    Id to;
    bool operator==(const Move&) const = default;
};
struct Delete {
    Id message;
    bool operator==(const Delete&) const = default;
};
// Store `draft` as the message `message` in `drafts`; `replaces` is the stored draft it
// supersedes; `now` the instant of the request.
struct SaveDraft {
    Id message;
    Draft draft;
    std::optional<Id> replaces;
    Id drafts;
    Instant now;
    bool operator==(const SaveDraft&) const = default;
};
// Copy `source` into the folder `target`; `message` is the id of the new copy.
struct Copy {
    Id message;
    Id source;
    Id target;
    bool operator==(const Copy&) const = default;
};
struct Folder {
    FolderOp write;
    bool operator==(const Folder&) const = default;
};
struct Send {
    Id message;
    Draft draft;
    std::optional<Id> replaces;
    Id drafts;
    Id sent;
    Instant now;
    bool operator==(const Send&) const = default;
};
} // namespace message_op

// Variant order is the stored numbering (values 0–11).
using MessageOp =
    std::variant<message_op::SetUnread, message_op::SetFlagged, message_op::SetCategories,
                 message_op::SetReceiptAnswered, message_op::SendReceipt,
                 message_op::CancelScheduled, message_op::Move, message_op::Delete,
                 message_op::SaveDraft, message_op::Copy, message_op::Folder, message_op::Send>;

// The variant names, as written in "art".
std::string_view problem_name(const Problem& v) noexcept;
std::string_view recipient_problem_name(const RecipientProblem& v) noexcept;
std::string_view send_state_name(const SendState& v) noexcept;
std::string_view folder_op_name(const FolderOp& v) noexcept;
std::string_view message_op_name(const MessageOp& v) noexcept;

template <> Json to_json_map<ReceiptText>(const ReceiptText& v);
template <> std::optional<ReceiptText> from_json_map<ReceiptText>(const Json& v);
template <> Json to_json_map<RecipientProblem>(const RecipientProblem& v);
template <> std::optional<RecipientProblem> from_json_map<RecipientProblem>(const Json& v);
template <> Json to_json_map<Problem>(const Problem& v);
template <> std::optional<Problem> from_json_map<Problem>(const Json& v);
template <> Json to_json_map<SendState>(const SendState& v);
template <> std::optional<SendState> from_json_map<SendState>(const Json& v);
template <> Json to_json_map<FolderOp>(const FolderOp& v);
template <> std::optional<FolderOp> from_json_map<FolderOp>(const Json& v);
template <> Json to_json_map<MessageOp>(const MessageOp& v);
template <> std::optional<MessageOp> from_json_map<MessageOp>(const Json& v);

// ---- field readers ----

// Missing or null: the empty receipt text; otherwise ReceiptText's reader, nothing when it
// cannot read the member.
std::optional<ReceiptText> read_receipt_text_field(const Json& v, std::string_view name);
// Missing, null or unreadable: nothing.
std::optional<RecipientProblem> read_recipient_problem_field(const Json& v, std::string_view name);
std::optional<FolderOp> read_folder_op_field(const Json& v, std::string_view name);

} // namespace ostrel_jmap::model
