// Fuzz driver for header interpretation and safe file names: every value is read in linear time,
// and a file name made from any text keeps the rules of a safe name.
#include <gtest/gtest.h>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_core::headers;

TEST(HeadersFuzz, ValuesAreReadInLinearTime) {
    fuzz::Options options;
    options.tokens = {";",
                      "=",
                      "\"",
                      "\\",
                      "(",
                      ")",
                      "<",
                      ">",
                      ",",
                      "@",
                      "dkim=pass",
                      "spf=fail",
                      "dmarc=none",
                      "header.d=",
                      "smtp.mailfrom=",
                      "multipart/signed",
                      "protocol=\"application/pkcs7-signature\"",
                      "application/pgp-encrypted"};
    options.nesting = {{"(", ")"}, {"\"", "\""}, {"<", ">"}};
    const std::vector<std::string> corpus = {
        "mx.example.com; dkim=pass header.d=example.com; spf=pass smtp.mailfrom=a@example.com",
        "\"mx (comment)\" 1; dmarc=fail (p=reject) header.from=example.org",
        "\"Anna (Vertrieb)\" <anna@example.com>, bob@example.org",
        "multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256",
        "High",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        if (const auto results = parse_authentication_results(in))
            (void)results->verdict();
        (void)first_address(in);
        (void)strip_comments(in);
        (void)split_unquoted(in, ';');
        (void)parse_method_result(in);
        (void)parse_property(in);
        (void)is_signature_type(in);
        const std::vector<std::string> parts = {std::string(in.substr(0, 40))};
        (void)crypto_kind(in, in, parts);
        (void)parse_priority(in, in, in);
    }));
}

TEST(HeadersFuzz, FileNamesAreSafeWhateverTheText) {
    fuzz::Options options;
    options.tokens = {"/",
                      "\\",
                      ".",
                      " ",
                      "..",
                      ".pdf",
                      ".exe",
                      "CON",
                      "lpt1",
                      ":",
                      "*",
                      "\xE2\x80\xAE",
                      "\xD8\x9C",
                      "\xE2\x80\x8B",
                      "\xEF\xBB\xBF",
                      "\xF0\x9F\x98\x80"};
    options.nesting = {};
    const std::vector<std::string> corpus = {"Rechnung M\xC3\xA4rz 2026.pdf", "../../etc/passwd",
                                             "evil\xE2\x80\xAEgpj.exe", "CON.txt",
                                             std::string(130, 'x') + ".tar.gz"};
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::string name = sanitize_file_name(in, "Anhang");
        ASSERT_TRUE(ostrel_core::text::is_valid_utf8(name));
        EXPECT_LE(name.size(), 255u);
        // 120 characters, and the "_" before a device name such as "CON" comes after the cut.
        EXPECT_LE(ostrel_core::text::char_count(name), name.starts_with('_') ? 121u : 120u);
        EXPECT_EQ(name.find_first_of("/\\<>:\"|?*"), std::string::npos) << name;
        for (const char32_t c : ostrel_core::text::decode_utf8_lossy(name))
            EXPECT_FALSE(c < 0x20 || c == 0x061C || (c >= 0x202A && c <= 0x202E)) << name;
        const std::string eml = eml_file_name(in, "Nachricht");
        EXPECT_TRUE(eml.ends_with(".eml")) << eml;
        EXPECT_LE(eml.size(), 255u);
    }));
}
