// Fuzz driver for the image header reader: any bytes are read in linear time, and a size is
// only ever given for a recognised type, with both sides non-zero.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <rte_model/doc/image.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace doc = rte_model::doc;

namespace {

std::string read_image(const std::string& name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/images/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ImageFuzz, HeadersAreReadInLinearTime) {
    fuzz::Options options;
    options.tokens = {"\xFF",     "\xFF\xD8\xFF", "\xFF\xC0", "\xFF\xDA", "\xFF\xD0",
                      "\xFF\x01", "\x00\x02",     "RIFF",     "WEBP",     "VP8 ",
                      "VP8L",     "VP8X",         "GIF89a",   "BM",       "\x89PNG\r\n\x1A\n"};
    options.nesting = {{"\xFF\xE0\x00\x04", ""}};
    std::vector<std::string> corpus;
    for (const char* name : {"picture.png", "picture.jpg", "picture.gif", "picture.bmp",
                             "lossy.webp", "lossless.webp", "alpha.webp"}) {
        corpus.push_back(read_image(name));
        ASSERT_FALSE(corpus.back().empty()) << name;
    }
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
        const auto size = doc::image_dimensions(bytes);
        if (size) {
            EXPECT_TRUE(doc::image_mime_type(bytes).has_value());
            EXPECT_NE(size->width, 0u);
            EXPECT_NE(size->height, 0u);
        }
    }));
}
