#pragma once
// The blob ids of attachment files and inline images already uploaded by one mail client, so
// that a retried or repeated send or draft save does not upload the same bytes again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::mail::submit {

using Digest = std::array<std::byte, 32>; // SHA-256

Digest content_digest(std::span<const std::byte> bytes);

struct UploadKey {
    std::string account;
    std::filesystem::path path; // the file, or "inline:" and the content id of an inline image
    std::uint64_t size = 0;
    std::optional<ostrel_core::store::Instant> modified; // none for inline images
    // The bytes themselves count too: two images with one content id and length, or a file
    // rewritten within the resolution of its time stamp, are different uploads.
    Digest digest{};

    // Accounts byte for byte, paths component by component, sizes, times and digests equal.
    bool matches(const UploadKey& other) const;
    friend bool operator==(const UploadKey&, const UploadKey&) = default;
};

// Guarded by its own mutex, which is never held during an upload. Entries are only added or
// replaced, and live as long as the mail client.
class UploadCache {
public:
    std::optional<std::string> find(const UploadKey& key) const;
    void insert(UploadKey key, std::string blob_id);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<UploadKey, std::string>> entries_;
};

} // namespace ostrel_jmap::mail::submit
