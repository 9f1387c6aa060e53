/*
 * Turns one mail message and its optional body into the Xapian document the index stores, and
 * supplies the value encodings that are read back later. body_text picks and trims the text of a
 * body; build_document then feeds it, with the record's fields, to a Builder, which adds folded
 * words at once and holds stem counts back until finish(). The Builder borrows word caches, and
 * the excerpt packers borrow zlib streams, that live once per thread. record_hash covers the
 * record without its body, which lets the index worker skip records that did not change.
 */
#include <array>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_search/analysis.hpp>
#include <ostrel_search/document.hpp>
#include <unordered_map>
#include <zlib.h>

namespace ostrel_search::document {

namespace text = ostrel_core::text;
using ostrel_core::store::Address;
using ostrel_core::store::Message;
using ostrel_core::store::MessageBody;

namespace {

bool blank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!text::is_white_space(text::next_char(s, i))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string_view cut_at_boundary(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) {
        return s;
    }
    std::size_t cut = limit;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would split that
    // character. For the bytes 61 C3 A9 and limit 2, s[2] is A9, the cut moves to 1, s[1] is C3,
    // and the byte 61 is left. s[cut] is in range because the size is greater than the limit here.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return s.substr(0, cut);
}

// The HTML is converted when the plain text is blank. With neither, the text stays empty, but the
// result still counts as a body for build_document.
BodyText body_text(const MessageBody& body) {
    BodyText out;
    if (!blank(body.text)) {
        out.text = std::string(cut_at_boundary(body.text, max_body_bytes));
    } else if (body.html) {
        std::string converted = analysis::html_to_text(*body.html);
        converted.resize(cut_at_boundary(converted, max_body_bytes).size());
        out.text = std::move(converted);
    }
    for (const auto& attachment : body.attachments) {
        if (attachment.name.empty()) {
            continue;
        }
        // An attachment the HTML refers to is left out even when the plain text above was the one
        // chosen.
        if (body.html && ostrel_core::store::attachment_referenced_in(attachment, *body.html)) {
            continue;
        }
        out.attachments.push_back(attachment.name);
    }
    return out;
}

void Fnv1a::add(std::string_view bytes) {
    for (const char c : bytes) {
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= 0x100000001b3ULL;
    }
}

// Stored hashes are compared with fresh ones, so after a change to the items or their order here
// they stop matching and the next sync indexes those messages again.
std::uint64_t record_hash(const Message& m) {
    Fnv1a h;
    const auto item = [&h](std::string_view bytes) {
        h.add(bytes);
        // FF does not occur in UTF-8 text, so as an end mark it keeps "ab", "c" apart from "a",
        // "bc".
        h.add("\xFF");
    };
    item(m.folder.view());
    item(m.subject);
    item(m.preview);
    const auto address = [&item](const Address& a) {
        item(a.email);
        item(a.name ? std::string_view(*a.name) : std::string_view());
    };
    address(m.from);
    for (const Address& a : m.to) {
        address(a);
    }
    // No mark stands between the To and Cc lists; build_document likewise puts both under one
    // field in this order.
    for (const Address& a : m.cc) {
        address(a);
    }
    std::string date(8, '\0');
    const auto seconds = static_cast<std::uint64_t>(m.date.seconds);
    for (int k = 0; k < 8; ++k) {
        date[static_cast<std::size_t>(k)] = static_cast<char>((seconds >> (8 * k)) & 0xFF);
    }
    item(date);
    const char flags[3] = {static_cast<char>(m.unread), static_cast<char>(m.flagged),
                           static_cast<char>(m.has_attachment)};
    item(std::string_view(flags, 3));
    for (const std::string& category : m.categories) {
        item(category);
    }
    return h.value();
}

// Lowest byte first: 258, which is 0x0102, becomes 02 01 and six zero bytes. Such values do not
// sort as numbers, so this suits slots that are not compared by size.
std::string encode_u64(std::uint64_t value) {
    std::string out(8, '\0');
    for (int k = 0; k < 8; ++k) {
        out[static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
    }
    return out;
}

std::optional<std::uint64_t> decode_u64(std::string_view bytes) {
    if (bytes.size() != 8) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (int k = 7; k >= 0; --k) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
    }
    return value;
}

namespace {

// These marks are stored in the index as the first byte of an excerpt, so changing one makes the
// values already stored under it unreadable.
constexpr char excerpt_plain = 'P';
constexpr char excerpt_deflated = 'D';
// Raw deflate with a window as large as the longest excerpt, and a small match table: it is
// cleared for every excerpt, and an excerpt is short.
constexpr int excerpt_window_bits = -14;
constexpr int excerpt_mem_level = 4;
// Both sides are 16384, so raising max_excerpt_bytes by one stops the build until the window
// grows; zlib allows at most 15 bits.
static_assert(max_excerpt_bytes <= (1U << 14));

// One stream per thread, reset between excerpts instead of set up anew.
class Deflater {
public:
    Deflater() {
        ok_ = deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, excerpt_window_bits, excerpt_mem_level,
                           Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) {
            deflateEnd(&z_);
        }
    }
    // A copy would share zlib's internal state and end it twice.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `in` deflated into `out` after its first `at` bytes; false when it would not be shorter.
    bool deflate_into(std::string_view in, std::string& out, std::size_t at) {
        if (!ok_ || deflateReset(&z_) != Z_OK) {
            return false;
        }
        // The room after `at` equals the input size, so the stream can finish only if the result
        // is no longer than that. With at = 1 and 1000 bytes that shrink to 400, `out` grows to
        // 1001, avail_out ends at 600 and `out` is cut to 401.
        out.resize(at + in.size());
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z_.avail_out = static_cast<uInt>(in.size());
        // On false, `out` keeps its enlarged size and partial bytes, so the caller must fill it
        // anew.
        if (::deflate(&z_, Z_FINISH) != Z_STREAM_END) {
            return false; // no room left: not shorter
        }
        out.resize(out.size() - z_.avail_out);
        return true;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

class Inflater {
public:
    // Raw streams carry no header that tells the window, so this one must be at least as large as
    // the one the Deflater used.
    Inflater() { ok_ = inflateInit2(&z_, excerpt_window_bits) == Z_OK; }
    ~Inflater() {
        if (ok_) {
            inflateEnd(&z_);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    std::optional<std::string> inflate(std::string_view in) {
        if (!ok_ || inflateReset(&z_) != Z_OK) {
            return std::nullopt;
        }
        // One byte beyond the longest excerpt tells a value that would unpack to more.
        std::string out(max_excerpt_bytes + 1, '\0');
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = static_cast<uInt>(out.size());
        // The checks refuse a damaged or cut stream, bytes left after its end, and output that
        // filled all 16385 bytes. An excerpt of exactly 16384 bytes leaves avail_out at 1 and
        // passes.
        if (::inflate(&z_, Z_FINISH) != Z_STREAM_END || z_.avail_in != 0 || z_.avail_out == 0) {
            return std::nullopt;
        }
        out.resize(out.size() - z_.avail_out);
        return out;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Between two values of one field, so that no phrase matches across them.
constexpr Xapian::termpos value_gap = 100;

// What the three chains make of one word, and how often its stems occur in the document.
struct Forms {
    std::string fold;
    std::string de;
    std::string en;
    Xapian::termcount count = 0;
};

// The chains of one thread, kept from document to document with the words they have seen.
struct Chains {
    analysis::Analyzer fold = analysis::fold_analyzer();
    analysis::Analyzer de = analysis::stem_analyzer(analysis::Language::German);
    analysis::Analyzer en = analysis::stem_analyzer(analysis::Language::English);
    std::vector<analysis::Word> words;
    std::unordered_map<std::string, Forms, analysis::WordHash, std::equal_to<>> forms;
    // Adding words to `forms` keeps these pointers good, since unordered_map does not move its
    // elements; forms.clear() does not.
    std::vector<Forms*> stemmed; // those with a count in the current document

    // The three chains run when a word is first seen; later documents on this thread get the
    // stored result.
    Forms& forms_of(std::string_view word) {
        if (const auto known = forms.find(word); known != forms.end()) {
            return known->second;
        }
        return forms
            .emplace(std::string(word), Forms{fold.form(word), de.form(word), en.form(word)})
            .first->second;
    }
};

Chains& thread_chains() {
    thread_local Chains chains;
    return chains;
}

// Uses the thread's shared chains and counts, so two Builders at work on one thread would mix up
// their stems. finish() must follow the last add_text.
class Builder {
public:
    Builder(Xapian::Document& doc, const schema::Fields& f)
        : doc_(doc), f_(f), c_(thread_chains()) {
        // Counts a document left behind when building it threw.
        for (Forms* forms : c_.stemmed) {
            forms->count = 0;
        }
        // The pointers must go before the map is emptied, or the next Builder would write through
        // dangling ones.
        c_.stemmed.clear();
        if (c_.forms.size() >= analysis::max_remembered_words) {
            c_.forms.clear();
        }
    }

    // Fold words with positions, each value continuing after the previous one of the field;
    // with `stems` also the value's German and English stems, without positions.
    void add_text(schema::FieldHandle field, std::string_view value, bool stems = false) {
        const std::string& prefix = schema::field_def(field).prefix;
        Xapian::termpos& next = next_position_[field];
        Xapian::termpos last = next;
        analysis::split_words(value, c_.words);
        for (const analysis::Word& w : c_.words) {
            Forms& forms = c_.forms_of(value.substr(w.start, w.end - w.start));
            if (!forms.fold.empty()) {
                // If the words of one value sit at positions 0, 1, 2, a new field gets postings 1,
                // 2, 3 and `next` becomes 2 + 1 + 100 = 103, so a word at position 0 of the next
                // value lands at 104. A word with an empty fold form adds no posting, but the
                // words after it keep their distance.
                last = next + w.position;
                term_.assign(prefix).append(forms.fold);
                doc_.add_posting(term_, last + 1);
            }
            // A count of zero means the word is new to this document, so its pointer is stored
            // once however often the word returns.
            if (stems && forms.count++ == 0) {
                c_.stemmed.push_back(&forms);
            }
        }
        next = last + 1 + value_gap;
    }

    // Each stem once with its number of occurrences, as adding it for each gives.
    void finish() {
        const std::string& de = schema::field_def(f_.stem_de).prefix;
        const std::string& en = schema::field_def(f_.stem_en).prefix;
        // Words that share a stem each add their own count to the same term: with "house" twice
        // and "houses" once, both stemmed to "hous", it ends at 2 + 1 = 3.
        for (Forms* forms : c_.stemmed) {
            if (!forms->de.empty()) {
                term_.assign(de).append(forms->de);
                doc_.add_term(term_, forms->count);
            }
            if (!forms->en.empty()) {
                term_.assign(en).append(forms->en);
                doc_.add_term(term_, forms->count);
            }
            forms->count = 0;
        }
        c_.stemmed.clear();
    }

private:
    Xapian::Document& doc_;
    const schema::Fields& f_;
    Chains& c_;
    std::string term_;
    // Indexed by field handle, so a field passed to add_text needs a handle below 17.
    std::array<Xapian::termpos, 17> next_position_{};
};

} // namespace

std::string pack_excerpt(std::string_view excerpt) {
    thread_local Deflater deflater;
    std::string out(1, excerpt_deflated);
    if (deflater.deflate_into(excerpt, out, 1)) {
        return out;
    }
    // An empty excerpt ends up here too, as it leaves no output room for a deflate stream; it is
    // stored as the single byte P and unpacks to an empty string.
    out.assign(1, excerpt_plain);
    out.append(excerpt);
    return out;
}

std::optional<std::string> unpack_excerpt(std::string_view stored) {
    if (stored.empty()) {
        return std::nullopt;
    }
    const std::string_view rest = stored.substr(1);
    if (stored.front() == excerpt_plain && rest.size() <= max_excerpt_bytes) {
        return std::string(rest);
    }
    if (stored.front() == excerpt_deflated) {
        thread_local Inflater inflater;
        return inflater.inflate(rest);
    }
    return std::nullopt;
}

Xapian::Document build_document(const schema::Fields& f, const Message& m,
                                const std::optional<BodyText>& body) {
    Xapian::Document doc;
    Builder b(doc, f);
    const auto slot = [](schema::FieldHandle field) {
        return static_cast<Xapian::valueno>(schema::field_def(field).slot);
    };

    // The worker replaces documents by this same term, so both places must build it with
    // schema::id_term. The id slot is what the worker's table is read from when the index opens.
    doc.add_boolean_term(schema::id_term(m.id.view()));
    doc.add_value(slot(f.id), std::string(m.id.view()));
    doc.add_boolean_term(schema::raw_term(schema::field_def(f.folder).prefix, m.folder.view()));
    doc.add_value(slot(f.folder), std::string(m.folder.view()));

    b.add_text(f.subject, m.subject, true);

    const auto add_address = [&](schema::FieldHandle field, const Address& a) {
        if (a.name) {
            b.add_text(field, *a.name);
        }
        b.add_text(field, a.email);
    };
    add_address(f.from, m.from);
    for (const Address& a : m.to) {
        add_address(f.to, a);
    }
    for (const Address& a : m.cc) {
        add_address(f.to, a);
    }

    // Without a body the preview serves as both searchable text and excerpt. A body whose text is
    // empty is not replaced by the preview.
    if (body) {
        b.add_text(f.body, body->text, true);
        doc.add_value(slot(f.excerpt),
                      pack_excerpt(cut_at_boundary(body->text, max_excerpt_bytes)));
        for (const std::string& name : body->attachments) {
            b.add_text(f.attachments, name, true);
        }
    } else {
        b.add_text(f.body, m.preview, true);
        doc.add_value(slot(f.excerpt), pack_excerpt(cut_at_boundary(m.preview, max_excerpt_bytes)));
    }

    b.finish();

    // sortable_serialise gives strings that compare in the order of the numbers, which encode_u64
    // does not.
    doc.add_value(slot(f.date), Xapian::sortable_serialise(static_cast<double>(m.date.seconds)));
    doc.add_boolean_term(schema::flag_term(f.unread, m.unread));
    doc.add_boolean_term(schema::flag_term(f.flagged, m.flagged));
    doc.add_boolean_term(schema::flag_term(f.has_attachment, m.has_attachment));
    for (const std::string& category : m.categories) {
        doc.add_boolean_term(schema::raw_term(schema::field_def(f.categories).prefix,
                                              ostrel_core::search::matching::fold(category)));
    }
    doc.add_boolean_term(schema::flag_term(f.has_body, body.has_value()));
    doc.add_value(slot(f.has_body), body ? "1" : "0");
    // Must equal the hash the worker keeps for this message, or an unchanged record would be
    // indexed again after the next open.
    doc.add_value(slot(f.hash), encode_u64(record_hash(m)));
    return doc;
}

} // namespace ostrel_search::document
