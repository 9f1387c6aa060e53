#pragma once

// The entity that shows one mail body. The host hands it the HTML text, labels, colours,
// inline pictures and a loader for remote ones; the entity sends layout and paint requests to
// its own render worker, keeps the painted strips around the visible part, loads pictures the
// host allows, and answers selection, link and scroll operations. It reports through
// `HtmlViewEvent`. Everything here runs on the main thread; the widget (view/widget.hpp) only
// feeds it geometry and input and paints what it holds.

#include <QImage>
#include <chrono>
#include <cstdint>
#include <functional>
#include <html_view/extract.hpp>
#include <html_view/fetch.hpp>
#include <html_view/links.hpp>
#include <html_view/textmap.hpp>
#include <html_view/view/pictures.hpp>
#include <html_view/view/render_worker.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <ui_kit/channel.hpp>
#include <ui_kit/entity.hpp>
#include <variant>
#include <vector>

namespace html_view::view {

struct HtmlViewLabels {
    std::string copy = "Kopieren";
    std::string select_all = "Alles markieren";
    std::string open_link = "Link öffnen";
    std::string copy_link = "Adresse kopieren";
    std::string save_image = "Bild speichern unter …";
    std::string link_blocked = "Dieser Link wird aus Sicherheitsgründen nicht geöffnet";
    std::string link_mismatch = "Achtung: Der Text nennt {shown}, der Link führt zu {actual}";
    std::string link_confirm = "Zum Öffnen noch einmal klicken";
    std::string document = "Nachrichtentext";
    bool operator==(const HtmlViewLabels&) const = default;
};

struct HtmlColors {
    bool adapt_colours = false;
    RgbTriple background{255, 255, 255};
    RgbTriple text{0, 0, 0};
    RgbTriple link{0, 0, 238};
    bool operator==(const HtmlColors&) const = default;
};

// A hue-saturation-lightness colour (hue in turns, 0..1; the rest 0..1) as red in bits 0-7,
// green in 8-15 and blue in 16-23: each channel clamped to 0..1, times 255, rounded half away
// from zero.
std::uint32_t rgb_from_hsla(float h, float s, float l, float a);

struct LinkInfo {
    links::LinkTarget target;
    std::optional<links::LinkWarning> warning;
    std::string href;    // as written
    std::string address; // what is shown and copied
    std::string text;    // the visible text
    bool operator==(const LinkInfo&) const = default;
};

namespace events {
struct LinkOpened {
    std::string url;
    bool operator==(const LinkOpened&) const = default;
};
struct MailtoActivated {
    std::string address;
    bool operator==(const MailtoActivated&) const = default;
};
struct LinkBlocked {
    std::string target;
    bool operator==(const LinkBlocked&) const = default;
};
struct LinkHovered {
    std::optional<LinkInfo> link;
    bool operator==(const LinkHovered&) const = default;
};
// Remote pictures not loaded: all of them until they are allowed, then those beyond
// `max_remote_pictures`.
struct RemotePicturesBlocked {
    std::uint64_t count = 0;
    bool operator==(const RemotePicturesBlocked&) const = default;
};
struct LayoutApplied {
    bool operator==(const LayoutApplied&) const = default;
};
struct Copied {
    std::string text;
    bool operator==(const Copied&) const = default;
};
struct SaveImageRequested {
    std::string url;
    std::shared_ptr<const std::string> bytes; // none when the picture is not loaded
    bool operator==(const SaveImageRequested&) const = default;
};
struct RenderFailed {
    bool operator==(const RenderFailed&) const = default;
};
} // namespace events

using HtmlViewEvent =
    std::variant<events::LinkOpened, events::MailtoActivated, events::LinkBlocked,
                 events::LinkHovered, events::RemotePicturesBlocked, events::LayoutApplied,
                 events::Copied, events::SaveImageRequested, events::RenderFailed>;

// The sending side of a render worker. Dropping it ends the worker.
class RenderChannel {
public:
    virtual ~RenderChannel() = default;
    // False when the worker takes no more requests.
    virtual bool send(RenderRequest request) = 0;
    // The worker stopped answering: it is told to end and left alone, so nobody waits for it.
    virtual void abandon() {}
};

// Starts a worker whose answers go into the sender; nothing when it could not start.
using WorkerFactory =
    std::function<std::unique_ptr<RenderChannel>(ui_kit::Sender<RenderResponse> answers)>;

// A worker on a thread of its own (the program's).
WorkerFactory thread_worker(RenderWorker::Options options = {});

struct HtmlViewOptions {
    WorkerFactory worker;                                         // empty: `thread_worker()`
    std::function<void(const std::string& url)> open_url;         // empty: the system browser
    std::function<void(const std::string& text)> write_clipboard; // empty: the clipboard
    // Measures fetch times (any thread); empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    fetch::FetchLimits limits;
};

enum class Granularity { Character, Word, Block };

struct PressRecord {
    std::optional<std::size_t> link;
    textmap::TextPosition anchor;
    Granularity granularity = Granularity::Character;
    bool operator==(const PressRecord&) const = default;
};

// A point in the viewport's logical pixels.
struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

// What the widget tells the entity about its scroll area.
struct ViewGeometry {
    float width = 0; // logical pixels; not positive while not laid out
    float height = 0;
    float scale = 1;
    float window_width = 0; // the fallback while the viewport is not laid out
    float window_height = 0;
    bool operator==(const ViewGeometry&) const = default;
};

struct ContextMenu {
    std::optional<std::size_t> link;
    std::optional<std::size_t> picture;
    bool has_selection = false; // copy enabled
    bool has_text = false;      // select all enabled
    bool operator==(const ContextMenu&) const = default;
};

inline constexpr float min_layout_width = 600;
inline constexpr int watchdog_ms = 10'000;
inline constexpr int relayout_delay_ms = 150;
inline constexpr int autoscroll_tick_ms = 30;
inline constexpr float autoscroll_band = 32;
inline constexpr float link_margin = 40;
inline constexpr float line_step = 40;
// Remote pictures fetched for one document at most, in the order the document lists them.
inline constexpr std::uint64_t max_remote_pictures = 200;

class HtmlView {
public:
    using Context = ui_kit::UpdateContext<HtmlView>;

    // Registers the key bindings once per application and starts the render worker.
    static ui_kit::Handle<HtmlView> create(std::string html, HtmlViewOptions options = {});

    explicit HtmlView(std::string html, HtmlViewOptions options);

    // --- host operations
    void set_html(Context& ctx, std::string html);
    void set_labels(Context& ctx, HtmlViewLabels labels);
    void set_colors(Context& ctx, HtmlColors colors);
    void set_image_loader(Context& ctx, fetch::ImageLoader loader);
    void allow_remote_images(Context& ctx);
    // `content_id` is compared percent-decoded and ASCII case-insensitively with the
    // document's references.
    void set_inline_image(Context& ctx, std::string_view content_id,
                          std::optional<std::string> bytes);
    // Inline references neither loaded, failed nor being fetched, in document order,
    // percent-decoded and without "cid:".
    std::vector<std::string> pending_inline_images() const;
    bool remote_images_allowed() const { return remote_allowed_; }
    std::uint64_t remote_image_count() const { return remote_images_.size(); }

    // --- links, pictures and worker answers
    std::optional<LinkInfo> link_info(std::size_t link) const;
    void update_link_status(Context& ctx);
    void activate_link(Context& ctx, std::size_t link);
    void start_image_loads(Context& ctx);
    void image_arrived(Context& ctx, std::uint64_t generation, const std::string& url,
                       std::optional<std::string> bytes);
    void apply_render_response(Context& ctx, RenderResponse response);
    void on_watchdog(Context& ctx, std::uint64_t counter);
    void save_image(Context& ctx, std::size_t picture);

    // --- rendering: the widget reports its geometry and scrolling, then asks for requests
    void set_viewport(Context& ctx, ViewGeometry viewport);
    // Scrolled distances (logical pixels), clamped to the document.
    void scroll_to(Context& ctx, float x, float y);
    // Sends the layout and paint requests that the visible part needs and drops far strips.
    void render(Context& ctx);

    // --- input (points in viewport coordinates)
    void press(Context& ctx, Point at, int click_count, bool shift);
    void pointer_moved(Context& ctx, Point at, bool left_held);
    void release(Context& ctx, Point at);
    void pointer_left(Context& ctx);
    void copy(Context& ctx);
    void select_all(Context& ctx);
    // These return false when the key is to be passed on.
    bool next_link(Context& ctx);
    bool previous_link(Context& ctx);
    bool activate_focused(Context& ctx);
    bool cancel(Context& ctx);
    void scroll_by(Context& ctx, float dy);
    void scroll_home(Context& ctx);
    void scroll_end(Context& ctx);
    void page(Context& ctx, int direction);
    ContextMenu context_menu_at(Point at) const;
    // The keyboard's menu of a link: its entries, and a picture inside it, as a right click on
    // its first box offers them; the plain entries for a link not in the layout.
    ContextMenu context_menu_of_link(std::size_t link) const;
    // The entries for what a hit found; with nothing hit, copy and select all alone.
    ContextMenu context_menu_hit(const textmap::Hover& hit) const;
    // The menu's open-link entry: a warned link armed here still asks for confirmation.
    void open_link_from_menu(Context& ctx, std::size_t link);
    void copy_link(Context& ctx, std::size_t link);

    // --- state read by the widget and the tests
    const extract::Extraction& layout() const { return *layout_; }
    const std::optional<textmap::TextSelection>& selection() const { return selection_; }
    std::optional<std::size_t> hovered_link() const { return hovered_link_; }
    std::optional<std::size_t> hovered_picture() const { return hovered_picture_; }
    bool over_text() const { return over_text_; }
    std::optional<std::size_t> focused_link() const { return focused_link_; }
    std::optional<std::size_t> armed_link() const { return armed_link_; }
    const std::optional<PressRecord>& press_record() const { return press_; }
    const std::optional<LinkInfo>& link_status() const { return link_status_; }
    const HtmlViewLabels& labels() const { return labels_; }
    const HtmlColors& colors() const { return colors_; }
    const std::map<std::uint32_t, QImage>& strips() const { return strips_; }
    const std::set<std::uint32_t>& requested_strips() const { return requested_; }
    struct DocumentSize {
        std::uint32_t width = 0; // device pixels
        std::uint32_t height = 0;
        float scale = 1;
        bool operator==(const DocumentSize&) const = default;
    };
    const std::optional<DocumentSize>& document_size() const { return size_; }
    // Logical size of the content.
    float content_width() const;
    float content_height() const;
    float scroll_x() const { return scroll_x_; }
    float scroll_y() const { return scroll_y_; }
    float largest_offset() const;
    // How far the content scrolls sideways.
    float largest_offset_x() const;
    const ViewGeometry& viewport() const { return viewport_; }
    bool worker_failed() const { return worker_failed_; }
    bool dirty() const { return !snapshot_.has_value(); }
    // The layout of the last request has arrived.
    bool layout_current() const { return applied_counter_ == request_counter_; }
    std::uint64_t request_counter() const { return request_counter_; }
    std::uint64_t image_generation() const { return image_generation_; }
    const PictureCache& pictures() const { return cache_; }
    const std::set<std::string>& failed_pictures() const { return failed_; }
    const std::set<std::string>& fetching_pictures() const { return fetching_; }
    // Fetches queued or running on the view's own pool, cancelled ones included until they end.
    std::size_t fetches_busy() const { return pool_->busy(); }
    bool relayout_pending() const { return !relayout_.is_empty(); }
    bool autoscrolling() const { return !autoscroll_.is_empty(); }

private:
    struct Snapshot {
        float width = 0;
        float scale = 1;
        HtmlColors colors;
        bool operator==(const Snapshot&) const = default;
    };

    void start_worker(Context& ctx);
    void send(RenderRequest request);
    void report_blocked(Context& ctx);
    void drop_strips();
    void request_strips();
    void clear_interaction();
    std::optional<textmap::TextSelection> widen(const textmap::TextPosition& anchor,
                                                const textmap::TextPosition& focus,
                                                Granularity granularity) const;
    void extend_to(Context& ctx, Point at);
    void start_autoscroll(Context& ctx);
    bool autoscroll_tick(Context& ctx);
    float autoscroll_delta(Point at) const;
    bool cycle_links(Context& ctx, bool forward);
    void bring_into_view(const extract::Rect& rect);
    float viewport_width() const;
    float viewport_height() const;
    // A viewport point in document coordinates.
    Point to_document(Point at) const;
    void write_clipboard(const std::string& text) const;

    HtmlViewOptions options_;

    // Document.
    std::shared_ptr<const std::string> html_;
    std::uint64_t image_generation_ = 0;
    std::shared_ptr<const extract::Extraction> layout_;
    std::optional<DocumentSize> size_;

    // Worker link.
    std::unique_ptr<RenderChannel> worker_;
    std::optional<ui_kit::Receiver<RenderResponse>> answers_;
    ui_kit::Task receive_;
    std::uint64_t request_counter_ = 0;
    std::uint64_t applied_counter_ = 0;
    std::shared_ptr<const extract::ImageMap> requested_images_; // the pictures of the last one
    bool worker_failed_ = false;
    ui_kit::Task watchdog_;

    // Painted strips.
    std::map<std::uint32_t, QImage> strips_;
    std::set<std::uint32_t> requested_;

    // Pictures.
    std::vector<std::string> remote_images_;
    std::vector<std::string> inline_images_;
    PictureCache cache_;
    std::set<std::string> fetching_;
    std::set<std::string> failed_;
    fetch::ImageLoader loader_;
    std::optional<std::uint64_t> reported_blocked_;
    bool remote_allowed_ = false;
    std::uint64_t remote_started_ = 0; // fetches of this document
    ui_kit::Task relayout_;
    std::unique_ptr<fetch::FetchPool> pool_;

    // Interaction.
    std::optional<textmap::TextSelection> selection_;
    std::optional<std::size_t> hovered_link_;
    std::optional<std::size_t> hovered_picture_;
    bool over_text_ = false;
    std::optional<std::size_t> focused_link_;
    std::optional<std::size_t> armed_link_;
    std::optional<PressRecord> press_;
    std::optional<Point> drag_at_;
    ui_kit::Task autoscroll_;
    std::optional<LinkInfo> link_status_;

    // Presentation.
    HtmlViewLabels labels_;
    HtmlColors colors_;
    std::optional<Snapshot> snapshot_;
    ViewGeometry viewport_;
    float scroll_x_ = 0;
    float scroll_y_ = 0;
};

} // namespace html_view::view
