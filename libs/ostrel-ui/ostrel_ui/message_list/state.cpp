#include "ostrel_ui/message_list/state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel_ui::message_list {
namespace {

namespace w = ui_kit::widgets;

RowIndex saturating_add(RowIndex a, RowIndex b) {
    return a > std::numeric_limits<RowIndex>::max() - b ? std::numeric_limits<RowIndex>::max()
                                                        : a + b;
}

RowIndex saturating_sub(RowIndex a, RowIndex b) {
    return a < b ? 0 : a - b;
}

} // namespace

std::optional<std::string> RowList::row_id(RowIndex row) const {
    if (row >= rows_.size())
        return std::nullopt;
    return rows_[row].id;
}

std::vector<std::optional<RowIndex>> RowList::find_rows(const std::vector<std::string>& ids) const {
    std::unordered_map<std::string_view, RowIndex> index;
    index.reserve(rows_.size());
    for (RowIndex i = 0; i < rows_.size(); ++i)
        index[rows_[i].id] = i;
    std::vector<std::optional<RowIndex>> found;
    found.reserve(ids.size());
    for (const auto& id : ids) {
        auto it = index.find(id);
        found.push_back(it == index.end() ? std::nullopt : std::optional(it->second));
    }
    return found;
}

bool RowList::is_tall(RowIndex row) const {
    return row < rows_.size() && (rows_[row].has_attachment || !rows_[row].categories.empty());
}

MessageRow RowList::row(RowIndex row) const {
    return row < rows_.size() ? rows_[row] : MessageRow{};
}

Flattened flatten_groups(const std::vector<std::size_t>& sizes) {
    Flattened out;
    std::size_t total = 0;
    for (std::size_t n : sizes)
        total += n;
    out.entry_of_row.reserve(total);
    out.entries.reserve(total + sizes.size());
    RowIndex row = 0;
    for (std::size_t group = 0; group < sizes.size(); ++group) {
        if (sizes[group] == 0)
            continue;
        out.entries.push_back(MessageListEntry::header(group));
        for (std::size_t i = 0; i < sizes[group]; ++i) {
            out.entry_of_row.push_back(out.entries.size());
            out.entries.push_back(MessageListEntry::message(row++));
        }
    }
    return out;
}

MessageListState::MessageListState()
    : focus(w::FocusHandle::tab_stop()), source(std::make_shared<RowList>()),
      heights(std::make_shared<const std::vector<w::ItemSize>>()),
      bounds(std::make_shared<QRectF>()) {}

MessageListState MessageListState::with_texts(MessageListTexts t) && {
    texts = std::move(t);
    return std::move(*this);
}

MessageListState MessageListState::with_drag_source(drag::DragSource s) && {
    drag_source = std::move(s);
    return std::move(*this);
}

void MessageListState::set_rem_size(float rem) {
    if (rem_size && *rem_size == rem)
        return;
    rem_size = rem;
    float scale = rem * 0.0625f;
    auto sizes = std::make_shared<std::vector<w::ItemSize>>();
    sizes->reserve(entries.size());
    std::size_t len = source->len();
    for (const MessageListEntry& e : entries) {
        float h = 28;
        if (e.kind == MessageListEntry::Kind::Message)
            h = e.index < len && source->is_tall(e.index) ? 96 : 72;
        sizes->push_back({0, h * scale});
    }
    heights = std::move(sizes);
}

double MessageListState::entry_height(std::size_t entry) const {
    return entry < heights->size() ? double((*heights)[entry].height) : 0.0;
}

double MessageListState::entry_top(std::size_t entry) const {
    double top = 0;
    std::size_t end = std::min(entry, heights->size());
    for (std::size_t i = 0; i < end; ++i)
        top += double((*heights)[i].height);
    return top;
}

std::optional<ScrollAnchor> MessageListState::row_at_offset() const {
    double y = -scroll.offset().y();
    if (y <= 0)
        return std::nullopt;
    double bottom = 0;
    std::optional<std::size_t> found;
    std::size_t n = std::min(entries.size(), heights->size());
    for (std::size_t i = 0; i < n; ++i) {
        bottom += double((*heights)[i].height);
        if (bottom > y) {
            found = i;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    std::size_t entry = *found;
    if (entries[entry].kind == MessageListEntry::Kind::Header) {
        if (entry + 1 >= entries.size() ||
            entries[entry + 1].kind != MessageListEntry::Kind::Message)
            return std::nullopt;
        ++entry;
    }
    RowIndex row = entries[entry].index;
    if (row >= source->len() || row >= entry_of_row.size())
        return std::nullopt;
    auto id = source->row_id(row);
    if (!id)
        return std::nullopt;
    double top = entry_top(entry_of_row[row]);
    return ScrollAnchor{*id, float(y - top)};
}

void MessageListState::row_top(RowIndex row, float offset) {
    if (row >= entry_of_row.size())
        return;
    double y = entry_top(entry_of_row[row]) + double(offset);
    scroll.set_offset(QPointF(scroll.offset().x(), y > 0 ? -y : -0.0));
}

void MessageListState::render_range(w::ItemRange range) {
    if (row_cache.size() > kRowCacheLimit)
        row_cache.clear();
    std::size_t len = source->len();
    for (std::size_t i = range.begin; i < range.end && i < entries.size(); ++i) {
        const MessageListEntry& e = entries[i];
        if (e.kind != MessageListEntry::Kind::Message || e.index >= len ||
            row_cache.contains(e.index))
            continue;
        row_cache.emplace(e.index, source->row(e.index));
    }
}

void MessageListState::replace_rows(std::shared_ptr<MessageRowSource> new_source,
                                    std::vector<std::string> labels,
                                    const std::vector<std::size_t>& group_sizes, Context& ctx) {
    auto scroll_anchor = row_at_offset();
    std::size_t old_len = source->len();
    std::size_t old_count = selected.size();
    // One lookup for all: the scroll anchor, the anchor, the cursor, then the selection.
    std::vector<std::string> ids;
    auto id_of = [&](std::optional<RowIndex> row) {
        return row && *row < old_len ? source->row_id(*row) : std::nullopt;
    };
    auto anchor_id = id_of(anchor);
    auto cursor_id = id_of(cursor);
    std::vector<std::string> selected_ids;
    for (RowIndex r : selected)
        if (auto id = id_of(r))
            selected_ids.push_back(std::move(*id));
    ids.push_back(scroll_anchor ? scroll_anchor->id : std::string());
    ids.push_back(anchor_id.value_or(std::string()));
    ids.push_back(cursor_id.value_or(std::string()));
    ids.insert(ids.end(), selected_ids.begin(), selected_ids.end());
    auto found = new_source->find_rows(ids);
    found.resize(ids.size());
    anchor = anchor_id ? found[1] : std::nullopt;
    cursor = cursor_id ? found[2] : std::nullopt;
    selected.clear();
    for (std::size_t i = 3; i < found.size(); ++i)
        if (found[i])
            selected.insert(*found[i]);

    source = std::move(new_source);
    group_labels = std::move(labels);
    Flattened flat = flatten_groups(group_sizes);
    entries = std::move(flat.entries);
    entry_of_row = std::move(flat.entry_of_row);
    row_cache.clear();
    auto rem = rem_size;
    rem_size.reset();
    set_rem_size(rem.value_or(16.0f));
    if (!rem)
        rem_size.reset();
    if (scroll_anchor && found[0])
        row_top(*found[0], scroll_anchor->offset);
    if (selected.size() != old_count)
        ctx.emit(MessageListEvent{MessageListEvent::SelectionChanged{}});
    ctx.notify();
}

std::size_t MessageListState::page_rows() const {
    double row_height = rem_size ? 72.0 * double(*rem_size) / 16.0 : 72.0;
    double quotient = std::floor(scroll.viewport().height() / row_height);
    std::size_t rows = 0;
    if (quotient >= double(std::numeric_limits<std::size_t>::max()))
        rows = std::numeric_limits<std::size_t>::max();
    else if (quotient > 0) // NaN and negatives give 0
        rows = std::size_t(quotient);
    return rows > 1 ? rows - 1 : 1;
}

void MessageListState::changed_since(const Snapshot& before, Context& ctx) {
    if (snapshot() == before)
        return;
    ctx.emit(MessageListEvent{MessageListEvent::SelectionChanged{}});
    ctx.notify();
}

void MessageListState::move_to(RowIndex target) {
    selected = {target};
    anchor = target;
    cursor = target;
}

void MessageListState::extend_to(RowIndex target) {
    RowIndex a = anchor.value_or(target);
    selected.clear();
    for (RowIndex r = std::min(a, target), last = std::max(a, target);; ++r) {
        selected.insert(selected.end(), r);
        if (r == last)
            break;
    }
    anchor = a;
    cursor = target;
}

void MessageListState::reveal_cursor() {
    if (!cursor || *cursor >= entry_of_row.size())
        return;
    std::size_t entry = entry_of_row[*cursor];
    // The first row of the first group: bring its header along.
    scroll.scroll_to_item(entry == 1 ? 0 : entry);
}

void MessageListState::move(Move m, bool extend, Context& ctx) {
    std::size_t len = source->len();
    if (len == 0)
        return;
    RowIndex last = len - 1;
    std::size_t page = page_rows();
    RowIndex target = 0;
    switch (m) {
    case Move::Up:
        target = cursor ? std::min(saturating_sub(*cursor, 1), last) : last;
        break;
    case Move::Down:
        target = cursor ? std::min(saturating_add(*cursor, 1), last) : 0;
        break;
    case Move::First:
        target = 0;
        break;
    case Move::Last:
        target = last;
        break;
    case Move::PageUp:
        target = cursor ? std::min(saturating_sub(*cursor, page), last) : last;
        break;
    case Move::PageDown:
        target = cursor ? std::min(saturating_add(*cursor, page), last) : 0;
        break;
    }
    Snapshot before = snapshot();
    if (extend)
        extend_to(target);
    else
        move_to(target);
    changed_since(before, ctx);
    reveal_cursor();
}

void MessageListState::select_all(Context& ctx) {
    std::size_t len = source->len();
    if (len == 0)
        return;
    Snapshot before = snapshot();
    selected.clear();
    for (RowIndex r = 0; r < len; ++r)
        selected.insert(selected.end(), r);
    anchor = 0;
    cursor = cursor ? std::min<RowIndex>(*cursor, len - 1) : 0;
    changed_since(before, ctx);
}

void MessageListState::open(Context& ctx) {
    if (auto id = cursor_row())
        ctx.emit(MessageListEvent{MessageListEvent::Open{std::move(*id)}});
}

void MessageListState::click_row(RowIndex row, const Click& click, Context& ctx) {
    focus.focus();
    keyboard_focus = false;
    bool shift = click.from_mouse && click.shift;
    bool secondary = click.from_mouse && click.secondary;
    Snapshot before = snapshot();
    if (shift) {
        extend_to(row);
    } else if (secondary) {
        if (!selected.erase(row))
            selected.insert(row);
        anchor = row;
    } else {
        selected = {row};
        anchor = row;
    }
    cursor = row;
    changed_since(before, ctx);
    if (click.from_mouse && click.count == 2 && !shift && !secondary && row < source->len())
        if (auto id = source->row_id(row))
            ctx.emit(MessageListEvent{MessageListEvent::Open{std::move(*id)}});
}

void MessageListState::ensure_selected(RowIndex row, Context& ctx) {
    focus.focus();
    keyboard_focus = false;
    if (selected.contains(row))
        return;
    Snapshot before = snapshot();
    move_to(row);
    changed_since(before, ctx);
}

void MessageListState::clear_selection(Context& ctx) {
    Snapshot before = snapshot();
    selected.clear();
    anchor.reset();
    cursor.reset();
    changed_since(before, ctx);
}

void MessageListState::select_id(const std::string& id, Context& ctx) {
    auto found = source->find_rows({id});
    if (found.empty() || !found[0])
        return;
    Snapshot before = snapshot();
    move_to(*found[0]);
    changed_since(before, ctx);
    reveal_cursor();
}

std::optional<std::string> MessageListState::cursor_row() const {
    if (!cursor || *cursor >= source->len())
        return std::nullopt;
    return source->row_id(*cursor);
}

std::vector<std::string> MessageListState::selected_rows() const {
    std::vector<std::string> ids;
    std::size_t len = source->len();
    for (RowIndex r : selected) {
        if (r >= len)
            break; // ascending: the rest are beyond too
        auto id = source->row_id(r);
        if (!id)
            break;
        ids.push_back(std::move(*id));
    }
    return ids;
}

} // namespace ostrel_ui::message_list
