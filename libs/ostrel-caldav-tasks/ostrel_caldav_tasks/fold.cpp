// Title folding in one pass over one string: ASCII text is lower-cased byte by byte; other text
// is lower-cased by ICU into the result, which is then folded in place. Every replacement of
// the table is at most as long as the two-byte character it replaces, so the fold only ever
// shortens the string.
#include "ostrel_caldav_tasks/fold.hpp"

#include "ostrel_core/text.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unicode/ucasemap.h>

namespace ostrel_caldav_tasks::fold {

namespace {

// The replacement of a lower-case letter of U+00C0–U+024F; "" keeps it.
std::string_view replacement(char32_t c) {
    // The cases list lower-case letters only, so text must be lower-cased first: U+00E4 gives "a",
    // but U+00C4 would reach the default and be kept. A replacement longer than two bytes would
    // make fold_in_place overwrite text it has not read yet.
    switch (c) {
    case U'\u00DF':
        return "ss";
    case U'\u00E6':
        return "ae";
    case U'\u0153':
        return "oe";
    case U'\u00E0':
    case U'\u00E1':
    case U'\u00E2':
    case U'\u00E3':
    case U'\u00E4':
    case U'\u00E5':
    case U'\u0101':
    case U'\u0103':
    case U'\u0105':
        return "a";
    case U'\u00E7':
    case U'\u0107':
    case U'\u0109':
    case U'\u010D':
        return "c";
    case U'\u010F':
    case U'\u0111':
        return "d";
    case U'\u00E8':
    case U'\u00E9':
    case U'\u00EA':
    case U'\u00EB':
    case U'\u0113':
    case U'\u0117':
    case U'\u0119':
    case U'\u011B':
        return "e";
    case U'\u011F':
    case U'\u0123':
        return "g";
    case U'\u00EC':
    case U'\u00ED':
    case U'\u00EE':
    case U'\u00EF':
    case U'\u012B':
    case U'\u012F':
    case U'\u0131':
        return "i";
    case U'\u013C':
    case U'\u013E':
    case U'\u0142':
        return "l";
    case U'\u00F1':
    case U'\u0144':
    case U'\u0146':
    case U'\u0148':
        return "n";
    case U'\u00F2':
    case U'\u00F3':
    case U'\u00F4':
    case U'\u00F5':
    case U'\u00F6':
    case U'\u00F8':
    case U'\u014D':
    case U'\u0151':
        return "o";
    case U'\u0155':
    case U'\u0159':
        return "r";
    case U'\u015B':
    case U'\u015F':
    case U'\u0161':
    case U'\u0219':
        return "s";
    case U'\u0163':
    case U'\u0165':
    case U'\u021B':
        return "t";
    case U'\u00F9':
    case U'\u00FA':
    case U'\u00FB':
    case U'\u00FC':
    case U'\u016B':
    case U'\u016F':
    case U'\u0171':
    case U'\u0173':
        return "u";
    case U'\u00FD':
    case U'\u00FF':
        return "y";
    case U'\u017A':
    case U'\u017C':
    case U'\u017E':
        return "z";
    default:
        return {};
    }
}

// Full lower-casing of valid UTF-8 into `out`; false when ICU cannot do it.
bool icu_lower(std::string_view in, std::string& out) {
    struct Close {
        void operator()(UCaseMap* map) const { ucasemap_close(map); }
    };
    // Opened once per thread and closed when the thread ends, so no two threads share a map. If
    // opening fails, the pointer stays null for that thread and each later call returns false,
    // which sends title_key to its fallback.
    thread_local std::unique_ptr<UCaseMap, Close> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* m = ucasemap_open("", 0, &status);
        return std::unique_ptr<UCaseMap, Close>(U_SUCCESS(status) ? m : nullptr);
    }();
    // ICU takes lengths as int32_t; this limit keeps the casts below in range, even with the spare
    // bytes added.
    if (!map || in.size() > INT32_MAX / 2)
        return false;
    // Lower-casing can lengthen text: U+0130 has two bytes and becomes "i" plus U+0307, three
    // bytes. Growth of up to eight bytes fits without a second attempt.
    out.resize(in.size() + 8);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n =
            ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), in.data(),
                                 static_cast<int32_t>(in.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU still reports the full length needed, so the second attempt gets a
            // buffer of the right size.
            out.resize(static_cast<std::size_t>(n));
            continue;
        }
        if (U_FAILURE(status))
            return false;
        out.resize(static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

// Folds valid, lower-cased UTF-8 in place.
void fold_in_place(std::string& s) {
    // w is the write position and r the read position; w never passes r, which is what makes
    // folding within one buffer possible.
    std::size_t w = 0;
    for (std::size_t r = 0; r < s.size();) {
        const auto lead = static_cast<unsigned char>(s[r]);
        if (lead < 0x80) {
            s[w++] = s[r++];
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF && r + 1 < s.size()) {
            // Joins five bits of the lead byte with six of the next: C3 A4 gives (3 << 6) | 0x24 =
            // 0xE4, which is then replaced by "a".
            const char32_t c =
                (char32_t(lead & 0x1F) << 6) | (static_cast<unsigned char>(s[r + 1]) & 0x3F);
            r += 2;
            // Dropping combining marks makes a decomposed letter, such as "a" followed by U+0308,
            // give the same key as the composed one.
            if (c >= 0x300 && c <= 0x36F)
                continue;
            if (const std::string_view rep = replacement(c); !rep.empty()) {
                for (char b : rep)
                    s[w++] = b;
                continue;
            }
            // r is already two further on and w is at most r - 2, so neither byte has been
            // overwritten before it is copied.
            s[w++] = s[r - 2];
            s[w++] = s[r - 1];
            continue;
        }
        // Longer characters are copied whole and unchanged; the bound on r stops the copy at the
        // end of the string.
        const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        for (std::size_t i = 0; i < len && r < s.size(); ++i)
            s[w++] = s[r++];
    }
    s.resize(w);
}

} // namespace

std::string title_key(std::string_view text) {
    const std::string_view trimmed = ostrel_core::text::trim(text);
    const bool ascii =
        std::ranges::all_of(trimmed, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string key;
    if (ascii) {
        key.resize(trimmed.size());
        std::ranges::transform(trimmed, key.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
        return key;
    }
    // Declared outside the branch because input may become a view of it and must stay valid until
    // the lower-casing is done.
    std::string repaired;
    std::string_view input = trimmed;
    if (!ostrel_core::text::is_valid_utf8(trimmed)) {
        repaired = ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(trimmed));
        input = repaired;
    }
    // A failed attempt may leave partial output in key; the assignment replaces all of it.
    if (!icu_lower(input, key))
        key = ostrel_core::text::to_lower(input);
    fold_in_place(key);
    return key;
}

// Only the haystack is folded here, so a raw needle with capitals or accents would not match. An
// empty needle key matches every haystack.
bool key_in(std::string_view haystack, std::string_view needle_key) {
    const std::string key = title_key(haystack);
    // glibc's memmem stays linear in the worst case, unlike a naive find.
    return ::memmem(key.data(), key.size(), needle_key.data(), needle_key.size()) != nullptr;
}

bool folded_contains(std::string_view haystack, std::string_view needle) {
    return key_in(haystack, title_key(needle));
}

} // namespace ostrel_caldav_tasks::fold
