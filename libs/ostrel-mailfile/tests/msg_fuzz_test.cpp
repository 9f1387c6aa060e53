// Fuzz driver for the .msg reader: mutated compound files (directories, sector chains, property
// streams) end in records or a read error, in time linear in their size and in memory in
// proportion to it, and a failed read leaves no records behind.
#include "msg_builder.hpp"
#include "test_util.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <test_support/fuzz.hpp>

namespace {

// Bytes this thread holds through operator new, and the most it held since the last look. Per
// thread, so that the fuzzer's watchdog does not count; a block freed by another thread than
// the one that took it only moves the figures, which is why they are signed.
thread_local std::ptrdiff_t live_bytes = 0;
thread_local std::ptrdiff_t peak_bytes = 0;

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    live_bytes += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
    peak_bytes = std::max(peak_bytes, live_bytes);
    return p;
}
void operator delete(void* p) noexcept {
    if (p != nullptr) {
        live_bytes -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
    }
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace fuzz = test_support::fuzz;
using namespace ostrel_mailfile;
using namespace ostrel_mailfile::testing;

namespace {

// What reading a file may hold at its highest: its copy and the tables sized by it, a few times
// its size, and what any read holds (the limits' texts, converters).
constexpr std::size_t memory_per_byte = 16;
constexpr std::size_t memory_base = 2 << 20;

// The most `read` held beyond what was held before.
template <class F> std::size_t peak_of(F&& read) {
    const std::ptrdiff_t before = live_bytes;
    peak_bytes = live_bytes;
    read();
    return static_cast<std::size_t>(peak_bytes - before);
}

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
    const std::vector<std::string> corpus = {rich_note(), build_msg(jp), flat_compound_file(40),
                                             directory_past_the_file(6)};
    ReadLimits limits;
    limits.max_text = 4096;
    limits.max_total = 1 << 20;
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        const std::size_t peak = peak_of([&] {
            const auto file = read_message_file(as_bytes(in), limits);
            if (file) {
                ASSERT_FALSE(file->records.empty());
                for (const FileRecord& r : file->records) {
                    EXPECT_LE(r.body.text.size(), limits.max_text);
                    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.body.text));
                    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.message.subject));
                }
            }
        });
        EXPECT_LE(peak, memory_per_byte * in.size() + memory_base) << in.size() << " bytes";
    }));
}

// The table names sectors the file does not have, and the directory's chain runs on through
// them: the chain is refused as it leaves the file, before the directory is sized by it.
TEST(MsgFuzz, ADirectoryChainedPastTheFileCostsMemoryInProportionToTheFile) {
    for (const std::size_t fat : {8U, 64U}) {
        const std::string file = directory_past_the_file(fat);
        SCOPED_TRACE(file.size());
        std::optional<Read<ParsedFile>> read;
        const std::size_t peak = peak_of([&] { read = read_message_file(as_bytes(file), {}); });
        ASSERT_FALSE(*read);
        EXPECT_TRUE(std::holds_alternative<read_error::Damaged>(read->error()));
        EXPECT_LE(peak, memory_per_byte * file.size() + memory_base);
    }
}
