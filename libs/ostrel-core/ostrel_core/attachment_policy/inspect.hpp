#pragma once

// What an attachment really is: the normalised extension of its name, the kind of its content
// by the leading bytes, macros and active content inside Office Open XML and OpenDocument
// packages and compound (OLE) documents, and which content each extension may carry. Works on
// bytes in memory and never unpacks: ZIP entries are found by their header signatures,
// compound-document streams by their UTF-16 names. Every read is bounds-checked; the bytes are
// untrusted.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::attachment_policy {

using Bytes = std::span<const std::uint8_t>;

enum class ContentKind : std::uint8_t {
    Empty = 0,
    Pdf = 1,
    Png = 2,
    Jpeg = 3,
    Gif = 4,
    Webp = 5,
    Bmp = 6,
    Tiff = 7,
    Rtf = 8,
    Zip = 9,
    Compound = 10,
    Html = 11,
    Text = 12,
    Executable = 13,
    Binary = 14,
};

// What kind of package a ZIP file is.
enum class ZipContainer : std::uint8_t {
    Plain = 0,
    OfficeOpenXml = 1,
    OpenDocument = 2,
};

struct ZipInspection {
    ZipContainer container = ZipContainer::Plain;
    bool active = false; // macros or active content; meaningful for the two package kinds
    bool operator==(const ZipInspection&) const = default;
};

// The result of `sniff_content`: the kind, and for ZIP and compound data two facts.
struct Sniff {
    ContentKind kind = ContentKind::Empty;
    // Zip only.
    ZipContainer container = ZipContainer::Plain;
    bool active = false;
    // Compound only.
    bool macros = false;    // a VBA project or a macro storage is present
    bool encrypted = false; // an encrypted Office package is present

    static Sniff of(ContentKind kind) { return Sniff{.kind = kind}; }
    static Sniff zip(ZipInspection z) {
        return Sniff{.kind = ContentKind::Zip, .container = z.container, .active = z.active};
    }
    static Sniff compound(bool macros, bool encrypted) {
        return Sniff{.kind = ContentKind::Compound, .macros = macros, .encrypted = encrypted};
    }

    // Compares only the facts that the kind gives a meaning.
    bool operator==(const Sniff& other) const;

    // An Office Open XML or OpenDocument package with active content, or a compound document
    // with macros.
    bool has_macros() const;
};

enum class ExtensionMatch : std::uint8_t {
    Mismatch,
    Match,
    Unchecked, // the extension is not one whose content is known
};

// An extension of a file name or a policy list entry ("*.PDF", ".pdf", "pdf" → "pdf"): 1 to 32
// characters from a–z, 0–9, "_" and "-"; nothing otherwise.
std::optional<std::string> normalize_extension(std::string_view text);

// The normalised extension of a file name (last path component, trailing dots and spaces and
// invisible formatting characters ignored), or nothing.
std::optional<std::string> file_extension(std::string_view name);

// The name a file is written under to be opened by its type: "<stem>.<extension>" with the
// extension as `file_extension` judges it. Nothing when there is no extension, no stem, or when
// `file_extension` had to look past something to find it (trailing dots or blanks, invisible
// characters): the name judged and the name the desktop reads would then differ.
std::optional<std::string> open_file_name(std::string_view name);

// Recognises the content by its leading bytes (and, for ZIP and compound data, all bytes).
Sniff sniff_content(Bytes bytes);

// `Html`, `Text` or `Binary` for bytes that are not empty.
ContentKind classify_text(Bytes bytes);

// The entry names of ZIP data, lower-cased, found by scanning for local and central headers.
// Bounded: at most 20,000 names, 1 MiB of names and 200,000 signatures.
std::vector<std::string> zip_entry_names(Bytes bytes);

// Whether ZIP data is an Office Open XML or OpenDocument package, and whether it holds macros
// or active content.
ZipInspection inspect_zip(Bytes bytes);

// Whether the UTF-16LE form of an ASCII text occurs in the bytes.
bool contains_utf16le(Bytes bytes, std::string_view text);

// Whether the content fits the extension.
ExtensionMatch content_matches_extension(std::string_view extension, const Sniff& sniff);

// Convenience for callers that hold text or chars.
inline Bytes as_bytes(std::string_view s) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

} // namespace ostrel_core::attachment_policy
