#include <html_view/view/pictures.hpp>
#include <limits>

namespace html_view::view {

namespace {

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

CacheTotals share_of(const extract::LoadedImage& image) {
    const std::uint64_t bytes = image.bytes ? image.bytes->size() : 0;
    const std::uint64_t w = image.probe.width;
    const std::uint64_t h = image.probe.height;
    const std::uint64_t pixels = h != 0 && w > std::numeric_limits<std::uint64_t>::max() / h
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : w * h;
    return {bytes, 1, pixels, image.probe.decoded_bytes};
}

CacheTotals plus(const CacheTotals& a, const CacheTotals& b) {
    return {add(a.bytes, b.bytes), add(a.entries, b.entries), add(a.pixels, b.pixels),
            add(a.decoded, b.decoded)};
}

CacheTotals minus(const CacheTotals& a, const CacheTotals& b) {
    return {sub(a.bytes, b.bytes), sub(a.entries, b.entries), sub(a.pixels, b.pixels),
            sub(a.decoded, b.decoded)};
}

bool within(const CacheTotals& t) {
    return t.bytes <= picture_budget.bytes && t.entries <= picture_budget.entries &&
           t.pixels <= picture_budget.pixels && t.decoded <= picture_budget.decoded;
}

} // namespace

PictureCache::PictureCache() : map_(std::make_shared<const extract::ImageMap>()) {}

const extract::LoadedImage* PictureCache::find(std::string_view url) const {
    auto it = map_->find(url);
    return it == map_->end() ? nullptr : &it->second;
}

bool PictureCache::insert(const std::string& url, extract::LoadedImage image) {
    CacheTotals without = totals_;
    if (const auto* old = find(url))
        without = minus(without, share_of(*old));
    const CacheTotals with = plus(without, share_of(image));
    if (!within(with))
        return false;
    auto next = std::make_shared<extract::ImageMap>(*map_);
    (*next)[url] = std::move(image);
    map_ = std::move(next);
    totals_ = with;
    return true;
}

} // namespace html_view::view
