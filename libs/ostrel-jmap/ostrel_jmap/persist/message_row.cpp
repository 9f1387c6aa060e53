// Message rows, the bulk of every load, read straight into the record: no JSON tree in between.
// A row in the very form the writer gives it is read in one pass over its text; any other text
// goes through simdjson's document. The rules are those of the model's message reader (members
// looked up by name, unknown ones ignored, null counting as missing, the whole record or
// nothing); the persist fuzz driver holds the readers to the same answer for every text.
#include "ostrel_jmap/persist/message_row.hpp"

#include "ostrel_jmap/persist/rows.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// ---- the writer's form ----
// The writer puts every member in its fixed order, writes no whitespace and escapes only what
// JSON demands. Such a row needs no document: a pass over its text checks its shape and copies
// its strings out. A row in any other form (whitespace, another order, an unknown member) is
// left to the document reader, which also has the last word on a row that does not read.

// The first byte from `p` on that ends a string without escapes: a quote, a backslash or a
// control character (which JSON does not allow raw); `end` when there is none.
const char* plain_end(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has the instructions for it.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1f);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i marks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v));
        if (const int found = _mm_movemask_epi8(marks); found != 0)
            return p + std::countr_zero(static_cast<unsigned>(found));
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte's high bit is set where it matches, and the lowest
        // such byte is exact (a false mark can only follow a true one).
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            const std::uint64_t quote = w ^ (ones * '"');
            const std::uint64_t backslash = w ^ (ones * '\\');
            const std::uint64_t marks =
                (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                 ((w - ones * 0x20) & ~w)) &
                highs;
            if (marks != 0)
                return p + std::countr_zero(marks) / 8;
            p += 8;
        }
    }
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20)
            return p;
    }
    return end;
}

class Written {
public:
    explicit Written(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }

    bool take(char c) {
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    // Compared eight bytes at a time: the literal's length is known here, so no call is made.
    template <std::size_t N> bool take(const char (&literal)[N]) {
        constexpr std::size_t n = N - 1;
        if (static_cast<std::size_t>(end_ - p_) < n)
            return false;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t have;
            std::uint64_t want;
            std::memcpy(&have, p_ + i, 8);
            std::memcpy(&want, literal + i, 8);
            if (have != want)
                return false;
        }
        for (; i < n; ++i)
            if (p_[i] != literal[i])
                return false;
        p_ += n;
        return true;
    }

    // A string; `out` views its text, in the row or, when it has escapes, in `scratch`.
    bool text(std::string_view& out, std::string& scratch) {
        if (!take('"'))
            return false;
        const char* const stop = plain_end(p_, end_);
        if (stop != end_ && *stop == '"') {
            out = std::string_view(p_, static_cast<std::size_t>(stop - p_));
            p_ = stop + 1;
            return true;
        }
        scratch.clear();
        if (!escaped(stop, scratch))
            return false;
        out = scratch;
        return true;
    }
    bool text(std::string& out) {
        if (!take('"'))
            return false;
        const char* const stop = plain_end(p_, end_);
        if (stop != end_ && *stop == '"') {
            // Built anew rather than assigned: the record's strings start empty, and
            // assigning takes the longer way of a string that may already hold text.
            out = std::string(p_, stop);
            p_ = stop + 1;
            return true;
        }
        out.clear();
        return escaped(stop, out);
    }

    bool flag(bool& out) {
        if (take("true"))
            out = true;
        else if (take("false"))
            out = false;
        else
            return false;
        return true;
    }

private:
    // The rest of a string whose first quote, backslash or control character is at `stop`,
    // appended to `out`. The writer escapes quotes, backslashes and control characters; an
    // escape by code point (only a rare control character gets one) is left to the document
    // reader.
    bool escaped(const char* stop, std::string& out) {
        for (;;) {
            if (stop == end_ || static_cast<unsigned char>(*stop) < 0x20)
                return false;
            out.append(p_, stop);
            if (*stop == '"') {
                p_ = stop + 1;
                return true;
            }
            if (end_ - stop < 2)
                return false;
            switch (stop[1]) {
            case '"':
            case '\\':
            case '/':
                out.push_back(stop[1]);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            default:
                return false;
            }
            p_ = stop + 2;
            stop = plain_end(p_, end_);
        }
    }

    const char* p_;
    const char* end_;
};

bool written_address(Written& in, Address& out) {
    if (!in.take(R"({"name":)"))
        return false;
    if (!in.take("null") && !in.text(out.name.emplace()))
        return false;
    return in.take(R"(,"email":)") && in.text(out.email) && in.take('}');
}

bool written_text(Written& in, std::string& out) {
    return in.text(out);
}

// An array of elements read by `read`, possibly empty.
template <class T, class Read> bool written_list(Written& in, std::vector<T>& out, Read read) {
    if (!in.take('['))
        return false;
    if (in.take(']'))
        return true;
    do {
        if (!read(in, out.emplace_back()))
            return false;
    } while (in.take(','));
    return in.take(']');
}

// Reads `text` into `m` (a fresh record) when it is in the writer's form and reads as a
// record; false otherwise, leaving `m` partly filled.
template <class FolderId>
bool written_message(std::string_view text, Message& m, FolderId&& folder_id) {
    Written in(text);
    std::string_view id;
    std::string_view folder;
    std::string_view date;
    std::string_view level;
    std::string scratch[4];
    if (!(in.take(R"({"id":)") && in.text(id, scratch[0]) && in.take(R"(,"folder":)") &&
          in.text(folder, scratch[1]) && in.take(R"(,"from":)") && written_address(in, m.from) &&
          in.take(R"(,"to":)") && written_list(in, m.to, written_address) && in.take(R"(,"cc":)") &&
          written_list(in, m.cc, written_address) && in.take(R"(,"subject":)") &&
          in.text(m.subject) && in.take(R"(,"preview":)") && in.text(m.preview) &&
          in.take(R"(,"date":)") && in.text(date, scratch[2]) && in.take(R"(,"unread":)") &&
          in.flag(m.unread) && in.take(R"(,"flagged":)") && in.flag(m.flagged) &&
          in.take(R"(,"has_attachment":)") && in.flag(m.has_attachment) &&
          in.take(R"(,"categories":)") && written_list(in, m.categories, written_text) &&
          in.take(R"(,"importance":)") && in.text(level, scratch[3]) &&
          in.take(R"(,"receipt_answered":)") && in.flag(m.receipt_answered) && in.take('}') &&
          in.at_end()))
        return false;
    // Only strings can hold bytes past ASCII: checked once for the whole row.
    if (!simdjson::validate_utf8(text.data(), text.size()))
        return false;
    const auto instant = model::parse_timestamp(date);
    if (!instant)
        return false;
    m.date = *instant;
    m.importance = level == "Low"    ? Importance::Low
                   : level == "High" ? Importance::High
                                     : Importance::Normal;
    m.id = Id(id);
    m.folder = folder_id(folder);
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
    const auto folder_id = [](std::string_view folder) { return Id(folder); };
    Message m;
    if (written_message(json, m, folder_id))
        return m;
    m = Message{};
    if (!with_root(json, [&](element root) { return message(root, m, folder_id); }))
        return std::nullopt;
    return m;
}

std::optional<Message> decode_written(std::string_view json) {
    Message m;
    if (!written_message(json, m, [](std::string_view folder) { return Id(folder); }))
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
    const auto folder_id = [this](std::string_view folder) {
        if (const auto found = folders_.find(folder); found != folders_.end())
            return found->second;
        Id id = shared_ ? shared_->get(folder) : Id(folder);
        folders_.emplace(id.view(), id);
        return id;
    };
    if (written_message(json, out, folder_id))
        return true;
    out = Message{};
    return with_root(json, [&](element root) { return message(root, out, folder_id); });
}

} // namespace ostrel_jmap::persist::sqlite
