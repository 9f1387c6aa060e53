// Hostile inputs at sizes n and 8n: the readers must end cleanly and their cost must grow about
// linearly (a ratio far below the 64 of quadratic growth).

#include "test_util.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <ostrel_mailfile/lib.hpp>
#include <ostrel_mailfile/rtf.hpp>
#include <string>

namespace ostrel_mailfile {
namespace {

using namespace ostrel_mailfile::testing;

// Seconds per run: the best of three trials, each repeating the run for at least 20 ms, so a
// short run is not measured against the timer's and the scheduler's noise.
double seconds_of(const std::function<void()>& run) {
    using clock = std::chrono::steady_clock;
    // Starts above any real timing, so the first trial always replaces it.
    double best = 1e9;
    for (int trial = 0; trial < 3; ++trial) {
        const auto start = clock::now();
        int runs = 0;
        std::chrono::duration<double> spent{};
        do {
            run();
            ++runs;
            spent = clock::now() - start;
        } while (spent < std::chrono::milliseconds(20));
        // The do-while loop runs at least once, so runs is never zero here. A run that takes
        // longer than 20 ms is timed once per trial.
        best = std::min(best, spent.count() / runs);
    }
    return best;
}

// Builds one input of size n and one of size 8n, times read on both and compares the times. Linear
// cost gives a ratio near 8 and quadratic cost one near 64, so the bound of 24 allows three times
// the linear ratio and still catches quadratic growth.
void expect_linear(const std::function<std::string(std::size_t)>& make,
                   const std::function<void(const std::string&)>& read, std::size_t n) {
    const std::string small = make(n);
    const std::string large = make(8 * n);
    // A busy machine can slow one measurement: a ratio over the bound is measured again before
    // it counts, as the fuzzer does with a slow input.
    double ratio = 1e9;
    // The loop ends at the first ratio under the bound, so further attempts are spent only on a
    // result that would fail.
    for (int attempt = 0; attempt < 3 && ratio >= 24.0; ++attempt) {
        const double a = seconds_of([&] { read(small); });
        const double b = seconds_of([&] { read(large); });
        ratio = std::min(ratio, b / a);
    }
    EXPECT_LT(ratio, 24.0) << "sizes " << small.size() << " and " << large.size();
}

// Hostile text may be refused, which counts as a clean end. If it is read, there must be at least
// one record.
void read_eml(const std::string& text) {
    const auto file = read_text(text);
    if (file) {
        EXPECT_FALSE(file->records.empty());
    }
}

TEST(HostileEmlTest, DeepMultipartNesting) {
    expect_linear(
        [](std::size_t n) {
            std::string s = "Subject: deep\r\n";
            for (std::size_t i = 0; i < n; ++i) {
                // Each level declares its own boundary and opens its first part, whose headers are
                // the next level's, so n counts the nesting depth. No boundary is ever closed.
                s += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
                     "\"\r\n\r\n--b" + std::to_string(i) + "\r\n";
            }
            return s;
        },
        read_eml, 500);
}

TEST(HostileEmlTest, ManyPartsAndNestedMessages) {
    expect_linear(
        [](std::size_t n) {
            std::string s = "Subject: wide\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
            for (std::size_t i = 0; i < n; ++i) {
                // Here the size goes into breadth: each part is a complete message of its own
                // under one shared boundary, which is never closed.
                s += "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: in\r\n\r\nx\r\n";
            }
            return s;
        },
        read_eml, 2000);
}

TEST(HostileEmlTest, EncodedWordsAndAddresses) {
    expect_linear(
        [](std::size_t n) {
            std::string s = "Subject:";
            std::string to = "To:";
            for (std::size_t i = 0; i < n; ++i) {
                s += " =?UTF-8?B?w7w=?=";
                // Each address has an encoded word inside a quoted name, then a bare piece that
                // begins like an encoded word and breaks off. Both headers stay one unfolded line
                // that grows with n.
                to += " \"=?UTF-8?Q?=C3=BC?=\" <a@b>, =?x?";
            }
            return s + "\r\n" + to + "\r\n\r\nbody";
        },
        read_eml, 2000);
}

TEST(HostileEmlTest, GarbageNeverCrashes) {
    std::string s;
    // The fixed seed makes the garbage the same on each run, so a crash can be repeated. The state
    // carries over between rounds, so the rounds continue one sequence.
    std::uint32_t state = 1;
    for (int round = 0; round < 200; ++round) {
        s.clear();
        for (int i = 0; i < 400; ++i) {
            state = state * 1103515245 + 12345;
            const char pick[] = "=?B:;\r\n -<>\"\\multipart/boundary=";
            // The high bits are used because the low bits of such a generator repeat after short
            // periods. The -1 keeps the array's closing NUL out of the choice.
            s.push_back(pick[(state >> 16) % (sizeof pick - 1)]);
        }
        (void)read_text(s);
    }
}

TEST(HostileRtfTest, DecompressIsLinear) {
    expect_linear(
        [](std::size_t n) {
            std::string s(16, '\0');
            const auto raw = static_cast<std::uint32_t>(n * 40);
            const auto comp = static_cast<std::uint32_t>(n * 17 + 12);
            // Writes both sizes low byte first, the compressed size at offset 0 and the raw size
            // at offset 4.
            for (int i = 0; i < 4; ++i) {
                s[static_cast<std::size_t>(i)] = static_cast<char>((comp >> (8 * i)) & 0xFF);
                s[static_cast<std::size_t>(4 + i)] = static_cast<char>((raw >> (8 * i)) & 0xFF);
            }
            s.replace(8, 4, "LZFu");
            for (std::size_t g = 0; g < n; ++g) {
                s += "\xAA";
                // The explicit length is needed because the data has NUL bytes, at which a plain C
                // string would end. The letters stand in literals of their own because a to d are
                // hex digits and would be taken into the escape before them.
                s += std::string("\x00\x0F"
                                 "a"
                                 "\x00\x1F"
                                 "b"
                                 "\x01\x0F"
                                 "c"
                                 "\x10\x0F"
                                 "d",
                                 12);
            }
            return s;
        },
        [](const std::string& s) { EXPECT_TRUE(rtf::decompress(s, 100'000'000)); }, 20'000);
}

TEST(HostileRtfTest, HtmlToTextIsLinear) {
    expect_linear(
        [](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i) {
                // Each repeat mixes a valid entity, a character number above Unicode's last one
                // (0x10FFFF), an entity without a semicolon and tags that never close. The text
                // has no '>' at all, so a search for one from each '<' would run to the end every
                // time.
                s += "&amp;&#x12345678;&bogus <<style</p  \xC2\xA0\t<br";
            }
            return s;
        },
        [](const std::string& s) { EXPECT_FALSE(rtf::html_to_text(s).empty()); }, 5'000);
}

} // namespace
} // namespace ostrel_mailfile
