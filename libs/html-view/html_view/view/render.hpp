#pragma once

// Layout and painting of one mail body: sanitise, lay out with litehtml through our container,
// extract, and paint strips of 512 device rows into premultiplied RGBA images. Used by the
// render worker on its own thread; nothing here is shared with the main thread but the
// extraction.

#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <html_view/extract.hpp>
#include <html_view/sanitize.hpp>
#include <html_view/view/colour.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace html_view::view {

inline constexpr std::uint32_t strip_height = 512;
inline constexpr int layout_viewport_height = 800;
inline constexpr std::uint32_t max_device_width = 65535;
// Content wider than its layout is painted up to this device width: 32 MiB a strip, with a
// dozen strips kept around the visible part.
inline constexpr std::uint32_t max_content_device_width = 16384;
inline constexpr const char* document_base_url = "ostrel://mail/";
inline constexpr const char* body_prefix = "<!---->";

struct RgbTriple {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RgbTriple&) const = default;
};

struct LayoutParams {
    float width = 0;
    float scale = 1;
    bool adapt_colours = false;
    RgbTriple background{255, 255, 255};
    RgbTriple text{0, 0, 0};
    RgbTriple link{0, 0, 238};
    bool operator==(const LayoutParams&) const = default;
};

struct LayoutRequest {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::string> html;
    LayoutParams params;
    std::shared_ptr<const extract::ImageMap> images;
    std::uint64_t cache_bytes = 0; // the view's image cache, encoded bytes
    sanitize::DataImageUsage usage;
};

struct PaintRequest {
    std::uint64_t generation = 0;
    std::uint32_t strip = 0;
};

struct LayoutReady {
    std::uint64_t generation = 0;
    std::uint32_t device_width = 0;   // the layout's, or the content's when that is wider
    std::uint32_t content_height = 0; // device pixels
    float scale = 1;
    std::vector<std::string> remote_images;
    std::vector<std::string> inline_images;
    std::uint64_t tracking_images = 0;
    std::uint64_t blocked = 0;
    std::uint64_t refused_data_images = 0;
    std::shared_ptr<const extract::Extraction> extraction;
    std::chrono::nanoseconds elapsed{0};
    // How many times table cells were laid out: the layout's cost in a nested table.
    std::uint64_t cell_layouts = 0;
};

struct StripReady {
    std::uint64_t generation = 0;
    std::uint32_t strip = 0;
    QImage pixels; // Format_RGBA8888_Premultiplied, opaque
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    std::chrono::nanoseconds elapsed{0};
};

struct LayoutFailed {
    std::uint64_t generation = 0;
};

// The device width and viewport height of a request's page settings.
struct Viewport {
    float scale = 1;
    std::uint32_t device_width = 1;
    std::uint32_t viewport_height = 800;
};
Viewport viewport_of(const LayoutParams& params);

// The device width of a laid-out document: its layout's device width, or more when its content
// (a wide table, a long word) passes the layout width (logical pixels), then at most
// `max_content_device_width`, which bounds the memory of a strip.
std::uint32_t content_device_width(int document_width, int layout_width, const Viewport& viewport);

// The user-agent rules of a layout: the blocked-image placeholder and, when adapting, the
// view's text and link colours.
std::string user_agent_rules(const LayoutParams& params);

// The rows [first, end) of strip `strip` in a document `content_height` rows high.
std::pair<std::uint32_t, std::uint32_t> strip_rows(std::uint32_t strip,
                                                   std::uint32_t content_height);

// Sources of the sanitiser's lists the view must still ask its host for: those neither loaded
// nor requested, with a leading "cid:" taken off.
std::vector<std::string>
pending_image_refs(const std::vector<std::string>& sources,
                   const std::function<bool(std::string_view)>& loaded_or_requested);

// One laid-out document with its container and provider. Holds litehtml state; lives on one
// thread.
class Layout {
public:
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // Sanitises and lays out; nothing when litehtml or the container threw, or once `stop` is
    // set (seen between the steps and between the words of the extraction).
    static std::unique_ptr<Layout> create(const LayoutRequest& request, LayoutReady& ready,
                                          const std::atomic<bool>* stop = nullptr);

    // Paints one strip; a null image when painting threw.
    StripReady paint(std::uint32_t strip) const;
    // Paints device rows [first, end), opaque; a null image when painting threw.
    QImage paint_rows(std::uint32_t first, std::uint32_t end) const;
    // The same through litehtml's walk of the whole element tree, which paint_rows limits to
    // what meets the rows: the reference that painting must match.
    QImage paint_rows_whole_tree(std::uint32_t first, std::uint32_t end) const;
    std::uint32_t content_height() const;

    const extract::ResourceProvider& provider() const;
    std::uint64_t generation() const;
    // The laid-out document, for reading the boxes of its elements; lives as long as the layout.
    const litehtml::document& document() const;

private:
    struct State;
    explicit Layout(std::unique_ptr<State> state);
    QImage paint_rows(std::uint32_t first, std::uint32_t end, bool cull) const;
    std::unique_ptr<State> state_;
};

} // namespace html_view::view
