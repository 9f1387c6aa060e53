// Saving several messages as ".eml" files into one folder: the dates and subjects read when the
// command starts, the folder dialog, every name decided before the first write, then message by
// message its text asked for (waiting while it is on its way) and a new file created off the
// main thread, and one notice with the counts at the end.

#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <date/date.h>
#include <date/tz.h>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/save_names.hpp>
#include <ostrel_platform/attachments.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_mail_ui::module {

namespace {

namespace store = ostrel_core::store;

using store::RAW_MESSAGE;

// A message still on its way is asked for again after this long, this many times in all.
constexpr int kPendingRetryMs = 300;
constexpr int kMaxQueries = 200;
// The highest number tried when a name is taken by the time its file is created.
constexpr int kMaxNumber = 1000;

// The system's zone; nullptr (UTC) when it cannot be determined.
const date::time_zone* system_zone() {
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string date_text(const date::time_zone* zone, store::Instant instant) {
    const date::sys_seconds at{std::chrono::seconds(instant.seconds)};
    date::local_days day{date::floor<date::days>(at).time_since_epoch()};
    if (zone != nullptr) {
        try {
            day = date::floor<date::days>(zone->to_local(at));
        } catch (const std::exception&) {
            // Outside what the zone's rules cover: the UTC day.
        }
    }
    return date::format("%Y-%m-%d", date::year_month_day(day));
}

// Creates the file anew; a name taken by now (another program, a file dropped in meanwhile)
// becomes "<stem> (i)<extension>". Nothing there is ever replaced.
bool create_numbered(const std::filesystem::path& folder, const std::string& name,
                     const FileBytes& bytes) {
    const std::filesystem::path plain(name);
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int i = 1; i <= kMaxNumber; ++i) {
        const std::string candidate =
            i == 1 ? name : stem + " (" + std::to_string(i) + ")" + extension;
        const auto created =
            ostrel_platform::attachments::write_new_file(folder / candidate, bytes.view());
        if (created)
            return true;
        if (created.error().kind != ostrel_platform::IoKind::AlreadyExists)
            return false;
    }
    return false;
}

// One folder save under way, shared by the steps of its chain; the chain ends when no step
// holds it any more.
struct FolderSave {
    WindowHandle window;
    std::filesystem::path folder;
    std::vector<MessageId> ids;
    std::vector<std::string> names;
    std::size_t current = 0; // the message being saved
    int queries = 0;         // of the current message
    std::uint64_t saved = 0;
    ui_kit::Task retry; // the wait of a message on its way
};

// Saves the messages from the current one on, until one has to wait for its text or its write;
// the last one done brings the notice.
void save_next(const std::shared_ptr<FolderSave>& save, MailModule& module, MailModule::Ctx& ctx) {
    for (; save->current < save->ids.size(); ++save->current, save->queries = 0) {
        // Without its window the save ends unannounced; what is written stays.
        if (!save->window.is_open())
            return;
        ++save->queries;
        const source::AttachmentData data =
            module.source()->attachment_data(save->ids[save->current], RAW_MESSAGE);
        if (const auto* ready = std::get_if<store::attachment_data::Ready>(&data)) {
            ctx.background([folder = save->folder, name = save->names[save->current],
                            bytes = FileBytes::of(
                                ready->bytes)] { return create_numbered(folder, name, bytes); },
                           [save](MailModule& m, MailModule::Ctx& c, bool saved) {
                               if (saved)
                                   ++save->saved;
                               ++save->current;
                               save->queries = 0;
                               save_next(save, m, c);
                           })
                .detach();
            return;
        }
        if (std::holds_alternative<store::attachment_data::Pending>(data) &&
            save->queries < kMaxQueries) {
            save->retry =
                ctx.spawn_after(kPendingRetryMs, [save](MailModule& m, MailModule::Ctx& c) {
                    // This timer has fired; letting go of its handle keeps the next one from
                    // cancelling it.
                    save->retry.detach();
                    save_next(save, m, c);
                });
            return;
        }
        // Unavailable, or still on its way after the last query: failed.
    }
    if (save->window.is_open())
        module.push_notice(save->window, messages_saved_notice(save->saved, save->ids.size()));
}

} // namespace

void MailModule::save_messages_to_folder(std::vector<MessageId> ids, const WindowHandle& window,
                                         Ctx& ctx) {
    if (ids.empty())
        return;
    const date::time_zone* zone = system_zone();
    std::vector<MessageFileEntry> entries;
    entries.reserve(ids.size());
    for (const MessageId& id : ids) {
        if (const std::optional<store::Message> message = source_->message(id))
            entries.push_back({date_text(zone, message->date), message->subject});
        else
            entries.push_back({});
    }

    const WindowHandle& target = window.is_open() ? window : window_;
    auto* dialog = new QFileDialog(target.window(), QString(),
                                   QString::fromStdString(source::download_directory().string()));
    dialog->setObjectName("folder-dialog");
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QFileDialog::filesSelected, dialog,
        [weak = ctx.weak(), window = target, ids = std::move(ids), entries = std::move(entries),
         fallback = ostrel_i18n::tr("mail-message-file-default-name")](const QStringList& paths) {
            auto module = weak.upgrade();
            if (!module || !window.is_open() || paths.isEmpty())
                return;
            auto save = std::make_shared<FolderSave>();
            save->window = window;
            // The file system's own bytes of the name, not its UTF-8.
            save->folder = std::filesystem::path(QFile::encodeName(paths.front()).toStdString());
            save->ids = ids;
            module->update([&](MailModule&, Ctx& c) {
                // Choosing the names looks into the folder, which is file work: off the main
                // thread too.
                c.background(
                     [folder = save->folder, entries, fallback] {
                         return unique_message_file_names(entries, fallback, folder);
                     },
                     [save](MailModule& m, Ctx& cc, std::vector<std::string> names) {
                         save->names = std::move(names);
                         save_next(save, m, cc);
                     })
                    .detach();
            });
        });
    dialog->open();
}

} // namespace ostrel_mail_ui::module
