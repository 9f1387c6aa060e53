#pragma once

// The mail module: the entity behind the folder tree, the message list, the search field and
// the three panes, over one mail source. It reads and changes mail only through the source, and
// after every change of the source and every finished command it reads again what it shows
// instead of patching its own state. Main thread only, like every entity.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <html_view/view/html_view.hpp>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/file_bytes.hpp>
#include <ostrel_mail_ui/folder_drops.hpp>
#include <ostrel_mail_ui/folder_operations.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/list_reload.hpp>
#include <ostrel_mail_ui/mail_rows.hpp>
#include <ostrel_mail_ui/response_kind.hpp>
#include <ostrel_mail_ui/search.hpp>
#include <ostrel_mail_ui/search_suggestions.hpp>
#include <ostrel_mail_ui/sender_check.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/source_status.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <ostrel_ui/recipient_field/state.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/search_field/search_field.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <set>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/tree_state.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_mail_ui::module {

using ostrel_core::store::Account;
using ostrel_core::store::Folder;
using ostrel_core::store::FolderId;
using ostrel_core::store::MessageId;
using ui_kit::widgets::WindowHandle;

// One attendee of a meeting started from a message.
struct Participant {
    std::optional<std::string> name;
    std::string address; // trimmed, never empty
    bool operator==(const Participant&) const = default;
};

// The user asked to answer the selected message with a meeting.
struct MeetingRequest {
    std::string subject;
    std::vector<Participant> participants; // sender, then To, then Cc; each address once
    bool operator==(const MeetingRequest&) const = default;
};

// The module's events to the program.
// The user chose to load remote pictures from this sender from now on; the host may keep it.
struct TrustedPictureSender {
    std::string address;
    bool operator==(const TrustedPictureSender&) const = default;
};

// A read receipt was answered for the message: sent, or declined / answered without one.
struct ReceiptAnswered {
    MessageId message;
    bool sent = false;
    bool operator==(const ReceiptAnswered&) const = default;
};

// The shown message carries a calendar invitation; `text` is the attachment's text when its
// bytes were at hand.
struct Invitation {
    MessageId message;
    ostrel_core::store::Attachment attachment;
    std::optional<std::string> text;
    std::string sender; // the message's From address: only its organizer speaks for an event
    bool operator==(const Invitation&) const = default;
};

// The user asked to manage the signatures of this account.
struct ManageSignatures {
    ostrel_core::store::AccountId account;
    bool operator==(const ManageSignatures&) const = default;
};

struct MailModuleEvent {
    std::variant<MeetingRequest, TrustedPictureSender, ReceiptAnswered, Invitation,
                 ManageSignatures>
        value;
    bool operator==(const MailModuleEvent&) const = default;
};

// The wall clock as a mail instant.
ostrel_core::store::Instant now_instant();

// The participants of a meeting answering `message`: the sender, the To and then the Cc
// recipients, addresses trimmed, blank ones and repeats (ASCII case ignored) left out.
std::vector<Participant> meeting_participants(const ostrel_core::store::Message& message);

// Every sender and then recipient address of every folder's messages, account by account and
// folder by folder, the first of each address (ASCII case ignored) kept as written.
std::vector<search::SearchContact> known_addresses(const source::MailSource& source,
                                                   const std::vector<AccountFolders>& accounts);

// The folder a fresh module or a module whose folder is gone shows: in the first account with a
// folder, its first inbox, else its first folder.
std::optional<Folder> first_folder(const std::vector<AccountFolders>& accounts);

using ostrel_mail_ui::ResponseKind;

// The compose commands (new message, reply, reply all, forward, send, open a draft) go through
// what the compose sessions install here. A command whose callback is absent is disabled: its
// ribbon and menu entries are greyed and its key passes on.
// A message to write that reached the program from outside (a mail link, the command line, a
// later start): files already taken over are attached at once, offered ones only after the
// user agrees, through `offer_loader`, which answers the files it took and how many it refused.
struct ComposeRequest {
    std::vector<ostrel_core::store::Address> to;
    std::vector<ostrel_core::store::Address> cc;
    std::vector<ostrel_core::store::Address> bcc;
    std::string subject;
    std::string body;
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> offer;
    std::function<std::pair<std::vector<std::filesystem::path>, std::size_t>(
        const std::vector<std::filesystem::path>&)>
        offer_loader;
    std::size_t skipped = 0; // files the intake could not take over
};

// A response started in the window of an opened message file, handed to the main window: the
// answered message as the file shows it, the quote, and for a forward its attachments written
// out as files.
struct FileResponse {
    ostrel_core::store::Message message;
    ResponseKind kind = ResponseKind::Reply;
    std::string quoted;
    std::vector<std::filesystem::path> files;
    std::size_t skipped = 0; // attachments that could not be written
};

struct ComposeStarter {
    std::function<void(const WindowHandle&)> new_message;
    std::function<void(const MessageId&, ResponseKind, const WindowHandle&)> start_response;
    // Whether the message has an open response, without side effects.
    std::function<bool(const std::optional<MessageId>&)> open_response;
    // True when the message (none: the new message) already has an open response that is not
    // being sent; that response is brought forward.
    std::function<bool(const std::optional<MessageId>&, const WindowHandle&)> focus_open_response;
    // Sends the session shown for the message (none: the new message); nothing when none is.
    std::function<void(const std::optional<MessageId>&, const WindowHandle&)> send_shown;
    std::function<void(const MessageId&, const WindowHandle&)> open_draft;
    // A new message to these recipients (name, address), as from a mail link in a body.
    std::function<void(const std::vector<Participant>&, const WindowHandle&)> new_message_to;
    std::function<void(const std::vector<std::filesystem::path>&, const WindowHandle&)>
        new_message_with_files;
    // Attaches the files to the session shown inline for the message (none: the new message);
    // false when none is shown.
    std::function<bool(const std::optional<MessageId>&, const std::vector<std::filesystem::path>&)>
        attach_to_shown;
    // Opens in a compose window of its own.
    std::function<void(ComposeRequest, const WindowHandle&)> compose_from_request;
    std::function<void(FileResponse)> respond_from_file;
    // The selection moved: a selected draft becomes a session, the session left is let go.
    std::function<void(const std::optional<MessageId>& before,
                       const std::optional<MessageId>& after, const WindowHandle&)>
        selection_changed;
    // A row was opened: its draft's session goes into a window, an inline session takes the
    // focus; false when no session is shown for it (the reading pane takes the focus).
    std::function<void(const MessageId&, const WindowHandle&)> opened;
    // The view of the session the reading pane shows for the message (none: the new message),
    // made once per session and kept while it is shown inline; nullptr when none is.
    std::function<QWidget*(const std::optional<MessageId>&)> inline_view;
    // New display settings: every open session's signature choices follow them.
    std::function<void(const list::DisplaySettings&)> settings_changed;
    // The source's data changed: the sender identities are read again at the next start.
    std::function<void()> source_changed;
    // The message's open response is written in a window of its own.
    std::function<bool(const std::optional<MessageId>&)> popped_out;
    // The messages the open sessions reply to or forward: their rows carry the draft badge.
    std::function<list::IdSet()> answered;
    // Every changed session stored as a draft, every session window closed: before the program
    // quits. Not from inside an update of the module.
    std::function<void()> save_open_sessions;
};

// A notice the host attaches to one message (a calendar invitation's bar, for one).
struct AppNoticeAction {
    std::string label;
    std::shared_ptr<const std::function<void(const WindowHandle&)>> run;
};
struct AppNotice {
    MessageId message;
    std::string text;
    std::optional<ostrel_ui::icons::AppIcon> icon;
    std::vector<AppNoticeAction> actions;
};

// A save that waits for the bytes of its attachment; action 0 saves.
struct PendingAttachment {
    MessageId message;
    ostrel_core::store::Attachment attachment;
    std::uint8_t action = 0;
    bool operator==(const PendingAttachment&) const = default;
};

// Inside a message file window: (message id, attachment id) to the id of the message that the
// attachment holds inside the same file.
using AttachedMessages = std::map<std::pair<std::string, std::string>, MessageId>;

// Hands a written file to the desktop's default application; false when the desktop refused.
using FileOpener = std::function<bool(const std::filesystem::path&)>;

// The desktop's own opener (the framework's open-with-system operation).
FileOpener desktop_file_opener();

// The address-book suggestions the shell installs; handed on to compose sessions.
using ContactSuggestions = ostrel_ui::recipient_field::SuggestionProvider;

// The three panes whose widths the shell keeps under "main.mail": folders (260, at least 160),
// list (360, at least 240) and the reading pane taking the rest (at least 320).
std::vector<ostrel_ui::split_panes::PaneDescriptor> pane_specs();

// The status line under the list's title. Counts above the largest signed 64-bit value are
// passed as that value; "-selected" texts only from two selected rows on.
struct ListCounts {
    std::uint64_t shown = 0;
    std::uint64_t unread = 0;
    std::uint64_t selected = 0;
};
std::string list_status_text(const ListCounts& counts);
std::string search_hits_text(const ListCounts& counts, bool all_folders);

// How far the full-text index has come.
struct IndexProgress {
    bool indexing = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};
// " · Building search index (n %)" while indexing with search text and a total above 0; else
// empty.
std::string indexing_suffix(const std::optional<IndexProgress>& progress, bool searching);

// The out-of-office notice's text while the first account's automatic replies are on at `now`
// (a start not after it, an end after it); none otherwise.
std::optional<std::string> vacation_notice_text(const source::MailSource& source,
                                                const std::vector<Account>& accounts,
                                                const list::DisplaySettings& display,
                                                ostrel_core::store::Instant now);

// The line at the bottom of the list pane while the source is not connected.
struct SourceLine {
    ostrel_ui::icons::AppIcon icon = ostrel_ui::icons::AppIcon::Refresh;
    std::string text;
    bool retry = false; // offers "Try again"
    bool operator==(const SourceLine&) const = default;
};
std::optional<SourceLine> source_line(const source::SourceState& state,
                                      const list::DisplaySettings& display, list::CivilDate today);

// The body's attachment whose content id a document's "cid:" reference names.
const ostrel_core::store::Attachment* inline_attachment(const ostrel_core::store::MessageBody& body,
                                                        std::string_view reference);

class MailModule {
public:
    using Ctx = ui_kit::UpdateContext<MailModule>;
    using SourceHandle = std::shared_ptr<const source::MailBackend>;

    // Reads the accounts and their folders, builds the child entities, and shows the first
    // account's inbox (or first folder); with no folder anywhere nothing is selected.
    static ui_kit::Handle<MailModule> create(ui_kit::App& app, SourceHandle source,
                                             list::DisplaySettings display);

    // ---- the source's batches (the engine drain calls these four) ----
    void engine_operation_failed(const source::MailSourceError& error, const WindowHandle& window,
                                 Ctx& ctx);
    void engine_message_sent(const WindowHandle& window, Ctx& ctx);
    void engine_reading_changed(bool bodies_only, const WindowHandle& window, Ctx& ctx);
    void engine_data_changed(const WindowHandle& window, Ctx& ctx);

    // An error event of the source: an error notice with its text.
    void show_source_error(const source::MailSourceError& error, const WindowHandle& window,
                           Ctx& ctx);
    // A message went out: the success notice.
    void notify_sent(const WindowHandle& window, Ctx& ctx);
    // "Sending …" and "Message sent" share one entry, so that the sent state replaces the
    // pending one instead of both staying.
    static constexpr std::string_view kSendStateNotice = "send-state";
    // Bodies or reading state arrived: completes what the reading pane waits for and redraws.
    void refresh_reading_pane(const WindowHandle& window, Ctx& ctx);
    // Reads accounts, folders and the list again; a gone folder gives way to the first inbox,
    // a gone message empties the reading pane.
    void on_source_changed(const WindowHandle& window, Ctx& ctx);
    // The end of a command: its error as a notice, then the tree and the list read again, also
    // after a failure.
    void finish_operation(const std::optional<source::MailSourceError>& error,
                          const WindowHandle& window, Ctx& ctx);

    // ---- folders ----
    // One entry per account of `accounts()`, with the source's folders.
    std::vector<AccountFolders> accounts_with_folders() const;
    // Copies the tree's expansion into the memory; true when something changed.
    bool remember_folder_expansion(Ctx& ctx);
    // The tree's items from `accounts`, replaced only when ids, labels, nesting or expansion
    // changed (counts alone never replace them); the selection follows the previous item, else
    // the current folder.
    void rebuild_folder_tree(const std::vector<AccountFolders>& accounts, Ctx& ctx);
    // Makes the folder current and shows its messages; the current one or an unknown id does
    // nothing.
    void select_folder(const FolderId& folder, const WindowHandle& window, Ctx& ctx);
    // A row chosen with the pointer: an account row or the favourites root, where the keys'
    // cursor may rest, gives the selection back to the current folder.
    void folder_tree_clicked(std::string_view item, Ctx& ctx);
    void toggle_favourite(const FolderId& folder, Ctx& ctx);
    // Whether the tree item `target` takes the dragged items (messages or a folder).
    bool can_drop_on_folder(std::string_view target, const ostrel_ui::drag::DragItems& items) const;
    // Moves the dragged messages there (copies them with `copy_modifier` when the source can), or
    // moves the dragged folder below it; a refused drop does nothing.
    void drop_on_folder(std::string_view target, const ostrel_ui::drag::DragItems& items,
                        bool copy_modifier, const WindowHandle& window, Ctx& ctx);

    // ---- folder commands (called from clicks, outside any update of the module) ----
    // How a folder command of this module ends: notices into `window`, then the module's own
    // `finish_operation`.
    folder_dialogs::Completion completion(const WindowHandle& window) const;
    // The folder menu of the tree item `item`: its entries with what they open or do.
    void folder_menu(std::string_view item, ui_kit::widgets::Menu& menu,
                     const WindowHandle& window) const;
    void new_folder_dialog(const source::AccountId& account, const std::optional<FolderId>& parent,
                           const WindowHandle& window) const;
    // Nothing opens for a folder the source does not know.
    void rename_folder_dialog(const FolderId& folder, const WindowHandle& window) const;
    void delete_folder_dialog(const FolderId& folder, const WindowHandle& window) const;
    void empty_folder_dialog(const FolderId& folder, const WindowHandle& window) const;
    void mark_folder_read(const FolderId& folder, const WindowHandle& window) const;

    // ---- the in-place rename (F2 on the folder pane) ----
    // Starts on the tree's selected folder when the source lets it be renamed: an input with its
    // name in its row, focused.
    void start_inline_rename(const WindowHandle& window, Ctx& ctx);
    // Enter, or leaving the input: renames unless the name is unchanged; a refused name shows
    // its reason.
    void commit_inline_rename(const WindowHandle& window, Ctx& ctx);
    // Escape: closes the input, the focus back in the folder pane.
    void cancel_inline_rename(Ctx& ctx);
    const folder_dialogs::InlineRename& inline_rename() const { return inline_rename_; }
    const std::optional<ui_kit::Handle<ui_kit::widgets::TextInputState>>& rename_input() const {
        return rename_input_;
    }

    // The stored favourites and expansion, at start; an equal favourites list does nothing.
    void set_favourites(const std::vector<std::string>& favourites, Ctx& ctx);
    void set_expanded_folders(const std::map<std::string, bool>& expanded, Ctx& ctx);
    // What the shell stores under "mail" whenever the module notifies.
    std::vector<std::string> favourite_ids() const;
    // Sorted by item id.
    std::vector<std::pair<std::string, bool>> expanded_folder_entries() const;

    // ---- the list ----
    // Builds the rows of the current folder (or search) again; keeps the selection by id.
    void reload_message_list(Ctx& ctx);
    // The message the reading pane shows (none: nothing): its body from the source into the
    // HTML view, or, for a body not there yet, its loading timed (after 250 ms without it the
    // pane counts as loading slowly); the bodies of the rows around it asked for ahead, and the
    // message marked read when the settings say so. The same id again does nothing.
    void show_selected_message(std::optional<MessageId> id, const WindowHandle& window, Ctx& ctx);
    // The selected message's body, not shown yet, is in the source now: shown, and the load
    // counted as fast or slow.
    void load_selected_message(const WindowHandle& window, Ctx& ctx);
    // Goes to the message: its folder in the tree and the list, its row selected and shown.
    // False, with nothing changed, when the message or its folder is unknown.
    bool reveal_message(const MessageId& id, const WindowHandle& window, Ctx& ctx);
    // Opens the message (an activated row, the context menu's "Open"): shown in the reading
    // pane, its open compose session brought forward, else the reading pane focused.
    void open_message(const MessageId& id, const WindowHandle& window, Ctx& ctx);
    // The dark theme's "Show light" of the shown message; another message clears it.
    void toggle_show_light(Ctx& ctx);

    // ---- the body view's reactions ----
    // After every finished layout: trusted senders' pictures, then the calendar invitation of
    // the shown message announced once.
    void on_body_shown(Ctx& ctx);
    // Loads the remote pictures at once when the shown message's sender is trusted for them and
    // passed authentication.
    void allow_trusted_images(Ctx& ctx);
    // The layout failed: the shown body's plain text instead, once per message.
    void show_plain_fallback(Ctx& ctx);
    // "Show anyway" of an oversized HTML body.
    void show_large_anyway(Ctx& ctx);
    // "Save picture as…": without bytes an error notice; else the picture's file name and
    // bytes go to the save flow.
    void save_body_image(std::string_view url, const std::shared_ptr<const std::string>& bytes,
                         const WindowHandle& window, Ctx& ctx);
    // A mail link in the body: a new message to its first address; no address, nothing.
    void open_mail_link(std::string_view target, const WindowHandle& window, Ctx& ctx);
    void set_app_notice(std::optional<AppNotice> notice, Ctx& ctx);
    const std::optional<AppNotice>& app_notice() const { return app_notice_; }
    // Where remote pictures come from; by default over verified https.
    void set_image_loader(html_view::fetch::ImageLoader loader);
    const std::optional<MessageId>& plain_fallback_id() const { return plain_fallback_id_; }
    const std::optional<MessageId>& shown_anyway_id() const { return shown_anyway_id_; }

    // ---- attachments and message files ----
    // "Open": the policy by name; inside a message file window an attached message of the file
    // shows in place; else the bytes, or a wait for them (one per message and attachment; a
    // second "Open" joins it), then the policy by content, and the file opened by the desktop
    // from private storage, or a message file in a window of its own.
    void open_attachment(const MessageId& message, const ostrel_core::store::Attachment& attachment,
                         const WindowHandle& window, Ctx& ctx);
    // One renewed attempt of a wait: true when it ended the wait (opened, handed on, reported
    // missing), false while the bytes are still on their way.
    bool retry_attachment_open(const MessageId& message,
                               const ostrel_core::store::Attachment& attachment,
                               const WindowHandle& window, Ctx& ctx);
    // The waits of "Open" under way.
    std::size_t attachment_waits() const { return open_waits_.size(); }
    // "Save as…" of an attachment (or of the whole message, id "@raw-message"): bytes at hand go
    // to the save dialog; bytes on their way park the request until the source changes.
    void save_attachment(const MessageId& message, const ostrel_core::store::Attachment& attachment,
                         const WindowHandle& window, Ctx& ctx);
    void run_attachment_action(std::uint8_t action,
                               const ostrel_core::store::Attachment& attachment,
                               const MessageId& message, FileBytes bytes,
                               const WindowHandle& window, Ctx& ctx);
    // The save dialog for bytes at hand under the attachment policy, checked again for the name
    // picked; the write off the main thread (0600), then its notice.
    void save_attachment_bytes(std::string name, FileBytes bytes, const WindowHandle& window,
                               Ctx& ctx);
    // As above without the policy: a message's RFC 5322 text.
    void save_message_bytes(std::string file_name, FileBytes bytes, const WindowHandle& window,
                            Ctx& ctx);
    // One message as "<subject>.eml" through the save dialog.
    void save_message_as_file(const MessageId& id, const WindowHandle& window, Ctx& ctx);
    // Several messages as ".eml" files into a folder the user picks, each name decided first,
    // then each message's text asked for (waiting for one on its way) and created anew.
    void save_messages_to_folder(std::vector<MessageId> ids, const WindowHandle& window, Ctx& ctx);
    const std::optional<PendingAttachment>& pending_attachment() const {
        return pending_attachment_;
    }
    // A parked save whose bytes have come goes on; one that cannot come ends with its notice.
    void resume_pending_attachment(const WindowHandle& window, Ctx& ctx);
    // Where "Open" hands written files; by default the desktop.
    void set_file_opener(FileOpener opener) { file_opener_ = std::move(opener); }
    const FileOpener& file_opener() const { return file_opener_; }
    // Set for the module of a message file window.
    void set_attached_messages(AttachedMessages messages) {
        attached_messages_ = std::move(messages);
    }
    // Files handed over or dropped: those named ".eml" or ".msg" open in windows of their own.
    void open_message_files(const std::vector<std::filesystem::path>& paths,
                            const WindowHandle& window, Ctx& ctx);
    // Files dropped on the module from outside: attached to the compose session shown for the
    // selection; else, in the main window, message files alone open in windows of their own;
    // else a new message starts with them attached.
    void drop_files(const std::vector<std::filesystem::path>& paths, const WindowHandle& window,
                    Ctx& ctx);

    // Into the notification list of `window`, else of the module's window, as a notice of the
    // mail part of that window: the main window shows it only while Mail is shown.
    static constexpr std::string_view kNoticeScope = usecases::kNoticeScope;
    void push_notice(const WindowHandle& window, ui_kit::widgets::Notification notice) const;

    // ---- read receipts ----
    // Answers the shown message's receipt request from its notice: sends one (true) or declines
    // (false). True when the source took it; the notice then goes for that message.
    bool send_read_receipt(const MessageId& id, bool send, const WindowHandle& window, Ctx& ctx);

    // ---- the notices of the shown message ----
    // Kinds of the handled notices: the blocked-pictures notice dismissed, the receipt answered.
    static constexpr std::uint8_t kPicturesNotice = 0;
    static constexpr std::uint8_t kReceiptNotice = 1;
    bool notice_handled(const MessageId& id, std::uint8_t kind) const {
        return handled_notices_.contains({id.str(), kind});
    }
    // The notice of that kind is not shown again for the message.
    void dismiss_notice(const MessageId& id, std::uint8_t kind, Ctx& ctx);
    // "Download pictures": the HTML view loads the shown message's remote pictures.
    void show_remote_pictures(Ctx& ctx);
    // "Always from this sender": the address joins the trusted picture senders (once, trimmed
    // and ASCII case ignored), the pictures load, and the host hears of it.
    void trust_picture_sender(std::string_view address, Ctx& ctx);
    // The trusted picture senders the host kept from an earlier run, in place of the current
    // ones (trimmed, blank ones and repeats left out); announces nothing.
    void set_trusted_picture_senders(const std::vector<std::string>& senders, Ctx& ctx);
    const std::vector<std::string>& trusted_picture_senders() const {
        return trusted_picture_senders_;
    }

    // ---- the delivery row of a message on its way out ----
    // "Send again" and "Edit as draft" of a failed message; "Cancel sending" of a scheduled one
    // (back to Drafts, with its notice). A failure shows its error; tree and list are read again.
    void retry_delivery(const MessageId& id, const WindowHandle& window, Ctx& ctx);
    void edit_failed_delivery(const MessageId& id, const WindowHandle& window, Ctx& ctx);
    void cancel_delivery(const MessageId& id, const WindowHandle& window, Ctx& ctx);
    // Hands the HTML view the pictures its document refers to by content id: the shown body's
    // attachment with that id (angle brackets aside, ASCII case ignored), or none when the body
    // has no such attachment or the source cannot give its bytes; one still on its way is asked
    // for again on a later call.
    void supply_inline_images() const;
    // The ids selected in the list, in list order.
    std::vector<MessageId> selected_message_ids() const;
    // Emits a meeting request for the one selected message; any other selection does nothing.
    void reply_with_meeting(Ctx& ctx);
    // Deletes the selected messages: each to its account's Trash, or for ever from the Trash; the
    // notice with the counts, the first failure's text, and the row after the last deleted one
    // (else the one before) selected. Nothing while a response to the shown message is open.
    void delete_selected(const WindowHandle& window, Ctx& ctx);
    // Asks the source to synchronise now and shows the list again; "All folders are up to date"
    // only while connected or synchronising, else the connection's state as a warning.
    void send_receive(const WindowHandle& window, Ctx& ctx);
    // Moves the keyboard focus into the search field.
    void focus_search() const;

    // ---- the message commands of the ribbon and the context menu ----
    // Each works on the selection of the moment; the move, archive and delete end with the
    // list read again, the next row selected, their notices and the focus in the list.
    void archive_selected(const WindowHandle& window, Ctx& ctx);
    void move_selection_to(const FolderId& target, const WindowHandle& window, Ctx& ctx);
    void toggle_read_selected(Ctx& ctx);
    void toggle_flagged_selected(Ctx& ctx);
    void set_list_filter(list::ListFilter filter, Ctx& ctx);
    // The selected messages, list order.
    std::vector<ostrel_core::store::Message> selected_messages() const;
    // The shown message (none: the new message) has an open response.
    bool open_response() const;
    // The Home tab's groups as the selection stands; each command holds the module weakly.
    std::vector<ostrel_ui::ribbon::RibbonGroup> ribbon(const WindowHandle& window) const;
    // The message list's context menu as the selection stands, into `menu`.
    void message_menu(ui_kit::widgets::Menu& menu, const WindowHandle& window) const;

    // ---- compose commands ----
    void set_compose_starter(ComposeStarter starter) { compose_ = std::move(starter); }
    const ComposeStarter& compose_starter() const { return compose_; }
    // False when no compose session can start one: the caller lets the key pass on.
    bool new_message(const WindowHandle& window, Ctx& ctx);
    // An open response to the selected message is brought forward; else one of `kind` starts
    // for the one selected message. False when no compose session can start one.
    bool respond(ResponseKind kind, const WindowHandle& window, Ctx& ctx);
    // Sends the session shown for the selected message (or the new message); false without one.
    bool send_shown(const WindowHandle& window, Ctx& ctx);

    // The addresses of all folders, read on first need and kept until the source changes.
    const std::vector<search::SearchContact>& known_addresses(Ctx& ctx);

    // ---- search ----
    // The search field's text changed; the same text again does nothing.
    void set_search_text(std::string text, Ctx& ctx);
    // Starts (or replaces, or cancels) the index search of the search text; `delay` waits
    // 120 ms first, so that only the last text of a burst of keys is searched.
    void update_search(bool delay, Ctx& ctx);
    // The opened full-text index; from now on typed text searches it.
    void set_search_index(std::shared_ptr<const search::SearchIndex> index, Ctx& ctx);
    bool has_search_index() const { return search_index_ != nullptr; }
    // Incremented by every search started; only the current one's result is applied.
    std::uint64_t search_generation() const { return search_generation_; }
    // The header's toggles: relevance or date order, this folder or all of the account's.
    void toggle_search_order(Ctx& ctx);
    void toggle_search_all_folders(Ctx& ctx);

    // ---- settings the program hands in ----
    void set_display_settings(list::DisplaySettings display, Ctx& ctx);
    // An equal policy changes nothing.
    void set_attachment_policy(const ostrel_core::attachment_policy::AttachmentPolicy& policy,
                               Ctx& ctx);
    void set_contact_suggestions(std::shared_ptr<const ContactSuggestions> provider);
    const std::shared_ptr<const ContactSuggestions>& contact_suggestions() const {
        return contact_suggestions_;
    }
    // The people the sender check compares display names with; replaces the previous lookup.
    void set_address_lookup(std::shared_ptr<const AddressLookup> lookup, Ctx& ctx);
    // The sender check of `message` (look-alike domains, borrowed names, a failed
    // authentication, an external sender); valid until the next check or settings change.
    const sender_warning::CheckResult&
    check_sender(const ostrel_core::store::Message& message) const;

    // ---- the data-source line and the out-of-office notice ----
    // "Try again": asks the source to synchronise now and redraws.
    void retry_source(Ctx& ctx);
    // The time the out-of-office notice and reply are judged at: the wall clock unless a test
    // put its own clock in.
    void set_clock(std::function<ostrel_core::store::Instant()> clock) {
        clock_ = std::move(clock);
    }
    ostrel_core::store::Instant now() const { return clock_ ? clock_() : now_instant(); }

    // The window whose notification list takes the notices of events that come without one
    // (the tree's and the list's); the view sets it.
    void set_window(WindowHandle window) { window_ = std::move(window); }
    const WindowHandle& window() const { return window_; }

    // ---- what the list pane shows ----
    // Search mode: the trimmed search text is not empty.
    bool searching() const;
    // "Search results" in search mode, else the current folder's display name (empty without).
    std::string list_title() const;
    // The status line: the hits or the folder's counts, and the index's progress.
    std::string list_status() const;
    std::uint64_t unread_rows() const { return unread_rows_; }

    // ---- for the shell ----
    // One card per account: name, address, connection state, "Shared" from the second on, and
    // the storage when the source knows the quota.
    std::vector<ostrel_ui::account_card::AccountCard> source_status() const;
    // The current folder's display name.
    std::optional<std::string> place() const;
    // Focuses the message list unless the focus already lies inside the module.
    void focus(const WindowHandle& window) const;

    // ---- state ----
    const SourceHandle& source() const { return source_; }
    // Replaced as a whole when the source's accounts change, else the same object.
    const std::shared_ptr<const std::vector<Account>>& accounts() const { return accounts_; }
    const list::DisplaySettings& display() const { return display_; }
    list::CivilDate today() const { return today_; }
    const std::optional<Folder>& current_folder() const { return current_folder_; }
    const std::optional<MessageId>& selected_message() const { return selected_message_; }
    // The selected message's body has been awaited for 250 ms.
    bool slow_load() const { return slow_load_; }
    // How the last body load went: 255 none yet, 1 fast, 2 slow.
    std::uint8_t load_state() const { return load_state_; }
    // The selected message's body once the source has it.
    const std::optional<ostrel_core::store::MessageBody>& shown_body() const { return shown_body_; }
    bool show_light() const { return show_light_; }
    // The view of the shown body; made when the first body is shown.
    const std::optional<ui_kit::Handle<html_view::view::HtmlView>>& html_view() const {
        return html_view_;
    }
    const ostrel_core::store::SharedList& rows() const { return rows_; }
    const std::string& search_text() const { return search_text_; }
    bool search_all_folders() const { return search_all_folders_; }
    bool search_by_date() const { return search_by_date_; }
    const ostrel_core::attachment_policy::AttachmentPolicy& attachment_policy() const {
        return attachment_policy_;
    }
    // The folder tree's items of the last rebuild that replaced them.
    const std::vector<FolderNode>& folder_nodes() const { return folder_nodes_; }
    // The tree's item replacements so far (counts alone must not add one).
    std::uint64_t tree_replacements() const { return tree_replacements_; }
    // What the source lets be done with each folder of the tree, asked each time the folders are
    // read again (a change of the source or of the accounts), not at every render.
    using FolderCapabilities = std::unordered_map<FolderId, ostrel_core::store::FolderActions>;
    const std::shared_ptr<const FolderCapabilities>& folder_capabilities() const {
        return folder_capabilities_;
    }

    const ui_kit::Handle<ui_kit::widgets::TreeState>& folder_tree() const;
    const ui_kit::Handle<ostrel_ui::message_list::MessageListState>& message_list() const;
    const ui_kit::Handle<ostrel_ui::search_field::SearchFieldState>& search_field() const;
    // The pane widths, kept by the shell under "main.mail".
    const ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>& panes() const;
    const ui_kit::widgets::FocusHandle& focus_handle() const { return focus_handle_; }
    const ui_kit::widgets::FocusHandle& body_focus() const { return body_focus_; }

    // The child entities, built once by `create`.
    struct Children;
    std::shared_ptr<Children> children;

private:
    void pick_first_folder(const WindowHandle& window, Ctx& ctx);
    void read_accounts();
    void on_folder_tree_event(const WindowHandle& window, Ctx& ctx);
    // Selects the current folder's item again when the selection is not on a folder.
    void reselect_current_folder();
    void on_message_list_event(const ostrel_ui::message_list::MessageListEvent& event,
                               const WindowHandle& window, Ctx& ctx);
    void complete_command(const std::optional<MessageId>& next,
                          std::vector<ui_kit::widgets::Notification> notices,
                          const WindowHandle& window, Ctx& ctx);
    std::vector<MessageId> visible_ids() const;
    categories::CategoryMenuHandle category_handle() const;
    // The shown body's display HTML into the view (empty without a body).
    void show_body_content();
    // Asks the source for the bodies of the rows around `id`: next, previous, second next,
    // second previous, third next.
    void prefetch_around(const MessageId& id) const;
    // With "mark read on open", an unread message is marked read and the list shown again.
    void mark_read_on_open(const MessageId& id, Ctx& ctx);
    // The body's skeleton becomes due `ms` from now while `id`'s body is still awaited.
    void arm_skeleton(const MessageId& id, int ms, Ctx& ctx);
    void on_html_view_event(const html_view::view::HtmlViewEvent& event, Ctx& ctx);
    // "Open" with the bytes in hand: the policy by content, then a message file window or the
    // file written to private storage and handed to the desktop.
    void open_attachment_bytes(const ostrel_core::store::Attachment& attachment, FileBytes bytes,
                               const WindowHandle& window, Ctx& ctx);
    void wait_for_attachment(const MessageId& message,
                             const ostrel_core::store::Attachment& attachment,
                             const WindowHandle& window, Ctx& ctx);
    // The shown body has arrived: an open receipt request answered as the setting says.
    void answer_receipt_request(const WindowHandle& window, Ctx& ctx);
    void apply_search_results(search::SearchOutcome outcome, std::uint64_t generation,
                              const list::SearchKey& key,
                              std::chrono::steady_clock::time_point started,
                              std::chrono::nanoseconds took, Ctx& ctx);
    ostrel_core::search::SearchQuery search_query(std::string_view text) const;
    void rebuild_search_suggestions(std::vector<AccountFolders> accounts);

    WindowHandle window_;
    SourceHandle source_;
    std::shared_ptr<const std::vector<Account>> accounts_;
    list::DisplaySettings display_;
    list::CivilDate today_{};
    std::optional<Folder> current_folder_;
    std::optional<MessageId> selected_message_;
    ostrel_core::store::SharedList rows_;
    std::uint64_t unread_rows_ = 0;
    std::optional<std::chrono::milliseconds> load_started_; // the executor's clock
    std::optional<MessageId> loading_message_;
    bool slow_load_ = false;
    std::uint8_t load_state_ = 255;
    std::optional<ostrel_core::store::MessageBody> shown_body_;
    bool show_light_ = false;
    std::optional<ui_kit::Handle<html_view::view::HtmlView>> html_view_;
    mutable sender_warning::SenderCheck sender_check_;
    std::set<std::pair<std::string, std::uint8_t>> handled_notices_;
    std::vector<std::string> trusted_picture_senders_;
    ui_kit::Task slow_load_task_;
    std::optional<MessageId> plain_fallback_id_;
    std::optional<MessageId> shown_anyway_id_;
    std::optional<MessageId> invitation_checked_id_;
    std::optional<AppNotice> app_notice_;
    html_view::fetch::ImageLoader image_loader_;
    ui_kit::Subscription html_events_;
    std::shared_ptr<const search::SearchIndex> search_index_;
    ui_kit::Task search_task_;
    std::uint64_t search_generation_ = 0;
    std::optional<ostrel_core::search::SearchQuery> search_query_;
    // Shared with the search field's provider, refilled in place.
    std::shared_ptr<search::SearchSuggestionData> suggestions_ =
        std::make_shared<search::SearchSuggestionData>();
    std::string search_text_;
    bool search_all_folders_ = false;
    bool search_by_date_ = false;
    list::ListFilter list_filter_ = list::ListFilter::All;
    list::SearchState search_state_;
    std::optional<std::vector<search::SearchContact>> known_addresses_;
    std::shared_ptr<const ContactSuggestions> contact_suggestions_;
    ComposeStarter compose_;
    ui_kit::Weak<MailModule> self_;
    folder_dialogs::InlineRename inline_rename_;
    std::optional<ui_kit::Handle<ui_kit::widgets::TextInputState>> rename_input_;
    ui_kit::Subscription rename_events_;
    std::vector<FolderId> favourites_;
    std::vector<FolderNode> folder_nodes_;
    ExpandedFolders expanded_folders_;
    std::uint64_t tree_replacements_ = 0;
    std::shared_ptr<const FolderCapabilities> folder_capabilities_ =
        std::make_shared<const FolderCapabilities>();
    ostrel_core::attachment_policy::AttachmentPolicy attachment_policy_ =
        ostrel_core::attachment_policy::AttachmentPolicy::built_in();
    std::shared_ptr<ostrel_core::attachment_policy::AttachmentPolicy> shared_policy_;
    std::optional<PendingAttachment> pending_attachment_;
    // (message id, attachment id) of every "Open" that waits for its bytes.
    struct OpenWait {
        ui_kit::Task task;
        int attempts = 0;
    };
    std::map<std::pair<std::string, std::string>, OpenWait> open_waits_;
    FileOpener file_opener_ = desktop_file_opener();
    std::function<ostrel_core::store::Instant()> clock_;
    std::optional<AttachedMessages> attached_messages_;
    ui_kit::widgets::FocusHandle focus_handle_;
    ui_kit::widgets::FocusHandle body_focus_ = ui_kit::widgets::FocusHandle::tab_stop();
};

} // namespace ostrel_mail_ui::module
