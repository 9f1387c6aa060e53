#pragma once

// What the extraction of a laid-out body hands to the view: text blocks with their lines and
// glyph clusters, visible links and visible images, all in document coordinates (logical
// pixels). The extraction walk itself comes with the render worker; the text map works on these
// records alone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <html_view/sanitize.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace litehtml {
class element;
class document;
} // namespace litehtml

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
    std::string text; // the painted words, white space collapsed to single spaces, none at the ends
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

// A loaded image of the view's cache: its encoded bytes, shared, and its probe.
struct LoadedImage {
    std::shared_ptr<const std::string> bytes;
    sanitize::ImageProbe probe;
};

// Source text (as the sanitiser writes it) to loaded image.
using ImageMap = std::map<std::string, LoadedImage, std::less<>>;

// Answers every resource request of one layout from the image map and from data: URLs, under
// the same budget as embedded images. Never a network.
class ResourceProvider {
public:
    struct Budget {
        std::uint64_t count = 0;
        std::uint64_t pixels = 0;
        std::uint64_t bytes = 0;
        bool operator==(const Budget&) const = default;
    };
    struct LogEntry {
        std::string url; // its first 200 characters
        bool delivered = false;
        bool operator==(const LogEntry&) const = default;
    };
    using Handler = std::function<void(std::string_view url, std::string_view bytes)>;

    explicit ResourceProvider(std::shared_ptr<const ImageMap> images);

    // Calls `handler` exactly once, with the URL and the delivered bytes or empty ones.
    void fetch(std::string_view url, const Handler& handler);

    Budget budget() const;
    std::vector<LogEntry> log() const;

private:
    std::shared_ptr<const ImageMap> images_;
    mutable std::mutex budget_mutex_;
    Budget budget_;
    mutable std::mutex log_mutex_;
    std::vector<LogEntry> log_;
};

inline constexpr std::size_t max_depth = 2000;
inline constexpr std::uint64_t max_delivered_bytes = 268'435'456;

// Visibility of nodes, remembered for one extraction.
class Visibility {
public:
    bool is_visible(const litehtml::element& node);

private:
    std::map<const litehtml::element*, bool> known_;
};

// Text blocks, links and images of a laid-out document, clipped to `clip` (logical pixels).
// `page` is the colour under the document's own backgrounds, packed like `view::Rgb`. Once
// `stop` is set (it is read between words and boxes) the walk gives up and yields nothing.
Extraction extract_document(litehtml::document& document, const Rect& clip,
                            std::uint32_t page = 0xFFFFFF, const std::atomic<bool>* stop = nullptr);

} // namespace html_view::extract
