# Texts of the tasks module, English.
# Keys: tasks-<area>-<name>. Dates and numbers never appear here: they arrive formatted, or as
# Fluent numbers, in arguments.

## Date and time
tasks-date-today = Today
tasks-date-tomorrow = Tomorrow
tasks-date-yesterday = Yesterday
tasks-date-week-column = Wk
tasks-date-placeholder = No date
tasks-date-open = Open calendar
tasks-date-previous-month = Previous month
tasks-date-next-month = Next month
tasks-date-clear = No date
tasks-date-invalid = This is not a date.
tasks-time-placeholder = Time
tasks-time-open = Show times
tasks-time-invalid = This is not a time.

## Views and lists
tasks-nav-name = Task lists
tasks-nav-my-lists = My lists
tasks-nav-shared-lists = Shared lists
tasks-nav-new-list = New list
tasks-nav-new-list-placeholder = Name of the new list
tasks-nav-view-my-day = My Day
tasks-nav-view-important = Important
tasks-nav-view-planned = Planned
tasks-nav-view-all = All
tasks-nav-view-completed = Completed
tasks-nav-entry = { $name }, { $count ->
        [0] no open tasks
        [one] one open task
       *[other] { $count } open tasks
    }
tasks-nav-entry-read-only = { $entry }, read-only

## Task list
tasks-list-name = Tasks
tasks-list-quick-add = Add a task
tasks-list-quick-add-read-only = You cannot add tasks to this list
tasks-list-search = Search tasks
tasks-list-empty = No tasks
tasks-list-no-match = No matching tasks
tasks-list-group-expand = Expand group
tasks-list-group-collapse = Collapse group
tasks-list-group-all = Tasks
tasks-list-group-completed = Completed
tasks-list-meta-separator = ·
tasks-list-recurring = Recurring
tasks-list-important = Important
tasks-list-completed = Completed
tasks-list-mark-completed = Mark as completed
tasks-list-mark-open = Reopen
tasks-list-mark-important = Mark as important
tasks-list-unmark-important = Remove importance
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

## Sorting and view
tasks-sort-button = Sort
tasks-sort-button-tip = Sorting and view
tasks-sort-group-by-due = Group by due date
tasks-sort-show-completed = Show completed
tasks-sort-by-due = By due date
tasks-sort-by-priority = By priority
tasks-sort-by-title = By title
tasks-sort-by-created = By date created

## Details
tasks-details-name = Task details
tasks-details-empty = Select a task to see its details.
tasks-details-read-only = This task is in a shared list and cannot be changed.
tasks-details-title = Title
tasks-details-title-required = The title cannot be empty.
tasks-details-steps = Steps
tasks-details-step-add = Add a step
tasks-details-step-done = Step completed
tasks-details-step-open = Step open
tasks-details-due = Due
tasks-details-due-today = Today
tasks-details-due-tomorrow = Tomorrow
tasks-details-due-next-week = Next week
tasks-details-due-none = No date
tasks-details-reminder = Reminder
tasks-details-reminder-none = No reminder
tasks-details-recurrence = Repeat
tasks-details-priority = Priority
tasks-details-list = List
tasks-details-categories = Categories
tasks-details-categories-hint = Separated by commas
tasks-details-note = Note
tasks-details-note-add = Add a note
tasks-details-source = Source
tasks-details-source-mail = From a flagged email
tasks-details-delete = Delete
tasks-details-delete-tip = Delete task (Del)
tasks-details-delete-title = Delete task?
tasks-details-cancel = Cancel
tasks-details-step-remove = Remove step “{ $title }”
tasks-details-recurrence-none = Never
tasks-details-recurrence-daily = Daily
tasks-details-recurrence-weekdays = On weekdays
tasks-details-recurrence-weekly = Weekly
tasks-details-recurrence-monthly = Monthly
tasks-details-created-on = Created on { $date }
tasks-details-completed-on = Completed on { $date }
tasks-details-delete-text = “{ $title }” will be deleted permanently.

## Ribbon
tasks-ribbon-new-task = New task
tasks-ribbon-new-task-tip = New task (Ctrl+N)
tasks-ribbon-complete = Complete
tasks-ribbon-complete-tip = Mark as completed (Ctrl+D)
tasks-ribbon-reopen = Reopen
tasks-ribbon-reopen-tip = Reopen (Ctrl+D)
tasks-ribbon-important = Important
tasks-ribbon-important-tip = Mark as important or remove the mark
tasks-ribbon-due = Due
tasks-ribbon-priority = Priority
tasks-ribbon-move = Move
tasks-ribbon-sort = Sort
tasks-ribbon-show-completed = Completed
tasks-ribbon-show-completed-tip = Show or hide completed tasks

## Errors and pane handles
tasks-error-start-after-due = The start date cannot be after the due date.
tasks-error-progress-range = Progress must be between 0 and 100%.
tasks-error-step-title-missing = A step needs a title.
tasks-error-unknown-task = This task no longer exists.
tasks-error-unknown-list = This list no longer exists.
tasks-error-read-only-list = This list is read-only and cannot be changed.
tasks-error-default-list-required = The default list cannot be deleted.
tasks-error-list-name-missing = The list needs a name.
tasks-error-unreadable-on-server = The server's copy of this task cannot be read.
tasks-panes-resize-nav = Resize the lists
tasks-panes-resize-details = Resize the details

## Menus of the list column
tasks-list-commands = List commands
tasks-list-rename = Rename list
tasks-list-delete = Delete list
tasks-list-delete-title = Delete list?
tasks-list-delete-text = The list “{ $name }” and all its tasks will be deleted permanently.
tasks-list-menu-nothing-selected = No task selected
