/*
 * Holds the state of one message being written and turns user actions, editor events and file
 * checks into changes of it. Files take one path: they are collected and stripped of duplicates on
 * the session, assessed against the sender account's rules in the background when there are such
 * rules, and then merged into the attachment list. The selected sender decides which account's
 * rules, send-later information and signature apply. Callbacks that outlive a call hold a weak
 * handle and enter the session through it, so a session must come from `create`, which sets that
 * handle and the subscriptions. Changes that the view shows end in `notify`, which asks for a new
 * render.
 */
#include "ostrel_mail_ui/compose_session.hpp"

#include <QFile>
#include <QFileDialog>
#include <algorithm>
#include <fcntl.h>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <ostrel_platform/files.hpp>
#include <span>
#include <ui_kit/widgets/notifications.hpp>

namespace ostrel_mail_ui::session {

namespace kit = ui_kit::widgets;
namespace rf = ostrel_ui::recipient_field;
namespace fs = std::filesystem;

std::string IdentityChoice::label() const {
    return reading::format_mailbox(name, address);
}

namespace {

// The components that tell a path apart: "." and the empty ones of repeated or trailing
// separators left out.
std::vector<fs::path> path_parts(const fs::path& path) {
    std::vector<fs::path> parts;
    // The path "/x//y/./z/" gives "/", "x", "y" and "z": iteration merges repeated separators and
    // ends a trailing one with an empty part, which is dropped here together with the ".".
    for (const fs::path& part : path)
        if (!part.empty() && part != ".")
            parts.push_back(part);
    return parts;
}

// Maps the policy's error to the variant that the rejection text is made from. `decay_t` strips
// the const reference, without which the type comparisons would not match. The last branch takes
// whatever is neither of the first two, so an alternative added to the policy lands there and
// compiles only if it has the same fields.
texts::AttachmentRejection rejection_of(const ostrel_core::attachment_policy::AttachError& e) {
    namespace ae = ostrel_core::attachment_policy::attach_error;
    namespace ar = texts::attachment_rejection;
    return std::visit(
        [](const auto& error) -> texts::AttachmentRejection {
            using E = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<E, ae::Policy>)
                return ar::ByPolicy{error.name, error.reason};
            else if constexpr (std::is_same_v<E, ae::FileTooLarge>)
                return ar::TooLarge{error.name, error.size, error.limit};
            else
                return ar::OverTotal{error.name, error.attached, error.limit};
        },
        e);
}

// Adds without wrapping round. With a = UINT64_MAX - 1 and b = 5, a plain sum would be 3 and let a
// huge total pass as a tiny one; here a is above UINT64_MAX - 5, so the result stays at
// UINT64_MAX. The test subtracts, because testing a + b would overflow itself.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

template <class T> using Handle = ui_kit::Handle<T>;

// An error in the window's notification list; a closed window shows nothing.
void show_error_in(const kit::WindowHandle& window, std::string text) {
    (void)window.update([&](kit::Window& w) {
        w.root().notifications().push(kit::Notification::error(std::move(text))
                                          .in_scope(std::string(usecases::kNoticeScope)));
    });
}

} // namespace

// Compares the text of the paths, without touching the disk: "a/./b/" equals "a/b", but ".." is
// not resolved, links are not followed, and a relative path differs from its absolute form.
bool same_path(const fs::path& a, const fs::path& b) {
    return path_parts(a) == path_parts(b);
}

// Tells whether two attachments come from the same place, which `add_checked` uses to keep
// duplicates out. Files compare by path, sources in memory by their references and then by
// content; a file and a source in memory are never the same.
bool same_source(const AttachmentSource& a, const AttachmentSource& b) {
    if (const auto* fa = std::get_if<FileSource>(&a)) {
        const auto* fb = std::get_if<FileSource>(&b);
        return fb && same_path(fa->path, fb->path);
    }
    // `a` is no file at this point. `std::get` would throw if the variant held a third kind, so a
    // new kind of source needs its own branch before this line.
    const auto& ma = std::get<MemorySource>(a);
    const auto* mb = std::get_if<MemorySource>(&b);
    if (!mb || ma.reference != mb->reference || ma.message != mb->message ||
        ma.content_id != mb->content_id)
        return false;
    // The same buffer, or none on both sides, needs no comparison byte by byte.
    if (ma.bytes == mb->bytes)
        return true;
    static const std::vector<std::uint8_t> none;
    // A missing buffer counts as an empty one, so null and a buffer of length zero are equal.
    return (ma.bytes ? *ma.bytes : none) == (mb->bytes ? *mb->bytes : none);
}

std::optional<std::string> read_for_check(const fs::path& path, std::uint64_t recorded_size) {
    namespace files = ostrel_platform::files;
    namespace policy = ostrel_core::attachment_policy;
    // Non-blocking, so that a pipe put in the file's place cannot hold the check up.
    auto fd = files::open_fd(path, O_RDONLY | O_NONBLOCK);
    if (!fd)
        return std::nullopt;
    // Up to the whole-file limit the recorded size is read, above it only the head. The bound
    // comes from the size taken when the file was chosen, so a file that has grown since does not
    // make the read longer.
    const std::uint64_t limit =
        recorded_size <= policy::kAssessWholeFileLimit ? recorded_size : policy::kAssessHeadBytes;
    auto bytes = files::read_up_to(fd->get(), limit);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// Runs on a background thread when called from `attach_files`, so it gets everything it needs as
// arguments and touches no session. `attached` is the size already in the message. The order of
// the candidates matters, since each accepted file leaves less room for those after it.
AttachmentCheckResult check_attachments(const std::vector<ComposeAttachment>& candidates,
                                        const AttachmentRules& rules, std::uint64_t attached) {
    ostrel_core::store::AccountLimits limits;
    limits.max_attachment_size = rules.per_file;
    limits.max_total_size = rules.total;
    AttachmentCheckResult result;
    std::uint64_t total = attached;
    for (const ComposeAttachment& a : candidates) {
        const auto* file = std::get_if<FileSource>(&a.source);
        if (!file) {
            // Sources that are not files have no path to read and pass without an assessment.
            result.accepted.push_back(a);
            continue;
        }
        const std::optional<std::string> bytes = read_for_check(file->path, a.size);
        if (!bytes) {
            ++result.unreadable;
            continue;
        }
        const std::span<const std::uint8_t> content(
            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        // The policy sees the recorded size and the bytes read, which for a large file are only
        // its beginning, so the size must not be taken from `content`.
        if (auto error = rules.policy.assess(limits, a.name, a.size, content, total)) {
            result.rejections.push_back(rejection_of(*error));
            continue;
        }
        result.accepted.push_back(a);
        // Only accepted files count. With 10 attached and candidates of 8 and 5, the second is
        // assessed against 18 if the first was accepted, and against 10 if it was rejected.
        total = saturating_add(total, a.size);
    }
    return result;
}

// An index past the end clears the selection: with three labels, 3 becomes no selection. Choosing
// the current entry again does nothing, so subscribers hear of real changes only.
void SenderSelect::select(std::optional<std::size_t> index, Ctx& ctx) {
    if (index && *index >= labels.size())
        index.reset();
    if (index == selected)
        return;
    // Stored before the event is emitted, because the session's reaction reads the sender from
    // this field and not from the event.
    selected = index;
    ctx.notify();
    ctx.emit(SenderSelected{index});
}

namespace {

Handle<kit::TextInputState> make_subject(ui_kit::App& app, const std::string& text) {
    auto input = Handle<kit::TextInputState>::create_in(app);
    input.update([&](kit::TextInputState& s, ui_kit::UpdateContext<kit::TextInputState>&) {
        s.placeholder = ostrel_i18n::tr("mail-compose-field-subject");
        s.text = text;
    });
    return input;
}

// Builds the labels in the order of the choices, so that an index into the labels is also one into
// the session's identities; `selected_identity` relies on this. The selection is set directly and
// not through `select`, so the initial one emits no `SenderSelected`.
Handle<SenderSelect> make_from(ui_kit::App& app, const IdentityChoices& choices,
                               std::size_t chosen) {
    auto select = Handle<SenderSelect>::create_in(app);
    select.update([&](SenderSelect& s, SenderSelect::Ctx&) {
        if (!choices)
            return;
        for (const IdentityChoice& choice : *choices)
            s.labels.push_back(choice.label());
        // An index outside the list leaves nothing selected; `sender_account` then answers with
        // the session's default account.
        if (chosen < choices->size())
            s.selected = chosen;
    });
    return select;
}

} // namespace

// Sets up the fields and the values that later changes are measured against. `self` is still empty
// here and nothing is subscribed, because a weak handle needs the finished object; `create` does
// that part. `identities` becomes an empty list when the seed has none, so it can be dereferenced
// without a null test.
ComposeSession::ComposeSession(ui_kit::App& app, ComposeSeed seed, kit::WindowHandle window)
    : editor(rich_text::editor::RichTextEditor::create(app, seed.body.blocks())),
      to_field(make_recipient_field(app, ostrel_i18n::tr("mail-compose-field-to"), seed.to,
                                    seed.suggest)),
      cc_field(make_recipient_field(app, ostrel_i18n::tr("mail-compose-field-cc"), seed.cc,
                                    seed.suggest)),
      bcc_field(make_recipient_field(app, ostrel_i18n::tr("mail-compose-field-bcc"), seed.bcc,
                                     seed.suggest)),
      subject(make_subject(app, seed.subject)),
      from(make_from(app, seed.identities, seed.chosen_identity)),
      identities(seed.identities ? std::move(seed.identities)
                                 : std::make_shared<const std::vector<IdentityChoice>>()),
      image_limit(std::make_shared<std::optional<std::uint64_t>>()),
      size_formatter(std::make_shared<const SizeFormatter>(plain_size)),
      link_opener(desktop_link_opener()),
      signature_settings(list::DisplaySettings::empty_signatures()), window_(std::move(window)) {
    const std::vector<IdentityChoice>& choices = *identities;
    const IdentityChoice* fallback = nullptr;
    // The account to fall back on is that of the chosen identity, else of the first one, else an
    // empty account when there are no identities.
    if (seed.chosen_identity < choices.size())
        fallback = &choices[seed.chosen_identity];
    else if (!choices.empty())
        fallback = &choices.front();
    default_account = fallback ? fallback->account : AccountId();

    // Must come before the attachments are moved out of the seed further down; after that move the
    // record would be taken from a list already emptied.
    initial_record_ = DraftRecord{seed.to,           seed.cc,
                                  seed.bcc,          seed.subject,
                                  seed.body,         seed.attachments,
                                  default_account,   fallback ? fallback->identity : std::nullopt,
                                  seed.read_receipt, seed.importance};
    saved_record_ = initial_record_;

    editor.update(
        [&](rich_text::editor::RichTextEditor& e, rich_text::editor::RichTextEditor::Ctx& c) {
            e.set_texts(compose_editor_texts(), c);
            e.accepts_files = true;
            // The editor shares this cell with the session, so `refresh_image_limit` can change
            // the limit later without calling the editor again.
            e.set_image_limit(image_limit);
        });

    attachments = std::move(seed.attachments);
    show_cc = !seed.cc.empty();
    show_bcc = !seed.bcc.empty();
    read_receipt = seed.read_receipt;
    importance = seed.importance;
    focus_recipients_first = seed.focus_recipients_first;
    reply = seed.reply;
}

ui_kit::Handle<ComposeSession> ComposeSession::create(ui_kit::App& app, ComposeSeed seed,
                                                      kit::WindowHandle window) {
    auto handle = Handle<ComposeSession>::create_in(app, app, std::move(seed), std::move(window));
    // The callbacks are kept in the session's own subscriptions. A strong handle in them would
    // make the session hold itself and stay alive for ever.
    const ui_kit::Weak<ComposeSession> weak = handle.downgrade();
    // Each reaction enters the session anew; a session that is gone ignores them.
    auto redraw = [weak] {
        if (auto h = weak.upgrade())
            h->update([](ComposeSession&, Ctx& ctx) { ctx.notify(); });
    };
    handle.update([&](ComposeSession& s, Ctx&) {
        s.self = weak;
        s.subscriptions_.push_back(ui_kit::subscribe<rich_text::editor::RichTextEvent>(
            s.editor, [weak](const rich_text::editor::RichTextEvent& e) {
                if (auto h = weak.upgrade())
                    h->update([&](ComposeSession& session, Ctx& ctx) {
                        session.on_editor_event(e, ctx);
                    });
            }));
        for (const auto* field : {&s.to_field, &s.cc_field, &s.bcc_field}) {
            s.subscriptions_.push_back(ui_kit::subscribe<rf::RecipientsChanged>(
                *field, [weak](const rf::RecipientsChanged&) {
                    if (auto h = weak.upgrade())
                        h->update([](ComposeSession& session, Ctx& ctx) {
                            // A complaint about the recipients is out of date as soon as one of
                            // the three lists changes.
                            session.recipient_problem.reset();
                            ctx.notify();
                        });
                }));
        }
        s.subscriptions_.push_back(ui_kit::observe(s.from, redraw));
    });
    return handle;
}

// Reads the live widgets, so the record is what the user sees now. From the recipient fields it
// takes the finished recipients, not the text still in their inputs; `commit_recipient_inputs` has
// to run first if that text is to count. The subject is taken untrimmed, unlike in `subject_text`.
DraftRecord ComposeSession::snapshot() const {
    const std::optional<IdentityChoice> chosen = selected_identity();
    return DraftRecord{to_field.read().recipients,
                       cc_field.read().recipients,
                       bcc_field.read().recipients,
                       subject.read().text,
                       editor.read().state.document(),
                       attachments,
                       sender_account(),
                       chosen ? chosen->identity : std::nullopt,
                       read_receipt,
                       importance};
}

std::optional<IdentityChoice> ComposeSession::selected_identity() const {
    const std::optional<std::size_t> index = from.read().selected;
    // The index belongs to the select widget and is checked against the session's own list before
    // use.
    if (!index || *index >= identities->size())
        return std::nullopt;
    return (*identities)[*index];
}

AccountId ComposeSession::sender_account() const {
    if (auto chosen = selected_identity())
        return chosen->account;
    return default_account;
}

std::string ComposeSession::subject_text() const {
    return std::string(ostrel_core::text::trim(subject.read().text));
}

// Asks the provider anew at each call, for the sender of that moment. No provider, or one without
// a function, gives no rules, and `attach_files` then adds files without a check.
std::optional<AttachmentRules> ComposeSession::attachment_rules() const {
    if (!attachment_rules_provider || !*attachment_rules_provider)
        return std::nullopt;
    return (*attachment_rules_provider)(sender_account());
}

std::optional<SendLaterInfo> ComposeSession::send_later_info() const {
    if (!send_later || !*send_later)
        return std::nullopt;
    return (*send_later)(sender_account());
}

void ComposeSession::set_recipient_problem(std::optional<RecipientProblem> problem, Ctx& ctx) {
    recipient_problem = std::move(problem);
    ctx.notify();
    focus_to_field();
}

void ComposeSession::add_to_recipients(std::vector<Recipient> recipients, Ctx&) {
    to_field.update([&](rf::RecipientFieldState& f, rf::RecipientFieldState::Ctx& c) {
        for (Recipient& r : recipients)
            f.add_recipient(std::move(r), c);
    });
}

void ComposeSession::commit_recipient_inputs(Ctx&) {
    for (const auto* field : {&to_field, &cc_field, &bcc_field})
        field->update(
            [](rf::RecipientFieldState& f, rf::RecipientFieldState::Ctx& c) { f.commit_input(c); });
}

void ComposeSession::focus_to_field() {
    to_field.read().input.read().focus.focus();
}

void ComposeSession::show_cc_row(Ctx& ctx) {
    show_cc = true;
    ctx.notify();
}

void ComposeSession::show_bcc_row(Ctx& ctx) {
    show_bcc = true;
    ctx.notify();
}

void ComposeSession::set_importance(std::uint8_t level, Ctx& ctx) {
    // A level above `kImportanceHigh` is lowered to it, so the stored value stays in range
    // whatever the caller passes.
    importance = std::min<std::uint8_t>(level, kImportanceHigh);
    ctx.notify();
}

void ComposeSession::set_read_receipt(bool on, Ctx& ctx) {
    read_receipt = on;
    ctx.notify();
}

void ComposeSession::dismiss_after_hours(Ctx& ctx) {
    after_hours_dismissed = true;
    ctx.notify();
}

// Falls back to `plain_size` both for a missing pointer and for an empty function, since calling
// an empty `std::function` throws.
std::string ComposeSession::format_size(std::uint64_t bytes) const {
    return size_formatter && *size_formatter ? (*size_formatter)(bytes) : plain_size(bytes);
}

void ComposeSession::show_error(std::string text) const {
    show_error_in(window_, std::move(text));
}

void ComposeSession::pick_attachments(Ctx&) {
    // A closed window has no widget to carry the dialog, so nothing opens.
    QWidget* parent = window_.window();
    if (!parent)
        return;
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName("compose-attach-picker");
    // The dialog deletes itself when closed. It is also the context object of the connection
    // below, which therefore ends with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The answer comes from the dialog's own signal: no nested event loop waits for it.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [weak = self, started_in = window_](const QStringList& files) {
                         auto session = weak.upgrade();
                         if (!session || !started_in.is_open())
                             return;
                         std::vector<fs::path> paths;
                         // `encodeName` gives the bytes that the file system uses for the name, so
                         // names outside ASCII still open.
                         for (const QString& file : files)
                             paths.emplace_back(QFile::encodeName(file).toStdString());
                         session->update([&](ComposeSession& s, Ctx& c) {
                             s.attach_files(std::move(paths), c);
                         });
                     });
    dialog->open();
}

// Collects the paths into candidates, reports those that cannot be read, and adds the rest at once
// or after a background check. It may thus return before anything is attached; the result then
// arrives through `apply_attachment_check`.
void ComposeSession::attach_files(std::vector<fs::path> paths, Ctx& ctx) {
    const std::optional<AttachmentRules> rules = attachment_rules();
    std::uint64_t attached = 0;
    for (const ComposeAttachment& a : attachments)
        attached = saturating_add(attached, a.size);

    const std::string fallback_name = ostrel_i18n::tr("mail-attachment-default-name");
    std::vector<ComposeAttachment> candidates;
    std::size_t unreadable = 0;
    auto listed = [](const std::vector<ComposeAttachment>& list, const fs::path& path) {
        return std::ranges::any_of(list, [&](const ComposeAttachment& a) {
            const auto* file = std::get_if<FileSource>(&a.source);
            return file && same_path(file->path, path);
        });
    };
    for (const fs::path& path : paths) {
        std::optional<usecases::FileAttachment> file = usecases::attachment_from_file(path);
        if (!file) {
            ++unreadable;
            continue;
        }
        // Looks at the candidates too, so a path given twice in one call, such as "a/b" and
        // "a/./b", is taken once. Duplicates are skipped without a message.
        if (listed(attachments, path) || listed(candidates, path))
            continue;
        // The name shown is the sanitized one, with a translated default to fall back on, while
        // the source keeps the path as given for reading.
        candidates.push_back(
            ComposeAttachment{ostrel_core::headers::sanitize_file_name(file->name, fallback_name),
                              std::move(file->mime_type), FileSource{path}, file->size});
    }
    if (unreadable > 0)
        show_error(ostrel_i18n::tr_args("mail-compose-attach-unreadable",
                                        {{"count", texts::count_arg(unreadable)}}));
    if (!rules) {
        add_checked(std::move(candidates), ctx);
        return;
    }
    // Every path was unreadable or a duplicate, so there is nothing to check.
    if (candidates.empty())
        return;
    const std::optional<ui_kit::Handle<ComposeSession>> handle = ctx.weak().upgrade();
    if (!handle)
        return;
    // The result comes back through a channel drained on the session; it is applied in the
    // window the run started in, and dropped when that window or the session is gone.
    auto [sender, receiver] = ui_kit::Channel<AttachmentCheckResult>::bounded(1);
    // Several checks can run at once; the number lets each one remove its own entry and no other.
    const std::uint64_t id = next_check_++;
    ui_kit::Task drain = receiver.drain_on(
        *handle,
        [weak = self, started_in = window_, id](std::vector<AttachmentCheckResult>&& results) {
            auto session = weak.upgrade();
            if (!session)
                return;
            session->update([&](ComposeSession& s, Ctx& c) {
                s.end_check(id);
                // The entry is removed even when the window has closed; only the result is
                // dropped.
                if (!started_in.is_open())
                    return;
                for (AttachmentCheckResult& result : results)
                    s.apply_attachment_check(std::move(result), started_in, c);
            });
        },
        [weak = self, id] {
            if (auto session = weak.upgrade())
                session->update([&](ComposeSession& s, Ctx&) { s.end_check(id); });
        });
    // The entry keeps the receiver and its drain alive until the check ends; without it both would
    // be destroyed when this method returns.
    checks_.push_back(PendingCheck{id, std::move(receiver), std::move(drain)});
    // The worker gets its own copies of the rules and the total, so it never reads the session
    // from another thread, and a later change of sender does not alter a check already running.
    // The channel has room for the single result, so sending need not wait.
    ctx.app().executor().run_background(
        [sender = std::move(sender), candidates = std::move(candidates), rules = *rules,
         attached]() mutable { sender.try_send(check_attachments(candidates, rules, attached)); });
}

// Attaches what passed before any error is shown, so one rejected file does not hold back the
// others. Unreadable files get a notice of their own, apart from the rejections, which share one.
void ComposeSession::apply_attachment_check(AttachmentCheckResult result,
                                            const kit::WindowHandle& window, Ctx& ctx) {
    add_checked(std::move(result.accepted), ctx);
    if (result.unreadable > 0)
        show_error_in(window,
                      ostrel_i18n::tr_args("mail-compose-attach-unreadable",
                                           {{"count", texts::count_arg(result.unreadable)}}));
    if (result.rejections.empty())
        return;
    // At most three are named; the rest are counted.
    constexpr std::size_t kNamed = 3;
    const auto format = [this](std::uint64_t bytes) { return format_size(bytes); };
    std::string text;
    for (std::size_t i = 0; i < result.rejections.size() && i < kNamed; ++i) {
        if (i > 0)
            text += '\n';
        text += texts::attachment_rejected_text(result.rejections[i], format);
    }
    // With five rejections three lines name a file and the last one counts the other 2; with
    // exactly three there is no such line.
    if (result.rejections.size() > kNamed)
        text += '\n' + ostrel_i18n::tr_args(
                           "mail-compose-attach-rejected-more",
                           {{"count", texts::count_arg(result.rejections.size() - kNamed)}});
    show_error_in(window, std::move(text));
}

// An unknown number removes nothing, so both callbacks of a check may call this.
void ComposeSession::end_check(std::uint64_t id) {
    std::erase_if(checks_, [id](const PendingCheck& check) { return check.id == id; });
}

// Checks for duplicates again although `attach_files` already did, because the list can have
// changed while the check ran in the background.
void ComposeSession::add_checked(std::vector<ComposeAttachment> accepted, Ctx& ctx) {
    for (ComposeAttachment& a : accepted) {
        // The search covers entries added earlier in this loop, so equal sources within `accepted`
        // also end up once.
        const bool present = std::ranges::any_of(attachments, [&](const ComposeAttachment& b) {
            return same_source(a.source, b.source);
        });
        if (!present)
            attachments.push_back(std::move(a));
    }
    ctx.notify();
}

void ComposeSession::remove_attachment(std::size_t index, Ctx& ctx) {
    // An index from an outdated view is ignored, as erasing past the end would be undefined.
    if (index >= attachments.size())
        return;
    attachments.erase(attachments.begin() + std::ptrdiff_t(index));
    ctx.notify();
}

void ComposeSession::set_attachment_rules_provider(
    std::shared_ptr<const AttachmentRulesProvider> provider, Ctx& ctx) {
    attachment_rules_provider = std::move(provider);
    // The limit held by the editor's shared cell came from the former provider and has to be
    // worked out again.
    refresh_image_limit();
    ctx.notify();
}

// Can be const because it changes the shared value and not the pointer. The cell becomes empty
// both when there are no rules and when the rules set no limit per file.
void ComposeSession::refresh_image_limit() const {
    const std::optional<AttachmentRules> rules = attachment_rules();
    *image_limit = rules ? rules->per_file : std::nullopt;
}

void ComposeSession::set_offer(std::optional<ExternalOffer> value, Ctx& ctx) {
    offer = std::move(value);
    ctx.notify();
}

void ComposeSession::accept_external_request(bool accept, Ctx& ctx) {
    // Takes the offer out before acting on it, so it can be answered once only; a second answer
    // finds nothing and returns. A refusal needs no more than this.
    std::optional<ExternalOffer> pending = std::exchange(offer, std::nullopt);
    if (!pending)
        return;
    if (accept && pending->loader && *pending->loader) {
        // The loader turns the offered files into paths to attach and counts those it left out.
        // The paths then go through the same checks as files picked in the dialog.
        auto [paths, skipped] = (*pending->loader)(pending->files);
        attach_files(std::move(paths), ctx);
        if (skipped > 0)
            show_error(ostrel_i18n::tr_args("mail-compose-external-skipped",
                                            {{"count", texts::count_arg(skipped)}}));
    }
    ctx.notify();
}

void ComposeSession::set_reply_warning(std::optional<std::string> text, Ctx& ctx) {
    reply_warning = std::move(text);
    ctx.notify();
}

void ComposeSession::on_editor_event(const rich_text::editor::RichTextEvent& e, Ctx& ctx) {
    namespace ed = rich_text::editor;
    // Every command ends in one of the first two, so the ribbon follows the document and the
    // selection; the caret's blinking, which only the editor's own view draws, does not redraw
    // the whole session.
    if (std::holds_alternative<ed::Changed>(e) || std::holds_alternative<ed::SelectionChanged>(e)) {
        ctx.notify();
    } else if (const auto* files = std::get_if<ed::FilesPasted>(&e)) {
        // A path list on the clipboard may have been put there by anyone: the user is asked,
        // as for a request from outside, before any file becomes an attachment.
        ExternalOffer pasted;
        pasted.files.assign(files->paths.begin(), files->paths.end());
        // Pasted files are already plain paths, so this loader hands them back unchanged with 0
        // skipped; `accept_external_request` can then treat both kinds of offer alike.
        pasted.loader =
            std::make_shared<const ExternalOffer::Loader>([](const std::vector<fs::path>& paths) {
                return std::pair{paths, std::size_t(0)};
            });
        set_offer(std::move(pasted), ctx);
    } else if (const auto* image = std::get_if<ed::ImageTooLarge>(&e)) {
        const std::uint64_t limit = image_limit->value_or(0);
        show_error(texts::image_refused_text(format_size(image->size), format_size(limit)));
    } else if (const auto* link = std::get_if<ed::OpenLink>(&e)) {
        // The address comes from the message body, so it is classified before use: a web address
        // goes to the link opener, a mail address becomes a `WriteTo` event, and other kinds do
        // nothing.
        const LinkTarget target = classify_link(link->address);
        if (const auto* web = std::get_if<link_target::Web>(&target)) {
            if (link_opener)
                link_opener->open(web->url);
        } else if (const auto* mail = std::get_if<link_target::Mail>(&target)) {
            ctx.emit(ComposeEvent{event::WriteTo{mail->address}});
        }
    }
}

// Can be called again when the settings change; it does not touch the body. A null map is replaced
// by the shared empty one, so `sender_changed` can look things up without a null test.
void ComposeSession::set_signatures(std::shared_ptr<const list::SignatureMap> settings,
                                    SignatureMode mode, Ctx& ctx) {
    signature_settings = settings ? std::move(settings) : list::DisplaySettings::empty_signatures();
    signature_mode = mode;
    // Only the first call records the signature and account that the message starts with and
    // subscribes to the sender. Doing it again would take the user's own edits for the inserted
    // signature and run `sender_changed` twice for each change.
    if (!from_subscription_) {
        signature_paragraphs = signatures::signature_paragraphs(editor.read().state.document());
        signature_account = sender_account();
        from_subscription_ =
            ui_kit::subscribe<SenderSelected>(from, [weak = self](const SenderSelected&) {
                if (auto h = weak.upgrade())
                    h->update([](ComposeSession& s, Ctx& c) { s.sender_changed(c); });
            });
    }
    ctx.notify();
}

// Exchanges the signature when the account changes. Moving between two identities of the same
// account returns early and leaves the signature alone.
void ComposeSession::sender_changed(Ctx& ctx) {
    const AccountId account = sender_account();
    if (signature_account && *signature_account == account)
        return;
    // Recorded before the mode is tested, so the account stays up to date even while no signatures
    // are used.
    signature_account = account;
    if (signature_mode == SignatureMode::None)
        return;
    const std::vector<rte_model::doc::Block> current =
        signatures::signature_paragraphs(editor.read().state.document());
    // Stands in for an account without an entry. It is static because `settings` is a reference
    // that must stay valid.
    static const list::SignatureSettings no_signatures;
    const auto entry = signature_settings->find(account.str());
    const list::SignatureSettings& settings =
        entry == signature_settings->end() ? no_signatures : entry->second;
    // Gets both the signature now in the body and the one last recorded, which lets it compare the
    // two. Without a replacement the body stays as it is.
    if (auto replacement = signatures::pick_signature(
            settings, signature_mode == SignatureMode::Reply, current, signature_paragraphs))
        apply_signature(std::move(*replacement), ctx);
}

void ComposeSession::apply_signature(std::vector<rte_model::doc::Block> paragraphs, Ctx& ctx) {
    signatures::replace_signature_block(editor, std::move(paragraphs));
    // What the body holds now, so that the next exchange compares like with like.
    signature_paragraphs = signatures::signature_paragraphs(editor.read().state.document());
    ctx.notify();
}

std::string recipient_problem_text(const RecipientProblem& problem) {
    return texts::compose_problem_text(problem);
}

} // namespace ostrel_mail_ui::session
