#pragma once

// Image file headers of a chosen size for the tests: the bytes the model reads the type and
// natural size from, followed by a marker byte so that two images of one size can differ.

#include <cstdint>
#include <rte_model/doc.hpp>
#include <string_view>
#include <vector>

namespace test_images {

inline std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height,
                                     std::uint8_t marker = 0) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            b.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    b.insert(b.end(), {8, 6, 0, 0, 0, marker});
    return b;
}

inline std::vector<std::uint8_t> gif(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    for (const std::uint16_t v : {width, height}) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    b.insert(b.end(), {0, 0, 0});
    return b;
}

inline rte_model::doc::InlineImage image(std::vector<std::uint8_t> bytes,
                                         std::string_view mime_type, std::uint32_t width,
                                         std::uint32_t height, std::string_view alt = "") {
    rte_model::doc::InlineImage img;
    img.mime_type = std::string(mime_type);
    img.alt = std::string(alt);
    img.data = rte_model::doc::make_image_bytes(std::move(bytes));
    img.width = width;
    img.height = height;
    return img;
}

} // namespace test_images
