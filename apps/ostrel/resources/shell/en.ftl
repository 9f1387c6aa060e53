## Link status indicator and window title
shell-link-state-connected = Connected
shell-link-state-syncing = Syncing …
shell-link-state-disconnected = Disconnected
shell-link-state-failed = Sync error
shell-link-state-sign-in = Sign-in required
shell-link-detail-connected = All folders are up to date
shell-link-detail-connecting = Connecting to the server
shell-link-detail-outbox = { $count ->
        [one] Outbox: 1 message
       *[other] Outbox: { $count } messages
    }
shell-link-detail-outbox-unknown = Sending messages
shell-link-detail-disconnected = Working with the saved data
shell-link-detail-sign-in = Click to sign in
shell-link-failure-other = Syncing did not work. It will be tried again automatically.
shell-link-failure-not-configured = The connection to the server is not set up.
shell-link-tip-affected = Affected: { $parts }
shell-link-tip-last-sync = Last sync: { $time }
shell-link-tip-sync = Click to send and receive now.
shell-link-tip-sign-in = Click to sign in again.
shell-link-tip-disconnected = The program keeps working with the saved data and reconnects on its own.
shell-window-title = { -product-name } – { $place }
shell-module-mail = Mail
shell-module-calendar = Calendar
shell-module-people = People
shell-module-tasks = Tasks
## Module data sources: state, failed writes, conflicts
shell-source-connecting = Connecting …
shell-source-sign-in = Not signed in. Sign in under “Mail”.
shell-source-not-configured = The connection to the server is not set up.
shell-source-unreachable = The server cannot be reached.
shell-source-failed = Connecting to the server failed.
shell-source-retry = Try again
shell-source-write-failed = The server rejected the change; it has been undone.
shell-source-write-conflict = The task was changed elsewhere in the meantime. Your change was not saved; the current version is shown now.
shell-conflict-title = Changed elsewhere
shell-conflict-changed = “{ $title }” was changed elsewhere in the meantime. Which version should apply?
shell-conflict-deleted = “{ $title }” was deleted elsewhere in the meantime. Which version should apply?
shell-conflict-keep-mine = Keep my version
shell-conflict-take-server = Use server version
## Options: working time and program access
options-work-days = Working days
options-work-start = Start of working hours
options-work-end = End of working hours
options-work-note = Applies to calendar and tasks; takes effect after a restart.
options-work-order = The end must be after the start.
options-mapi-publisher = Publisher: { $name }
options-mapi-unsigned = Not signed
options-mapi-hash = SHA-256: { $name }
options-mapi-account-detail = Account: { $name }

shell-launcher-label = Applications
shell-launcher-empty = The list of applications is not available right now.
signin-confirm = Sign in as { $address } at { $issuer }
