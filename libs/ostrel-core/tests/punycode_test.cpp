#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostrel_core/sender_risk.hpp>
#include <ostrel_core/sender_risk/punycode.hpp>
#include <ostrel_core/text.hpp>
#include <string>

namespace pc = ostrel_core::sender_risk::punycode;
using ostrel_core::sender_risk::display_domain;
using ostrel_core::sender_risk::normalize_domain;

namespace {

struct Sample {
    const char* name;
    std::u32string plain;
    std::string encoded;
};

// RFC 3492 section 7.1, samples (A) to (S).
const Sample kSamples[] = {
    {"A Arabic (Egyptian)",
     U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628"
     U"\u064A\u061F",
     "egbpdaj6bu4bxfgehfvwxn"},
    {"B Chinese (simplified)", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
     "ihqwcrb4cv8a8dqg056pqjye"},
    {"C Chinese (traditional)", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
     "ihqwctvzc91f659drss3x8bo0yb"},
    {"D Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
    {"E Hebrew",
     U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8"
     U"\u05D9\u05DD\u05E2\u05D1\u05E8\u05D9\u05EA",
     "4dbcagdahymbxekheh6e0a7fei0b"},
    {"F Hindi (Devanagari)",
     U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B"
     U"\u0902\u0928\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
     "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
    {"G Japanese (kanji and hiragana)",
     U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A"
     U"\u3044\u306E\u304B",
     "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
    {"H Korean (Hangul syllables)",
     U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574"
     U"\uD55C\uB2E4\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
     "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
    {"I Russian (Cyrillic)",
     U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E"
     U"\u0432\u043E\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
     "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
    {"J Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
     "PorqunopuedensimplementehablarenEspaol-fmd56a"},
    {"K Vietnamese", U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
     "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
    {"L 3nen B gumi kinpachi sensei", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F",
     "3B-ww4c5e180e575a65lsy2b"},
    {"M amuro namie with SUPER MONKEYS", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
     "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"N Hello Another Way", U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
     "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
    {"O hitotsu yane no shita 2", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2",
     "2-u9tlzr9756bt3uc0v"},
    {"P Maji de Koi suru 5 byou mae", U"Maji\u3067Koi\u3059\u308B5\u79D2\u524D",
     "MajiKoi5-783gue6qz075azm5e"},
    {"Q pafii de runba", U"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
    {"R sono supiido de", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    {"S -> $1.00 <-", U"-> $1.00 <-", "-> $1.00 <--"},
};

std::string upper_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

TEST(Punycode, EncodesTheRfcSamples) {
    for (const auto& sample : kSamples) {
        EXPECT_EQ(pc::encode(ostrel_core::text::encode_utf8(sample.plain)), sample.encoded)
            << sample.name;
    }
}

TEST(Punycode, DecodesTheRfcSamples) {
    for (const auto& sample : kSamples) {
        EXPECT_EQ(pc::decode(sample.encoded), ostrel_core::text::encode_utf8(sample.plain))
            << sample.name;
    }
}

TEST(Punycode, DecodesUpperCaseDigitsAndEncodesLowerCase) {
    const std::string upper = upper_ascii("ihqwcrb4cv8a8dqg056pqjye");
    EXPECT_EQ(pc::decode(upper), "\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587");
    EXPECT_EQ(pc::encode("b\u00FCcher"), "bcher-kva");
    EXPECT_EQ(pc::decode("bcher-KVA"), "b\u00FCcher");
}

TEST(Punycode, BasicPartAndDelimiter) {
    EXPECT_EQ(pc::decode(""), "");
    EXPECT_EQ(pc::encode(""), "");
    EXPECT_EQ(pc::encode("abc"), "abc-");
    EXPECT_EQ(pc::decode("abc-"), "abc"); // a "-" at the end leaves no deltas
    EXPECT_EQ(pc::decode("a-b-"), "a-b"); // the last "-" ends the basic part
    EXPECT_EQ(pc::encode("\u00FC"), "tda");
    EXPECT_EQ(pc::decode("-tda"), "\u00FC");             // empty basic part before the "-"
    EXPECT_EQ(pc::decode("tda"), "\u00FC");              // no "-": all deltas
    EXPECT_EQ(pc::decode("\xC3\xA4-kva"), std::nullopt); // non-ASCII basic part
}

TEST(Punycode, RejectsBadInputCleanly) {
    EXPECT_EQ(pc::decode("ab!c"), std::nullopt); // outside the digit set
    EXPECT_EQ(pc::decode("bcher-kv\xC3\xA4"), std::nullopt);
    EXPECT_EQ(pc::decode("bcher-k"), std::nullopt);              // ends in the middle of a delta
    EXPECT_EQ(pc::decode("zzzzzzzzzzzzzzzzzzzz"), std::nullopt); // ends mid-delta
    EXPECT_EQ(pc::encode("\xFF"), std::nullopt);                 // not UTF-8
}

TEST(Punycode, OverflowFailsCleanly) {
    // Runs of large digits overflow the weight or the index of 32-bit arithmetic.
    EXPECT_EQ(pc::decode("99999999999999999999a"), std::nullopt);
    EXPECT_EQ(pc::decode(std::string(200, '9')), std::nullopt);
    EXPECT_EQ(pc::decode("abc-" + std::string(50, '9') + "a"), std::nullopt);
    // Deltas whose code point lies beyond 2^32: the addition to n overflows.
    EXPECT_EQ(pc::decode("2w902716a"), std::nullopt);     // 2^32 + 5
    EXPECT_EQ(pc::decode("aaa687979092o"), std::nullopt); // three U+0080, then 2^32
    // Complete deltas that decode to values that are not Unicode scalar values.
    EXPECT_EQ(pc::decode("ww902716a"), std::nullopt); // 0xFFFFFFFF
    EXPECT_EQ(pc::decode("en32g"), std::nullopt);     // U+110000
    EXPECT_EQ(pc::decode("ib9b"), std::nullopt);      // U+D800
    EXPECT_EQ(pc::decode("zy0c"), std::nullopt);      // U+DFFF
    EXPECT_EQ(pc::decode("dn32g"), "\U0010FFFF");
    EXPECT_EQ(pc::encode("\U0010FFFF"), "dn32g");
}

TEST(Punycode, EncoderOverflowFailsCleanly) {
    // Each U+10FFFF after many ASCII letters adds about 1.1 million times (h + 1) to delta:
    // with 4,000 basic code points the first step already exceeds 2^32.
    std::string label(4000, 'a');
    label += "\U0010FFFF";
    EXPECT_EQ(pc::encode(label), std::nullopt);
    // A shorter label of the same kind still fits.
    std::string fits(3000, 'a');
    fits += "\U0010FFFF";
    const auto encoded = pc::encode(fits);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(pc::decode(*encoded), fits);
}

TEST(Punycode, RoundTripsMixedLabels) {
    for (const char* label : {"m\u00FCnchen", "a\U0001F600b", "\u0430\u0440\u0440\u04CF\u0435",
                              "xn", "\u00DF", "-x-"}) {
        const auto encoded = pc::encode(label);
        ASSERT_TRUE(encoded.has_value()) << label;
        EXPECT_EQ(pc::decode(*encoded), label) << label;
    }
}

TEST(DomainForms, NormalizeTrimsLowersAndDropsTrailingDots) {
    EXPECT_EQ(normalize_domain("  Example.COM...  "), "example.com");
    EXPECT_EQ(normalize_domain("example.com"), "example.com");
    EXPECT_EQ(normalize_domain("exa mple.com"), std::nullopt);
    EXPECT_EQ(normalize_domain("a@example.com"), std::nullopt);
    EXPECT_EQ(normalize_domain(" . . "), std::nullopt);
    EXPECT_EQ(normalize_domain("..."), std::nullopt);
    EXPECT_EQ(normalize_domain(""), std::nullopt);
    EXPECT_EQ(normalize_domain("a\xC2\xA0"
                               "b.com"),
              std::nullopt); // NO-BREAK SPACE inside
}

TEST(DomainForms, NonAsciiLabelsBecomePunycode) {
    EXPECT_EQ(normalize_domain("B\u00FCcher.Example"), "xn--bcher-kva.example");
    EXPECT_EQ(display_domain("xn--bcher-kva.example"), "b\u00FCcher.example");
    EXPECT_EQ(display_domain(*normalize_domain("M\u00DCNCHEN.de")), "m\u00FCnchen.de");
    // Already in "xn--" form: ASCII, so unchanged.
    EXPECT_EQ(normalize_domain("xn--bcher-kva.example"), "xn--bcher-kva.example");
}

TEST(DomainForms, AsciiLabelsPassThroughUnchanged) {
    EXPECT_EQ(normalize_domain("my_host!.example"), "my_host!.example");
    EXPECT_EQ(display_domain("my_host!.example"), "my_host!.example");
    EXPECT_EQ(normalize_domain("a..b"), "a..b");
    EXPECT_EQ(normalize_domain(".a"), ".a");
    EXPECT_EQ(display_domain("a..b"), "a..b");
}

TEST(DomainForms, DisplayForm) {
    EXPECT_EQ(display_domain("XN--BCHER-KVA.Example."), "b\u00FCcher.example");
    EXPECT_EQ(display_domain("xn--.example"), ".example");
    EXPECT_EQ(display_domain("xn--ab!c.example"), "xn--ab!c.example");
    EXPECT_EQ(display_domain("xn-.example"), "xn-.example");
    EXPECT_EQ(display_domain("  "), "");
    EXPECT_EQ(display_domain("\u00C4rger.de"), "\u00E4rger.de"); // non-ASCII stays, lower-cased
}

namespace {

// The encoding procedure of RFC 3492 section 6.3 as written: one sweep of the whole input per
// distinct code point.
std::optional<std::string> encode_by_sweeps(const std::u32string& input) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    auto adapt = [](std::uint32_t delta, std::uint32_t points, bool first) {
        delta = first ? delta / 700 : delta / 2;
        delta += delta / points;
        std::uint32_t k = 0;
        for (; delta > 455; k += 36) {
            delta /= 35;
        }
        return k + 36 * delta / (delta + 38);
    };
    auto digit = [](std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };
    std::string out;
    std::uint32_t b = 0;
    for (char32_t c : input) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++b;
        }
    }
    if (b > 0) {
        out.push_back('-');
    }
    std::uint32_t n = 128, delta = 0, bias = 72, h = b;
    while (h < input.size()) {
        std::uint32_t m = kMax;
        for (char32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        if (m - n > (kMax - delta) / (h + 1)) {
            return std::nullopt;
        }
        delta += (m - n) * (h + 1);
        n = m;
        for (char32_t c : input) {
            if (c < n && delta++ == kMax) {
                return std::nullopt;
            }
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = 36;; k += 36) {
                    const std::uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
                    if (q < t) {
                        break;
                    }
                    out.push_back(digit(t + (q - t) % (36 - t)));
                    q = (q - t) / (36 - t);
                }
                out.push_back(digit(q));
                bias = adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        if (delta == kMax || n == kMax) {
            return std::nullopt;
        }
        ++delta;
        ++n;
    }
    return out;
}

} // namespace

TEST(Punycode, EncoderGivesTheDeltasOfTheSweepingProcedureAndDecodesBack) {
    std::uint32_t state = 99;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    // Few distinct code points repeated, many distinct ones, ASCII between them, and code points
    // high enough that long labels overflow.
    const char32_t pool[] = {U'a',      U'-',      U'\u00E4',     U'\u00FC',
                             U'\u0430', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'};
    for (int round = 0; round < 400; ++round) {
        std::u32string label(next() % 60, U'a');
        for (char32_t& c : label) {
            const std::uint32_t r = next() >> 8;
            c = r % 3 == 0 ? static_cast<char32_t>(0x80 + (r >> 4) % 0x3000) : pool[(r >> 4) % 8];
        }
        if (round % 50 == 0) {
            label.insert(0, std::u32string(3000 + next() % 2000, U'x')); // near the overflow
        }
        const std::string utf8 = ostrel_core::text::encode_utf8(label);
        const auto encoded = pc::encode(utf8);
        ASSERT_EQ(encoded, encode_by_sweeps(label)) << round;
        if (encoded) {
            ASSERT_EQ(pc::decode(*encoded), utf8) << round; // every insertion order comes back
        }
    }
}
