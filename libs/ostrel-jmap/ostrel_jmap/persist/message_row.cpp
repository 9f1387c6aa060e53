// Message rows, the bulk of every load, read straight from simdjson's document into the record:
// no JSON tree in between. The rules are those of the model's message reader (members looked up
// by name, unknown ones ignored, null counting as missing, the whole record or nothing); the
// persist fuzz driver holds the two readers to the same answer for every text.
#include "ostrel_jmap/persist/message_row.hpp"

#include "ostrel_jmap/persist/rows.hpp"

#include <ostrel_jmap/model/json_dom.hpp>
#include <ostrel_jmap/model/time.hpp>

namespace ostrel_jmap::persist::sqlite {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using Member = std::optional<element>;
using ostrel_core::store::Address;
using ostrel_core::store::Importance;
using ostrel_core::store::Message;

std::optional<std::string_view> string_of(const Member& m) {
    if (!m || m->type() != element_type::STRING)
        return std::nullopt;
    return m->get_string().value_unsafe();
}

// Missing: false; true or false; any other type fails.
std::optional<bool> flag(const Member& m) {
    if (!m)
        return false;
    if (m->type() != element_type::BOOL)
        return std::nullopt;
    return m->get_bool().value_unsafe();
}

// A required record into `out`: anything but an object lacks the required "email".
bool address(element e, Address& out) {
    if (e.type() != element_type::OBJECT)
        return false;
    static constexpr std::string_view names[] = {"name", "email"};
    Member found[2];
    model::dom::members(e.get_object().value_unsafe(), names, found);
    const auto email = string_of(found[1]);
    if (!email)
        return false;
    if (found[0]) {
        const auto name = string_of(found[0]);
        if (!name)
            return false;
        out.name.emplace(*name);
    }
    out.email.assign(*email);
    return true;
}

// Missing: empty; an array of readable elements; anything else fails.
template <class T, class Read> bool list(const Member& m, std::vector<T>& out, Read read) {
    if (!m)
        return true;
    if (m->type() != element_type::ARRAY)
        return false;
    const simdjson::dom::array array = m->get_array().value_unsafe();
    out.reserve(array.size());
    for (const element e : array)
        if (!read(e, out.emplace_back()))
            return false;
    return true;
}

bool text_element(element e, std::string& out) {
    if (e.type() != element_type::STRING)
        return false;
    out.assign(e.get_string().value_unsafe());
    return true;
}

// Missing: Normal; "Low" and "High" as named, any other text Normal; another type fails.
std::optional<Importance> importance(const Member& m) {
    if (!m)
        return Importance::Normal;
    const auto text = string_of(m);
    if (!text)
        return std::nullopt;
    if (*text == "Low")
        return Importance::Low;
    if (*text == "High")
        return Importance::High;
    return Importance::Normal;
}

enum Field : std::size_t {
    kId,
    kFolder,
    kFrom,
    kTo,
    kCc,
    kSubject,
    kPreview,
    kDate,
    kUnread,
    kFlagged,
    kHasAttachment,
    kCategories,
    kImportance,
    kReceiptAnswered,
    kFields
};
constexpr std::string_view kNames[kFields] = {
    "id",         "folder",          "from",           "to",
    "cc",         "subject",         "preview",        "date",
    "unread",     "flagged",         "has_attachment", "categories",
    "importance", "receipt_answered"};

// Reads `root` into `m` (a fresh record); false when it lacks the record's shape, leaving `m`
// partly filled. `folder_id` makes the record's folder id of its text.
template <class FolderId> bool message(element root, Message& m, FolderId&& folder_id) {
    if (root.type() != element_type::OBJECT)
        return false;
    Member f[kFields];
    model::dom::members(root.get_object().value_unsafe(), kNames, f);
    const auto id = string_of(f[kId]);
    const auto folder = string_of(f[kFolder]);
    const auto subject = string_of(f[kSubject]);
    const auto preview = string_of(f[kPreview]);
    const auto date_text = string_of(f[kDate]);
    if (!id || !folder || !subject || !preview || !date_text || !f[kFrom])
        return false;
    const auto date = model::parse_timestamp(*date_text);
    const auto unread = flag(f[kUnread]);
    const auto flagged = flag(f[kFlagged]);
    const auto has_attachment = flag(f[kHasAttachment]);
    const auto receipt_answered = flag(f[kReceiptAnswered]);
    const auto level = importance(f[kImportance]);
    if (!date || !unread || !flagged || !has_attachment || !receipt_answered || !level)
        return false;
    if (!address(*f[kFrom], m.from) || !list(f[kTo], m.to, address) ||
        !list(f[kCc], m.cc, address) || !list(f[kCategories], m.categories, text_element))
        return false;
    m.subject.assign(*subject);
    m.preview.assign(*preview);
    m.id = Id(*id);
    m.folder = folder_id(*folder);
    m.date = *date;
    m.unread = *unread;
    m.flagged = *flagged;
    m.has_attachment = *has_attachment;
    m.receipt_answered = *receipt_answered;
    m.importance = *level;
    return true;
}

// One row's root, parsed as `parse_text` parses, handed to `read`; false when it does not parse.
template <class Read> bool with_root(std::string_view json, Read&& read) {
    simdjson::dom::parser own;
    std::string rewritten;
    const auto root = model::dom::parse(model::dom::parser_for(json, own), json, rewritten);
    return root && read(*root);
}

} // namespace

template <> std::optional<Message> decode<Message>(std::string_view json) {
    Message m;
    if (!with_root(json, [&](element root) {
            return message(root, m, [](std::string_view folder) { return Id(folder); });
        }))
        return std::nullopt;
    return m;
}

ostrel_core::SharedString FolderIds::get(std::string_view folder) {
    std::lock_guard lock(mutex_);
    if (const auto found = ids_.find(folder); found != ids_.end())
        return found->second;
    Id id(folder);
    ids_.emplace(id.view(), id);
    return id;
}

bool MessageRows::read(std::string_view json, Message& out) {
    return with_root(json, [&](element root) {
        return message(root, out, [this](std::string_view folder) {
            if (const auto found = folders_.find(folder); found != folders_.end())
                return found->second;
            Id id = shared_ ? shared_->get(folder) : Id(folder);
            folders_.emplace(id.view(), id);
            return id;
        });
    });
}

} // namespace ostrel_jmap::persist::sqlite
