#pragma once

// A task row as the grouped list paints it: the completion toggle, the title over the line of
// short facts, the repeat and priority marks and the importance toggle, in that order from the
// start edge. The grouped list is one painted widget, so a row is a value laid out per paint from
// the module's row model; its parts carry element ids ("task-done-" and the task id, …), and
// presses and tooltips over the list are routed to them by `attach_task_rows`. The painter keeps
// no state and holds the module only weakly: a row of a gone module, or of a task no longer in
// the visible groups, is the empty element.

#include "ostrel_tasks_ui/task_row.hpp"
#include "ostrel_tasks_ui/tasks_module.hpp"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <optional>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/element_id.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/theme.hpp>
#include <vector>

class QPainter;

namespace ostrel_ui::grouped_list {
class GroupedList;
}

namespace ostrel_tasks_ui::task_row {

enum class RowPart : std::uint8_t { Done, Repeat, Priority, Star };

// An icon of the row: a toggle (Done, Star) or a mark (Repeat, Priority).
struct RowIcon {
    RowPart part = RowPart::Done;
    ui_kit::ElementId id{"task-done"};
    ostrel_ui::icons::AppIcon icon = ostrel_ui::icons::AppIcon::Circle;
    ui_kit::Rgba color;
    std::string tooltip;
    QRectF rect;          // what a press hits, in the row's painter coordinates
    QRectF icon_rect;     // where the icon is drawn
    bool on = false;      // toggles: the state they show
    bool enabled = false; // toggles: whether a press acts
};

// One stretch of the meta line: an item or a separator.
struct MetaRun {
    std::string text;
    ui_kit::Rgba color;
    int weight = 400;
    friend bool operator==(const MetaRun&, const MetaRun&) = default;
};

struct TaskRowElement {
    std::string task_id;        // empty for the empty element
    std::vector<RowIcon> icons; // in the row's order: Done, [Repeat], [Priority], Star
    std::string title;          // elided to its rectangle
    ui_kit::Rgba title_color;
    bool title_struck = false;
    QRectF title_rect;
    QFont title_font;
    std::vector<MetaRun> meta; // none: the title line only
    QRectF meta_rect;
    QFont meta_font;
    bool right_to_left = false;

    bool empty() const { return task_id.empty(); }
    const RowIcon* icon(RowPart part) const;
    // The icon under `point`, if any.
    const RowIcon* icon_at(QPointF point) const;
};

// The row model of a visible task, as the list shows it now; none when the task is not in the
// visible groups.
std::optional<TaskRowModel> row_model(const module::TasksModule& module, std::string_view id);

// The row element for the task `id`, laid out in `paint.rect` with the font and direction of
// `paint.widget`.
TaskRowElement render_task_row(std::string_view id, const ui_kit::Weak<module::TasksModule>& module,
                               const ostrel_ui::grouped_list::ItemPaint& paint);
// The same for a model at hand.
TaskRowElement render_task_row(const TaskRowModel& model,
                               const ostrel_ui::grouped_list::ItemPaint& paint);

void paint_task_row(QPainter& painter, const TaskRowElement& row);

// A press on an enabled toggle: the completion toggle completes or reopens the task, the star
// asks for the opposite of the importance it shows. True when the press was one of these.
bool press_task_row(const TaskRowElement& row, QPointF point,
                    const ui_kit::Weak<module::TasksModule>& module);

// The grouped list's item renderer for task rows.
ostrel_ui::grouped_list::ItemRenderer row_renderer(ui_kit::Weak<module::TasksModule> module);

// Makes `list` paint its items as task rows of `module` and routes left presses on a row's
// enabled toggles to the module (the row's selection stays as it was) and tooltips over its
// icons to their texts. Lasts as long as the list.
void attach_task_rows(ostrel_ui::grouped_list::GroupedList& list,
                      ui_kit::Weak<module::TasksModule> module);

} // namespace ostrel_tasks_ui::task_row
