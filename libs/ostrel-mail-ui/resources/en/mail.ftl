# Texts of the mail module, English.
# Keys: mail-<area>-<name>. Tooltips are separate keys ending in -tip.
# Dates, times and numbers never live here: they arrive formatted as arguments.

## Folders (system folders are named by their role)
mail-folder-inbox = Inbox
mail-folder-drafts = Drafts
mail-folder-sent = Sent Items
mail-folder-trash = Deleted Items
mail-folder-archive = Archive
mail-folder-junk = Junk Email
mail-folder-outbox = Outbox

## Ribbon commands
mail-ribbon-new-mail = New Email
mail-ribbon-new-mail-tip = New Email (Ctrl+N)
mail-ribbon-delete = Delete
mail-ribbon-delete-tip = Delete (Del)
mail-ribbon-delete-forever-tip = Permanently delete (Del)
mail-ribbon-archive = Archive
mail-ribbon-archive-tip = Move to the Archive folder
mail-ribbon-move = Move
mail-ribbon-reply = Reply
mail-ribbon-reply-tip = Reply (Ctrl+R)
mail-ribbon-reply-all = Reply All
mail-ribbon-reply-all-tip = Reply All (Ctrl+Shift+R)
mail-ribbon-reply-meeting = Reply with Meeting
mail-ribbon-reply-meeting-tip = Invites the sender and all recipients to a meeting with this subject.
mail-ribbon-forward = Forward
mail-ribbon-forward-tip = Forward (Ctrl+F)
mail-ribbon-read-unread = Unread/Read
mail-ribbon-mark-read-tip = Mark as read
mail-ribbon-mark-unread-tip = Mark as unread
mail-ribbon-categories = Categorize
mail-ribbon-flag = Follow Up
mail-ribbon-flag-tip = Flag for follow-up
mail-ribbon-unflag-tip = Clear flag
mail-ribbon-filter = Filter
mail-ribbon-filter-all = All
mail-ribbon-filter-unread = Unread
mail-ribbon-filter-flagged = Flagged
mail-ribbon-filter-attachments = Has attachments
mail-ribbon-filter-important = High importance
mail-ribbon-sync = Send/Receive
mail-ribbon-sync-tip = Send/Receive All Folders (F9)

## Categories offered by the menu
mail-categories-clear = Clear all categories

## Message list, search box and its suggestions
mail-list-name = Messages
mail-list-unread = Unread
mail-list-attachment = Attachment
mail-list-flagged = Flagged
mail-list-importance-high = High importance
mail-list-importance-low = Low importance
mail-list-empty = No messages
mail-list-draft-badge = [Draft]
mail-list-sort-by-date = By Date ↓
mail-list-search-placeholder = Search (Ctrl+E)
mail-list-search-results = Search results
mail-list-search-all-folders = All folders
mail-list-search-all-folders-tip = Search all folders instead of this folder only
mail-list-search-best = Top Results
mail-list-search-more = More Results from the Server
mail-list-search-order-relevance = By Relevance
mail-list-search-order-date = By Date
mail-list-search-order-tip = Order the results by relevance or by date
mail-list-search-indexing = Building search index ({ $percent } %)
mail-search-suggestions = Search suggestions
mail-search-key-from = from
mail-search-key-to = to
mail-search-key-subject = subject
mail-search-key-attachment = attachment
mail-search-key-has = has
mail-search-key-is = is
mail-search-key-category = category
mail-search-key-folder = folder
mail-search-key-date = date
mail-search-value-attachment = attachment
mail-search-value-unread = unread
mail-search-value-read = read
mail-search-value-flagged = flagged
mail-search-value-today = today
mail-search-value-yesterday = yesterday
mail-search-value-this-week = this week
mail-search-value-last-week = last week
mail-search-value-this-month = this month
mail-search-value-last-month = last month
mail-search-about-from = Sender (name or address)
mail-search-about-to = Recipient (To and Cc)
mail-search-about-subject = Word in the subject
mail-search-about-attachment = Name of an attachment
mail-search-about-has = With attachment
mail-search-about-is = Unread, read or flagged
mail-search-about-category = Color category
mail-search-about-folder = Folder
mail-search-about-date = Today, yesterday, this week, 2026-11, >2026-10-01
mail-search-about-contact = Person
mail-list-group-future = Upcoming
mail-list-group-today = Today
mail-list-group-yesterday = Yesterday
mail-list-group-last-week = Last Week
mail-list-group-earlier-this-month = Earlier This Month
mail-list-status = { $count ->
        [one] { $count } item
       *[other] { $count } items
    }
mail-list-status-unread = { $count ->
        [one] { $count } item · { $unread } unread
       *[other] { $count } items · { $unread } unread
    }
mail-list-status-selected = { $count ->
        [one] { $count } item · { $selected } selected
       *[other] { $count } items · { $selected } selected
    }
mail-list-status-unread-selected = { $count ->
        [one] { $count } item · { $unread } unread · { $selected } selected
       *[other] { $count } items · { $unread } unread · { $selected } selected
    }
mail-list-hits-folder = { $count ->
        [0] No results
        [one] { $count } result in this folder
       *[other] { $count } results in this folder
    }
mail-list-hits-all = { $count ->
        [0] No results
        [one] { $count } result in all folders
       *[other] { $count } results in all folders
    }
mail-list-hits-folder-selected = { $count ->
        [0] No results · { $selected } selected
        [one] { $count } result in this folder · { $selected } selected
       *[other] { $count } results in this folder · { $selected } selected
    }
mail-list-hits-all-selected = { $count ->
        [0] No results · { $selected } selected
        [one] { $count } result in all folders · { $selected } selected
       *[other] { $count } results in all folders · { $selected } selected
    }

## Order of the already formatted date parts
mail-date-weekday-time = { $weekday } { $time }
mail-date-header = { $weekday } { $date } { $time }
mail-date-long = { $date } { $time }

## Reading pane (also read receipts, authentication and signature marks, sender warnings, attachment policy)
mail-reading-empty = Select an item to read
mail-reading-several-hint = Ribbon commands apply to all selected messages
mail-reading-several-selected = { $count ->
        [one] { $count } message selected
       *[other] { $count } messages selected
    }
mail-reading-body-offline = The text of this message has not been downloaded yet. It loads once the server can be reached.
mail-reading-header-to = To:
mail-reading-header-cc = Cc:
mail-reading-header-more = and { $count } more
mail-reading-popped-out-hint = This response is open in its own window.
mail-reading-show-window = Show window
mail-reading-show-light = Show light
mail-reading-show-light-tip = Show this message on a light background, as designed by the sender
mail-reading-show-dark = Show dark
mail-reading-show-dark-tip = Show this message adapted to the dark theme again
mail-reading-images-blocked = Pictures were not downloaded to help protect your privacy.
mail-reading-images-show = Download pictures
mail-reading-images-show-tip = Download the pictures of this message from the sender's server
mail-reading-images-always = Always from this sender
mail-reading-images-always-tip = Download pictures in messages from this sender without asking
mail-reading-images-over-limit = { $count ->
        [one] One picture was not downloaded: a message loads at most { $limit } pictures.
       *[other] { $count } pictures were not downloaded: a message loads at most { $limit } pictures.
    }
mail-reading-menu-copy = Copy
mail-reading-menu-select-all = Select All
mail-reading-menu-open-link = Open Link
mail-reading-menu-copy-link = Copy Address
mail-reading-menu-save-image = Save Picture As…
mail-reading-link-blocked = This link is not opened for security reasons
mail-reading-link-mismatch = Caution: the text says { $shown }, the link leads to { $actual }
mail-reading-link-confirm = Click again to open
mail-reading-document = Message body
mail-reading-image-default-name = Picture
mail-reading-importance-high = This message was sent with high importance.
mail-reading-importance-low = This message was sent with low importance.
mail-reading-receipt-requested = The sender requested a read receipt to { $address }.
mail-reading-receipt-send = Send
mail-reading-receipt-decline = Don't send
mail-reading-receipt-send-unsupported = The server cannot send read receipts. The request stays open.
mail-receipt-mdn-subject = Read: { $subject }
mail-receipt-mdn-body =
    Your message

    {"    "}To: { $to }
    {"    "}Subject: { $subject }
    {"    "}Sent: { $sent }

    was displayed on { $displayed }. This only confirms that the message was displayed on the recipient's screen, not that it was read or understood.
mail-reading-encrypted = This message is encrypted. Its content cannot be shown yet.
mail-reading-truncated = This message is shown incomplete: the server sent only part of it.
mail-reading-encoding-problem = Parts of this message could not be decoded and may display incorrectly.
mail-reading-notice-dismiss = Dismiss notice
mail-reading-too-large = This message is very large. It is shown as plain text so that it opens quickly.
mail-reading-too-large-show = Show as designed
mail-reading-html-failed = The message could not be displayed as designed and is shown as plain text.
mail-reading-auth-verified = Sender verified
mail-reading-auth-verified-detail = The mail server verified that this message comes from the sender's domain (DKIM/DMARC).
mail-reading-auth-failed = Sender not verified
mail-reading-auth-failed-detail = Verifying the sender's domain failed. The message may be forged.
mail-reading-signature-valid = Digitally signed
mail-reading-signature-valid-detail = The digital signature is valid. The content has not been changed since it was signed.
mail-reading-signature-invalid = Invalid signature
mail-reading-signature-invalid-detail = The digital signature does not match the content or the sender.
mail-reading-signature-unverified = Digitally signed (not verified)
mail-reading-signature-unverified-detail = The message carries a digital signature. { -product-name } does not verify signatures yet: whether it is valid is unknown.
mail-reading-sender-external = External
mail-reading-sender-external-detail = This message comes from outside your organization. Be careful with links, attachments and requests for payments or data.
mail-reading-sender-warning-name-colleague = Caution: the sender calls themselves “{ $name }” but writes from an external address ({ $address }). In your organization, { $name } has the address { $known }.
mail-reading-sender-warning-name-contact = Caution: the sender calls themselves “{ $name }” but writes from a different address ({ $address }). In your contacts, { $name } has the address { $known }.
mail-reading-sender-warning-domain = Caution: the sender's domain { $domain } looks like { $similar } but is a different one.
mail-reading-sender-warning-mixed-script = Caution: the sender's domain { $domain } mixes letters from different alphabets. This is used to imitate well-known names.
mail-reading-sender-warning-spoofed = Caution: this message claims to be internal ({ $address }) but came from outside, and your mail server could not verify the sender.
mail-reading-sender-warning-name-address = Caution: the sender's name shows the address { $shown }, but the message comes from { $address }.
mail-reading-sender-warning-why = Why am I seeing this?
mail-reading-sender-warning-why-name = Fraudsters like to pose as colleagues or business partners, so that their message is trusted. Check the address before you reply or open anything.
mail-reading-sender-warning-why-domain = Fraudsters register domains that look confusingly similar to well-known ones, so that their message seems trustworthy. Check the domain letter by letter before you reply or open anything.
mail-reading-sender-warning-why-spoofed = Mail from your organization is delivered internally. This message came from outside although its sender address belongs to your organization, so the address may be forged.
mail-reading-attachment-open = Open
mail-reading-attachment-menu-tip = Open or save
mail-reading-attachment-open-failed = “{ $name }” could not be opened.
mail-attachment-policy-blocked = Not permitted by your organization
mail-attachment-policy-blocked-named = “{ $name }”: not permitted by your organization.
mail-attachment-policy-reason-not-allowed = Your organization does not permit files of this type.
mail-attachment-policy-reason-no-extension = The file name has no extension; its type is unclear.
mail-attachment-policy-reason-mismatch = The content does not match the file name's extension. This is how dangerous files are disguised.
mail-attachment-policy-reason-executable = The file contains a program or script.
mail-attachment-policy-reason-macro = The file contains macros or active content.
mail-attachment-policy-reason-save-only = Your organization only permits saving files of this type.
mail-attachment-policy-reason-never-open = { -product-name } never opens programs and scripts directly. Save the file only if you trust the sender.

## Composing (fields, signatures, subject prefixes, quote header lines, compose problems)
mail-compose-field-from = From
mail-compose-reply-external = You are replying to an external address: { $address }. The original message came with a warning about its sender.
mail-compose-field-to = To
mail-compose-field-cc = Cc
mail-compose-field-bcc = Bcc
mail-compose-field-subject = Subject
mail-compose-field-options = Options
mail-compose-show-cc-tip = Show the Cc line
mail-compose-show-bcc-tip = Show the Bcc line
mail-compose-recipient-remove = Remove
mail-compose-recipient-invalid = Invalid address
mail-compose-send = Send
mail-compose-send-tip = Send (Ctrl+Enter)
mail-compose-discard = Discard
mail-compose-save-draft = Save Draft
mail-compose-pop-out = Pop Out
mail-compose-pop-out-tip = Open in a separate window
mail-compose-cancel = Cancel
mail-compose-attach = Attach File
mail-compose-attach-tip = Attach files (drag and drop or Ctrl+V also work)
mail-compose-signature = Signature
mail-compose-signature-default = Default
mail-compose-signature-none = No signature
mail-compose-signature-manage = Manage signatures …
mail-compose-hint = Press Enter inside the quote to split it and reply inline · Typing at the end of a quoted line starts a reply below it
mail-compose-window-title = { $subject } – Message
mail-compose-window-title-untitled = Untitled – Message
mail-compose-discard-title = Discard draft?
mail-compose-discard-changed-text = This message has been changed. You can save it as a draft or discard it.
mail-compose-discard-saved-text = The saved draft will be permanently deleted.
mail-compose-no-subject-title = Send without a subject?
mail-compose-no-subject-text = This message has no subject.
mail-compose-send-anyway = Send Anyway
mail-compose-signature-greeting = Best regards
mail-compose-prefix-reply = RE
mail-compose-prefix-forward = FW
mail-compose-prefixed-subject = { $prefix }: { $subject }
mail-compose-quote-from = From:
mail-compose-quote-sent = Sent:
mail-compose-quote-to = To:
mail-compose-quote-cc = Cc:
mail-compose-quote-subject = Subject:
mail-compose-problem-no-recipient = Enter at least one recipient.
mail-compose-problem-invalid-recipient = "{ $address }" is not a valid address.
mail-compose-problem-invalid-recipients = { $count } recipients do not have a valid address.
mail-compose-problem-too-large = The attachments are too large. The server accepts at most { $megabytes } MB.

## Notices
mail-notice-sent = Message sent
mail-notice-draft-saved = Draft saved
mail-notice-sync-done = All folders are up to date
mail-notice-trashed = { $count ->
        [one] { $count } message moved to "Deleted Items"
       *[other] { $count } messages moved to "Deleted Items"
    }
mail-notice-deleted-forever = { $count ->
        [one] { $count } message permanently deleted
       *[other] { $count } messages permanently deleted
    }
mail-notice-deleted-mixed = { $count } messages deleted, { $forever } of them permanently
mail-notice-moved = { $count ->
        [one] { $count } message moved to "{ $folder }"
       *[other] { $count } messages moved to "{ $folder }"
    }

## Data-source errors
mail-error-unknown-message = This message no longer exists.
mail-error-unknown-folder = This folder no longer exists.
mail-error-unknown-account = This account no longer exists.
mail-error-missing-folder = The account has no "{ $folder }" folder.
mail-error-offline = The server cannot be reached. The change was undone.
mail-error-rejected = The server rejected the change. It was undone.
mail-error-sender-not-allowed = You don't have permission to send from this address. Choose another address under “From”, or ask your administrator for “Send as” permission.
mail-error-unsupported = This is not possible with this mailbox yet.
mail-error-folder-name = This folder name is not allowed.
mail-error-folder-exists = A folder with this name already exists here.
mail-error-folder-protected = This folder cannot be changed.
mail-error-folder-move = The folder cannot be moved there.

## Editor commands in the ribbon and its overflow
mail-editor-undo = Undo
mail-editor-undo-tip = Undo (Ctrl+Z)
mail-editor-redo = Redo
mail-editor-redo-tip = Redo (Ctrl+Y)
mail-editor-shrink = Decrease Font Size
mail-editor-shrink-tip = { $size ->
        [0] Decrease font size (Ctrl+[) · now default
       *[other] Decrease font size (Ctrl+[) · now { $size } pt
    }
mail-editor-grow = Increase Font Size
mail-editor-grow-tip = { $size ->
        [0] Increase font size (Ctrl+]) · now default
       *[other] Increase font size (Ctrl+]) · now { $size } pt
    }
mail-editor-bold = Bold
mail-editor-bold-tip = Bold (Ctrl+B)
mail-editor-italic = Italic
mail-editor-italic-tip = Italic (Ctrl+I)
mail-editor-underline = Underline
mail-editor-underline-tip = Underline (Ctrl+U)
mail-editor-strike = Strikethrough
mail-editor-strike-tip = Strikethrough (Ctrl+Shift+X)
mail-ribbon-more-commands = More Commands

## State of the data source, outbox, attachments, saving messages, pane splitters
mail-source-ready = Connected
mail-source-connecting = Connecting …
mail-source-syncing = Synchronizing …
mail-source-offline = Offline since { $time }
mail-source-signed-out = Sign-in required
mail-source-not-configured = Not connected: server details are missing
mail-source-failing = The server reports errors
mail-source-retry = Try again
mail-delivery-sending = Sending …
mail-delivery-failed = Sending failed: { $reason }
mail-delivery-retry = Send again
mail-delivery-edit = Edit as draft
mail-attachment-unavailable = There is no data for this attachment.
mail-attachment-save-tip = Save as …
mail-attachment-default-name = Attachment
mail-attachment-loading = Loading “{ $name }” …
mail-attachment-saved = Saved “{ $name }”
mail-attachment-save-failed = “{ $name }” could not be saved.
mail-attachment-copy = Copy
mail-attachment-copied = Copied “{ $name }”. Paste it in Explorer with Ctrl+V.
mail-attachment-copy-failed = “{ $name }” could not be copied.
mail-message-save-as = Save as …
mail-message-file-default-name = Message
mail-message-unavailable = This message cannot be saved as a file.
mail-message-save-many = Save to a folder …
mail-message-saved-many = { $count ->
        [one] { $count } message saved
       *[other] { $count } messages saved
    }
mail-message-save-many-failed = Saved { $saved } of { $total } messages, { $failed } failed.
mail-image-placeholder = [Image]
mail-notice-sending = Sending …
mail-panes-resize-folders = Folder pane width
mail-panes-folders = Folders
mail-panes-reading = Reading pane
mail-panes-module = Mail
mail-panes-resize-list = Message list width

## Context menus, dragging, managing folders, compose options and refused attachments
mail-folder-favorites = Favorites
mail-drag-folder = Move folder
mail-drag-messages = { $count ->
        [one] { $count } message
       *[other] { $count } messages
    }
mail-menu-open = Open
mail-menu-nothing-selected = No message selected
mail-menu-mark-read = Mark as read
mail-menu-mark-unread = Mark as unread
mail-folder-new = New folder…
mail-folder-rename = Rename…
mail-folder-delete = Delete folder…
mail-folder-mark-all-read = Mark all as read
mail-folder-empty = Empty folder…
mail-folder-favorite-add = Add to Favorites
mail-folder-favorite-remove = Remove from Favorites
mail-folder-new-title = New folder
mail-folder-rename-title = Rename folder
mail-folder-name-placeholder = Folder name
mail-folder-create = Create
mail-folder-rename-confirm = Rename
mail-folder-delete-title = Delete folder
mail-folder-delete-question = Delete the folder “{ $folder }” and all its subfolders?
mail-folder-delete-confirm = Delete
mail-folder-empty-title = Empty folder
mail-folder-empty-question = { $count ->
        [one] Permanently delete { $count } message in “{ $folder }”? This cannot be undone.
       *[other] Permanently delete { $count } messages in “{ $folder }”? This cannot be undone.
    }
mail-folder-empty-confirm = Delete permanently
mail-folder-marked-read = { $count ->
        [one] { $count } message marked as read
       *[other] { $count } messages marked as read
    }
mail-folder-emptied = { $count ->
        [one] { $count } message permanently deleted
       *[other] { $count } messages permanently deleted
    }
mail-folder-name-empty = The folder needs a name.
mail-folder-name-too-long = The name is too long (120 characters at most).
mail-folder-name-forbidden = The name must not contain a slash or control characters.
mail-folder-name-exists = A folder with this name already exists here.
mail-compose-attach-remove = Remove attachment
mail-compose-importance-high = High importance
mail-compose-importance-high-tip = Mark as important. The recipient sees an exclamation mark.
mail-compose-importance-low = Low importance
mail-compose-importance-low-tip = Mark as less important
mail-compose-receipt = Request read receipt
mail-compose-receipt-tip = Asks the recipients to confirm when they have read the message. They may decline.
mail-compose-attach-unreadable = { $count ->
        [one] One file could not be read.
       *[other] { $count } files could not be read.
    }
mail-compose-attach-rejected-policy = “{ $name }” was not attached. { $reason } Ask your administrator if you need this file type.
mail-compose-attach-rejected-too-large = “{ $name }” ({ $size }) was not attached: The server accepts files up to { $limit }. Make the file smaller, or share it through “Files” and send the link.
mail-compose-attach-rejected-total = “{ $name }” was not attached: The attachments may be { $limit } in total, and { $attached } are attached already.
mail-compose-attach-rejected-more = { $count ->
        [one] One more file was not attached either.
       *[other] { $count } more files were not attached either.
    }
mail-compose-image-refused = The image ({ $size }) was not inserted: The server accepts files up to { $limit }.
mail-notice-copied = { $count ->
        [one] { $count } message copied to “{ $folder }”
       *[other] { $count } messages copied to “{ $folder }”
    }

## Texts of the rich-text editor itself: dialogs and context menu
mail-editor-text-link-address = Address
mail-editor-text-link-text = Text to display
mail-editor-text-link-invalid = Enter a web address (https://…) or an email address.
mail-editor-text-link-remove = Remove link
mail-editor-text-image-alt = Alternative text
mail-editor-text-apply = OK
mail-editor-text-cancel = Cancel
mail-editor-text-spell-ignore = Ignore
mail-editor-text-spell-add = Add to dictionary
mail-editor-text-spell-none = No suggestions
mail-editor-text-spell-loading = Looking for suggestions…
mail-editor-text-image-size = Size
mail-editor-text-name = Message text
mail-editor-text-findings = Writing suggestions
mail-editor-text-image-placeholder = [Image]
mail-editor-text-cut = Cut
mail-editor-text-copy = Copy
mail-editor-text-paste = Paste
mail-editor-text-paste-plain = Paste Text Only
mail-editor-text-select-all = Select All
mail-editor-text-link-insert = Link…
mail-editor-text-link-edit = Edit Link…
mail-editor-text-link-open = Open Link

## Scheduled sending, after-hours notice, delivery state, date and time fields
mail-compose-send-later = Send later
mail-compose-send-later-tip = The server sends the message at the chosen time, even if { -product-name } is closed then.
mail-compose-send-later-unavailable = The server does not offer scheduled sending.
mail-compose-send-later-custom = Choose a time …
mail-compose-send-later-at = { $day ->
        [tomorrow] Tomorrow, { $time }
       *[other] { $weekday }, { $time }
    }
mail-compose-after-hours = You are writing outside your working hours. { $day ->
        [today] Send today at { $time }?
        [tomorrow] Send tomorrow at { $time }?
       *[other] Send on { $date } at { $time }?
    }
mail-compose-after-hours-accept = Send then
mail-compose-after-hours-dismiss = Close notice
mail-send-later-title = Send later
mail-send-later-text = When should the message be sent?
mail-send-later-date = Date
mail-send-later-time = Time
mail-send-later-ok = Schedule
mail-send-later-in-past = The time is not in the future.
mail-send-later-too-far = The server does not accept messages that far ahead.
mail-scheduled-notice = { $day ->
        [today] The message will be sent today at { $time }.
        [tomorrow] The message will be sent tomorrow at { $time }.
       *[other] The message will be sent on { $date } at { $time }.
    }
mail-delivery-scheduled = { $day ->
        [today] Scheduled: will be sent today at { $time }.
        [tomorrow] Scheduled: will be sent tomorrow at { $time }.
       *[other] Scheduled: will be sent on { $date } at { $time }.
    }
mail-delivery-cancel = Cancel sending
mail-delivery-cancel-tip = Don't send this message and move it back to Drafts
mail-delivery-cancelled = Sending cancelled. The message is back in Drafts.
mail-weekday-and-date = { $weekday } { $date }
mail-date-placeholder = Date
mail-date-open = Open calendar
mail-date-previous-month = Previous month
mail-date-next-month = Next month
mail-date-today = Today
mail-date-clear = Clear date
mail-date-invalid = Not a valid date
mail-date-week = Wk
mail-time-placeholder = Time
mail-time-open = Show times
mail-time-invalid = Not a valid time

## Composing from outside (mailto:, command line, hand-off)
mail-compose-offer = This request wants to attach the following files: { $files }
mail-compose-offer-accept = Attach
mail-compose-offer-ignore = Ignore
mail-compose-external-skipped = { $count ->
        [one] One file could not be taken over (missing, too large or not a local file).
       *[other] { $count } files could not be taken over (missing, too large or not local files).
    }

## Automatic replies, account cards in the backstage, opened message files
mail-vacation-section = Automatic Replies (Out of Office)
mail-vacation-action = Automatic Replies
mail-vacation-title = Automatic Replies
mail-vacation-enabled = Send automatic replies
mail-vacation-period = Only send during this time range
mail-vacation-start = Start
mail-vacation-end = End
mail-vacation-subject = Subject
mail-vacation-subject-placeholder = If left empty, the server chooses the subject
mail-vacation-text = Reply to senders
mail-vacation-text-placeholder = I am out of the office until … and will read my email when I return.
mail-vacation-note = The reply goes to all senders, inside and outside your organization.
mail-vacation-ok = Save
mail-vacation-invalid = The date or time is not valid.
mail-vacation-end-before-start = The end is not after the start.
mail-vacation-end-in-past = The end lies in the past.
mail-vacation-empty-text = Enter a text for the reply.
mail-vacation-saved-on = Automatic replies are turned on.
mail-vacation-saved-off = Automatic replies are turned off.
mail-vacation-state-off = Off. Let senders know that you are out of the office or not able to respond to email.
mail-vacation-state-on = On: senders receive your out-of-office note.
mail-vacation-state-until = On until { $end }: senders receive your out-of-office note.
mail-vacation-state-scheduled = Scheduled from { $start } to { $end }.
mail-vacation-state-scheduled-open = Scheduled from { $start }.
mail-vacation-state-ended = Off: the time range you set is over.
mail-vacation-notice = Automatic replies are on: senders receive your out-of-office note.
mail-vacation-notice-until = Automatic replies are on until { $end }: senders receive your out-of-office note.
mail-vacation-turn-off = Turn off
mail-account-shared = Shared
mail-account-storage = { $used } of { $limit } used
mail-account-storage-full = Almost full: { $used } of { $limit } used
mail-file-account-name = File
mail-file-window-title = { $subject } – Message
mail-file-notice = Opened from the file “{ $name }”. The message is not in your mailbox; replying and forwarding start a new message.
mail-file-back = Back
mail-file-back-tip = Back to the enclosing message
mail-file-save-eml = Save as .eml …
mail-file-save-eml-tip = Save this message as an .eml file
mail-file-open-failed = “{ $name }” cannot be opened. { $reason }
mail-file-error-empty = The file is empty.
mail-file-error-too-large = The file is too large to open at { $size } MB (at most { $limit } MB).
mail-file-error-not-a-message = The file does not contain a message that can be read (neither .eml nor .msg).
mail-file-error-damaged = The Outlook file is damaged or incomplete.
mail-file-error-not-a-mail-item = The Outlook file does not contain a message but another item ({ $class }).
mail-file-error-too-much = The message contains too much data in total (deeply nested or inflated) and is not opened.
mail-file-error-unreadable = The file cannot be read.
