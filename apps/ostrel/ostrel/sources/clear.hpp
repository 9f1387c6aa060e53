// Clearing the offline storage of the calendar, contacts or tasks module. The store is stopped
// and its sync thread waited for before any file goes, so that a pass still running cannot write
// the file again afterwards; both happen off the main thread, since a pass may take seconds to
// end. A file left behind turns the clearing's notice into a warning naming it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace ostrel::sources {

// The files clearing could not delete; empty when all are gone.
using LeftFiles = std::vector<std::filesystem::path>;

// Runs `stop`, then deletes `store_file`, its "-wal" and "-shm" companions and the connection
// file in `dir`, on a background job of the current App; `done` then gets the files still there,
// on the main thread.
void clear_store_files(std::function<void()> stop, std::optional<std::filesystem::path> dir,
                       std::string store_file, std::function<void(LeftFiles)> done);

// "options-offline-cleared" as a success when nothing is left, else a warning
// "options-offline-not-cleared" naming each file left.
ui_kit::widgets::Notification clear_notice(const LeftFiles& left);

// One clearing runs several resets, each ending on its own: their notices share this key, so
// the user sees one entry for the whole clearing.
inline constexpr std::string_view kClearNoticeKey = "offline-clear";

// Shows what one reset left in the clearing's entry: a success keeps a warning already there,
// a warning replaces a success and adds its files to a warning.
void show_clear_notice(ui_kit::widgets::Notifications& list, const LeftFiles& left);

} // namespace ostrel::sources
