## Options: general
shell-options-language = Language
shell-options-restart-note = Takes effect after the next start.
shell-options-language-system = Same as the system
shell-options-language-german = Deutsch
shell-options-language-english = English
## Options: mail
shell-options-mark-read = Mark as read when opened
shell-options-mark-external = Mark external senders
shell-options-mark-external-note = Senders outside your organization are highlighted in the message. The internal domains are listed in “settings.json”.
shell-options-receipts = Read receipts
options-receipts-note = What happens when a sender asks for a read receipt.
shell-options-receipts-ask = Always ask
shell-options-receipts-never = Never
shell-options-receipts-always = Always
shell-options-send-later = Suggest sending later outside working hours
## Options: offline storage
options-offline = Available offline
options-offline-note = How far back mail and appointments are kept on this device.
options-offline-locked = Set by your organization
options-offline-months = { $count ->
    [one] Last month
   *[other] Last { $count } months
}
options-offline-all = All
options-offline-storage = Offline storage: { $size }
options-offline-storage-note = Clearing removes the stored calendars, contacts and tasks from this device; email and the outbox stay. { -product-name } then downloads them again.
options-offline-clear = Clear offline storage
options-offline-unsent-title = Clear offline storage?
options-offline-unsent-question = There are changes to appointments, contacts or tasks the server does not have yet. Clearing loses them.
options-offline-clear-anyway = Clear anyway
## Options: calendar
shell-options-week-start = First day of the week
shell-options-week-start-monday = Monday
shell-options-week-start-saturday = Saturday
shell-options-week-start-sunday = Sunday
options-week-numbering = Week numbering
options-week-iso = ISO 8601: week 1 contains the first Thursday
options-week-first-day = Week 1 contains January 1
