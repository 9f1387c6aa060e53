// Fuzz driver for the .msg reader: mutated compound files (directories, sector chains, property
// streams) end in records or a read error, in time linear in their size, and a failed read
// leaves no records behind.
#include "msg_builder.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_mailfile;
using namespace ostrel_mailfile::testing;

namespace {

std::string rich_note() {
    MsgStorage recipient;
    recipient.unicode(0x3001, "Anna").unicode(0x39FE, "anna@example.org").long_value(0x0C15, 2);
    MsgStorage attachment;
    attachment.unicode(0x3707, "mail.eml")
        .long_value(0x3705, 1)
        .binary(0x3701, "Subject: innen\r\n\r\nText\r\n");
    MsgStorage inner;
    inner.unicode(0x0037, "Eingebettet").string8(0x1000, "\xE4 8 bit").long_value(0x3FFD, 1251);
    MsgStorage m = root_message();
    m.unicode(0x001A, "IPM.Note")
        .unicode(0x0037, "Fuzz")
        .unicode(0x007D, "From: a@example.org\r\nTo: b@example.org\r\nDate: Tue, 03 Mar 2026 "
                         "09:15:00 +0100\r\n")
        .binary(0x1013, "<p>Hallo</p>")
        .binary(0x1009, std::string("\x1a\x00\x00\x00\x1c\x00\x00\x00LZFu\xe2\xd4KQA\x00\x04 "
                                    "WXYZ\rn}\x01\x0e\xb0",
                                    30))
        .boolean(0x0029, true)
        .recipient(recipient)
        .attachment(attachment)
        .embedded(MsgStorage{}, inner);
    return build_msg(m);
}

} // namespace

TEST(MsgFuzz, EveryInputReadsInLinearTime) {
    // libgsf reports every broken directory on standard error; thousands of them say nothing.
    for (const char* domain : {"libgsf", "libgsf:msole"}) {
        g_log_set_handler(
            domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    }
    fuzz::Options options;
    options.inputs = 10'000;
    options.max_size = 32 * 1024;
    options.tokens = {std::string(4, '\xFF'),
                      std::string("\xFE\xFF\xFF\xFF", 4),
                      std::string("\xFD\xFF\xFF\xFF", 4),
                      std::string(4, '\0'),
                      std::string("\x01\x00\x00\x00", 4),
                      "__substg1.0_",
                      "\x1F\x00",
                      std::string("\x00\x10\x00\x00", 4)};
    options.nesting = {};
    // A code page outside the label table, groups nested past what the address parser is given,
    // and a directory written by hand.
    MsgStorage jp = root_message();
    std::string groups = "To: ";
    for (int i = 0; i < 80; ++i) {
        groups += "g:";
    }
    jp.unicode(0x001A, "IPM.Note")
        .long_value(0x3FDE, 50220)
        .string8(0x0037, "\x1B$B$\"\x1B(B")
        .unicode(0x007D, groups + "a@example.org\r\n")
        .binary(0x1013, "<p>\x1B$BF|\x1B(B</p>");
    const std::vector<std::string> corpus = {rich_note(), build_msg(jp), flat_compound_file(40)};
    ReadLimits limits;
    limits.max_text = 4096;
    limits.max_total = 1 << 20;
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        const auto file = read_message_file(as_bytes(in), limits);
        if (file) {
            ASSERT_FALSE(file->records.empty());
            for (const FileRecord& r : file->records) {
                EXPECT_LE(r.body.text.size(), limits.max_text);
                EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.body.text));
                EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.message.subject));
            }
        }
    }));
}
