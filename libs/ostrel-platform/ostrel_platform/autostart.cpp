/*
 * Switches start at log-in on and off by writing or deleting one desktop entry, and works out the
 * current state from that entry's text. create finds the running program file and the autostart
 * directory and hands both to XdgAutostart. enable builds the text through entry_content and
 * exec_command; state reads the file back and entry_state runs exec_command again to compare.
 * Writing and recognising therefore depend on the same quoting, and a change to it makes entries
 * written earlier look like another program's. Nothing is cached, so each query sees the file as
 * it is now.
 */
#include "ostrel_platform/autostart.hpp"

#include "ostrel_platform/attachments.hpp"
#include "ostrel_platform/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>
#include <unistd.h>

namespace ostrel_platform::autostart {

namespace text = ostrel_core::text;

namespace {

// Joins several lambdas into one object with all their call operators, from which std::visit picks
// by type. An alternative of the variant without a matching lambda does not compile.
template <class... Ts> struct overloaded : Ts... { using Ts::operator()...; };

AutostartError io_error(IoError e) {
    return AutostartError{AutostartError::Io{std::move(e)}};
}

// A desktop entry is a few hundred bytes; this bounds what a foreign file can make us read.
constexpr std::uint64_t max_entry_bytes = 1024 * 1024;

} // namespace

std::string AutostartError::message() const {
    return std::visit(
        overloaded{
            [](const Location& l) {
                return fmt::format("Ort für den Autostart unbekannt: {}", l.missing);
            },
            [](const ProgramPath& p) {
                // A path that is not valid UTF-8 is one of the reasons for this error, so it has
                // to be converted before it goes into the message.
                return fmt::format("Pfad der Programmdatei nicht eintragbar: {}",
                                   files::lossy_text(p.path.native()));
            },
            [](const Io& e) { return fmt::format("Autostart-Eintrag: {}", e.error.text); },
            [](const Other& o) { return fmt::format("Autostart-Eintrag: {}", o.text); },
            [](const ForAllUsers&) {
                return std::string("Autostart-Eintrag: für alle Benutzer eingerichtet, nur ein "
                                   "Administrator ändert ihn");
            },
        },
        value);
}

// ---- desktop-entry text functions ----

std::optional<std::string> entry_value(std::string_view content, std::string_view key) {
    // Each round cuts one line off the front, so the loop ends. A last line without a line feed is
    // still read, because substr with npos takes the rest.
    while (!content.empty()) {
        const auto lf = content.find('\n');
        std::string_view line = content.substr(0, lf);
        content.remove_prefix(lf == std::string_view::npos ? content.size() : lf + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Split at the first equals sign, so the value may hold more of them: "Exec=env A=1 x"
        // gives "env A=1 x". A localised key such as "Name[de]" does not match "Name".
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        if (text::trim(line.substr(0, eq)) == key) {
            return std::string(text::trim(line.substr(eq + 1)));
        }
    }
    return std::nullopt;
}

std::string escape_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // A raw line break would end the value and turn the rest into a line of its own.
        if (c == '\n' || c == '\r') {
            out.push_back(' ');
        } else if (c == '\\') {
            out.append("\\\\");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::expected<std::string, std::filesystem::path> exec_command(const std::filesystem::path& program,
                                                               bool hidden) {
    const std::string& path = program.native();
    // The entry is a line-based UTF-8 text, and a path cannot be altered to fit without naming
    // another file, so such a path is refused.
    if (path.empty() || !text::is_valid_utf8(path) ||
        path.find_first_of("\n\r") != std::string::npos) {
        return std::unexpected(program);
    }
    // First layer, the quoting of the command line. The path is in double quotes, so blanks in it
    // do not split it; four characters get a backslash, and a percent sign is doubled because a
    // single one starts a field code.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (c == '%') {
            quoted.append("%%");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    // Added after the closing quote, so it is an argument of its own and not part of the path.
    if (hidden) {
        quoted.push_back(' ');
        quoted.append(background_option);
    }
    // Second layer, the escaping of string values, which doubles the backslashes of the first. For
    // /opt/a$b the first layer gives "/opt/a\$b" and this one "/opt/a\\$b"; a backslash in the
    // path ends up as four.
    std::string out;
    out.reserve(quoted.size());
    for (const char c : quoted) {
        out.push_back(c);
        if (c == '\\') {
            out.push_back('\\');
        }
    }
    return out;
}

bool exec_has_background_flag(std::string_view exec) {
    std::size_t i = 0;
    std::size_t word_start = 0;
    auto is_flag = [](std::string_view w) { return w == "--minimized" || w == "--background"; };
    while (i < exec.size()) {
        const std::size_t at = i;
        // next_char moves i past the character, so at marks where it starts and i where the next
        // word may begin. Two blanks in a row give an empty word, which is no flag.
        const char32_t c = text::next_char(exec, i);
        if (text::is_white_space(c)) {
            if (is_flag(exec.substr(word_start, at - word_start))) {
                return true;
            }
            word_start = i;
        }
    }
    // The last word has no blank after it, so the loop never tests it. This is the usual case, as
    // exec_command puts the option at the end.
    return is_flag(exec.substr(word_start));
}

// ---- the entry ----

AutostartState entry_state(std::string_view content, const std::filesystem::path& program) {
    using Kind = AutostartState::Kind;
    const auto exec = entry_value(content, "Exec");
    if (!exec || exec->empty()) {
        return AutostartState{Kind::Off, false};
    }
    const auto hidden = entry_value(content, "Hidden");
    const auto gnome_enabled = entry_value(content, "X-GNOME-Autostart-enabled");
    // Either key alone blocks the entry, whichever program it names, so this comes before the
    // comparison and this_program stays false.
    if ((hidden && text::ascii_iequals(*hidden, "true")) ||
        (gnome_enabled && text::ascii_iequals(*gnome_enabled, "false"))) {
        return AutostartState{Kind::Blocked, false};
    }
    // Both sides are compared in escaped form, and both variants count as this program. The match
    // is on the whole text: the same path followed by "--minimized" gives EnabledHidden with
    // this_program false.
    const auto with_flag = exec_command(program, true);
    const auto without_flag = exec_command(program, false);
    const bool this_program =
        (with_flag && *exec == *with_flag) || (without_flag && *exec == *without_flag);
    return AutostartState{exec_has_background_flag(*exec) ? Kind::EnabledHidden : Kind::Enabled,
                          this_program};
}

AutostartResult<std::string> entry_content(const std::filesystem::path& program, bool hidden) {
    const auto exec = exec_command(program, hidden);
    if (!exec) {
        return std::unexpected(AutostartError{AutostartError::ProgramPath{program}});
    }
    std::string out;
    out += "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Version=1.0\n";
    out += fmt::format("Name={}\n", escape_value(display_name));
    // Goes in without escape_value, since exec_command has already doubled the backslashes.
    out += fmt::format("Exec={}\n", *exec);
    out += fmt::format("Icon={}\n", escape_value(entry_id));
    out += "Terminal=false\n";
    out += "StartupNotify=false\n";
    out += "X-GNOME-Autostart-enabled=true\n";
    return out;
}

AutostartResult<std::filesystem::path> autostart_dir() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr) {
        const std::filesystem::path p(config);
        // An empty or relative value is passed over, and HOME is tried next.
        if (p.is_absolute()) {
            return p / "autostart";
        }
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".config" / "autostart";
    }
    return std::unexpected(AutostartError{AutostartError::Location{"XDG_CONFIG_HOME, HOME"}});
}

AutostartResult<std::unique_ptr<Autostart>> create() {
    std::error_code ec;
    // The kernel's link to the running program file, independent of how the program was called and
    // of the working directory.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::unexpected(AutostartError{AutostartError::Other{ec.message()}});
    }
    auto dir = autostart_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    return std::make_unique<XdgAutostart>(std::move(*dir), std::move(program));
}

// Members are initialised in the order the class declares them. entry_file_ comes after directory_
// and reads the member, because the parameter of similar name has been moved from by then.
XdgAutostart::XdgAutostart(std::filesystem::path directory, std::filesystem::path program)
    : directory_(std::move(directory)), program_(std::move(program)),
      entry_file_(directory_ / fmt::format("{}.desktop", entry_id)) {}

AutostartResult<AutostartState> XdgAutostart::state() const {
    // O_NONBLOCK keeps the open from hanging if the name is a pipe without a writer, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    auto fd = files::open_fd(entry_file_, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) {
        // No file is the normal switched-off state, not a failure.
        if (fd.error().kind == IoKind::NotFound) {
            return AutostartState{AutostartState::Kind::Off, false};
        }
        return std::unexpected(io_error(fd.error()));
    }
    auto content = files::read_up_to(fd->get(), max_entry_bytes);
    if (!content) {
        return std::unexpected(io_error(content.error()));
    }
    return entry_state(*content, program_);
}

bool XdgAutostart::is_enabled() const {
    using Kind = AutostartState::Kind;
    const auto s = state();
    // A blocked entry counts as not enabled although its file exists.
    return s && (s->kind == Kind::Enabled || s->kind == Kind::EnabledHidden ||
                 s->kind == Kind::EnabledOther || s->kind == Kind::ForAllUsers);
}

AutostartResult<void> XdgAutostart::enable(bool hidden) {
    // Built before anything touches the disk, so a path that cannot be written leaves neither a
    // directory nor a changed entry.
    auto content = entry_content(program_, hidden);
    if (!content) {
        return std::unexpected(content.error());
    }
    if (auto made = files::make_dirs(directory_); !made) {
        return std::unexpected(io_error(made.error()));
    }
    // The whole entry is replaced, so keys that had blocked it are gone and it counts as enabled
    // again. The rename inside write_file keeps the old entry if writing fails.
    if (auto written = attachments::write_file(entry_file_, *content); !written) {
        return std::unexpected(io_error(written.error()));
    }
    return {};
}

AutostartResult<void> XdgAutostart::disable() {
    // ENOENT means the goal is already reached, so disabling twice succeeds.
    if (::unlink(entry_file_.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(io_error(IoError::from_errno(errno)));
    }
    return {};
}

std::string XdgAutostart::location() const {
    return files::lossy_text(entry_file_.native());
}

} // namespace ostrel_platform::autostart
