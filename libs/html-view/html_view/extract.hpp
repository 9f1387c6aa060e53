#pragma once

// What the extraction of a laid-out body hands to the view: text blocks with their lines and
// glyph clusters, visible links and visible images, all in document coordinates (logical
// pixels). The extraction walk itself comes with the render worker; the text map works on these
// records alone.

#include <cstdint>
#include <string>
#include <vector>

namespace html_view::extract {

struct Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const Rect&) const = default;

    // Left and top edges inside, right and bottom edges outside.
    bool contains(float x, float y) const {
        return left <= x && x < right && top <= y && y < bottom;
    }
};

struct TextCluster {
    std::uint32_t start = 0; // byte range in the block's text
    std::uint32_t end = 0;
    float left = 0;
    float right = 0;
    std::uint8_t rtl = 0; // 1 when the cluster runs right to left
    bool operator==(const TextCluster&) const = default;
};
static_assert(sizeof(TextCluster) == 20);

struct TextLine {
    std::vector<TextCluster> clusters; // never empty, sorted by start offset
    float top = 0;
    float bottom = 0;
    bool explicit_break = false; // ends at a forced break, not by wrapping
    bool operator==(const TextLine&) const = default;
};

struct TextBlock {
    std::string text;
    std::vector<TextLine> lines; // top to bottom
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const TextBlock&) const = default;
};

struct LinkBox {
    std::string href; // as the sanitiser wrote it
    std::string text; // white space collapsed to single spaces, none at the ends
    std::vector<Rect> rects;
    bool operator==(const LinkBox&) const = default;
};

struct ImageBox {
    std::string src; // empty when absent
    std::string alt; // empty when absent
    Rect rect;       // clipped to the clipping rectangles around the image
    bool operator==(const ImageBox&) const = default;
};

struct Extraction {
    std::vector<TextBlock> blocks;
    std::vector<LinkBox> links;
    std::vector<ImageBox> images;
    bool operator==(const Extraction&) const = default;
};

} // namespace html_view::extract
