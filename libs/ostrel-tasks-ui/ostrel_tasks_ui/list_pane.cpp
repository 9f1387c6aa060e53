#include "ostrel_tasks_ui/list_pane.hpp"

#include "ostrel_tasks_ui/texts.hpp"

#include <algorithm>
#include <ostrel_calendar_model/time.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <variant>

namespace ostrel_tasks_ui::list_pane {

namespace {

namespace time = ostrel_calendar_model::time;
using ostrel_caldav_tasks::Completed;
using ostrel_caldav_tasks::Instant;
using ostrel_caldav_tasks::TaskPriority;

constexpr Date kLastDate{9999, 12, 31};

Date plus_days(Date d, std::int64_t days) {
    return time::add_days(d, days).value_or(kLastDate);
}

// Higher priority first.
std::strong_ordering by_priority(const Task& a, const Task& b) {
    return static_cast<int>(b.priority) <=> static_cast<int>(a.priority);
}

// A due date before none, earlier dates first.
std::strong_ordering by_due(const Task& a, const Task& b) {
    if (a.due && b.due)
        return *a.due <=> *b.due;
    if (a.due)
        return std::strong_ordering::less;
    if (b.due)
        return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

Instant completed_at(const Task& t) {
    const auto* c = std::get_if<Completed>(&t.status);
    return c ? c->at : Instant{};
}

} // namespace

std::string_view group_id(GroupKind kind) {
    static constexpr std::array<std::string_view, 9> ids = {"overdue",   "today",     "tomorrow",
                                                            "this-week", "next-week", "later",
                                                            "no-date",   "all",       "completed"};
    return ids[static_cast<std::size_t>(kind)];
}

std::string_view group_title_key(GroupKind kind) {
    static constexpr std::array<std::string_view, 9> keys = {
        "tasks-list-bucket-overdue",   "tasks-list-bucket-today",     "tasks-list-bucket-tomorrow",
        "tasks-list-bucket-this-week", "tasks-list-bucket-next-week", "tasks-list-bucket-later",
        "tasks-list-bucket-no-date",   "tasks-list-group-all",        "tasks-list-group-completed"};
    return keys[static_cast<std::size_t>(kind)];
}

ListRole role_of(const TaskList& list) {
    if (!list.removable)
        return ListRole::Default;
    return list.writable ? ListRole::Own : ListRole::Shared;
}

bool matches_view(SmartView view, const Task& task, Date today) {
    switch (view) {
    case SmartView::MyDay:
        return task.due && (task.is_completed() ? *task.due == today : *task.due <= today);
    case SmartView::Important:
        return task.important;
    case SmartView::Planned:
        return task.due.has_value();
    case SmartView::All:
        return true;
    case SmartView::Completed:
        return task.is_completed();
    }
    return false;
}

Date week_start(Date date, std::uint8_t first_weekday) {
    const auto monday_based = time::weekday(date); // Monday 0
    if (!monday_based)
        return date;
    const int iso = *monday_based + 1;
    const int back = ((iso - int{first_weekday}) % 7 + 7) % 7;
    return time::add_days(date, -back).value_or(date);
}

GroupKind due_bucket(std::optional<Date> due, Date today, std::uint8_t first_weekday) {
    if (!due)
        return GroupKind::NoDate;
    if (*due < today)
        return GroupKind::Overdue;
    if (*due == today)
        return GroupKind::Today;
    if (today != kLastDate && *due == plus_days(today, 1))
        return GroupKind::Tomorrow;
    const Date week = week_start(today, first_weekday);
    if (*due < plus_days(week, 7))
        return GroupKind::ThisWeek;
    if (*due < plus_days(week, 14))
        return GroupKind::NextWeek;
    return GroupKind::Later;
}

std::strong_ordering compare_titles(std::string_view a, std::string_view b) {
    if (const auto by_key = title_key(a) <=> title_key(b); by_key != 0)
        return by_key;
    return a <=> b;
}

std::strong_ordering compare_tasks(const Task& a, const Task& b, SortOrder order) {
    std::strong_ordering first = std::strong_ordering::equal;
    switch (order) {
    case SortOrder::Due:
        first = by_due(a, b);
        if (first == 0)
            first = by_priority(a, b);
        break;
    case SortOrder::Priority:
        first = by_priority(a, b);
        if (first == 0)
            first = by_due(a, b);
        break;
    case SortOrder::Title:
        break;
    case SortOrder::Created:
        first = b.created <=> a.created; // latest first
        break;
    }
    if (first != 0)
        return first;
    if (const auto titles = compare_titles(a.title, b.title); titles != 0)
        return titles;
    return a.href <=> b.href;
}

void sort_tasks(std::vector<Task>& tasks, SortOrder order) {
    std::ranges::stable_sort(
        tasks, [order](const Task& a, const Task& b) { return compare_tasks(a, b, order) < 0; });
}

std::vector<TaskGroup> visible_groups(const TaskStore& store, const NavSelection& nav,
                                      std::string_view search, bool group_flat, bool show_completed,
                                      SortOrder order, Date today, std::uint8_t first_weekday) {
    const std::string_view query = ostrel_core::text::trim(search);
    const auto* view = std::get_if<module::nav::View>(&nav);
    std::vector<Task> tasks;
    if (!query.empty()) {
        tasks = store.search(query);
    } else if (view) {
        tasks = store.all_tasks();
        std::erase_if(tasks, [&](const Task& t) { return !matches_view(view->view, t, today); });
    } else {
        tasks = store.tasks(std::get<module::nav::List>(nav).id);
    }

    std::vector<Task> open, completed;
    for (Task& t : tasks)
        (t.is_completed() ? completed : open).push_back(std::move(t));
    sort_tasks(open, order);

    std::vector<TaskGroup> groups;
    if (group_flat) {
        groups.push_back({GroupKind::All, std::move(open)});
    } else {
        std::array<std::vector<Task>, 7> buckets;
        for (Task& t : open)
            buckets[static_cast<std::size_t>(due_bucket(t.due, today, first_weekday))].push_back(
                std::move(t));
        for (std::size_t i = 0; i < buckets.size(); ++i)
            groups.push_back({static_cast<GroupKind>(i), std::move(buckets[i])});
    }
    const bool completed_view = query.empty() && view && view->view == SmartView::Completed;
    if (show_completed || completed_view) {
        std::ranges::stable_sort(completed, [](const Task& a, const Task& b) {
            const Instant at_a = completed_at(a), at_b = completed_at(b);
            if (at_a != at_b)
                return at_a > at_b;
            return a.href < b.href;
        });
        groups.push_back({GroupKind::Completed, std::move(completed)});
    }
    std::erase_if(groups, [](const TaskGroup& g) { return g.tasks.empty(); });
    return groups;
}

NavModel nav_model(const TaskStore& store, Date today) {
    const std::vector<Task> all = store.all_tasks();
    NavModel model;
    for (std::size_t i = 0; i < module::smart_views.size(); ++i) {
        const SmartView view = module::smart_views[i];
        model.views[i] = {view,
                          static_cast<std::size_t>(std::ranges::count_if(all, [&](const Task& t) {
                              return view == SmartView::Completed
                                         ? t.is_completed()
                                         : !t.is_completed() && matches_view(view, t, today);
                          }))};
    }
    for (const TaskList& list : store.lists()) {
        const auto open = std::ranges::count_if(
            all, [&](const Task& t) { return !t.is_completed() && t.list == list.href; });
        const ListRole role = role_of(list);
        (role == ListRole::Shared ? model.shared : model.own)
            .push_back({list, role, static_cast<std::size_t>(open)});
    }
    return model;
}

std::string status_text(std::size_t open, std::size_t completed) {
    const std::string open_text =
        ostrel_i18n::tr_args("tasks-list-status-open", {{"count", texts::count_arg(open)}});
    return ostrel_i18n::tr_args("tasks-list-status",
                                {{"open", open_text}, {"completed", texts::count_arg(completed)}});
}

std::string status_text(const std::vector<TaskGroup>& groups) {
    std::size_t open = 0, completed = 0;
    for (const TaskGroup& g : groups)
        (g.kind == GroupKind::Completed ? completed : open) += g.tasks.size();
    return status_text(open, completed);
}

} // namespace ostrel_tasks_ui::list_pane
