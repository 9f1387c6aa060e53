#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <html_view/actions.hpp>
#include <html_view/view/html_view.hpp>
#include <limits>
#include <ostrel_core/text.hpp>
#include <web_url/percent.hpp>

namespace html_view::view {

namespace {

using Clock = std::chrono::steady_clock;

const std::shared_ptr<const extract::Extraction>& empty_layout() {
    static const auto empty = std::make_shared<const extract::Extraction>();
    return empty;
}

std::uint32_t saturate_u32(double v) {
    if (!(v > 0))
        return 0;
    if (v >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::uint32_t add_u32(std::uint32_t a, std::uint32_t b) {
    return a > std::numeric_limits<std::uint32_t>::max() - b
               ? std::numeric_limits<std::uint32_t>::max()
               : a + b;
}

std::uint32_t mul_u32(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t p = std::uint64_t(a) * b;
    return p > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : std::uint32_t(p);
}

std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

std::uint8_t channel_byte(float v) {
    const float c = std::clamp(std::isfinite(v) ? v : 0.0F, 0.0F, 1.0F) * 255.0F;
    return static_cast<std::uint8_t>(std::clamp(std::round(c), 0.0F, 255.0F));
}

// The content id of a "cid:" reference as the host names it: percent-decoded.
std::string content_id_of(std::string_view reference) {
    if (reference.size() >= 4 && ostrel_core::text::ascii_iequals(reference.substr(0, 4), "cid:"))
        reference.remove_prefix(4);
    return web_url::percent_decode(reference);
}

// Owns a worker thread; dropping it waits for the request the worker is busy with, unless the
// worker was given up as hung.
class ThreadChannel final : public RenderChannel {
public:
    ThreadChannel(ui_kit::Sender<RenderResponse> answers, RenderWorker::Options options)
        : worker_([answers = std::move(answers)](
                      RenderResponse r) mutable { return answers.try_send(std::move(r)); },
                  std::move(options)) {}
    bool started() const { return worker_.started(); }
    bool send(RenderRequest request) override {
        worker_.send(std::move(request));
        return true;
    }
    void abandon() override { worker_.abandon(); }

private:
    RenderWorker worker_;
};

} // namespace

std::uint32_t rgb_from_hsla(float h, float s, float l, float a) {
    (void)a;
    h = std::isfinite(h) ? h - std::floor(h) : 0.0F;
    s = std::clamp(std::isfinite(s) ? s : 0.0F, 0.0F, 1.0F);
    l = std::clamp(std::isfinite(l) ? l : 0.0F, 0.0F, 1.0F);
    const float q = l < 0.5F ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    const auto hue = [p, q](float t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0F / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5F)
            return q;
        if (t < 2.0F / 3)
            return p + (q - p) * (2.0F / 3 - t) * 6;
        return p;
    };
    const std::uint32_t r = channel_byte(hue(h + 1.0F / 3));
    const std::uint32_t g = channel_byte(hue(h));
    const std::uint32_t b = channel_byte(hue(h - 1.0F / 3));
    return r | (g << 8) | (b << 16);
}

WorkerFactory thread_worker(RenderWorker::Options options) {
    return [options](ui_kit::Sender<RenderResponse> answers) -> std::unique_ptr<RenderChannel> {
        auto channel = std::make_unique<ThreadChannel>(std::move(answers), options);
        if (!channel->started())
            return nullptr;
        return channel;
    };
}

ui_kit::Handle<HtmlView> HtmlView::create(std::string html, HtmlViewOptions options) {
    ui_kit::App& app = ui_kit::App::current();
    bind_keys(app);
    auto handle = app.make<HtmlView>(std::move(html), std::move(options));
    handle.update([](HtmlView& view, Context& ctx) { view.start_worker(ctx); });
    return handle;
}

HtmlView::HtmlView(std::string html, HtmlViewOptions options)
    : options_(std::move(options)), html_(std::make_shared<const std::string>(std::move(html))),
      layout_(empty_layout()), pool_(std::make_unique<fetch::FetchPool>()) {
    if (!options_.worker)
        options_.worker = thread_worker();
    if (!options_.open_url)
        options_.open_url = [](const std::string& url) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
        };
    if (!options_.write_clipboard)
        options_.write_clipboard = [](const std::string& text) {
            if (QGuiApplication::clipboard() != nullptr)
                QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        };
    if (!options_.clock)
        options_.clock = [] { return Clock::now(); };
}

void HtmlView::start_worker(Context& ctx) {
    auto [sender, receiver] = ui_kit::Channel<RenderResponse>::unbounded();
    worker_ = options_.worker(std::move(sender));
    worker_failed_ = worker_ == nullptr;
    answers_.emplace(std::move(receiver));
    auto self = ctx.weak().upgrade();
    receive_ = answers_->drain_on(*self, [w = ctx.weak()](std::vector<RenderResponse>&& batch) {
        if (auto h = w.upgrade())
            h->update([&](HtmlView& view, Context& c) {
                for (auto& response : batch)
                    view.apply_render_response(c, std::move(response));
            });
    });
}

void HtmlView::send(RenderRequest request) {
    if (!worker_ || !worker_->send(std::move(request)))
        worker_failed_ = true;
}

void HtmlView::write_clipboard(const std::string& text) const {
    options_.write_clipboard(text);
}

void HtmlView::clear_interaction() {
    selection_.reset();
    hovered_link_.reset();
    hovered_picture_.reset();
    over_text_ = false;
    focused_link_.reset();
    armed_link_.reset();
    press_.reset();
    drag_at_.reset();
    autoscroll_ = {};
}

void HtmlView::set_html(Context& ctx, std::string html) {
    html_ = std::make_shared<const std::string>(std::move(html));
    remote_allowed_ = false;
    worker_failed_ = false;
    ++image_generation_;
    snapshot_.reset();
    layout_ = empty_layout();
    clear_interaction();
    cache_ = PictureCache();
    pool_->cancel_all();
    remote_started_ = 0;
    fetching_.clear();
    failed_.clear();
    remote_images_.clear();
    inline_images_.clear();
    relayout_ = {};
    scroll_x_ = 0;
    scroll_y_ = 0;
    update_link_status(ctx);
    report_blocked(ctx);
    ctx.notify();
}

void HtmlView::set_labels(Context& ctx, HtmlViewLabels labels) {
    if (labels == labels_)
        return;
    labels_ = std::move(labels);
    ctx.notify();
}

void HtmlView::set_colors(Context& ctx, HtmlColors colors) {
    if (colors == colors_)
        return;
    colors_ = colors;
    drop_strips();
    snapshot_.reset();
    ctx.notify();
}

void HtmlView::set_image_loader(Context& ctx, fetch::ImageLoader loader) {
    loader_ = std::move(loader);
    start_image_loads(ctx);
}

void HtmlView::allow_remote_images(Context& ctx) {
    if (remote_allowed_)
        return;
    remote_allowed_ = true;
    start_image_loads(ctx);
    report_blocked(ctx);
    ctx.notify();
}

void HtmlView::set_inline_image(Context& ctx, std::string_view content_id,
                                std::optional<std::string> bytes) {
    const std::string wanted = content_id_of(content_id);
    for (const auto& reference : inline_images_) {
        if (!ostrel_core::text::ascii_iequals(content_id_of(reference), wanted))
            continue;
        if (cache_.contains(reference))
            return;
        image_arrived(ctx, image_generation_, reference, std::move(bytes));
        return;
    }
}

std::vector<std::string> HtmlView::pending_inline_images() const {
    std::vector<std::string> out;
    for (const auto& reference : inline_images_) {
        if (cache_.contains(reference) || failed_.contains(reference) ||
            fetching_.contains(reference))
            continue;
        out.push_back(content_id_of(reference));
    }
    return out;
}

std::optional<LinkInfo> HtmlView::link_info(std::size_t link) const {
    if (link >= layout_->links.size())
        return std::nullopt;
    const auto& box = layout_->links[link];
    LinkInfo info;
    info.target = links::classify_link(box.href);
    if (info.target.kind == links::LinkTarget::Kind::Web)
        info.warning = links::link_warning(box.text, box.href);
    info.href = box.href;
    info.address = links::link_target_text(box.href);
    info.text = box.text;
    return info;
}

void HtmlView::update_link_status(Context& ctx) {
    const std::optional<std::size_t> relevant = hovered_link_ ? hovered_link_ : focused_link_;
    std::optional<LinkInfo> info = relevant ? link_info(*relevant) : std::nullopt;
    if (info == link_status_)
        return;
    link_status_ = info;
    ctx.emit(HtmlViewEvent{events::LinkHovered{std::move(info)}});
}

void HtmlView::activate_link(Context& ctx, std::size_t link) {
    const auto info = link_info(link);
    if (!info)
        return;
    switch (info->target.kind) {
    case links::LinkTarget::Kind::Web:
        if (info->warning && armed_link_ != link) {
            armed_link_ = link;
            ctx.notify();
            return;
        }
        armed_link_.reset();
        options_.open_url(info->target.text);
        ctx.emit(HtmlViewEvent{events::LinkOpened{info->target.text}});
        break;
    case links::LinkTarget::Kind::Mailto:
        ctx.emit(HtmlViewEvent{events::MailtoActivated{info->target.text}});
        break;
    case links::LinkTarget::Kind::Refused:
        ctx.emit(HtmlViewEvent{events::LinkBlocked{info->href}});
        break;
    }
    ctx.notify();
}

void HtmlView::report_blocked(Context& ctx) {
    const std::uint64_t listed = remote_images_.size();
    const std::uint64_t count = !remote_allowed_               ? listed
                                : listed > max_remote_pictures ? listed - max_remote_pictures
                                                               : 0;
    if (reported_blocked_.value_or(0) == count)
        return;
    reported_blocked_ = count;
    ctx.emit(HtmlViewEvent{events::RemotePicturesBlocked{count}});
}

void HtmlView::start_image_loads(Context& ctx) {
    if (!remote_allowed_ || !loader_)
        return;
    for (const auto& url : remote_images_) {
        if (remote_started_ >= max_remote_pictures)
            return;
        if (!url.starts_with("https://"))
            continue;
        if (cache_.contains(url) || failed_.contains(url) || fetching_.contains(url))
            continue;
        fetching_.insert(url);
        ++remote_started_;
        pool_->submit([loader = loader_, url, limits = options_.limits, clock = options_.clock,
                       executor = std::weak_ptr<ui_kit::Executor>(ctx.app().shared_executor()),
                       w = ctx.weak(), generation = image_generation_](std::stop_token stop) {
            const auto start = clock();
            std::optional<std::string> bytes;
            try {
                if (auto result = (*loader)(url, limits, stop))
                    bytes = std::move(*result);
            } catch (...) {
                // A loader that throws has failed.
            }
            // A cancelled fetch belongs to a document the view no longer shows, or to a closed
            // view whose options are not to be called any more.
            if (stop.stop_requested())
                return;
            if (clock() - start > limits.timeout)
                bytes.reset();
            // Held weakly: queued fetches do not keep the executor of a closed program alive.
            const auto to_main = executor.lock();
            if (!to_main)
                return;
            to_main->post([w, generation, url, bytes = std::move(bytes)]() mutable {
                if (auto h = w.upgrade())
                    h->update([&](HtmlView& view, Context& c) {
                        view.image_arrived(c, generation, url, std::move(bytes));
                    });
            });
        });
    }
}

void HtmlView::image_arrived(Context& ctx, std::uint64_t generation, const std::string& url,
                             std::optional<std::string> bytes) {
    if (generation != image_generation_)
        return;
    fetching_.erase(url);
    if (!bytes) {
        failed_.insert(url);
        return;
    }
    auto probe = sanitize::probe_image(*bytes, options_.limits.max_bytes);
    if (!probe) {
        failed_.insert(url);
        return;
    }
    extract::LoadedImage image{std::make_shared<const std::string>(std::move(*bytes)), *probe};
    if (!cache_.insert(url, std::move(image))) {
        failed_.insert(url);
        return;
    }
    if (relayout_.is_empty())
        relayout_ = ctx.spawn_after(relayout_delay_ms, [](HtmlView& view, Context& c) {
            view.relayout_ = {};
            view.snapshot_.reset();
            c.notify();
        });
}

void HtmlView::drop_strips() {
    strips_.clear();
}

void HtmlView::apply_render_response(Context& ctx, RenderResponse response) {
    if (auto* ready = std::get_if<LayoutReady>(&response)) {
        if (ready->generation != request_counter_)
            return;
        applied_counter_ = ready->generation;
        watchdog_ = {};
        // A picture that arrived after this layout was asked for still needs its relayout.
        if (requested_images_ == cache_.snapshot())
            relayout_ = {};
        drop_strips();
        size_ = DocumentSize{ready->device_width, ready->content_height, ready->scale};
        std::shared_ptr<const extract::Extraction> next =
            ready->extraction ? ready->extraction : empty_layout();
        if (next->blocks.size() != layout_->blocks.size()) {
            selection_.reset();
            press_.reset();
        }
        if (next->links.size() != layout_->links.size()) {
            focused_link_.reset();
            armed_link_.reset();
        }
        hovered_link_.reset();
        hovered_picture_.reset();
        over_text_ = false;
        layout_ = std::move(next);
        remote_images_ = std::move(ready->remote_images);
        inline_images_ = std::move(ready->inline_images);
        scroll_to(ctx, scroll_x_, scroll_y_);
        start_image_loads(ctx);
        report_blocked(ctx);
        update_link_status(ctx);
        ctx.emit(HtmlViewEvent{events::LayoutApplied{}});
        ctx.notify();
    } else if (auto* strip = std::get_if<StripReady>(&response)) {
        if (strip->generation != request_counter_)
            return;
        requested_.erase(strip->strip);
        if (strip->pixels.isNull() || std::uint32_t(strip->pixels.width()) != strip->width ||
            std::uint32_t(strip->pixels.height()) != strip->rows)
            return;
        strips_[strip->strip] = std::move(strip->pixels);
        ctx.notify();
    } else if (auto* failed = std::get_if<LayoutFailed>(&response)) {
        if (failed->generation != request_counter_)
            return;
        worker_failed_ = true;
        ctx.emit(HtmlViewEvent{events::RenderFailed{}});
        ctx.notify();
    }
}

void HtmlView::on_watchdog(Context& ctx, std::uint64_t counter) {
    if (counter != request_counter_ || applied_counter_ == counter)
        return;
    // The worker is hung: it is left behind, nobody waits for it.
    if (worker_)
        worker_->abandon();
    receive_ = {};
    answers_.reset();
    worker_.reset();
    start_worker(ctx);
    size_.reset();
    drop_strips();
    requested_.clear();
    layout_ = empty_layout();
    selection_.reset();
    worker_failed_ = true;
    update_link_status(ctx);
    ctx.emit(HtmlViewEvent{events::RenderFailed{}});
    ctx.notify();
}

void HtmlView::save_image(Context& ctx, std::size_t picture) {
    if (picture >= layout_->images.size())
        return;
    const std::string& url = layout_->images[picture].src;
    const auto* cached = cache_.find(url);
    ctx.emit(HtmlViewEvent{
        events::SaveImageRequested{url, cached != nullptr ? cached->bytes : nullptr}});
}

// --- rendering

float HtmlView::viewport_width() const {
    return viewport_.width > 0 ? viewport_.width : viewport_.window_width;
}

float HtmlView::viewport_height() const {
    return viewport_.width > 0 ? viewport_.height : viewport_.window_height;
}

float HtmlView::content_width() const {
    return size_ ? float(size_->width) / size_->scale : 0;
}

float HtmlView::content_height() const {
    return size_ ? float(size_->height) / size_->scale : 0;
}

float HtmlView::largest_offset() const {
    return std::max(0.0F, content_height() - viewport_height());
}

float HtmlView::largest_offset_x() const {
    // The layout width is rounded to whole device pixels: at a fractional scale the content may
    // pass the viewport by less than one of them, which leaves nothing to scroll to.
    const float excess = content_width() - viewport_width();
    const float scale = size_ ? size_->scale : 1.0F;
    return excess * scale >= 1.0F ? excess : 0.0F;
}

void HtmlView::set_viewport(Context& ctx, ViewGeometry viewport) {
    if (viewport == viewport_)
        return;
    viewport_ = viewport;
    scroll_to(ctx, scroll_x_, scroll_y_);
    ctx.notify();
}

void HtmlView::scroll_to(Context& ctx, float x, float y) {
    const float max_x = largest_offset_x();
    const float nx = std::clamp(std::isfinite(x) ? x : 0.0F, 0.0F, max_x);
    const float ny = std::clamp(std::isfinite(y) ? y : 0.0F, 0.0F, largest_offset());
    if (nx == scroll_x_ && ny == scroll_y_)
        return;
    scroll_x_ = nx;
    scroll_y_ = ny;
    ctx.notify();
}

void HtmlView::render(Context& ctx) {
    const Snapshot wanted{
        std::max(std::floor(viewport_width()), min_layout_width),
        viewport_.scale > 0 && std::isfinite(viewport_.scale) ? viewport_.scale : 1.0F, colors_};
    if (!worker_failed_ && snapshot_ != wanted) {
        const std::uint64_t counter = ++request_counter_;
        watchdog_ = ctx.spawn_after(
            watchdog_ms, [counter](HtmlView& view, Context& c) { view.on_watchdog(c, counter); });
        snapshot_ = wanted;
        requested_.clear();
        const CacheTotals& totals = cache_.totals();
        LayoutRequest request;
        request.generation = counter;
        request.html = html_;
        request.params = LayoutParams{wanted.width,       wanted.scale, colors_.adapt_colours,
                                      colors_.background, colors_.text, colors_.link};
        request.images = cache_.snapshot();
        requested_images_ = request.images;
        request.cache_bytes = totals.bytes;
        request.usage = sanitize::DataImageUsage{totals.entries, totals.pixels, totals.decoded};
        send(std::move(request));
    }
    request_strips();
}

void HtmlView::request_strips() {
    if (!size_)
        return;
    const std::uint32_t height = size_->height;
    const float scale = size_->scale;
    const double d = std::max(0.0F, scroll_y_);
    const std::uint32_t top = saturate_u32(scale * d);
    const std::uint32_t bottom = saturate_u32(std::ceil(scale * (d + viewport_height())));
    if (bottom <= top || height == 0) {
        drop_strips();
        return;
    }
    const std::uint32_t margin = std::max(bottom - top, strip_height);
    const std::uint32_t count = ceil_div(height, strip_height);
    const auto strips_for = [&](std::uint32_t reach) {
        const std::uint32_t from = top > reach ? top - reach : 0;
        const std::uint32_t to = std::min(add_u32(bottom, reach), height);
        return std::pair{from / strip_height, std::min(ceil_div(to, strip_height), count)};
    };
    // Strips are asked for only once the current layout has arrived.
    if (!worker_failed_ && applied_counter_ == request_counter_) {
        const auto [first, end] = strips_for(margin);
        for (std::uint32_t i = first; i < end; ++i) {
            if (strips_.contains(i) || requested_.contains(i))
                continue;
            requested_.insert(i);
            send(PaintRequest{request_counter_, i});
        }
    }
    const auto [keep_first, keep_end] = strips_for(mul_u32(margin, 3));
    std::erase_if(strips_, [&](const auto& entry) {
        return entry.first < keep_first || entry.first >= keep_end;
    });
}

} // namespace html_view::view
