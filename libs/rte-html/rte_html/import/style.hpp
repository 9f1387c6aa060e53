#pragma once

// The style each open element imposes during the HTML import (part of rte_html::import), and the
// small forgiving parsers of what the import meets in attributes: CSS declarations, colours,
// alignments, font families, font sizes and Base64 image data. A value a parser does not
// understand changes nothing; none of them fails loudly.
//
// Two modes: own documents (written by rte_html/export) are read back exactly, so a few
// properties are read only there; foreign HTML is simplified, so values that merely restate the
// default (black text, white background) are dropped.

#include <cstddef>
#include <cstdint>
#include <html_tokens/tokenizer.hpp>
#include <memory>
#include <optional>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace rte_html::import {

// The run style text inside an element receives. The link address is shared by every element
// below the one that set it, so that opening an element never copies it.
struct InlineStyle {
    std::optional<std::string> font_family; // passes rte_model::doc::is_safe_font_family
    std::shared_ptr<const std::string> link;
    std::optional<std::uint32_t> color;     // 0xRRGGBB
    std::optional<std::uint32_t> highlight; // 0xRRGGBB
    std::optional<std::uint16_t> font_size; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    // Links compare by address (the same shared text first, cheaply).
    bool operator==(const InlineStyle& other) const;
    // The document's form; a link is copied in only with `with_link`.
    rte_model::doc::RunStyle run_style(bool with_link = true) const;
};

// One open element of the import: what its content receives and where it lies.
struct ElementStyle {
    std::string name; // lower case, matches end tags
    InlineStyle run;
    std::uint32_t list_depth = 0;                                 // enclosing ul, ol, dir, menu
    std::optional<rte_model::doc::ListKind> list_kind;            // of the innermost enclosing list
    rte_model::doc::BlockKind section = rte_model::doc::Normal{}; // Normal, Signature, QuoteHeader
    bool hidden = false;                                          // content dropped
    bool preformatted = false;    // inside pre: white space kept, line feeds end paragraphs
    bool first_paragraph = false; // an li whose first paragraph has not ended; not inherited
    bool in_root = false;         // inside the data-ostrel="doc" element (own documents)
    rte_model::doc::Alignment alignment = rte_model::doc::Alignment::Start;
    std::uint8_t quote_depth = 0; // enclosing blockquotes, at most 255
    std::uint8_t indent = 0;      // 0–8, from an own document's margin; not inherited

    // Stack positions of the nearest li and the nearest list element at or below this one
    // (`none` when there is none), so that a paragraph finds its list item at once.
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t item = none;
    std::size_t list = none;
};

// Applies a "style" attribute: declarations split at ";", each at its first ":"; a later
// declaration overrides an earlier one; unknown properties are ignored.
void apply_style_attribute(ElementStyle& style, std::string_view element, std::string_view value,
                           bool own_document);

// The "color", "face" and "size" attributes of a foreign "font" element.
void apply_font_attributes(ElementStyle& style,
                           const std::vector<html_tokens::Attribute>& attributes);

// "#rgb", "#rrggbb", "rgb(r, g, b)" with whole numbers 0–255, or one of 14 colour names.
std::optional<std::uint32_t> parse_color(std::string_view text);

// left/start/justify, center/middle, right/end.
std::optional<rte_model::doc::Alignment> parse_alignment(std::string_view text);

// The first family of a CSS list, unquoted; nothing for generic names and CSS keywords or a
// name that is not safe.
std::optional<std::string> parse_font_family(std::string_view text);

// Inline elements whose background becomes a highlight in foreign HTML.
bool takes_background(std::string_view element);

// Forgiving Base64: both alphabets, white space skipped, padding optional; nothing on any other
// character, data after the padding or a final group of one character.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// An unsigned decimal with an optional leading "+", saturated at the largest 64-bit value;
// nothing for an empty text or any other character.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// Leading and trailing ASCII white space (tab, line feed, form feed, carriage return, space)
// removed.
std::string_view trim_ascii(std::string_view text);

} // namespace rte_html::import
