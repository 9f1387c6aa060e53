#include "ostrel_ui/nav_tree/nav_tree.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/nav_tree/handlers.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::nav_tree {
namespace {

namespace kit = ui_kit::widgets;
using Context = kit::TreeState::Context;

QColor color(const char* name) {
    return kit::theme_color(name);
}

QFont sized(QFont font, double rems, int weight = QFont::Normal) {
    font.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(rems)))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

NavBadge badge_of(const NavTree& tree, std::string_view id) {
    return tree.badge && *tree.badge ? (*tree.badge)(id) : NavBadge{};
}

std::optional<icons::AppIcon> icon_of(const NavTree& tree, std::string_view id) {
    return tree.icon && *tree.icon ? (*tree.icon)(id) : std::nullopt;
}

// The dwell's wait on `clock`: dropping the task removes the timer.
ui_kit::Task wait_on(const std::shared_ptr<ui_kit::Executor>& clock, int ms,
                     std::function<void()> fn) {
    auto state = std::make_shared<ui_kit::detail::TaskState>();
    std::weak_ptr<ui_kit::Executor> weak = clock;
    ui_kit::TimerId id =
        clock->add_timer(std::chrono::milliseconds(ms), false, [state, fn = std::move(fn)] {
            if (!state->cancelled.load())
                fn();
        });
    state->on_cancel = [weak, id] {
        if (auto e = weak.lock())
            e->remove_timer(id);
    };
    return ui_kit::Task(std::move(state));
}

} // namespace

NavTree NavTree::make(ui_kit::Handle<kit::TreeState> state) {
    NavTree tree{{},      std::nullopt, std::nullopt, std::move(state), nullptr,
                 nullptr, nullptr,      nullptr,      std::nullopt,     28};
    tree.badge = std::make_shared<const BadgeFn>([](std::string_view) { return NavBadge{}; });
    tree.icon = std::make_shared<const IconFn>(
        [](std::string_view) -> std::optional<icons::AppIcon> { return std::nullopt; });
    return tree;
}

NavTreeView* NavTree::render(QWidget* parent, std::shared_ptr<ui_kit::Executor> clock) const {
    return new NavTreeView(*this, parent, std::move(clock));
}

QString NavTreeView::badge_text(const NavBadge& badge) {
    switch (badge.kind) {
    case NavBadge::Kind::Count:
        return QString::number(badge.value);
    case NavBadge::Kind::Bracketed:
        return QString("[%1]").arg(badge.value);
    case NavBadge::Kind::None:
        break;
    }
    return {};
}

// Paints the rows and turns presses on them into selection, toggles, drags and menus.
class NavTreeView::Rows final : public kit::VirtualListDelegate {
public:
    explicit Rows(NavTreeView& view) : view_(view) {}

    // Laid out anew (resize, scroll, new rows): the rename field follows its row.
    void prepare_range(kit::ItemRange) override { view_.place_rename(); }

    void paint_item(QPainter& painter, const kit::PaintedItem& painted) override {
        const kit::TreeState& state = view_.entity().read();
        const auto& entries = state.entries();
        if (painted.index >= entries.size())
            return;
        const kit::TreeEntry& entry = entries[painted.index];
        const NavTree& tree = view_.value_;
        NavBadge badge = badge_of(tree, entry.id);
        std::optional<icons::AppIcon> icon = icon_of(tree, entry.id);
        QRectF rect = painted.rect;
        bool selected = state.selected_index() == painted.index;
        if (drop_row_ == painted.index) {
            painter.fillRect(rect, color("accent.background"));
            painter.save();
            painter.setPen(QPen(color("primary.background"), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.restore();
        } else if (selected) {
            painter.fillRect(rect, color("list.active.background"));
        } else if (painted.hovered) {
            painter.fillRect(rect, color("list.hover.background"));
        }
        RowLayout layout = view_.row_layout(painted.index, rect);
        bool rtl = view_.layoutDirection() == Qt::RightToLeft;
        double ratio = kit::Icons::ratio_of(painter);
        if (entry.has_children) {
            if (hovered_toggle_ == painted.index) {
                double radius = std::min(ui_kit::App::current().theme().radius() * 0.6,
                                         layout.toggle.height() / 2);
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color("secondary.hover.background"));
                painter.drawRoundedRect(layout.toggle, radius, radius);
                painter.restore();
            }
            auto chevron =
                entry.expanded ? icons::AppIcon::ChevronDown : icons::AppIcon::ChevronRight;
            double size = kit::Metrics::scaled(16);
            QPixmap pixmap = kit::Icons::pixmap(icons::asset_str(chevron), size,
                                                color("muted.foreground"), ratio);
            QRectF box(layout.toggle.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
            painter.save();
            if (rtl) {
                // The chevron points along the reading direction.
                painter.translate(box.center());
                painter.scale(-1, 1);
                painter.translate(-box.center());
            }
            painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
            painter.restore();
        }
        if (icon && layout.icon) {
            QPixmap pixmap = kit::Icons::pixmap(icons::asset_str(*icon), layout.icon->width(),
                                                color("muted.foreground"), ratio);
            painter.drawPixmap(*layout.icon, pixmap, QRectF(pixmap.rect()));
        }
        Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
        Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
        QString badge_label = badge_text(badge);
        if (!badge_label.isEmpty()) {
            bool count = badge.kind == NavBadge::Kind::Count;
            painter.setFont(sized(view_.font(), 0.875, count ? QFont::Bold : QFont::Normal));
            painter.setPen(color(count ? "foreground" : "muted.foreground"));
            painter.drawText(layout.badge, int(end | Qt::AlignVCenter | Qt::TextSingleLine),
                             badge_label);
        }
        if (selected && state.focus.is_focused()) {
            kit::Root* root = kit::Root::of(&view_);
            if (root && root->last_input_keyboard()) {
                double width = 2;
                painter.save();
                painter.setPen(QPen(color("ring"), width));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2));
                painter.restore();
            }
        }
        if (tree.renaming && tree.renaming->id == entry.id)
            return;
        bool strong = selected || badge.kind == NavBadge::Kind::Count;
        QFont label_font = sized(view_.font(), 0.875, strong ? QFont::DemiBold : QFont::Normal);
        painter.setFont(label_font);
        painter.setPen(color("foreground"));
        QString label = QFontMetricsF(label_font)
                            .elidedText(qstring(entry.label), Qt::ElideRight,
                                        std::max(0.0, layout.label.width()));
        painter.drawText(layout.label, int(start | Qt::AlignVCenter | Qt::TextSingleLine), label);
    }

    std::optional<ui_kit::ElementId> element_at(std::size_t index, QPointF point) const override {
        const auto& entries = view_.entity().read().entries();
        if (index >= entries.size())
            return std::nullopt;
        QRectF box(QPointF(0, 0), view_.rows_->item_rect(index).size());
        if (entries[index].has_children && view_.row_layout(index, box).toggle.contains(point))
            return ui_kit::ElementId("nav-tree-toggle", index);
        return ui_kit::ElementId("nav-tree-row", index);
    }

    kit::AccessibleItem accessible_item(std::size_t index) const override {
        const kit::TreeState& state = view_.entity().read();
        const auto& entries = state.entries();
        if (index >= entries.size())
            return {};
        const kit::TreeEntry& entry = entries[index];
        QString name = qstring(entry.label);
        QString badge = badge_text(badge_of(view_.value_, entry.id));
        if (!badge.isEmpty())
            name += ", " + badge;
        bool selected = state.selected_index() == index;
        return {name,
                QAccessible::TreeItem,
                true,
                selected,
                selected && state.focus.is_focused(),
                int(index) + 1,
                int(entries.size()),
                entry.has_children,
                entry.expanded};
    }

    void mouse(QMouseEvent& event, std::optional<std::size_t> index) override {
        switch (event.type()) {
        case QEvent::MouseMove:
            return moved(event, index);
        case QEvent::MouseButtonPress:
            return pressed(event, index);
        case QEvent::MouseButtonRelease:
            return released(event, index);
        default:
            return;
        }
    }

    void leave() {
        if (!hovered_toggle_)
            return;
        hovered_toggle_.reset();
        view_.rows_->update();
    }

    std::optional<std::size_t> drop_row_; // the row drawn as the drop target

private:
    bool on_toggle(std::size_t index, QPointF point) const {
        const auto& entries = view_.entity().read().entries();
        return index < entries.size() && entries[index].has_children &&
               view_.row_layout(index, view_.rows_->item_rect(index)).toggle.contains(point);
    }

    void pressed(QMouseEvent& event, std::optional<std::size_t> index) {
        auto focus = view_.entity().read().focus;
        focus.focus();
        press_.reset();
        if (!index || *index >= view_.entity().read().entries().size())
            return;
        if (event.button() == Qt::RightButton) {
            // A press that moves the selection is the pointer's choice and is reported like a
            // click; one on the selected row (the keyboard's menu) leaves it where it is. The
            // owner may move the selection elsewhere (an account row is not a folder): the menu
            // is for the row pressed.
            std::string id = view_.entity().read().entries()[*index].id;
            const bool moved = view_.entity().read().selected_index() != *index;
            view_.act([&](kit::TreeState& s, Context& ctx) { s.select_index(*index, ctx); });
            // Held here: the owner may hand the view a new value while it answers.
            std::shared_ptr<const NavTree::SelectFn> select = view_.value_.on_select;
            if (moved && select && *select)
                (*select)(id, view_.window());
            view_.open_context_menu(id, view_.rows_->mapTo(&view_, event.position().toPoint()));
            return;
        }
        if (event.button() == Qt::LeftButton)
            press_ = Press{*index, event.position(), view_.rows_->item_rect(*index).topLeft()};
    }

    void released(QMouseEvent& event, std::optional<std::size_t> index) {
        if (event.button() != Qt::LeftButton)
            return;
        std::optional<Press> press = std::exchange(press_, std::nullopt);
        if (!press || !index || press->row != *index)
            return;
        activate(*index, on_toggle(*index, event.position()));
    }

    std::optional<std::size_t> accessible_cursor() const override {
        return view_.entity().read().selected_index();
    }

    std::vector<kit::AccessibleAction> accessible_actions(std::size_t index) const override {
        const auto& entries = view_.entity().read().entries();
        if (index >= entries.size())
            return {};
        std::vector<kit::AccessibleAction> actions{kit::AccessibleAction::Press,
                                                   kit::AccessibleAction::Select};
        if (entries[index].has_children)
            actions.push_back(kit::AccessibleAction::Toggle);
        return actions;
    }

    void accessible_action(std::size_t index, kit::AccessibleAction action) override {
        activate(index, action == kit::AccessibleAction::Toggle);
    }

    // A click on the row selects it, one on its toggle shows or hides its children.
    void activate(std::size_t index, bool toggle) {
        const NavTree& tree = view_.value_;
        auto state = view_.entity();
        if (index >= state.read().entries().size())
            return;
        std::string id = state.read().entries()[index].id;
        std::optional<std::string> report;
        if (toggle) {
            report = toggle_entry(state, index);
        } else {
            state.update([&](kit::TreeState& s, Context& ctx) { s.select_index(index, ctx); });
            report = id;
        }
        if (report && tree.on_select && *tree.on_select)
            (*tree.on_select)(*report, view_.window());
    }

    void moved(QMouseEvent& event, std::optional<std::size_t> index) {
        if (press_ && (event.buttons() & Qt::LeftButton)) {
            if ((event.position() - press_->pos).manhattanLength() >=
                QApplication::startDragDistance())
                start_drag(event.position());
            return;
        }
        std::optional<std::size_t> toggle;
        if (index && on_toggle(*index, event.position()))
            toggle = index;
        if (toggle != hovered_toggle_) {
            hovered_toggle_ = toggle;
            view_.rows_->update();
        }
    }

    void start_drag(QPointF pointer) {
        Press press = *std::exchange(press_, std::nullopt);
        const NavTree& tree = view_.value_;
        const auto& entries = view_.entity().read().entries();
        if (!tree.drag_source || press.row >= entries.size())
            return;
        const std::string& id = entries[press.row].id;
        const NavDragSource& source = *tree.drag_source;
        if (!source.can_drag || !*source.can_drag || !(*source.can_drag)(id))
            return;
        drag::DragItems items{{id}, source.source.kind, source.source.label_for(1)};
        drag::start(view_.rows_, std::move(items), pointer, press.origin);
    }

    struct Press {
        std::size_t row;
        QPointF pos;
        QPointF origin; // the row's top left
    };

    NavTreeView& view_;
    std::optional<Press> press_;
    std::optional<std::size_t> hovered_toggle_;
};

NavTreeView::NavTreeView(NavTree value, QWidget* parent, std::shared_ptr<ui_kit::Executor> clock)
    : View(value.state, parent), value_(std::move(value)),
      dwell_(ui_kit::App::current().make<Dwell>()),
      clock_(clock ? std::move(clock) : ui_kit::App::current().shared_executor()),
      delegate_(std::make_unique<Rows>(*this)) {
    kit::bind_tree_keys(ui_kit::App::current());
    setObjectName("nav-tree");
    // The view holds the focus for the rows it draws: it is read as their tree.
    kit::set_accessible_role(this, QAccessible::Tree);
    kit::set_key_context(this, kit::tree_key_context);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rows_ = new kit::VirtualList(*delegate_, entity().read().scroll, this);
    rows_->set_accessible_role(QAccessible::Tree);
    rows_->setObjectName("nav-tree-rows");
    rows_->setFocusPolicy(Qt::NoFocus);
    rows_->installEventFilter(this);
    layout->addWidget(rows_);
    auto focus = entity().read().focus;
    focus.track(this);

    using ui_kit::KeyHandlerContext;
    using ui_kit::Phase;
    // While the rename field has the focus its keys are its own.
    auto bind = [this]<class A>(std::function<void(kit::TreeState&, Context&)> fn) {
        kit::on_action<A>(this, Phase::Bubble, [this, fn](const A&, KeyHandlerContext& ctx) {
            if (renaming_has_focus())
                return ctx.propagate();
            act(fn);
        });
    };
    bind.operator()<kit::TreeMoveUp>([](kit::TreeState& s, Context& ctx) { s.move_by(-1, ctx); });
    bind.operator()<kit::TreeMoveDown>([](kit::TreeState& s, Context& ctx) { s.move_by(1, ctx); });
    bind.operator()<kit::TreeMoveFirst>(
        [](kit::TreeState& s, Context& ctx) { s.move_to_edge(false, ctx); });
    bind.operator()<kit::TreeMoveLast>(
        [](kit::TreeState& s, Context& ctx) { s.move_to_edge(true, ctx); });
    // Left and right as the user sees them: mirrored in a right-to-left tree.
    auto sideways = [this](bool left) {
        return [this, left](kit::TreeState& s, Context& ctx) {
            if (left != (layoutDirection() == Qt::RightToLeft))
                s.move_out(ctx);
            else
                s.move_in(ctx);
        };
    };
    bind.operator()<kit::TreeMoveLeft>(sideways(true));
    bind.operator()<kit::TreeMoveRight>(sideways(false));
    apply(value_);
}

NavTreeView::~NavTreeView() {
    // The list paints through the delegate: it goes first.
    delete rows_;
}

template <class F> void NavTreeView::act(F fn) {
    entity().update(fn);
}

void NavTreeView::apply(NavTree value) {
    value_ = std::move(value);
    if (value_.drop_target) {
        kit::DropTarget* target = kit::DropTarget::attach(
            this, [](const kit::DragValue& v) { return v.get<drag::DragItems>() != nullptr; },
            [this](const kit::DragValue& v, QPointF point) {
                if (const auto* items = v.get<drag::DragItems>())
                    dropped(*items, point);
            },
            [this](bool hovered) {
                if (!hovered)
                    drag_left();
            });
        target->on_move([this](const kit::DragValue& v, QPointF point) {
            if (const auto* items = v.get<drag::DragItems>())
                drag_moved(*items, point);
        });
    } else {
        delete kit::DropTarget::of(this);
    }
    schedule_sync();
}

RowLayout NavTreeView::row_layout(std::size_t index, QRectF row) const {
    const auto& entries = entity().read().entries();
    double depth = index < entries.size() ? double(entries[index].depth) : 0.0;
    double start_pad = kit::Metrics::scaled(4 + 16 * depth);
    double end_pad = kit::Metrics::px(0.75);
    double gap = kit::Metrics::px(0.25);
    double toggle = kit::Metrics::scaled(24);
    double icon = kit::Metrics::scaled(16);
    bool rtl = layoutDirection() == Qt::RightToLeft;
    // Laid out from the start edge in a left-to-right frame, then mirrored.
    double x = start_pad;
    RowLayout out;
    auto place = [&](double from, double width, double height) {
        double top = row.top() + (row.height() - height) / 2;
        double left = rtl ? row.right() - from - width : row.left() + from;
        return QRectF(left, top, width, height);
    };
    out.toggle = place(x, toggle, toggle);
    x += toggle + gap;
    if (index < entries.size() && icon_of(value_, entries[index].id)) {
        out.icon = place(x, icon, icon);
        x += icon + gap;
    }
    double badge_width = 0;
    if (index < entries.size()) {
        NavBadge badge = badge_of(value_, entries[index].id);
        QString text = badge_text(badge);
        if (!text.isEmpty()) {
            bool count = badge.kind == NavBadge::Kind::Count;
            badge_width =
                std::ceil(QFontMetricsF(sized(font(), 0.875, count ? QFont::Bold : QFont::Normal))
                              .horizontalAdvance(text));
        }
    }
    double end = row.width() - end_pad;
    out.badge = place(end - badge_width, badge_width, row.height());
    double label_end = badge_width > 0 ? end - badge_width - gap : end;
    out.label = place(x, std::max(0.0, label_end - x), row.height());
    return out;
}

void NavTreeView::sync() {
    const kit::TreeState& s = entity().read();
    auto sizes = std::make_shared<std::vector<kit::ItemSize>>(s.entries().size(),
                                                              kit::ItemSize{0, value_.row_height});
    if (!rows_->item_sizes() || *rows_->item_sizes() != *sizes)
        rows_->set_item_sizes(std::move(sizes));
    record_bounds();
    place_rename();
    // The rows are the tree the view's name names.
    if (rows_->accessibleName() != accessibleName())
        rows_->setAccessibleName(accessibleName());
    rows_->update();
    rows_->announce();
}

void NavTreeView::place_rename() {
    const NavTree& v = value_;
    std::optional<std::size_t> index =
        v.renaming ? entity().read().index_of(v.renaming->id) : std::nullopt;
    if (!v.renaming) {
        delete rename_.data();
        return;
    }
    if (rename_ && !(rename_->state() == v.renaming->input)) {
        delete rename_.data();
    }
    if (!rename_) {
        rename_ = new kit::TextInput(v.renaming->input, rows_);
        rename_->setObjectName("nav-tree-rename");
    }
    // The row's text size, not the field's default.
    QFont text = sized(font(), 0.875);
    if (rename_->font() != text)
        rename_->setFont(text);
    if (!index) {
        rename_->hide();
        return;
    }
    QRectF label = row_layout(*index, rows_->item_rect(*index)).label;
    double height = std::min(double(v.row_height) - 2, label.height());
    rename_->setGeometry(
        QRectF(label.left(), label.center().y() - height / 2, label.width(), height)
            .toAlignedRect());
    rename_->show();
}

bool NavTreeView::renaming_has_focus() const {
    return rename_ && rename_->hasFocus();
}

void NavTreeView::record_bounds() {
    QWidget* top = window();
    QPoint origin = top ? mapTo(top, QPoint(0, 0)) : pos();
    QRectF bounds{QPointF(origin), QSizeF(size())};
    dwell_.update([&](Dwell& d, ui_kit::UpdateContext<Dwell>&) { d.bounds = bounds; });
}

void NavTreeView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    record_bounds();
}

void NavTreeView::moveEvent(QMoveEvent* event) {
    View::moveEvent(event);
    record_bounds();
}

void NavTreeView::focusInEvent(QFocusEvent* event) {
    View::focusInEvent(event);
    rows_->update();
}

void NavTreeView::focusOutEvent(QFocusEvent* event) {
    View::focusOutEvent(event);
    rows_->update();
}

bool NavTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rows_ && event->type() == QEvent::Leave)
        delegate_->leave();
    return View::eventFilter(watched, event);
}

void NavTreeView::drag_moved(const drag::DragItems& items, QPointF point) {
    if (!value_.drop_target)
        return;
    std::optional<std::size_t> index = rows_->index_at(rows_->mapFrom(this, point));
    const auto& entries = entity().read().entries();
    if (!index || *index >= entries.size()) {
        // Below the last row nothing takes the drop; the dwell keeps its row until the pointer
        // leaves the tree.
        kit::DragController::instance().set_cursor(Qt::ForbiddenCursor);
        if (delegate_->drop_row_) {
            delegate_->drop_row_.reset();
            rows_->update();
        }
        return;
    }
    const kit::TreeEntry& entry = entries[*index];
    const NavDropTarget& target = *value_.drop_target;
    bool allowed = target.can_drop && *target.can_drop && (*target.can_drop)(entry.id, items);
    bool copy = (kit::DragController::instance().modifiers() & Qt::ControlModifier) &&
                std::ranges::find(value_.copy_kinds, items.kind) != value_.copy_kinds.end();
    Qt::CursorShape shape =
        !allowed ? Qt::ForbiddenCursor : (copy ? Qt::DragCopyCursor : Qt::ArrowCursor);
    kit::DragController::instance().set_cursor(shape);
    std::optional<std::size_t> highlight = allowed ? index : std::nullopt;
    if (delegate_->drop_row_ != highlight) {
        delegate_->drop_row_ = highlight;
        rows_->update();
    }
    if (dwell_.read().hovered == entry.id)
        return;
    ui_kit::Task task;
    if (entry.has_children && !entry.expanded) {
        task = wait_on(clock_, dwell_ms,
                       [dwell = dwell_.downgrade(), tree = entity().downgrade(), id = entry.id] {
                           auto d = dwell.upgrade();
                           auto t = tree.upgrade();
                           if (!d || !t || d->read().hovered != id)
                               return;
                           t->update([&](kit::TreeState& s, Context& ctx) {
                               if (auto i = s.index_of(id); i && !s.entries()[*i].expanded)
                                   s.toggle_entry(*i, ctx);
                           });
                       });
    }
    dwell_.update([&](Dwell& d, ui_kit::UpdateContext<Dwell>&) {
        d.hovered = entry.id;
        d.task = std::move(task);
    });
}

void NavTreeView::drag_left() {
    dwell_.update([](Dwell& d, ui_kit::UpdateContext<Dwell>&) {
        d.hovered.reset();
        d.task = ui_kit::Task();
    });
    kit::DragController::instance().set_cursor(Qt::ArrowCursor);
    if (delegate_->drop_row_) {
        delegate_->drop_row_.reset();
        rows_->update();
    }
}

void NavTreeView::dropped(const drag::DragItems& items, QPointF point) {
    if (!value_.drop_target)
        return;
    std::optional<std::size_t> index = rows_->index_at(rows_->mapFrom(this, point));
    const auto& entries = entity().read().entries();
    if (!index || *index >= entries.size())
        return;
    std::string id = entries[*index].id;
    const NavDropTarget& target = *value_.drop_target;
    if (!target.can_drop || !*target.can_drop || !(*target.can_drop)(id, items))
        return;
    if (target.on_drop && *target.on_drop)
        (*target.on_drop)(id, items, window());
}

void NavTreeView::keyPressEvent(QKeyEvent* event) {
    std::optional<QPoint> at;
    if (value_.context_menu && is_context_menu_key(event->key(), event->modifiers()))
        at = context_menu_point(entity().read(), dwell_.read(), value_.row_height);
    if (!at) {
        View::keyPressEvent(event);
        return;
    }
    event->accept();
    click_secondary_later(window(), *at);
}

void NavTreeView::open_context_menu(const std::string& id, QPoint local) {
    if (!value_.context_menu || !*value_.context_menu)
        return;
    kit::Menu menu(window());
    (*value_.context_menu)(id, menu);
    if (menu.item_count() == 0)
        return;
    kit::popup_menu(menu, mapToGlobal(local), this);
}

} // namespace ostrel_ui::nav_tree
