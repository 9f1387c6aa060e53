/*
 * Turns a document into one HTML string, block by block. For each block the writer compares the
 * containers it needs (section div, blockquotes, lists) with those still open, closes what no
 * longer fits, opens what is missing and then writes the runs with their inline tags. Images
 * either go into the HTML as base64 or are collected once each under an id hashed from their
 * content. The public functions at the end run a fresh `Writer` over a result object and supply
 * the escaping and style steps it uses.
 */
#include "rte_html/export.hpp"

#include <fmt/format.h>
#include <rte_model/links.hpp>
#include <rte_model/lists.hpp>
#include <unordered_set>
#include <variant>

namespace rte_html::export_ {
namespace {

namespace doc = rte_model::doc;

constexpr std::string_view line_separator = doc::line_separator;
// U+00A0 in UTF-8. It is two bytes long, so the loop that matches it has to skip the second byte
// itself.
constexpr std::string_view no_break_space = "\xC2\xA0";
constexpr std::string_view content_id_domain = "@ostrel.invalid";

// Containers that consecutive blocks share as one div. A block has a single kind, so a signature
// or quote header has quote depth 0 and a section never lies inside a blockquote.
enum class Section : std::uint8_t { None, Signature, QuoteHeader };

Section section_of(const doc::Block& b) {
    if (std::holds_alternative<doc::Signature>(b.kind)) {
        return Section::Signature;
    }
    if (std::holds_alternative<doc::QuoteHeader>(b.kind)) {
        return Section::QuoteHeader;
    }
    return Section::None;
}

// A block that is not a quote counts as depth 0, which makes document() close all open blockquotes
// before it.
std::uint8_t depth_of(const doc::Block& b) {
    const auto* q = std::get_if<doc::Quote>(&b.kind);
    return q != nullptr ? q->depth : 0;
}

// 11.0 → "11", 10.5 → "10.5", 10.25 → "10.25".
std::string format_base_size(float size) {
    std::string s = fmt::format("{:.2f}", static_cast<double>(size));
    // Zeros go first, then a bare point: 0.0 runs through "0.00" and "0." to "0". Text without a
    // point, such as "inf", is left alone.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') {
            s.pop_back();
        }
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}

// The mask drops the top byte, so 0xFF0000FF gives "#0000ff". Without it such a value would print
// eight digits.
void append_hex_color(std::string& out, std::uint32_t color) {
    out += fmt::format("#{:06x}", color & 0xFFFFFFu);
}

// Feeds only the file name of a collected image. The match is exact and case-sensitive; what is
// not listed becomes "bin".
std::string_view extension_for(std::string_view mime_type) {
    if (mime_type == "image/png") {
        return "png";
    }
    if (mime_type == "image/gif") {
        return "gif";
    }
    if (mime_type == "image/bmp") {
        return "bmp";
    }
    if (mime_type == "image/jpeg") {
        return "jpg";
    }
    if (mime_type == "image/webp") {
        return "webp";
    }
    return "bin";
}

void append_base64(std::string& out, const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Exact output size, because each started group of three bytes gives four characters: 4 bytes
    // give (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                static_cast<std::uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left. The missing low bits stay zero and "=" fills the group: the
    // single byte 0x4D gives "TQ==", the bytes 0x4D 0x61 give "TWE=".
    if (rest > 0) {
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        }
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
}

// The markers repeat every three levels: level 4 has index 1, so "circle" or "lower-alpha".
std::string_view list_style_type(doc::ListKind kind, std::size_t level) {
    static constexpr std::string_view bullets[] = {"disc", "circle", "square"};
    static constexpr std::string_view numbers[] = {"decimal", "lower-alpha", "lower-roman"};
    return kind == doc::ListKind::Numbers ? numbers[level % 3] : bullets[level % 3];
}

// An open list always has an open item, so the item must be closed along with it.
std::string_view list_close(doc::ListKind kind) {
    return kind == doc::ListKind::Numbers ? "</li></ol>" : "</li></ul>";
}

// Tracks which containers are open at the current end of the output. One instance serves one
// document, since section_ and known_ids_ are not reset at its end. The options and the image
// vector are held by reference and must outlive it.
class Writer {
public:
    Writer(const ExportOptions& options, std::vector<ExportedImage>& images)
        : options_(options), images_(images) {}

    void document(const doc::Document& d, std::string& out) {
        out += R"(<div data-ostrel="doc" style="font-family:)";
        // A font list may hold double quotes, as the default one does; unescaped they would end
        // the style attribute.
        escape_attribute(out, options_.font_family);
        out += ";font-size:";
        out += format_base_size(options_.font_size);
        out += "pt";
        if (options_.text_color) {
            out += ";color:";
            append_hex_color(out, *options_.text_color);
        }
        out += "\">";

        const std::vector<doc::Block>& blocks = d.blocks();
        // Runs parallel to `blocks`: entry i belongs to block i and is empty or the number of that
        // list item.
        const auto numbers = rte_model::lists::number_list_items(blocks);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const doc::Block& b = blocks[i];
            const Section s = section_of(b);
            const std::uint8_t depth = depth_of(b);
            // Lists stay open only from one list block to the next within the same section and
            // quote depth. They are the innermost containers, so they must close before a section
            // or blockquote does.
            if (!(b.list && s == section_ && depth == depth_)) {
                close_lists(out);
            }
            if (section_ != Section::None && s != section_) {
                out += "</div>";
                section_ = Section::None;
            }
            // Going from depth 3 to depth 1 writes two end tags. This has to come before a section
            // is opened, or the section would land inside the old quote.
            for (; depth_ > depth; --depth_) {
                out += "</blockquote>";
            }
            if (s != Section::None && section_ == Section::None) {
                out +=
                    s == Section::Signature
                        ? R"(<div data-ostrel="signature">)"
                        : R"(<div data-ostrel="quote-header" style="border-top:1px solid #c8c8c8;margin-top:12px;padding-top:8px">)";
                section_ = s;
            }
            for (; depth_ < depth; ++depth_) {
                out +=
                    R"(<blockquote style="margin:0 0 0 4px;border-left:2px solid #c8c8c8;padding:0 0 0 8px">)";
            }
            if (b.list) {
                list_item(out, b, numbers[i]);
            } else {
                out += R"(<p style=")";
                out += block_style(b.alignment, b.level, true);
                out += "\">";
                write_block_runs(out, b);
                out += "</p>";
            }
        }
        // Same order as in the loop, from the inside out, with the root div last.
        close_lists(out);
        if (section_ != Section::None) {
            out += "</div>";
        }
        for (; depth_ > 0; --depth_) {
            out += "</blockquote>";
        }
        out += "</div>";
    }

private:
    void close_lists(std::string& out) {
        while (!lists_.empty()) {
            out += list_close(lists_.back());
            lists_.pop_back();
        }
    }

    // Requires `b.list` to be set. On return lists_ holds exactly level + 1 entries, and each of
    // those lists has an item still open, the last one being this block's. That open item is where
    // a deeper list nests next.
    void list_item(std::string& out, const doc::Block& b, std::optional<std::uint32_t> number) {
        const doc::ListKind kind = *b.list;
        const std::size_t level = b.level;
        while (lists_.size() > level + 1) {
            out += list_close(lists_.back());
            lists_.pop_back();
        }
        // A list is already open at this level. The same kind only needs a new item; another kind
        // ends the list, and the loop below opens its successor inside the parent's open item.
        if (lists_.size() == level + 1) {
            if (lists_.back() == kind) {
                out += "</li>";
            } else {
                out += list_close(lists_.back());
                lists_.pop_back();
            }
        }
        for (std::size_t l = lists_.size(); l <= level; ++l) {
            out += kind == doc::ListKind::Numbers ? "<ol" : "<ul";
            // Only the list that receives this item gets a start number, and 1 is the HTML
            // default. A numbered list interrupted after item 2 thus resumes with start="3".
            if (kind == doc::ListKind::Numbers && l == level && number && *number >= 2) {
                out += fmt::format(R"( start="{}")", *number);
            }
            out += R"( style="margin:0;padding:0 0 0 40px;list-style-type:)";
            out += list_style_type(kind, l);
            out += "\">";
            lists_.push_back(kind);
            // Skipped levels need an item to hold the next list. From no list to level 2, levels 0
            // and 1 each get such an item without a marker.
            if (l < level) {
                out += R"(<li style="list-style-type:none">)";
            }
        }
        out += "<li";
        // The indent comes from the padding of the nested lists, so only the alignment is asked
        // for here.
        const std::string style = block_style(b.alignment, b.level, false);
        if (!style.empty()) {
            out += R"( style=")";
            out += style;
            out += '"';
        }
        out += '>';
        write_block_runs(out, b);
    }

    void image(std::string& out, const doc::InlineImage& img) {
        out += R"(<img src=")";
        if (options_.embed_images) {
            out += "data:";
            escape_attribute(out, img.mime_type);
            out += ";base64,";
            // Without data the URI keeps its header and has an empty payload.
            if (img.data) {
                append_base64(out, *img.data);
            }
        } else {
            static const std::vector<std::uint8_t> no_bytes;
            std::string id = content_id(img.data ? *img.data : no_bytes, img.mime_type);
            out += "cid:";
            escape_attribute(out, id);
            // The reference is written for each occurrence, but only the first one with a given id
            // adds an entry. The set takes a copy, so `id` can be moved into that entry
            // afterwards.
            if (known_ids_.insert(id).second) {
                ExportedImage e;
                // The vector's size before the insertion gives the number, so repeated images
                // leave no gaps.
                e.file_name =
                    fmt::format("bild-{}.{}", images_.size() + 1, extension_for(img.mime_type));
                e.content_id = std::move(id);
                e.mime_type = img.mime_type;
                e.data = img.data;
                images_.push_back(std::move(e));
            }
        }
        out += fmt::format(R"(" width="{}" height="{}" alt=")", img.width, img.height);
        escape_attribute(out, img.alt);
        out += R"(" data-ostrel-type=")";
        escape_attribute(out, img.mime_type);
        out += "\">";
    }

    // Works on the joined text of the block instead of the single run, so a space at the end of
    // one run can see a line break or the end of the block beyond it. The offsets rely on
    // `b.text()` being the run texts in order.
    void write_block_runs(std::string& out, const doc::Block& b) {
        const std::string text = b.text();
        // True where HTML would swallow an ordinary space: at the start of the block, after a
        // break and after another space. It carries over from run to run.
        bool after_space = true;
        std::size_t at = 0; // offset of the current run in `text`
        for (const doc::Run& r : b.runs) {
            const std::size_t run_start = at;
            at += r.text.size();
            // The run's text has already been counted in `at`, which keeps later offsets right
            // although the text itself is not written.
            if (r.image) {
                image(out, *r.image);
                after_space = false;
                continue;
            }
            const doc::RunStyle& st = r.style;
            // A link without an accepted scheme loses its anchor; the text is still written.
            const bool link = st.link && rte_model::links::has_link_scheme(*st.link);
            if (link) {
                out += R"(<a href=")";
                escape_attribute(out, *st.link);
                out += "\">";
            }
            std::string decl;
            const auto add = [&decl](std::string_view d) {
                if (!decl.empty()) {
                    decl += ';';
                }
                decl += d;
            };
            // The name goes between single quotes without escaping, so a family the check refuses
            // is left out and the run inherits the root's font.
            if (st.font_family && doc::is_safe_font_family(*st.font_family)) {
                add(fmt::format("font-family:'{}'", *st.font_family));
            }
            if (st.font_size) {
                add(fmt::format("font-size:{}pt", *st.font_size));
            }
            if (st.color) {
                add(fmt::format("color:#{:06x}", *st.color & 0xFFFFFFu));
            }
            if (st.highlight) {
                add(fmt::format("background-color:#{:06x}", *st.highlight & 0xFFFFFFu));
            }
            if (!decl.empty()) {
                out += R"(<span style=")";
                out += decl;
                out += "\">";
            }
            if (st.bold) {
                out += "<b>";
            }
            if (st.italic) {
                out += "<i>";
            }
            if (st.underline) {
                out += "<u>";
            }
            if (st.strike) {
                out += "<s>";
            }
            for (std::size_t i = run_start; i < at; ++i) {
                const char c = text[i];
                const std::string_view rest = std::string_view(text).substr(i);
                if (rest.starts_with(line_separator)) {
                    out += "<br>";
                    after_space = true;
                    i += line_separator.size() - 1;
                } else if (c == ' ') {
                    const bool last = i + 1 == text.size();
                    const bool before_break = rest.substr(1).starts_with(line_separator);
                    // Browsers collapse runs of spaces. "a  b" therefore becomes "a &nbsp;b": the
                    // first space follows a letter and stays plain, the second follows a space.
                    out += after_space || last || before_break ? "&nbsp;" : " ";
                    after_space = true;
                } else if (c == '\t') {
                    out += R"(<span data-ostrel-c="tab">&nbsp;&nbsp;&nbsp; </span>)";
                    after_space = true;
                } else if (rest.starts_with(no_break_space)) {
                    // Marked, because a bare "&nbsp;" stands for an ordinary space in this output
                    // and would be read back as one.
                    out += R"(<span data-ostrel-c="nbsp">&nbsp;</span>)";
                    after_space = false;
                    i += no_break_space.size() - 1;
                } else {
                    switch (c) {
                    case '&':
                        out += "&amp;";
                        break;
                    case '<':
                        out += "&lt;";
                        break;
                    case '>':
                        out += "&gt;";
                        break;
                    default:
                        out += c;
                    }
                    after_space = false;
                }
            }
            if (st.strike) {
                out += "</s>";
            }
            if (st.underline) {
                out += "</u>";
            }
            if (st.italic) {
                out += "</i>";
            }
            if (st.bold) {
                out += "</b>";
            }
            if (!decl.empty()) {
                out += "</span>";
            }
            if (link) {
                out += "</a>";
            }
        }
        // An empty paragraph would have no height and a final break would not show, so one more
        // "<br>" is added; the import takes one off again.
        if (text.empty() || std::string_view(text).ends_with(line_separator)) {
            out += "<br>";
        }
    }

    const ExportOptions& options_;
    std::vector<ExportedImage>& images_;
    // The section whose div is open, None if there is none.
    Section section_ = Section::None;
    // Number of blockquotes open at this point.
    std::uint8_t depth_ = 0;
    // Kinds of the open lists, outermost first; the index is the list level.
    std::vector<doc::ListKind> lists_;
    // Content ids that already have an entry in images_.
    std::unordered_set<std::string> known_ids_;
};

} // namespace

std::string block_style(doc::Alignment alignment, std::uint8_t level, bool with_margin) {
    std::string s;
    // The factor 40 equals the list padding in pixels, so a paragraph at level 2 (80px) lines up
    // with the text of an item at level 1.
    if (with_margin) {
        s = level == 0 ? std::string("margin:0") : fmt::format("margin:0 0 0 {}px", 40 * level);
    }
    const std::string_view align = alignment == doc::Alignment::Center ? "text-align:center"
                                   : alignment == doc::Alignment::End  ? "text-align:right"
                                                                       : "";
    if (!align.empty()) {
        if (!s.empty()) {
            s += ';';
        }
        s += align;
    }
    return s;
}

void escape_attribute(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

// Equal bytes under different MIME types get different ids. The writer treats equal ids as the
// same image.
std::string content_id(const std::vector<std::uint8_t>& bytes, std::string_view mime_type) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    for (const std::uint8_t byte : bytes) {
        mix(byte);
    }
    for (const char c : mime_type) {
        mix(static_cast<std::uint8_t>(c));
    }
    // Padding to 16 digits keeps the length of the id constant even when the hash has leading
    // zeros.
    return fmt::format("img-{:016x}{}", h, content_id_domain);
}

HtmlExport write_document_html(const doc::Document& document, const ExportOptions& options) {
    HtmlExport result;
    Writer(options, result.images).document(document, result.html);
    return result;
}

std::string export_html(const doc::Document& document, const ExportOptions& options) {
    return write_document_html(document, options).html;
}

} // namespace rte_html::export_
