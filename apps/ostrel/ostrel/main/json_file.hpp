// The program's own JSON files ("settings.json", "ui-state.json"): where they live, reading with
// a damaged file set aside, and whole writes through a temporary file.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostrel_platform/io.hpp>
#include <span>
#include <string>
#include <string_view>

namespace ostrel::main {

// `XDG_CONFIG_HOME` when it is an absolute path, else ".config" in the home directory (`HOME`
// when set and not empty, else the password database), plus "hovrin"; none without a home.
std::optional<std::filesystem::path> config_dir();

// The path named by the environment variable `variable` taken literally when it is set and not
// empty, else `file_name` in the configuration directory, else none.
std::optional<std::filesystem::path> config_file(const char* variable, std::string_view file_name);

// `path` with `suffix` appended to its file name (".tmp", ".bak").
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Deeper JSON than this is treated as damaged.
inline constexpr int kMaxJsonNesting = 64;

struct ParsedJson {
    nlohmann::json value;
    // A key occurred twice in the top-level object or in one of the checked members.
    bool repeated_key = false;
};

// Parses `text` as one JSON value in linear time, with at most kMaxJsonNesting levels. Repeated
// keys are looked for in the top-level object and in its members named in `checked_members`;
// elsewhere the last occurrence wins. Nothing when it is not JSON, not UTF-8 or too deep.
std::optional<ParsedJson> parse_json(std::string_view text,
                                     std::span<const std::string_view> checked_members = {});

// The file's text when it is UTF-8 JSON with an object at the top. A file that cannot be read
// gives nothing silently; any other text is renamed to "<name>.bak" (replacing an older one) with
// one Warn line, and gives nothing.
std::optional<std::string> read_json_or_set_aside(const std::filesystem::path& path);

// Creates the missing parent directories (0700), writes `bytes` to a fresh "<name>.tmp" (0600),
// syncs it and renames it over `path`. The first failure is returned; the temporary file is
// removed then and the old file stays as it was.
ostrel_platform::IoStatus write_via_temp(const std::filesystem::path& path, std::string_view bytes);

// Copies the file at `path` to "<name>.bak" before a write replaces it (used when the file did
// not read cleanly, so that what the user had is not lost). A missing file is success; a file
// that exists but cannot be read is renamed instead.
ostrel_platform::IoStatus keep_as_backup(const std::filesystem::path& path);

} // namespace ostrel::main
