/*
 * Checks how an image's type and size are read from its leading bytes, and how a size is scaled to
 * fit a page. The inputs are real files from the test data directory or byte vectors built by
 * hand, and some tests load a real file and then overwrite or insert bytes in its header. Type and
 * size are asked for separately because a header can be good enough to name the type and still
 * give no size. Sizes are written as width, then height.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <rte_model/doc/image.hpp>
#include <test_support/fuzz.hpp>

namespace doc = rte_model::doc;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

namespace {

// A file that can't be opened gives an empty vector, not an error. Tests that index into the
// result or insert after its second byte therefore need the file to be there. Binary mode keeps
// the bytes from being translated.
Bytes read_image(const std::string& name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// Pads the text with zero bytes up to the given size and never shortens it: "BM" with 25 gives the
// two letters and 23 zeros.
Bytes ascii(std::string_view text, std::size_t size) {
    Bytes out(text.begin(), text.end());
    out.resize(std::max(size, out.size()), 0);
    return out;
}

} // namespace

TEST(ImageFiles, RealFilesOfEveryTypeGiveTheirTypeAndSize) {
    struct Case {
        const char* file;
        const char* type;
        doc::ImageSize size;
    } cases[] = {
        {"picture.png", "image/png", {37, 23}}, {"picture.jpg", "image/jpeg", {41, 17}},
        {"picture.gif", "image/gif", {7, 5}},   {"picture.bmp", "image/bmp", {19, 13}},
        {"lossy.webp", "image/webp", {29, 31}}, {"lossless.webp", "image/webp", {33, 11}},
        {"alpha.webp", "image/webp", {21, 27}},
    };
    for (const Case& c : cases) {
        const Bytes data = read_image(c.file);
        ASSERT_FALSE(data.empty()) << c.file;
        EXPECT_EQ(doc::image_mime_type(data), c.type) << c.file;
        EXPECT_EQ(doc::image_dimensions(data), c.size) << c.file;
        // Every header cut short gives no size rather than a wrong one.
        for (std::size_t n = 0; n < std::min<std::size_t>(data.size(), 24); ++n) {
            // The loop bound includes the file's own size, as first(n) may not go past the end. A
            // full size is also accepted here, since some formats have width and height complete
            // before byte 24.
            const auto cut = doc::image_dimensions(std::span(data).first(n));
            EXPECT_TRUE(!cut || *cut == c.size) << c.file << " cut to " << n;
        }
    }
}

TEST(ImageFiles, AJpegFrameIsFoundPastFillBytesRestartMarkersAndAppSegments) {
    // The frame stores its height first: 0x012C is 300 and 0x0258 is 600, hence 600 by 300. Its
    // length field says 17 but just seven of those bytes follow, so the size has to be given
    // without the whole segment being present.
    const Bytes jpeg = bytes({0xFF, 0xD8,                                  // start of image
                              0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x04, 1,    2, // fill bytes, APP1
                              0xFF, 0xD3, 0xFF, 0x01,                      // restart, TEM
                              0xFF, 0xC2, 0x00, 0x11, 8,    0x01, 0x2C, 0x02, 0x58}); // frame
    EXPECT_EQ(doc::image_dimensions(jpeg), (doc::ImageSize{600, 300}));

    Bytes real = read_image("picture.jpg");
    // The new bytes go right behind the two-byte start marker: a restart marker with fill bytes,
    // then a segment of length 3, which is the two length bytes and one byte of content.
    real.insert(real.begin() + 2, {0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0xEE, 0x00, 0x03, 0x00});
    EXPECT_EQ(doc::image_dimensions(real), (doc::ImageSize{41, 17}));
}

TEST(ImageHeaders, BrokenOrForeignHeadersAreRefused) {
    EXPECT_EQ(doc::image_mime_type(bytes({0xFF, 0xD8, 0xFF})), "image/jpeg");
    EXPECT_FALSE(doc::image_dimensions(bytes({0xFF, 0xD8, 0xFF})));
    // Scan before any frame header.
    EXPECT_FALSE(doc::image_dimensions(bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0, 0, 0, 0})));
    // A segment length below 2 would loop forever.
    EXPECT_FALSE(doc::image_dimensions(bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0, 0})));
    EXPECT_FALSE(doc::image_mime_type(ascii("GIF90a", 16)));
    // Width and height of a bitmap end at byte 25, so 26 bytes are the least that can hold them.
    // One byte less isn't even recognised as a bitmap.
    EXPECT_FALSE(doc::image_mime_type(ascii("BM", 25)));
    EXPECT_EQ(doc::image_mime_type(ascii("BM", 26)), "image/bmp");
    // The sv suffix keeps the zero bytes inside the literal; as a plain C string the text would
    // end after the fifth character.
    Bytes wave = ascii("RIFF\x24\0\0\0WAVEfmt "sv, 44);
    EXPECT_FALSE(doc::image_mime_type(wave));
    // The container is enough for the type, but the unknown chunk name VP8Y leaves no place to
    // read a size from.
    Bytes webp = ascii("RIFF\x24\0\0\0WEBPVP8Y"sv, 40);
    EXPECT_EQ(doc::image_mime_type(webp), "image/webp");
    EXPECT_FALSE(doc::image_dimensions(webp));
    EXPECT_FALSE(doc::image_mime_type(Bytes{}));

    Bytes png = read_image("picture.png");
    // In a PNG the width is the big-endian number in bytes 16 to 19, after the signature and the
    // chunk's length and name. The signature stays intact, so the type is still found.
    png[16] = png[17] = png[18] = png[19] = 0; // width 0
    EXPECT_EQ(doc::image_mime_type(png), "image/png");
    EXPECT_FALSE(doc::image_dimensions(png));
}

TEST(ImageHeaders, ATopDownBitmapHasAPositiveHeight) {
    Bytes bmp = read_image("picture.bmp");
    const std::int32_t height = -300;
    // A negative height marks rows stored from the top. -300 becomes 0xFFFFFED4, written from byte
    // 22 on, lowest byte first, as D4 FE FF FF.
    const auto h = static_cast<std::uint32_t>(height);
    for (int i = 0; i < 4; ++i) {
        bmp[22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (8 * i));
    }
    EXPECT_EQ(doc::image_dimensions(bmp), (doc::ImageSize{19, 300}));
}

// A JPEG is walked segment by segment; a file of many tiny segments stays linear.
TEST(ImageHeaders, TheJpegWalkIsLinear) {
    const auto make = [](std::size_t segments) {
        std::string data = "\xFF\xD8";
        for (std::size_t i = 0; i < segments; ++i) {
            // Eight bytes per round: fill bytes with a restart marker, then a segment of the
            // smallest legal length, 2. The explicit count is needed because the literal contains
            // a zero byte. No frame header ever comes, so the walk finds no size.
            data.append("\xFF\xFF\xFF\xD1\xFF\xE2\x00\x02", 8);
        }
        return data;
    };
    const auto walk = [](std::string_view data) {
        EXPECT_FALSE(doc::image_dimensions(
            std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
    };
    EXPECT_LT(test_support::fuzz::growth(make, walk, 100'000), 30.0);
}

TEST(ImageScaling, KeepsTheAspectRatioWithinTheLimits) {
    EXPECT_EQ(doc::scale_image_size(100, 50, 600, 10, 5), (doc::ImageSize{110, 55}));
    // A tenth of the size would be 10 by 5. The short side is raised to 16 and the long side
    // follows in proportion, giving 32 by 16.
    EXPECT_EQ(doc::scale_image_size(100, 50, 600, -90, -45), (doc::ImageSize{32, 16}));
    // The minimum of 16 wins over the maximum width: a height of 10 has to grow by 1.6, which
    // takes the width to 1600 despite the limit of 600.
    EXPECT_EQ(doc::scale_image_size(1000, 10, 600, 5, 0), (doc::ImageSize{1600, 16}));
    EXPECT_EQ(doc::scale_image_size(1000, 10, 600, -500, -5), (doc::ImageSize{1600, 16}));
    EXPECT_EQ(doc::scale_image_size(100, 50, 600, 2000, 0), (doc::ImageSize{600, 300}));
    EXPECT_EQ(doc::scale_image_size(100, 50, 0, 0, 0), (doc::ImageSize{32, 16}))
        << "a maximum width counts as at least 16";
    // 10 of 100 is a tenth, 40 of 50 is four fifths, so both sides grow by the factor 1.8.
    EXPECT_EQ(doc::scale_image_size(100, 50, 600, 10, 40), (doc::ImageSize{180, 90}))
        << "the larger relative change wins";
    // A zero size has no ratio to keep and must not lead to a division by zero; both sides become
    // the minimum.
    const doc::ImageSize from_zero = doc::scale_image_size(0, 0, 600, 0, 0);
    EXPECT_EQ(from_zero, (doc::ImageSize{16, 16}));
}
