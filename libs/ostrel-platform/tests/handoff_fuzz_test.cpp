// Fuzz driver for the hand-off's text rules: start arguments, paths given as text and attachment
// names are judged in linear time, and what they give keeps the rules' promises.
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_platform/handoff.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_platform::handoff;

namespace {

TEST(HandoffFuzz, ArgumentsAndPathsAreJudgedInLinearTime) {
    fuzz::Options options;
    // Some tokens are escaped separators: "%2F" is "/" and "%2E%2E" is "..". The path rules
    // therefore have to hold for the decoded text, not just for the bytes as given.
    options.tokens = {"file://", "FILE:", "localhost", "LOCALHOST", "/",      "//",  "\\\\",
                      "..",      ".",     "%",         "%2F",       "%2E%2E", "://", " ",
                      ".eml",    ".msg",  "/proc",     "/dev",      "/sys",   "--"};
    options.nesting = {{"/..", "/"}, {"%25", ""}};
    const std::vector<std::string> corpus = {
        "file:///home/a/Brief%20an%20Bob.eml",
        "File://LOCALHOST/tmp/a.pdf",
        "  /home/a/./b/../c.msg  ",
        "//server/share/x",
        "/proc/self/environ",
        "https://example.org/x",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto p = file_argument(in)) {
            const std::string& s = p->native();
            // A message extension with its dot, as in ".eml", already takes four bytes.
            EXPECT_TRUE(s.size() >= 4);
            // An option can end like a mail file, as "--x.eml" does, and must still not be taken
            // for one.
            EXPECT_FALSE(s.starts_with("--"));
        }
        // These checks apply only when a path came back. The third corpus text holds "..", so it
        // yields none and skips them.
        if (const auto p = path_from_text(in)) {
            EXPECT_TRUE(p->is_absolute());
            EXPECT_TRUE(is_allowed_source(*p));
        }
        (void)is_allowed_source(std::filesystem::path(std::string(in)));
    }));
}

TEST(HandoffFuzz, EveryNameBecomesOneSafeFileName) {
    fuzz::Options options;
    options.tokens = {"/",
                      "\\",
                      ".",
                      " ",
                      "..",
                      ":",
                      "?",
                      "*",
                      "\n",
                      "CON",
                      "com1",
                      ".pdf",
                      "\xE2\x80\xAE",
                      "\xEF\xBB\xBF",
                      "\xE6\x96\x87",
                      "\xFF"};
    // The invoice name is written as two literals because a hex escape swallows the hex digits
    // after it: with "f" directly behind, "\xAE" would read as "\xAEf". The last name, 305 bytes
    // long, has to be shortened.
    const std::vector<std::string> corpus = {
        "../../etc/passwd",
        "C:\\Users\\a\\report.pdf",
        "Bericht: Q1?.pdf. . ",
        "invoice_\xE2\x80\xAE"
        "fdp.exe",
        "con.txt",
        std::string(300, 'a') + ".docx",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::string name = safe_file_name(in);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), max_name_bytes + 1); // the device-name "_" may come in front
        // The input may hold "\xFF", which occurs in no UTF-8 text, and a cut could fall inside
        // the three bytes of "\xE6\x96\x87".
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(name));
        EXPECT_EQ(name.find_first_of("/\\<>:\"|?*"), std::string::npos) << name;
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        // Works on code points because a direction control such as U+202E is three bytes long and
        // no single byte would show it.
        for (const char32_t c : ostrel_core::text::decode_utf8_lossy(name)) {
            EXPECT_FALSE(ostrel_core::text::is_control(c)) << name;
            EXPECT_FALSE(ostrel_core::text::is_bidi_control(c)) << name;
        }
    }));
}

} // namespace
