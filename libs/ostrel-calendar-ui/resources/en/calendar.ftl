# Calendar module texts, English.
# Keys: calendar-<area>-<name>. Tooltips end in "-tooltip" (ribbon, respond buttons,
# meeting buttons) or "-tip" (editor commands).
# Dates, times and numbers arrive already formatted as arguments; this file never holds
# a date pattern. Only counts ($count, $minutes, $total, $free, $size) are numbers.

## Views
calendar-week-column = Wk
calendar-time-range = { $start }–{ $end }
calendar-day-column = { $weekday } { $day }
calendar-detail-separator = { " · " }
calendar-title-with-status = { $title } ({ $status })
calendar-month-timed = { $time } { $title }
calendar-day-today = { $date }, today
calendar-month-more =
    { $count ->
        [one] +{ $count } more
       *[other] +{ $count } more
    }
calendar-series-word = Recurring
calendar-show-as-free = Free
calendar-show-as-tentative = Tentative
calendar-show-as-busy = Busy
calendar-show-as-away = Out of Office
calendar-status-word-free = Free
calendar-status-word-tentative = Tentative
calendar-status-word-away = Out of Office
calendar-status-word-cancelled = Canceled
calendar-status-word-private = Private
calendar-private = Private
calendar-private-secret = Private (secret)
calendar-private-tooltip = Mark as private: others who may read the calendar see only the busy time
calendar-private-appointment = Private appointment

## Side bar and header
calendar-my-calendars = My Calendars
calendar-shared-calendars = Shared Calendars
calendar-default-name = Calendar
calendar-read-only = Read-only
calendar-today = Today
calendar-back = Back
calendar-forward = Forward

## Calendar ribbon
calendar-ribbon-new-event = New Appointment
calendar-ribbon-new-event-tooltip = New Appointment (Ctrl+Shift+A)
calendar-ribbon-new-meeting = New Meeting
calendar-ribbon-new-meeting-tooltip = New Meeting (Ctrl+Shift+Q)
calendar-ribbon-today-tooltip = Today (Ctrl+T)
calendar-ribbon-next-seven-days = Next 7 Days
calendar-ribbon-view-day = Day
calendar-ribbon-view-day-tooltip = Day view (Ctrl+Alt+1)
calendar-ribbon-view-work-week = Work Week
calendar-ribbon-view-work-week-tooltip = Work Week (Ctrl+Alt+2)
calendar-ribbon-view-week = Week
calendar-ribbon-view-week-tooltip = Week (Ctrl+Alt+3)
calendar-ribbon-view-month = Month
calendar-ribbon-view-month-tooltip = Month (Ctrl+Alt+4)

## Appointment window: title, ribbon, reminder and category words
calendar-event-window-title = { $title } – Appointment
calendar-event-window-untitled = Untitled – Appointment
calendar-event-save-and-close = Save & Close
calendar-event-save-and-close-tooltip = Save the appointment and close the window (Ctrl+S)
calendar-event-send = Send
calendar-event-send-tooltip = Send the invitation to the attendees and close the window
calendar-event-delete = Delete
calendar-event-delete-tooltip = Delete this appointment
calendar-event-show-as-command = Show As: { $current }
calendar-event-reminder-command = Reminder: { $current }
calendar-event-series = Recurrence
calendar-event-series-tooltip = Make this appointment recurring
calendar-event-categories = Categorize
calendar-event-time-zone = Time Zones
calendar-event-time-zone-tooltip = Show and change the time zone of this appointment
calendar-reminder-none = None
calendar-reminder-at-start = At start time
calendar-reminder-minutes =
    { $count ->
        [one] { $count } minute
       *[other] { $count } minutes
    }
calendar-reminder-hours =
    { $count ->
        [one] { $count } hour
       *[other] { $count } hours
    }
calendar-reminder-days =
    { $count ->
        [one] { $count } day
       *[other] { $count } days
    }
calendar-category-important = Important
calendar-category-private = Personal
calendar-category-planning = Planning
calendar-category-customer = Customer
calendar-category-travel = Travel

## Appointment window: form
calendar-field-title = Title
calendar-field-location = Location
calendar-field-required = Required
calendar-field-optional = Optional
calendar-field-time-zone = Time zone
calendar-field-start = Start time
calendar-field-end = End time
calendar-field-all-day = All day
calendar-field-calendar = Calendar
calendar-field-repeat = Recurrence
calendar-field-repeat-end = Ends
calendar-field-repeat-count = Number of occurrences
calendar-field-description = Description
calendar-placeholder-title = Add a title
calendar-placeholder-location = Location or room
calendar-placeholder-required = Names or addresses of the attendees
calendar-placeholder-optional = People who may attend but do not have to
calendar-placeholder-date = Date
calendar-placeholder-time = Time
calendar-recipient-remove = Remove
calendar-recipient-invalid = Invalid address
calendar-open-calendar = Open calendar
calendar-open-times = Show times
calendar-previous-month = Previous month
calendar-next-month = Next month
calendar-no-date = No date
calendar-invalid-date = Not a valid date
calendar-invalid-time = Not a valid time
calendar-zone-label = { $city } ({ $zone })
calendar-repeat-none = Never
calendar-repeat-daily = Daily
calendar-repeat-weekly = Weekly
calendar-repeat-monthly = Monthly
calendar-repeat-yearly = Yearly
calendar-repeat-end-never = No end date
calendar-repeat-end-count = After a number
calendar-repeat-end-until = On a date
calendar-note-series = Recurring: changes apply to every appointment in the series.
calendar-note-read-only = This calendar is read-only. The appointment cannot be changed.
calendar-note-time-zone = Start and end are in the time zone { $zone }.

## Availability and suggestions
calendar-availability = Availability
calendar-availability-previous-day = Previous day
calendar-availability-next-day = Next day
calendar-availability-status-free = free
calendar-availability-status-busy = busy
calendar-availability-status-unknown = unknown
calendar-availability-no-information = No information
calendar-availability-block-busy = Busy
calendar-availability-block-tentative = Tentative
calendar-availability-block-away = Out of Office
calendar-availability-myself = { $name } (me)
calendar-availability-optional = { $name } (optional)
calendar-availability-all-free =
    { $total ->
        [one] The time is free.
       *[other] All { $total } attendees are available.
    }
calendar-availability-some-free = { $free } of { $total } attendees are available.
calendar-availability-unknown =
    { $count ->
        [one] There is no information for { $count } person.
       *[other] There is no information for { $count } people.
    }
calendar-availability-summary-with-unknown = { $summary } { $unknown }
calendar-suggestions = Suggested times
calendar-suggestions-hint = All required attendees are free. Click a time to use it.
calendar-suggestions-none = There is no common free time within working hours in the next two weeks.
calendar-suggestion-slot = { $day }, { $time }

## Confirmations, series question, context menu and answers
calendar-unsaved-title = Save changes?
calendar-unsaved-text = This appointment has unsaved changes.
calendar-discard = Don't Save
calendar-save = Save
calendar-cancel = Cancel
calendar-delete-title = Delete appointment?
calendar-delete-text = The appointment will be deleted.
calendar-delete-series-text = This appointment is part of a series. The whole series will be deleted.
calendar-delete-occurrence-text = Only this appointment of the series will be deleted.
calendar-delete-following-text = This appointment and all following ones of the series will be deleted.
calendar-series-question-title = Recurring appointment
calendar-series-question-text = This appointment is part of a series. What do you want to open?
calendar-series-move-text = This appointment is part of a series. What do you want to change?
calendar-series-delete-text = This appointment is part of a series. What do you want to delete?
calendar-menu-open = Open
calendar-menu-show-as = Show As
calendar-menu-new-event = New Appointment
calendar-menu-new-meeting = New Meeting
calendar-series-only-this = Just this one
calendar-series-whole = The entire series
calendar-series-following = This and all following
calendar-respond-accept = Accept
calendar-respond-accept-tooltip = Accept the invitation and reply to the organizer
calendar-respond-tentative = Tentative
calendar-respond-tentative-tooltip = Accept tentatively and reply to the organizer
calendar-respond-decline = Decline
calendar-respond-decline-tooltip = Decline the invitation and reply to the organizer

## Invitation bar in the mail reading pane
calendar-invitation-request = Meeting request “{ $title }”, { $when }. Your response: { $answer }
calendar-invitation-cancelled = Canceled: “{ $title }”, { $when }.
calendar-invitation-other = “{ $title }”, { $when }, is in your calendar.
calendar-invitation-answer-none = none yet
calendar-invitation-answer-accepted = Accepted
calendar-invitation-answer-tentative = Tentative
calendar-invitation-answer-declined = Declined
calendar-invitation-show = Show in calendar
calendar-invitation-sent = Your response has been sent.
calendar-invitation-not-organizer = This message from { $address } does not come from the event's organizer.
calendar-invitation-not-attendee = This reply from { $address } does not come from an attendee of the event.
calendar-note-invitation = Invitation from { $organizer }. Time and content are changed by the organizer.

## Reminders
calendar-reminders-title = Reminders
calendar-reminder-dismiss = Dismiss
calendar-reminder-open = Open appointment
calendar-reminder-snooze = Snooze
calendar-reminder-snooze-minutes =
    { $minutes ->
        [one] { $minutes } minute
       *[other] { $minutes } minutes
    }
calendar-reminder-in =
    { $minutes ->
        [one] in { $minutes } minute
       *[other] in { $minutes } minutes
    }
calendar-reminder-now = now
calendar-reminder-ago =
    { $minutes ->
        [one] { $minutes } minute ago
       *[other] { $minutes } minutes ago
    }

## Errors
calendar-error-title-missing = Enter a title.
calendar-error-end-before-start = The end is before the start.
calendar-error-recurrence-without-occurrence = The series needs at least one occurrence.
calendar-error-recurrence-ends-before-start = The series ends before its first occurrence.
calendar-error-time-zone-missing = The appointment has no time zone.
calendar-error-attendee-address-invalid = An attendee has no valid address.
calendar-error-repeat-count = Enter a number from 1 to 999.
calendar-error-date-missing = Choose a date.
calendar-error-address = “{ $address }” is not a valid address.
calendar-error-unknown-event = This appointment no longer exists.
calendar-error-unknown-calendar = This calendar no longer exists.
calendar-error-read-only-calendar = The calendar is read-only.
calendar-error-no-calendar = The server has no calendar.
calendar-error-invalid-event = The appointment is incomplete.
calendar-error-not-invited = You are not invited to this appointment.
calendar-error-not-recurring = The appointment is not a series.
calendar-dropped-work = Unsent calendar changes of { $address } on this computer were set aside and not sent ({ $changes } changes, { $conflicts } conflicts).

## Editor commands in the ribbon and overflow, pane handles
calendar-editor-undo = Undo
calendar-editor-undo-tip = Undo (Ctrl+Z)
calendar-editor-redo = Redo
calendar-editor-redo-tip = Redo (Ctrl+Y)
calendar-editor-shrink = Decrease Font Size
calendar-editor-shrink-tip =
    { $size ->
        [0] Decrease font size (Ctrl+[) · now default
       *[other] Decrease font size (Ctrl+[) · now { $size } pt
    }
calendar-editor-grow = Increase Font Size
calendar-editor-grow-tip =
    { $size ->
        [0] Increase font size (Ctrl+]) · now default
       *[other] Increase font size (Ctrl+]) · now { $size } pt
    }
calendar-editor-bold = Bold
calendar-editor-bold-tip = Bold (Ctrl+B)
calendar-editor-italic = Italic
calendar-editor-italic-tip = Italic (Ctrl+I)
calendar-editor-underline = Underline
calendar-editor-underline-tip = Underline (Ctrl+U)
calendar-editor-strike = Strikethrough
calendar-editor-strike-tip = Strikethrough (Ctrl+Shift+X)
calendar-ribbon-more-commands = More Commands
calendar-panes-resize-sidebar = Sidebar width
calendar-panes-sidebar = Sidebar
calendar-panes-view = Calendar view
calendar-panes-resize-availability = Availability pane width

## Texts of the description editor itself (dialogs and context menu)
calendar-editor-text-link-address = Address
calendar-editor-text-link-text = Text to display
calendar-editor-text-link-invalid = Enter a web address (https://…) or an email address.
calendar-editor-text-link-remove = Remove link
calendar-editor-text-image-alt = Alternative text
calendar-editor-text-apply = OK
calendar-editor-text-cancel = Cancel
calendar-editor-text-spell-ignore = Ignore
calendar-editor-text-spell-add = Add to dictionary
calendar-editor-text-spell-none = No suggestions
calendar-editor-text-spell-loading = Looking for suggestions…
calendar-editor-text-image-size = Size
calendar-editor-text-name = Description
calendar-editor-text-findings = Writing suggestions
calendar-editor-text-image-placeholder = [Image]
calendar-editor-text-cut = Cut
calendar-editor-text-copy = Copy
calendar-editor-text-paste = Paste
calendar-editor-text-paste-plain = Paste Text Only
calendar-editor-text-select-all = Select All
calendar-editor-text-link-insert = Link…
calendar-editor-text-link-edit = Edit Link…
calendar-editor-text-link-open = Open Link

## Online meeting
# The prefix in front of the meeting link in location and description is fixed by the
# platform and stays German in every language.
calendar-meeting-prefix = velkMeet-Besprechung
calendar-meeting-heading = velkMeet meeting
calendar-meeting-add = Add velkMeet meeting
calendar-meeting-add-tooltip = Adds a link for joining an online meeting to this appointment.
calendar-meeting-remove = Remove meeting
calendar-meeting-remove-tooltip = Removes the online meeting from this appointment; it is cancelled when you save.
calendar-meeting-join = Join
calendar-meeting-busy = Creating the meeting …
calendar-meeting-guests = Guests with the link (wait in the lobby)
calendar-meeting-guests-off = Guests without an account are turned off for your organisation: only colleagues can join.
calendar-meeting-too-long = Online meetings are only available for timed appointments of at most 24 hours.
calendar-meeting-title-missing = Please enter a subject first.
calendar-meeting-too-many = An online meeting has at most 250 attendees.
calendar-meeting-failed = The online meeting could not be created.
calendar-meeting-rate-limited = The meeting service is busy right now. Please try again later.
calendar-meeting-conflict = This appointment already has a meeting of another organiser.
calendar-meeting-sign-in = Please sign in again.
calendar-meeting-unreachable = The meeting service cannot be reached.
calendar-meeting-sync-update-failed = The velkMeet meeting could not be updated. The appointment is saved.
calendar-meeting-sync-cancel-failed = The velkMeet meeting could not be closed. The appointment is saved.
calendar-meeting-link-unchecked = This link does not belong to your platform and is not opened.
