#include "ostrel_ui/grouped_list/grouped_list.hpp"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/context_menu_key.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::grouped_list {
namespace {

namespace kit = ui_kit::widgets;
using Context = GroupedListState::Context;

QColor color(const char* name) {
    return kit::theme_color(name);
}

QString qstring(const SharedString& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void draw_ring(QPainter& painter, QRectF box) {
    double width = 2;
    painter.save();
    painter.setPen(QPen(color("ring"), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    painter.restore();
}

QFont sized(QFont font, double rems, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(rems)))));
    font.setWeight(weight);
    return font;
}

} // namespace

// Paints the rows and turns presses on them into selection, toggles and the owner's menu.
class GroupedList::Rows final : public kit::VirtualListDelegate {
public:
    explicit Rows(GroupedList& view) : view_(view) {}

    void paint_item(QPainter& painter, const kit::PaintedItem& painted) override {
        const GroupedListState& state = view_.entity().read();
        if (painted.index >= state.rows.size())
            return;
        const Row& row = state.rows[painted.index];
        if (row.kind == Row::Kind::Header)
            paint_header(painter, state, row.index, painted.rect);
        else
            paint_row(painter, state, row.index, painted);
    }

    std::optional<ui_kit::ElementId> element_at(std::size_t index, QPointF point) const override {
        const GroupedListState& state = view_.entity().read();
        if (index >= state.rows.size())
            return std::nullopt;
        const Row& row = state.rows[index];
        if (row.kind == Row::Kind::Item)
            return ui_kit::ElementId("grouped-list-item", row.index);
        QRectF box(QPointF(0, 0), view_.rows_->item_rect(index).size());
        if (state.collapsible && view_.toggle_rect(box).contains(point))
            return ui_kit::ElementId("grouped-list-header", row.index);
        return std::nullopt;
    }

    kit::AccessibleItem accessible_item(std::size_t index) const override {
        const GroupedListState& state = view_.entity().read();
        if (index >= state.rows.size())
            return {};
        const Row& row = state.rows[index];
        if (row.kind == Row::Kind::Header) {
            const GroupHeader& group = state.groups[row.index];
            QString name = qstring(group.title);
            if (state.collapsible) {
                const SharedString& toggle =
                    state.is_collapsed(row.index) ? state.texts.expand : state.texts.collapse;
                if (!toggle.empty())
                    name += ", " + qstring(toggle);
            }
            bool current = state.current_group() == row.index && state.focus.is_focused();
            // A header that folds stays a heading, with its toggle's state and action.
            return {name,
                    QAccessible::Heading,
                    false,
                    false,
                    current,
                    0,
                    0,
                    state.collapsible,
                    state.collapsible && !state.is_collapsed(row.index)};
        }
        bool selected = state.selected == row.index;
        return {qstring(state.items[row.index].label),
                QAccessible::ListItem,
                true,
                selected,
                selected && state.focus.is_focused(),
                int(row.index) + 1,
                int(state.items.size())};
    }

    std::optional<std::size_t> accessible_cursor() const override {
        const GroupedListState& state = view_.entity().read();
        if (auto group = state.current_group())
            return state.row_of_header(*group);
        return state.selected ? state.row_of_item(*state.selected) : std::nullopt;
    }

    std::vector<kit::AccessibleAction> accessible_actions(std::size_t index) const override {
        const GroupedListState& state = view_.entity().read();
        if (index >= state.rows.size())
            return {};
        if (state.rows[index].kind == Row::Kind::Header)
            return state.collapsible
                       ? std::vector{kit::AccessibleAction::Press, kit::AccessibleAction::Toggle}
                       : std::vector<kit::AccessibleAction>{};
        return {kit::AccessibleAction::Press, kit::AccessibleAction::Select};
    }

    // As the pointer does: a header's toggle folds or opens its group, a click selects an item
    // and a double click opens it.
    void accessible_action(std::size_t index, kit::AccessibleAction action) override {
        auto state = view_.entity();
        if (index >= state.read().rows.size())
            return;
        const Row row = state.read().rows[index];
        if (row.kind == Row::Kind::Header) {
            if (!state.read().collapsible)
                return;
            SharedString key = state.read().groups[row.index].key;
            bool collapsed = state.read().is_collapsed(row.index);
            state.update(
                [&](GroupedListState& s, Context& ctx) { s.set_collapsed(key, !collapsed, ctx); });
            return;
        }
        state.update([&](GroupedListState& s, Context& ctx) {
            s.select_item(row.index, ctx);
            if (action == kit::AccessibleAction::Press)
                s.open(ctx);
        });
    }

    void mouse(QMouseEvent& event, std::optional<std::size_t> index) override {
        QEvent::Type type = event.type();
        if (type == QEvent::MouseMove)
            return point_at(event.position(), index);
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return;
        bool left = event.button() == Qt::LeftButton;
        bool right = event.button() == Qt::RightButton && type == QEvent::MouseButtonPress;
        if (!left && !right)
            return;
        auto state = view_.entity();
        // Copies of a handle share its cell.
        auto focus = state.read().focus;
        focus.focus();
        if (!index || *index >= state.read().rows.size())
            return;
        Row row = state.read().rows[*index];
        if (row.kind == Row::Kind::Header) {
            QRectF box = view_.rows_->item_rect(*index);
            if (left && state.read().collapsible &&
                view_.toggle_rect(box).contains(event.position())) {
                SharedString key = state.read().groups[row.index].key;
                bool collapsed = state.read().is_collapsed(row.index);
                state.update([&](GroupedListState& s, Context& ctx) {
                    s.set_collapsed(key, !collapsed, ctx);
                });
            }
            return;
        }
        // A double click arrives as its own event; one from a keyboard activation never does.
        bool twice = left && type == QEvent::MouseButtonDblClick &&
                     event.source() == Qt::MouseEventNotSynthesized;
        state.update([&](GroupedListState& s, Context& ctx) {
            if (s.focus_visible) {
                s.focus_visible = false;
                ctx.notify();
            }
            s.select_item(row.index, ctx);
            if (twice)
                s.open(ctx);
        });
        if (right && view_.secondary_)
            view_.secondary_(row.index, event.globalPosition());
    }

private:
    // The hand over what a click acts on: item rows and toggles.
    void point_at(QPointF point, std::optional<std::size_t> index) {
        const GroupedListState& state = view_.entity().read();
        bool acts = false;
        if (index && *index < state.rows.size()) {
            const Row& row = state.rows[*index];
            acts = row.kind == Row::Kind::Item ||
                   (state.collapsible &&
                    view_.toggle_rect(view_.rows_->item_rect(*index)).contains(point));
        }
        Qt::CursorShape shape = acts ? Qt::PointingHandCursor : Qt::ArrowCursor;
        if (view_.rows_->cursor().shape() != shape)
            view_.rows_->setCursor(shape);
        std::optional<std::size_t> toggle;
        if (acts && state.rows[*index].kind == Row::Kind::Header)
            toggle = *index;
        if (toggle != hovered_toggle_) {
            hovered_toggle_ = toggle;
            view_.rows_->update();
        }
    }

public:
    // The pointer left the list.
    void leave() {
        if (!hovered_toggle_)
            return;
        hovered_toggle_.reset();
        view_.rows_->update();
    }

private:
    void paint_header(QPainter& painter, const GroupedListState& state, std::size_t g,
                      QRectF rect) const {
        painter.fillRect(rect, color("list.head.background"));
        bool rtl = view_.layoutDirection() == Qt::RightToLeft;
        double pad = kit::Metrics::scaled(8);
        QRectF text = rect.adjusted(pad, 0, -pad, 0);
        if (state.collapsible) {
            QRectF toggle = view_.toggle_rect(rect);
            if (hovered_toggle_ && view_.rows_->item_rect(*hovered_toggle_) == rect) {
                // A ghost button: filled only under the pointer.
                double radius =
                    std::min(ui_kit::App::current().theme().radius() * 0.6, toggle.height() / 2);
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color("secondary.hover.background"));
                painter.drawRoundedRect(toggle, radius, radius);
                painter.restore();
            }
            bool collapsed = state.is_collapsed(g);
            auto icon = collapsed ? icons::AppIcon::ChevronRight : icons::AppIcon::ChevronDown;
            double size = kit::Metrics::scaled(16);
            QPixmap pixmap = kit::Icons::pixmap(icons::asset_str(icon), size, color("foreground"),
                                                kit::Icons::ratio_of(painter));
            QRectF box(toggle.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
            painter.save();
            if (rtl) {
                // The chevron points along the reading direction.
                painter.translate(box.center());
                painter.scale(-1, 1);
                painter.translate(-box.center());
            }
            painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
            painter.restore();
            double gap = kit::Metrics::scaled(4);
            if (rtl)
                text.setRight(toggle.left() - gap);
            else
                text.setLeft(toggle.right() + gap);
        }
        const GroupHeader& group = state.groups[g];
        QFont title_font = sized(view_.font(), 0.875, QFont::DemiBold);
        QFont count_font = sized(view_.font(), 0.75);
        QString count = QString::number(g < state.counts.size() ? state.counts[g] : 0);
        QFontMetricsF count_metrics(count_font);
        double count_width = count_metrics.horizontalAdvance(count);
        double gap = kit::Metrics::scaled(8);
        QString title = QFontMetricsF(title_font)
                            .elidedText(qstring(group.title), Qt::ElideRight,
                                        std::max(0.0, text.width() - count_width - gap));
        double title_width = QFontMetricsF(title_font).horizontalAdvance(title);
        Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
        int flags = int(start | Qt::AlignVCenter | Qt::TextSingleLine);
        painter.setFont(title_font);
        painter.setPen(color("foreground"));
        painter.drawText(text, flags, title);
        QRectF count_box = text;
        if (rtl)
            count_box.setRight(text.right() - title_width - gap);
        else
            count_box.setLeft(text.left() + title_width + gap);
        painter.setFont(count_font);
        painter.setPen(color("muted.foreground"));
        painter.drawText(count_box, flags, count);
        if (state.focus_visible && state.current_group() == g)
            draw_ring(painter, rect);
    }

    void paint_row(QPainter& painter, const GroupedListState& state, std::size_t i,
                   const kit::PaintedItem& painted) const {
        QRectF rect = painted.rect;
        bool selected = state.selected == i;
        if (selected)
            painter.fillRect(rect, color("list.active.background"));
        else if (painted.hovered)
            painter.fillRect(rect, color("list.hover.background"));
        if (state.render_item && *state.render_item && i < state.items.size()) {
            painter.save();
            (*state.render_item)(painter, state.items[i],
                                 ItemPaint{rect, selected, float(rect.height()), view_.rows_});
            painter.restore();
        }
        if (!selected)
            return;
        double bar = 2;
        bool rtl = view_.layoutDirection() == Qt::RightToLeft;
        QRectF edge = rtl ? QRectF(rect.right() - bar, rect.top(), bar, rect.height())
                          : QRectF(rect.left(), rect.top(), bar, rect.height());
        painter.fillRect(edge, color("list.active.border"));
        // The ring marks where the keyboard stands: a group header, when it stands on one.
        if (state.focus_visible && !state.current_group())
            draw_ring(painter, rect);
    }

    GroupedList& view_;
    std::optional<std::size_t> hovered_toggle_; // the header row whose toggle is under the pointer
};

// The ring around the whole list while it has keyboard focus and no selected item.
class GroupedList::Ring final : public QWidget {
public:
    explicit Ring(QWidget* parent) : QWidget(parent) {
        setObjectName("grouped-list-focus");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw_ring(painter, QRectF(rect()));
    }
};

GroupedList::GroupedList(ui_kit::Handle<GroupedListState> state, QWidget* parent)
    : View(std::move(state), parent), delegate_(std::make_unique<Rows>(*this)) {
    bind_keys(ui_kit::App::current());
    setObjectName("grouped-list");
    kit::set_key_context(this, key_context);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rows_ = new kit::VirtualList(*delegate_, entity().read().scroll, this);
    rows_->setObjectName("grouped-list-rows");
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->installEventFilter(this);
    layout->addWidget(rows_);
    ring_ = new Ring(this);
    auto focus = entity().read().focus;
    focus.track(this);
    // The view holds the focus for the rows it draws: it is read as their list.
    kit::set_accessible_role(this, QAccessible::List);

    using ui_kit::KeyHandlerContext;
    using ui_kit::Phase;
    kit::on_action<MoveUp>(this, Phase::Bubble, [this](const MoveUp&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) { s.step(-1, ctx); });
    });
    kit::on_action<MoveDown>(this, Phase::Bubble, [this](const MoveDown&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) { s.step(1, ctx); });
    });
    kit::on_action<MoveFirst>(this, Phase::Bubble, [this](const MoveFirst&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) { s.move_to_edge(Edge::First, ctx); });
    });
    kit::on_action<MoveLast>(this, Phase::Bubble, [this](const MoveLast&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) { s.move_to_edge(Edge::Last, ctx); });
    });
    kit::on_action<PageUp>(this, Phase::Bubble, [this](const PageUp&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) {
            s.move_by(-std::ptrdiff_t(s.page_size()), ctx);
        });
    });
    kit::on_action<PageDown>(this, Phase::Bubble, [this](const PageDown&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) {
            s.move_by(std::ptrdiff_t(s.page_size()), ctx);
        });
    });
    kit::on_action<Open>(this, Phase::Bubble, [this](const Open&, KeyHandlerContext&) {
        act([](GroupedListState& s, Context& ctx) { s.open(ctx); });
    });
    // Off a group header these keys go on, to the owner's bindings of the same keys (Space
    // completes a task).
    kit::on_action<Expand>(this, Phase::Bubble, [this](const Expand&, KeyHandlerContext& key) {
        bool done = false;
        act([&](GroupedListState& s, Context& ctx) { done = s.expand_current(ctx); });
        if (!done)
            key.propagate();
    });
    kit::on_action<Collapse>(this, Phase::Bubble, [this](const Collapse&, KeyHandlerContext& key) {
        bool done = false;
        act([&](GroupedListState& s, Context& ctx) {
            done = s.collapse_current(ctx) || s.step_to_header(ctx);
        });
        if (!done)
            key.propagate();
    });
    kit::on_action<Toggle>(this, Phase::Bubble, [this](const Toggle&, KeyHandlerContext& key) {
        bool done = false;
        act([&](GroupedListState& s, Context& ctx) { done = s.toggle_current(ctx); });
        if (!done)
            key.propagate();
    });
}

GroupedList::~GroupedList() {
    // The list paints through the delegate: it goes first.
    delete rows_;
}

template <class F> void GroupedList::act(F fn) {
    entity().update(fn);
    // A key brings the focus ring back even when the selection stays.
    schedule_sync();
}

void GroupedList::on_secondary_press(std::function<void(std::size_t, QPointF)> fn) {
    secondary_ = std::move(fn);
}

QRectF GroupedList::toggle_rect(QRectF row) const {
    double size = kit::Metrics::scaled(24);
    double pad = kit::Metrics::scaled(8);
    double top = row.top() + (row.height() - size) / 2;
    double left =
        layoutDirection() == Qt::RightToLeft ? row.right() - pad - size : row.left() + pad;
    return QRectF(left, top, size, size);
}

void GroupedList::sync() {
    auto state = entity();
    float rem = float(kit::Metrics::rem());
    kit::Root* root = kit::Root::of(this);
    bool keyboard = root && root->last_input_keyboard();
    state.update([&](GroupedListState& s, Context&) {
        s.measure_rows(rem);
        // What the view remembers of itself: written back without a notify.
        s.focus_visible = s.focus.is_focused() && (keyboard || s.focus_visible);
    });
    const GroupedListState& s = state.read();
    QString name = qstring(s.texts.name);
    if (accessibleName() != name) {
        setAccessibleName(name);
        rows_->setAccessibleName(name);
    }
    rows_->set_item_sizes(s.row_sizes);
    rows_->setVisible(!s.items.empty());
    ring_->setGeometry(rect());
    ring_->setVisible(s.focus_visible && !s.selected && !s.current_group());
    ring_->raise();
    record_viewport();
    rows_->update();
    rows_->announce();
    update();
}

void GroupedList::record_viewport() {
    *entity().read().viewport = QRectF(rows_->geometry());
}

void GroupedList::paintEvent(QPaintEvent*) {
    const GroupedListState& s = entity().read();
    if (!s.items.empty())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), color("list.background"));
    QFont font = sized(this->font(), 0.875);
    painter.setFont(font);
    painter.setPen(color("muted.foreground"));
    double pad = kit::Metrics::scaled(16);
    QRectF box = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(box, int(start | Qt::AlignTop | Qt::TextWordWrap), qstring(s.texts.empty));
}

void GroupedList::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    ring_->setGeometry(rect());
    record_viewport();
}

void GroupedList::focusInEvent(QFocusEvent* event) {
    View::focusInEvent(event);
    schedule_sync();
}

void GroupedList::focusOutEvent(QFocusEvent* event) {
    View::focusOutEvent(event);
    schedule_sync();
}

void GroupedList::keyPressEvent(QKeyEvent* event) {
    if (!is_context_menu_key(event->key(), event->modifiers())) {
        View::keyPressEvent(event);
        return;
    }
    event->accept();
    std::optional<std::size_t> item;
    std::optional<QPointF> point;
    entity().update([&](GroupedListState& s, Context& ctx) {
        point = s.context_menu_point();
        if (!point)
            return;
        item = s.selected;
        s.scroll_to_selected(ctx);
    });
    if (!item)
        return;
    // After the update and the scroll it asked for, as a right press on the row would.
    QMetaObject::invokeMethod(
        this, [this, i = *item, p = *point] { open_menu(i, p); }, Qt::QueuedConnection);
}

bool GroupedList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rows_ && event->type() == QEvent::Leave)
        delegate_->leave();
    return View::eventFilter(watched, event);
}

void GroupedList::open_menu(std::size_t item, QPointF point) {
    if (secondary_)
        secondary_(item, mapToGlobal(point));
}

} // namespace ostrel_ui::grouped_list
