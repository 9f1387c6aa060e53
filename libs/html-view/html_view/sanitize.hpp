#pragma once

// The sanitiser of mail bodies: untrusted HTML in, restricted HTML out, in one pass over the
// tokens without a tree. It reports the remote and inline images the body refers to, removes
// tracking images, neutralises scripts, handlers, dangerous links and CSS, and keeps embedded
// images within a budget. It reads no file and opens no connection.

#include <cstdint>
#include <expected>
#include <functional>
#include <html_tokens/tokenizer.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace html_view::sanitize {

// The verdict on an image or background source.
struct ImageSource {
    enum class Kind { Remote, Inline, Data, Refused };
    Kind kind = Kind::Refused;
    // Remote: the normalised https URL. Inline: the normalised cid: URL. Data: the data: URL
    // without tabs and line breaks. Refused: empty.
    std::string text;
    bool operator==(const ImageSource&) const = default;
};

ImageSource classify_image_source(std::string_view source);

// The embedded-image budget already spent.
struct DataImageUsage {
    std::uint64_t count = 0;  // images accepted
    std::uint64_t pixels = 0; // sum of width × height
    std::uint64_t bytes = 0;  // sum of decoded-size estimates
    bool operator==(const DataImageUsage&) const = default;
};

struct SanitizedHtml {
    std::string html;
    std::vector<std::string> remote_images; // normalised https URLs, unique, sorted by bytes
    std::vector<std::string> inline_images; // normalised cid: URLs, unique, sorted by bytes
    std::uint64_t tracking_images = 0;
    std::uint64_t blocked = 0;
    std::uint64_t refused_data_images = 0;
    // The body began with a doctype that puts a browser in no-quirks or limited-quirks mode;
    // without one (nearly every mail) it is laid out with the quirks-mode rules.
    bool standards_mode = false;
    // Of those, a doctype that puts a browser in limited-quirks ("almost standards") mode.
    bool limited_quirks = false;
    bool operator==(const SanitizedHtml&) const = default;
};

// Whether a doctype as the first token keeps a browser out of quirks mode.
bool is_standards_doctype(const html_tokens::Doctype& doctype);
// Whether a standards doctype puts a browser in limited-quirks mode.
bool is_limited_quirks_doctype(const html_tokens::Doctype& doctype);

struct ImageProbe {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t decoded_bytes = 0; // estimated memory after decoding
    bool operator==(const ImageProbe&) const = default;
};

enum class ProbeError {
    TooLarge,    // more encoded bytes than the limit
    Unsupported, // not PNG, JPEG, GIF, WebP or BMP
    Undecodable, // unreadable header, a zero dimension, or more than 16,000,000 pixels
};

// Reads the image header only; no pixels are decoded.
std::expected<ImageProbe, ProbeError> probe_image(std::string_view bytes, std::uint64_t limit);

struct DecodedImage {
    std::string bytes;
    ImageProbe probe;
};

// The bytes of a "data:image/…;base64," URL with their probe; nothing when the URL is not
// such an image or the image cannot be probed.
std::optional<DecodedImage> decode_data_url(std::string_view url);

// Per-body limits.
inline constexpr std::size_t max_written_open = 512;
// Tables (real ones and CSS table boxes, anonymous ones included) nested deeper than this are
// written as plain blocks: litehtml lays out a table in a table cell several times over.
inline constexpr std::size_t max_table_nesting = 6;
// colspan and rowspan are written as the HTML table model reads them, within its limits:
// litehtml keeps a cell for every column a cell spans.
inline constexpr std::uint32_t max_colspan = 1000;
inline constexpr std::uint32_t max_rowspan = 65534;
inline constexpr std::uint64_t max_data_images = 500;
inline constexpr std::uint64_t max_data_image_pixels = 64'000'000;
inline constexpr std::uint64_t max_data_image_bytes = 268'435'456;
inline constexpr std::uint64_t max_image_pixels = 16'000'000;
inline constexpr std::uint64_t max_data_url_payload = 10'485'760;

using Availability = std::function<bool(std::string_view source)>;

// The token sink of one pass, with what it has found so far.
class SanitizeSink : public html_tokens::Sink {
public:
    SanitizeSink(std::size_t input_size, Availability is_available, DataImageUsage usage);

    html_tokens::TextState start_tag(const html_tokens::StartTag& tag) override;
    void end_tag(std::string_view name) override;
    void characters(std::string_view text) override;
    void comment(std::string_view) override {}
    void doctype(const html_tokens::Doctype& doctype) override;

    // Closes what is still open and hands over the result.
    SanitizedHtml finish() &&;

    // Whether an embedded image fits the budget; each distinct text is judged once.
    bool accept_data_image(const std::string& url);

    // How an open element takes part in a table, for the nesting count.
    enum class TableRole { None, Table, Group, Row, Cell };

    struct OpenElement {
        std::string name;
        bool written = false;
        // Written as a div: a table element nested too deep.
        bool as_div = false;
        TableRole role = TableRole::None;
        std::size_t table_depth = 0;
        // Scope boundaries at or below this entry: the index of the topmost one plus 1, or 0.
        std::size_t button_scope = 0;
        std::size_t list_scope = 0;
        std::size_t table_scope = 0;
        std::size_t special = 0;
    };

    std::string out;
    std::vector<OpenElement> open;
    std::optional<std::string> skip;
    std::uint64_t skip_depth = 0;
    std::optional<std::string> style_text;
    Availability is_available;
    std::unordered_map<std::string, bool> data_verdicts;
    std::set<std::string> remote_images;
    std::set<std::string> inline_images;
    std::uint64_t tracking_images = 0;
    std::uint64_t blocked = 0;
    DataImageUsage usage;
    std::uint64_t refused_data_images = 0;
    // Only a doctype before any tag or text decides the mode.
    bool seen_content = false;
    bool standards_mode = false;
    bool limited_quirks = false;

private:
    struct Attributes {
        std::string text;
        // The filtered style attribute, written at `style_at` of `text` once the element's
        // table role is known.
        std::optional<std::string> style;
        std::size_t style_at = 0;
        std::vector<std::pair<std::size_t, std::size_t>> table_displays;
        std::string display;
    };

    void start_allowed(const html_tokens::StartTag& tag);
    void end_allowed(std::string_view name);
    // The attributes of a start tag, or nothing when the element is dropped.
    std::optional<Attributes> write_attributes(const html_tokens::StartTag& tag);
    void push(OpenElement element);
    void pop_to(std::size_t index);
    // The topmost open element named `name` at or above `boundary` (a scope value), if any.
    std::optional<std::size_t> find_open(std::string_view name, std::size_t boundary) const;
    // Closes what the parser closes implicitly before a start tag named `name`.
    void close_implied(std::string_view name);

    // Positions in `open` of each element name, so an end tag finds its element at once.
    std::unordered_map<std::string, std::vector<std::size_t>> positions_;
};

SanitizedHtml sanitize_html(std::string_view html, const Availability& is_available,
                            DataImageUsage usage);

enum class CssSource { StyleSheet, StyleAttribute };

struct FilteredCss {
    std::string text;
    // The declarations of `text` that give a table display, as [begin, end) offsets. Style
    // sheets keep none: the sanitiser cannot tell which elements a rule reaches.
    std::vector<std::pair<std::size_t, std::size_t>> table_displays;
    std::string display; // the last table display value among them, lower case
};

// Filters CSS text (a style element or a style attribute); adds to the sink's counters and
// image sets.
FilteredCss filter_css(SanitizeSink& sink, std::string_view css, CssSource source);

// Appends `text` escaped for HTML text or, with `attribute`, for a double-quoted attribute value.
void escape_html(std::string& out, std::string_view text, bool attribute);

} // namespace html_view::sanitize
