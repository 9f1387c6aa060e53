#include <array>
#include <html_view/sanitize.hpp>
#include <html_view/url_text.hpp>
#include <ostrel_core/text.hpp>
#include <web_url/url.hpp>

namespace html_view::sanitize {

ImageSource classify_image_source(std::string_view source) {
    const std::string cleaned = detail::clean_url_text(source);
    const std::string lowered = ostrel_core::text::ascii_lower(cleaned);
    if (lowered.starts_with("data:")) {
        static constexpr std::array<std::string_view, 6> types = {
            "data:image/png", "data:image/jpeg", "data:image/jpg",
            "data:image/gif", "data:image/webp", "data:image/bmp"};
        for (auto type : types) {
            if (lowered.starts_with(type) && lowered.size() > type.size() &&
                (lowered[type.size()] == ',' || lowered[type.size()] == ';') &&
                lowered.find(";base64,") != std::string::npos) {
                return {ImageSource::Kind::Data, cleaned};
            }
        }
        return {};
    }
    auto url = web_url::parse(cleaned);
    if (!url) {
        return {};
    }
    if (url->scheme == "cid" && !url->path_text().empty()) {
        return {ImageSource::Kind::Inline, url->href()};
    }
    if ((url->scheme == "http" || url->scheme == "https") && url->host &&
        !url->host->serialize().empty()) {
        if (!url->set_scheme("https")) {
            return {};
        }
        url->username.clear();
        url->password.clear();
        return {ImageSource::Kind::Remote, url->href()};
    }
    return {};
}

} // namespace html_view::sanitize
