// Documents from outside (pasted or imported mail) laid out at narrow and wide widths: the lines of
// every paragraph cover its text without gap or overlap, and the cost grows with the text alone;
// laid out after another document through one cache, each comes out as if laid out anew.
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <rich_text/layout.hpp>
#include <string>
#include <string_view>
#include <test_support/fuzz.hpp>
#include <vector>

namespace {

using namespace rich_text::layout;
namespace doc = rte_model::doc;

// One paragraph per line; its first byte picks list, quote and alignment; U+FFFC is an image
// whose size comes from the bytes around it.
std::vector<doc::Block> document_of(std::string_view input) {
    std::vector<doc::Block> blocks;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        auto end = input.find('\n', begin);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const auto line = input.substr(begin, end - begin);
        doc::Block block;
        const auto key = line.empty() ? 0u : static_cast<unsigned char>(line[0]);
        if (key % 5 == 1) {
            block.list = key % 2 ? doc::ListKind::Bullets : doc::ListKind::Numbers;
        }
        if (key % 7 == 2) {
            block.kind = doc::Quote{static_cast<std::uint8_t>(key % 4 + 1)};
        } else if (key % 7 == 3) {
            block.kind = doc::QuoteHeader{};
        }
        block.level = static_cast<std::uint8_t>(key % 3);
        block.alignment = static_cast<doc::Alignment>(key % 3);
        std::size_t at = 0;
        while (at <= line.size()) {
            auto image = line.find(doc::object_replacement, at);
            const auto text_end = image == std::string_view::npos ? line.size() : image;
            if (text_end > at) {
                block.runs.push_back({std::string(line.substr(at, text_end - at)), {}, {}});
            }
            if (image == std::string_view::npos) {
                break;
            }
            doc::InlineImage picture;
            picture.data = doc::make_image_bytes({1});
            picture.width = static_cast<std::uint32_t>(image * 37 % 1500);
            picture.height = static_cast<std::uint32_t>(image * 11 % 900);
            block.runs.push_back(doc::Run::image_run(picture));
            at = image + doc::object_replacement.size();
        }
        blocks.push_back(std::move(block));
        begin = end + 1;
    }
    return blocks;
}

void ensure_application() {
    if (QGuiApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "rich_text_layout_fuzz_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
}

void check(const DocumentLayout& layout, const std::vector<doc::Block>& blocks) {
    ASSERT_EQ(layout.paragraphs.size(), blocks.size());
    float y = -1;
    for (std::size_t p = 0; p < blocks.size(); ++p) {
        const auto& para = layout.paragraphs[p];
        ASSERT_FALSE(para.lines.empty());
        EXPECT_GT(para.y, y);
        y = para.y;
        EXPECT_EQ(para.lines.front().start, 0u);
        EXPECT_EQ(para.lines.back().end, blocks[p].text_len());
        for (std::size_t i = 0; i < para.lines.size(); ++i) {
            const auto& line = para.lines[i];
            EXPECT_GT(line.height, 0);
            if (i + 1 < para.lines.size()) {
                EXPECT_EQ(line.end, para.lines[i + 1].start);
            }
            for (const auto& f : line.fragments) {
                EXPECT_LE(line.start, f.start);
                EXPECT_LT(f.start, f.end);
                EXPECT_LE(f.end, line.end);
            }
        }
    }
    EXPECT_GE(layout.height, 0);
}

// Whether two layouts agree in every place and size, paragraph by paragraph down to the fragments.
bool same_layout(const DocumentLayout& a, const DocumentLayout& b) {
    if (a.height != b.height || a.paragraphs.size() != b.paragraphs.size()) {
        return false;
    }
    for (std::size_t p = 0; p < a.paragraphs.size(); ++p) {
        const auto& pa = a.paragraphs[p];
        const auto& pb = b.paragraphs[p];
        if (pa.x != pb.x || pa.y != pb.y || pa.height != pb.height ||
            pa.separator_above != pb.separator_above || pa.marker_x != pb.marker_x ||
            pa.marker.has_value() != pb.marker.has_value() ||
            (pa.marker && pa.marker->text() != pb.marker->text()) ||
            pa.lines.size() != pb.lines.size()) {
            return false;
        }
        for (std::size_t l = 0; l < pa.lines.size(); ++l) {
            const auto& la = pa.lines[l];
            const auto& lb = pb.lines[l];
            if (la.start != lb.start || la.end != lb.end || la.y != lb.y ||
                la.height != lb.height || la.width != lb.width ||
                la.fragments.size() != lb.fragments.size()) {
                return false;
            }
            for (std::size_t f = 0; f < la.fragments.size(); ++f) {
                const auto& fa = la.fragments[f];
                const auto& fb = lb.fragments[f];
                if (fa.start != fb.start || fa.end != fb.end || fa.x != fb.x ||
                    fa.width() != fb.width()) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Each document laid out through a cache that holds the previous one's layout: whatever changed
// between them, the result is the layout made from nothing.
TEST(LayoutFuzz, ALayoutKeptFromTheDocumentBeforeIsTheOneMadeAnew) {
    ensure_application();

    BaseTextStyle base;
    base.font.family = "DejaVu Sans";
    base.font_size = 16;
    TextSystem text_system;
    LayoutCache cache;

    test_support::fuzz::Options options;
    options.inputs = 300;
    options.max_size = 4 * 1024;
    options.tokens = {"\n",     "\n\x01",       "\n\x06", "\n\x02", "\n\x03",
                      "\n\x04", "\xEF\xBF\xBC", " ",      "ab"};
    const std::vector<std::string> corpus = {
        "\x06one\n\x06two\n\x06three\n\x01bullet\nplain\n\x03On Monday someone wrote:\n\x02quoted",
        "first\nsecond \xEF\xBF\xBC image\nthird \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
    };
    std::size_t mismatches = 0;
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view input) {
        const auto blocks = document_of(input);
        const auto kept = layout_document(blocks, base, std::nullopt, text_system, 300, {}, &cache);
        if (!same_layout(kept, layout_document(blocks, base, std::nullopt, text_system, 300))) {
            ++mismatches;
        }
        EXPECT_EQ(cache.size(), blocks.size());
    }));
    EXPECT_EQ(mismatches, 0u);
}

TEST(LayoutFuzz, EveryDocumentLaysOutInLinearTime) {
    ensure_application();

    BaseTextStyle base;
    base.font.family = "DejaVu Sans";
    base.font_size = 16;
    TextSystem text_system;

    test_support::fuzz::Options options;
    options.inputs = 400;
    options.max_size = 16 * 1024;
    options.limit_per_kib = std::chrono::milliseconds(40);
    options.tokens = {" ",
                      "  ",
                      "\n",
                      "\xE2\x80\xA8",
                      "\xEF\xBF\xBC",
                      "\xC2\xA0",
                      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                      "\xE2\x80\xAE",
                      "\xE2\x80\xAC",
                      "123",
                      "\t"};
    options.nesting = {{"\xE2\x80\xAB", "\xE2\x80\xAC"}, {"\xE2\x81\xA7", "\xE2\x81\xA9"}};
    const std::vector<std::string> corpus = {
        "Hello world, this is a paragraph.\nAnd a second one.",
        "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D xyz",
        "image \xEF\xBF\xBC here\xE2\x80\xA8next line",
        "\x01list item\n\x02quoted text\n\x03On Monday someone wrote:",
        "averyveryverylongwordwithoutanyspaceatallthatoverflowsthewidth",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view input) {
        const auto blocks = document_of(input);
        for (const float width : {60.0f, 700.0f}) {
            check(layout_document(blocks, base, std::nullopt, text_system, width), blocks);
        }
    }));
}

TEST(LayoutFuzz, CostGrowsWithTheTextAlone) {
    ensure_application();
    BaseTextStyle base;
    base.font.family = "DejaVu Sans";
    base.font_size = 16;
    auto repeat = [](std::string_view piece, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += piece;
        }
        return text;
    };
    auto layout = [&](std::string_view input) {
        TextSystem text_system; // each run shapes anew
        (void)layout_document({doc::Block::plain(input)}, base, std::nullopt, text_system, 300);
    };
    // Many words (shaped once each, the rest from the cache): the breaking, ordering and
    // stacking of lines.
    for (const auto* word : {"word ", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc "}) {
        SCOPED_TRACE(word);
        EXPECT_LT(
            test_support::fuzz::growth([&](std::size_t n) { return repeat(word, n); }, layout, 300),
            24);
    }
    // A word per run, every other one bold, as imported mail often has it.
    auto runs_layout = [&](std::string_view input) {
        doc::Block block;
        std::size_t at = 0;
        while (at < input.size()) {
            const auto next = std::min(input.find(' ', at), input.size() - 1) + 1;
            doc::RunStyle style;
            style.bold = block.runs.size() % 2 != 0;
            block.runs.push_back({std::string(input.substr(at, next - at)), style, {}});
            at = next;
        }
        TextSystem text_system;
        (void)layout_document({block}, base, std::nullopt, text_system, 300);
    };
    EXPECT_LT(test_support::fuzz::growth([&](std::size_t n) { return repeat("word ", n); },
                                         runs_layout, 1000),
              24);
    // One long word, as pasted text has it: the layout cuts it into pieces, so reading a
    // right-to-left word's glyphs back (for its order) stays linear too. The letters vary so
    // that no two pieces are the same text and come from the cache. The floor is Qt shaping the
    // word in one piece without any glyph read back.
    struct Long {
        char32_t first;
        char32_t count;
    };
    for (const auto& c : {Long{U'a', 26}, Long{U'\u05D0', 27}}) {
        SCOPED_TRACE(static_cast<unsigned>(c.first));
        auto make = [&](std::size_t n) {
            std::u32string word;
            std::uint32_t seed = 1;
            for (std::size_t i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                word += static_cast<char32_t>(c.first + (seed >> 16) % c.count);
            }
            return QString::fromUcs4(word.data(), static_cast<qsizetype>(word.size()))
                       .toStdString() +
                   " x";
        };
        const double ours = test_support::fuzz::growth(make, layout, 2000);
        const double floor = test_support::fuzz::growth(
            make,
            [&](std::string_view input) {
                TextSystem text_system;
                (void)shape_styled_text(text_system, base, input, {});
            },
            2000);
        EXPECT_LT(ours, 24) << "floor " << floor;
        EXPECT_LT(ours, std::max(floor, 8.0) * 2.5) << "floor " << floor;
    }
}

} // namespace
