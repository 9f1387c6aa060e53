#include <algorithm>
#include <html_view/view/paint_cull.hpp>
#include <limits>

namespace html_view::view {

namespace {

// Room for what is painted outside an element's box: glyphs over a small line height, list
// markers, an outline.
constexpr std::int64_t slack = 32;

int clamped(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

// A table draws its captions and cells from its grid, which litehtml keeps to itself.
struct GridAccess : litehtml::html_tag {
    static litehtml::table_grid* of(litehtml::element& element) {
        auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
        return tag ? (tag->*(&GridAccess::m_grid)).get() : nullptr;
    }
};

bool draws_as_table(const litehtml::element& element) {
    const auto display = element.get_display();
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

} // namespace

PaintCull::PaintCull(litehtml::element& root) {
    add(root, 0, true);
}

// The offsets follow litehtml's draw: an element's children are drawn at its own position, a
// fixed one at the page's, a table's cells and captions at the table's.
std::uint32_t PaintCull::add(litehtml::element& element, int origin_y, bool gated) {
    const auto index = std::uint32_t(nodes_.size());
    nodes_.push_back(
        {&element, 0, 0, 0, 0, gated, element.get_display() == litehtml::display_inline});
    const litehtml::position& pos = element.get_position();
    const std::int64_t inner = std::int64_t(origin_y) + pos.y;
    std::int64_t top = inner - element.padding_top() - element.border_top() -
                       std::max(0, element.margin_top()) - slack;
    std::int64_t bottom = inner + pos.height + element.padding_bottom() + element.border_bottom() +
                          std::max(0, element.margin_bottom()) + slack;

    std::vector<std::uint32_t> children;
    const auto child = [&](litehtml::element& c, bool child_gated) {
        const bool fixed = c.get_element_position() == litehtml::element_position_fixed;
        const std::uint32_t at = add(c, fixed ? 0 : clamped(inner), child_gated);
        top = std::min<std::int64_t>(top, nodes_[at].top);
        bottom = std::max<std::int64_t>(bottom, nodes_[at].bottom);
        children.push_back(at);
    };
    if (draws_as_table(element)) {
        if (litehtml::table_grid* grid = GridAccess::of(element)) {
            for (const auto& caption : grid->captions())
                if (caption)
                    child(*caption, false);
            for (int r = 0; r < grid->rows_count(); ++r) {
                // Row backgrounds are drawn too, at the table's position.
                if (const auto& row = grid->row(r).el_row) {
                    const litehtml::position& rp = row->get_position();
                    top = std::min(top, inner + rp.y - slack);
                    bottom = std::max(bottom, inner + rp.y + rp.height + slack);
                }
                for (int c = 0; c < grid->cols_count(); ++c) {
                    const litehtml::table_cell* cell = grid->cell(c, r);
                    if (cell != nullptr && cell->el)
                        child(*cell->el, false);
                }
            }
        }
    } else {
        const std::size_t n = element.get_children_count();
        for (std::size_t i = 0; i < n; ++i)
            if (const auto c = element.get_child(int(i)))
                child(*c, true);
    }

    Node& node = nodes_[index];
    node.top = clamped(top);
    node.bottom = clamped(bottom);
    node.first = std::uint32_t(children_.size());
    node.count = std::uint32_t(children.size());
    children_.insert(children_.end(), children.begin(), children.end());
    return index;
}

void PaintCull::hide(const Node& node, int top, int bottom,
                     std::vector<litehtml::element*>& out) const {
    if (node.inline_box)
        return;
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
        const Node& c = nodes_[children_[i]];
        if (c.top < bottom && top < c.bottom)
            hide(c, top, bottom, out);
        else
            hide_all(c, out);
    }
}

// A cell or caption is drawn without asking, so its children are marked instead.
void PaintCull::hide_all(const Node& node, std::vector<litehtml::element*>& out) const {
    if (node.gated) {
        if (!node.element->skip()) {
            node.element->skip(true);
            out.push_back(node.element);
        }
        return;
    }
    for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
        hide_all(nodes_[children_[i]], out);
}

PaintCull::Scope::Scope(const PaintCull& cull, int top, int bottom) {
    if (cull.nodes_.empty())
        return;
    try {
        cull.hide(cull.nodes_.front(), top, bottom, hidden_);
    } catch (...) {
        for (litehtml::element* element : hidden_)
            element->skip(false);
        throw;
    }
}

PaintCull::Scope::~Scope() {
    for (litehtml::element* element : hidden_)
        element->skip(false);
}

} // namespace html_view::view
