// What a start hands over before any window exists: which start arguments name message files,
// which paths may be read for a hand-off at all, one safe file name for any attachment name,
// and the private hand-off directory where a compose request's attachments are copied in
// batches, so the receiving instance reads copies that stay in place.
#pragma once

#include "ostrel_platform/io.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostrel_core/mailto.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_platform::handoff {

inline constexpr std::size_t max_batch_files = 100;
inline constexpr std::uint64_t max_file_bytes = 104'857'600;
inline constexpr std::uint64_t max_request_bytes = 1'048'576;
inline constexpr std::size_t max_name_chars = 120;
inline constexpr std::size_t max_name_bytes = 255;
inline constexpr std::string_view request_file_name = "request.txt";

// ---- start arguments and paths (pure; a refused argument gives no result) ----

// Whether this start only asks for a hidden start: "--minimized" or "--background" and nothing
// that asks for a window (a mail link, "--compose…", a message file). Reads the process's own
// arguments.
bool is_background_start();
// The same rule over given arguments (without the program name), each converted to text.
bool is_background_start(std::span<const std::string> args);

// The message file a start argument names: a path or a "file://" link (host empty or
// "localhost"), accepted only with the extension eml or msg (any ASCII case).
std::optional<std::filesystem::path> file_argument(std::string_view arg);

// The local file a path or a file link given as text denotes, when it may be read.
std::optional<std::filesystem::path> path_from_text(std::string_view text);

// Absolute, without "..", not a network path, not /dev, /proc or /sys or below them.
bool is_allowed_source(const std::filesystem::path& path);

// ---- safe file names ----

// One file name valid on every desktop system for any attachment name; never empty, never a
// path. At most 120 characters and 255 bytes; a short extension survives the cut.
std::string safe_file_name(std::string_view name);

// Appends `text` without control, invisible and direction-control characters, with the seven
// characters < > : " | ? * replaced by "_".
void replace_forbidden_chars(std::string_view text, std::string& out);

// ---- hand-off directory and batches ----

// `OSTREL_HANDOFF` itself; else `XDG_CACHE_HOME` or `HOME`/.cache, plus hovrin/handoff.
std::optional<std::filesystem::path> handoff_dir();

struct StageError {
    enum class Kind {
        NotFound, // the file or a directory does not exist
        NotAFile, // not a regular file, or a source that may not be read
        TooLarge,
        TooMany,
        Io,
    };
    Kind kind = Kind::Io;
    IoError io; // the system's error behind NotFound and Io

    static StageError of(Kind kind);
    // NotFound for an error of that kind, Io for every other.
    static StageError from(IoError io);

    bool operator==(const StageError&) const = default;
};

template <class T> using StageResult = std::expected<T, StageError>;

// One batch directory of the hand-off directory, holding at most 100 files, each in its own
// numbered directory ("0", "1", …) under its safe name.
class HandoffBatch {
public:
    // Makes the hand-off directory private and creates a batch directory of a name never used
    // before ("<ms since epoch>-<pid>-<counter>").
    static StageResult<HandoffBatch> create(const std::filesystem::path& handoff_dir);

    // Copies a readable regular file of at most 104,857,600 bytes; the name is `display_name`
    // when it is not blank, else the source's last component. The file is opened first and the
    // open file is checked, so a link cannot smuggle in what the path check refuses.
    // Errors: TooMany, NotAFile, NotFound, TooLarge, Io. A failed copy leaves no file behind.
    StageResult<std::filesystem::path>
    copy_file(const std::filesystem::path& source,
              std::optional<std::string_view> display_name = std::nullopt);

    // Writes `bytes` as a new file; an empty or blank name becomes "attachment.bin".
    // Errors: TooMany, TooLarge, Io.
    StageResult<std::filesystem::path> store_bytes(std::string_view name, std::string_view bytes);

    const std::filesystem::path& dir() const { return dir_; }
    std::size_t count() const { return count_; }

private:
    explicit HandoffBatch(std::filesystem::path dir) : dir_(std::move(dir)) {}
    StageResult<std::filesystem::path> next_file_dir();

    std::filesystem::path dir_;
    std::size_t count_ = 0;
};

// The compose options of the command line.
struct ComposeArgs {
    std::vector<std::string> to{};
    std::vector<std::string> cc{};
    std::vector<std::string> bcc{};
    std::vector<std::filesystem::path> attach{};
    std::optional<std::string> subject{};
    std::optional<std::string> body{};

    bool operator==(const ComposeArgs&) const = default;
};

struct MailLink {
    std::string link;
    bool operator==(const MailLink&) const = default;
};

struct RequestFile {
    std::filesystem::path path;
    bool operator==(const RequestFile&) const = default;
};

// The compose part of a launch request.
using ComposeSource = std::variant<MailLink, ComposeArgs, RequestFile>;

// The request a start hands on; the empty request when nothing usable was found. Never fails:
// attachments that could not be staged are named in `skipped`.
ostrel_core::mailto::ComposeRequest
compose_request_from_launch(const ComposeSource& source,
                            const std::optional<std::filesystem::path>& handoff_dir);

// Copies `paths` (relative ones against the current directory) into one new batch and fills
// the request's attach list; each path that cannot be copied adds its last component to
// skipped.
void add_attachments(ostrel_core::mailto::ComposeRequest& request,
                     std::span<const std::filesystem::path> paths,
                     const std::optional<std::filesystem::path>& handoff_dir);

// The text of a "request.txt" below the hand-off directory (links resolved), at most 1 MiB of
// UTF-8; the file is deleted once read. Errors: NotFound, NotAFile, Io.
StageResult<std::string> read_request_file(const std::filesystem::path& handoff_dir,
                                           const std::filesystem::path& named);

// Removes every directory (not a link) directly in `dir` whose modification time is more than
// `max_age` ago; files, links and entries dated in the future stay. Errors are ignored.
void remove_old_entries(const std::filesystem::path& dir, std::chrono::nanoseconds max_age);

// Appends one line of the compose-request text: key, TAB, the value with "%", TAB, LF and CR
// percent-escaped, LF.
void append_field(std::string& out, std::string_view key, std::string_view value);

} // namespace ostrel_platform::handoff
