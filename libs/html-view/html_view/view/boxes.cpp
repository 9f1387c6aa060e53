#include <algorithm>
#include <html_view/extract.hpp>
#include <html_view/view/boxes.hpp>
#include <html_view/view/render.hpp>
#include <limits>
#include <litehtml/litehtml.h>
#include <optional>

namespace html_view::view {

namespace {

bool is_text_leaf(const litehtml::element& el) {
    const char* name = el.get_tagName();
    return el.get_children_count() == 0 && (name == nullptr || *name == '\0');
}

bool inline_level(const litehtml::element& el) {
    const auto d = el.get_display();
    return d == litehtml::display_inline || d == litehtml::display_inline_text;
}

bool has_word(litehtml::element& leaf) {
    std::string text;
    leaf.get_text(text);
    return text.find_first_not_of(" \t\n\r\f") != std::string::npos;
}

// Counts lines as the extraction rebuilds them from litehtml's words: a word left of the
// previous one or below the current line starts a new line, and a break ends one.
struct LineCounter {
    std::size_t lines = 0;
    bool open = false;
    float last_right = -std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();

    void word(const litehtml::position& p) {
        const auto left = float(p.x);
        const auto top = float(p.y);
        if (open && (left < last_right - 0.5F || top >= bottom))
            open = false;
        if (!open) {
            ++lines;
            open = true;
            bottom = top + float(p.height);
        }
        bottom = std::max(bottom, top + float(p.height));
        last_right = left + float(p.width);
    }

    void walk(litehtml::element& el, std::size_t depth) {
        if (depth >= extract::max_depth)
            return;
        for (std::size_t i = 0; i < el.get_children_count(); ++i) {
            const auto child = el.get_child(int(i));
            if (!child || child->skip() || child->get_display() == litehtml::display_none)
                continue;
            if (child->is_break()) {
                open = false;
                last_right = -std::numeric_limits<float>::infinity();
            } else if (is_text_leaf(*child)) {
                const litehtml::position p = child->get_placement();
                if (p.width > 0 && has_word(*child))
                    word(p);
            } else if (inline_level(*child)) {
                walk(*child, depth + 1);
            }
        }
    }
};

// litehtml positions are content boxes; padding and borders lie around them.
extract::Rect border_box(const litehtml::element& el) {
    const litehtml::position c = el.get_placement();
    return {float(c.x - el.padding_left() - el.border_left()),
            float(c.y - el.padding_top() - el.border_top()),
            float(c.x + c.width + el.padding_right() + el.border_right()),
            float(c.y + c.height + el.padding_bottom() + el.border_bottom())};
}

void unite(std::optional<extract::Rect>& into, const extract::Rect& r) {
    if (!into) {
        into = r;
        return;
    }
    into = extract::Rect{std::min(into->left, r.left), std::min(into->top, r.top),
                         std::max(into->right, r.right), std::max(into->bottom, r.bottom)};
}

// An inline element has no box of its own in litehtml: it spans its words and the atomic boxes
// (pictures, inline blocks) inside it.
void inline_extent(litehtml::element& el, std::optional<extract::Rect>& into, std::size_t depth) {
    if (depth >= extract::max_depth)
        return;
    for (std::size_t i = 0; i < el.get_children_count(); ++i) {
        const auto child = el.get_child(int(i));
        if (!child || child->skip() || child->get_display() == litehtml::display_none ||
            child->is_break())
            continue;
        if (is_text_leaf(*child)) {
            const litehtml::position p = child->get_placement();
            if (p.width > 0 && has_word(*child))
                unite(into, {float(p.x), float(p.y), float(p.x + p.width), float(p.y + p.height)});
        } else if (inline_level(*child)) {
            inline_extent(*child, into, depth + 1);
        } else {
            unite(into, border_box(*child));
        }
    }
}

ElementBox box_of(litehtml::element& el, std::string id) {
    std::optional<extract::Rect> r;
    if (inline_level(el))
        inline_extent(el, r, 0);
    if (!r)
        r = border_box(el);
    ElementBox box;
    box.id = std::move(id);
    box.left = r->left;
    box.top = r->top;
    box.width = r->right - r->left;
    box.height = r->bottom - r->top;
    LineCounter counter;
    counter.walk(el, 0);
    box.lines = counter.lines;
    return box;
}

void collect(litehtml::element& el, std::string_view prefix, std::size_t depth,
             std::vector<ElementBox>& out) {
    if (depth >= extract::max_depth || el.get_display() == litehtml::display_none)
        return;
    if (const char* id = el.get_attr("id");
        id != nullptr && std::string_view(id).starts_with(prefix))
        out.push_back(box_of(el, id));
    for (std::size_t i = 0; i < el.get_children_count(); ++i) {
        const auto child = el.get_child(int(i));
        if (child && !is_text_leaf(*child))
            collect(*child, prefix, depth + 1, out);
    }
}

} // namespace

std::vector<ElementBox> marked_boxes(const litehtml::document& document,
                                     std::string_view id_prefix) {
    // litehtml's readers are not const; nothing here changes the document.
    auto& doc = const_cast<litehtml::document&>(document);
    std::vector<ElementBox> out;
    if (const auto root = doc.root())
        collect(*root, id_prefix, 0, out);
    return out;
}

std::vector<ElementBox> marked_boxes(const Layout& layout, std::string_view id_prefix) {
    return marked_boxes(layout.document(), id_prefix);
}

} // namespace html_view::view
