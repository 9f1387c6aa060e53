/*
 * Pins down, case by case, how start arguments, pasted paths and attachment names are turned into
 * something the program may open or save, or are refused. Most tests walk a table of input and
 * expected result and print the input on a mismatch, so a new rule usually needs just a new row.
 * An empty optional stands for a refusal. The cases are independent of each other and hand over
 * plain text, so the files they name need not exist.
 */
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/text.hpp>
#include <ostrel_platform/handoff.hpp>
#include <string>
#include <vector>

using namespace ostrel_platform::handoff;
using std::filesystem::path;

namespace {

// Takes a string, not a char, so that a character of several UTF-8 bytes can be repeated whole.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

} // namespace

TEST(FileArgument, LinksAndPathsWithAMessageExtension) {
    // Only a link is decoded: "/tmp/a%2.eml" as a plain path keeps its percent sign. In a link,
    // "%2." is no complete escape and stays as written, while "%FF" decodes to a byte that is not
    // UTF-8 and becomes U+FFFD. The extension is compared without regard to case and must belong
    // to the last component, so "/tmp.eml/x" is refused.
    const std::vector<std::pair<std::string, std::optional<path>>> cases = {
        {"file:///home/a/Brief%20an%20Bob.eml", path("/home/a/Brief an Bob.eml")},
        {"file://localhost/tmp/x.MSG", path("/tmp/x.MSG")},
        {"file://server/x.eml", std::nullopt},
        {"file://", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file://localhost.eml", std::nullopt},
        {"FILE:///x.eml", path("FILE:///x.eml")}, // not a link: the prefix is lower case only
        {"/tmp/a%2.eml", path("/tmp/a%2.eml")},
        {"file:///tmp/a%2.eml", path("/tmp/a%2.eml")},
        {"file:///tmp/%FF.eml", path("/tmp/\xEF\xBF\xBD.eml")},
        {"/tmp/note.txt", std::nullopt},
        {"/tmp/x.eml/", std::nullopt},
        {"/tmp.eml/x", std::nullopt},
        {"--minimized", std::nullopt},
        {"--x.eml", std::nullopt},
        {"x", std::nullopt},
        {"-", std::nullopt},
        {"relative/Mail.Eml", path("relative/Mail.Eml")},
    };
    for (const auto& [arg, expected] : cases) {
        EXPECT_EQ(file_argument(arg), expected) << arg;
    }
}

TEST(IsBackgroundStart, OnlyWhenNothingAsksForAWindow) {
    using Args = std::vector<std::string>;
    // True needs one of the two background options, spelled exactly, and no argument that wants a
    // window: a mail file, a compose option or a mailto link in any case. Unknown options such as
    // "--x" do not matter, and an empty list is a normal start.
    const std::vector<std::pair<Args, bool>> cases = {
        {{"--minimized"}, true},
        {{"--x", "--background"}, true},
        {{"--background", "/tmp/a.eml"}, false},
        {{"--background", "--compose"}, false},
        {{"--compose-request", "r", "--minimized"}, false},
        {{"--background", "Mailto:a@b.de"}, false},
        {{}, false},
        {{"--minimize"}, false},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(is_background_start(args), expected) << testing::PrintToString(args);
    }
    // The test binary is started without either option.
    EXPECT_FALSE(is_background_start());
}

TEST(PathFromText, LocalFilesAndLinksThatMayBeRead) {
    // Unlike in file_argument, the scheme and "localhost" match in any case, and blanks around the
    // text are dropped. Decoding comes before the source check: "/tmp/%2E%2E/etc/passwd" turns
    // into a path with ".." and is refused. A "://" further inside refuses even an absolute path.
    const std::vector<std::pair<std::string, std::optional<path>>> cases = {
        {"  file:///tmp/a.pdf \t", path("/tmp/a.pdf")},
        {"File://LOCALHOST/tmp/a.pdf", path("/tmp/a.pdf")},
        {"file:///tmp/a%20b.pdf", path("/tmp/a b.pdf")},
        {"file://localhost", std::nullopt},
        {"file://localhostx", std::nullopt}, // "x" is not absolute
        {"file://server/tmp/a.pdf", std::nullopt},
        {"file:/tmp/a.pdf", std::nullopt},
        {"file:", std::nullopt},
        {"https://example.org/a.pdf", std::nullopt},
        {"/tmp/x://y", std::nullopt},
        {"relative/a.pdf", std::nullopt},
        {"/home/a/b.pdf", path("/home/a/b.pdf")},
        {"file:///proc/self/environ", std::nullopt},
        {"file:///tmp/%2E%2E/etc/passwd", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(path_from_text(text), expected) << text;
    }
}

TEST(IsAllowedSource, AbsoluteLocalAndOutsideTheKernelTrees) {
    // The first real component is compared as a whole: "/./proc/cpuinfo" is refused because "."
    // does not count, while "/devices/x" merely begins like "/dev" and "/home/proc/x" has the name
    // deeper down. A ".." is refused, not resolved, wherever it stands.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/proc/self/environ", false},
        {"/dev/sda", false},
        {"/sys", false},
        {"/proc/", false},
        {"/./proc/cpuinfo", false},
        {"/home/a/../b", false},
        {"/..", false},
        {"/home/a/./b", true},
        {"//server/share/x", false},
        {"/devices/x", true},
        {"/home/proc/x", true},
        {"/system/x", true},
        {"relative/x", false},
        {"", false},
    };
    for (const auto& [p, expected] : cases) {
        EXPECT_EQ(is_allowed_source(p), expected) << p;
    }
}

TEST(SafeFileName, OneValidNameForAnyAttachmentName) {
    const std::string long_stem = repeat("a", 196);
    const std::string eleven = "abcdefghijk";
    // Forbidden characters become "_", but control and invisible characters vanish. Names are cut
    // to 120 characters: 196 "a" plus ".docx" keep 115 and the extension, whereas the eleven
    // letters after the dot in the next row are too long to be kept as one. Device names match in
    // any case up to the first dot, so "lpt9.tar.gz" gets a "_" and "COM10.txt" does not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\a\\report.pdf", "report.pdf"},
        {"a/b\\c.txt", "c.txt"},
        {"Bericht: Q1?.pdf", "Bericht_ Q1_.pdf"},
        {"<a>|\"b\"*.txt", "_a___b__.txt"},
        {"Zeile\neins.txt", "Zeileeins.txt"},
        {"a\x7F\xC2\x85z", "az"},
        {"Invoice.pdf. . ..", "Invoice.pdf"},
        {" . . ", "attachment"},
        {"", "attachment"},
        {"..", "attachment"},
        {long_stem + ".docx", repeat("a", 115) + ".docx"},
        {repeat("b", 188) + "." + eleven, (repeat("b", 188) + "." + eleven).substr(0, 120)},
        {"con.txt", "_con.txt"},
        {"Com1", "_Com1"},
        {"lpt9.tar.gz", "_lpt9.tar.gz"},
        {"COM10.txt", "COM10.txt"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"LPT.txt", "LPT.txt"},
        {".bashrc", ".bashrc"},
        {"  Grüße.pdf  ", "Grüße.pdf"},
        // A right-to-left override would show "invoice_fdp.exe" as "invoice_exe.pdf".
        {"invoice_\xE2\x80\xAE"
         "fdp.exe",
         "invoice_fdp.exe"},
        {"a\xE2\x80\x8B\xEF\xBB\xBF\xE2\x81\xA6\xD8\x9C"
         "b.txt",
         "ab.txt"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(safe_file_name(name), expected) << name;
    }
}

TEST(SafeFileName, StaysWithin255BytesAndKeepsTheExtension) {
    const std::string cjk = repeat("\xE6\x96\x87", 200); // 文 × 200, three bytes each
    const std::string name = safe_file_name(cjk + ".pdf");
    EXPECT_LE(name.size(), max_name_bytes);
    EXPECT_TRUE(name.ends_with(".pdf")) << name;
    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(name));
    // Here the byte limit decides: 255 less 4 for ".pdf" leaves 251, room for 83 characters of
    // three bytes, 253 bytes in all.
    EXPECT_EQ(name, repeat("\xE6\x96\x87", 83) + ".pdf");

    // Without an extension: cut on a character boundary.
    const std::string bare = safe_file_name(repeat("\xF0\x9F\x93\x8E", 100)); // 📎, four bytes
    // 100 characters pass the character limit but take 400 bytes; 63 of them make 252, and one
    // more would exceed 255.
    EXPECT_EQ(bare, repeat("\xF0\x9F\x93\x8E", 63));
}

TEST(AppendField, EscapesPercentFirstThenLineCharacters) {
    std::string out;
    // Were the percent sign escaped after the tab, "%09" would turn into "%2509". Tab and newline
    // delimit the record, so neither may remain raw in the value.
    append_field(out, "subject", "50%\tRabatt\r\nheute");
    EXPECT_EQ(out, "subject\t50%25%09Rabatt%0D%0Aheute\n");
}
