#include "log_env.hpp"

#include <gtest/gtest.h>
#include <ostrel/main/log.hpp>
#include <ostrel/main/redact.hpp>
#include <sys/stat.h>
#include <test_support/fuzz.hpp>

namespace {

using ostrel::main::LogLevel;
using ostrel_test::read_file;

TEST(Redact, WordsAndMessages) {
    struct Case {
        const char* in;
        const char* out;
    };
    const std::string cap32 = "Ab1" + std::string(29, 'x');
    const std::string cap31 = "Ab1" + std::string(28, 'x');
    const std::string nodigit40 = "Ab" + std::string(38, 'x');
    std::string accented;
    for (int i = 0; i < 32; ++i)
        accented += "\xc3\xa9"; // é
    const Case cases[] = {
        {"access_token=abc.def-123", "access_token=[\u2026]"},
        {"Refresh_Token=x", "Refresh_Token=[\u2026]"},
        {"encoded=xyz", "encoded=[\u2026]"},
        {"token=", "token="},
        {"state=abc&code=xyz", "state=abc&code=[\u2026]"},
        {"max.mustermann@example.org", "m\u2026@example.org"},
        {"<mailto:max.mustermann@example.org>", "<mailto:m\u2026@example.org>"},
        {"user=max@example.org", "u\u2026@example.org"},
        {"_@example.org", "_@example.org"},
        {"max@localhost", "max@localhost"},
        {"\xc3\xa9mile@example.org", "\xc3\xa9\u2026@example.org"},
        {cap32.c_str(), "[\u2026]"},
        {cap31.c_str(), cap31.c_str()},
        {nodigit40.c_str(), nodigit40.c_str()},
        {accented.c_str(), accented.c_str()},
        {"a  b,\tc", "a  b,\tc"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::main::redact(c.in), c.out) << c.in;
}

TEST(Redact, TokenShapesAndTheIdsBesideThem) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string hex32 = "0123456789abcdef0123456789abcdef";
    const std::string hex40 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const std::string email_id = "M5d3f1b0c9a8e7d6c5b4a3f2e";
    const Case cases[] = {
        // Members of an answer or a request body, whatever the spacing.
        {R"({"access_token":"eyJhbGciOi.J9x-y_z","expires_in":300})",
         "{\"access_token\":\"[\u2026]\",\"expires_in\":300}"},
        {R"({"refresh_token" : "r 1", "id_token":"a.b.c"})",
         "{\"refresh_token\" : \"[\u2026]\", \"id_token\":\"[\u2026]\"}"},
        {"{\n  \"password\":\n    \"mit \\\"Anf\u00fchrung\\\" und Leer zeichen\"\n}",
         "{\n  \"password\":\n    \"[\u2026]\"\n}"},
        {R"(client_secret in {"Client_Secret":"s3cr3t"})",
         "client_secret in {\"Client_Secret\":\"[\u2026]\"}"},
        {R"({"code": 123456, "state": "xyz"})", "{\"code\": [\u2026], \"state\": \"xyz\"}"},
        // A body quoted inside another JSON string, and one cut off by the log.
        {R"("body":"{\"code\":\"c-1\",\"x\":1}")",
         "\"body\":\"{\\\"code\\\":\\\"[\u2026]\\\",\\\"x\\\":1}\""},
        {R"({"password":"abc def)", "{\"password\":\"[\u2026]"},
        // No value to mask, or not a member.
        {R"({"refresh_token":null,"code":"","password":{"x":1}})",
         R"({"refresh_token":null,"code":"","password":{"x":1}})"},
        {R"("code" fehlt, code: 4711)", R"("code" fehlt, code: 4711)"},
        {R"({"accountId":"u1a2b3","emailId":"M5d3f1b0c9a8e7d6c5b4a3f2e"})",
         R"({"accountId":"u1a2b3","emailId":"M5d3f1b0c9a8e7d6c5b4a3f2e"})"},
        // Bearer credentials of any shape, the scheme in any case.
        {"Authorization: Bearer abc", "Authorization: Bearer [\u2026]"},
        {"bearer  eyJ0eXAi.eyJzdWIi.c2ln-_~+/=", "bearer  [\u2026]"},
        {R"({"Authorization":"Bearer x"})", "{\"Authorization\":\"Bearer [\u2026]\"}"},
        {"Bearer", "Bearer"},
        {"Bearer: fehlt", "Bearer: fehlt"},
        // Hex runs alone or between a word's punctuation; ids with a letter prefix stay.
        {hex32, "[\u2026]"},
        {"sha " + hex40 + hex40, "sha [\u2026]"},
        {"blob/" + hex40 + ".eml", "blob/[\u2026].eml"},
        {"0123456789ABCDEF0123456789ABCDEF", "[\u2026]"},
        {hex32.substr(1), hex32.substr(1)},
        {"u" + hex32, "u" + hex32},
        {"anna/" + email_id, "anna/" + email_id},
        {"550e8400-e29b-41d4-a716-446655440000", "550e8400-e29b-41d4-a716-446655440000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ostrel::main::redact(c.in), c.out) << c.in;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
    }
    std::filesystem::path log_file() const { return dir.path() / "logs" / "ostrel.log"; }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
};

TEST_F(LogTest, LineFormatAndPrivateModes) {
    ostrel::main::log(LogLevel::Warn, "Sitzung {} geladen", 3);
    std::string text = read_file(log_file());
    // "2026-12-19T06:00:00.123Z +      5ms WARN  Sitzung 3 geladen\n"
    ASSERT_EQ(text.size(), 42u + 18u);
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(text.substr(19, 1), ".");
    EXPECT_EQ(text.substr(23, 3), "Z +");
    EXPECT_EQ(text.substr(33, 3), "ms ");
    EXPECT_EQ(text.substr(36), "WARN  Sitzung 3 geladen\n");

    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogTest, LineBreaksBecomeSpacesInTheFileAndOtherControlsAreEscaped) {
    testing::internal::CaptureStderr();
    ostrel::main::log(LogLevel::Info, "erste\r\nzweite \x1b[31mrot\x7f code=geheim");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "hovrin: erste\r\nzweite \\x1b[31mrot\\x7f code=[\u2026]\n");
    std::string text = read_file(log_file());
    EXPECT_TRUE(text.ends_with("INFO  erste  zweite \\x1b[31mrot\\x7f code=[\u2026]\n")) << text;
}

TEST_F(LogTest, RotatesOnlyPastOneMebibyte) {
    // A line is 42 bytes of prefix, the message and a line feed.
    const std::string message = "voll";
    const std::size_t line = 42 + message.size() + 1;
    {
        std::ofstream out(log_file(), std::ios::binary | std::ios::trunc);
        out << std::string(1'048'576 - line, 'x');
    }
    std::filesystem::create_directories(dir.path() / "logs");
    {
        std::ofstream gen2(dir.path() / "logs" / "ostrel.2.log");
        gen2 << "zwei";
    }
    ostrel::main::init_logging(); // reads the size
    ostrel::main::log(LogLevel::Info, message);
    EXPECT_EQ(std::filesystem::file_size(log_file()), 1'048'576u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "logs" / "ostrel.1.log"));

    ostrel::main::log(LogLevel::Info, "x");
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "logs" / "ostrel.1.log"), 1'048'576u);
    EXPECT_EQ(read_file(dir.path() / "logs" / "ostrel.3.log"), "zwei");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "logs" / "ostrel.2.log"));
    EXPECT_EQ(std::filesystem::file_size(log_file()), 42u + 2u);
}

TEST_F(LogTest, UnusableDirectoryLeavesStandardErrorOnly) {
    // A regular file where the directory should be.
    std::ofstream(dir.path() / "blocked") << "x";
    env.set("OSTREL_LOG_DIR", (dir.path() / "blocked" / "logs").string());
    ostrel::main::init_logging();
    testing::internal::CaptureStderr();
    ostrel::main::log(LogLevel::Error, "ohne Datei");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "hovrin: ohne Datei\n");
}

TEST(LogDir, FromTheEnvironment) {
    struct Case {
        std::optional<std::string> log_dir, xdg, home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/l", "/x", "/h", "/l"},
        {"", "/x", "/h", "/x/hovrin/logs"},
        {std::nullopt, "", "/h", "/h/.local/share/hovrin/logs"},
        {std::nullopt, "rel", std::nullopt, "rel/hovrin/logs"},
        {"", "", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ostrel_test::Env env;
        env.set("OSTREL_LOG_DIR", c.log_dir);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        auto got = ostrel::main::log_dir();
        EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.expected);
    }
}

TEST(Redact, CostStaysLinearOnHostileInput) {
    // One long word of near-secrets and a long run of separators and addresses.
    auto hostile = [](std::size_t n) {
        std::string s;
        while (s.size() < n)
            s += "tokentokenx@a.b=";
        // Member names and schemes whose look-ahead fails late, and an unterminated value.
        for (std::size_t i = 0; i < n / 32; ++i)
            s += "\"code\"   \\\"token\\\" \t Bearer   ";
        s += "{\"password\":\"" + std::string(n, '\\');
        return s + std::string(n, '@') + std::string(n, ' ');
    };
    const auto redact = [](std::string_view in) { (void)ostrel::main::redact(in); };
    EXPECT_LT(test_support::fuzz::growth(hostile, redact, 20'000), 40.0);
}

} // namespace
