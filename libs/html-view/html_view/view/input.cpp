// Mouse, keys and the context menu of the HTML view: selection by dragging and by clicks of
// one, two and three, link hover, focus and activation, scrolling and autoscroll.
#include <algorithm>
#include <html_view/view/html_view.hpp>

namespace html_view::view {

namespace {

constexpr float min_autoscroll_viewport = 96;

bool collapsed(const textmap::TextSelection& s) {
    return s.anchor == s.focus;
}

} // namespace

Point HtmlView::to_document(Point at) const {
    return {at.x + scroll_x_, at.y + scroll_y_};
}

std::optional<textmap::TextSelection> HtmlView::widen(const textmap::TextPosition& anchor,
                                                      const textmap::TextPosition& focus,
                                                      Granularity granularity) const {
    const bool forward = anchor < focus;
    switch (granularity) {
    case Granularity::Character:
        return textmap::TextSelection{anchor, focus};
    case Granularity::Word: {
        const auto a = textmap::word_at(*layout_, anchor.block, anchor.offset);
        const auto f = textmap::word_at(*layout_, focus.block, focus.offset);
        if (forward)
            return textmap::TextSelection{{anchor.block, a.start}, {focus.block, f.end}};
        return textmap::TextSelection{{anchor.block, a.end}, {focus.block, f.start}};
    }
    case Granularity::Block: {
        const auto length = [this](std::size_t block) {
            return block < layout_->blocks.size() ? layout_->blocks[block].text.size() : 0;
        };
        if (forward)
            return textmap::TextSelection{{anchor.block, 0}, {focus.block, length(focus.block)}};
        return textmap::TextSelection{{anchor.block, length(anchor.block)}, {focus.block, 0}};
    }
    }
    return std::nullopt;
}

void HtmlView::press(Context& ctx, Point at, int click_count, bool shift) {
    const Point doc = to_document(at);
    const auto hit = textmap::hover_at(*layout_, doc.x, doc.y);
    const std::optional<std::size_t> link =
        hit.on_link ? std::optional<std::size_t>(hit.link) : std::nullopt;
    const auto position = textmap::position_at(*layout_, doc.x, doc.y);
    if (!position) {
        press_ = PressRecord{link, {0, 0}, Granularity::Character};
        return;
    }
    const textmap::TextPosition anchor = shift && selection_ ? selection_->anchor : *position;
    const Granularity granularity = click_count < 2    ? Granularity::Character
                                    : click_count == 2 ? Granularity::Word
                                                       : Granularity::Block;
    selection_ = widen(anchor, *position, granularity);
    press_ = PressRecord{shift ? std::nullopt : link, anchor, granularity};
    if (armed_link_ && armed_link_ != link)
        armed_link_.reset();
    ctx.notify();
}

void HtmlView::extend_to(Context& ctx, Point at) {
    if (!press_)
        return;
    const Point doc = to_document(at);
    const auto position = textmap::position_at(*layout_, doc.x, doc.y);
    if (!position)
        return;
    auto next = widen(press_->anchor, *position, press_->granularity);
    if (next == selection_)
        return;
    selection_ = next;
    ctx.notify();
}

float HtmlView::autoscroll_delta(Point at) const {
    const float height = viewport_height();
    const float up = std::clamp(autoscroll_band - at.y, 0.0F, autoscroll_band);
    const float down = std::clamp(at.y - (height - autoscroll_band), 0.0F, autoscroll_band);
    return down - up;
}

void HtmlView::start_autoscroll(Context& ctx) {
    if (!autoscroll_.is_empty() || viewport_height() < min_autoscroll_viewport || !drag_at_ ||
        autoscroll_delta(*drag_at_) == 0)
        return;
    autoscroll_ = ctx.spawn_every(autoscroll_tick_ms, [](HtmlView& view, Context& c) {
        if (!view.autoscroll_tick(c))
            view.autoscroll_ = {};
    });
}

bool HtmlView::autoscroll_tick(Context& ctx) {
    if (!press_ || !drag_at_ || viewport_height() < min_autoscroll_viewport)
        return false;
    const float delta = autoscroll_delta(*drag_at_);
    if (delta == 0)
        return false;
    scroll_y_ = std::clamp(scroll_y_ + delta, 0.0F, largest_offset());
    ctx.notify();
    extend_to(ctx, *drag_at_);
    return true;
}

void HtmlView::pointer_moved(Context& ctx, Point at, bool left_held) {
    if (press_ && left_held) {
        drag_at_ = at;
        extend_to(ctx, at);
        start_autoscroll(ctx);
        return;
    }
    const Point doc = to_document(at);
    const auto hit = textmap::hover_at(*layout_, doc.x, doc.y);
    const std::optional<std::size_t> link =
        hit.on_link ? std::optional<std::size_t>(hit.link) : std::nullopt;
    const std::optional<std::size_t> picture =
        hit.on_image ? std::optional<std::size_t>(hit.image) : std::nullopt;
    if (link == hovered_link_ && picture == hovered_picture_ && hit.on_text == over_text_)
        return;
    if (link != hovered_link_ && armed_link_ != link)
        armed_link_.reset();
    hovered_link_ = link;
    hovered_picture_ = picture;
    over_text_ = hit.on_text;
    update_link_status(ctx);
    ctx.notify();
}

void HtmlView::release(Context& ctx, Point at) {
    autoscroll_ = {};
    drag_at_.reset();
    if (!press_)
        return;
    const PressRecord record = *press_;
    press_.reset();
    ctx.notify();
    const bool click = record.link && record.granularity == Granularity::Character &&
                       (!selection_ || collapsed(*selection_));
    if (!click)
        return;
    const Point doc = to_document(at);
    const auto hit = textmap::hover_at(*layout_, doc.x, doc.y);
    if (hit.on_link && hit.link == *record.link)
        activate_link(ctx, hit.link);
}

void HtmlView::pointer_left(Context& ctx) {
    if (!hovered_link_ && !hovered_picture_ && !over_text_)
        return;
    hovered_link_.reset();
    hovered_picture_.reset();
    over_text_ = false;
    update_link_status(ctx);
    ctx.notify();
}

void HtmlView::copy(Context& ctx) {
    if (!selection_ || collapsed(*selection_))
        return;
    std::string text = textmap::selected_text(*layout_, *selection_);
    if (text.empty())
        return;
    write_clipboard(text);
    ctx.emit(HtmlViewEvent{events::Copied{std::move(text)}});
}

void HtmlView::select_all(Context& ctx) {
    const auto& blocks = layout_->blocks;
    if (blocks.empty())
        selection_.reset();
    else
        selection_ = textmap::TextSelection{{0, 0}, {blocks.size() - 1, blocks.back().text.size()}};
    ctx.notify();
}

void HtmlView::bring_into_view(const extract::Rect& rect) {
    const float d = scroll_y_;
    const float height = viewport_height();
    float target = d;
    if (rect.top - d < link_margin)
        target = rect.top - link_margin;
    else if (d + height - rect.bottom < link_margin)
        target = rect.bottom + link_margin - height;
    scroll_y_ = std::clamp(target, 0.0F, largest_offset());
    // Sideways too, in a body wider than the view: the rect's start stays in view when it is
    // wider than the view.
    const float x = scroll_x_;
    const float width = viewport_width();
    float target_x = x;
    if (rect.left < x)
        target_x = rect.left - link_margin;
    else if (rect.right > x + width)
        target_x = std::min(rect.right + link_margin - width, rect.left - link_margin);
    scroll_x_ = std::clamp(target_x, 0.0F, largest_offset_x());
}

bool HtmlView::cycle_links(Context& ctx, bool forward) {
    const std::size_t n = layout_->links.size();
    std::optional<std::size_t> next;
    if (focused_link_) {
        const std::size_t c = *focused_link_;
        if (forward && c + 1 < n)
            next = c + 1;
        else if (!forward && c > 0 && c - 1 < n)
            next = c - 1;
    } else if (n > 0) {
        next = forward ? 0 : n - 1;
    }
    armed_link_.reset();
    if (!next) {
        focused_link_.reset();
        update_link_status(ctx);
        ctx.notify();
        return false;
    }
    focused_link_ = next;
    const auto& rects = layout_->links[*next].rects;
    if (!rects.empty())
        bring_into_view(rects.front());
    update_link_status(ctx);
    ctx.notify();
    return true;
}

bool HtmlView::next_link(Context& ctx) {
    return cycle_links(ctx, true);
}

bool HtmlView::previous_link(Context& ctx) {
    return cycle_links(ctx, false);
}

bool HtmlView::activate_focused(Context& ctx) {
    if (!focused_link_)
        return false;
    activate_link(ctx, *focused_link_);
    return true;
}

bool HtmlView::cancel(Context& ctx) {
    if (!focused_link_ && !selection_)
        return false;
    selection_.reset();
    focused_link_.reset();
    armed_link_.reset();
    update_link_status(ctx);
    ctx.notify();
    return true;
}

void HtmlView::scroll_by(Context& ctx, float dy) {
    scroll_to(ctx, scroll_x_, scroll_y_ + dy);
}

void HtmlView::scroll_home(Context& ctx) {
    scroll_to(ctx, scroll_x_, 0);
}

void HtmlView::scroll_end(Context& ctx) {
    scroll_to(ctx, scroll_x_, largest_offset());
}

void HtmlView::page(Context& ctx, int direction) {
    const float step = std::max(viewport_height() - line_step, line_step);
    scroll_by(ctx, float(direction) * step);
}

ContextMenu HtmlView::context_menu_at(Point at) const {
    const Point doc = to_document(at);
    return context_menu_hit(textmap::hover_at(*layout_, doc.x, doc.y));
}

ContextMenu HtmlView::context_menu_of_link(std::size_t link) const {
    const auto& links = layout_->links;
    if (link >= links.size() || links[link].rects.empty())
        return context_menu_hit({});
    const extract::Rect& box = links[link].rects.front();
    textmap::Hover hit =
        textmap::hover_at(*layout_, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // The link wins over a nearer one the middle of its box may touch.
    hit.on_link = true;
    hit.link = link;
    return context_menu_hit(hit);
}

ContextMenu HtmlView::context_menu_hit(const textmap::Hover& hit) const {
    ContextMenu menu;
    if (hit.on_link)
        menu.link = hit.link;
    if (hit.on_image)
        menu.picture = hit.image;
    menu.has_selection = selection_ && !collapsed(*selection_) &&
                         !textmap::selected_text(*layout_, *selection_).empty();
    menu.has_text = !layout_->blocks.empty();
    return menu;
}

void HtmlView::open_link_from_menu(Context& ctx, std::size_t link) {
    // A first activation like a click: a warned link is armed and asks for a second one.
    activate_link(ctx, link);
}

void HtmlView::copy_link(Context& ctx, std::size_t link) {
    (void)ctx;
    if (auto info = link_info(link))
        write_clipboard(info->address);
}

} // namespace html_view::view
