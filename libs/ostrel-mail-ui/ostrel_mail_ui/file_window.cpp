/*
 * Opens message files in windows of their own. A file or attachment is read and parsed in a
 * background task, the result returns to the asking mail module, and build_file_window() then
 * gives it a store and a mail module of its own, shown by a FileWindow. The index of a record in
 * the parsed file ties together the shown message, the messages nested in it and the step back to
 * its parent. A file that cannot be opened becomes a notice in the asking window. Replies and
 * forwards are only prepared here, by file_response(), and handed to the callback that came with
 * the window's data.
 */
#include "ostrel_mail_ui/file_window.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <fstream>
#include <ostrel_core/check.hpp>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/reading_pane.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <ostrel_platform/handoff.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <system_error>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <utility>

namespace ostrel_mail_ui::file_window {

namespace {

namespace kit = ui_kit::widgets;
namespace mf = ostrel_mailfile;
using module::MailModule;
using module::ResponseKind;
using ostrel_ui::icons::AppIcon;

constexpr int kWidth = 980;
constexpr int kHeight = 760;

// Brings the parser's result into the form both readers return: its error wrapped as an OpenError,
// or the parsed file moved into a shared constant object, which the window data and the window can
// hold together without copying the file.
ReadResult shared(mf::Read<mf::ParsedFile> read) {
    if (!read)
        return std::unexpected(OpenError(std::move(read.error())));
    return std::make_shared<const mf::ParsedFile>(std::move(*read));
}

// The path's last component as text; bytes that are not UTF-8 become U+FFFD.
std::string file_name_of(const std::filesystem::path& path) {
    return ostrel_core::text::encode_utf8(
        ostrel_core::text::decode_utf8_lossy(path.filename().native()));
}

// `index` is not checked here, so it must name an existing record.
std::string title_for(const mf::ParsedFile& file, std::size_t index, std::string_view file_name) {
    return window_title(ostrel_core::text::trim(file.records[index].message.subject), file_name);
}

kit::Button* toolbar_button(const char* id, AppIcon icon, QWidget* parent) {
    auto* button = new kit::Button(parent);
    button->setObjectName(id);
    button->set_icon(ostrel_ui::icons::path(icon), 16);
    button->set_variant(kit::ButtonVariant::Ghost);
    button->set_size(kit::ButtonSize::Small);
    return button;
}

ostrel_ui::notice_bar::NoticeBar file_notice(std::string_view file_name) {
    ostrel_ui::notice_bar::NoticeBar bar(
        ui_kit::ElementId("file-notice"),
        ostrel_i18n::tr_args("mail-file-notice", {{"name", std::string(file_name)}}),
        ostrel_ui::notice_bar::NoticeKind::Info);
    bar.with_icon(AppIcon::Info);
    return bar;
}

// A response key answers the shown message; without a way to answer, the key passes on.
template <class A>
void respond_on(QWidget* content, const ui_kit::Weak<MailModule>& weak, ResponseKind kind) {
    // The handler holds the module weakly, so a key binding does not keep it alive. `taken` stays
    // false both when the module is gone and when respond() declines, and in either case the key
    // travels on.
    kit::on_action<A>(content, ui_kit::Phase::Bubble,
                      [content, weak, kind](const A&, ui_kit::KeyHandlerContext& kctx) {
                          bool taken = false;
                          if (const auto module = weak.upgrade())
                              module->update([&](MailModule& m, MailModule::Ctx& ctx) {
                                  taken = m.respond(kind, WindowHandle::of(content), ctx);
                              });
                          if (!taken)
                              kctx.propagate();
                      });
}

} // namespace

bool is_message_attachment(std::string_view name) {
    return mf::is_message_file_name(name);
}

std::string open_error_text(const OpenError& error) {
    // Unreadable has to be settled first: the std::get below expects a ReadError and throws for
    // any other alternative.
    if (std::holds_alternative<Unreadable>(error))
        return ostrel_i18n::tr("mail-file-error-unreadable");
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            namespace re = mf::read_error;
            // The chain ends in a plain else, so an error type added to ReadError without a branch
            // of its own would get the "too much" text.
            if constexpr (std::is_same_v<E, re::Empty>)
                return ostrel_i18n::tr("mail-file-error-empty");
            else if constexpr (std::is_same_v<E, re::TooLarge>)
                return ostrel_i18n::tr_args("mail-file-error-too-large",
                                            {{"size", texts::count_arg(e.size_mib())},
                                             {"limit", texts::count_arg(e.limit_mib())}});
            else if constexpr (std::is_same_v<E, re::NotAMessage>)
                return ostrel_i18n::tr("mail-file-error-not-a-message");
            else if constexpr (std::is_same_v<E, re::Damaged>)
                return ostrel_i18n::tr("mail-file-error-damaged");
            else if constexpr (std::is_same_v<E, re::NotAMailItem>)
                return ostrel_i18n::tr_args("mail-file-error-not-a-mail-item",
                                            {{"class", e.message_class}});
            else
                return ostrel_i18n::tr("mail-file-error-too-much");
        },
        std::get<mf::ReadError>(error));
}

// Reads in up to three steps: the size query, one read of the size found, and a chunked read of
// anything added since. Failures come back as values: Unreadable for the file system's, TooLarge
// for the size, and the parser's own from read_bytes().
ReadResult read_path(const std::filesystem::path& path, const MessageFileLimits& limits) {
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (failed)
        return std::unexpected(OpenError(Unreadable{}));
    // Refused from its size alone: a huge file is never read into memory.
    if (size > limits.max_file)
        return std::unexpected(
            OpenError(mf::ReadError(mf::read_error::TooLarge{size, limits.max_file})));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(OpenError(Unreadable{}));
    std::vector<std::byte> data(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Meeting the end early sets the stream's eof and fail bits but not its bad bit. A file that
    // shrank since the size query therefore passes here and is cut to the bytes that arrived.
    if (in.bad())
        return std::unexpected(OpenError(Unreadable{}));
    data.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew since its size was taken is read on, one byte past the limit at most,
    // so that the reader still refuses it as too large.
    if (in.good()) {
        // An unchanged file comes here too, because reading exactly its size does not touch the
        // end. Its next read gives 0 bytes, fewer than wanted, and the loop stops.
        std::array<char, 65536> chunk;
        while (data.size() <= limits.max_file) {
            // With a limit of 1000 and 900 bytes held, 101 are asked for. If all arrive, the 1001
            // bytes end the loop and exceed the limit; at exactly 1000 bytes held, one more is
            // still tried.
            const std::size_t want =
                std::min<std::uint64_t>(chunk.size(), limits.max_file + 1 - data.size());
            in.read(chunk.data(), static_cast<std::streamsize>(want));
            if (in.bad())
                return std::unexpected(OpenError(Unreadable{}));
            const auto got = static_cast<std::size_t>(in.gcount());
            const auto* bytes = reinterpret_cast<const std::byte*>(chunk.data());
            data.insert(data.end(), bytes, bytes + got);
            if (got < want)
                break;
        }
    }
    return read_bytes(data, limits);
}

// Both ways in meet here: a file read from disk and the bytes of an attachment go through the same
// parser, under the limits the caller gives.
ReadResult read_bytes(std::span<const std::byte> bytes, const MessageFileLimits& limits) {
    return shared(mf::read_message_file(bytes, limits));
}

void open_message_files(const std::vector<std::filesystem::path>& paths, MailModule&,
                        const WindowHandle& window, MailModule::Ctx& ctx) {
    // Each path gets a task of its own, so one unreadable file does not hold back the others. The
    // windows open as the results arrive, which need not be the order of the list.
    for (const std::filesystem::path& path : paths) {
        // The first function works on copies alone and must not touch the module; the second
        // receives the module along with the result. The task is detached, so nothing here waits
        // for it or keeps it.
        ctx.background([path, limits = MessageFileLimits{}] { return read_path(path, limits); },
                       [name = file_name_of(path), window](MailModule& m, MailModule::Ctx& c,
                                                           ReadResult result) {
                           show_opened_file(m, name, std::move(result), window, c);
                       })
            .detach();
    }
}

void open_attachment_bytes(std::string name, FileBytes bytes, MailModule&,
                           const WindowHandle& window, MailModule::Ctx& ctx) {
    // The work function takes over the whole FileBytes, not just its span: the owner inside keeps
    // the buffer alive until the parser is done, even if every other holder lets go of it.
    ctx.background(
           [bytes = std::move(bytes), limits = MessageFileLimits{}] {
               return read_bytes(bytes.data, limits);
           },
           [name = std::move(name), window](MailModule& m, MailModule::Ctx& c, ReadResult result) {
               show_opened_file(m, name, std::move(result), window, c);
           })
        .detach();
}

void show_opened_file(MailModule& m, std::string_view file_name, ReadResult result,
                      const WindowHandle& window, MailModule::Ctx&) {
    // The window that asked has closed in the meantime: nobody is left to tell.
    if (window.id() != 0 && !window.is_open())
        return;
    // A handle with id 0 passes the test above, so a file opened without an asking window still
    // gets this far.
    if (!result) {
        m.push_notice(window, kit::Notification::error(texts::file_open_failed_text(
                                  file_name, open_error_text(result.error()))));
        return;
    }
    // The new window starts with the asking module's display settings, attachment policy, file
    // opener and response callback. The parsed file is moved out, so `result` must not be read
    // after this.
    const FileWindowData data{
        std::string(file_name), std::move(*result), m.display(),
        m.attachment_policy(),  m.file_opener(),    m.compose_starter().respond_from_file};
    const std::expected<WindowHandle, std::string> opened = build_file_window(data);
    if (!opened)
        m.push_notice(window, kit::Notification::error(
                                  texts::file_open_failed_text(file_name, opened.error())));
}

// ---- the window ----------------------------------------------------------------------------

FileWindow::FileWindow(ui_kit::Handle<MailModule> module, std::string file_name, SharedFile file,
                       QWidget* parent)
    : View(module, parent), file_name_(std::move(file_name)), file_(std::move(file)) {
    // The other methods index the records without a check of their own, so an empty file must not
    // get past this point.
    ostrel_core::check::that(file_ && !file_->records.empty(), "message file without messages");
    setObjectName("file-window");
    kit::set_key_context(this, mail::kMessageWindowKeyContext);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The mail keys of the reading pane act anywhere in the window.
    auto* content = new QWidget;
    content->setObjectName("file-content");
    kit::set_key_context(content, mail::kKeyContext);
    outer->addWidget(content, 1);
    install_keys(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget;
    toolbar->setObjectName("file-toolbar");
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(12, 8, 12, 0);
    row->setSpacing(8);
    // The buttons get only an id and an icon here. sync() sets their labels and tooltips and
    // decides whether the back button shows, so the texts follow the current translator each time
    // it runs.
    back_ = toolbar_button("file-back", AppIcon::ArrowLeft, toolbar);
    QObject::connect(back_, &QAbstractButton::clicked, this, [this] { back(); });
    row->addWidget(back_);
    save_ = toolbar_button("file-save-eml", AppIcon::FileText, toolbar);
    QObject::connect(save_, &QAbstractButton::clicked, this, [this] { save_as_eml(); });
    row->addWidget(save_);
    row->addStretch(1);
    column->addWidget(toolbar);

    auto* notice_box = new QWidget;
    notice_box->setObjectName("file-notice-box");
    auto* notice_layout = new QVBoxLayout(notice_box);
    // In line with the reading pane's content below it.
    notice_layout->setContentsMargins(16, 4, 16, 0);
    // The hover text with the full notice is not set here; sync() adds it when the notice text
    // differs from the one it last stored.
    notice_ = file_notice(file_name_).render();
    notice_->setObjectName("file-notice");
    notice_layout->addWidget(notice_);
    column->addWidget(notice_box);

    pane_ = new reading::ReadingPane(module);
    column->addWidget(pane_, 1);
}

// CloseWindow is bound to the window widget and the response keys to the content inside it,
// matching the two widgets on which the constructor sets key contexts. The response handlers get
// the module weakly.
void FileWindow::install_keys(QWidget* content) {
    const ui_kit::Weak<MailModule> weak = entity().downgrade();
    kit::on_action<mail::CloseWindow>(
        this, ui_kit::Phase::Bubble, [this](const mail::CloseWindow&, ui_kit::KeyHandlerContext&) {
            // After the key's dispatch: the window must not go while its widgets handle it.
            ui_kit::App::current().enqueue_effect([window = WindowHandle::of(this)] {
                // The effect holds a window handle, not `this`, and does nothing if the handle no
                // longer leads to a window when it runs.
                if (kit::Window* w = window.window())
                    w->close();
            });
        });
    respond_on<mail::Reply>(content, weak, ResponseKind::Reply);
    respond_on<mail::ReplyAll>(content, weak, ResponseKind::ReplyAll);
    respond_on<mail::Forward>(content, weak, ResponseKind::Forward);
}

// Derives the index from the module's selection each time, so the window keeps no second record of
// what is shown. Callers use the result on the records directly, so it must stay below their
// count, which is passed along for that reason; with nothing selected the helper gets no id.
std::size_t FileWindow::current_index() const {
    // The file's messages are numbered "file0", "file1", … in record order.
    const std::optional<module::MessageId>& shown = entity().read().selected_message();
    return static_cast<std::size_t>(usecases::file_message_index(
        shown ? std::optional<std::string_view>(shown->view()) : std::nullopt,
        file_->records.size()));
}

void FileWindow::back() {
    // Goes up to the enclosing message, not to the one shown before. If record 2 has parent 1 and
    // record 1 has parent 0, two calls lead from 2 to 1 to 0. A record without a parent ends here,
    // and sync() hides the button for it.
    const std::optional<std::size_t> parent = file_->records[current_index()].parent;
    if (!parent)
        return;
    const WindowHandle window = WindowHandle::of(this);
    entity().update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.show_selected_message(file_->records[*parent].message.id, window, ctx);
    });
}

void FileWindow::save_as_eml() {
    // Taken once, so that the bytes and the suggested name belong to the same message.
    const std::size_t index = current_index();
    std::optional<std::vector<std::byte>> eml = mf::write_eml(*file_, index);
    if (!eml)
        return;
    auto owner = std::make_shared<const std::vector<std::byte>>(std::move(*eml));
    FileBytes bytes;
    // The span has to be taken before `owner` is moved from on the next line. Moving the shared
    // pointer leaves the buffer where it is, so the span stays valid.
    bytes.data = {owner->data(), owner->size()};
    bytes.owner = std::move(owner);
    std::string name = ostrel_core::headers::eml_file_name(
        file_->records[index].message.subject, ostrel_i18n::tr("mail-message-file-default-name"));
    const WindowHandle window = WindowHandle::of(this);
    entity().update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.save_message_bytes(std::move(name), std::move(bytes), window, ctx);
    });
}

// Brings the window in line with the module's present state and can run repeatedly: the title and
// the notice are touched only when their text has changed.
void FileWindow::sync() {
    const MailModule& m = entity().read();
    const std::size_t index = current_index();
    const std::string title = title_for(*file_, index, file_name_);
    // The title is remembered only if the window accepted it, so a refused one is tried again at
    // the next sync().
    if (title != title_ && WindowHandle::of(this).set_title(title))
        title_ = title;

    back_->set_label(ostrel_i18n::tr("mail-file-back"));
    back_->set_tooltip(ostrel_i18n::tr("mail-file-back-tip"));
    back_->setVisible(file_->records[index].parent.has_value());
    save_->set_label(ostrel_i18n::tr("mail-file-save-eml"));
    save_->set_tooltip(ostrel_i18n::tr("mail-file-save-eml-tip"));
    std::string notice = ostrel_i18n::tr_args("mail-file-notice", {{"name", file_name_}});
    // The whole text is compared, not the file name: a change of language alters the text while
    // the name stays the same.
    if (notice != notice_text_) {
        notice_->apply(file_notice(file_name_));
        // The bar keeps to one line; a long file name cuts it short.
        ui_kit::widgets::set_hover_text(notice_, QString::fromStdString(notice));
        notice_text_ = std::move(notice);
    }
    pane_->sync(m);
}

// ---- responses --------------------------------------------------------------------------

std::optional<module::FileResponse>
file_response(const MailModule& m, const module::MessageId& id, module::ResponseKind kind,
              const std::optional<std::filesystem::path>& handoff_dir) {
    namespace cs = ostrel_core::store;
    // Gives nothing only when the message is not among the module's rows. Later shortfalls still
    // produce a response: without quoted text if the body is not loaded, and with a count in
    // `skipped` for attachments that could not be staged.
    if (!m.rows())
        return std::nullopt;
    // Null rows are passed over, which makes the double dereference of `row` below valid.
    const auto row = std::find_if(m.rows()->begin(), m.rows()->end(),
                                  [&](const cs::SharedMessage& r) { return r && r->id == id; });
    if (row == m.rows()->end())
        return std::nullopt;
    module::FileResponse out;
    out.message = **row;
    out.kind = kind;
    // The shown body belongs to the selected message. Without the comparison of ids, a response to
    // another row would quote the wrong text.
    const bool loaded = m.selected_message() == id && m.shown_body().has_value();
    if (loaded)
        out.quoted = m.shown_body()->text;
    // Only a forward takes attachments along, and their list comes from the shown body, so that
    // must be loaded.
    if (kind != module::ResponseKind::Forward || !loaded)
        return out;
    std::vector<const cs::Attachment*> carried;
    // An attachment without an id cannot be requested from the source, so it is neither carried
    // nor counted as skipped. Only pointers are gathered, so the shown body must stay unchanged
    // until the files are stored.
    for (const cs::Attachment& a : m.shown_body()->attachments)
        if (!a.id.empty())
            carried.push_back(&a);
    if (carried.empty())
        return out;
    namespace ho = ostrel_platform::handoff;
    // A missing handoff directory is turned into an I/O error so that it shares the exit of a
    // batch that cannot be created. With three attachments to carry, `skipped` becomes 3 and the
    // response goes out without files.
    auto batch = handoff_dir ? ho::HandoffBatch::create(*handoff_dir)
                             : std::expected<ho::HandoffBatch, ho::StageError>(
                                   std::unexpected(ho::StageError::of(ho::StageError::Kind::Io)));
    if (!batch) {
        out.skipped = carried.size();
        return out;
    }
    // Each attachment succeeds or fails alone. With three to carry and one whose bytes are not
    // ready, `files` gets two entries and `skipped` is 1; the two together match the number
    // carried.
    for (const cs::Attachment* a : carried) {
        const cs::AttachmentData data = m.source()->attachment_data(id, a->id);
        const auto* ready = std::get_if<cs::attachment_data::Ready>(&data);
        if (!ready || !ready->bytes) {
            ++out.skipped;
            continue;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(ready->bytes->data()),
                                     ready->bytes->size());
        if (auto written = batch->store_bytes(a->name, bytes))
            out.files.push_back(std::move(*written));
        else
            ++out.skipped;
    }
    return out;
}

namespace {

// The file's module answers nothing itself: Reply, Reply all and Forward prepare the response
// once the command has returned and hand it to the main window.
module::ComposeStarter response_starter(ui_kit::Weak<MailModule> file_module,
                                        std::function<void(module::FileResponse)> respond) {
    module::ComposeStarter starter;
    // The module will hold this starter, so a strong handle in it would form a cycle and keep the
    // module alive for good.
    starter.start_response = [file_module, respond](const module::MessageId& id,
                                                    module::ResponseKind kind,
                                                    const WindowHandle&) {
        // The id is captured by value because the reference may no longer be valid when the effect
        // runs. The module may have gone by then too, and in that case nothing is sent.
        ui_kit::App::current().enqueue_effect([file_module, respond, id, kind] {
            const auto m = file_module.upgrade();
            if (!m)
                return;
            auto response =
                file_response(m->read(), id, kind, ostrel_platform::handoff::handoff_dir());
            if (response)
                respond(std::move(*response));
        });
    };
    return starter;
}

} // namespace

// ---- the build step ------------------------------------------------------------------------

std::expected<WindowHandle, std::string> build_file_window(const FileWindowData& data) {
    // Checked before the window's constructor does so, because the title and the first message are
    // taken from record 0 here.
    ostrel_core::check::that(data.file && !data.file->records.empty(),
                             "message file without messages");
    const mf::ParsedFile& file = *data.file;
    module::AttachedMessages attached;
    for (const mf::FileRecord& record : file.records)
        for (const auto& [attachment, inner] : record.nested)
            attached.emplace(std::pair(record.message.id.str(), attachment),
                             file.records[inner].message.id);
    // The window's module works on a store made from this file alone, not on the store of the
    // module that asked.
    std::shared_ptr<ostrel_core::store::Store> store =
        mf::open_in_store(file, ostrel_i18n::tr("mail-file-account-name"));

    // Empty until the window callback creates the module. It is dereferenced after the call only
    // once the window is known to be open, since a window that failed to open may have left it
    // empty.
    std::optional<ui_kit::Handle<MailModule>> made;
    kit::WindowOptions options;
    options.title = title_for(file, 0, data.file_name);
    options.width = kWidth;
    options.height = kHeight;
    options.centred = true;
    // The callback captures locals by reference and fills `made`, which is needed right after the
    // call, so it relies on running before open_window() returns.
    const WindowHandle window = kit::open_window(options, [&](kit::Root&) -> QWidget* {
        made = MailModule::create(ui_kit::App::current(), store, data.display);
        // The policy, the opener and the map of attached messages are in place before the first
        // message is shown. The window handle passed with it is empty because the real one exists
        // only after open_window() returns; set_window() supplies it below.
        made->update([&](MailModule& m, MailModule::Ctx& ctx) {
            m.set_attachment_policy(data.policy, ctx);
            m.set_file_opener(data.opener);
            m.set_attached_messages(std::move(attached));
            m.show_selected_message(file.records[0].message.id, {}, ctx);
        });
        // Without a callback no starter is installed, and the module keeps the one it was created
        // with.
        if (data.respond)
            made->update([&](MailModule& m, MailModule::Ctx&) {
                m.set_compose_starter(response_starter(made->downgrade(), data.respond));
            });
        return new FileWindow(*made, data.file_name, data.file);
    });
    if (!window.is_open())
        return std::unexpected(std::string("the window system did not open the window"));
    made->update([&](MailModule& m, MailModule::Ctx&) { m.set_window(window); });
    // The keys act from the start: the message's body holds the focus.
    made->read().body_focus().focus();
    return window;
}

} // namespace ostrel_mail_ui::file_window
