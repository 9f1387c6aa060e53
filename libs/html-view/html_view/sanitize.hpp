#pragma once

// The sanitiser of mail bodies: untrusted HTML in, restricted HTML out.

#include <string>
#include <string_view>

namespace html_view::sanitize {

// The verdict on an image or background source.
struct ImageSource {
    enum class Kind { Remote, Inline, Data, Refused };
    Kind kind = Kind::Refused;
    // Remote: the normalised https URL. Inline: the normalised cid: URL. Data: the data: URL
    // without tabs and line breaks. Refused: empty.
    std::string text;
    bool operator==(const ImageSource&) const = default;
};

ImageSource classify_image_source(std::string_view source);

} // namespace html_view::sanitize
