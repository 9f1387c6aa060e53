#pragma once

// Inline images of the editor: the display size a new image gets, and decoding for drawing with
// a bound on the pixels, so that a small file declaring a huge image cannot exhaust memory.

#include <QImage>
#include <QSize>
#include <cstdint>
#include <rte_model/doc/image.hpp>
#include <span>
#include <string_view>

namespace rich_text::editor {

// A new image is at most this wide, so that it fits a mail.
inline constexpr std::uint32_t max_inserted_image_width = 600;
// The most pixel memory one decoded image may take (MiB); larger images draw the placeholder.
inline constexpr int image_decode_limit_mib = 128;

// The display size of a new image of natural size `natural`: wider than 600 px it is scaled to
// 600 px wide (the height rounded, at least 1), else it keeps its size.
rte_model::doc::ImageSize inserted_image_size(rte_model::doc::ImageSize natural);

// The Qt format name of an image MIME type the editor draws; null for any other type.
const char* drawable_format(std::string_view mime_type);

// `bytes` decoded at `target` device pixels (never larger than the image itself); null for a
// type the editor does not draw, data that does not decode, or an image whose pixels would take
// more than the limit.
QImage decode_for_drawing(std::span<const std::uint8_t> bytes, std::string_view mime_type,
                          QSize target);

} // namespace rich_text::editor
