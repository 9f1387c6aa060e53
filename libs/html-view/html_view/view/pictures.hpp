#pragma once

// The picture cache of one HTML view: encoded bytes by the URL text the document uses, with the
// probe's size, under four budgets. Each insert makes a new map, so a layout request holds an
// immutable snapshot while the view goes on.

#include <cstdint>
#include <html_view/extract.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace html_view::view {

struct CacheTotals {
    std::uint64_t bytes = 0; // encoded
    std::uint64_t entries = 0;
    std::uint64_t pixels = 0;  // width × height
    std::uint64_t decoded = 0; // decoded-size estimates of the probe
    bool operator==(const CacheTotals&) const = default;
};

inline constexpr CacheTotals picture_budget{67'108'864, 500, 64'000'000, 268'435'456};

class PictureCache {
public:
    PictureCache();

    // Stores the picture unless that takes a total over its budget; an entry for the same URL
    // is replaced, and kept when the new one is refused. False when refused.
    bool insert(const std::string& url, extract::LoadedImage image);

    const extract::LoadedImage* find(std::string_view url) const;
    bool contains(std::string_view url) const { return find(url) != nullptr; }
    const CacheTotals& totals() const { return totals_; }
    const std::shared_ptr<const extract::ImageMap>& snapshot() const { return map_; }

private:
    std::shared_ptr<const extract::ImageMap> map_;
    CacheTotals totals_;
};

} // namespace html_view::view
