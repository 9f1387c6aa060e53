#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostrel_mailfile/cfb.hpp>
#include <vector>

namespace ostrel_mailfile::cfb {

namespace {

constexpr std::uint32_t max_regular_sector = 0xFFFFFFFA;
constexpr std::uint32_t no_stream = 0xFFFFFFFF;
constexpr std::size_t header_size = 512;
constexpr std::size_t header_difat = 109;
constexpr std::size_t entry_size = 128;

class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> u32(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 4) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<std::uint8_t>(bytes_[at + static_cast<std::size_t>(i)]);
        }
        return v;
    }
    std::optional<std::uint16_t> u16(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 2) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes_[at]) |
                                          (static_cast<std::uint8_t>(bytes_[at + 1]) << 8));
    }
    std::optional<std::uint8_t> u8(std::size_t at) const {
        if (at >= bytes_.size()) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(bytes_[at]);
    }
    std::size_t size() const { return bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
};

} // namespace

std::optional<Census> census(std::span<const std::byte> bytes) {
    static constexpr unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() < header_size || std::memcmp(bytes.data(), signature, 8) != 0) {
        return std::nullopt;
    }
    const Reader r(bytes);
    const auto shift = r.u16(0x1E);
    if (!shift || (*shift != 9 && *shift != 12)) {
        return std::nullopt;
    }
    const std::size_t sector_size = std::size_t{1} << *shift;
    const std::size_t ids_per_sector = sector_size / 4;
    // Every chain is at most as long as the file has sectors; a longer walk is a loop.
    const std::size_t sectors = bytes.size() / sector_size;
    const auto offset = [&](std::uint32_t sector) {
        return (static_cast<std::size_t>(sector) + 1) * sector_size;
    };

    // The FAT's own sectors: 109 in the header, the rest along the DIFAT chain.
    const auto fat_count = r.u32(0x2C);
    if (!fat_count || *fat_count > sectors) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> fat;
    fat.reserve(*fat_count);
    for (std::size_t i = 0; i < header_difat && fat.size() < *fat_count; ++i) {
        fat.push_back(*r.u32(0x4C + 4 * i));
    }
    auto difat = r.u32(0x44);
    for (std::size_t steps = 0; fat.size() < *fat_count; ++steps) {
        if (!difat || *difat > max_regular_sector || steps > sectors) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i + 1 < ids_per_sector && fat.size() < *fat_count; ++i) {
            const auto id = r.u32(offset(*difat) + 4 * i);
            if (!id) {
                return std::nullopt;
            }
            fat.push_back(*id);
        }
        difat = r.u32(offset(*difat) + 4 * (ids_per_sector - 1));
    }
    const auto next = [&](std::uint32_t sector) -> std::optional<std::uint32_t> {
        const std::size_t index = sector / ids_per_sector;
        if (index >= fat.size() || fat[index] > max_regular_sector) {
            return std::nullopt;
        }
        return r.u32(offset(fat[index]) + 4 * (sector % ids_per_sector));
    };

    // The directory's sectors, in chain order.
    std::vector<std::size_t> directory;
    auto sector = r.u32(0x30);
    while (sector && *sector <= max_regular_sector) {
        if (directory.size() >= sectors || offset(*sector) + sector_size > bytes.size()) {
            return std::nullopt;
        }
        directory.push_back(offset(*sector));
        sector = next(*sector);
    }
    if (!sector) {
        return std::nullopt;
    }
    const std::size_t per_sector = sector_size / entry_size;
    const std::size_t count = directory.size() * per_sector;
    const auto entry = [&](std::size_t id) {
        return directory[id / per_sector] + (id % per_sector) * entry_size;
    };

    Census out;
    std::vector<bool> seen(count, false);
    std::vector<std::uint32_t> pending;
    for (std::size_t id = 0; id < count; ++id) {
        const auto type = r.u8(entry(id) + 0x42);
        if (type == 1 || type == 2 || type == 5) {
            ++out.entries;
        }
        if (type != 1 && type != 5) {
            continue;
        }
        // A storage's children are the tree below its child entry; an entry is counted in one
        // tree at most, so the whole census stays linear in the directory.
        std::size_t children = 0;
        pending.assign(1, *r.u32(entry(id) + 0x4C));
        while (!pending.empty()) {
            const std::uint32_t child = pending.back();
            pending.pop_back();
            if (child == no_stream || child >= count || seen[child]) {
                continue;
            }
            seen[child] = true;
            ++children;
            pending.push_back(*r.u32(entry(child) + 0x44));
            pending.push_back(*r.u32(entry(child) + 0x48));
        }
        out.widest = std::max(out.widest, children);
    }
    return out;
}

} // namespace ostrel_mailfile::cfb
