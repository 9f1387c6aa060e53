#pragma once

// Paragraph layout (part of rich_text::layout): the document's paragraphs broken into lines of
// fragments for a width, with quote and list indentation, list markers, inline images scaled to
// the text width, line separators, alignment, paragraph spacing, the space above a quote header,
// and right-to-left text put into visual order within each line. Shaping is cached by the text
// system; with a layout cache, a paragraph whose input did not change since the last layout keeps
// its lines. Main thread only.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <rich_text/style.hpp>
#include <rte_model/doc.hpp>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_kit {
class Theme;
}

namespace rich_text::layout {

// The colours the editor's text is painted with, one per role, taken from the theme.
struct EditorColors {
    Hsla selection;
    Hsla caret;
    Hsla border;
    Hsla link;
    Hsla muted;
    Hsla background;
    Hsla spelling;    // the first kind of spelling mark
    Hsla placeholder; // fill of an image that cannot be shown
    Hsla image_frame; // frame and handles of the selected image

    bool operator==(const EditorColors&) const = default;
};

EditorColors editor_colors(const ui_kit::Theme& theme);

// While the user drags an image's corner, that image is laid out at the dragged size.
struct ImageResizePreview {
    std::size_t block = 0;
    std::size_t offset = 0; // byte offset of the image in the paragraph's text
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ImageResizePreview&) const = default;
};

// The host's decoded picture of an inline image (cached by the host per image data); a null image
// when its type cannot be shown, so the painter draws a placeholder. The layout never decodes.
using ImageSource = std::function<QImage(const rte_model::doc::InlineImage&)>;

// The lines of a laid-out paragraph, read-only and shared by the copies of its layout: a
// paragraph kept from one layout to the next, and its copy in the next layout, cost no copy of
// its lines and fragments.
class LineList {
public:
    using const_iterator = std::vector<LineBox>::const_iterator;

    LineList() = default;
    explicit LineList(std::vector<LineBox> lines)
        : lines_(std::make_shared<const std::vector<LineBox>>(std::move(lines))) {}

    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const LineBox& operator[](std::size_t i) const { return get()[i]; }
    const LineBox& at(std::size_t i) const { return get().at(i); }
    const LineBox& front() const { return get().front(); }
    const LineBox& back() const { return get().back(); }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }

private:
    const std::vector<LineBox>& get() const {
        static const std::vector<LineBox> none;
        return lines_ ? *lines_ : none;
    }

    std::shared_ptr<const std::vector<LineBox>> lines_;
};

struct ParagraphLayout {
    LineList lines; // at least one
    // A quote header after a paragraph that is not one: a rule is drawn `separator_offset` above.
    bool separator_above = false;
    float separator_offset = 0;
    float marker_x = 0; // from `x`; negative, the marker hangs left of the text
    std::optional<ShapedLine> marker;
    float x = 0; // left edge of the text from the layout's left edge
    float y = 0; // from the layout's top
    float height = 0;
    std::uint8_t section_tag = 0; // 0 none, 1 signature, 2 quote header, 3 quoted text
    std::uint8_t quote_depth = 0;
};

struct DocumentLayout {
    std::vector<ParagraphLayout> paragraphs; // one per document paragraph
    float width = 0;
    float height = 0;
    // The host's pictures of the laid-out images, by the address of their shared bytes.
    std::unordered_map<const void*, QImage> images;

    // The picture for an image fragment of this layout; none without image source or data, and
    // none (a null image) when the host cannot show its type.
    const QImage* image_for(const ImageFragment& fragment) const;
};

// The fixed vertical spacings for a base font size in pixels, each rounded up to whole pixels.
struct Spacing {
    float paragraph_gap = 0;      // between paragraphs
    float quote_header_space = 0; // extra space above a quote header
    float separator_offset = 0;   // the rule above a quote header, above its top

    bool operator==(const Spacing&) const = default;
};

Spacing spacing_for(float font_size);

// The section tag and quote depth a paragraph's kind stands for.
std::uint8_t section_tag(const rte_model::doc::Block& block);
std::uint8_t quote_depth(const rte_model::doc::Block& block);

// The marker of a list item at `level`: a bullet by level (•, ◦, ▪ in turn) or the item's
// number in the style of its level (1 when it has none).
std::string list_marker_text(rte_model::doc::ListKind kind, std::uint8_t level,
                             std::optional<std::uint32_t> number);

// The length in bytes of `text` without its trailing white space (the White_Space property, the
// no-break space included): where a wrapped line's visible text ends.
std::size_t visible_length(std::string_view text);

struct LayoutPass;

// The paragraph layouts of the last layout made through it, each with what it was made from: the
// block, the list number, whether a rule stands above it and its image's resize preview, under
// one width, base style and text system. A paragraph whose block and context are unchanged keeps
// its lines (only its `y` moves); a change of width, base style or text system lays out all.
// Holds the paragraphs of the last layout only. One per editor view.
class LayoutCache {
public:
    // Paragraphs the last layout through this cache broke into lines anew; the rest were kept.
    std::size_t laid_out() const { return laid_out_; }
    // Paragraphs held: those of the last layout.
    std::size_t size() const { return entries_.size(); }
    // Whether the last layout through this cache was made from exactly these inputs, so that
    // laying them out again would give it again.
    bool holds(const std::vector<rte_model::doc::Block>& paragraphs, const BaseTextStyle& base,
               const std::optional<ImageResizePreview>& preview, const TextSystem& text_system,
               float width) const;

private:
    friend struct LayoutPass;
    struct Entry {
        rte_model::doc::Block block;
        std::optional<std::uint32_t> number;
        bool separator_above = false;
        std::optional<ImageResizePreview> preview; // its `block` is 0
        ParagraphLayout layout;
        bool has_images = false;
    };

    std::vector<Entry> entries_;
    const TextSystem* text_system_ = nullptr;
    float width_ = 0;
    std::optional<BaseTextStyle> base_;
    std::optional<ImageResizePreview> preview_;
    std::size_t laid_out_ = 0;
};

// Lays `paragraphs` out for `width` pixels in `base`. `images`, when given, is asked once per
// image data for the picture painted in its place. With `cache`, unchanged paragraphs of the
// cache's last layout are kept, and the cache then holds this layout's paragraphs.
DocumentLayout layout_document(const std::vector<rte_model::doc::Block>& paragraphs,
                               const BaseTextStyle& base,
                               const std::optional<ImageResizePreview>& preview,
                               TextSystem& text_system, float width, const ImageSource& images = {},
                               LayoutCache* cache = nullptr);

} // namespace rich_text::layout
