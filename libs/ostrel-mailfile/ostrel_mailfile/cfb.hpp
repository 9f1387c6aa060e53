#pragma once

// Compound File Binary files read straight from their bytes: the census of the directory that
// bounds what is read at all, and the file itself (directory tree, sector chains, the mini
// stream). Every chain and tree is followed once, so reading costs time linear in the file;
// libgsf inserted each entry into its storage's sorted list one by one, which cost minutes for
// a storage with tens of thousands of children.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel_mailfile::cfb {

struct Census {
    std::size_t entries = 0; // directory entries in use
    std::size_t widest = 0;  // children of the storage that has most
    bool operator==(const Census&) const = default;
};

// None when the header or the directory cannot be followed; the container reader then judges
// the file itself.
std::optional<Census> census(std::span<const std::byte> bytes);

class File {
public:
    struct Entry {
        std::string name;
        bool storage = false; // else a stream
        std::uint64_t size = 0;
        std::uint32_t start = 0;
        std::vector<std::uint32_t> children; // of a storage, in directory order
    };

    // An error text when the header, the allocation table or the directory cannot be read.
    // The bytes must outlive the file.
    static std::expected<File, std::string> open(std::span<const std::byte> bytes);

    // The entry at a path of names split by "/" ("" or "/" for the root); none when a name is
    // missing. Names compare byte for byte; of two equal names the first counts.
    std::optional<std::uint32_t> find(std::string_view path) const;
    const Entry& entry(std::uint32_t id) const { return entries_[id]; }
    // At most `size` bytes of a stream, or an error text when its chain ends early.
    std::expected<std::string, std::string> read(std::uint32_t id, std::uint64_t size) const;

private:
    static std::expected<File, std::string> open_unchecked(std::span<const std::byte> bytes);
    std::expected<std::string, std::string> read_unchecked(std::uint32_t id,
                                                           std::uint64_t size) const;

    std::span<const std::byte> bytes_;
    std::size_t sector_size_ = 512;
    std::size_t mini_sector_size_ = 64;
    std::uint64_t mini_cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<std::uint32_t> mini_stream_; // the root's sectors, which hold the mini stream
    std::vector<Entry> entries_;
    // Each storage's children by name, the first of equal names.
    std::unordered_map<std::string, std::uint32_t> names_;
    static std::string name_key(std::uint32_t storage, std::string_view name);
};

} // namespace ostrel_mailfile::cfb
