/*
 * Turns a laid-out litehtml document into plain data: text blocks with lines and clusters, images,
 * and links with their boxes. One walk down the element tree collects blocks and images and a
 * second collects links; both narrow a clip rectangle on the way down and share remembered answers
 * about visibility. Offsets into a block's text are UTF-8 bytes, while Qt measures in UTF-16, so
 * words are converted between the two. ResourceProvider stands apart from the walks: it hands
 * image bytes to a handler within a budget and logs each request.
 */
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <html_view/extract.hpp>
#include <html_view/view/colour.hpp>
#include <html_view/view/container.hpp>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace html_view::extract {

namespace {

// Stops at the largest value instead of wrapping, so an enormous total cannot come out small and
// pass a limit. The test subtracts from the maximum because a + b itself could already have
// wrapped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The test for zero comes first because the check divides by b.
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

// Cuts after n code points, never inside one: each step takes a lead byte and then its
// continuation bytes (10xxxxxx). With "aéb" and n = 2 the result is the 3 bytes of "aé". A shorter
// string comes back whole.
std::string first_chars(std::string_view url, std::size_t n) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < url.size() && chars < n) {
        ++i;
        while (i < url.size() && (static_cast<unsigned char>(url[i]) & 0xC0) == 0x80)
            ++i;
        ++chars;
    }
    return std::string(url.substr(0, i));
}

// Rectangles that do not meet give an inverted result: 0..10 and 20..30 yield left 20 and right
// 10. Callers test it with empty(). Further intersections only raise left and top and lower right
// and bottom, so an empty clip stays empty all the way down the tree.
Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool empty(const Rect& r) {
    // Written as a negation so that a NaN edge counts as empty too. Rectangles of zero width or
    // height are empty.
    return !(r.left < r.right && r.top < r.bottom);
}

Rect placement(const litehtml::element& el) {
    const litehtml::position p = el.get_placement();
    return {float(p.x), float(p.y), float(p.x + p.width), float(p.y + p.height)};
}

// litehtml positions are content boxes; padding and borders lie around them.
Rect border_box(const litehtml::element& el) {
    const Rect c = placement(el);
    return {c.left - float(el.padding_left() + el.border_left()),
            c.top - float(el.padding_top() + el.border_top()),
            c.right + float(el.padding_right() + el.border_right()),
            c.bottom + float(el.padding_bottom() + el.border_bottom())};
}

// A null name becomes an empty string, so callers can compare the result directly.
std::string tag(const litehtml::element& el) {
    const char* name = el.get_tagName();
    return name ? std::string(name) : std::string();
}

bool is_text_leaf(const litehtml::element& el) {
    return el.get_children_count() == 0 && tag(el).empty();
}

// Any other display value, inline-block included, counts as a box of its own: its text goes into a
// separate block and not into that of its parent.
bool inline_level(const litehtml::element& el) {
    const auto d = el.get_display();
    return d == litehtml::display_inline || d == litehtml::display_inline_text;
}

// The cast holds only as long as the container makes its font handles from ContainerFont pointers.
// A zero handle gives null, which callers check before use.
const view::ContainerFont* font_of(litehtml::element& el) {
    return reinterpret_cast<const view::ContainerFont*>(el.get_font());
}

// Byte offset of every UTF-16 position of `text` in its UTF-8 form.
std::vector<std::uint32_t> utf8_offsets(const QString& text) {
    // One entry more than there are UTF-16 units, so the end position can be looked up as well.
    // For "aé😀" the offsets are 0, 1, 3, 3, 7.
    std::vector<std::uint32_t> offsets(std::size_t(text.size()) + 1, 0);
    std::uint32_t bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        offsets[std::size_t(i)] = bytes;
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
            // Both halves of a surrogate pair map to the first byte of the character, which takes
            // 4 bytes in UTF-8.
            offsets[std::size_t(i) + 1] = bytes;
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    offsets[std::size_t(text.size())] = bytes;
    return offsets;
}

// `top` with alpha 0..255 laid over the opaque `under`.
view::Rgb over(const litehtml::web_color& top, view::Rgb under) {
    const auto mix = [a = int(top.alpha)](int t, int u) {
        // Adding 127 before the division rounds to the nearest value. For t = 200, u = 100 and a =
        // 128 this is (25600 + 12700 + 127) / 255 = 150.
        return static_cast<std::uint8_t>((t * a + u * (255 - a) + 127) / 255);
    };
    return view::rgb(mix(top.red, view::red(under)), mix(top.green, view::green(under)),
                     mix(top.blue, view::blue(under)));
}

// Twice the smallest OKLab difference the eye tells apart: text closer than this to what lies
// under it cannot be read.
constexpr float min_visible_distance = 0.04F;

bool indistinguishable(view::Rgb a, view::Rgb b) {
    const view::Oklab x = view::srgb_to_oklab(a);
    const view::Oklab y = view::srgb_to_oklab(b);
    const float dl = x.l - y.l;
    const float da = x.a - y.a;
    const float db = x.b - y.b;
    // Compares squares, which spares the square root and gives the same answer.
    return dl * dl + da * da + db * db < min_visible_distance * min_visible_distance;
}

// The colour under each element's content: its own background colour over that of its
// ancestors, over the page. Remembered for one extraction.
class Backgrounds {
public:
    explicit Backgrounds(view::Rgb page) : page_(page) {}

    // Climbs from the node until it meets a remembered ancestor or an opaque background, then
    // mixes the colours back down and remembers the result for every node passed. Only background
    // colours count; background images are not looked at.
    view::Rgb under(litehtml::element& node) {
        std::vector<litehtml::element*> chain;
        view::Rgb base = page_;
        litehtml::element::ptr parent;
        litehtml::element* at = &node;
        for (std::size_t depth = 0; at != nullptr && depth < max_depth; ++depth) {
            if (const auto it = known_.find(at); it != known_.end()) {
                // The remembered colour already includes this ancestor's own background, so the
                // ancestor is not added to the chain.
                base = it->second;
                break;
            }
            chain.push_back(at);
            // Nothing further out shows through an opaque colour. The box is already in the chain,
            // so the mixing below starts with it and its colour replaces the page colour
            // completely.
            if (const auto* bg = at->get_background(true);
                bg != nullptr && bg->m_color.alpha == 255)
                break;
            parent = at->parent();
            at = parent.get();
        }
        // Outermost first, each box's colour laid over what is under it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (const auto* bg = (*it)->get_background(true);
                bg != nullptr && bg->m_color.alpha != 0)
                base = over(bg->m_color, base);
            known_[*it] = base;
        }
        return base;
    }

private:
    view::Rgb page_;
    std::map<const litehtml::element*, view::Rgb> known_;
};

// A cluster of a word: its bytes and its edges from the word's left edge.
struct WordCluster {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    float left = 0;
    float right = 0;
};

// The clusters of each word in each font, measured once per extraction: mails repeat their
// words, and shaping a word is most of what extraction costs.
class WordClusters {
public:
    // The reference stays valid when later words are added, since unordered_map does not move its
    // elements on a rehash.
    const std::vector<WordCluster>& of(const view::ContainerFont& font, const std::string& word) {
        key_.assign(reinterpret_cast<const char*>(&font), sizeof &font);
        key_ += word;
        if (const auto it = known_.find(key_); it != known_.end())
            return it->second;
        return known_.emplace(key_, measure(font, word)).first->second;
    }

private:
    // Lays the word out as a single line and steps through it by cursor positions, so that
    // characters drawn as one stay together. An "e" followed by a combining accent is one cluster
    // of bytes 0 to 3. Edges are relative to the start of the line; add_leaf moves them to the
    // word's place on the page.
    static std::vector<WordCluster> measure(const view::ContainerFont& font,
                                            const std::string& word) {
        std::vector<WordCluster> clusters;
        const QString text = QString::fromStdString(word);
        QTextLayout layout(text, font.font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return clusters;
        const auto offsets = utf8_offsets(text);
        qsizetype pos = 0;
        while (pos < text.size()) {
            const qsizetype next = layout.nextCursorPosition(int(pos));
            // Without this the loop would never end if the layout reported no further cursor
            // position.
            if (next <= pos)
                break;
            clusters.push_back({offsets[std::size_t(pos)], offsets[std::size_t(next)],
                                float(line.cursorToX(int(pos))), float(line.cursorToX(int(next)))});
            pos = next;
        }
        return clusters;
    }

    std::string key_;
    std::unordered_map<std::string, std::vector<WordCluster>> known_;
};

// Thrown out of the walk when its stop flag is seen.
struct Stopped {};

// Holds what both walks share: the stop flag, the caches and the result. first_walk fills blocks
// and images, second_walk fills links. The caches are keyed by element address, so a Walker serves
// one document and must not outlive it.
struct Walker {
    const std::atomic<bool>* stop = nullptr;
    Visibility visibility;
    Backgrounds backgrounds;
    Extraction out;
    WordClusters words;

    struct Line {
        TextLine line;
        float last_right = -std::numeric_limits<float>::infinity();
        bool open = false;
    };

    // One block being collected: its text and lines.
    struct Block {
        TextBlock block;
        std::vector<TextLine> lines;
        TextLine current;
        bool has_line = false;
        // Minus infinity means no word has been placed yet, so no word can lie to the left of it.
        float last_right = -std::numeric_limits<float>::infinity();
        float last_top = 0;
    };

    // Finishes the current line and keeps it only if it has clusters and at least one pixel of its
    // height lies inside the clip. With a clip bottom of 100, a line from 96 to 112 stays and one
    // from 100 to 116 goes. The words of a dropped line remain in the block's text, so the offsets
    // of other lines still hold.
    void close_line(Block& b, bool forced, const Rect& clip) {
        if (!b.has_line)
            return;
        b.current.explicit_break = forced;
        const float inside =
            std::min(b.current.bottom, clip.bottom) - std::max(b.current.top, clip.top);
        if (!b.current.clusters.empty() && inside >= 1.0F)
            b.lines.push_back(std::move(b.current));
        // The line may just have been moved from, so it is reset before the next word writes to
        // it.
        b.current = {};
        b.has_line = false;
    }

    // Between leaves: one relaxed load, so a worker told to end leaves a long document soon.
    void check_stop() const {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            throw Stopped{};
    }

    // Appends one word to the block's text and its clusters to the current line, closing that line
    // first when the word begins a new one. The half pixel of tolerance absorbs rounding: after a
    // word ending at 120, one starting at 119.6 stays on the line.
    void add_leaf(Block& b, litehtml::element& el, const Rect& clip) {
        check_stop();
        std::string word;
        el.get_text(word);
        if (word.empty())
            return;
        const Rect r = placement(el);
        // litehtml places words one after another; a word left of the previous one starts a
        // new line.
        if (b.has_line && (r.left < b.last_right - 0.5F || r.top >= b.current.bottom))
            close_line(b, false, clip);
        if (!b.has_line) {
            b.has_line = true;
            b.current.top = r.top;
            b.current.bottom = r.bottom;
        }
        b.current.top = std::min(b.current.top, r.top);
        b.current.bottom = std::max(b.current.bottom, r.bottom);
        b.last_right = r.right;

        // Taken before the word is appended, so it is the word's own first byte. After "Hello "
        // the word "é" starts at 6, and its cluster covers bytes 6 to 8.
        const auto start = static_cast<std::uint32_t>(b.block.text.size());
        b.block.text += word;
        const view::ContainerFont* font = font_of(el);
        const bool shown = visibility.is_visible(el);
        // A hidden or tiny word returns only here, after its text and line extent are recorded. It
        // gets no clusters and so has no position in the result, though its characters are in the
        // block's text.
        if (!shown || font == nullptr || font->size < 3 || r.right <= r.left)
            return;
        for (const WordCluster& c : words.of(*font, word)) {
            const float left = r.left + c.left;
            const float right = r.left + c.right;
            // The centre decides whether a cluster at the edge belongs to the clip. With
            // clip.right at 100, a cluster from 95 to 103 (centre 99) is kept and one from 98 to
            // 104 (centre 101) is not. The vertical test is left to close_line, which knows the
            // whole line.
            const float centre = (left + right) / 2;
            if (right > left && centre >= clip.left && centre < clip.right)
                b.current.clusters.push_back({start + c.start, start + c.end, left, right, 0});
        }
    }

    // Gathers the text of one block in document order, going down through inline children only.
    // Children that are boxes of their own are passed over here, because first_walk reaches them
    // later and gives them their own block.
    void collect_inline(Block& b, litehtml::element& el, const Rect& clip, std::size_t depth) {
        if (depth >= max_depth)
            return;
        for (std::size_t i = 0; i < el.get_children_count(); ++i) {
            const auto child = el.get_child(int(i));
            if (!child || child->skip() || child->get_display() == litehtml::display_none)
                continue;
            if (child->is_break()) {
                b.block.text += '\n';
                if (!b.has_line) {
                    const Rect r = placement(*child);
                    b.has_line = true;
                    b.current.top = r.top;
                    b.current.bottom = r.bottom;
                }
                close_line(b, true, clip);
                b.last_right = -std::numeric_limits<float>::infinity();
            } else if (is_text_leaf(*child)) {
                add_leaf(b, *child, clip);
            } else if (inline_level(*child)) {
                collect_inline(b, *child, clip, depth + 1);
            }
        }
    }

    void record_block(Block& b, const Rect& clip) {
        // The last line has no following word or break to close it.
        close_line(b, false, clip);
        if (b.lines.empty())
            return;
        TextBlock& block = b.block;
        block.lines = std::move(b.lines);
        // Starts as an inverted box, so the first line sets all four edges. Every line here has at
        // least one cluster, since close_line drops the others; front() and back() rely on that.
        block.left = block.top = std::numeric_limits<float>::infinity();
        block.right = block.bottom = -std::numeric_limits<float>::infinity();
        for (auto& line : block.lines) {
            std::sort(line.clusters.begin(), line.clusters.end(),
                      [](const TextCluster& a, const TextCluster& c) { return a.start < c.start; });
            block.left = std::min(block.left, line.clusters.front().left);
            block.right = std::max(block.right, line.clusters.back().right);
            block.top = std::min(block.top, line.top);
            block.bottom = std::max(block.bottom, line.bottom);
        }
        out.blocks.push_back(std::move(block));
    }

    bool has_inline_content(litehtml::element& el) {
        for (std::size_t i = 0; i < el.get_children_count(); ++i) {
            const auto child = el.get_child(int(i));
            if (child && !child->skip() && (is_text_leaf(*child) || inline_level(*child)))
                return true;
        }
        return false;
    }

    // Visits an element before its children, so blocks and images come out in document order.
    // Inline elements never start a block: their text was taken by the enclosing block, and they
    // are visited for the images and boxes inside them.
    void first_walk(litehtml::element& el, Rect clip, std::size_t depth) {
        if (depth >= max_depth)
            return;
        check_stop();
        const std::string name = tag(el);
        if (name == "img" && visibility.is_visible(el)) {
            const Rect r = intersect(placement(el), clip);
            if (!empty(r)) {
                const char* src = el.get_attr("src");
                const char* alt = el.get_attr("alt");
                out.images.push_back({src ? src : "", alt ? alt : "", r});
            }
        }
        if (!inline_level(el) && has_inline_content(el)) {
            Block b;
            collect_inline(b, el, clip, depth);
            record_block(b, clip);
        }
        // Narrowed only after the element's own image and text were handled; the new clip applies
        // to the descendants. It is a by-value copy, so siblings are unaffected.
        if (el.get_overflow() != litehtml::overflow_visible)
            clip = intersect(clip, border_box(el));
        for (std::size_t i = 0; i < el.get_children_count(); ++i) {
            const auto child = el.get_child(int(i));
            if (child && !child->skip() && !is_text_leaf(*child))
                first_walk(*child, clip, depth + 1);
        }
    }

    // Whether a word of a link shows on the page: the link warning reads only what the eye can
    // see, so that hidden text cannot change the site a link's text names.
    bool painted(litehtml::element& leaf) {
        const view::ContainerFont* font = font_of(leaf);
        if (font == nullptr || font->size < 3 || !visibility.is_visible(leaf))
            return false;
        // A text leaf keeps its own visibility "visible"; its element's is the one painted.
        if (const auto parent = leaf.parent();
            parent && parent->get_visibility() != litehtml::visibility_visible)
            return false;
        const litehtml::web_color colour =
            leaf.get_color("color", true, litehtml::web_color(0, 0, 0));
        if (colour.alpha == 0)
            return false;
        // Text in the colour of what lies under it is as hidden as transparent text.
        const view::Rgb under = backgrounds.under(leaf);
        // The text colour is mixed with its background first, so faint text is caught as well:
        // black at alpha 5 over white becomes 250, too close to 255 to be read.
        return !indistinguishable(over(colour, under), under);
    }

    // Collects a link's readable words and its boxes separately. Words that are not painted add no
    // text but still add their box, so the area of the link does not depend on their colour. Text
    // is appended raw; second_walk tidies the spaces.
    void link_text(litehtml::element& el, std::string& text, std::vector<Rect>& boxes,
                   const Rect& clip, std::size_t depth) {
        if (depth >= max_depth)
            return;
        for (std::size_t i = 0; i < el.get_children_count(); ++i) {
            const auto child = el.get_child(int(i));
            if (!child || child->skip() || child->get_display() == litehtml::display_none)
                continue;
            if (is_text_leaf(*child) || child->is_break()) {
                check_stop();
                std::string word;
                child->get_text(word);
                const Rect r = intersect(placement(*child), clip);
                if (child->is_break())
                    text += ' ';
                else if (!empty(r) && painted(*child))
                    text += word;
                if (empty(r))
                    continue;
                // Words on one line join into one box.
                if (!boxes.empty() && r.top < boxes.back().bottom && r.bottom > boxes.back().top &&
                    r.left >= boxes.back().left) {
                    Rect& last = boxes.back();
                    last = {std::min(last.left, r.left), std::min(last.top, r.top),
                            std::max(last.right, r.right), std::max(last.bottom, r.bottom)};
                } else {
                    boxes.push_back(r);
                }
            } else {
                // An image inside a link adds a box but no text, so a link made only of a picture
                // is recorded with an empty text.
                if (tag(*child) == "img") {
                    const Rect r = intersect(placement(*child), clip);
                    if (!empty(r))
                        boxes.push_back(r);
                }
                link_text(*child, text, boxes,
                          child->get_overflow() != litehtml::overflow_visible
                              ? intersect(clip, border_box(*child))
                              : clip,
                          depth + 1);
            }
        }
    }

    // Records each visible link that has at least one box inside the clip. The walk goes on into
    // the link's children afterwards, so an outer link comes before one nested in it.
    void second_walk(litehtml::element& el, Rect clip, std::size_t depth) {
        if (depth >= max_depth)
            return;
        check_stop();
        if (tag(el) == "a" && el.get_attr("href") != nullptr && visibility.is_visible(el)) {
            std::string raw;
            std::vector<Rect> boxes;
            link_text(el, raw, boxes, clip, depth + 1);
            // A link laid out as a block (a button) is its whole box, not only its words.
            if (!inline_level(el)) {
                const Rect r = intersect(border_box(el), clip);
                boxes.clear();
                if (!empty(r))
                    boxes.push_back(r);
            }
            if (!boxes.empty()) {
                std::string text;
                // Runs of white space become one space, and those at either end vanish: a space is
                // only noted here and written when another character follows. "\n Pay \t now "
                // becomes "Pay now". Only ASCII white space counts; the bytes of a non-breaking
                // space are copied.
                bool space = false;
                for (const char c : raw) {
                    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                        space = !text.empty();
                    } else {
                        if (space)
                            text += ' ';
                        space = false;
                        text += c;
                    }
                }
                out.links.push_back({el.get_attr("href"), std::move(text), std::move(boxes)});
            }
        }
        if (el.get_overflow() != litehtml::overflow_visible)
            clip = intersect(clip, border_box(el));
        for (std::size_t i = 0; i < el.get_children_count(); ++i) {
            const auto child = el.get_child(int(i));
            if (child && !child->skip() && !is_text_leaf(*child))
                second_walk(*child, clip, depth + 1);
        }
    }
};

// Reads numbers and percentages, so "50%" gives 0.5. A missing, unreadable or non-finite value
// counts as fully opaque.
double opacity_of(const litehtml::element& el) {
    const char* value = el.get_style_property("opacity", false, nullptr);
    if (value == nullptr)
        return 1.0;
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    if (end == value || !std::isfinite(v))
        return 1.0;
    if (end != nullptr && *end == '%')
        return v / 100.0;
    return v;
}

} // namespace

ResourceProvider::ResourceProvider(std::shared_ptr<const ImageMap> images)
    : images_(std::move(images)) {}

// Looks the URL up, charges the budget, logs the request and then calls the handler exactly once,
// before returning. Unknown, undecodable and over-budget images all reach the handler as empty
// bytes.
void ResourceProvider::fetch(std::string_view url, const Handler& handler) {
    // Declared at function level because bytes may refer to its contents until the handler has
    // returned. A handler that needs the bytes of a data: URL for longer has to copy them.
    std::optional<sanitize::DecodedImage> decoded;
    std::string_view bytes;
    sanitize::ImageProbe probe;
    if (url.starts_with("data:")) {
        decoded = sanitize::decode_data_url(url);
        if (decoded) {
            bytes = decoded->bytes;
            probe = decoded->probe;
        }
    } else if (images_) {
        const auto it = images_->find(url);
        if (it != images_->end() && it->second.bytes) {
            bytes = *it->second.bytes;
            probe = it->second.probe;
        }
    }
    bool delivered = false;
    if (!bytes.empty()) {
        // The check and the update happen under one lock, so two fetches at once cannot both take
        // the last of the budget.
        std::lock_guard lock(budget_mutex_);
        const std::uint64_t total_bytes = saturating_add(budget_.bytes, probe.decoded_bytes);
        const std::uint64_t count = budget_.count + 1;
        const std::uint64_t pixels =
            saturating_add(budget_.pixels, saturating_mul(probe.width, probe.height));
        if (total_bytes <= max_delivered_bytes && count <= sanitize::max_data_images &&
            pixels <= sanitize::max_data_image_pixels) {
            // Charged only when all three limits hold. A refused image costs nothing, and a
            // smaller one after it may still be delivered. Fetching the same URL twice is charged
            // twice.
            budget_ = {count, pixels, total_bytes};
            delivered = true;
        }
    }
    {
        std::lock_guard lock(log_mutex_);
        // Only the first 200 characters are kept, since a data: URL carries the whole image in its
        // text.
        log_.push_back({first_chars(url, 200), delivered});
    }
    // Called with neither mutex held, so the handler may itself call fetch, budget or log without
    // a deadlock.
    handler(url, delivered ? bytes : std::string_view());
}

ResourceProvider::Budget ResourceProvider::budget() const {
    std::lock_guard lock(budget_mutex_);
    return budget_;
}

std::vector<ResourceProvider::LogEntry> ResourceProvider::log() const {
    std::lock_guard lock(log_mutex_);
    return log_;
}

bool Visibility::is_visible(const litehtml::element& node) {
    if (const auto it = known_.find(&node); it != known_.end())
        return it->second;
    if (node.get_visibility() != litehtml::visibility_visible) {
        known_[&node] = false;
        return false;
    }
    // Walk up until an answer is known or an ancestor is nearly transparent.
    std::vector<const litehtml::element*> chain;
    bool visible = true;
    litehtml::element::ptr parent;
    const litehtml::element* at = &node;
    for (std::size_t depth = 0; at != nullptr && depth < max_depth; ++depth) {
        if (const auto it = known_.find(at); it != known_.end() && at != &node) {
            visible = it->second;
            break;
        }
        chain.push_back(at);
        // Opacity affects everything inside an element, so one ancestor below 0.05 hides the node
        // whatever the node's own style says.
        if (opacity_of(*at) < 0.05) {
            visible = false;
            break;
        }
        parent = at->parent();
        at = parent.get();
    }
    // Every node met below an invisible one is hidden too; above it nothing is known yet.
    for (const auto* el : chain) {
        // An ancestor whose own visibility is not visible is left out when the node turns out
        // visible; otherwise it would be remembered as visible itself.
        if (el == &node || !visible || el->get_visibility() == litehtml::visibility_visible)
            known_[el] = visible;
    }
    return visible;
}

// Runs both walks from the root with the same starting clip. The page colour is what lies under
// elements without a background, and stop may be null. A missing root and a stop both give an
// empty Extraction, so a caller that needs to tell them from an empty document has to look at its
// own flag.
Extraction extract_document(litehtml::document& document, const Rect& clip, std::uint32_t page,
                            const std::atomic<bool>* stop) {
    // The fields are filled by position, so this list must follow the order of declaration in
    // Walker.
    Walker walker{stop, {}, Backgrounds(page), {}, {}};
    const auto root = document.root();
    if (!root)
        return {};
    try {
        walker.first_walk(*root, clip, 0);
        walker.second_walk(*root, clip, 0);
    } catch (const Stopped&) {
        // Whatever was collected before the stop is thrown away, so a partial result is never
        // returned.
        return {};
    }
    // The explicit move is needed because a member of a local object is not moved on return by
    // itself.
    return std::move(walker.out);
}

} // namespace html_view::extract
