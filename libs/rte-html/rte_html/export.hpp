#pragma once

// The HTML of a rich-text document: the body of composed mail, clipboard HTML, signatures and
// appointment descriptions. One root `div` carries the program's marker attributes (data-ostrel,
// data-ostrel-c, data-ostrel-type), so that the import (rte_html/import) recognises its own
// output and reads it back without loss. The writer is deterministic: equal documents and
// options give byte-identical text. `export` is a C++ keyword, hence the namespace `export_`.

#include <cstdint>
#include <optional>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace rte_html::export_ {

struct ExportOptions {
    // CSS font family list of the whole document, written into the root element's style.
    std::string font_family = "\"Segoe UI\", Arial, sans-serif";
    std::optional<std::uint32_t> text_color; // 0xRRGGBB, the document's default text colour
    float font_size = 11.0f;                 // points, the document's base size
    // True: images as data URIs inside the HTML; false: "cid:" references, collected.
    bool embed_images = false;

    bool operator==(const ExportOptions&) const = default;
};

// One distinct inline image the HTML refers to by content id.
struct ExportedImage {
    std::string content_id; // "img-" + 16 hex digits + "@" + a fixed domain
    std::string mime_type;
    std::string file_name;           // "bild-{n}.{ext}", n counted from 1 in order of appearance
    rte_model::doc::ImageBytes data; // shared with the document, never copied

    bool operator==(const ExportedImage&) const = default;
};

struct HtmlExport {
    std::string html;
    std::vector<ExportedImage> images; // in order of first appearance; empty with embed_images

    bool operator==(const HtmlExport&) const = default;
};

// The HTML text and the images it refers to by content id. Never fails.
HtmlExport write_document_html(const rte_model::doc::Document& document,
                               const ExportOptions& options = {});

// The HTML text alone.
std::string export_html(const rte_model::doc::Document& document,
                        const ExportOptions& options = {});

// The steps, for the tests and for callers that write pieces of their own.

// The style text of a paragraph ("margin:0", "margin:0 0 0 {40 × level}px", then the alignment
// when it is not Start) or of a list item (the alignment alone; empty for Start).
std::string block_style(rte_model::doc::Alignment alignment, std::uint8_t level, bool with_margin);

// Appends `text` escaped for a double-quoted attribute value: & " < > as references.
void escape_attribute(std::string& out, std::string_view text);

// "img-" + FNV-1a (64 bits) of the bytes followed by the MIME type + "@ostrel.invalid".
std::string content_id(const std::vector<std::uint8_t>& bytes, std::string_view mime_type);

} // namespace rte_html::export_
