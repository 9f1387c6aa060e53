#pragma once

// Small attachment fixtures built in memory: ZIP archives (stored or deflated entries, with a
// central directory), compound (OLE) files with a real header, FAT and directory, and a
// program header.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <zlib.h>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline void append(Bytes& b, std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
}

inline Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

struct Entry {
    std::string name;
    std::string data;
};

// Raw deflate of `data` (method 8 of ZIP).
inline std::string deflate_raw(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A ZIP archive; the first entry is stored (as ODF requires for "mimetype"), the others deflated
// when `deflate_rest` is set.
inline Bytes zip(const std::vector<Entry>& entries, bool deflate_rest = true) {
    Bytes out;
    Bytes central;
    std::uint16_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const bool deflated = deflate_rest && i > 0;
        const std::string stored = deflated ? deflate_raw(e.data) : e.data;
        const auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, deflated ? 8 : 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(stored.size()));
        put32(out, static_cast<std::uint32_t>(e.data.size()));
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        append(out, e.name);
        append(out, stored);

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, deflated ? 8 : 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(stored.size()));
        put32(central, static_cast<std::uint32_t>(e.data.size()));
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        append(central, e.name);
        ++count;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

inline const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
    "Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// A Word document package; with `vba` it carries word/vbaProject.bin, as a .docm does.
inline Bytes docx(bool vba) {
    std::vector<Entry> entries = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", "<Relationships/>"},
        {"word/document.xml", "<w:document><w:body><w:p/></w:body></w:document>"},
    };
    if (vba) {
        entries.push_back({"word/vbaProject.bin", std::string(300, '\x11')});
    }
    return zip(entries);
}

// An OpenDocument text; `extra` adds entries such as Basic/ or Scripts/ ones.
inline Bytes odt(const std::vector<Entry>& extra = {}) {
    std::vector<Entry> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml", "<office:document-content/>"},
        {"META-INF/manifest.xml", "<manifest:manifest/>"},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    return zip(entries);
}

struct CfbEntry {
    std::string name;  // ASCII
    std::uint8_t type; // 1 storage, 2 stream, 5 root
};

// A compound file (version 3, 512-byte sectors): header, one FAT sector, one directory sector
// holding the given entries after the root entry.
inline Bytes cfb(const std::vector<CfbEntry>& children) {
    Bytes out;
    const std::uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.insert(out.end(), std::begin(sig), std::end(sig));
    out.resize(24, 0);      // CLSID
    put16(out, 0x3E);       // minor version
    put16(out, 3);          // major version
    put16(out, 0xFFFE);     // byte order
    put16(out, 9);          // sector shift
    put16(out, 6);          // mini sector shift
    out.resize(44, 0);      // reserved, number of directory sectors
    put32(out, 1);          // FAT sectors
    put32(out, 1);          // first directory sector
    put32(out, 0);          // transaction signature
    put32(out, 4096);       // mini stream cutoff
    put32(out, 0xFFFFFFFE); // first mini FAT sector
    put32(out, 0);          // mini FAT sectors
    put32(out, 0xFFFFFFFE); // first DIFAT sector
    put32(out, 0);          // DIFAT sectors
    put32(out, 0);          // DIFAT[0]: the FAT is sector 0
    while (out.size() < 512) {
        put32(out, 0xFFFFFFFF);
    }
    // Sector 0: FAT.
    put32(out, 0xFFFFFFFD);
    put32(out, 0xFFFFFFFE);
    while (out.size() < 1024) {
        put32(out, 0xFFFFFFFF);
    }
    // Sector 1: directory.
    std::vector<CfbEntry> all = {{"Root Entry", 5}};
    all.insert(all.end(), children.begin(), children.end());
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t start = out.size();
        if (i < all.size()) {
            for (char c : all[i].name) {
                put16(out, static_cast<std::uint8_t>(c));
            }
            out.resize(start + 64, 0);
            put16(out, static_cast<std::uint32_t>((all[i].name.size() + 1) * 2));
            out.push_back(all[i].type);
            out.push_back(1); // black
            put32(out, 0xFFFFFFFF);
            put32(out,
                  i == 0 || i + 1 >= all.size() ? 0xFFFFFFFF : static_cast<std::uint32_t>(i + 1));
            put32(out, i == 0 && all.size() > 1 ? 1 : 0xFFFFFFFF);
        } else {
            out.resize(start + 64, 0);
            put16(out, 0);
            out.push_back(0);
            out.push_back(0);
            put32(out, 0xFFFFFFFF);
            put32(out, 0xFFFFFFFF);
            put32(out, 0xFFFFFFFF);
        }
        out.resize(start + 116, 0);
        put32(out, 0xFFFFFFFE); // start sector
        put32(out, 0);          // size
        put32(out, 0);
    }
    return out;
}

// The start of a Windows program: "MZ", the DOS stub and a "PE" header offset.
inline Bytes program() {
    Bytes out = bytes("MZ");
    out.resize(0x3C, 0x90);
    put32(out, 0x80);
    out.resize(0x80, 0);
    append(out, std::string_view("PE\0\0", 4));
    out.resize(0x200, 0);
    return out;
}

} // namespace fixtures
