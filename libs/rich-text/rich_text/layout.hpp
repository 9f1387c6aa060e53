#pragma once

// Paragraph layout (part of rich_text::layout): the document's paragraphs broken into lines of
// fragments for a width, with quote and list indentation, list markers, inline images scaled to
// the text width, line separators, alignment, paragraph spacing, the space above a quote header,
// and right-to-left text put into visual order within each line. Recomputed at every measure and
// prepaint; only shaping is cached (by the text system). Main thread only.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <rich_text/style.hpp>
#include <rte_model/doc.hpp>
#include <string_view>
#include <unordered_map>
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

struct ParagraphLayout {
    std::vector<LineBox> lines; // at least one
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

// Lays `paragraphs` out for `width` pixels in `base`. `images`, when given, is asked once per
// image data for the picture painted in its place.
DocumentLayout layout_document(const std::vector<rte_model::doc::Block>& paragraphs,
                               const BaseTextStyle& base,
                               const std::optional<ImageResizePreview>& preview,
                               TextSystem& text_system, float width,
                               const ImageSource& images = {});

} // namespace rich_text::layout
