#pragma once

// The Outlook .msg reader: a Compound File Binary container (read from memory by cfb) laid
// out as MS-OXMSG describes, turned into the same records as an .eml file. Properties are
// untrusted input like any header.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_mailfile::eml {
class MimeParser;
}

namespace ostrel_mailfile::msg {

constexpr std::uint16_t PT_LONG = 0x0003;
constexpr std::uint16_t PT_BOOLEAN = 0x000B;
constexpr std::uint16_t PT_STRING8 = 0x001E;
constexpr std::uint16_t PT_UNICODE = 0x001F;
constexpr std::uint16_t PT_SYSTIME = 0x0040;
constexpr std::uint16_t PT_BINARY = 0x0102;

// One opened compound file.
class Container {
public:
    struct Child {
        std::string name;
        bool storage = false;
        std::uint64_t size = 0; // of a stream
    };

    // A message with the most recipients read (10,000) and its other objects stays well below
    // these.
    static constexpr std::size_t max_entries = 40'000;
    static constexpr std::size_t max_children = 12'500;

    // Damaged with the reader's words when the bytes are no compound file, or when its
    // directory is larger than the limits above. The bytes must outlive the container.
    static Read<std::unique_ptr<Container>> open(std::span<const std::byte> bytes);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The direct children of the storage at `path` ("/" for the root), or an error text.
    std::expected<std::vector<Child>, std::string> children(std::string_view path) const;
    bool is_storage(std::string_view path) const;
    // At most `size` bytes of the stream at `path`, or an error text.
    std::expected<std::string, std::string> read(std::string_view path, std::uint64_t size) const;

private:
    struct Impl;
    explicit Container(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct MsgSource {
    const Container* container = nullptr;
    const eml::MimeParser* parser = nullptr; // for message-file attachments
    std::uint32_t code_page = 1252;
};

struct Property {
    std::uint16_t id = 0;
    std::uint16_t type = 0;
    std::array<unsigned char, 8> value{};

    std::int32_t as_long() const;
    bool as_bool() const;
    std::uint64_t as_filetime() const;
};

struct PropertySet {
    std::string path; // without trailing "/"; empty for the root
    std::vector<Property> entries;
    struct Stream {
        std::uint64_t size = 0;
        std::string name; // as the directory spells it (hex digits of either case)
    };
    std::map<std::pair<std::uint16_t, std::uint16_t>, Stream> streams;
};

Read<PropertySet> read_properties(const MsgSource& source, std::string_view path,
                                  std::size_t header_size, ReadContext& context);
const Property* find_property(const PropertySet& set, std::uint16_t id, std::uint16_t type);
Read<std::string> read_stream(const MsgSource& source, std::string_view path, std::uint64_t size,
                              ReadContext& context);
Read<std::optional<std::string>> read_property_bytes(const MsgSource& source,
                                                     const PropertySet& set, std::uint16_t id,
                                                     std::uint16_t type, ReadContext& context);
Read<std::optional<std::string>> read_string_property(const MsgSource& source,
                                                      const PropertySet& set, std::uint16_t id,
                                                      ReadContext& context);
std::string decode_code_page(std::string_view bytes, std::uint32_t code_page);
// Decodes with the encoding the WHATWG Encoding Standard gives the label.
std::string decode_label(std::string_view bytes, std::string_view label);
std::string code_page_label(std::uint32_t code_page);
// Little-endian UTF-16; a final odd byte is ignored, unpaired surrogates become U+FFFD.
std::string decode_utf16le(std::string_view bytes);
std::vector<std::string> list_storages(const MsgSource& source, std::string_view path,
                                       std::string_view prefix);

// Transport headers and addresses.
std::optional<std::string> header_value(std::string_view headers, std::string_view name);
std::vector<Address> header_addresses(std::string_view headers, std::string_view name);
std::optional<std::string> from_header_address(std::string_view headers);
Address make_address(std::string_view name, std::string_view email);
std::optional<Address> receipt_address(std::string_view headers, const Address& sender);
std::optional<std::string> return_path_header(std::string_view headers);
std::string trim_angle_brackets(std::string_view text);
std::optional<std::int64_t> systime_property(const PropertySet& set, std::uint16_t id,
                                             std::optional<std::int64_t> earlier);
std::optional<std::int64_t> date_header_time(std::string_view headers,
                                             std::optional<std::int64_t> earlier);
std::optional<std::string> non_blank(std::optional<std::string> text);
std::optional<std::string> with_at_sign(std::optional<std::string> text);
std::optional<std::string> with_slash(std::optional<std::string> text);
std::optional<std::string> recipient_address(const std::optional<std::string>& smtp,
                                             const std::optional<std::string>& email,
                                             const std::optional<std::string>& type);

// Attachments.
bool is_message_attachment(std::uint64_t depth, const ReadContext& context, std::string_view name,
                           std::string_view mime_type, std::uint64_t byte_count);
std::string with_extension(std::string_view name, std::string_view ext);

// The index of the file's root message record.
Read<std::size_t> open_msg(std::span<const std::byte> bytes, ReadContext& context,
                           std::optional<std::size_t> parent, std::uint64_t depth);

Read<std::size_t> read_msg(MsgSource& source, std::string_view path, std::size_t header_size,
                           ReadContext& context, std::optional<std::size_t> parent,
                           std::uint64_t depth);

} // namespace ostrel_mailfile::msg
