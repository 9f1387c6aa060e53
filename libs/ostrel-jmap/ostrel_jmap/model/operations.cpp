#include <array>
#include <ostrel_core/check.hpp>
#include <ostrel_core/expected.hpp>
#include <ostrel_jmap/model/operations.hpp>

namespace ostrel_jmap::model {
namespace {

constexpr std::array<std::string_view, 3> recipient_problem_names = {
    "NoRecipient", "InvalidRecipients", "TooLarge"};
constexpr std::array<std::string_view, 13> problem_names = {
    "UnknownMessage",  "UnknownFolder", "UnknownAccount",  "MissingFolder",     "NotSendable",
    "Offline",         "Rejected",      "Unsupported",     "InvalidFolderName", "FolderExists",
    "ProtectedFolder", "InvalidMove",   "SenderNotAllowed"};
constexpr std::array<std::string_view, 3> send_state_names = {"Sending", "Failed", "Scheduled"};
constexpr std::array<std::string_view, 6> folder_op_names = {"Create", "Rename",   "Move",
                                                             "Delete", "MarkRead", "Empty"};
constexpr std::array<std::string_view, 12> message_op_names = {
    "SetUnread",       "SetFlagged", "SetCategories", "SetReceiptAnswered", "SendReceipt",
    "CancelScheduled", "Move",       "Delete",        "SaveDraft",          "Copy",
    "Folder",          "Send"};

static_assert(std::variant_size_v<Problem> == problem_names.size());
static_assert(std::variant_size_v<RecipientProblem> == recipient_problem_names.size());
static_assert(std::variant_size_v<SendState> == send_state_names.size());
static_assert(std::variant_size_v<FolderOp> == folder_op_names.size());
static_assert(std::variant_size_v<MessageOp> == message_op_names.size());

// Closes a tagged object: "art" is always the last member.
Json tagged(Json&& fields, std::string_view name) {
    fields["art"] = name;
    return std::move(fields);
}

} // namespace

std::string_view problem_name(const Problem& v) noexcept {
    return problem_names[v.index()];
}
std::string_view recipient_problem_name(const RecipientProblem& v) noexcept {
    return recipient_problem_names[v.index()];
}
std::string_view send_state_name(const SendState& v) noexcept {
    return send_state_names[v.index()];
}
std::string_view folder_op_name(const FolderOp& v) noexcept {
    return folder_op_names[v.index()];
}
std::string_view message_op_name(const MessageOp& v) noexcept {
    return message_op_names[v.index()];
}

// ---- ReceiptText ----

template <> Json to_json_map<ReceiptText>(const ReceiptText& v) {
    Json out = Json::object();
    out["subject"] = v.subject;
    out["body"] = v.body;
    return out;
}

template <> std::optional<ReceiptText> from_json_map<ReceiptText>(const Json& v) {
    OSTREL_TRY(subject, read_required_text(v, "subject"));
    OSTREL_TRY(body, read_required_text(v, "body"));
    return ReceiptText{std::move(*subject), std::move(*body)};
}

std::optional<ReceiptText> read_receipt_text_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return ReceiptText{};
    }
    return from_json_map<ReceiptText>(*m);
}

// ---- RecipientProblem ----

template <> Json to_json_map<RecipientProblem>(const RecipientProblem& v) {
    Json out = Json::object();
    if (const auto* p = std::get_if<send_problem::InvalidRecipients>(&v)) {
        out["addresses"] = addresses_to_json(p->addresses);
    } else if (const auto* p = std::get_if<send_problem::TooLarge>(&v)) {
        out["limit"] = p->limit;
    }
    return tagged(std::move(out), recipient_problem_name(v));
}

template <> std::optional<RecipientProblem> from_json_map<RecipientProblem>(const Json& v) {
    OSTREL_TRY(tag, read_tag(v, recipient_problem_names));
    switch (*tag) {
    case 0:
        return send_problem::NoRecipient{};
    case 1: {
        OSTREL_TRY(addresses, read_address_list_field(v, "addresses"));
        return send_problem::InvalidRecipients{std::move(*addresses)};
    }
    case 2: {
        OSTREL_TRY(limit, read_size(v, "limit"));
        return send_problem::TooLarge{*limit};
    }
    default:
        ostrel_core::check::unreachable("a RecipientProblem tag without a case");
    }
}

std::optional<RecipientProblem> read_recipient_problem_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    return from_json_map<RecipientProblem>(*m);
}

// ---- Problem ----

template <> Json to_json_map<Problem>(const Problem& v) {
    Json out = Json::object();
    std::visit(
        [&out](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, mail_error::UnknownMessage>) {
                out["message"] = id_to_json(p.message);
            } else if constexpr (std::is_same_v<P, mail_error::UnknownFolder> ||
                                 std::is_same_v<P, mail_error::ProtectedFolder>) {
                out["folder"] = id_to_json(p.folder);
            } else if constexpr (std::is_same_v<P, mail_error::UnknownAccount>) {
                out["account"] = id_to_json(p.account);
            } else if constexpr (std::is_same_v<P, mail_error::MissingFolder>) {
                out["account"] = id_to_json(p.account);
                out["role"] = to_json_map(p.role);
            } else if constexpr (std::is_same_v<P, mail_error::NotSendable>) {
                out["problem"] = to_json_map(p.problem);
            }
        },
        v);
    return tagged(std::move(out), problem_name(v));
}

template <> std::optional<Problem> from_json_map<Problem>(const Json& v) {
    OSTREL_TRY(tag, read_tag(v, problem_names));
    switch (*tag) {
    case 0: {
        OSTREL_TRY(message, read_shared_string(v, "message"));
        return mail_error::UnknownMessage{std::move(*message)};
    }
    case 1: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        return mail_error::UnknownFolder{std::move(*folder)};
    }
    case 2: {
        OSTREL_TRY(account, read_shared_string(v, "account"));
        return mail_error::UnknownAccount{std::move(*account)};
    }
    case 3: {
        OSTREL_TRY(account, read_shared_string(v, "account"));
        OSTREL_TRY(role, read_folder_role_field(v, "role"));
        return mail_error::MissingFolder{std::move(*account), *role};
    }
    case 4: {
        OSTREL_TRY(problem, read_recipient_problem_field(v, "problem"));
        return mail_error::NotSendable{std::move(*problem)};
    }
    case 5:
        return mail_error::Offline{};
    case 6:
        return mail_error::Rejected{};
    case 7:
        return mail_error::Unsupported{};
    case 8:
        return mail_error::InvalidFolderName{};
    case 9:
        return mail_error::FolderExists{};
    case 10: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        return mail_error::ProtectedFolder{std::move(*folder)};
    }
    case 11:
        return mail_error::InvalidMove{};
    case 12:
        return mail_error::SenderNotAllowed{};
    default:
        ostrel_core::check::unreachable("a Problem tag without a case");
    }
}

// ---- SendState ----

template <> Json to_json_map<SendState>(const SendState& v) {
    Json out = Json::object();
    if (const auto* failed = std::get_if<send_state::Failed>(&v)) {
        out["error"] = to_json_map(failed->error);
    } else if (const auto* scheduled = std::get_if<send_state::Scheduled>(&v)) {
        out["at"] = timestamp_to_json(scheduled->at);
    }
    return tagged(std::move(out), send_state_name(v));
}

template <> std::optional<SendState> from_json_map<SendState>(const Json& v) {
    OSTREL_TRY(tag, read_tag(v, send_state_names));
    switch (*tag) {
    case 0:
        return send_state::Sending{};
    case 1: {
        OSTREL_TRY(error, read_required_record<Problem>(v, "error"));
        return send_state::Failed{std::move(*error)};
    }
    case 2: {
        OSTREL_TRY(at, read_time_lenient(v, "at"));
        return send_state::Scheduled{*at};
    }
    default:
        ostrel_core::check::unreachable("a SendState tag without a case");
    }
}

// ---- FolderOp ----

template <> Json to_json_map<FolderOp>(const FolderOp& v) {
    Json out = Json::object();
    std::visit(
        [&out](const auto& op) {
            using O = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<O, folder_op::Create>) {
                out["folder"] = id_to_json(op.folder);
                out["parent"] = optional_id_to_json(op.parent);
                out["name"] = op.name;
            } else if constexpr (std::is_same_v<O, folder_op::Rename>) {
                out["folder"] = id_to_json(op.folder);
                out["name"] = op.name;
            } else if constexpr (std::is_same_v<O, folder_op::Move>) {
                out["folder"] = id_to_json(op.folder);
                out["parent"] = optional_id_to_json(op.parent);
            } else if constexpr (std::is_same_v<O, folder_op::Delete>) {
                out["folders"] = ids_to_json(op.folders);
                out["trash"] = optional_id_to_json(op.trash);
            } else {
                out["folder"] = id_to_json(op.folder);
            }
        },
        v);
    return tagged(std::move(out), folder_op_name(v));
}

template <> std::optional<FolderOp> from_json_map<FolderOp>(const Json& v) {
    OSTREL_TRY(tag, read_tag(v, folder_op_names));
    switch (*tag) {
    case 0: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        OSTREL_TRY(parent, read_optional_shared_string(v, "parent"));
        OSTREL_TRY(name, read_string_field(v, "name"));
        return folder_op::Create{std::move(*folder), std::move(*parent), std::move(*name)};
    }
    case 1: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        OSTREL_TRY(name, read_string_field(v, "name"));
        return folder_op::Rename{std::move(*folder), std::move(*name)};
    }
    case 2: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        OSTREL_TRY(parent, read_optional_shared_string(v, "parent"));
        return folder_op::Move{std::move(*folder), std::move(*parent)};
    }
    case 3: {
        OSTREL_TRY(folders, read_id_list_field(v, "folders"));
        OSTREL_TRY(trash, read_optional_shared_string(v, "trash"));
        return folder_op::Delete{std::move(*folders), std::move(*trash)};
    }
    case 4: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        return folder_op::MarkRead{std::move(*folder)};
    }
    case 5: {
        OSTREL_TRY(folder, read_shared_string(v, "folder"));
        return folder_op::Empty{std::move(*folder)};
    }
    default:
        ostrel_core::check::unreachable("a FolderOp tag without a case");
    }
}

std::optional<FolderOp> read_folder_op_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    return from_json_map<FolderOp>(*m);
}

// ---- MessageOp ----

template <> Json to_json_map<MessageOp>(const MessageOp& v) {
    Json out = Json::object();
    std::visit(
        [&out](const auto& op) {
            using O = std::decay_t<decltype(op)>;
            if constexpr (!std::is_same_v<O, message_op::Folder>) {
                out["message"] = id_to_json(op.message);
            }
            if constexpr (std::is_same_v<O, message_op::SetUnread>) {
                out["unread"] = op.unread;
            } else if constexpr (std::is_same_v<O, message_op::SetFlagged>) {
                out["flagged"] = op.flagged;
            } else if constexpr (std::is_same_v<O, message_op::SetCategories>) {
                out["add"] = texts_to_json(op.add);
                out["remove"] = texts_to_json(op.remove);
            } else if constexpr (std::is_same_v<O, message_op::SendReceipt>) {
                out["sending"] = to_json_map(op.sending);
                out["text"] = to_json_map(op.text);
            } else if constexpr (std::is_same_v<O, message_op::CancelScheduled>) {
                out["drafts"] = id_to_json(op.drafts);
                out["at"] = timestamp_to_json(op.at);
            } else if constexpr (std::is_same_v<O, message_op::Move>) {
                out["from"] = id_to_json(op.from);
                out["to"] = id_to_json(op.to);
            } else if constexpr (std::is_same_v<O, message_op::SaveDraft>) {
                out["draft"] = to_json_map(op.draft);
                out["replaces"] = optional_id_to_json(op.replaces);
                out["drafts"] = id_to_json(op.drafts);
                out["now"] = timestamp_to_json(op.now);
            } else if constexpr (std::is_same_v<O, message_op::Copy>) {
                out["source"] = id_to_json(op.source);
                out["target"] = id_to_json(op.target);
            } else if constexpr (std::is_same_v<O, message_op::Folder>) {
                out["write"] = to_json_map(op.write);
            } else if constexpr (std::is_same_v<O, message_op::Send>) {
                out["draft"] = to_json_map(op.draft);
                out["replaces"] = optional_id_to_json(op.replaces);
                out["drafts"] = id_to_json(op.drafts);
                out["sent"] = id_to_json(op.sent);
                out["now"] = timestamp_to_json(op.now);
            }
        },
        v);
    return tagged(std::move(out), message_op_name(v));
}

template <> std::optional<MessageOp> from_json_map<MessageOp>(const Json& v) {
    OSTREL_TRY(tag, read_tag(v, message_op_names));
    if (*tag == 10) {
        OSTREL_TRY(write, read_folder_op_field(v, "write"));
        return message_op::Folder{std::move(*write)};
    }
    OSTREL_TRY(message, read_shared_string(v, "message"));
    switch (*tag) {
    case 0: {
        OSTREL_TRY(unread, read_flag(v, "unread"));
        return message_op::SetUnread{std::move(*message), *unread};
    }
    case 1: {
        OSTREL_TRY(flagged, read_flag(v, "flagged"));
        return message_op::SetFlagged{std::move(*message), *flagged};
    }
    case 2: {
        OSTREL_TRY(add, read_list_field(v, "add"));
        OSTREL_TRY(remove, read_list_field(v, "remove"));
        return message_op::SetCategories{std::move(*message), std::move(*add), std::move(*remove)};
    }
    case 3:
        return message_op::SetReceiptAnswered{std::move(*message)};
    case 4: {
        OSTREL_TRY(sending, read_receipt_mode_field(v, "sending"));
        OSTREL_TRY(text, read_receipt_text_field(v, "text"));
        return message_op::SendReceipt{std::move(*message), *sending, std::move(*text)};
    }
    case 5: {
        OSTREL_TRY(drafts, read_shared_string(v, "drafts"));
        OSTREL_TRY(at, read_time_lenient(v, "at"));
        return message_op::CancelScheduled{std::move(*message), std::move(*drafts), *at};
    }
    case 6: {
        OSTREL_TRY(from, read_shared_string(v, "from"));
        OSTREL_TRY(to, read_shared_string(v, "to"));
        return message_op::Move{std::move(*message), std::move(*from), std::move(*to)};
    }
    case 7:
        return message_op::Delete{std::move(*message)};
    case 8: {
        OSTREL_TRY(draft, read_draft_field(v, "draft"));
        OSTREL_TRY(replaces, read_optional_shared_string(v, "replaces"));
        OSTREL_TRY(drafts, read_shared_string(v, "drafts"));
        OSTREL_TRY(now, read_time_lenient(v, "now"));
        return message_op::SaveDraft{std::move(*message), std::move(*draft), std::move(*replaces),
                                     std::move(*drafts), *now};
    }
    case 9: {
        OSTREL_TRY(source, read_shared_string(v, "source"));
        OSTREL_TRY(target, read_shared_string(v, "target"));
        return message_op::Copy{std::move(*message), std::move(*source), std::move(*target)};
    }
    case 11: {
        OSTREL_TRY(draft, read_draft_field(v, "draft"));
        OSTREL_TRY(replaces, read_optional_shared_string(v, "replaces"));
        OSTREL_TRY(drafts, read_shared_string(v, "drafts"));
        OSTREL_TRY(sent, read_shared_string(v, "sent"));
        OSTREL_TRY(now, read_time_lenient(v, "now"));
        return message_op::Send{std::move(*message), std::move(*draft), std::move(*replaces),
                                std::move(*drafts),  std::move(*sent),  *now};
    }
    default:
        ostrel_core::check::unreachable("a MessageOp tag without a case");
    }
}

} // namespace ostrel_jmap::model
