#include <algorithm>
#include <fmt/format.h>
#include <ostrel_core/expected.hpp>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/cfb.hpp>
#include <ostrel_mailfile/eml.hpp>
#include <ostrel_mailfile/msg.hpp>
#include <unicode/ucnv.h>

namespace ostrel_mailfile::msg {

namespace text = ostrel_core::text;

namespace {

constexpr std::uint64_t max_property_stream = 1'048'576;
constexpr std::size_t max_storages = 10'000;

std::string_view without_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint16_t hex16(std::string_view s) {
    std::uint16_t v = 0;
    for (char c : s) {
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = static_cast<std::uint16_t>((v << 4) | d);
    }
    return v;
}

} // namespace

// ---- the container ----

struct Container::Impl {
    cfb::File file;
};

Container::Container(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Container::~Container() = default;

Read<std::unique_ptr<Container>> Container::open(std::span<const std::byte> bytes) {
    // A directory larger than any message has is refused before it is read.
    if (const auto seen = cfb::census(bytes);
        seen && (seen->entries > max_entries || seen->widest > max_children)) {
        return std::unexpected(read_error::Damaged{
            fmt::format("the compound file holds {} entries, {} in one storage, more than a "
                        "message has",
                        seen->entries, seen->widest)});
    }
    auto file = cfb::File::open(bytes);
    if (!file) {
        return std::unexpected(read_error::Damaged{file.error()});
    }
    return std::unique_ptr<Container>(new Container(std::make_unique<Impl>(std::move(*file))));
}

std::expected<std::vector<Container::Child>, std::string>
Container::children(std::string_view path) const {
    const auto id = impl_->file.find(path);
    if (!id || !impl_->file.entry(*id).storage) {
        return std::unexpected(fmt::format("no storage {}", path));
    }
    std::vector<Child> out;
    out.reserve(impl_->file.entry(*id).children.size());
    for (const std::uint32_t child : impl_->file.entry(*id).children) {
        const cfb::File::Entry& e = impl_->file.entry(child);
        out.push_back(Child{e.name, e.storage, e.storage ? 0 : e.size});
    }
    return out;
}

bool Container::is_storage(std::string_view path) const {
    const auto id = impl_->file.find(path);
    return id && impl_->file.entry(*id).storage;
}

std::expected<std::string, std::string> Container::read(std::string_view path,
                                                        std::uint64_t size) const {
    const auto id = impl_->file.find(path);
    if (!id || impl_->file.entry(*id).storage) {
        return std::unexpected(fmt::format("no stream {}", path));
    }
    return impl_->file.read(*id, size);
}

// ---- properties ----

std::int32_t Property::as_long() const {
    const std::uint32_t v =
        static_cast<std::uint32_t>(value[0]) | (static_cast<std::uint32_t>(value[1]) << 8) |
        (static_cast<std::uint32_t>(value[2]) << 16) | (static_cast<std::uint32_t>(value[3]) << 24);
    return static_cast<std::int32_t>(v);
}

bool Property::as_bool() const {
    return (value[0] | value[1]) != 0;
}

std::uint64_t Property::as_filetime() const {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | value[static_cast<std::size_t>(i)];
    }
    return v;
}

Read<PropertySet> read_properties(const MsgSource& source, std::string_view path,
                                  std::size_t header_size, ReadContext& context) {
    PropertySet set;
    set.path = std::string(without_trailing_slashes(path));
    auto children = source.container->children(set.path.empty() ? "/" : set.path);
    if (!children) {
        return std::unexpected(read_error::Damaged{children.error()});
    }
    std::optional<std::uint64_t> property_stream;
    for (const Container::Child& child : *children) {
        if (child.storage) {
            continue;
        }
        if (child.name == "__properties_version1.0") {
            property_stream = child.size;
        } else if (child.name.size() == 20 && child.name.starts_with("__substg1.0_") &&
                   std::all_of(child.name.begin() + 12, child.name.end(), is_hex)) {
            const std::string_view digits = std::string_view(child.name).substr(12);
            set.streams[{hex16(digits.substr(0, 4)), hex16(digits.substr(4, 4))}] =
                PropertySet::Stream{child.size, child.name};
        }
    }
    if (property_stream) {
        OSTREL_TRY(bytes, read_stream(source, set.path + "/__properties_version1.0",
                                      std::min(*property_stream, max_property_stream), context));
        for (std::size_t at = header_size; at + 16 <= bytes->size(); at += 16) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes->data() + at);
            Property entry;
            entry.type = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
            entry.id = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
            std::copy(p + 8, p + 16, entry.value.begin());
            set.entries.push_back(entry);
        }
    }
    return set;
}

const Property* find_property(const PropertySet& set, std::uint16_t id, std::uint16_t type) {
    for (const Property& p : set.entries) {
        if (p.id == id && p.type == type) {
            return &p;
        }
    }
    return nullptr;
}

Read<std::string> read_stream(const MsgSource& source, std::string_view path, std::uint64_t size,
                              ReadContext& context) {
    if (!context.charge(size)) {
        return std::unexpected(read_error::TooMuch{});
    }
    auto bytes = source.container->read(path, size);
    if (!bytes) {
        return std::unexpected(read_error::Damaged{bytes.error()});
    }
    return *std::move(bytes);
}

Read<std::optional<std::string>> read_property_bytes(const MsgSource& source,
                                                     const PropertySet& set, std::uint16_t id,
                                                     std::uint16_t type, ReadContext& context) {
    const auto found = set.streams.find({id, type});
    if (found == set.streams.end()) {
        return std::optional<std::string>();
    }
    // Opened by the name the directory holds: names compare byte for byte.
    auto bytes =
        read_stream(source, set.path + "/" + found->second.name, found->second.size, context);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return std::optional<std::string>(*std::move(bytes));
}

namespace {

void drop_trailing_nuls(std::string& s) {
    while (!s.empty() && s.back() == '\0') {
        s.pop_back();
    }
}

// The ICU converter for a WHATWG label, or none for a label that names no encoding.
const char* icu_name(std::string_view label) {
    static const std::map<std::string, const char*, std::less<>> names = {
        {"utf-8", "UTF-8"},
        {"windows-874", "windows-874-2000"},
        {"shift_jis", "windows-31j"},
        {"gbk", "gb18030"},
        {"gb18030", "gb18030"},
        {"euc-kr", "windows-949-2000"},
        {"big5", "Big5-HKSCS"},
        {"koi8-r", "KOI8-R"},
        {"iso-8859-1", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"iso-8859-2", "ISO-8859-2"},
        {"iso-8859-3", "ISO-8859-3"},
        {"iso-8859-4", "ISO-8859-4"},
        {"iso-8859-5", "ISO-8859-5"},
        {"iso-8859-6", "ISO-8859-6"},
        {"iso-8859-7", "ISO-8859-7"},
        {"iso-8859-8", "ISO-8859-8"},
        {"windows-1250", "windows-1250"},
        {"windows-1251", "windows-1251"},
        {"windows-1252", "windows-1252"},
        {"windows-1253", "windows-1253"},
        {"windows-1254", "windows-1254"},
        {"windows-1255", "windows-1255"},
        {"windows-1256", "windows-1256"},
        {"windows-1257", "windows-1257"},
        {"windows-1258", "windows-1258"},
    };
    const auto found = names.find(text::ascii_lower(label));
    return found == names.end() ? nullptr : found->second;
}

std::string decode_with(std::string_view bytes, const char* converter_name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converter_name, &status);
    if (U_FAILURE(status) || !converter) {
        status = U_ZERO_ERROR;
        converter = ucnv_open("windows-1252", &status);
    }
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return std::string(bytes.size(), '?');
    }
    units.resize(static_cast<std::size_t>(n));
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        text::append_utf8(out, c);
    }
    return out;
}

} // namespace

std::string decode_utf16le(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        text::append_utf8(out, c);
    }
    drop_trailing_nuls(out);
    return out;
}

namespace {

// The label of a code page of the table; none for the others.
std::optional<std::string> table_label(std::uint32_t code_page) {
    switch (code_page) {
    case 874:
        return "windows-874";
    case 932:
        return "shift_jis";
    case 936:
        return "gbk";
    case 949:
        return "euc-kr";
    case 950:
        return "big5";
    case 20866:
        return "koi8-r";
    case 65001:
        return "utf-8";
    default:
        break;
    }
    if (code_page >= 1250 && code_page <= 1258) {
        return "windows-" + std::to_string(code_page);
    }
    if (code_page >= 28591 && code_page <= 28599) {
        return "iso-8859-" + std::to_string(code_page - 28590);
    }
    return std::nullopt;
}

} // namespace

std::string code_page_label(std::uint32_t code_page) {
    return table_label(code_page).value_or("windows-1252");
}

std::string decode_label(std::string_view bytes, std::string_view label) {
    const char* name = icu_name(label);
    std::string out;
    if (name && std::string_view(name) == "UTF-8") {
        out = text::encode_utf8(text::decode_utf8_lossy(bytes));
    } else {
        out = decode_with(bytes, name ? name : "windows-1252");
    }
    drop_trailing_nuls(out);
    return out;
}

namespace {

// Code pages whose number ICU's aliases do not name ("windows-N", "cpN", "ibm-N").
const char* icu_name_of_code_page(std::uint32_t code_page) {
    switch (code_page) {
    case 708:
        return "ISO-8859-6";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 20936:
    case 51936:
        return "gb18030";
    case 38598:
        return "ISO-8859-8";
    case 50220:
    case 50221:
    case 50222:
        return "ISO-2022-JP";
    case 50225:
        return "ISO-2022-KR";
    case 50227:
        return "ISO-2022-CN";
    case 50229:
        return "ISO-2022-CN-EXT";
    case 52936:
        return "HZ-GB-2312";
    default:
        return nullptr;
    }
}

// The ICU converter of a code page outside the label table, or none. UTF-16 and UTF-32 cannot
// hold 8-bit strings, so they stay with the table's default.
std::optional<std::string> converter_of_code_page(std::uint32_t code_page) {
    if (code_page == 1200 || code_page == 1201 || code_page == 12000 || code_page == 12001) {
        return std::nullopt;
    }
    std::vector<std::string> candidates;
    if (const char* name = icu_name_of_code_page(code_page)) {
        candidates.emplace_back(name);
    }
    const std::string number = std::to_string(code_page);
    candidates.push_back("windows-" + number);
    candidates.push_back("cp" + number);
    candidates.push_back("ibm-" + number);
    // IBM's EBCDIC pages carry 20000 more in Windows' numbering.
    if (code_page > 20000 && code_page < 22000) {
        candidates.push_back("ibm-" + std::to_string(code_page - 20000));
    }
    for (const std::string& name : candidates) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.c_str(), &status);
        if (converter) {
            ucnv_close(converter);
        }
        if (U_SUCCESS(status) && status != U_USING_FALLBACK_WARNING &&
            status != U_USING_DEFAULT_WARNING) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

std::string decode_code_page(std::string_view bytes, std::uint32_t code_page) {
    if (const auto label = table_label(code_page)) {
        return decode_label(bytes, *label);
    }
    // Every 8-bit string and RTF run of a message asks again.
    thread_local std::map<std::uint32_t, std::optional<std::string>> known;
    auto found = known.find(code_page);
    if (found == known.end()) {
        if (known.size() >= 64) {
            known.clear();
        }
        found = known.emplace(code_page, converter_of_code_page(code_page)).first;
    }
    if (const auto& converter = found->second) {
        std::string out = decode_with(bytes, converter->c_str());
        drop_trailing_nuls(out);
        return out;
    }
    return decode_label(bytes, "windows-1252");
}

Read<std::optional<std::string>> read_string_property(const MsgSource& source,
                                                      const PropertySet& set, std::uint16_t id,
                                                      ReadContext& context) {
    auto unicode = read_property_bytes(source, set, id, PT_UNICODE, context);
    if (!unicode) {
        return std::unexpected(unicode.error());
    }
    if (*unicode) {
        return std::optional<std::string>(decode_utf16le(**unicode));
    }
    auto eight = read_property_bytes(source, set, id, PT_STRING8, context);
    if (!eight) {
        return std::unexpected(eight.error());
    }
    if (*eight) {
        return std::optional<std::string>(decode_code_page(**eight, source.code_page));
    }
    return std::optional<std::string>();
}

std::vector<std::string> list_storages(const MsgSource& source, std::string_view path,
                                       std::string_view prefix) {
    const std::string base(without_trailing_slashes(path));
    auto children = source.container->children(base.empty() ? "/" : base);
    std::vector<std::string> names;
    if (!children) {
        return names;
    }
    for (const Container::Child& c : *children) {
        if (c.storage && c.name.starts_with(prefix)) {
            names.push_back(c.name);
        }
    }
    std::sort(names.begin(), names.end());
    if (names.size() > max_storages) {
        names.resize(max_storages);
    }
    for (std::string& n : names) {
        n = base + "/" + n;
    }
    return names;
}

} // namespace ostrel_mailfile::msg
