// Private attachment storage: a directory only the user can enter, where attachments are written
// to be opened with another program or offered as files, each in a fresh subdirectory so names
// never collide. Emptied at every start.
#pragma once

#include "ostrel_platform/io.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ostrel_platform::attachments {

// Directory names on disk (German, as the program names its files).
inline constexpr std::string_view attachments_dir_name = "anhaenge";
inline constexpr std::string_view clipboard_dir_name = "zwischenablage";

// `XDG_RUNTIME_DIR`, else `XDG_CACHE_HOME`, else `HOME`/.cache; plus hovrin/anhaenge.
std::optional<std::filesystem::path> attachments_dir();
// The attachment directory plus "zwischenablage".
std::optional<std::filesystem::path> clipboard_dir();

// Creates the directory (missing parents too, all 0700) and makes sure it is a real directory,
// not a link, owned like its parent, with no group or other permission bits.
// Errors: PermissionDenied "Ablage ist kein eigenes Verzeichnis" or "Ablage gehört einem anderen
// Benutzer"; any I/O error of creating, reading or changing it.
IoStatus ensure_private_dir(const std::filesystem::path& dir);

// Writes `bytes` under the safe form of `name` into a new subdirectory of the private storage
// directory `dir`; returns the file's path. Errors: those of ensure_private_dir, "kein freier
// Name" after 100 taken subdirectory names, any I/O error of writing.
std::expected<std::filesystem::path, IoError>
store_bytes(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

// Creates or replaces the file (new files 0600, a replaced file keeps its mode). The content
// is written to "<path>.tmp" and renamed over the file, so a failure leaves the old content.
IoStatus write_file(const std::filesystem::path& path, std::string_view bytes);

// Creates the file 0600; AlreadyExists when something is there, which stays untouched.
IoStatus write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Removes everything in the directory (links as links); the directory stays. Errors are ignored.
void clear_dir(const std::filesystem::path& dir);

// The answer to putting stored files on the clipboard as files, which only Windows offers.
IoError clipboard_files_unsupported();

} // namespace ostrel_platform::attachments
