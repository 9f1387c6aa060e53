/*
 * Computes what the task list and the navigation show, without touching widgets. `visible_groups`
 * reads shared tasks from the store, filters them by view or search, sorts small `Placed` records
 * and spreads them over the due buckets; `status_text` then counts the resulting groups.
 * `nav_model` counts open and completed tasks through the same `matches_view` rule. Results hold
 * only for the `today` they were given, so a new day needs a new call.
 */
#include "ostrel_tasks_ui/list_pane.hpp"

#include "ostrel_tasks_ui/texts.hpp"

#include <algorithm>
#include <limits>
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

// Meant for steps forward: a day the calendar cannot represent becomes `kLastDate`.
Date plus_days(Date d, std::int64_t days) {
    return time::add_days(d, days).value_or(kLastDate);
}

Instant completed_at(const Task& t) {
    const auto* c = std::get_if<Completed>(&t.status);
    return c ? c->at : Instant{};
}

} // namespace

std::string_view group_id(GroupKind kind) {
    // Indexed by the enum's value, so the entries must keep the order of `GroupKind`, as must
    // those in `group_title_key`.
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
    // Tested before `writable`, so a list that can't be removed is `Default` even when it is
    // read-only.
    if (!list.removable)
        return ListRole::Default;
    return list.writable ? ListRole::Own : ListRole::Shared;
}

bool matches_view(SmartView view, const Task& task, Date today) {
    switch (view) {
    case SmartView::MyDay:
        // Open tasks stay in this view once their date has passed, while completed ones show only
        // if due today. A task without a due date never matches.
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
    // `%` keeps the sign in C++, hence the added 7. With weeks starting on Sunday (7), a Wednesday
    // (3) gives -4, then 3 days back.
    const int back = ((iso - int{first_weekday}) % 7 + 7) % 7;
    return time::add_days(date, -back).value_or(date);
}

// The week bounds are exclusive ends. For Wednesday 2024-05-15 and weeks from Monday, `next_week_`
// is May 20 and `after_` is May 27. On the last date there is no tomorrow, since the clamped step
// would yield today again.
DueBuckets::DueBuckets(Date today, std::uint8_t first_weekday)
    : today_(today),
      tomorrow_(today != kLastDate ? std::optional(plus_days(today, 1)) : std::nullopt),
      next_week_(plus_days(week_start(today, first_weekday), 7)),
      after_(plus_days(week_start(today, first_weekday), 14)) {}

GroupKind DueBuckets::of(std::optional<Date> due) const {
    if (!due)
        return GroupKind::NoDate;
    if (*due < today_)
        return GroupKind::Overdue;
    if (*due == today_)
        return GroupKind::Today;
    // Must come before the week tests: on a Sunday in weeks from Monday, tomorrow already lies in
    // next week but belongs here.
    if (tomorrow_ && *due == *tomorrow_)
        return GroupKind::Tomorrow;
    if (*due < next_week_)
        return GroupKind::ThisWeek;
    if (*due < after_)
        return GroupKind::NextWeek;
    return GroupKind::Later;
}

ShownTask::ShownTask(Task task) {
    // The key is built before `task` is moved from, while its title is still intact.
    std::string key = title_key(task.title);
    task_ = std::make_shared<const ostrel_caldav_tasks::store::KeyedTask>(
        ostrel_caldav_tasks::store::KeyedTask{std::move(task), std::move(key)});
}

namespace {

using ostrel_caldav_tasks::store::KeyedTask;
using ostrel_caldav_tasks::store::SharedTask;

// An open task's place in the order: what the sort order compares first, taken out of the task
// once, and the first eight bytes of the title key the store keeps, so that sorting compares
// small records side by side and reads the task itself only when these tie.
struct Placed {
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::uint64_t head = 0;
    std::optional<Date> due;
    // Points into the `tasks` vector of `visible_groups`, which must not grow or shrink while
    // records exist.
    SharedTask* task = nullptr;
};

// Earlier dates first, none last.
std::int64_t due_rank(const std::optional<Date>& due) {
    if (!due)
        return std::numeric_limits<std::int64_t>::max();
    // Month fits below 16 and day below 32, so the number sorts like the date: 2024-05-15 gives
    // 1036463 and 2024-06-01 gives 1036481.
    return (std::int64_t{due->year} * 16 + due->month) * 32 + due->day;
}

Placed placed(SharedTask& shared, SortOrder order) {
    const Task& t = shared->task;
    const std::int64_t priority = 2 - static_cast<std::int64_t>(t.priority); // higher first
    Placed p;
    p.due = t.due;
    p.task = &shared;
    switch (order) {
    case SortOrder::Due:
        p.first = due_rank(t.due);
        p.second = priority;
        break;
    case SortOrder::Priority:
        p.first = priority;
        p.second = due_rank(t.due);
        break;
    case SortOrder::Title:
        // Both numbers stay 0 for each task, so the title decides at once.
        break;
    case SortOrder::Created: // latest first; the complement turns the order without overflow
        // Seconds 100 and 200 become -101 and -201, which puts the later one first.
        p.first = ~t.created.seconds;
        p.second = ~static_cast<std::int64_t>(t.created.nanoseconds);
        break;
    }
    // Bytes past the end count as 0, which orders a key before a longer one it begins.
    const std::string& key = shared->title_key;
    // Packs the first byte highest, so comparing numbers compares bytes from the left: "ab"
    // becomes 0x6162000000000000. The cast to unsigned char keeps bytes above 127 from sign
    // extension and matches how `std::string` orders them.
    for (std::size_t b = 0; b < 8; ++b)
        p.head = (p.head << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    return p;
}

// By the order's first and second keys, then the titles by the keys the store keeps, then
// their bytes, then the ids.
bool shown_before(const Placed& a, const Placed& b) {
    if (a.first != b.first)
        return a.first < b.first;
    if (a.second != b.second)
        return a.second < b.second;
    // Only a shortcut: different heads order as the full keys would, and equal heads fall through
    // to the keys themselves.
    if (a.head != b.head)
        return a.head < b.head;
    const KeyedTask& x = **a.task;
    const KeyedTask& y = **b.task;
    if (const auto keys = x.title_key <=> y.title_key; keys != 0)
        return keys < 0;
    if (const auto titles = x.task.title <=> y.task.title; titles != 0)
        return titles < 0;
    return x.task.href < y.task.href;
}

} // namespace

// A search that isn't blank overrides the selection: neither the list nor the view filter applies,
// and the query runs over the tasks of all lists. Groups come in the order of `GroupKind`, and
// empty ones are dropped, so no match gives an empty vector.
std::vector<TaskGroup> visible_groups(const TaskStore& store, const NavSelection& nav,
                                      std::string_view search, bool group_flat, bool show_completed,
                                      SortOrder order, Date today, std::uint8_t first_weekday) {
    const std::string_view query = ostrel_core::text::trim(search);
    const auto* view = std::get_if<module::nav::View>(&nav);
    // The store's own tasks are read, split, sorted and shown by pointer: nothing is copied.
    std::optional<std::string_view> list;
    if (query.empty() && !view)
        list = std::get<module::nav::List>(nav).id;
    std::vector<SharedTask> tasks = store.shared_tasks(list, query);

    std::vector<Placed> open;
    std::vector<SharedTask*> completed;
    for (SharedTask& t : tasks) {
        if (query.empty() && view && !matches_view(view->view, t->task, today))
            continue;
        if (t->task.is_completed())
            completed.push_back(&t);
        else
            open.push_back(placed(t, order));
    }
    std::ranges::stable_sort(open, shown_before);

    std::vector<TaskGroup> groups;
    // Each task read is shown at most once, so it is moved into its place.
    const auto shown = [](const auto& from, auto&& task_of) {
        std::vector<ShownTask> out;
        out.reserve(from.size());
        // Empties the handle in `tasks`, so sorting, which reads through it, must be finished for
        // these tasks. Completed ones can still be sorted later because each task is in either
        // `open` or `completed`.
        for (const auto& t : from)
            out.emplace_back(std::move(*task_of(t)));
        return out;
    };
    const auto of_placed = [](const Placed& p) { return p.task; };
    if (group_flat) {
        groups.push_back({GroupKind::All, shown(open, of_placed)});
    } else {
        const DueBuckets bounds(today, first_weekday);
        std::array<std::vector<Placed>, 7> buckets;
        // Walking the sorted records in order leaves each bucket sorted. The seven buckets are the
        // kinds up to `NoDate`, whose values serve as indexes.
        for (const Placed& p : open)
            buckets[static_cast<std::size_t>(bounds.of(p.due))].push_back(p);
        for (std::size_t i = 0; i < buckets.size(); ++i)
            groups.push_back({static_cast<GroupKind>(i), shown(buckets[i], of_placed)});
    }
    // The Completed view shows its tasks even with `show_completed` off; otherwise it would be
    // empty.
    const bool completed_view = query.empty() && view && view->view == SmartView::Completed;
    if (show_completed || completed_view) {
        // Latest completion first, with the href settling equal instants so that the order is
        // stable between calls.
        std::ranges::stable_sort(completed, [](const SharedTask* a, const SharedTask* b) {
            const Instant at_a = completed_at((*a)->task), at_b = completed_at((*b)->task);
            if (at_a != at_b)
                return at_a > at_b;
            return (*a)->task.href < (*b)->task.href;
        });
        groups.push_back({GroupKind::Completed, shown(completed, [](SharedTask* t) { return t; })});
    }
    std::erase_if(groups, [](const TaskGroup& g) { return g.tasks.empty(); });
    return groups;
}

NavModel nav_model(const TaskStore& store, Date today) {
    // Counted over the store's own tasks: nothing is copied.
    const std::vector<SharedTask> all = store.shared_tasks(std::nullopt, "");
    NavModel model;
    for (std::size_t i = 0; i < module::smart_views.size(); ++i) {
        const SmartView view = module::smart_views[i];
        model.views[i] = {
            view, static_cast<std::size_t>(std::ranges::count_if(all, [&](const SharedTask& s) {
                const Task& t = s->task;
                // Apart from the Completed view, counts cover open tasks only, so the My Day
                // number leaves out completed tasks due today that the view itself can show.
                return view == SmartView::Completed
                           ? t.is_completed()
                           : !t.is_completed() && matches_view(view, t, today);
            }))};
    }
    for (const TaskList& list : store.lists()) {
        const auto open = std::ranges::count_if(all, [&](const SharedTask& s) {
            return !s->task.is_completed() && s->task.list == list.href;
        });
        // `Default` lists go in with the user's own; only `Shared` ones are kept apart.
        const ListRole role = role_of(list);
        (role == ListRole::Shared ? model.shared : model.own)
            .push_back({list, role, static_cast<std::size_t>(open)});
    }
    return model;
}

std::string status_text(std::size_t open, std::size_t completed) {
    // The open part is a message of its own, formatted first and then inserted into the outer
    // text.
    const std::string open_text =
        ostrel_i18n::tr_args("tasks-list-status-open", {{"count", texts::count_arg(open)}});
    return ostrel_i18n::tr_args("tasks-list-status",
                                {{"open", open_text}, {"completed", texts::count_arg(completed)}});
}

// Counts what is shown, so completed tasks hidden from the groups add 0.
std::string status_text(const std::vector<TaskGroup>& groups) {
    std::size_t open = 0, completed = 0;
    for (const TaskGroup& g : groups)
        (g.kind == GroupKind::Completed ? completed : open) += g.tasks.size();
    return status_text(open, completed);
}

} // namespace ostrel_tasks_ui::list_pane
