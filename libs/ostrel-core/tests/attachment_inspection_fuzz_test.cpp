// Fuzz driver for attachment inspection: any bytes are sniffed, classified and looked into (ZIP
// entries, compound files) in linear time.
#include "attachment_fixtures.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_core::attachment_policy;

namespace {

std::string text_of(const fixtures::Bytes& b) {
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(AttachmentInspectionFuzz, AnyBytesAreInspectedInLinearTime) {
    fuzz::Options options;
    options.tokens = {"PK\x03\x04",
                      "PK\x01\x02",
                      "PK\x05\x06",
                      "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",
                      "MZ",
                      "\x7F"
                      "ELF",
                      "%PDF-",
                      "<html",
                      "#!",
                      "vbaProject.bin",
                      "word/document.xml",
                      "[Content_Types].xml",
                      "mimetype",
                      std::string(4, '\xFF')};
    options.nesting = {};
    const std::vector<std::string> corpus = {
        text_of(fixtures::zip({{"a.txt", "hello"}, {"b/c.exe", "MZ"}})),
        text_of(fixtures::docx(true)),
        text_of(fixtures::odt()),
        text_of(fixtures::cfb({{"WordDocument", 2}, {"Macros", 1}})),
        text_of(fixtures::program()),
        "%PDF-1.7\n1 0 obj\n<<>>\nendobj\n",
        "plain text, nothing else",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const Bytes bytes = as_bytes(in);
        const Sniff sniff = sniff_content(bytes);
        (void)classify_text(bytes);
        (void)zip_entry_names(bytes);
        (void)inspect_zip(bytes);
        (void)contains_utf16le(bytes, "vbaProject");
        (void)content_matches_extension("docx", sniff);
        (void)file_extension(in);
        if (const auto name = open_file_name(in)) {
            // What is written is judged as it stands.
            EXPECT_EQ(file_extension(*name), file_extension(in));
            EXPECT_EQ(open_file_name(*name), name);
        }
        (void)normalize_extension(in);
    }));
}
