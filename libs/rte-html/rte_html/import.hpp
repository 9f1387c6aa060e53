#pragma once

// HTML into a rich-text document: a message body reopened for editing, a stored signature, an
// appointment description, HTML pasted from the clipboard. Two modes, chosen per input: the
// program's own HTML (an element with data-ostrel="doc", written by rte_html/export) is read
// back exactly; any other HTML is simplified to what the document holds (white space collapsed
// as a browser would, presentational tags and common CSS as run styles, tables as tab-separated
// lines, hidden and non-content elements dropped).
//
// The HTML is never built into a tree: it is tokenized once and read in one pass with a stack
// of open elements; only explicit end tags close elements. Nothing is ever fetched: images come
// only from "data:" sources or, for "cid:" sources, from the caller's resolver. Every input
// gives a document, in time linear in its size; elements nested deeper than
// `max_element_depth` are read with the style of the deepest one kept.

#include "rte_html/import/style.hpp"

#include <cstddef>
#include <optional>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rte_html::import {

struct ImportOptions {
    // Text for an image that cannot be loaded and has no alternative text (foreign HTML only);
    // empty: nothing is inserted.
    std::string image_placeholder;

    bool operator==(const ImportOptions&) const = default;
};

// An image handed over by a resolver: its bytes (shared, never copied by the import) and the
// MIME type the caller knows it by. The import takes the type from the bytes.
struct ResolvedImage {
    rte_model::doc::ImageBytes data;
    std::string mime_type;
};

// Where the bytes of "cid:" images come from: the caller that reopens a stored message looks
// the id up among the message's inline images (ASCII case ignored). Called on the importing
// thread, synchronously, once per "cid:" image.
class ImageResolver {
public:
    virtual ~ImageResolver() = default;
    // The content id without "cid:" and without surrounding "<" and ">".
    virtual std::optional<ResolvedImage>
    image_for_content_id(std::string_view content_id) const = 0;
};

// The resolver that knows no image.
class NullImageResolver final : public ImageResolver {
public:
    std::optional<ResolvedImage> image_for_content_id(std::string_view) const override {
        return std::nullopt;
    }
};

inline constexpr std::size_t max_element_depth = 512;

// `import_html_with` with the null resolver.
rte_model::doc::Document import_html(std::string_view html, const ImportOptions& options = {});

rte_model::doc::Document import_html_with(std::string_view html, const ImportOptions& options,
                                          const ImageResolver& resolver);

// True when, after the clipboard markers are stripped, some start tag's data-ostrel attribute
// is "doc": HTML this program wrote.
bool is_own_document(std::string_view html);

// The part of clipboard HTML to read (a view into `html`): what lies between the first
// "<!--StartFragment-->" and the last "<!--EndFragment-->" after it; else, for text beginning
// with a "Version:" header, the text from its first "<" (nothing without one); else all of it.
std::string_view strip_fragment_markers(std::string_view html);

// The tokens the import reads, in document order; comments and doctypes are left out, adjacent
// character data is joined, and the content of script, style, title, textarea, xmp, plaintext
// and their kind arrives as text.
struct EndTag {
    std::string name;
    bool operator==(const EndTag&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
using Token = std::variant<html_tokens::StartTag, EndTag, Text>;

std::vector<Token> tokenize(std::string_view html);

} // namespace rte_html::import
