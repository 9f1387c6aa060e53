// Message rows, the bulk of every load, read straight from simdjson's document into the record:
// no JSON tree in between. The rules are those of the model's message reader (members looked up
// by name, unknown ones ignored, null counting as missing, the whole record or nothing); the
// persist fuzz driver holds the two readers to the same answer for every text.
#include "ostrel_jmap/persist/message_row.hpp"

#include "ostrel_jmap/persist/rows.hpp"

#include <cstring>
#include <ostrel_core/check.hpp>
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

// A checked row kept for later as the values its record is made of, in one buffer: texts as
// their length and bytes, lists as their length and elements, numbers as they are in memory.
// Making the record then costs its allocations, not a second parse.
class Packer {
public:
    explicit Packer(std::string& out) : out_(out) {}
    template <class T> void raw(T value) {
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(std::string_view t) {
        raw(static_cast<std::uint32_t>(t.size()));
        out_.append(t);
    }

private:
    std::string& out_;
};

class Unpacker {
public:
    explicit Unpacker(std::string_view in) : in_(in) {}
    template <class T> T raw() {
        T value;
        ostrel_core::check::that(in_.size() - at_ >= sizeof value, "a packed row is whole");
        std::memcpy(&value, in_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string_view text() {
        const auto size = raw<std::uint32_t>();
        ostrel_core::check::that(in_.size() - at_ >= size, "a packed row is whole");
        const std::string_view t = in_.substr(at_, size);
        at_ += size;
        return t;
    }
    bool done() const { return at_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t at_ = 0;
};

// `address`, `list` and `text_element` for a row that is packed instead of made.
bool pack_address(element e, Packer& out) {
    if (e.type() != element_type::OBJECT)
        return false;
    static constexpr std::string_view names[] = {"name", "email"};
    Member found[2];
    model::dom::members(e.get_object().value_unsafe(), names, found);
    const auto email = string_of(found[1]);
    if (!email)
        return false;
    std::optional<std::string_view> name;
    if (found[0]) {
        name = string_of(found[0]);
        if (!name)
            return false;
    }
    out.raw(static_cast<std::uint8_t>(name.has_value()));
    if (name)
        out.text(*name);
    out.text(*email);
    return true;
}

template <class Pack> bool pack_list(const Member& m, Packer& out, Pack pack) {
    if (!m) {
        out.raw(std::uint32_t{0});
        return true;
    }
    if (m->type() != element_type::ARRAY)
        return false;
    const simdjson::dom::array array = m->get_array().value_unsafe();
    out.raw(static_cast<std::uint32_t>(array.size()));
    for (const element e : array)
        if (!pack(e, out))
            return false;
    return true;
}

bool pack_text(element e, Packer& out) {
    if (e.type() != element_type::STRING)
        return false;
    out.text(e.get_string().value_unsafe());
    return true;
}

Address unpack_address(Unpacker& in) {
    Address a;
    if (in.raw<std::uint8_t>() != 0)
        a.name.emplace(in.text());
    a.email.assign(in.text());
    return a;
}

template <class T, class Unpack>
void unpack_list(Unpacker& in, std::vector<T>& out, Unpack unpack) {
    const auto size = in.raw<std::uint32_t>();
    out.reserve(size);
    for (std::uint32_t i = 0; i < size; ++i)
        out.push_back(unpack(in));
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

// Reads `root` into `m` (a fresh record) when `wanted` takes its folder's text, else checks it
// and appends it to `packed` for `unpack`, leaving `m` as it is; `Bad` when it lacks the
// record's shape, leaving `m` partly filled and `packed` as it was. `folder_id` makes the
// record's folder id of its text.
template <class Wanted, class FolderId>
RowRead message(element root, Message& m, Wanted&& wanted, FolderId&& folder_id,
                std::string* packed) {
    if (root.type() != element_type::OBJECT)
        return RowRead::Bad;
    Member f[kFields];
    model::dom::members(root.get_object().value_unsafe(), kNames, f);
    const auto id = string_of(f[kId]);
    const auto folder = string_of(f[kFolder]);
    const auto subject = string_of(f[kSubject]);
    const auto preview = string_of(f[kPreview]);
    const auto date_text = string_of(f[kDate]);
    if (!id || !folder || !subject || !preview || !date_text || !f[kFrom])
        return RowRead::Bad;
    const auto date = model::parse_timestamp(*date_text);
    const auto unread = flag(f[kUnread]);
    const auto flagged = flag(f[kFlagged]);
    const auto has_attachment = flag(f[kHasAttachment]);
    const auto receipt_answered = flag(f[kReceiptAnswered]);
    const auto level = importance(f[kImportance]);
    if (!date || !unread || !flagged || !has_attachment || !receipt_answered || !level)
        return RowRead::Bad;
    if (packed && !wanted(*folder)) {
        const std::size_t start = packed->size();
        Packer out(*packed);
        out.text(*id);
        out.text(*folder);
        out.text(*subject);
        out.text(*preview);
        out.raw(date->seconds);
        out.raw(date->nanoseconds);
        out.raw(static_cast<std::uint8_t>(*unread | *flagged << 1 | *has_attachment << 2 |
                                          *receipt_answered << 3));
        out.raw(*level);
        if (!pack_address(*f[kFrom], out) || !pack_list(f[kTo], out, pack_address) ||
            !pack_list(f[kCc], out, pack_address) || !pack_list(f[kCategories], out, pack_text)) {
            packed->resize(start);
            return RowRead::Bad;
        }
        return RowRead::Checked;
    }
    if (!address(*f[kFrom], m.from) || !list(f[kTo], m.to, address) ||
        !list(f[kCc], m.cc, address) || !list(f[kCategories], m.categories, text_element))
        return RowRead::Bad;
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
    return RowRead::Made;
}

constexpr auto kEveryFolder = [](std::string_view) { return true; };

// One row's root, parsed as `parse_text` parses, handed to `read`; false when it does not parse.
template <class Read> RowRead with_root(std::string_view json, Read&& read) {
    simdjson::dom::parser own;
    std::string rewritten;
    const auto root = model::dom::parse(model::dom::parser_for(json, own), json, rewritten);
    return root ? read(*root) : RowRead::Bad;
}

} // namespace

template <> std::optional<Message> decode<Message>(std::string_view json) {
    Message m;
    if (with_root(json, [&](element root) {
            return message(
                root, m, kEveryFolder, [](std::string_view folder) { return Id(folder); }, nullptr);
        }) != RowRead::Made)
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

Id MessageRows::folder_id(std::string_view folder) {
    if (const auto found = folders_.find(folder); found != folders_.end())
        return found->second;
    Id id = shared_ ? shared_->get(folder) : Id(folder);
    folders_.emplace(id.view(), id);
    return id;
}

bool MessageRows::read(std::string_view json, Message& out) {
    return with_root(json, [&](element root) {
               return message(
                   root, out, kEveryFolder,
                   [this](std::string_view folder) { return folder_id(folder); }, nullptr);
           }) == RowRead::Made;
}

RowRead MessageRows::read_in(std::string_view json, Message& out, std::string_view folder,
                             std::string& packed) {
    return with_root(json, [&](element root) {
        return message(
            root, out, [folder](std::string_view f) { return f == folder; },
            [this](std::string_view f) { return folder_id(f); }, &packed);
    });
}

void MessageRows::unpack(std::string_view packed, Message& out) {
    Unpacker in(packed);
    out.id = Id(in.text());
    out.folder = folder_id(in.text());
    out.subject.assign(in.text());
    out.preview.assign(in.text());
    out.date.seconds = in.raw<std::int64_t>();
    out.date.nanoseconds = in.raw<std::int32_t>();
    const auto flags = in.raw<std::uint8_t>();
    out.unread = flags & 1;
    out.flagged = flags & 2;
    out.has_attachment = flags & 4;
    out.receipt_answered = flags & 8;
    out.importance = in.raw<Importance>();
    out.from = unpack_address(in);
    unpack_list(in, out.to, unpack_address);
    unpack_list(in, out.cc, unpack_address);
    unpack_list(in, out.categories, [](Unpacker& i) { return std::string(i.text()); });
    ostrel_core::check::that(in.done(), "a packed row is read to its end");
}

} // namespace ostrel_jmap::persist::sqlite
