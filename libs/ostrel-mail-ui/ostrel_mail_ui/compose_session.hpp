// One message being written: the From choice, the three recipient fields, the subject, the body
// editor, the attachments and the message options, plus what the mail module hands the session
// to show (a recipient problem, the external-reply warning, an external request's offer) and the
// providers it asks about its sender account. The session never sends, saves or closes itself:
// the module reads it into a `DraftRecord` and reacts to the `ComposeEvent`s it emits. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/compose_links.hpp>
#include <ostrel_mail_ui/compose_widgets.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/recipient_field/state.hpp>
#include <rich_text/editor.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <ui_kit/channel.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_mail_ui::session {

using ostrel_core::store::AccountId;
using ostrel_core::store::Instant;
using ostrel_ui::recipient_field::Recipient;

// One sender identity the From field offers.
struct IdentityChoice {
    std::string name; // may be empty
    std::string address;
    AccountId account;
    std::optional<ostrel_core::store::Id> identity; // none: an account without identities

    // "Name <address>", or the address alone when the name is empty or only repeats it.
    std::string label() const;
    bool operator==(const IdentityChoice&) const = default;
};
using IdentityChoices = std::shared_ptr<const std::vector<IdentityChoice>>;

// An attachment read from disk when the message is saved or sent.
struct FileSource {
    std::filesystem::path path;
};
// An attachment whose content the session holds, with the reference it carries (a forwarded
// attachment's blob, an inline picture's content id).
struct MemorySource {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string reference;
    // The message holding the referenced attachment when it is not the answered one (a reopened
    // draft's own attachments); none: the answered message.
    std::optional<ostrel_core::store::MessageId> message = std::nullopt;
    // A picture the body shows as "cid:" and this id; it goes out inline again.
    std::optional<std::string> content_id = std::nullopt;
};
using AttachmentSource = std::variant<FileSource, MemorySource>;

// Paths component by component: repeated separators, a trailing separator and "." components
// make no difference.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Two file sources by their paths, two in-memory ones by reference and bytes; a file source
// never equals an in-memory one.
bool same_source(const AttachmentSource& a, const AttachmentSource& b);

struct ComposeAttachment {
    std::string name; // as shown and sent
    std::string mime_type;
    AttachmentSource source;
    std::uint64_t size = 0; // a file's length when it was added

    friend bool operator==(const ComposeAttachment& a, const ComposeAttachment& b) {
        return a.size == b.size && a.name == b.name && a.mime_type == b.mime_type &&
               same_source(a.source, b.source);
    }
};

// What the send step found wrong with the recipients or the size; shown above the fields with
// `texts::compose_problem_text`.
using RecipientProblem = ostrel_core::store::SendProblem;

// Files an external compose request wants to attach, waiting for the user's consent. The loader
// takes the paths and answers the paths to attach and how many files could not be taken over.
struct ExternalOffer {
    using Loader = std::function<std::pair<std::vector<std::filesystem::path>, std::size_t>(
        const std::vector<std::filesystem::path>&)>;
    std::vector<std::filesystem::path> files;
    std::shared_ptr<const Loader> loader;
};

// One quick choice of the send-later menu.
struct SendTimeChoice {
    std::string label;
    Instant time;
    bool operator==(const SendTimeChoice&) const = default;
};

// What the send-later provider answers for an account.
struct SendLaterInfo {
    std::vector<SendTimeChoice> choices;
    std::optional<std::string> after_hours_text; // only outside the working time
    Instant proposed;                            // the time the after-hours notice offers
    bool available = false;                      // the server schedules sending
    bool operator==(const SendLaterInfo&) const = default;
};

// The sender account's limits and the organisation's policy for new attachments.
struct AttachmentRules {
    std::optional<std::uint64_t> per_file; // bytes
    std::optional<std::uint64_t> total;    // bytes, all attachments together
    ostrel_core::attachment_policy::AttachmentPolicy policy;
    bool operator==(const AttachmentRules&) const = default;
};

using SendLaterProvider = std::function<std::optional<SendLaterInfo>(const AccountId&)>;
using AttachmentRulesProvider = std::function<std::optional<AttachmentRules>(const AccountId&)>;

// What the background check of one batch of new attachments found, each list in input order.
struct AttachmentCheckResult {
    std::vector<ComposeAttachment> accepted;
    std::vector<texts::AttachmentRejection> rejections;
    std::size_t unreadable = 0;
};

// The bytes the check inspects: the file up to its recorded size, or only its first 4,096 bytes
// when that size is above 16 MiB; none when it cannot be opened or read.
std::optional<std::string> read_for_check(const std::filesystem::path& path,
                                          std::uint64_t recorded_size);

// Off the main thread: every file read and judged by the policy and the limits, against a running
// total that starts at `attached` and grows by each accepted file. Content held in memory passes
// unchecked and does not count.
AttachmentCheckResult check_attachments(const std::vector<ComposeAttachment>& candidates,
                                        const AttachmentRules& rules, std::uint64_t attached);

// What a session asks the mail module to do.
namespace event {
struct Send { // send now
    bool operator==(const Send&) const = default;
};
struct SendAnyway { // send now without asking about a missing subject
    bool operator==(const SendAnyway&) const = default;
};
struct CloseRequested { // the user wants to close the session
    bool operator==(const CloseRequested&) const = default;
};
struct Discard { // discarding was confirmed
    bool operator==(const Discard&) const = default;
};
struct SaveAndClose {
    bool operator==(const SaveAndClose&) const = default;
};
struct PopOut { // into a window of its own
    bool operator==(const PopOut&) const = default;
};
struct ManageSignatures {
    bool operator==(const ManageSignatures&) const = default;
};
struct SendAt {
    Instant time;
    bool operator==(const SendAt&) const = default;
};
struct SendAtAnyway {
    Instant time;
    bool operator==(const SendAtAnyway&) const = default;
};
struct ChooseSendTime { // open the send-later dialog
    bool operator==(const ChooseSendTime&) const = default;
};
// A mail link in the body was activated: start a new message to `address`.
struct WriteTo {
    std::string address;
    bool operator==(const WriteTo&) const = default;
};
} // namespace event

using ComposeEvent =
    std::variant<event::Send, event::SendAnyway, event::CloseRequested, event::Discard,
                 event::SaveAndClose, event::PopOut, event::ManageSignatures, event::SendAt,
                 event::SendAtAnyway, event::ChooseSendTime, event::WriteTo>;

// The input of a new session.
struct ComposeSeed {
    std::vector<Recipient> to;
    std::vector<Recipient> cc;
    std::vector<Recipient> bcc;
    std::string subject;
    rte_model::doc::Document body;
    std::vector<ComposeAttachment> attachments;
    IdentityChoices identities;
    std::size_t chosen_identity = 0;
    bool read_receipt = false;
    std::uint8_t importance = kImportanceNormal;
    bool focus_recipients_first = false;
    // A reply (not a forward or a new message): the hint on answering inside the quote shows.
    bool reply = false;
    // What the recipient fields offer for typed text (the module's known addresses); none
    // offers nothing.
    ostrel_ui::recipient_field::SuggestionProvider suggest;
};

// The plain record of a session, for sending, saving and telling whether anything changed.
// Recipients are those already in the fields: text still being typed is not part of it.
struct DraftRecord {
    std::vector<Recipient> to;
    std::vector<Recipient> cc;
    std::vector<Recipient> bcc;
    std::string subject; // not trimmed
    rte_model::doc::Document body;
    std::vector<ComposeAttachment> attachments;
    AccountId account;
    std::optional<ostrel_core::store::Id> identity;
    bool read_receipt = false;
    std::uint8_t importance = kImportanceNormal;

    bool operator==(const DraftRecord&) const = default;
};

// The From field: the labels of the identity choices and the one selected. Emits
// `SenderSelected` when the selection changes.
struct SenderSelected {
    std::optional<std::size_t> index;
    bool operator==(const SenderSelected&) const = default;
};
struct SenderSelect {
    using Ctx = ui_kit::UpdateContext<SenderSelect>;

    std::vector<std::string> labels;
    std::optional<std::size_t> selected;

    // Selects `index` (none, or one past the labels, clears the selection); nothing happens when
    // it is already selected.
    void select(std::optional<std::size_t> index, Ctx& ctx);
};

// Which default signature follows the sender.
enum class SignatureMode : std::uint8_t { NewMessage = 0, Reply = 1, None = 2 };

class ComposeSession {
public:
    using Ctx = ui_kit::UpdateContext<ComposeSession>;

    // The session over `seed`, shown in `window` (its notifications go there until
    // `set_window`). Editor, fields, subject and From select are created here; the module then
    // installs the size formatter, the signatures and the providers.
    static ui_kit::Handle<ComposeSession> create(ui_kit::App& app, ComposeSeed seed,
                                                 ui_kit::widgets::WindowHandle window);

    // Use `create`: the constructor alone has no self handle and no subscriptions.
    ComposeSession(ui_kit::App& app, ComposeSeed seed, ui_kit::widgets::WindowHandle window);

    // --- Reading the session
    DraftRecord snapshot() const;
    // The choice selected in the From field, when that lies inside the list.
    std::optional<IdentityChoice> selected_identity() const;
    // The selected choice's account, else the default sender account. Every question about the
    // sender goes by it.
    AccountId sender_account() const;
    // The subject without leading and trailing white space (for the window title).
    std::string subject_text() const;
    // The From row is worth showing only with a choice to make.
    bool from_row_shown() const { return identities && identities->size() > 1; }
    std::optional<AttachmentRules> attachment_rules() const;
    std::optional<SendLaterInfo> send_later_info() const;
    const DraftRecord& initial_record() const { return initial_record_; }
    const DraftRecord& saved_record() const { return saved_record_; }
    // The module stores the snapshot it saved.
    void set_saved_record(DraftRecord record) { saved_record_ = std::move(record); }

    // --- Where the session is shown
    const ui_kit::widgets::WindowHandle& window() const { return window_; }
    void set_window(ui_kit::widgets::WindowHandle window) { window_ = std::move(window); }

    // --- Recipients
    void set_recipient_problem(std::optional<RecipientProblem> problem, Ctx& ctx);
    void add_to_recipients(std::vector<Recipient> recipients, Ctx& ctx);
    // Turns text typed in To, Cc and Bcc (in this order) into recipients.
    void commit_recipient_inputs(Ctx& ctx);
    void focus_to_field();
    void show_cc_row(Ctx& ctx);
    void show_bcc_row(Ctx& ctx);

    // --- Options
    void set_importance(std::uint8_t level, Ctx& ctx);
    void set_read_receipt(bool on, Ctx& ctx);
    void dismiss_after_hours(Ctx& ctx);

    // --- Attachments
    // The file dialog (several files, no directories), without waiting for it; the chosen files
    // are attached when the session and its window are still there.
    void pick_attachments(Ctx& ctx);
    // Paths to attachments: unreadable ones reported, duplicates skipped; with rules the files
    // are checked in the background first.
    void attach_files(std::vector<std::filesystem::path> paths, Ctx& ctx);
    // The end of a check, in `window` (where it started): the accepted files not yet listed
    // added, the unreadable ones and the rejections reported.
    void apply_attachment_check(AttachmentCheckResult result,
                                const ui_kit::widgets::WindowHandle& window, Ctx& ctx);
    // An index at or past the end does nothing.
    void remove_attachment(std::size_t index, Ctx& ctx);
    void set_attachment_rules_provider(std::shared_ptr<const AttachmentRulesProvider> provider,
                                       Ctx& ctx);
    // Writes the per-file limit of the current rules into the editor's image limit.
    void refresh_image_limit() const;

    // --- External request and warnings
    void set_offer(std::optional<ExternalOffer> offer, Ctx& ctx);
    void accept_external_request(bool accept, Ctx& ctx);
    void set_reply_warning(std::optional<std::string> text, Ctx& ctx);

    // --- Signature following the sender
    // Replaces the settings (by account id) and the mode; the first call also takes the body's
    // signature block as the inserted one, the sender as its account, and starts following the
    // From field.
    void set_signatures(std::shared_ptr<const list::SignatureMap> settings, SignatureMode mode,
                        Ctx& ctx);
    void sender_changed(Ctx& ctx);
    // Puts `paragraphs` in place of the body's signature block, as one undo step.
    void apply_signature(std::vector<rte_model::doc::Block> paragraphs, Ctx& ctx);

    // --- The body editor's events
    void on_editor_event(const rich_text::editor::RichTextEvent& event, Ctx& ctx);

    // --- Parts the views read
    ui_kit::Handle<rich_text::editor::RichTextEditor> editor;
    ui_kit::Handle<ostrel_ui::recipient_field::RecipientFieldState> to_field;
    ui_kit::Handle<ostrel_ui::recipient_field::RecipientFieldState> cc_field;
    ui_kit::Handle<ostrel_ui::recipient_field::RecipientFieldState> bcc_field;
    ui_kit::Handle<ui_kit::widgets::TextInputState> subject;
    ui_kit::Handle<SenderSelect> from;
    IdentityChoices identities;
    AccountId default_account;

    bool show_cc = false;
    bool show_bcc = false;
    std::optional<RecipientProblem> recipient_problem;
    // From the seed: the quote hint is for replies only.
    bool reply = false;

    std::vector<ComposeAttachment> attachments;
    // Shared with the editor, which refuses larger images.
    std::shared_ptr<std::optional<std::uint64_t>> image_limit;

    bool read_receipt = false;
    std::uint8_t importance = kImportanceNormal;
    bool focus_recipients_first = false;
    bool after_hours_dismissed = false;

    std::optional<ExternalOffer> offer;
    std::optional<std::string> reply_warning;

    // Installed by the module right after creation, then a re-render.
    std::shared_ptr<const SizeFormatter> size_formatter;
    std::shared_ptr<const SendLaterProvider> send_later;
    std::shared_ptr<const AttachmentRulesProvider> attachment_rules_provider;
    // Where web links of the body open; tests put a recording one in its place.
    std::shared_ptr<LinkOpener> link_opener;

    // Signature state.
    std::shared_ptr<const list::SignatureMap> signature_settings;
    SignatureMode signature_mode = SignatureMode::None;
    std::vector<rte_model::doc::Block> signature_paragraphs; // as last put into the body
    std::optional<AccountId> signature_account;

    ui_kit::Weak<ComposeSession> self;

private:
    void show_error(std::string text) const;
    std::string format_size(std::uint64_t bytes) const;
    void add_checked(std::vector<ComposeAttachment> accepted, Ctx& ctx);
    void end_check(std::uint64_t id);

    // Checks still running; dropping one (or the session) drops its result.
    struct PendingCheck {
        std::uint64_t id = 0;
        ui_kit::Receiver<AttachmentCheckResult> result;
        ui_kit::Task drain;
    };
    std::vector<PendingCheck> checks_;
    std::uint64_t next_check_ = 0;

    ui_kit::widgets::WindowHandle window_;
    DraftRecord initial_record_;
    DraftRecord saved_record_;
    std::optional<ui_kit::Subscription> from_subscription_;
    std::vector<ui_kit::Subscription> subscriptions_;
};

// Texts of a recipient problem, for the notice above the fields.
std::string recipient_problem_text(const RecipientProblem& problem);

} // namespace ostrel_mail_ui::session
