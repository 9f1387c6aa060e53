#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <html_view/view/container.hpp>
#include <html_view/view/paint_cull.hpp>
#include <html_view/view/render.hpp>
#include <limits>
#include <mutex>
#include <optional>

namespace html_view::view {

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t saturate_u32(double v) {
    if (!(v > 0))
        return 0;
    if (v >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

Rgb packed(RgbTriple c) {
    return rgb(c.r, c.g, c.b);
}

// What the mail's own colours are judged against: the view's background, unless painting adapts
// them, when they keep the white page they were written for.
std::uint32_t page_under(const LayoutParams& params) {
    return params.adapt_colours ? 0xFFFFFF : packed(params.background);
}

// Composes every pixel that is not opaque over the view's background: premultiplied channels,
// so channel + background × (255 − alpha) / 255.
void compose_over(QImage& image, RgbTriple background) {
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    std::uint8_t* row = image.bits();
    const auto over = [](unsigned channel, unsigned bg, unsigned rest) {
        return static_cast<std::uint8_t>(std::min(255U, channel + (bg * rest + 127) / 255));
    };
    for (int y = 0; y < height; ++y, row += stride) {
        std::uint8_t* p = row;
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned alpha = p[3];
            if (alpha == 255)
                continue;
            const unsigned rest = 255 - alpha;
            p[0] = over(p[0], background.r, rest);
            p[1] = over(p[1], background.g, rest);
            p[2] = over(p[2], background.b, rest);
            p[3] = 255;
        }
    }
}

// The parsed master style sheet of each set of user-agent rules, shared by every layout of the
// process: documents only read it while they are created.
std::shared_ptr<litehtml::context> master_context(const std::string& master) {
    static std::mutex mutex;
    static std::vector<std::pair<std::string, std::shared_ptr<litehtml::context>>> cache;
    // A handful of view colour sets at most; the oldest goes first.
    constexpr std::size_t kept = 8;
    const std::lock_guard lock(mutex);
    for (const auto& [text, context] : cache)
        if (text == master)
            return context;
    auto context = std::make_shared<litehtml::context>();
    context->load_master_stylesheet(master.c_str());
    if (cache.size() == kept)
        cache.erase(cache.begin());
    cache.emplace_back(master, context);
    return context;
}

} // namespace

std::uint32_t content_device_width(int document_width, int layout_width, const Viewport& viewport) {
    // A body only as wide as its layout keeps the layout's device width: rounding the document
    // again at a fractional scale could pass it by a device pixel, and that is no content.
    if (document_width <= layout_width)
        return viewport.device_width;
    const double wide = std::ceil(double(document_width) * viewport.scale);
    return std::max(std::min(saturate_u32(wide), max_content_device_width), viewport.device_width);
}

Viewport viewport_of(const LayoutParams& params) {
    Viewport v;
    v.scale = std::isfinite(params.scale) && params.scale > 0 ? params.scale : 1.0F;
    const float width = std::isfinite(params.width) ? std::max(params.width, 1.0F) : 1.0F;
    v.device_width = std::clamp<std::uint32_t>(saturate_u32(std::round(double(width) * v.scale)), 1,
                                               max_device_width);
    v.viewport_height = saturate_u32(std::round(double(layout_viewport_height) * v.scale));
    return v;
}

std::string user_agent_rules(const LayoutParams& params) {
    std::string rules =
        "img[data-ostrel-blocked] { background-color: #ececec; outline: 1px solid #c4c4c4; "
        "outline-offset: -1px; color: #5a5a5a; font: 12px sans-serif; overflow: hidden; }";
    if (params.adapt_colours) {
        const auto hex = [](RgbTriple c) {
            return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b);
        };
        rules += fmt::format(":root {{ color: {}; }} a:link, a:visited {{ color: {}; }}",
                             hex(params.text), hex(params.link));
    }
    return rules;
}

std::pair<std::uint32_t, std::uint32_t> strip_rows(std::uint32_t strip,
                                                   std::uint32_t content_height) {
    const std::uint32_t first =
        strip >= (1U << 23) ? std::numeric_limits<std::uint32_t>::max() : strip * strip_height;
    const std::uint32_t top = std::min(first, content_height);
    const std::uint32_t end = first > std::numeric_limits<std::uint32_t>::max() - strip_height
                                  ? std::numeric_limits<std::uint32_t>::max()
                                  : first + strip_height;
    return {top, std::min(end, content_height)};
}

std::vector<std::string>
pending_image_refs(const std::vector<std::string>& sources,
                   const std::function<bool(std::string_view)>& loaded_or_requested) {
    std::vector<std::string> out;
    for (const auto& source : sources) {
        if (loaded_or_requested(source))
            continue;
        std::string_view ref = source;
        if (ref.starts_with("cid:"))
            ref.remove_prefix(4);
        out.emplace_back(ref);
    }
    return out;
}

struct Layout::State {
    std::uint64_t generation = 0;
    LayoutParams params;
    Viewport viewport;
    std::uint32_t content_width = 0; // device pixels
    std::uint32_t content_height = 0;
    std::shared_ptr<extract::ResourceProvider> provider;
    std::shared_ptr<litehtml::context> context;
    std::unique_ptr<Container> container;
    litehtml::document::ptr document;
    std::optional<PaintCull> cull;
};

Layout::Layout(std::unique_ptr<State> state) : state_(std::move(state)) {}

Layout::~Layout() {
    // The document releases its fonts through the container, so it goes first.
    if (state_)
        state_->document.reset();
}

const extract::ResourceProvider& Layout::provider() const {
    return *state_->provider;
}

std::uint64_t Layout::generation() const {
    return state_->generation;
}

const litehtml::document& Layout::document() const {
    return *state_->document;
}

std::unique_ptr<Layout> Layout::create(const LayoutRequest& request, LayoutReady& ready,
                                       const std::atomic<bool>* stop) {
    const auto start = Clock::now();
    const auto stopped = [stop] {
        return stop != nullptr && stop->load(std::memory_order_relaxed);
    };
    auto state = std::make_unique<State>();
    try {
        state->generation = request.generation;
        state->params = request.params;
        state->viewport = viewport_of(request.params);
        const Viewport& vp = state->viewport;
        const auto images =
            request.images ? request.images : std::make_shared<const extract::ImageMap>();
        const sanitize::SanitizedHtml sanitized = sanitize::sanitize_html(
            request.html ? std::string_view(*request.html) : std::string_view(),
            [&images](std::string_view source) { return images->contains(source); }, request.usage);

        // Nearly every mail has no doctype and is laid out as browsers lay it out in quirks mode.
        const bool quirks = !sanitized.standards_mode;
        const std::string master = std::string(master_style_sheet()) + "\n" +
                                   (quirks ? quirks_style_sheet() : "") + "\n" +
                                   user_agent_rules(request.params);
        state->context = master_context(master);
        state->provider = std::make_shared<extract::ResourceProvider>(images);
        // Layout in logical pixels; painting scales.
        const int logical_width = std::max(1, int(std::lround(vp.device_width / vp.scale)));
        state->container = std::make_unique<Container>(state->provider, logical_width,
                                                       layout_viewport_height, vp.scale);
        state->container->set_quirks_mode(quirks);
        state->container->set_limited_quirks_mode(sanitized.limited_quirks);
        // The sanitiser has laid out tables nested too deep for litehtml as plain blocks.
        const std::string text = std::string(body_prefix) + sanitized.html;
        if (stopped())
            return nullptr;
        state->document = litehtml::document::createFromUTF8(text.c_str(), state->container.get(),
                                                             state->context.get());
        if (!state->document || stopped())
            return nullptr;
        // One pass: litehtml's later passes start from the boxes of the one before, which moves
        // boxes among stray table parts further on every pass instead of bringing them to rest.
        state->document->render(logical_width);
        state->cull.emplace(*state->document->root());

        const double height = std::max(0, state->document->height());
        state->content_height = saturate_u32(std::ceil(height * vp.scale));
        state->content_width = content_device_width(state->document->width(), logical_width, vp);
        const extract::Rect clip{0, 0, float(state->content_width / vp.scale), float(height)};
        auto extraction = std::make_shared<const extract::Extraction>(
            extract::extract_document(*state->document, clip, page_under(request.params), stop));
        if (stopped())
            return nullptr;

        ready = {};
        ready.generation = request.generation;
        ready.device_width = state->content_width;
        ready.content_height = state->content_height;
        ready.scale = vp.scale;
        ready.remote_images = sanitized.remote_images;
        ready.inline_images = sanitized.inline_images;
        ready.tracking_images = sanitized.tracking_images;
        ready.blocked = sanitized.blocked;
        ready.refused_data_images = sanitized.refused_data_images;
        ready.extraction = std::move(extraction);
        ready.elapsed = Clock::now() - start;
        ready.cell_layouts = state->container->cell_layouts();
        return std::unique_ptr<Layout>(new Layout(std::move(state)));
    } catch (...) {
        // Whatever litehtml or the container threw, the half-built document is dropped.
        try {
            state->document.reset();
        } catch (...) {
        }
        return nullptr;
    }
}

std::uint32_t Layout::content_height() const {
    return state_->content_height;
}

StripReady Layout::paint(std::uint32_t strip) const {
    const auto start = Clock::now();
    const auto [first, end] = strip_rows(strip, state_->content_height);
    StripReady out;
    out.generation = state_->generation;
    out.strip = strip;
    out.width = state_->content_width;
    out.rows = end - first;
    out.pixels = paint_rows(first, end);
    out.elapsed = Clock::now() - start;
    return out;
}

QImage Layout::paint_rows(std::uint32_t first, std::uint32_t end) const {
    return paint_rows(first, end, true);
}

QImage Layout::paint_rows_whole_tree(std::uint32_t first, std::uint32_t end) const {
    return paint_rows(first, end, false);
}

QImage Layout::paint_rows(std::uint32_t first, std::uint32_t end, bool cull) const {
    const State& s = *state_;
    const std::uint32_t rows = end > first ? end - first : 0;
    QImage image(int(s.content_width), int(rows), QImage::Format_RGBA8888_Premultiplied);
    if (rows == 0)
        return image;
    image.fill(Qt::transparent);
    try {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.translate(0, -double(first));
        painter.scale(s.viewport.scale, s.viewport.scale);
        std::optional<PaintAdaptation> adaptation;
        if (s.params.adapt_colours)
            adaptation = PaintAdaptation{
                {packed(s.params.background), packed(s.params.text), packed(s.params.link)},
                3.0 * s.viewport.scale,
                {}};
        s.container->begin_paint(&painter, std::move(adaptation));
        litehtml::position clip;
        clip.x = 0;
        clip.y = int(std::floor(first / s.viewport.scale)) - 1;
        clip.width = int(std::ceil(s.content_width / s.viewport.scale)) + 1;
        clip.height = int(std::ceil(rows / s.viewport.scale)) + 3;
        std::optional<PaintCull::Scope> outside;
        if (cull && s.cull)
            outside.emplace(*s.cull, clip.y, clip.y + clip.height);
        s.document->draw(reinterpret_cast<litehtml::uint_ptr>(&painter), 0, 0, &clip);
        s.container->end_paint();
        painter.end();
    } catch (...) {
        s.container->end_paint();
        return QImage();
    }
    compose_over(image, s.params.background);
    return image;
}

} // namespace html_view::view
