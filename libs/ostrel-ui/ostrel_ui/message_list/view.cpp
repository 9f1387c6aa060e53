#include "ostrel_ui/message_list/view.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <ostrel_ui/context_menu_key.hpp>
#include <ostrel_ui/drag/drag.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_list/category_chip.hpp>
#include <ostrel_ui/message_list/highlights.hpp>
#include <ostrel_ui/message_list/keys.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::message_list {
namespace {

namespace w = ui_kit::widgets;
using Kind = MessageListEntry::Kind;

QColor color(std::string_view name) {
    return ui_kit::widgets::theme_color(name);
}

QFont sized(const QFont& base, double rems, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(w::Metrics::px(rems)))));
    font.setWeight(weight);
    return font;
}

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void draw_outline(QPainter& painter, const QRectF& rect, const QColor& c) {
    QPainterPath path;
    path.addRect(rect);
    path.addRect(rect.adjusted(2, 2, -2, -2));
    painter.fillPath(path, c);
}

// The list's outline while it has keyboard focus and no cursor row.
class FocusRing final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw_outline(painter, rect(), color("ring"));
    }
};

template <class A>
void bind(MessageListView* view,
          std::function<void(MessageListState&, MessageListState::Context&)> fn) {
    w::on_action<A>(view, ui_kit::Phase::Bubble,
                    [view, fn = std::move(fn)](const A&, ui_kit::KeyHandlerContext&) {
                        view->entity().update(fn);
                    });
}

} // namespace

MessageListView* MessageList::render(QWidget* parent) const {
    return new MessageListView(state, parent);
}

std::string accessible_label(const MessageRow& row, const MessageListTexts& texts) {
    std::string label;
    auto add = [&](const std::string& word) {
        label += word;
        label += ", ";
    };
    if (row.unread && !texts.unread.empty())
        add(texts.unread);
    if (row.flagged && !texts.flagged.empty())
        add(texts.flagged);
    if (row.has_attachment && !texts.attachment.empty())
        add(texts.attachment);
    if (row.importance && !row.importance->label.empty())
        add(row.importance->label);
    if (row.badge)
        add(*row.badge);
    label += row.sender + ", " + row.subject + ", " + row.date;
    return label;
}

ui_kit::ElementId fade_id(const std::string& message_id) {
    // FNV-1a: stable across runs and builds.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : message_id) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return ui_kit::ElementId("message-fresh", std::size_t(hash));
}

MessageListView::MessageListView(ui_kit::Handle<MessageListState> state, QWidget* parent,
                                 ui_kit::AnimationClock* clock)
    : View(std::move(state), parent),
      list_(new w::VirtualList(*this, entity().read().scroll, this)),
      empty_(ui_kit::widgets::plain(new QLabel(this))), focus_ring_(new FocusRing(this)),
      clock_(clock ? clock : &ui_kit::App::current().animations()) {
    setObjectName("message-list");
    w::set_key_context(this, kKeyContext);
    entity().read().focus.track(this);
    // The view holds the focus for the rows it draws: it is read as their list.
    w::set_accessible_role(this, QAccessible::List);
    list_->setObjectName("message-rows");
    empty_->setObjectName("message-list-empty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    focus_ring_->setObjectName("message-list-focus");
    focus_ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
    focus_ring_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    layout->addWidget(empty_);

    bind<MoveUp>(this, [](auto& s, auto& ctx) { s.move(Move::Up, false, ctx); });
    bind<MoveDown>(this, [](auto& s, auto& ctx) { s.move(Move::Down, false, ctx); });
    bind<ExtendUp>(this, [](auto& s, auto& ctx) { s.move(Move::Up, true, ctx); });
    bind<ExtendDown>(this, [](auto& s, auto& ctx) { s.move(Move::Down, true, ctx); });
    bind<MoveFirst>(this, [](auto& s, auto& ctx) { s.move(Move::First, false, ctx); });
    bind<MoveLast>(this, [](auto& s, auto& ctx) { s.move(Move::Last, false, ctx); });
    bind<ExtendFirst>(this, [](auto& s, auto& ctx) { s.move(Move::First, true, ctx); });
    bind<ExtendLast>(this, [](auto& s, auto& ctx) { s.move(Move::Last, true, ctx); });
    bind<PageUp>(this, [](auto& s, auto& ctx) { s.move(Move::PageUp, false, ctx); });
    bind<PageDown>(this, [](auto& s, auto& ctx) { s.move(Move::PageDown, false, ctx); });
    bind<ExtendPageUp>(this, [](auto& s, auto& ctx) { s.move(Move::PageUp, true, ctx); });
    bind<ExtendPageDown>(this, [](auto& s, auto& ctx) { s.move(Move::PageDown, true, ctx); });
    bind<Open>(this, [](auto& s, auto& ctx) { s.open(ctx); });
    bind<SelectAll>(this, [](auto& s, auto& ctx) { s.select_all(ctx); });
}

MessageListView::~MessageListView() {
    // The list calls back into this view while it goes.
    delete list_;
}

void MessageListView::watch_root() {
    w::Root* root = w::Root::of(this);
    if (root == root_)
        return;
    if (root_)
        disconnect(root_, nullptr, this, nullptr);
    root_ = root;
    if (root)
        connect(root, &w::Root::last_input_changed, this, [this] { schedule_sync(); });
}

void MessageListView::sync() {
    watch_root();
    const MessageListState& s = entity().read();
    bool focused = s.focus.is_focused();
    bool keyboard = focused && ((root_ && root_->last_input_keyboard()) || s.keyboard_focus);
    float rem = float(w::Metrics::rem());
    if (keyboard != s.keyboard_focus || !s.rem_size || *s.rem_size != rem)
        entity().update([&](MessageListState& state, MessageListState::Context&) {
            state.set_rem_size(rem);
            state.keyboard_focus = keyboard;
        });
    const MessageListState& st = entity().read();
    QString name = qs(st.texts.name);
    if (accessibleName() != name)
        setAccessibleName(name);
    if (list_->accessibleName() != name)
        list_->setAccessibleName(name);
    bool empty = st.source->is_empty();
    empty_->setVisible(empty);
    list_->setVisible(!empty);
    if (empty) {
        empty_->setText(qs(st.texts.empty));
        QPalette palette = empty_->palette();
        palette.setColor(QPalette::WindowText, color("muted.foreground"));
        empty_->setPalette(palette);
    } else {
        list_->set_item_sizes(st.heights);
        list_->relayout();
    }
    focus_ring_->setGeometry(rect());
    focus_ring_->setVisible(st.keyboard_focus && !st.cursor);
    focus_ring_->raise();
    record_bounds();
    list_->update();
    list_->announce();
}

void MessageListView::record_bounds() {
    const MessageListState& s = entity().read();
    QWidget* top = root_ ? static_cast<QWidget*>(root_.data()) : window();
    *s.bounds = QRectF(mapTo(top, QPoint(0, 0)), size());
}

void MessageListView::resizeEvent(QResizeEvent*) {
    focus_ring_->setGeometry(rect());
    record_bounds();
}

void MessageListView::moveEvent(QMoveEvent*) {
    record_bounds();
}

void MessageListView::focusInEvent(QFocusEvent* event) {
    View::focusInEvent(event);
    schedule_sync();
}

void MessageListView::focusOutEvent(QFocusEvent* event) {
    View::focusOutEvent(event);
    schedule_sync();
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
    // Escape during a drag never gets here: the drag controller takes it first.
    if (is_context_menu_key(event->key(), event->modifiers())) {
        event->accept();
        open_context_menu_at_cursor();
        return;
    }
    View::keyPressEvent(event);
}

void MessageListView::open_context_menu_at_cursor() {
    const MessageListState& s = entity().read();
    if (!s.cursor || *s.cursor >= s.entry_of_row.size())
        return;
    std::size_t entry = s.entry_of_row[*s.cursor];
    s.scroll.scroll_to_item(entry == 1 ? 0 : entry);
    double top = s.entry_top(entry);
    double half = s.entry_height(entry) / 2;
    watch_root();
    record_bounds();
    QRectF b = *s.bounds;
    double y = b.top() + s.scroll.offset().y() + top + half;
    y = b.height() >= 1 ? std::clamp(y, b.top(), b.top() + b.height() - 1) : b.top();
    double along = std::min(b.width() / 3, 248.0);
    double x =
        layoutDirection() == Qt::RightToLeft ? b.left() + b.width() - along : b.left() + along;
    QPointer<w::Root> root = root_;
    if (!root)
        return;
    click_secondary_later(root, QPointF(x, y).toPoint());
}

double MessageListView::fade_opacity(const std::string& message_id) const {
    auto id = fade_id(message_id);
    auto it = fades_.find(id.str());
    if (it == fades_.end() || it->second.done)
        return 1;
    auto elapsed = clock_->elapsed(id);
    if (!elapsed)
        return 1;
    return std::clamp(double(elapsed->count()) / double(kFadeIn.count()), 0.0, 1.0);
}

void MessageListView::start_fades(w::ItemRange range) {
    const MessageListState& s = entity().read();
    for (std::size_t i = range.begin; i < range.end && i < s.entries.size(); ++i) {
        const MessageListEntry& e = s.entries[i];
        if (e.kind != Kind::Message)
            continue;
        auto row = s.row_cache.find(e.index);
        if (row == s.row_cache.end() || !row->second.fresh)
            continue;
        auto id = fade_id(row->second.id);
        if (fades_.contains(id.str()))
            continue;
        Fade& fade = fades_[id.str()];
        fade.hold = clock_->hold(id, [this, id] {
            auto it = fades_.find(id.str());
            if (it == fades_.end())
                return;
            auto elapsed = clock_->elapsed(id);
            if (!elapsed || *elapsed >= kFadeIn) {
                it->second.done = true;
                it->second.hold.reset();
            }
            list_->update();
        });
    }
}

void MessageListView::prepare_range(w::ItemRange range) {
    entity().update(
        [&](MessageListState& s, MessageListState::Context&) { s.render_range(range); });
    start_fades(range);
}

std::optional<RowIndex> MessageListView::row_of(std::optional<std::size_t> entry) const {
    const MessageListState& s = entity().read();
    if (!entry || *entry >= s.entries.size() || s.entries[*entry].kind != Kind::Message)
        return std::nullopt;
    return s.entries[*entry].index;
}

void MessageListView::paint_item(QPainter& painter, const w::PaintedItem& item) {
    const MessageListState& s = entity().read();
    if (item.index >= s.entries.size() || item.index >= s.heights->size())
        return;
    const MessageListEntry& e = s.entries[item.index];
    if (e.kind == Kind::Header) {
        paint_header(painter, item.rect, e.index);
        return;
    }
    auto row = s.row_cache.find(e.index);
    if (row == s.row_cache.end())
        return;
    double opacity = row->second.fresh ? fade_opacity(row->second.id) : 1.0;
    painter.setOpacity(opacity);
    paint_row(painter, item.rect, row->second, e.index, item.hovered);
    painter.setOpacity(1);
}

void MessageListView::paint_header(QPainter& painter, const QRectF& rect,
                                   std::uint64_t group) const {
    const MessageListState& s = entity().read();
    painter.fillRect(rect, color("list.head.background"));
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), color("border"));
    double pad = w::Metrics::px(0.75);
    QString label = group < s.group_labels.size() ? qs(s.group_labels[group]) : QString();
    QFont font = sized(this->font(), 0.75, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(color("muted.foreground"));
    QRectF text = rect.adjusted(pad, 0, -pad, -1);
    bool rtl = layoutDirection() == Qt::RightToLeft;
    painter.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     QFontMetricsF(font).elidedText(label, Qt::ElideRight, text.width()));
}

void MessageListView::paint_row(QPainter& painter, const QRectF& rect, const MessageRow& row,
                                RowIndex index, bool hovered) const {
    const MessageListState& s = entity().read();
    const auto& theme = ui_kit::App::current().theme();
    bool rtl = layoutDirection() == Qt::RightToLeft;
    bool selected = s.selected.contains(index);
    bool is_cursor = s.cursor == index;
    double ratio = w::Icons::ratio_of(painter);

    if (selected)
        painter.fillRect(rect, color("list.active.background"));
    else if (hovered)
        painter.fillRect(rect, color("list.hover.background"));
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), color("border"));
    if (selected)
        painter.fillRect(QRectF(rtl ? rect.right() - 2 : rect.left(), rect.top(), 2, rect.height()),
                         color("list.active.border"));
    if (s.keyboard_focus && is_cursor)
        draw_outline(painter, rect, color("ring"));

    double pad_x = w::Metrics::px(0.75);
    double pad_y = w::Metrics::px(0.5);
    double avatar = w::Metrics::px(2);
    double content_start = pad_x + avatar + pad_x;
    double content_width = std::max(0.0, rect.width() - content_start - pad_x);
    // A span `width` wide, `start` from the row's start edge.
    auto span = [&](double start, double top, double width, double height) {
        double x = rtl ? rect.right() - start - width : rect.left() + start;
        return QRectF(x, rect.top() + top, width, height);
    };
    auto align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);

    // Avatar: the kit's neutral initials badge.
    {
        auto colors = w::Avatar::neutral_colors(theme);
        QRectF circle = span(pad_x, pad_y, avatar, avatar);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(w::qcolor(colors.background));
        painter.drawEllipse(circle);
        QFont font = this->font();
        font.setPixelSize(std::max(12, int(std::lround(0.4 * avatar))));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(w::qcolor(colors.foreground));
        painter.drawText(circle, Qt::AlignCenter, w::Avatar::initials_of(qs(row.sender)));
        painter.restore();
    }

    double line = w::Metrics::px(1.25);
    double gap = w::Metrics::px(0.5);
    double icon = w::Metrics::px(0.75);
    QColor foreground = color("foreground");
    QColor muted = color("muted.foreground");

    // First line: badge, sender, importance, flag … date at the end.
    double top = pad_y;
    QFont small = sized(font(), 0.75, row.unread ? QFont::DemiBold : QFont::Normal);
    QString date = qs(row.date);
    double date_width = QFontMetricsF(small).horizontalAdvance(date);
    painter.setFont(small);
    painter.setPen(row.unread ? foreground : muted);
    painter.drawText(span(content_start + content_width - date_width, top, date_width, line), align,
                     date);
    double at = content_start;
    double first_end = content_start + std::max(0.0, content_width - date_width - gap);
    if (row.badge) {
        QFont badge_font = sized(font(), 0.75, QFont::DemiBold);
        QString badge = qs(*row.badge);
        double bw = QFontMetricsF(badge_font).horizontalAdvance(badge) + w::Metrics::px(0.5);
        QRectF box = span(at, top + w::Metrics::px(0.125), bw, line - w::Metrics::px(0.25));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color("secondary.background"));
        painter.drawRoundedRect(box, w::Metrics::px(0.25), w::Metrics::px(0.25));
        painter.setFont(badge_font);
        painter.setPen(color("secondary.foreground"));
        painter.drawText(box, Qt::AlignCenter, badge);
        painter.restore();
        at += bw + gap;
    }
    std::vector<std::string> marks;
    if (row.importance)
        marks.push_back(icons::path(row.importance->level == Importance::Level::High
                                        ? icons::AppIcon::CircleAlert
                                        : icons::AppIcon::ArrowDown));
    if (row.flagged)
        marks.push_back(icons::path(icons::AppIcon::FlagFilled));
    double marks_width = double(marks.size()) * (icon + gap);
    QFont sender_font = sized(font(), 0.875, row.unread ? QFont::Bold : QFont::Normal);
    double sender_room = std::max(0.0, first_end - at - marks_width);
    QString sender =
        QFontMetricsF(sender_font).elidedText(qs(row.sender), Qt::ElideRight, sender_room);
    double sender_width =
        std::min(sender_room, QFontMetricsF(sender_font).horizontalAdvance(sender));
    painter.setFont(sender_font);
    painter.setPen(foreground);
    painter.drawText(span(at, top, sender_width + 1, line), align, sender);
    at += sender_width + gap;
    for (const auto& path : marks) {
        QPixmap pixmap = w::Icons::pixmap(path, icon, foreground, ratio);
        if (!pixmap.isNull())
            painter.drawPixmap(span(at, top + (line - icon) / 2, icon, icon).topLeft(), pixmap);
        at += icon + gap;
    }

    // Second line: the subject.
    top += line;
    QFont subject_font = sized(font(), 0.875, row.unread ? QFont::DemiBold : QFont::Normal);
    painter.setFont(subject_font);
    painter.setPen(foreground);
    painter.drawText(
        span(content_start, top, content_width, line), align,
        QFontMetricsF(subject_font).elidedText(qs(row.subject), Qt::ElideRight, content_width));

    // Third line: the preview with its hits.
    top += line;
    double preview_line = w::Metrics::px(1);
    QFont preview_font = sized(font(), 0.75);
    QString full = qs(row.preview);
    QString shown = QFontMetricsF(preview_font).elidedText(full, Qt::ElideRight, content_width);
    // Elision keeps a prefix; hits beyond it are cut there.
    int kept = shown == full ? int(full.size()) : std::max(0, int(shown.size()) - 1);
    QList<QTextLayout::FormatRange> formats;
    for (const Utf16Range& r : highlights_in_utf16(row.preview, row.highlights)) {
        int end = std::min(r.end, kept);
        if (r.start >= end)
            continue;
        QTextLayout::FormatRange f;
        f.start = r.start;
        f.length = end - r.start;
        f.format.setBackground(color("primary.background"));
        f.format.setForeground(color("primary.foreground"));
        formats.push_back(f);
    }
    {
        QTextLayout layout(shown, preview_font, painter.device());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
        layout.setTextOption(option);
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine text_line = layout.createLine();
        if (text_line.isValid())
            text_line.setLineWidth(content_width);
        layout.endLayout();
        painter.setPen(muted);
        QRectF area = span(content_start, top, content_width, preview_line);
        double ascent_pad = (preview_line - (text_line.isValid() ? text_line.height() : 0)) / 2;
        layout.draw(&painter, QPointF(area.left(), area.top() + ascent_pad));
    }

    // Tall rows: the attachment chip, then one chip per category.
    if (!row.has_attachment && row.categories.empty())
        return;
    top += preview_line + w::Metrics::px(0.25);
    double chip_at = content_start;
    std::vector<Chip> chips;
    if (row.has_attachment)
        chips.push_back(attachment_chip(s.texts.attachment));
    for (const auto& c : row.categories)
        chips.push_back(category_chip(c));
    for (const Chip& chip : chips) {
        double width = chip_width(chip, font());
        if (chip_at + width > content_start + content_width)
            break;
        double start = rtl ? rect.right() - chip_at : rect.left() + chip_at;
        paint_chip(painter, chip, font(), start, rect.top() + top, rtl);
        chip_at += width + w::Metrics::px(0.25);
    }
}

std::optional<ui_kit::ElementId> MessageListView::element_at(std::size_t index, QPointF) const {
    const MessageListState& s = entity().read();
    if (index >= s.entries.size())
        return std::nullopt;
    const MessageListEntry& e = s.entries[index];
    return ui_kit::ElementId(e.kind == Kind::Header ? "message-group" : "message",
                             std::size_t(e.index));
}

w::AccessibleItem MessageListView::accessible_item(std::size_t index) const {
    const MessageListState& s = entity().read();
    w::AccessibleItem item;
    if (index >= s.entries.size())
        return item;
    const MessageListEntry& e = s.entries[index];
    if (e.kind == Kind::Header) {
        item.role = QAccessible::Heading;
        if (e.index < s.group_labels.size())
            item.name = qs(s.group_labels[e.index]);
        return item;
    }
    RowIndex r = e.index;
    auto cached = s.row_cache.find(r);
    if (cached != s.row_cache.end())
        item.name = qs(accessible_label(cached->second, s.texts));
    else if (r < s.source->len())
        item.name = qs(accessible_label(s.source->row(r), s.texts));
    item.role = QAccessible::ListItem;
    item.selectable = true;
    item.selected = s.selected.contains(r);
    item.focused = s.cursor == r && s.focus.is_focused();
    item.position = int(r + 1);
    item.set_size = int(s.source->len());
    return item;
}

std::optional<std::size_t> MessageListView::accessible_cursor() const {
    const MessageListState& s = entity().read();
    if (!s.cursor || *s.cursor >= s.entry_of_row.size())
        return std::nullopt;
    return s.entry_of_row[*s.cursor];
}

std::vector<w::AccessibleAction> MessageListView::accessible_actions(std::size_t entry) const {
    if (!row_of(entry))
        return {};
    return {w::AccessibleAction::Press, w::AccessibleAction::Select};
}

// As the pointer does: a click selects the row alone, a double click opens it.
void MessageListView::accessible_action(std::size_t entry, w::AccessibleAction action) {
    std::optional<RowIndex> row = row_of(entry);
    if (!row)
        return;
    Click click{true, false, false, action == w::AccessibleAction::Press ? 2 : 1};
    entity().update([&](MessageListState& s, MessageListState::Context& ctx) {
        s.click_row(*row, click, ctx);
    });
}

void MessageListView::mouse(QMouseEvent& event, std::optional<std::size_t> entry) {
    std::optional<RowIndex> row = row_of(entry);
    Qt::KeyboardModifiers mods = event.modifiers();
    Click click{true, bool(mods & Qt::ShiftModifier), bool(mods & Qt::ControlModifier), 1};
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (!row)
            break;
        if (event.button() == Qt::LeftButton) {
            press_ = Press{*row, event.position(), list_->item_rect(*entry).topLeft()};
        } else if (event.button() == Qt::RightButton) {
            press_.reset();
            entity().update([&](MessageListState& s, MessageListState::Context& ctx) {
                s.ensure_selected(*row, ctx);
            });
            if (secondary_press_)
                secondary_press_(*row, event.globalPosition());
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (row && event.button() == Qt::LeftButton) {
            click.count = 2;
            swallow_release_ = true;
            press_.reset();
            entity().update([&](MessageListState& s, MessageListState::Context& ctx) {
                s.click_row(*row, click, ctx);
            });
        }
        break;
    case QEvent::MouseButtonRelease:
        if (event.button() != Qt::LeftButton)
            break;
        if (std::exchange(swallow_release_, false)) {
            press_.reset();
            break;
        }
        if (press_ && row && press_->row == *row)
            entity().update([&](MessageListState& s, MessageListState::Context& ctx) {
                s.click_row(*row, click, ctx);
            });
        press_.reset();
        break;
    case QEvent::MouseMove: {
        if (!press_ || !(event.buttons() & Qt::LeftButton))
            break;
        const MessageListState& s = entity().read();
        if (!s.drag_source ||
            (event.position() - press_->pos).manhattanLength() < QApplication::startDragDistance())
            break;
        // The value is built now, once: not for every painted row.
        drag::DragItems items;
        if (s.selected.contains(press_->row)) {
            items.ids = s.selected_rows();
        } else if (auto id = press_->row < s.source->len() ? s.source->row_id(press_->row)
                                                           : std::nullopt) {
            items.ids = {*id};
        }
        Press press = *press_;
        press_.reset();
        if (items.ids.empty())
            break;
        items.kind = s.drag_source->kind;
        items.label = s.drag_source->label_for(items.ids.size());
        drag::start(list_, std::move(items), event.position(), press.origin);
        break;
    }
    default:
        break;
    }
}

} // namespace ostrel_ui::message_list
