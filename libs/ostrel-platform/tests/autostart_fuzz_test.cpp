// Fuzz driver for the desktop-entry reader: any entry text is read in linear time, and an entry
// this program writes for any path it accepts reads back as enabled for this program.
#include <gtest/gtest.h>
#include <ostrel_platform/autostart.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_platform::autostart;
using Kind = AutostartState::Kind;

namespace {

TEST(AutostartFuzz, EntryTextsAreReadInLinearTime) {
    fuzz::Options options;
    // Pieces of the entry format: both line endings, the keys the reader looks for, both flags,
    // and quoting characters. The last token is a multi-byte blank, which separates words in the
    // flag search.
    options.tokens = {"\n",
                      "\r\n",
                      "=",
                      " ",
                      "Exec",
                      "Hidden",
                      "true",
                      "FALSE",
                      "[Desktop Entry]",
                      "X-GNOME-Autostart-enabled",
                      "--background",
                      "--minimized",
                      "\"",
                      "\\",
                      "\xE2\x80\x83"};
    // The samples cover LF, CRLF, and a last line without a line break and with blanks around the
    // equals sign.
    const std::vector<std::string> corpus = {
        "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/ostrel\" --background\n",
        "[Desktop Entry]\r\nHidden=True\r\nExec=x\r\n",
        "  Exec = prog --minimized  \nX-GNOME-Autostart-enabled=false",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto v = entry_value(in, "Exec")) {
            // A value comes from a single line, so a line feed in it would mean that the reader
            // ran past the end of that line.
            EXPECT_EQ(v->find('\n'), std::string::npos);
        }
        const AutostartState s = entry_state(in, "/usr/bin/ostrel");
        // An entry that is off or blocked is not credited to this program, even when its Exec line
        // names it.
        if (s.kind == Kind::Off || s.kind == Kind::Blocked) {
            EXPECT_FALSE(s.this_program);
        }
    }));
}

TEST(AutostartFuzz, WrittenEntriesReadBackAsThisProgram) {
    fuzz::Options options;
    options.inputs = 1000;
    options.tokens = {" ", "\"", "`", "$", "\\", "%", "'", "=", "\t", "--background", "\xC3\xA4"};
    const std::vector<std::string> corpus = {"/opt/Mail Client/bin/ostrel", "/a$b%c\\d\"e`f",
                                             "/usr/bin/ostrel"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::filesystem::path program{std::string(in)};
        for (const bool hidden : {false, true}) {
            const auto content = entry_content(program, hidden);
            // Some paths cannot be written into an entry, for instance those with a line break.
            // The property holds only for accepted paths, so these are skipped.
            if (!content) {
                continue;
            }
            const AutostartState s = entry_state(*content, program);
            EXPECT_TRUE(s.this_program) << *content;
            // Only the hidden case pins the kind. The tokens include blanks and --background, so a
            // path can itself contain the flag as a word.
            if (hidden) {
                EXPECT_EQ(s.kind, Kind::EnabledHidden) << *content;
            }
        }
    }));
}

} // namespace
