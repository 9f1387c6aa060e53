#include "ostrel_jmap/mail/uploads.hpp"

#include "ostrel_jmap/client/oidc.hpp"

namespace ostrel_jmap::mail::submit {

Digest content_digest(std::span<const std::byte> bytes) {
    return client::sha256(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool UploadKey::matches(const UploadKey& other) const {
    return account == other.account && path.compare(other.path) == 0 && size == other.size &&
           modified == other.modified && digest == other.digest;
}

std::optional<std::string> UploadCache::find(const UploadKey& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [k, blob] : entries_)
        if (k.matches(key))
            return blob;
    return std::nullopt;
}

void UploadCache::insert(UploadKey key, std::string blob_id) {
    std::lock_guard lock(mutex_);
    for (auto& [k, blob] : entries_) {
        if (k.matches(key)) {
            blob = std::move(blob_id);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(blob_id));
}

std::size_t UploadCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace ostrel_jmap::mail::submit
