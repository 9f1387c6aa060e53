# Texts of the tasks module, English.
# Keys: tasks-<area>-<name>. Dates and numbers never appear here: they arrive formatted, or as
# Fluent numbers, in arguments.

## Date and time
tasks-date-today = Today
tasks-date-tomorrow = Tomorrow
tasks-date-yesterday = Yesterday

## Views and lists
tasks-nav-view-my-day = My Day
tasks-nav-view-important = Important
tasks-nav-view-planned = Planned
tasks-nav-view-all = All
tasks-nav-view-completed = Completed

## Task list
tasks-list-group-all = Tasks
tasks-list-group-completed = Completed
tasks-list-meta-separator = ·
tasks-list-recurring = Recurring
tasks-list-important = Important
tasks-list-completed = Completed
tasks-list-search-title = Search for “{ $text }”
tasks-list-bucket-overdue = Overdue
tasks-list-bucket-today = Today
tasks-list-bucket-tomorrow = Tomorrow
tasks-list-bucket-this-week = This week
tasks-list-bucket-next-week = Next week
tasks-list-bucket-later = Later
tasks-list-bucket-no-date = No date
tasks-list-overdue = Overdue: { $date }
tasks-list-due-on = Due: { $date }
tasks-list-steps = { $done } of { $total }
tasks-list-steps-spoken = { $done } of { $total } steps completed
tasks-list-separator = {", "}
tasks-list-priority-low = Low
tasks-list-priority-normal = Normal
tasks-list-priority-high = High
tasks-list-priority-hint = Priority: { $priority }
tasks-list-status-open = { $count } open
tasks-list-status = { $open } · { $completed } completed

## Details
tasks-details-created-on = Created on { $date }
tasks-details-completed-on = Completed on { $date }
