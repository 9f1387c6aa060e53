#include "ostrel_ui/grouped_list/grouped_list_state.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::grouped_list {

namespace kit = ui_kit::widgets;

void paint_label(QPainter& painter, const GroupedItem& item, const ItemPaint& paint) {
    QFont font = paint.widget ? paint.widget->font() : painter.font();
    font.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(0.875)))));
    painter.setFont(font);
    painter.setPen(kit::theme_color("foreground"));
    double pad = kit::Metrics::px(0.75);
    QRectF box = paint.rect.adjusted(pad, 0, -pad, 0);
    QString text = QString::fromUtf8(item.label.data(), qsizetype(item.label.size()));
    QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    bool rtl = paint.widget && paint.widget->layoutDirection() == Qt::RightToLeft;
    Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(box, int(start | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void bind_keys(ui_kit::App& app) {
    // The registered actions mark the application as done.
    if (app.actions().contains(MoveUp::name))
        return;
    app.actions().add<MoveUp>();
    app.actions().add<MoveDown>();
    app.actions().add<MoveFirst>();
    app.actions().add<MoveLast>();
    app.actions().add<PageUp>();
    app.actions().add<PageDown>();
    app.actions().add<Open>();
    app.actions().add<Expand>();
    app.actions().add<Collapse>();
    app.actions().add<Toggle>();
    const std::string context(key_context);
    const auto bind = [&](const char* keys, std::string_view action) {
        return ui_kit::KeyBinding{keys, context, std::string(action)};
    };
    app.keymap().bind({
        bind("up", MoveUp::name),
        bind("down", MoveDown::name),
        bind("home", MoveFirst::name),
        bind("end", MoveLast::name),
        bind("pageup", PageUp::name),
        bind("pagedown", PageDown::name),
        bind("enter", Open::name),
        bind("right", Expand::name),
        bind("left", Collapse::name),
        bind("space", Toggle::name),
    });
}

GroupedListState::GroupedListState()
    : focus(kit::FocusHandle::tab_stop()),
      render_item(std::make_shared<const ItemRenderer>(paint_label)),
      viewport(std::make_shared<QRectF>()) {}

GroupedListState GroupedListState::with_texts(GroupedListTexts value) && {
    texts = std::move(value);
    return std::move(*this);
}

GroupedListState GroupedListState::with_item_renderer(ItemRenderer renderer) && {
    render_item = std::make_shared<const ItemRenderer>(std::move(renderer));
    return std::move(*this);
}

void GroupedListState::rebuild_rows() {
    rows.clear();
    ends_.clear();
    ends_.reserve(groups.size());
    std::size_t offset = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::size_t count = g < counts.size() ? counts[g] : 0;
        if (count > 0) {
            rows.push_back(Row::header(g));
            if (!is_collapsed(g))
                for (std::size_t i = offset; i < offset + count; ++i)
                    rows.push_back(Row::item(i));
        }
        offset += count;
        ends_.push_back(offset);
    }
    measured_rem.reset();
}

bool GroupedListState::is_collapsed(std::size_t group) const {
    return collapsible && group < groups.size() && collapsed.contains(groups[group].key);
}

void GroupedListState::set_groups(Input input, Context& ctx) {
    std::optional<SharedString> kept = selected_id();
    groups.clear();
    counts.clear();
    items.clear();
    std::size_t total = 0;
    for (const auto& [header, group_items] : input)
        total += group_items.size();
    groups.reserve(input.size());
    counts.reserve(input.size());
    items.reserve(total);
    for (auto& [header, group_items] : input) {
        groups.push_back(std::move(header));
        counts.push_back(group_items.size());
        std::move(group_items.begin(), group_items.end(), std::back_inserter(items));
    }
    selected = kept ? index_of(*kept) : std::nullopt;
    rebuild_rows();
    if (current_header && !current_group())
        current_header.reset();
    ctx.notify();
}

std::optional<SharedString> GroupedListState::selected_id() const {
    if (!selected || *selected >= items.size())
        return std::nullopt;
    return items[*selected].id;
}

std::optional<std::size_t> GroupedListState::index_of(std::string_view id) const {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const GroupedItem& item) { return item.id.view() == id; });
    if (it == items.end())
        return std::nullopt;
    return std::size_t(it - items.begin());
}

std::optional<std::size_t> GroupedListState::group_of_item(std::size_t item) const {
    auto it = std::upper_bound(ends_.begin(), ends_.end(), item);
    if (it == ends_.end())
        return std::nullopt;
    return std::size_t(it - ends_.begin());
}

std::optional<std::size_t> GroupedListState::row_of_item(std::size_t item) const {
    // Rows run in item order, each header before its group's first item: order them by twice the
    // first item of a header's group and twice an item's index plus one.
    auto key = [&](const Row& row) {
        if (row.kind == Row::Kind::Item)
            return 2 * row.index + 1;
        std::size_t first = ends_[row.index] - counts[row.index];
        return 2 * first;
    };
    std::size_t wanted = 2 * item + 1;
    auto it = std::lower_bound(rows.begin(), rows.end(), wanted,
                               [&](const Row& row, std::size_t k) { return key(row) < k; });
    if (it == rows.end() || *it != Row::item(item))
        return std::nullopt;
    return std::size_t(it - rows.begin());
}

void GroupedListState::scroll_to_row(std::size_t row) {
    // The first item's row takes its header along.
    scroll.scroll_to_item(row == 1 ? 0 : row);
}

void GroupedListState::select_id(std::optional<std::string_view> id, Context& ctx) {
    std::optional<std::size_t> found = id ? index_of(*id) : std::nullopt;
    selected = found;
    current_header.reset();
    if (found) {
        if (auto group = group_of_item(*found)) {
            auto it = collapsed.find(groups[*group].key);
            if (it != collapsed.end()) {
                collapsed.erase(it);
                rebuild_rows();
            }
        }
        if (auto row = row_of_item(*found))
            scroll_to_row(*row);
    }
    ctx.notify();
}

void GroupedListState::set_collapsed(std::string_view key, bool flag, Context& ctx) {
    bool changed = false;
    if (flag) {
        changed = collapsed.insert(SharedString(key)).second;
    } else if (auto it = collapsed.find(key); it != collapsed.end()) {
        collapsed.erase(it);
        changed = true;
    }
    if (!changed)
        return;
    rebuild_rows();
    ctx.notify();
}

void GroupedListState::expand_all(Context& ctx) {
    if (collapsed.empty())
        return;
    collapsed.clear();
    rebuild_rows();
    ctx.notify();
}

void GroupedListState::scroll_to_selected(Context& ctx) {
    if (selected)
        if (auto row = row_of_item(*selected))
            scroll_to_row(*row);
    ctx.notify();
}

void GroupedListState::select_item(std::size_t item, Context& ctx) {
    set_current_header(std::nullopt, ctx);
    if (selected != item) {
        selected = item;
        ctx.emit(GroupedListEvent{GroupedListEvent::SelectionChanged{}});
        ctx.notify();
    }
    if (auto row = row_of_item(item))
        scroll_to_row(*row);
}

void GroupedListState::move_by(std::ptrdiff_t delta, Context& ctx) {
    auto is_item = [](const Row& row) { return row.kind == Row::Kind::Item; };
    auto first = std::find_if(rows.begin(), rows.end(), is_item);
    if (first == rows.end()) {
        if (selected) {
            selected.reset();
            ctx.emit(GroupedListEvent{GroupedListEvent::SelectionChanged{}});
            ctx.notify();
        }
        return;
    }
    std::optional<std::size_t> from = selected ? row_of_item(*selected) : std::nullopt;
    std::size_t target = 0;
    if (!from) {
        auto last = std::find_if(rows.rbegin(), rows.rend(), is_item);
        target = delta < 0 ? last->index : first->index;
    } else {
        // Walk |delta| item rows on, keeping the last one reached at either end.
        std::size_t at = *from;
        target = rows[at].index;
        std::size_t steps = std::size_t(delta < 0 ? -delta : delta);
        while (steps > 0) {
            if (delta < 0 ? at == 0 : at + 1 >= rows.size())
                break;
            at = delta < 0 ? at - 1 : at + 1;
            if (is_item(rows[at])) {
                target = rows[at].index;
                --steps;
            }
        }
    }
    select_item(target, ctx);
}

void GroupedListState::move_to_edge(Edge edge, Context& ctx) {
    auto is_item = [](const Row& row) { return row.kind == Row::Kind::Item; };
    if (edge == Edge::First) {
        auto it = std::find_if(rows.begin(), rows.end(), is_item);
        if (it != rows.end())
            return select_item(it->index, ctx);
    } else {
        auto it = std::find_if(rows.rbegin(), rows.rend(), is_item);
        if (it != rows.rend())
            return select_item(it->index, ctx);
    }
    // No visible item: the same as a move.
    move_by(edge == Edge::First ? -1 : 1, ctx);
}

std::size_t GroupedListState::page_size() const {
    float scale = measured_rem ? *measured_rem / 16 : 1;
    double height = scroll.viewport().height();
    double fit = std::floor(height / (double(item_height) * scale));
    return fit >= 2 ? std::size_t(fit) - 1 : 1;
}

void GroupedListState::open(Context& ctx) {
    if (toggle_current(ctx))
        return;
    if (auto id = selected_id())
        ctx.emit(GroupedListEvent{GroupedListEvent::Open{*id}});
}

void GroupedListState::set_current_header(std::optional<SharedString> key, Context& ctx) {
    if (current_header == key)
        return;
    current_header = std::move(key);
    ctx.notify();
}

std::optional<std::size_t> GroupedListState::current_group() const {
    if (!current_header || !collapsible)
        return std::nullopt;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].key == *current_header)
            return g < counts.size() && counts[g] > 0 ? std::optional(g) : std::nullopt;
    return std::nullopt;
}

std::optional<std::size_t> GroupedListState::row_of_header(std::size_t group) const {
    if (group >= groups.size() || group >= ends_.size())
        return std::nullopt;
    // The same order as in `row_of_item`: a header sorts at twice its group's first item.
    auto key = [&](const Row& row) {
        if (row.kind == Row::Kind::Item)
            return 2 * row.index + 1;
        return 2 * (ends_[row.index] - counts[row.index]);
    };
    std::size_t wanted = 2 * (ends_[group] - counts[group]);
    auto it = std::lower_bound(rows.begin(), rows.end(), wanted,
                               [&](const Row& row, std::size_t k) { return key(row) < k; });
    if (it == rows.end() || *it != Row::header(group))
        return std::nullopt;
    return std::size_t(it - rows.begin());
}

void GroupedListState::step(std::ptrdiff_t delta, Context& ctx) {
    std::optional<std::size_t> from;
    if (auto group = current_group())
        from = row_of_header(*group);
    else if (selected)
        from = row_of_item(*selected);
    if (!collapsible || !from || delta == 0)
        return move_by(delta, ctx);
    std::size_t at = *from;
    std::size_t steps = std::size_t(delta < 0 ? -delta : delta);
    for (; steps > 0 && !(delta < 0 ? at == 0 : at + 1 >= rows.size()); --steps)
        at = delta < 0 ? at - 1 : at + 1;
    const Row row = rows[at];
    if (row.kind == Row::Kind::Item)
        return select_item(row.index, ctx);
    set_current_header(groups[row.index].key, ctx);
    scroll.scroll_to_item(at);
}

bool GroupedListState::toggle_current(Context& ctx) {
    auto group = current_group();
    if (!group)
        return false;
    set_collapsed(groups[*group].key, !is_collapsed(*group), ctx);
    return true;
}

bool GroupedListState::expand_current(Context& ctx) {
    auto group = current_group();
    if (!group)
        return false;
    if (is_collapsed(*group))
        set_collapsed(groups[*group].key, false, ctx);
    else
        step(1, ctx);
    return true;
}

bool GroupedListState::collapse_current(Context& ctx) {
    auto group = current_group();
    if (!group)
        return false;
    set_collapsed(groups[*group].key, true, ctx);
    return true;
}

bool GroupedListState::step_to_header(Context& ctx) {
    if (!collapsible || !selected || !row_of_item(*selected))
        return false;
    auto group = group_of_item(*selected);
    if (!group)
        return false;
    set_current_header(groups[*group].key, ctx);
    if (auto row = row_of_header(*group))
        scroll.scroll_to_item(*row);
    return true;
}

bool GroupedListState::measure_rows(float rem) {
    if (measured_rem == rem && row_sizes && row_sizes->size() == rows.size())
        return false;
    float scale = rem / 16;
    float header = (collapsible ? header_height : plain_header_height) * scale;
    float item = item_height * scale;
    auto sizes = std::make_shared<std::vector<kit::ItemSize>>();
    sizes->reserve(rows.size());
    for (const Row& row : rows)
        sizes->push_back({0, row.kind == Row::Kind::Item ? item : header});
    row_sizes = std::move(sizes);
    measured_rem = rem;
    return true;
}

std::optional<QPointF> GroupedListState::context_menu_point() const {
    if (!selected || !row_sizes || !viewport)
        return std::nullopt;
    auto row = row_of_item(*selected);
    if (!row || *row >= row_sizes->size())
        return std::nullopt;
    const QRectF& view = *viewport;
    double above = 0;
    for (std::size_t r = 0; r < *row; ++r)
        above += (*row_sizes)[r].height;
    double x = view.left() + std::min(view.width() / 3, 248.0);
    double y = view.top() + above + (*row_sizes)[*row].height / 2 + scroll.offset().y();
    y = std::clamp(y, view.top(), std::max(view.top(), view.top() + view.height() - 1));
    return QPointF(x, y);
}

} // namespace ostrel_ui::grouped_list
