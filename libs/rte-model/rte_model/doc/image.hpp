#pragma once

// Inline images of the document model (part of rte_model::doc): the type and natural size read
// from the leading bytes of an image file, without decoding it, and the display size after a grow,
// shrink or corner drag. Reading costs at most one pass over the bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rte_model::doc {

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ImageSize&) const = default;
};

// "image/png", "image/jpeg", "image/gif", "image/bmp" or "image/webp" from the signature;
// nothing for any other data.
std::optional<std::string_view> image_mime_type(std::span<const std::uint8_t> bytes);

// The size stated by the file header, both sides non-zero; nothing when the type is unknown or
// the header is cut short or says nothing usable.
std::optional<ImageSize> image_dimensions(std::span<const std::uint8_t> bytes);

// The display size after a change of (dw, dh) pixels: the larger relative change wins, the
// aspect ratio stays, the smaller side stays at least 16 and the width at most `max_width` (at
// least 16; the lower limit wins a conflict). Each side is at least 1.
ImageSize scale_image_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width,
                           float dw, float dh);

} // namespace rte_model::doc
