// Start at log-in: a desktop entry "hovrin.desktop" in the user's XDG autostart directory,
// optionally with the hidden-start option, and the desktop-entry text functions that read and
// write it.
#pragma once

#include "ostrel_platform/io.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_platform::autostart {

inline constexpr std::string_view entry_id = "hovrin";
inline constexpr std::string_view display_name = "velkMail";
inline constexpr std::string_view background_option = "--background";

struct AutostartState {
    enum class Kind : std::uint8_t {
        Enabled = 0,       // normal start
        EnabledHidden = 1, // hidden start
        Off = 2,           // no entry, or one without an Exec value
        EnabledOther = 3,  // a further enabled form; not reported here
        Blocked = 4,       // the entry tells the desktop not to start it
        ForAllUsers = 5,   // set up for all users; not reported here
    };
    Kind kind = Kind::Off;
    // For the enabled kinds: the entry starts this program file (not another one).
    bool this_program = false;

    bool operator==(const AutostartState&) const = default;
};

struct AutostartError {
    struct Location {
        std::string missing; // the names of the variables that were missing
        bool operator==(const Location&) const = default;
    };
    struct ProgramPath {
        std::filesystem::path path;
        bool operator==(const ProgramPath&) const = default;
    };
    struct Io {
        IoError error;
        bool operator==(const Io&) const = default;
    };
    struct Other {
        std::string text;
        bool operator==(const Other&) const = default;
    };
    struct ForAllUsers {
        bool operator==(const ForAllUsers&) const = default;
    };
    std::variant<Location, ProgramPath, Io, Other, ForAllUsers> value;

    std::string message() const;
    bool operator==(const AutostartError&) const = default;
};

template <class T> using AutostartResult = std::expected<T, AutostartError>;

class Autostart {
public:
    virtual ~Autostart() = default;
    // Errors: Io.
    virtual AutostartResult<AutostartState> state() const = 0;
    // False also when the state cannot be read.
    virtual bool is_enabled() const = 0;
    // Errors: ProgramPath, Io.
    virtual AutostartResult<void> enable(bool hidden) = 0;
    // A missing entry is success. Errors: Io.
    virtual AutostartResult<void> disable() = 0;
    virtual std::string location() const = 0;
};

// The desktop-entry implementation.
class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::filesystem::path directory, std::filesystem::path program);

    AutostartResult<AutostartState> state() const override;
    bool is_enabled() const override;
    AutostartResult<void> enable(bool hidden) override;
    AutostartResult<void> disable() override;
    std::string location() const override;

    const std::filesystem::path& entry_file() const { return entry_file_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path program_;
    std::filesystem::path entry_file_;
};

// The service for the running program file and the user's autostart directory.
// Errors: Other (the program file is unknown), Location.
AutostartResult<std::unique_ptr<Autostart>> create();

// `XDG_CONFIG_HOME` (absolute only) or `HOME`/.config, plus "autostart". Errors: Location.
AutostartResult<std::filesystem::path> autostart_dir();

// The state an entry's text gives for `program`.
AutostartState entry_state(std::string_view text, const std::filesystem::path& program);

// The entry's content: the nine lines, each ending with a line feed. Errors: ProgramPath.
AutostartResult<std::string> entry_content(const std::filesystem::path& program, bool hidden);

// ---- desktop-entry text functions (pure) ----

// The trimmed value of the first line whose key part, trimmed, equals `key` exactly; groups and
// comments get no special treatment.
std::optional<std::string> entry_value(std::string_view text, std::string_view key);

// Line feeds and carriage returns to blanks, backslashes doubled.
std::string escape_value(std::string_view value);

// The Exec value starting `program` (quoted, escaped for the command line and again for the
// string value), with " --background" when `hidden`. A path that is empty, not UTF-8 or holds a
// line break cannot be written: the path comes back as the failure.
std::expected<std::string, std::filesystem::path> exec_command(const std::filesystem::path& program,
                                                               bool hidden);

// Whether a word of the Exec value (split at Unicode white space) is "--minimized" or
// "--background".
bool exec_has_background_flag(std::string_view exec);

} // namespace ostrel_platform::autostart
