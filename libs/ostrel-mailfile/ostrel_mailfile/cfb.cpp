/*
 * Reads compound files from a byte span and checks sector numbers against its size as it follows
 * them. census makes one light pass over header, allocation table and directory and keeps two
 * counts. File::open instead loads both allocation tables, the directory entries and an index of
 * names; find then turns a path into an entry id, and read follows that entry's chain through the
 * tables to copy its bytes. The File holds a view of the caller's bytes, from which read still
 * copies. open and read each wrap an unchecked twin and turn its allocation failures into an error
 * text.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/cfb.hpp>
#include <stdexcept>
#include <vector>

namespace ostrel_mailfile::cfb {

namespace {

constexpr std::uint32_t max_regular_sector = 0xFFFFFFFA;
constexpr std::uint32_t no_stream = 0xFFFFFFFF;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
// A shorter file is refused before anything else, so the fixed header fields, all below offset
// 512, can be dereferenced without a test.
constexpr std::size_t header_size = 512;
constexpr std::size_t header_difat = 109;
constexpr std::size_t entry_size = 128;

// Little-endian reads at byte offsets, giving nothing when the value would pass the end. The bytes
// are viewed, not owned. Callers that have already shown the range to lie inside the file
// dereference the result directly; the others take nothing as a sign of damage.
class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> u32(std::size_t at) const {
        // Subtracting from the size, instead of adding to `at`, keeps a huge offset from wrapping
        // round. With 10 bytes, offset 6 leaves 4 and is read, offset 7 leaves 3 and is not.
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

// Counts without building a File: links are looked up in place through `next` instead of copying
// the allocation table, and the trees are then walked over the raw entries. A broken DIFAT or
// directory chain gives none, while a child id outside the directory is merely skipped.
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
    // The header takes the place of one whole sector, so with 512-byte sectors sector 2 starts at
    // (2 + 1) * 512 = 1536. Widening before the addition keeps large ids from wrapping at 32 bits.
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
        // The last id of a DIFAT sector links to the next one, so a 512-byte sector holds 127 ids
        // and one link. A count of 200 takes 109 from the header and 91 from the first DIFAT
        // sector.
        for (std::size_t i = 0; i + 1 < ids_per_sector && fat.size() < *fat_count; ++i) {
            const auto id = r.u32(offset(*difat) + 4 * i);
            if (!id) {
                return std::nullopt;
            }
            fat.push_back(*id);
        }
        difat = r.u32(offset(*difat) + 4 * (ids_per_sector - 1));
    }
    // One step along a chain: the quotient picks the FAT sector, the remainder the entry in it.
    // With 128 ids a sector, sector 300 is entry 44 of FAT sector 2. None means the link could not
    // be read, unlike an end mark, which is a value above max_regular_sector and ends the loop
    // below in the normal way.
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
    // Four entries share a 512-byte sector, so id 6 is the third entry of the second directory
    // sector. Those sectors were shown to lie wholly inside the file, which is why reads at this
    // offset are dereferenced without a test.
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
        // 0x4C holds the child entry, 0x44 and 0x48 the two siblings. The explicit stack keeps a
        // lopsided tree, in effect a long list, from using up the call stack; for a mere count the
        // order of visits does not matter.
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

namespace {

// Turns little-endian UTF-16 into UTF-8 up to the first zero unit or the end; the halving drops an
// odd last byte. A surrogate pair becomes one character and a lone half U+FFFD, since UTF-8 cannot
// carry surrogates.
std::string utf16_name(std::span<const std::byte> raw) {
    std::string out;
    const std::size_t units = raw.size() / 2;
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                     (static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c == 0) {
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        ostrel_core::text::append_utf8(out, c);
    }
    return out;
}

} // namespace

// A child's key: its storage's id, then its name.
std::string File::name_key(std::uint32_t storage, std::string_view name) {
    // The id goes in as raw bytes of fixed width, so two different pairs of id and name cannot run
    // together into one key. The byte order depends on the machine, which does not matter for keys
    // that stay in memory.
    std::string key(reinterpret_cast<const char*>(&storage), sizeof storage);
    key.append(name);
    return key;
}

std::expected<File, std::string> File::open(std::span<const std::byte> bytes) {
    // Every table is sized by the file, so running out of memory means the file is broken.
    try {
        return open_unchecked(bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory for the compound file"));
    } catch (const std::length_error&) {
        return std::unexpected(std::string("not enough memory for the compound file"));
    }
}

std::expected<File, std::string> File::open_unchecked(std::span<const std::byte> bytes) {
    static constexpr unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (bytes.size() < header_size || std::memcmp(bytes.data(), signature, 8) != 0) {
        return std::unexpected(std::string("no compound file"));
    }
    const Reader r(bytes);
    File f;
    f.bytes_ = bytes;
    const auto shift = *r.u16(0x1E);
    const auto mini_shift = *r.u16(0x20);
    // A mini shift no larger than the sector shift means that a sector holds a whole number of
    // mini sectors and none straddles two. read relies on this when it maps a mini sector to one
    // place in the file.
    if ((shift != 9 && shift != 12) || mini_shift == 0 || mini_shift > shift) {
        return std::unexpected(std::string("unknown sector sizes"));
    }
    f.sector_size_ = std::size_t{1} << shift;
    f.mini_sector_size_ = std::size_t{1} << mini_shift;
    f.mini_cutoff_ = *r.u32(0x38);
    const bool version3 = *r.u16(0x1A) == 3;
    const std::size_t ids_per_sector = f.sector_size_ / 4;
    const std::size_t sectors = bytes.size() / f.sector_size_;
    const auto offset = [&](std::uint32_t sector) {
        return (static_cast<std::size_t>(sector) + 1) * f.sector_size_;
    };
    const auto whole_sector = [&](std::uint32_t sector) {
        return sector <= max_regular_sector && offset(sector) + f.sector_size_ <= bytes.size();
    };
    // The sectors that start inside the file: no chain through the file is longer, and none
    // leaves them.
    const std::size_t file_sectors = (bytes.size() + f.sector_size_ - 1) / f.sector_size_ - 1;

    // The allocation table: its sectors are listed in the header and along the DIFAT chain.
    const std::uint32_t fat_count = *r.u32(0x2C);
    if (fat_count > sectors) {
        return std::unexpected(std::string("more allocation sectors than the file has"));
    }
    std::vector<std::uint32_t> fat_sectors;
    fat_sectors.reserve(fat_count);
    for (std::size_t i = 0; i < header_difat && fat_sectors.size() < fat_count; ++i) {
        fat_sectors.push_back(*r.u32(0x4C + 4 * i));
    }
    std::uint32_t difat = *r.u32(0x44);
    for (std::size_t steps = 0; fat_sectors.size() < fat_count; ++steps) {
        if (!whole_sector(difat) || steps > sectors) {
            return std::unexpected(std::string("broken DIFAT chain"));
        }
        for (std::size_t i = 0; i + 1 < ids_per_sector && fat_sectors.size() < fat_count; ++i) {
            fat_sectors.push_back(*r.u32(offset(difat) + 4 * i));
        }
        difat = *r.u32(offset(difat) + 4 * (ids_per_sector - 1));
    }
    f.fat_.reserve(fat_sectors.size() * ids_per_sector);
    for (const std::uint32_t sector : fat_sectors) {
        if (!whole_sector(sector)) {
            return std::unexpected(std::string("allocation sector outside the file"));
        }
        for (std::size_t i = 0; i < ids_per_sector; ++i) {
            f.fat_.push_back(*r.u32(offset(sector) + 4 * i));
        }
    }
    // A chain's sectors in order. It is refused as soon as it leaves the file's sectors or
    // grows longer than the file has (a loop), before anything is sized by it.
    const auto chain = [&](std::uint32_t start) -> std::optional<std::vector<std::uint32_t>> {
        // With 1300 bytes and 512-byte sectors, file_sectors is 3 - 1 = 2: sector 1 starts at 1024
        // and counts although it is cut short. Two sectors pass, a third is refused. Unlike in
        // census, a mark other than end_of_chain is an error here.
        std::vector<std::uint32_t> out;
        for (std::uint32_t at = start; at != end_of_chain;) {
            if (at >= f.fat_.size() || at >= file_sectors || out.size() >= file_sectors) {
                return std::nullopt;
            }
            out.push_back(at);
            at = f.fat_[at];
        }
        return out;
    };

    // The directory.
    const auto directory = chain(*r.u32(0x30));
    if (!directory || directory->empty()) {
        return std::unexpected(std::string("broken directory chain"));
    }
    const std::size_t per_sector = f.sector_size_ / entry_size;
    f.entries_.resize(directory->size() * per_sector);
    std::vector<std::uint8_t> types(f.entries_.size(), 0);
    std::vector<std::uint32_t> left(f.entries_.size()), right(f.entries_.size()),
        child(f.entries_.size());
    for (std::size_t id = 0; id < f.entries_.size(); ++id) {
        const std::uint32_t sector = (*directory)[id / per_sector];
        if (!whole_sector(sector)) {
            return std::unexpected(std::string("directory sector outside the file"));
        }
        const std::size_t at = offset(sector) + (id % per_sector) * entry_size;
        Entry& e = f.entries_[id];
        types[id] = *r.u8(at + 0x42);
        // The stored length can be any 16-bit number but the name field has 64 bytes, so a larger
        // one is cut there instead of running on into the entry's other fields.
        const std::size_t name_bytes = std::min<std::size_t>(*r.u16(at + 0x40), 64);
        e.name = utf16_name(bytes.subspan(at, name_bytes));
        e.storage = types[id] == 1 || types[id] == 5;
        left[id] = *r.u32(at + 0x44);
        right[id] = *r.u32(at + 0x48);
        child[id] = *r.u32(at + 0x4C);
        e.start = *r.u32(at + 0x74);
        // In version 3 files the upper half can hold junk, so it is left out.
        e.size = version3 ? *r.u32(at + 0x78)
                          : static_cast<std::uint64_t>(*r.u32(at + 0x78)) |
                                (static_cast<std::uint64_t>(*r.u32(at + 0x7C)) << 32);
    }
    if (types[0] != 5) {
        return std::unexpected(std::string("no root entry"));
    }
    // Each storage's children: the tree below its child entry, in order. An entry belongs to one
    // tree at most, so a directory whose trees share or loop costs no more than one pass.
    std::vector<bool> seen(f.entries_.size(), false);
    seen[0] = true;
    std::vector<std::pair<std::uint32_t, bool>> pending;
    std::vector<std::uint32_t> storages{0};
    for (std::size_t next = 0; next < storages.size(); ++next) {
        const std::uint32_t storage = storages[next];
        pending.assign(1, {child[storage], false});
        while (!pending.empty()) {
            // An entry passes the stack twice. First it pushes its right sibling, itself marked
            // visited, and its left sibling, so the left side comes off first; the second time it
            // is appended. With 5 on top, 3 to its left and 8 to its right, the children come out
            // as 3, 5, 8.
            const auto [id, visited] = pending.back();
            pending.pop_back();
            if (visited) {
                f.entries_[storage].children.push_back(id);
                if (f.entries_[id].storage) {
                    // Appending while the outer loop runs is what reaches nested storages. That
                    // loop goes by index because the append may move the vector's elements.
                    storages.push_back(id);
                }
                continue;
            }
            if (id == no_stream || id >= f.entries_.size() || seen[id] ||
                (types[id] != 1 && types[id] != 2)) {
                continue;
            }
            seen[id] = true;
            pending.push_back({right[id], false});
            pending.push_back({id, true});
            pending.push_back({left[id], false});
        }
    }
    for (const std::uint32_t storage : storages) {
        for (const std::uint32_t id : f.entries_[storage].children) {
            f.names_.try_emplace(name_key(storage, f.entries_[id].name), id);
        }
    }

    // The mini stream lives in the root's chain; its sectors are allotted by the mini table.
    if (f.entries_[0].start != end_of_chain && f.entries_[0].size > 0) {
        auto root_chain = chain(f.entries_[0].start);
        if (!root_chain) {
            return std::unexpected(std::string("broken mini stream chain"));
        }
        f.mini_stream_ = std::move(*root_chain);
    }
    const std::uint32_t mini_fat_start = *r.u32(0x3C);
    if (mini_fat_start != end_of_chain && *r.u32(0x40) > 0) {
        const auto mini_fat_sectors = chain(mini_fat_start);
        if (!mini_fat_sectors) {
            return std::unexpected(std::string("broken mini allocation chain"));
        }
        for (const std::uint32_t sector : *mini_fat_sectors) {
            if (!whole_sector(sector)) {
                return std::unexpected(std::string("mini allocation sector outside the file"));
            }
            for (std::size_t i = 0; i < ids_per_sector; ++i) {
                f.mini_fat_.push_back(*r.u32(offset(sector) + 4 * i));
            }
        }
    }
    return f;
}

// Starts at the root, id 0, and looks up one name at a time under the entry reached so far. Empty
// pieces are passed over, so "a//b", "/a/b" and "a/b" lead to the same entry. A stream in the
// middle of a path ends in none, because no key was stored under its id.
std::optional<std::uint32_t> File::find(std::string_view path) const {
    std::uint32_t at = 0;
    std::size_t i = 0;
    while (i < path.size()) {
        const auto slash = path.find('/', i);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > i) {
            const auto found = names_.find(name_key(at, path.substr(i, end - i)));
            if (found == names_.end()) {
                return std::nullopt;
            }
            at = found->second;
        }
        i = end + 1;
    }
    return at;
}

std::expected<std::string, std::string> File::read(std::uint32_t id, std::uint64_t size) const {
    try {
        return read_unchecked(id, size);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("not enough memory for ") + entries_[id].name);
    } catch (const std::length_error&) {
        return std::unexpected(std::string("not enough memory for ") + entries_[id].name);
    }
}

std::expected<std::string, std::string> File::read_unchecked(std::uint32_t id,
                                                             std::uint64_t size) const {
    const Entry& e = entries_[id];
    std::uint64_t left = std::min(size, e.size);
    std::string out;
    if (left == 0) {
        return out;
    }
    // The choice goes by the entry's full size, not by the amount asked for: under a cutoff of
    // 4096, the first 100 bytes of a 10,000-byte stream still come from regular sectors.
    const bool mini = e.size < mini_cutoff_;
    const std::vector<std::uint32_t>& table = mini ? mini_fat_ : fat_;
    const std::size_t unit = mini ? mini_sector_size_ : sector_size_;
    // A recorded size may claim far more than the file holds, so the reservation is capped by the
    // file's length.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes_.size())));
    // No chain has more links than the file (or the mini stream) has sectors: a longer one
    // loops, and would copy the same sectors over and over.
    const std::size_t max_steps =
        std::min(table.size(), mini ? mini_stream_.size() * (sector_size_ / unit)
                                    : (bytes_.size() + sector_size_ - 1) / sector_size_);
    std::size_t steps = 0;
    for (std::uint32_t at = e.start; left > 0; at = table[at]) {
        if (at >= table.size() || ++steps > max_steps) {
            return std::unexpected(std::string("broken chain of ") + e.name);
        }
        std::size_t from = 0;
        if (mini) {
            // With 64-byte mini sectors and 512-byte sectors, mini sector 10 is at position 640:
            // index 1 in mini_stream_ and 128 bytes into that sector.
            const std::size_t position = static_cast<std::size_t>(at) * unit;
            const std::size_t index = position / sector_size_;
            if (index >= mini_stream_.size()) {
                return std::unexpected(std::string("broken chain of ") + e.name);
            }
            from = (static_cast<std::size_t>(mini_stream_[index]) + 1) * sector_size_ +
                   position % sector_size_;
        } else {
            from = (static_cast<std::size_t>(at) + 1) * sector_size_;
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, unit));
        // Just the bytes wanted must exist, not the whole sector, so a stream may end in a last
        // sector that the file cuts short.
        if (from > bytes_.size() || bytes_.size() - from < n) {
            return std::unexpected(std::string("stream outside the file: ") + e.name);
        }
        out.append(reinterpret_cast<const char*>(bytes_.data() + from), n);
        left -= n;
    }
    return out;
}

} // namespace ostrel_mailfile::cfb
