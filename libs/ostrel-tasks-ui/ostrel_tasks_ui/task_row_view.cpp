/*
 * Lays out, paints and handles input for task rows in a grouped list. A row is computed as a
 * TaskRowElement, with its boxes, fonts, colours and elided title, from the model and the item's
 * rectangle; paint_task_row then only draws it. Painting and input both build the element through
 * render_task_row, so a press or tooltip is tested against the same boxes that are drawn.
 * attach_task_rows connects both to a list. The module is held weakly, and a row whose module or
 * task is gone comes out empty and is skipped.
 */
#include "ostrel_tasks_ui/task_row_view.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <ostrel_caldav_tasks/task.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>

namespace ostrel_tasks_ui::task_row {

namespace {

namespace kit = ui_kit::widgets;
namespace gl = ostrel_ui::grouped_list;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;
using ostrel_ui::icons::AppIcon;

// Stays fractional for layout; only font sizes are rounded.
double px(double px16) {
    return kit::Metrics::scaled(px16);
}

ui_kit::Rgba theme_color(std::string_view name) {
    return ui_kit::App::current().theme().color(name);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Sizes for a rem of 16 px.
constexpr double kPad = 8;         // between the row's edge and a toggle's box
constexpr double kToggle = 32;     // a toggle's box
constexpr double kToggleIcon = 20; // its icon
constexpr double kMark = 24;       // a mark's box
constexpr double kMarkIcon = 16;   // its icon
constexpr double kGap = 8;         // between the texts and their neighbours
constexpr double kTitleSize = 14;  // title font, px
constexpr double kMetaSize = 12;   // meta line font, px
constexpr double kLineGap = 2;     // between the title and the meta line

// Takes the left edge but the vertical centre, so boxes of different sizes line up on the row's
// middle.
QRectF square(double left, double centre_y, double side) {
    return {left, centre_y - side / 2, side, side};
}

QRectF centred(const QRectF& box, double side) {
    return {box.center().x() - side / 2, box.center().y() - side / 2, side, side};
}

// Mirrors `r` inside `row` for a right-to-left layout.
QRectF mirrored(const QRectF& r, const QRectF& row) {
    // In a row from 0 to 200, a box from 8 to 40 moves to 160 to 192: its distance from one edge
    // becomes that from the other.
    return {row.left() + row.right() - r.right(), r.top(), r.width(), r.height()};
}

QFont sized(QFont font, double pixels, int weight) {
    // Kept at 1 or more, because QFont rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(px(pixels)))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The prefix with the task id keeps the ids of different icons and rows apart. The box takes the
// presses, while the smaller icon rectangle centred in it is what gets drawn.
RowIcon toggle(RowPart part, std::string_view prefix, const std::string& task_id, AppIcon off,
               AppIcon on_icon, bool on, bool enabled, std::string tooltip, QRectF box) {
    RowIcon icon;
    icon.part = part;
    icon.id = ui_kit::ElementId(prefix, task_id);
    icon.icon = on ? on_icon : off;
    // As the shared icon toggle draws it: muted while off, the link colour while on.
    icon.color = theme_color(on ? "link.foreground" : "muted.foreground");
    icon.tooltip = std::move(tooltip);
    icon.rect = box;
    icon.icon_rect = centred(box, px(kToggleIcon));
    icon.on = on;
    icon.enabled = enabled;
    return icon;
}

// A mark only informs. It sets neither `on` nor `enabled`, and press_task_row turns it away by its
// part.
RowIcon mark(RowPart part, std::string_view prefix, const std::string& task_id, AppIcon glyph,
             ui_kit::Rgba color, std::string tooltip, QRectF box) {
    RowIcon icon;
    icon.part = part;
    icon.id = ui_kit::ElementId(prefix, task_id);
    icon.icon = glyph;
    icon.color = color;
    icon.tooltip = std::move(tooltip);
    icon.rect = box;
    icon.icon_rect = centred(box, px(kMarkIcon));
    return icon;
}

} // namespace

// Null when the row does not have that part, as with the repeat mark of a task that does not
// recur. The pointer leads into this element's icons.
const RowIcon* TaskRowElement::icon(RowPart part) const {
    const auto it = std::ranges::find(icons, part, &RowIcon::part);
    return it == icons.end() ? nullptr : &*it;
}

// Tests the full box, so a press beside the drawn glyph still counts. In a row so narrow that
// boxes overlap, the icon added first wins.
const RowIcon* TaskRowElement::icon_at(QPointF point) const {
    const auto it =
        std::ranges::find_if(icons, [&](const RowIcon& icon) { return icon.rect.contains(point); });
    return it == icons.end() ? nullptr : &*it;
}

// Builds the model of a single row from the module's present state, by the same rules as
// row_models. It gives nothing for an id that is not in the groups.
std::optional<TaskRowModel> row_model(const module::TasksModule& module, std::string_view id) {
    const auto position = module.position_of(id);
    if (!position || position->group >= module.groups().size())
        return std::nullopt;
    const auto& tasks = module.groups()[position->group].tasks;
    // The position is checked against the groups before use and the id compared, so a position
    // that no longer fits cannot show another task's data.
    if (position->index >= tasks.size() || tasks[position->index]->href != id)
        return std::nullopt;
    const Task& task = tasks[position->index];
    const auto& lists = module.lists();
    const auto list = std::ranges::find(lists, task.list, &TaskList::href);
    // Rows of several lists name their list, as the list's row models do.
    const bool several_lists =
        module.searching() || std::holds_alternative<module::nav::View>(module.nav());
    std::optional<std::string_view> name;
    if (list != lists.end() && several_lists)
        name = list->name;
    return TaskRowModel::build(task, name, list != lists.end() && list->writable, module.today(),
                               module.dates());
}

TaskRowElement render_task_row(std::string_view id, const ui_kit::Weak<module::TasksModule>& module,
                               const gl::ItemPaint& paint) {
    // An empty element stands for a missing module or task; the painting and input code test for
    // that.
    const auto handle = module.upgrade();
    if (!handle)
        return {};
    const auto model = row_model(handle->read(), id);
    if (!model)
        return {};
    return render_task_row(*model, paint);
}

// Works out the whole geometry in left-to-right terms, fills in texts and icons, and mirrors the
// rectangles as the last step. Without a widget it assumes left to right and the default font.
TaskRowElement render_task_row(const TaskRowModel& model, const gl::ItemPaint& paint) {
    TaskRowElement row;
    row.task_id = model.id;
    if (row.task_id.empty())
        return row;
    const QRectF r = paint.rect;
    row.right_to_left = paint.widget && paint.widget->layoutDirection() == Qt::RightToLeft;
    const QFont base = paint.widget ? paint.widget->font() : QFont();
    const double cy = r.center().y();

    // Laid out from the start edge as if left to right; mirrored below.
    const QRectF done_box = square(r.left() + px(kPad), cy, px(kToggle));
    const QRectF star_box = square(r.right() - px(kPad) - px(kToggle), cy, px(kToggle));
    // `end` is the right limit of the free space and moves left with each mark. At scale 1 in a
    // row from 0 to 400, the star starts at 360, priority at 336 and repeat at 312. The text
    // starts at 48, so its width is 312 - 8 - 48 = 256.
    double end = star_box.left();
    std::optional<QRectF> priority_box;
    std::optional<QRectF> repeat_box;
    if (model.priority != 1) {
        priority_box = square(end - px(kMark), cy, px(kMark));
        end = priority_box->left();
    }
    if (model.recurring) {
        repeat_box = square(end - px(kMark), cy, px(kMark));
        end = repeat_box->left();
    }
    const double text_left = done_box.right() + px(kGap);
    // In a very narrow row the difference goes negative; zero keeps the rectangles valid.
    const double text_width = std::max(0.0, end - px(kGap) - text_left);

    row.title_font = sized(base, kTitleSize, 400);
    row.meta_font = sized(base, kMetaSize, 400);
    const QFontMetricsF title_metrics(row.title_font);
    const QFontMetricsF meta_metrics(row.meta_font);
    const bool has_meta = !model.meta.empty();
    // Title and meta line are centred as one block, so a row without facts has its title alone in
    // the middle.
    const double block =
        title_metrics.height() + (has_meta ? px(kLineGap) + meta_metrics.height() : 0);
    const double top = cy - block / 2;
    row.title_rect = QRectF(text_left, top, text_width, title_metrics.height());
    if (has_meta)
        row.meta_rect = QRectF(text_left, row.title_rect.bottom() + px(kLineGap), text_width,
                               meta_metrics.height());

    // Holds the title as shown, perhaps shortened with an ellipsis; the full text stays in the
    // model.
    row.title = title_metrics.elidedText(q(model.title), Qt::ElideRight, text_width).toStdString();
    row.title_struck = model.completed;
    row.title_color = theme_color(model.completed ? "muted.foreground" : "foreground");

    const ui_kit::Rgba muted = theme_color("muted.foreground");
    const ui_kit::Rgba danger = theme_color("danger.background");
    const std::string separator = " " + tr("tasks-list-meta-separator") + " ";
    for (const MetaItem& item : model.meta) {
        // The separator is a run of its own in the muted colour, so an overdue date's colour and
        // weight do not spread to it.
        if (!row.meta.empty())
            row.meta.push_back({separator, muted, 400});
        row.meta.push_back(
            {item.text, item.tone == MetaTone::Danger ? danger : muted, int(item.weight)});
    }

    // Icons are added in their order from the row's start to its end: done, repeat, priority,
    // star.
    row.icons.push_back(toggle(
        RowPart::Done, "task-done", model.id, AppIcon::Circle, AppIcon::CircleCheckFilled,
        model.completed, model.writable,
        tr(model.completed ? "tasks-list-mark-open" : "tasks-list-mark-completed"), done_box));
    if (repeat_box)
        row.icons.push_back(mark(RowPart::Repeat, "task-repeat", model.id, AppIcon::Repeat, muted,
                                 tr("tasks-list-recurring"), *repeat_box));
    if (priority_box) {
        // Only 0 and 2 are expected here, as a normal priority of 1 gets no box.
        const bool high = model.priority > 1;
        row.icons.push_back(mark(
            RowPart::Priority, "task-priority", model.id,
            high ? AppIcon::ChevronsUp : AppIcon::ArrowDown, high ? danger : muted,
            tr_args(
                "tasks-list-priority-hint",
                {{"priority", tr(high ? "tasks-list-priority-high" : "tasks-list-priority-low")}}),
            *priority_box));
    }
    row.icons.push_back(
        toggle(RowPart::Star, "task-star", model.id, AppIcon::Star, AppIcon::StarFilled,
               model.important, model.writable,
               tr(model.important ? "tasks-list-unmark-important" : "tasks-list-mark-important"),
               star_box));

    // Must follow all the layout above. Only the rectangles are flipped; paint_task_row aligns the
    // text to the right by the same flag.
    if (row.right_to_left) {
        for (RowIcon& icon : row.icons) {
            icon.rect = mirrored(icon.rect, r);
            icon.icon_rect = mirrored(icon.icon_rect, r);
        }
        row.title_rect = mirrored(row.title_rect, r);
        row.meta_rect = mirrored(row.meta_rect, r);
    }
    return row;
}

// Draws from the element alone, without reading the module. The painter's state is saved and
// restored, because the list goes on using the same painter.
void paint_task_row(QPainter& painter, const TaskRowElement& row) {
    if (row.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Icons are rendered for the target's pixel ratio, so they stay sharp on high-density screens.
    const double ratio = kit::Icons::ratio_of(painter);
    for (const RowIcon& icon : row.icons) {
        QColor color = kit::qcolor(icon.color);
        const bool toggle = icon.part == RowPart::Done || icon.part == RowPart::Star;
        // A toggle in a read-only list is drawn at half its opacity, 0.8 becoming 0.4; marks keep
        // their full colour.
        if (toggle && !icon.enabled)
            color.setAlphaF(color.alphaF() * 0.5);
        const QPixmap pixmap = kit::Icons::pixmap(ostrel_ui::icons::asset_str(icon.icon),
                                                  icon.icon_rect.width(), color, ratio);
        // The source rectangle is in the pixmap's own pixels and the target in logical units,
        // which may differ by the pixel ratio.
        painter.drawPixmap(icon.icon_rect, pixmap, QRectF(pixmap.rect()));
    }

    const Qt::Alignment start = row.right_to_left ? Qt::AlignRight : Qt::AlignLeft;
    const int flags = int(start | Qt::AlignVCenter | Qt::TextSingleLine);
    QFont title_font = row.title_font;
    title_font.setStrikeOut(row.title_struck);
    painter.setFont(title_font);
    painter.setPen(kit::qcolor(row.title_color));
    painter.drawText(row.title_rect, flags, q(row.title));

    if (!row.meta.empty()) {
        // Runs one after the other from the start edge; what does not fit ends in an ellipsis.
        double used = 0;
        // With a width of 100 and a first run 60 wide, the next run starts 60 from the start edge
        // and has 40 left.
        const double width = row.meta_rect.width();
        for (const MetaRun& run : row.meta) {
            QFont font = row.meta_font;
            // The weight is set before measuring, since bolder text is wider and would otherwise
            // overlap the next run.
            font.setWeight(QFont::Weight(run.weight));
            const QFontMetricsF metrics(font);
            const double left_over = width - used;
            if (left_over <= 0)
                break;
            const QString text = metrics.elidedText(q(run.text), Qt::ElideRight, left_over);
            const double advance = metrics.horizontalAdvance(text);
            // Only the start edge moves inwards: the right edge in a right-to-left row, the left
            // edge otherwise.
            QRectF box = row.meta_rect;
            if (row.right_to_left)
                box.setRight(row.meta_rect.right() - used);
            else
                box.setLeft(row.meta_rect.left() + used);
            painter.setFont(font);
            painter.setPen(kit::qcolor(run.color));
            painter.drawText(box, flags, text);
            used += advance;
            // A shortened run ends the line, even if the ellipsis left a few pixels that a later
            // run could take.
            if (text != q(run.text))
                break;
        }
    }
    painter.restore();
}

// Returns whether the press was taken. Marks, disabled toggles and the space between icons give
// false, which leaves the press to the list's own handling.
bool press_task_row(const TaskRowElement& row, QPointF point,
                    const ui_kit::Weak<module::TasksModule>& module) {
    const RowIcon* icon = row.icon_at(point);
    if (!icon || !icon->enabled || (icon->part != RowPart::Done && icon->part != RowPart::Star))
        return false;
    const auto handle = module.upgrade();
    // The press did hit a toggle, so it still counts as taken and does not fall through to select
    // the row.
    if (!handle)
        return true;
    // Copied before the update, so the change works on its own values rather than on the row.
    const std::string id = row.task_id;
    const bool important = !icon->on;
    const RowPart part = icon->part;
    handle->update([&](module::TasksModule& m, module::TasksModule::Ctx& ctx) {
        // Completion is toggled by the module from its own state, while importance is set outright
        // to the opposite of what the row showed.
        if (part == RowPart::Done)
            m.toggle_completed(id, ctx);
        else
            m.apply_edit(id, commands::edit::SetImportant{important}, ctx);
    });
    return true;
}

// Builds the row from the module at each paint, so there is no cached element to keep up to date.
gl::ItemRenderer row_renderer(ui_kit::Weak<module::TasksModule> module) {
    return [module = std::move(module)](QPainter& painter, const gl::GroupedItem& item,
                                        const gl::ItemPaint& paint) {
        paint_task_row(painter, render_task_row(item.id.view(), module, paint));
    };
}

namespace {

// Presses and tooltips over the list's rows, before the list's own handling.
class RowInput final : public QObject {
public:
    // Being a child of the rows widget, the filter is deleted with it. The list is held by
    // reference and must live as long as the filter receives events.
    RowInput(gl::GroupedList& list, ui_kit::Weak<module::TasksModule> module)
        : QObject(list.rows()), list_(list), module_(std::move(module)) {}

    // Returning true stops the event here; false passes it on to the rows widget.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Qt reports the second press of a quick pair as a double click. Without that type,
        // toggling twice in a row would send the second press to the list.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            const auto row = row_at(mouse->position());
            // Taken here, the press neither selects the row nor opens it.
            return row && press_task_row(*row, mouse->position(), module_);
        }
        if (type == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const auto row = row_at(help->pos());
            const RowIcon* icon = row ? row->icon_at(help->pos()) : nullptr;
            // Without an icon or text under the pointer, the rows widget gets to handle the
            // tooltip request itself.
            if (!icon || icon->tooltip.empty())
                return false;
            // Qt hides it once the pointer leaves the icon.
            QToolTip::showText(help->globalPos(), kit::hover_text(q(icon->tooltip)), list_.rows(),
                               icon->rect.toAlignedRect());
            return true;
        }
        return false;
    }

private:
    // Rebuilds the element under the point with the rectangle the list gives for that row. Nothing
    // is returned below the last row, over a row that is not an item, or for a task that is gone.
    std::optional<TaskRowElement> row_at(QPointF point) const {
        kit::VirtualList* rows = list_.rows();
        const auto index = rows->index_at(point);
        const gl::GroupedListState& state = list_.entity().read();
        // The index comes from the widget and the rows from the state, so it is checked against
        // the state before use; the item index gets the same check below.
        if (!index || *index >= state.rows.size())
            return std::nullopt;
        const gl::Row& row = state.rows[*index];
        if (row.kind != gl::Row::Kind::Item || row.index >= state.items.size())
            return std::nullopt;
        const gl::ItemPaint paint{rows->item_rect(*index), state.selected == row.index,
                                  float(rows->item_rect(*index).height()), rows};
        TaskRowElement element = render_task_row(state.items[row.index].id.view(), module_, paint);
        if (element.empty())
            return std::nullopt;
        return element;
    }

    gl::GroupedList& list_;
    ui_kit::Weak<module::TasksModule> module_;
};

} // namespace

// Call once per list, as a further call would install one more filter. The renderer takes a copy
// of the weak reference, which has to happen before the original is moved into the filter.
void attach_task_rows(gl::GroupedList& list, ui_kit::Weak<module::TasksModule> module) {
    auto renderer = std::make_shared<const gl::ItemRenderer>(row_renderer(module));
    list.entity().update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
        s.render_item = std::move(renderer);
        // Tells the list that its state changed, so that it can redraw with the new renderer.
        ctx.notify();
    });
    list.rows()->installEventFilter(new RowInput(list, std::move(module)));
}

} // namespace ostrel_tasks_ui::task_row
