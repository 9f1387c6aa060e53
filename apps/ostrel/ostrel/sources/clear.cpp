/*
 * Clears one module's store in the background and words the result for the user.
 * `clear_store_files` stops the store, deletes its files and passes those left to `done`; that
 * list is what `show_clear_notice` takes, which has `clear_notice` build the entry and merges it
 * with a warning from a reset that ended earlier.
 */
#include "ostrel/sources/clear.hpp"

#include <memory>
#include <ostrel/main/log.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/app.hpp>
#include <utility>

namespace ostrel::sources {

void clear_store_files(std::function<void()> stop, std::optional<std::filesystem::path> dir,
                       std::string store_file, std::function<void(LeftFiles)> done) {
    // Fetched before the job starts and held by it, so the job can post back without asking for
    // the current App from a background thread.
    std::shared_ptr<ui_kit::Executor> executor = ui_kit::App::current().shared_executor();
    executor->run_background([executor, stop = std::move(stop), dir = std::move(dir),
                              store_file = std::move(store_file), done = std::move(done)] {
        // `stop` may be empty; calling an empty `std::function` would throw.
        if (stop)
            stop();
        LeftFiles left = host::discard_store_files(dir, store_file);
        for (const auto& path : left)
            main::log(main::LogLevel::Warn, "Offline-Speicher nicht gelöscht: {}", path.string());
        // After shutdown the result has nobody left to show it to.
        (void)executor->post([done, left = std::move(left)]() mutable { done(std::move(left)); });
    });
}

ui_kit::widgets::Notification clear_notice(const LeftFiles& left) {
    if (left.empty())
        return ui_kit::widgets::Notification::success(ostrel_i18n::tr("options-offline-cleared"))
            .with_key(std::string(kClearNoticeKey));
    std::string text;
    for (const auto& path : left) {
        // The break goes between entries only: two files give two lines and no trailing break.
        if (!text.empty())
            text += '\n';
        text += ostrel_i18n::tr_args("options-offline-not-cleared", {{"file", path.string()}});
    }
    return ui_kit::widgets::Notification::warning(std::move(text))
        .with_key(std::string(kClearNoticeKey));
}

void show_clear_notice(ui_kit::widgets::Notifications& list, const LeftFiles& left) {
    ui_kit::widgets::Notification notice = clear_notice(left);
    // Looks for a warning of the same clearing; a success under the key is passed over, as the
    // push below replaces it. If one reset left file A and the next leaves B, the new text is A's
    // line followed by B's.
    for (const ui_kit::widgets::NotificationId id : list.ids()) {
        const ui_kit::widgets::Notification* listed = list.find(id);
        if (!listed || listed->key != kClearNoticeKey ||
            listed->kind != ui_kit::widgets::NotificationKind::Warning)
            continue;
        // Pushing the success now would hide the files an earlier reset could not delete.
        if (left.empty())
            return;
        notice.text = listed->text + '\n' + notice.text;
        break;
    }
    (void)list.push(std::move(notice));
}

} // namespace ostrel::sources
