// The message-level reading of an Outlook item: transport headers, addresses, bodies,
// recipients, attachments and embedded items.

#include <algorithm>
#include <ostrel_core/expected.hpp>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/eml.hpp>
#include <ostrel_mailfile/msg.hpp>
#include <ostrel_mailfile/rtf.hpp>
#include <ostrel_mailfile/write.hpp>

namespace ostrel_mailfile::msg {

namespace text = ostrel_core::text;
namespace headers = ostrel_core::headers;
namespace store = ostrel_core::store;

namespace {

// Inclusive bounds, in seconds since 1970, for the time date_header_time accepts. The limit in
// systime_property is set to end at the same second as latest, so both sources of a date share one
// upper bound.
constexpr std::int64_t earliest = -377'705'023'201;
constexpr std::int64_t latest = 253'402'207'200;

// Property ids.
constexpr std::uint16_t importance_id = 0x0017;
constexpr std::uint16_t message_class_id = 0x001A;
constexpr std::uint16_t read_receipt_id = 0x0029;
constexpr std::uint16_t subject_id = 0x0037;
constexpr std::uint16_t client_submit_time_id = 0x0039;
constexpr std::uint16_t sent_representing_name_id = 0x0042;
constexpr std::uint16_t transport_headers_id = 0x007D;
constexpr std::uint16_t recipient_type_id = 0x0C15;
constexpr std::uint16_t sender_name_id = 0x0C1A;
constexpr std::uint16_t sender_address_type_id = 0x0C1E;
constexpr std::uint16_t sender_email_id = 0x0C1F;
constexpr std::uint16_t delivery_time_id = 0x0E06;
constexpr std::uint16_t body_id = 0x1000;
constexpr std::uint16_t rtf_compressed_id = 0x1009;
constexpr std::uint16_t html_id = 0x1013;
constexpr std::uint16_t display_name_id = 0x3001;
constexpr std::uint16_t address_type_id = 0x3002;
constexpr std::uint16_t email_address_id = 0x3003;
constexpr std::uint16_t creation_time_id = 0x3007;
// Read as PT_BINARY for an attachment stored by value. For an embedded item the same id appears in
// the name of its storage, __substg1.0_3701000D, which read_attachments opens by path.
constexpr std::uint16_t attach_data_id = 0x3701;
constexpr std::uint16_t attach_extension_id = 0x3703;
constexpr std::uint16_t attach_filename_id = 0x3704;
constexpr std::uint16_t attach_method_id = 0x3705;
constexpr std::uint16_t attach_long_filename_id = 0x3707;
constexpr std::uint16_t attach_mime_tag_id = 0x370E;
constexpr std::uint16_t attach_content_id_id = 0x3712;
constexpr std::uint16_t smtp_address_id = 0x39FE;
// Takes precedence over message_codepage_id when read_msg picks the code page.
constexpr std::uint16_t internet_codepage_id = 0x3FDE;
constexpr std::uint16_t message_codepage_id = 0x3FFD;
constexpr std::uint16_t sender_smtp_id = 0x5D01;
constexpr std::uint16_t sent_representing_smtp_id = 0x5D02;

std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

bool contains_at(std::string_view s) {
    return s.find('@') != std::string_view::npos;
}

// The text after the last ".", when it is exactly three characters.
std::optional<std::string_view> extension_of(std::string_view name) {
    // "a.msg" gives "msg", while "a.html" and "a" give nothing. The result is a view into name, so
    // it must not outlive it.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot - 1 != 3) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

// Lines of the transport headers: split at LF, a CR before the LF dropped.
std::vector<std::string_view> lines_of(std::string_view headers) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    // With <= rather than <, empty text still gives one empty line, and text ending in LF gives a
    // final empty line. "A: 1\r\nB: 2" gives "A: 1" and "B: 2".
    while (i <= headers.size()) {
        const auto lf = headers.find('\n', i);
        std::string_view line =
            headers.substr(i, lf == std::string_view::npos ? std::string_view::npos : lf - i);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (lf == std::string_view::npos) {
            break;
        }
        i = lf + 1;
    }
    return lines;
}

} // namespace

// ---- transport headers and addresses ----

std::optional<std::string> header_value(std::string_view headers, std::string_view name) {
    const auto lines = lines_of(headers);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos ||
            !text::ascii_iequals(text::trim(lines[i].substr(0, colon)), name)) {
            continue;
        }
        std::string value = trimmed(lines[i].substr(colon + 1));
        for (std::size_t k = i + 1; k < lines.size(); ++k) {
            const std::string_view next = lines[k];
            if (next.empty() || (next.front() != ' ' && next.front() != '\t')) {
                break;
            }
            value += ' ';
            value += text::trim(next);
        }
        if (value.empty()) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

std::vector<Address> header_addresses(std::string_view headers, std::string_view name) {
    const auto value = header_value(headers, name);
    if (!value) {
        return {};
    }
    // Built once on the first call and shared afterwards; only its default options are used, to
    // parse addresses as in an .eml file.
    static const eml::MimeParser parser;
    std::vector<Address> out;
    for (const Address& a : eml::parse_addresses(*value, parser.options())) {
        // Passes through make_address so that header addresses follow the same trimming and naming
        // rule as those from properties.
        out.push_back(make_address(a.name.value_or(""), a.email));
    }
    return out;
}

// Only the first From address counts, and without an "@" it is treated as absent, so read_msg
// leaves the sender's address empty.
std::optional<std::string> from_header_address(std::string_view headers) {
    const auto from = header_addresses(headers, "From");
    if (from.empty() || !contains_at(from.front().email)) {
        return std::nullopt;
    }
    return from.front().email;
}

Address make_address(std::string_view name, std::string_view email) {
    const std::string n = trimmed(name);
    const std::string e = trimmed(email);
    if (!n.empty() && !text::ascii_iequals(n, e)) {
        return Address{e, n};
    }
    return Address{e, std::nullopt};
}

// The address named in the header wins over the sender. If the header is absent or yields no
// address, the sender is used, but only with a non-empty email, since a receipt needs a
// destination.
std::optional<Address> receipt_address(std::string_view headers, const Address& sender) {
    if (const auto value = header_value(headers, "Disposition-Notification-To")) {
        if (auto a = headers::first_address(*value)) {
            return a;
        }
    }
    if (!sender.email.empty()) {
        return sender;
    }
    return std::nullopt;
}

// Strips any run of either bracket from both ends, so "<<id>" gives "id". Blanks are left alone,
// and brackets inside the text stay.
std::string trim_angle_brackets(std::string_view s) {
    while (!s.empty() && (s.front() == '<' || s.front() == '>')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '<' || s.back() == '>')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::optional<std::string> return_path_header(std::string_view headers) {
    const auto value = header_value(headers, "Return-Path");
    if (!value) {
        return std::nullopt;
    }
    std::string path = trim_angle_brackets(*value);
    // "<>", the empty return path of bounces, ends up empty here and is reported as no return
    // path.
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

// One link in a chain of date sources: a time already found is passed through untouched, so the
// order of the calls in read_msg is the order of preference.
std::optional<std::int64_t> systime_property(const PropertySet& set, std::uint16_t id,
                                             std::optional<std::int64_t> earlier) {
    if (earlier) {
        return earlier;
    }
    const Property* p = find_property(set, id, PT_SYSTIME);
    if (!p) {
        return std::nullopt;
    }
    const std::uint64_t f = p->as_filetime();
    // FILETIME counts 100-nanosecond steps from 1601. The largest value let through is
    // 265,046,680,800 whole seconds, and minus 11,644,473,600 that is 253,402,207,200, exactly
    // latest. The check comes before the conversion, so the cast to a signed number cannot
    // overflow. No lower check is needed: zero gives -11,644,473,600, well above earliest.
    if (f >= 2'650'466'808'010'000'000ULL) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(f / 10'000'000) - 11'644'473'600;
}

// The header link of the same chain: it keeps an earlier time, and treats a missing, unreadable or
// out-of-range Date as no time so that the next source gets its turn.
std::optional<std::int64_t> date_header_time(std::string_view headers,
                                             std::optional<std::int64_t> earlier) {
    if (earlier) {
        return earlier;
    }
    const auto value = header_value(headers, "Date");
    if (!value) {
        return std::nullopt;
    }
    const auto seconds = eml::parse_date(*value);
    if (!seconds || *seconds < earliest || *seconds > latest) {
        return std::nullopt;
    }
    return seconds;
}

// Turns blank text into absence, so that callers can test the optional alone. Text that is not
// blank comes back untrimmed.
std::optional<std::string> non_blank(std::optional<std::string> s) {
    if (s && text::trim(*s).empty()) {
        return std::nullopt;
    }
    return s;
}

std::optional<std::string> with_at_sign(std::optional<std::string> s) {
    if (s && !contains_at(*s)) {
        return std::nullopt;
    }
    return s;
}

// A MIME type needs a slash; without one the tag counts as absent and the caller's default
// applies.
std::optional<std::string> with_slash(std::optional<std::string> s) {
    if (s && s->find('/') == std::string::npos) {
        return std::nullopt;
    }
    return s;
}

// smtp is taken as it stands, so the caller filters it with with_at_sign first. email counts if
// its type is SMTP or it contains "@": type "EX" with /o=org/cn=x gives nothing, and the recipient
// then keeps only a name.
std::optional<std::string> recipient_address(const std::optional<std::string>& smtp,
                                             const std::optional<std::string>& email,
                                             const std::optional<std::string>& type) {
    if (smtp) {
        return smtp;
    }
    if (email && ((type && text::ascii_iequals(*type, "smtp")) || contains_at(*email))) {
        return email;
    }
    return std::nullopt;
}

// ---- attachments ----

bool is_message_attachment(std::uint64_t depth, const ReadContext& context, std::string_view name,
                           std::string_view mime_type, std::uint64_t byte_count) {
    if (depth >= context.limits().max_depth ||
        context.records.size() >= context.limits().max_records || byte_count == 0) {
        return false;
    }
    const auto ext = extension_of(name);
    return (ext && (text::ascii_iequals(*ext, "msg") || text::ascii_iequals(*ext, "eml"))) ||
           text::ascii_iequals(mime_type, "message/rfc822");
}

// Replaces only a "msg" ending and otherwise appends, because other endings may be part of the
// name. With ext "eml", "Angebot.msg" becomes "Angebot.eml", "scan.pdf" becomes "scan.pdf.eml",
// and "Angebot.EML" stays as it is.
std::string with_extension(std::string_view name, std::string_view ext) {
    const auto current = extension_of(name);
    if (current && text::ascii_iequals(*current, ext)) {
        return std::string(name);
    }
    if (current && text::ascii_iequals(*current, "msg")) {
        return std::string(name.substr(0, name.size() - 3)) + std::string(ext);
    }
    return std::string(name) + "." + std::string(ext);
}

namespace {

// Result of one message's attachment list. data and nested refer to an attachment by its id;
// nested gives the index of the record parsed from it. An attachment with an empty id has no entry
// in either.
struct AttachmentsRead {
    std::vector<store::Attachment> attachments;
    std::vector<std::pair<std::string, SharedBytes>> data;
    std::vector<std::pair<std::string, std::size_t>> nested;
    bool truncated = false;
};

// Lists the attachments of the message at path, whose record is index. Embedded items go back
// through read_msg and attached message files through eml::read_nested, both one level deeper, so
// this function and read_msg recurse until depth or record limits stop them.
Read<AttachmentsRead> read_attachments(MsgSource& source, const std::string& path,
                                       ReadContext& context, std::size_t index,
                                       std::uint64_t depth) {
    AttachmentsRead out;
    const ReadLimits& limits = context.limits();
    const auto storages = list_storages(source, path, "__attach_version1.0_#");
    for (std::size_t p = 0; p < storages.size(); ++p) {
        const std::string& storage = storages[p];
        // In MS-OXMSG the property stream of an attachment or recipient starts with an 8-byte
        // header, against 32 bytes for the root message and 24 for an embedded one. A wrong size
        // would shift every property entry.
        OSTREL_TRY(set_read, read_properties(source, storage, 8, context));
        const PropertySet& set = *set_read;
        OSTREL_TRY(long_name_read,
                   read_string_property(source, set, attach_long_filename_id, context));
        std::optional<std::string> long_name = *std::move(long_name_read);
        OSTREL_TRY(short_name_read, read_string_property(source, set, attach_filename_id, context));
        std::optional<std::string> short_name = *std::move(short_name_read);
        OSTREL_TRY(display_name_read, read_string_property(source, set, display_name_id, context));
        std::optional<std::string> display_name = *std::move(display_name_read);
        OSTREL_TRY(extension_read, read_string_property(source, set, attach_extension_id, context));
        std::optional<std::string> extension = *std::move(extension_read);
        OSTREL_TRY(mime_tag_read, read_string_property(source, set, attach_mime_tag_id, context));
        std::optional<std::string> mime_tag = *std::move(mime_tag_read);
        OSTREL_TRY(content_id_raw_read,
                   read_string_property(source, set, attach_content_id_id, context));
        std::optional<std::string> content_id_raw = *std::move(content_id_raw_read);
        const Property* method_entry = find_property(set, attach_method_id, PT_LONG);
        // Without a method the attachment is read as 1, data stored by value.
        const std::int32_t method = method_entry ? method_entry->as_long() : 1;
        // Numbered by position in the storage list, so skipped storages leave gaps: if the second
        // of three is skipped, the ids are a0 and a2.
        const std::string key = "a" + std::to_string(p);

        // The first name that is present wins, in the order long, short, display name. If the
        // winner is blank, the attachment counts as unnamed and gets a fallback name further down.
        std::optional<std::string> name = long_name    ? long_name
                                          : short_name ? short_name
                                                       : display_name;
        if (name && text::trim(*name).empty()) {
            name.reset();
        }
        // The extension is appended as stored, with no dot added: "Brief" and ".pdf" give
        // "Brief.pdf". A name that already contains a dot is left alone.
        if (name && name->find('.') == std::string::npos && extension) {
            *name += *extension;
        }

        // Method 5 is an embedded Outlook item, held as a storage with its own properties rather
        // than as a stream of bytes.
        if (method == 5) {
            const std::string embedded = storage + "/__substg1.0_3701000D";
            // At a limit the item is still listed by name, without id, size or data, and the
            // message is marked truncated so the loss is visible. An attachment whose storage does
            // not exist is left out altogether.
            if (depth >= limits.max_depth || context.records.size() >= limits.max_records) {
                if (source.container->is_storage(embedded)) {
                    store::Attachment a;
                    a.name = with_extension(
                        headers::sanitize_file_name(name.value_or(""), "Nachricht.msg"), "msg");
                    a.mime_type = "message/rfc822";
                    out.attachments.push_back(std::move(a));
                    out.truncated = true;
                }
                continue;
            }
            if (!source.container->is_storage(embedded)) {
                continue;
            }
            // read_msg sets source.code_page to that of the embedded item. It is put back before
            // the error check and before the next attachment, whose strings belong to the outer
            // message; otherwise they would be decoded with the inner code page.
            const std::uint32_t code_page = source.code_page;
            auto child = read_msg(source, embedded, 24, context, index, depth + 1);
            source.code_page = code_page;
            if (!child) {
                return std::unexpected(child.error());
            }
            std::string file_name;
            if (name) {
                file_name = *name;
            } else {
                // The child's record is complete once read_msg has returned, so its subject can
                // name the file: "Angebot" gives "Angebot.msg", which with_extension later turns
                // into "Angebot.eml".
                const std::string subject = trimmed(context.records[*child].message.subject);
                file_name = subject.empty() ? "Nachricht.msg" : subject + ".msg";
            }
            file_name = headers::sanitize_file_name(file_name, "Nachricht.msg");
            // The item has no file bytes of its own, so its record is written out as an .eml file
            // to serve as the attachment's data. That text is charged to the context like other
            // content; going over the allowance fails the whole read.
            const std::string rendered = write::render_eml(context.records[*child]);
            if (!context.charge(rendered.size())) {
                return std::unexpected(read_error::TooMuch{});
            }
            store::Attachment a;
            a.id = key;
            a.name = with_extension(file_name, "eml");
            a.mime_type = "message/rfc822";
            a.size = rendered.size();
            out.attachments.push_back(std::move(a));
            out.data.emplace_back(key, share_bytes(rendered));
            out.nested.emplace_back(key, *child);
            continue;
        }

        std::optional<std::string> bytes;
        // Data is fetched only for method 1. Other methods leave bytes unset, and the attachment
        // is listed with name and type but with an empty id and no data.
        if (method == 1) {
            OSTREL_TRY(data, read_property_bytes(source, set, attach_data_id, PT_BINARY, context));
            bytes = *std::move(data);
        }
        store::Attachment a;
        // Unnamed attachments are numbered from 1, so the storage at position 0 becomes "Anhang
        // 1".
        a.name = headers::sanitize_file_name(name.value_or(""), "Anhang " + std::to_string(p + 1));
        a.mime_type = with_slash(mime_tag).value_or("application/octet-stream");
        if (content_id_raw) {
            std::string cid = trim_angle_brackets(*content_id_raw);
            if (!cid.empty()) {
                a.content_id = std::move(cid);
            }
        }
        // A content id that is not empty after its brackets are removed is what marks an
        // attachment as inline; has_attachment in read_msg then ignores it.
        a.inline_ = a.content_id.has_value();
        if (bytes) {
            a.id = key;
            // The size is taken before bytes is reset below. The reset drops the local string
            // before nested parsing, so it is not held through the recursion.
            a.size = bytes->size();
            SharedBytes shared = share_bytes(*bytes);
            bytes.reset();
            if (is_message_attachment(depth, context, a.name, a.mime_type, a.size)) {
                OSTREL_TRY(nested,
                           eml::read_nested(*source.parser, *shared, index, depth + 1, context));
                // No index means that the bytes gave no message record. The attachment keeps its
                // data either way, so the file can still be saved unchanged.
                if (*nested) {
                    out.nested.emplace_back(key, **nested);
                }
            }
            out.data.emplace_back(key, std::move(shared));
        }
        out.attachments.push_back(std::move(a));
    }
    return out;
}

// Compares in upper case by ASCII rules. "IPM" must match exactly and the others are prefixes:
// "IPM.Note.SMIME" passes, "IPM.Appointment" and "IPM.Contact" do not. An empty class passes.
bool accepted_class(std::string_view message_class) {
    const std::string upper = [&] {
        std::string s(message_class);
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return s;
    }();
    return upper.empty() || upper == "IPM" || upper.starts_with("IPM.NOTE") ||
           upper.starts_with("IPM.POST") || upper.starts_with("IPM.SCHEDULE") ||
           upper.starts_with("IPM.RECALL") || upper.starts_with("REPORT.");
}

} // namespace

// ---- messages ----

Read<std::size_t> open_msg(std::span<const std::byte> bytes, ReadContext& context,
                           std::optional<std::size_t> parent, std::uint64_t depth) {
    const std::size_t before = context.records.size();
    OSTREL_TRY(container, Container::open(bytes));
    const eml::MimeParser parser;
    MsgSource source{container->get(), &parser, 1252};
    auto index = read_msg(source, "/", 32, context, parent, depth);
    // read_msg may fail after adding its own record and those of nested messages. Cutting back to
    // the earlier count keeps a failed file from leaving half-filled records in the context.
    if (!index) {
        context.truncate_records(before);
    }
    return index;
}

// Reads one message, the root or an embedded one, into a new record and returns its index. Values
// are gathered in locals first, and the record is filled only at the end, after attachments and
// nested messages have been read.
Read<std::size_t> read_msg(MsgSource& source, std::string_view path, std::size_t header_size,
                           ReadContext& context, std::optional<std::size_t> parent,
                           std::uint64_t depth) {
    const ReadLimits& limits = context.limits();
    OSTREL_TRY(set_read, read_properties(source, path, header_size, context));
    const PropertySet set = *std::move(set_read);
    // A storage with neither fixed entries nor property streams holds no message, so it is
    // reported as damaged instead of giving an empty record.
    if (set.entries.empty() && set.streams.empty()) {
        return std::unexpected(read_error::Damaged{"keine Eigenschaften der Nachricht"});
    }
    // The code page has to be settled before the first string property is read, because those
    // reads and the HTML decoding take it from source. A missing or zero value means 1252.
    const Property* cp = find_property(set, internet_codepage_id, PT_LONG);
    if (!cp) {
        cp = find_property(set, message_codepage_id, PT_LONG);
    }
    source.code_page = cp ? static_cast<std::uint32_t>(cp->as_long()) : 1252;
    if (source.code_page == 0) {
        source.code_page = 1252;
    }
    OSTREL_TRY(message_class_read, read_string_property(source, set, message_class_id, context));
    std::optional<std::string> message_class = *std::move(message_class_read);
    // Only a message without a parent is refused for its class; an embedded contact or appointment
    // is still read. The check stands before new_record, so a refused item adds no record.
    if (!parent && message_class && !accepted_class(*message_class)) {
        return std::unexpected(read_error::NotAMailItem{*message_class});
    }
    // Created before the attachments are read, since nested messages need this index as their
    // parent.
    const std::size_t index = context.new_record(parent);

    OSTREL_TRY(subject_raw_read, read_string_property(source, set, subject_id, context));
    std::optional<std::string> subject_raw = *std::move(subject_raw_read);
    std::string subject = subject_raw.value_or("");
    // Outlook may store a subject with a two-character mark in front: \x01 and a character giving
    // the length of the prefix. Both are dropped, so "\x01\x05" before "RE: Test" leaves "RE:
    // Test". next_char moves over whole characters, so a multi-byte second one is not split.
    if (subject.starts_with('\x01') && text::char_count(subject) >= 2) {
        std::size_t i = 0;
        text::next_char(subject, i);
        text::next_char(subject, i);
        subject.erase(0, i);
    }
    subject = trimmed(subject);

    OSTREL_TRY(body_read, read_string_property(source, set, body_id, context));
    std::optional<std::string> body = *std::move(body_read);
    std::string plain = body.value_or("");
    OSTREL_TRY(transport_read, read_string_property(source, set, transport_headers_id, context));
    std::optional<std::string> transport = *std::move(transport_read);
    const std::string headers_text = transport.value_or("");

    std::optional<std::string> html;
    {
        // HTML may be stored as raw bytes or as a string. Bytes are preferred and decoded with the
        // message's code page. Blank HTML then counts as absent, which lets the RTF body take its
        // place.
        OSTREL_TRY(binary, read_property_bytes(source, set, html_id, PT_BINARY, context));
        if (*binary) {
            html = decode_code_page(**binary, source.code_page);
        } else {
            OSTREL_TRY(as_string_read, read_string_property(source, set, html_id, context));
            std::optional<std::string> as_string = *std::move(as_string_read);
            html = as_string;
        }
        html = non_blank(std::move(html));
    }
    // RTF only fills gaps: it is unpacked when HTML or plain text is missing, and a body that
    // already has content is kept. If decompression fails, the message is read on without it.
    if (!html || text::trim(plain).empty()) {
        OSTREL_TRY(compressed,
                   read_property_bytes(source, set, rtf_compressed_id, PT_BINARY, context));
        if (*compressed) {
            if (auto rtf_bytes = rtf::decompress(**compressed, limits.max_text)) {
                rtf::RtfBody converted = rtf::to_html(*rtf_bytes);
                if (!html && converted.html) {
                    html = std::move(converted.html);
                }
                if (text::trim(plain).empty()) {
                    plain = std::move(converted.text);
                }
            }
        }
    }
    bool truncated = false;
    if (html) {
        // HTML is cut before text is derived from it, which bounds the work of html_to_text.
        truncated = cut_text(*html, limits.max_text);
    }
    if (html && text::trim(plain).empty()) {
        plain = rtf::html_to_text(*html);
    }
    // cut_text stands on the left of || so that it runs even when truncated is already true; the
    // other way round, cut HTML would leave the plain text at full length.
    truncated = cut_text(plain, limits.max_text) || truncated;

    // Recipients.
    std::vector<Address> to;
    std::vector<Address> cc;
    for (const std::string& storage : list_storages(source, set.path, "__recip_version1.0_#")) {
        OSTREL_TRY(recipient, read_properties(source, storage, 8, context));
        OSTREL_TRY(name_read, read_string_property(source, *recipient, display_name_id, context));
        std::optional<std::string> name = *std::move(name_read);
        OSTREL_TRY(smtp_read, read_string_property(source, *recipient, smtp_address_id, context));
        std::optional<std::string> smtp = *std::move(smtp_read);
        OSTREL_TRY(type_read, read_string_property(source, *recipient, address_type_id, context));
        std::optional<std::string> type = *std::move(type_read);
        OSTREL_TRY(email_read, read_string_property(source, *recipient, email_address_id, context));
        std::optional<std::string> email = *std::move(email_read);
        const std::string address = recipient_address(with_at_sign(smtp), email, type).value_or("");
        Address a = make_address(name.value_or(""), address);
        const Property* kind = find_property(*recipient, recipient_type_id, PT_LONG);
        // Recipient types are 1 for To, 2 for Cc and 3 for Bcc. Bcc recipients are left out, and a
        // missing or unknown type counts as To.
        const std::int32_t type_value = kind ? kind->as_long() : 1;
        if (type_value == 3) {
            continue;
        }
        (type_value == 2 ? cc : to).push_back(std::move(a));
    }

    // Sender.
    std::string sender_name;
    // Presence of the sender name's stream decides, not its content: the represented person's name
    // is used only when the sender has no name stream of either string type.
    if (set.streams.contains({sender_name_id, PT_UNICODE}) ||
        set.streams.contains({sender_name_id, PT_STRING8})) {
        OSTREL_TRY(n_read, read_string_property(source, set, sender_name_id, context));
        std::optional<std::string> n = *std::move(n_read);
        sender_name = n.value_or("");
    } else {
        OSTREL_TRY(n_read, read_string_property(source, set, sent_representing_name_id, context));
        std::optional<std::string> n = *std::move(n_read);
        sender_name = n.value_or("");
    }
    std::string sender_email;
    {
        OSTREL_TRY(sender_smtp_read, read_string_property(source, set, sender_smtp_id, context));
        std::optional<std::string> sender_smtp = *std::move(sender_smtp_read);
        OSTREL_TRY(representing_smtp_read,
                   read_string_property(source, set, sent_representing_smtp_id, context));
        std::optional<std::string> representing_smtp = *std::move(representing_smtp_read);
        OSTREL_TRY(sender_type_read,
                   read_string_property(source, set, sender_address_type_id, context));
        std::optional<std::string> sender_type = *std::move(sender_type_read);
        OSTREL_TRY(sender_address_read,
                   read_string_property(source, set, sender_email_id, context));
        std::optional<std::string> sender_address = *std::move(sender_address_read);
        // Order of preference: the sender's SMTP address, that of the represented mailbox, the
        // general sender address if it is of type SMTP or contains "@", then the From header. A
        // directory name such as /o=org/cn=x thus gives way to the header.
        if (auto s = with_at_sign(sender_smtp)) {
            sender_email = *s;
        } else if (auto r = with_at_sign(representing_smtp)) {
            sender_email = *r;
        } else if ((sender_type && text::ascii_iequals(*sender_type, "SMTP")) ||
                   (sender_address && contains_at(*sender_address))) {
            sender_email = sender_address.value_or("");
        } else if (auto h = from_header_address(headers_text)) {
            sender_email = *h;
        }
    }
    const Address from = make_address(sender_name, sender_email);
    // The headers are a fallback for the whole list, not for single gaps: one To or Cc recipient
    // from the storages, even without an address, keeps both headers from being used. A message
    // whose storages hold only Bcc recipients does use them.
    if (to.empty() && cc.empty()) {
        to = header_addresses(headers_text, "To");
        cc = header_addresses(headers_text, "Cc");
    }
    // Each call keeps a time found before it, so the order is submission, delivery, Date header,
    // creation. Creation comes last because it may only tell when the item was stored.
    std::optional<std::int64_t> date = systime_property(set, client_submit_time_id, std::nullopt);
    date = systime_property(set, delivery_time_id, date);
    date = date_header_time(headers_text, date);
    date = systime_property(set, creation_time_id, date);

    store::Importance importance = store::Importance::Normal;
    if (const Property* p = find_property(set, importance_id, PT_LONG)) {
        // 0 is low and 2 is high; 1 and unknown values are normal.
        importance = p->as_long() == 0   ? store::Importance::Low
                     : p->as_long() == 2 ? store::Importance::High
                                         : store::Importance::Normal;
    }
    std::optional<Address> receipt_to;
    if (const Property* p = find_property(set, read_receipt_id, PT_BOOLEAN); p && p->as_bool()) {
        receipt_to = receipt_address(headers_text, from);
    }

    // Runs before any reference into context.records is taken: nested messages add records, and
    // that growth could move the existing ones and leave a reference dangling.
    OSTREL_TRY(attachments, read_attachments(source, set.path, context, index, depth));

    FileRecord& record = context.records[index];
    store::Message& m = record.message;
    m.from = from;
    m.to = std::move(to);
    m.cc = std::move(cc);
    m.subject = std::move(subject);
    // The preview is made from plain before plain is moved into the body below.
    m.preview = preview_text(plain);
    // With no usable date from any source the message gets 0, the start of 1970.
    m.date = store::Instant{date.value_or(0), 0};
    m.importance = importance;
    // Counts only attachments that have data and are not inline, so a message with nothing but
    // embedded pictures or entries without content shows no attachment. It must run before the
    // list is moved into the body.
    m.has_attachment =
        std::any_of(attachments->attachments.begin(), attachments->attachments.end(),
                    [](const store::Attachment& a) { return !a.inline_ && !a.id.empty(); });
    store::MessageBody& b = record.body;
    b.text = std::move(plain);
    b.html = std::move(html);
    b.attachments = std::move(attachments->attachments);
    b.receipt_to = std::move(receipt_to);
    b.return_path = return_path_header(headers_text);
    b.truncated = truncated || attachments->truncated;
    record.attachment_data = std::move(attachments->data);
    record.nested = std::move(attachments->nested);
    return index;
}

} // namespace ostrel_mailfile::msg
