/*
 * Tests the autostart entry from its text up to the file on disk. The first tests check the pure
 * functions that quote a command, look up a value and judge an entry's text; the later ones let
 * XdgAutostart write, read and remove a real hovrin.desktop in a temporary directory. Quoting and
 * reading have to agree, since an entry belongs to this program only if its Exec line matches the
 * command built for the program path. One test also runs the external desktop-file-validate on the
 * written file.
 */
#include "platform_fixtures.hpp"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostrel_platform/autostart.hpp>
#include <sys/wait.h>

using namespace ostrel_platform::autostart;
using platform_test::mode_of;
using platform_test::read;
using platform_test::ScopedEnv;
using platform_test::TempDir;
using platform_test::write;
using std::filesystem::path;
using Kind = AutostartState::Kind;

namespace {

// The status is the command's exit code, or -1 when it could not be started or did not exit
// normally.
struct CommandRun {
    int status = -1;
    std::string output;
};

// Runs a command and collects what it writes to standard output and standard error.
CommandRun run(const std::string& command) {
    CommandRun r;
    // popen connects only standard output, so the shell is told to send standard error the same
    // way.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    std::array<char, 512> buffer{};
    // fgets returns at most 511 characters at a time; a longer line arrives in pieces that are
    // joined here. Reading to the end before pclose keeps the command from stopping on a full or
    // closed pipe.
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        r.output += buffer.data();
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not an exit code. A command ended by a signal has no exit code
    // and is reported as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Makes a path one shell word. Inside single quotes only the quote itself is special, so it is
// closed, escaped and reopened: a'b becomes 'a'\''b'.
std::string shell_quoted(const path& p) {
    std::string out = "'";
    for (const char c : p.native()) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

TEST(ExecCommand, QuotesAndEscapesTwice) {
    // Two layers of escaping apply: first the quoting of the Exec argument, then the string
    // escaping of the entry file, which doubles each backslash. So $ becomes \$ and then \\$, and
    // a single backslash becomes two and then four. A percent sign is only doubled, because a
    // single one would start a field code.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {"/opt/Mail Client/bin/prog", false, "\"/opt/Mail Client/bin/prog\""},
        {"/opt/Mail Client/bin/prog", true, "\"/opt/Mail Client/bin/prog\" --background"},
        {"/opt/a$b", false, "\"/opt/a\\\\$b\""},
        {"/opt/a\"b`c", false, "\"/opt/a\\\\\"b\\\\`c\""},
        {"/opt/a\\b", false, "\"/opt/a\\\\\\\\b\""},
        {"/opt/100%", false, "\"/opt/100%%\""},
    };
    for (const auto& [program, hidden, expected] : cases) {
        EXPECT_EQ(exec_command(program, hidden), expected) << program;
    }
    // An empty path, line breaks and invalid UTF-8 cannot be represented in an entry. The error
    // value is the refused path itself.
    for (const std::string bad : {"", "/opt/a\nb", "/opt/a\rb", "/opt/\xFF"}) {
        EXPECT_EQ(exec_command(bad, false), std::unexpected(path(bad))) << bad;
    }
}

TEST(EntryValue, FirstMatchingLineTrimmed) {
    const std::string text = "[Other]\r\n"
                             "Name=Erster\r\n"
                             "[Desktop Entry]\n"
                             "Comment\n"
                             "Name=Zweiter\n"
                             "  Exec = prog --background  \n"
                             "Icon=a=b";
    EXPECT_EQ(entry_value(text, "Exec"), "prog --background");
    // Keys are compared with their case.
    EXPECT_EQ(entry_value(text, "exec"), std::nullopt);
    // Section headers are not taken into account: the Name under [Other] comes first and wins over
    // the one under [Desktop Entry].
    EXPECT_EQ(entry_value(text, "Name"), "Erster");
    // The line is split at its first equals sign, so later ones belong to the value.
    EXPECT_EQ(entry_value(text, "Icon"), "a=b");
    EXPECT_EQ(entry_value(text, "Comment"), std::nullopt);
    EXPECT_EQ(entry_value("", "Exec"), std::nullopt);
}

TEST(EscapeValue, LineBreaksBecomeBlanksAndBackslashesDouble) {
    // Each line break character becomes a blank of its own, so CR LF gives two.
    EXPECT_EQ(escape_value("a\r\nb"), "a  b");
    EXPECT_EQ(escape_value("a\\b"), "a\\\\b");
}

TEST(ExecHasBackgroundFlag, WholeWordsOnly) {
    EXPECT_TRUE(exec_has_background_flag("\"/usr/bin/prog\" --background"));
    EXPECT_TRUE(exec_has_background_flag("prog\xE2\x80\x83--minimized\tx")); // em space
    // A flag must stand alone between blanks: neither a longer word that starts with it nor one
    // that ends with it counts.
    EXPECT_FALSE(exec_has_background_flag("prog --background-x x--minimized"));
    EXPECT_FALSE(exec_has_background_flag(""));
}

TEST(EntryState, FromTheEntryText) {
    const path program = "/opt/velk mail/ostrel";
    // Both results are dereferenced unchecked, which is fine only as long as this path is one that
    // exec_command accepts.
    const std::string self = *exec_command(program, false);
    const std::string self_hidden = *exec_command(program, true);
    // The order of the decisions shows in the last two cases: without a usable Exec value the
    // entry is off, even if it also says Hidden=true. After that, Hidden=true or
    // X-GNOME-Autostart-enabled=false blocks it, in any letter case. Only then do the flag and the
    // program path matter.
    const std::vector<std::tuple<std::string, AutostartState>> cases = {
        {"[Desktop Entry]\nExec=" + self + "\n", {Kind::Enabled, true}},
        {"[Desktop Entry]\nExec=" + self_hidden + "\n", {Kind::EnabledHidden, true}},
        {"[Desktop Entry]\nExec=/usr/bin/other --minimized\n", {Kind::EnabledHidden, false}},
        {"[Desktop Entry]\nExec=/usr/bin/other\n", {Kind::Enabled, false}},
        {"[Desktop Entry]\nHidden=True\nExec=" + self + "\n", {Kind::Blocked, false}},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=FALSE\nExec=" + self + "\n",
         {Kind::Blocked, false}},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\nExec=" + self + "\n",
         {Kind::Enabled, true}},
        {"[Desktop Entry]\nName=velkMail\n", {Kind::Off, false}},
        {"[Desktop Entry]\nExec= \nHidden=true\n", {Kind::Off, false}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(entry_state(text, program), expected) << text;
    }
    // A program path that cannot be written into an entry never matches.
    EXPECT_EQ(entry_state("Exec=\"/a\nb\"\n", "/a\nb"), (AutostartState{Kind::Enabled, false}));
}

TEST(AutostartDir, ConfigHomeOnlyWhenAbsolute) {
    {
        ScopedEnv env{{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}};
        EXPECT_EQ(autostart_dir(), path("/c/autostart"));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, so the result falls back to .config below HOME
        // and never depends on the current directory.
        ScopedEnv env{{"XDG_CONFIG_HOME", "relative/config"}, {"HOME", "/h"}};
        EXPECT_EQ(autostart_dir(), path("/h/.config/autostart"));
    }
    {
        ScopedEnv env{{"XDG_CONFIG_HOME", ""}, {"HOME", ""}};
        EXPECT_FALSE(autostart_dir().has_value());
    }
    {
        ScopedEnv env{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
        const auto r = autostart_dir();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "Ort für den Autostart unbekannt: XDG_CONFIG_HOME, HOME");
        // create needs the directory as well, so it fails in the same environment.
        EXPECT_FALSE(create().has_value());
    }
}

TEST(XdgAutostart, SwitchesOnAndOffWithAValidEntry) {
    TempDir tmp;
    // The path contains a blank, a dollar sign and a percent sign, so quoting and both kinds of
    // escaping show up in the written file.
    const path program = "/opt/Mail Client/bin/ostrel$1%x";
    XdgAutostart autostart(tmp / "config/autostart", program);
    EXPECT_EQ(autostart.location(), (tmp / "config/autostart/hovrin.desktop").string());
    // Neither the directory nor the entry exists yet. A missing entry is the normal off state, not
    // an error.
    EXPECT_EQ(autostart.state(), (AutostartState{Kind::Off, false}));
    EXPECT_FALSE(autostart.is_enabled());

    ASSERT_TRUE(autostart.enable(true).has_value());
    EXPECT_EQ(autostart.state(), (AutostartState{Kind::EnabledHidden, true}));
    EXPECT_TRUE(autostart.is_enabled());
    // The text is compared byte for byte. In the Exec line the $ of the path has become \\$ and
    // the % has become %%.
    EXPECT_EQ(read(autostart.entry_file()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=velkMail\n"
              "Exec=\"/opt/Mail Client/bin/ostrel\\\\$1%%x\" --background\n"
              "Icon=hovrin\n"
              "Terminal=false\n"
              "StartupNotify=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(mode_of(tmp / "config/autostart"), 0700u);

    const CommandRun check = run("desktop-file-validate " + shell_quoted(autostart.entry_file()));
    // The validator must be installed: when the shell cannot find a command it exits with 127, and
    // this check fails.
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("error"), std::string::npos) << check.output;

    ASSERT_TRUE(autostart.enable(false).has_value());
    // Enabling again rewrites the existing entry, so the flag from the first call is gone.
    EXPECT_EQ(autostart.state(), (AutostartState{Kind::Enabled, true}));

    // The same entry written for another program file.
    XdgAutostart other(tmp / "config/autostart", "/usr/bin/ostrel");
    // The entry is on but starts another file, so only the second field differs. is_enabled does
    // not look at that field and still returns true.
    EXPECT_EQ(other.state(), (AutostartState{Kind::Enabled, false}));
    EXPECT_TRUE(other.is_enabled());

    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(std::filesystem::exists(autostart.entry_file()));
    // Disabling without an entry succeeds too, so callers need not check the state first.
    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_EQ(autostart.state(), (AutostartState{Kind::Off, false}));
}

TEST(XdgAutostart, ErrorsCarryTheirText) {
    TempDir tmp;
    XdgAutostart broken(tmp / "autostart", "/opt/a\nb");
    const auto refused = broken.enable(false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (AutostartError{AutostartError::ProgramPath{"/opt/a\nb"}}));
    EXPECT_EQ(refused.error().message(), "Pfad der Programmdatei nicht eintragbar: /opt/a\nb");
    // The path is refused before anything is created on disk, the directory included.
    EXPECT_FALSE(std::filesystem::exists(tmp / "autostart"));

    // A directory in place of the entry file: reading and switching fail with the system's text.
    std::filesystem::create_directories(tmp / "autostart/hovrin.desktop");
    XdgAutostart blocked(tmp / "autostart", "/usr/bin/ostrel");
    const auto state = blocked.state();
    ASSERT_FALSE(state.has_value());
    EXPECT_TRUE(std::holds_alternative<AutostartError::Io>(state.error().value));
    EXPECT_TRUE(state.error().message().starts_with("Autostart-Eintrag: "))
        << state.error().message();
    // is_enabled has no way to report an error; a state that cannot be read counts as not enabled.
    EXPECT_FALSE(blocked.is_enabled());
    EXPECT_FALSE(blocked.enable(false).has_value());
    EXPECT_FALSE(blocked.disable().has_value());

    // A parent that is a file.
    write(tmp / "file", "x");
    XdgAutostart nowhere(tmp / "file/autostart", "/usr/bin/ostrel");
    EXPECT_FALSE(nowhere.enable(false).has_value());

    EXPECT_EQ(
        (AutostartError{AutostartError::ForAllUsers{}}).message(),
        "Autostart-Eintrag: für alle Benutzer eingerichtet, nur ein Administrator ändert ihn");
}

TEST(Create, UsesTheRunningProgramFile) {
    TempDir tmp;
    // create takes the directory from the environment, so it has to be redirected before the call;
    // otherwise the test would write into the user's own autostart directory.
    ScopedEnv env{{"XDG_CONFIG_HOME", tmp.path().string()}};
    auto service = create();
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ((*service)->location(), (tmp / "autostart/hovrin.desktop").string());
    ASSERT_TRUE((*service)->enable(false).has_value());
    // this_program is true only if create used a program path that matches the one just written.
    EXPECT_EQ((*service)->state(), (AutostartState{Kind::Enabled, true}));
}
