/*
 * Reads an image's type and pixel size straight from its header bytes and computes display sizes
 * for resizing. The signature check runs first and its answer selects the header layout, so the
 * per-format readers rely on the minimum lengths it has established. JPEG needs a walk from
 * segment to segment, while the other formats keep their sizes at fixed offsets. Zero sides are
 * rejected in one place, after the format has been read. The byte helpers do no bounds checks:
 * each caller has to prove the length before using them.
 */
#include "rte_model/doc/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rte_model::doc {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes b, std::string_view prefix) {
    return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

std::uint32_t be16(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

std::uint32_t be32(Bytes b, std::size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}

std::uint32_t le16(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at + 1]) << 8 | b[at];
}

std::uint32_t le24(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at + 2]) << 16 | le16(b, at);
}

std::uint32_t le32(Bytes b, std::size_t at) {
    return le16(b, at + 2) << 16 | le16(b, at);
}

// BMP stores a negative height for rows running top to bottom, so -480 has to read as 480.
std::uint32_t abs_le32(Bytes b, std::size_t at) {
    const auto v = static_cast<std::int32_t>(le32(b, at));
    // |INT32_MIN| fits in 32 unsigned bits.
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

std::optional<ImageSize> jpeg_size(Bytes b) {
    const std::size_t n = b.size();
    // Skips the two-byte start marker. From here `i` stands on the 0xFF of a marker, and each path
    // that loops moves it forward, so the walk ends.
    std::size_t i = 2;
    while (true) {
        if (i >= n || b[i] != 0xFF || i + 1 >= n) {
            return std::nullopt;
        }
        const std::uint8_t m = b[i + 1];
        // A marker may be preceded by extra 0xFF fill bytes; step over one and look again.
        if (m == 0xFF) {
            i += 1;
            continue;
        }
        // These markers stand alone with no length field, so reading one would misplace every
        // later step.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            i += 2;
            continue;
        }
        if (i + 4 > n) {
            return std::nullopt;
        }
        const std::size_t length = be16(b, i + 2);
        // Frame headers hold the size, height before width. C4, C8 and CC lie in the same range
        // but are not frame headers.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (i + 9 > n) {
                return std::nullopt;
            }
            return ImageSize{be16(b, i + 7), be16(b, i + 5)};
        }
        // After DA comes compressed scan data, which cannot be walked as segments. A length below
        // 2 is malformed, since the field counts its own two bytes.
        if (m == 0xDA || length < 2) {
            return std::nullopt;
        }
        // The extra 2 is the marker itself: a segment at 2 with length 16 puts the next marker at
        // 20.
        i += length + 2;
    }
}

std::optional<ImageSize> webp_size(Bytes b) {
    const std::size_t n = b.size();
    if (n < 16 || b[12] != 'V' || b[13] != 'P' || b[14] != '8') {
        return std::nullopt;
    }
    switch (b[15]) {
    case ' ':
        if (n < 30) {
            return std::nullopt;
        }
        // Only the low 14 bits are the size; the top two hold a scaling hint.
        return ImageSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
    case 'L': {
        if (n < 25) {
            return std::nullopt;
        }
        // Two 14-bit fields packed back to back, each storing the side minus one, hence the + 1.
        const std::uint32_t v = le32(b, 21);
        return ImageSize{(v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1};
    }
    case 'X':
        if (n < 30) {
            return std::nullopt;
        }
        return ImageSize{le24(b, 24) + 1, le24(b, 27) + 1};
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string_view> image_mime_type(std::span<const std::uint8_t> b) {
    if (starts_with(b, "\x89PNG\r\n\x1A\n")) {
        return "image/png";
    }
    if (starts_with(b, "\xFF\xD8\xFF")) {
        return "image/jpeg";
    }
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) {
        return "image/gif";
    }
    // The 26-byte minimum is what lets image_dimensions read both BMP sides, up to byte 25,
    // without a length check of its own.
    if (b.size() >= 26 && starts_with(b, "BM")) {
        return "image/bmp";
    }
    if (b.size() >= 16 && starts_with(b, "RIFF") && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
        return "image/webp";
    }
    return std::nullopt;
}

std::optional<ImageSize> image_dimensions(std::span<const std::uint8_t> b) {
    const auto type = image_mime_type(b);
    if (!type) {
        return std::nullopt;
    }
    std::optional<ImageSize> size;
    if (*type == "image/png") {
        if (b.size() >= 24) {
            size = ImageSize{be32(b, 16), be32(b, 20)};
        }
    } else if (*type == "image/gif") {
        if (b.size() >= 10) {
            size = ImageSize{le16(b, 6), le16(b, 8)};
        }
    } else if (*type == "image/bmp") {
        size = ImageSize{abs_le32(b, 18), abs_le32(b, 22)};
    } else if (*type == "image/jpeg") {
        size = jpeg_size(b);
    } else {
        size = webp_size(b);
    }
    if (size && (size->width == 0 || size->height == 0)) {
        return std::nullopt;
    }
    return size;
}

ImageSize scale_image_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width,
                           float dw, float dh) {
    // A zero side counts as 1, so the divisions below stay defined.
    const double w = std::max<std::uint32_t>(width, 1);
    const double h = std::max<std::uint32_t>(height, 1);
    const double s_min = 16.0 / std::min(w, h);
    // Raising s_max to at least s_min keeps std::clamp's bounds in order. For 1000x10 with a
    // maximum width of 300 both become 1.6, giving 1600x16.
    const double s_max = std::max(std::max<double>(max_width, 16.0) / w, s_min);
    // For 200x100, a change of (50, 0) gives 1.25 and so 250x125. Shrinking needs both changes
    // negative: (-50, 0) gives max(0.75, 1) = 1.
    double wanted = std::max((w + dw) / w, (h + dh) / h);
    if (std::isnan(wanted)) {
        wanted = 1.0; // no usable change: keep the size within the limits
    }
    const double s = std::clamp(wanted, s_min, s_max);
    const auto side = [](double v) {
        // std::round rounds halves away from zero.
        const double r = std::clamp(std::round(v), 0.0, 4294967295.0);
        return std::max<std::uint32_t>(static_cast<std::uint32_t>(r), 1);
    };
    return ImageSize{side(w * s), side(h * s)};
}

} // namespace rte_model::doc
