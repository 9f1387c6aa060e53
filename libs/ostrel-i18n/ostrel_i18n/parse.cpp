/*
 * Reads typed dates and times, splits date patterns into pieces and joins two formatted dates into
 * a range. Typed input takes one path: native digits become ASCII, the digit runs are cut out,
 * their number and the field order decide which run is which, and only then are the values
 * checked. The order can be learnt from a formatted sample date or taken from a parsed pattern. No
 * function keeps state between calls, and unusable input comes back as an empty optional.
 */
#include <algorithm>
#include <charconv>
#include <limits>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/parse.hpp>
#include <unicode/uchar.h>

namespace ostrel_i18n::parse {
namespace {

using format::DateField;
using format::DateOrder;
namespace text = ostrel_core::text;

// The zero of each native digit block (its digits are zero … zero + 9).
constexpr char32_t digit_zeros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                    0x0BE6, 0x0C66, 0x0E50, 0x0ED0, 0x1040, 0xFF10};

bool is_letter(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (c < 0x80)
        return c >= '0' && c <= '9';
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphabetic(char32_t c) {
    return c < 0x80 ? is_letter(c) : u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// The whole text must be one number that fits 32 bits; an empty text or an overflowing run of
// digits gives nothing.
std::optional<std::int32_t> to_int(std::string_view digits) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// `year` is the typed year part (2 or 4 digits), or empty when `reference_year` applies.
std::optional<CivilDate> build_date(std::string_view day, std::string_view month,
                                    std::string_view year, int reference_year) {
    const auto d = to_int(day);
    const auto m = to_int(month);
    if (!d || !m)
        return std::nullopt;
    int y = reference_year;
    if (!year.empty()) {
        const auto typed = year.size() == 2 || year.size() == 4 ? to_int(year) : std::nullopt;
        if (!typed)
            return std::nullopt;
        // 69 becomes 2069 and 70 becomes 1970. Four digits are taken literally, so "0069" is the
        // year 69.
        y = year.size() == 2 ? *typed + (*typed > 69 ? 1900 : 2000) : *typed;
    }
    // These bounds come before the casts to unsigned and the narrow storage inside date::day, so
    // an input such as day 257 cannot turn into another, valid day. What depends on the month,
    // such as 30 February, is left to date.ok().
    if (*d > 127 || *m > 127 || y < -9999 || y > 9999 || *m < 1 || *m > 12 || *d < 1)
        return std::nullopt;
    const CivilDate date{date::year{y}, date::month{static_cast<unsigned>(*m)},
                         date::day{static_cast<unsigned>(*d)}};
    if (!date.ok())
        return std::nullopt;
    return date;
}

} // namespace

std::string ascii_digits(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        const std::size_t start = i;
        const char32_t c = text::next_char(input, i);
        bool replaced = false;
        for (const char32_t zero : digit_zeros) {
            // U+0663 lies 3 above the zero U+0660 and becomes '3'. ASCII digits match no block and
            // are copied through below.
            if (c >= zero && c <= zero + 9) {
                out += static_cast<char>('0' + (c - zero));
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.append(input.substr(start, i - start));
    }
    return out;
}

std::string letters_only(std::string_view input) {
    std::string out;
    for (std::size_t i = 0; i < input.size();) {
        const std::size_t start = i;
        if (is_letter(text::next_char(input, i)))
            out.append(input.substr(start, i - start));
    }
    return out;
}

// Works on bytes: in UTF-8 the bytes of non-ASCII characters are all 0x80 or above, so none is
// mistaken for a digit. Native digits must have gone through ascii_digits first.
std::vector<std::string> digit_runs(std::string_view input) {
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < input.size();) {
        if (input[i] < '0' || input[i] > '9') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < input.size() && input[i] >= '0' && input[i] <= '9')
            ++i;
        runs.emplace_back(input.substr(start, i - start));
    }
    return runs;
}

// The sample day works because 22, 11 and 2006 differ from each other and 22 cannot be a month:
// "11/22/2006" gives month, day, year. Other numbers in the text are skipped.
DateOrder learn_date_order(std::string_view formatted_reference) {
    DateOrder order{};
    std::size_t mapped = 0;
    for (const auto& run : digit_runs(ascii_digits(formatted_reference))) {
        std::optional<DateField> field;
        if (run == "2006" || run == "06")
            field = DateField::Year;
        else if (run == "22")
            field = DateField::Day;
        else if (run == "11")
            field = DateField::Month;
        if (!field)
            continue;
        // A fourth recognised run makes the order ambiguous and would also write past the end of
        // the array.
        if (mapped == 3)
            return format::default_date_order;
        order[mapped++] = *field;
    }
    if (mapped == 3 && order[0] != order[1] && order[1] != order[2] && order[0] != order[2])
        return order;
    return format::default_date_order;
}

std::optional<CivilDate> parse_date_text(std::string_view input, DateOrder order,
                                         CivilDate reference) {
    for (std::size_t i = 0; i < input.size();) {
        const char32_t c = text::next_char(input, i);
        // Only the ideographs for year, month and day may stand between the digits, so
        // "2006年11月22日" is read, while a month name fails instead of being silently ignored.
        if (is_letter(c) && c != U'\u5E74' && c != U'\u6708' && c != U'\u65E5')
            return std::nullopt;
    }
    auto runs = digit_runs(ascii_digits(input));
    // Digits typed without separators are cut up by the field order. With day, month, year,
    // "22112006" gives 22, 11, 2006 and "221106" gives 22, 11, 06; the year takes what the other
    // two fields leave.
    if (runs.size() == 1 && (runs[0].size() == 6 || runs[0].size() == 8)) {
        // A copy, because clear() destroys the string that the pieces are cut from.
        const std::string run = runs[0];
        runs.clear();
        std::size_t at = 0;
        for (const DateField f : order) {
            const std::size_t len = f == DateField::Year ? run.size() - 4 : 2;
            runs.push_back(run.substr(at, len));
            at += len;
        }
    }
    std::string_view day;
    std::string_view month;
    std::string_view year;
    const auto assign = [&](DateField f, std::string_view v) {
        (f == DateField::Day ? day : f == DateField::Month ? month : year) = v;
    };
    // The three views point into this string and into `runs`, so both must stay alive and
    // unchanged until build_date returns.
    const std::string ref_month = std::to_string(static_cast<unsigned>(reference.month()));
    switch (runs.size()) {
    case 1:
        // A lone number is a day of the reference month. "2211" is therefore refused, not read as
        // a day and a month.
        if (runs[0].size() > 2)
            return std::nullopt;
        day = runs[0];
        month = ref_month;
        break;
    case 2: {
        // The year is skipped but the others keep their relative order: with year, month, day,
        // "11/22" is 22 November. The empty year then makes build_date use the reference year.
        std::size_t k = 0;
        for (const DateField f : order)
            if (f != DateField::Year)
                assign(f, runs[k++]);
        break;
    }
    case 3:
        for (std::size_t k = 0; k < 3; ++k)
            assign(order[k], runs[k]);
        break;
    default:
        return std::nullopt;
    }
    return build_date(day, month, year, static_cast<int>(reference.year()));
}

std::optional<CivilTime> parse_time_text(std::string_view input, std::string_view am_marker,
                                         std::string_view pm_marker) {
    const std::string lower = text::to_lower(input);
    // Dropping everything but letters makes "p.m." equal to "pm". A marker that itself contains
    // dots or spaces would never match, so callers must pass letters only.
    const std::string letters = letters_only(lower);
    const bool pm =
        (!pm_marker.empty() && letters == pm_marker) || letters == "p" || letters == "pm";
    const bool am =
        (!am_marker.empty() && letters == am_marker) || letters == "a" || letters == "am";
    // Unknown letters fail the whole input, so "9 x" is not taken as 9:00.
    if (!letters.empty() && !am && !pm)
        return std::nullopt;
    const auto runs = digit_runs(ascii_digits(lower));
    std::optional<std::int32_t> hour;
    std::optional<std::int32_t> minute;
    if (runs.size() == 1) {
        const auto& r = runs[0];
        if (r.size() <= 2) {
            hour = to_int(r);
            minute = 0;
        } else if (r.size() <= 4) {
            // The last two digits are the minutes: "930" is 9 and 30, "1234" is 12 and 34.
            hour = to_int(std::string_view(r).substr(0, r.size() - 2));
            minute = to_int(std::string_view(r).substr(r.size() - 2));
        } else {
            return std::nullopt;
        }
    } else if (runs.size() == 2 || runs.size() == 3) {
        // Minutes after a separator need two digits, so "9:5" gives nothing. A third run is
        // accepted but not read: "9:30:15" is 9:30.
        hour = to_int(runs[0]);
        if (runs[1].size() != 2)
            return std::nullopt;
        minute = to_int(runs[1]);
    } else {
        return std::nullopt;
    }
    if (!hour || !minute)
        return std::nullopt;
    // With a marker the hour must be on the twelve-hour clock, so "13 pm" fails. 12 am becomes 0,
    // 12 pm stays 12 and 7 pm becomes 19.
    if (am || pm) {
        if (*hour < 1 || *hour > 12)
            return std::nullopt;
        if (pm)
            *hour = *hour == 12 ? 12 : *hour + 12;
        else
            *hour = *hour == 12 ? 0 : *hour;
    }
    // Must precede the narrowing casts below; it also refuses "24:00".
    if (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return CivilTime{static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute)};
}

// Walks the pattern in runs of one repeated character: "dd.MM.yyyy" becomes day of width 2, ".",
// month of width 2, ".", year of width 4.
std::optional<std::vector<format::DatePatternPiece>> parse_date_pattern(std::string_view pattern) {
    using Piece = format::DatePatternPiece;
    std::vector<Piece> pieces;
    int days = 0;
    int months = 0;
    int years = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::size_t start = i;
        const char32_t c = text::next_char(pattern, i);
        std::size_t run = 1;
        std::size_t end = i;
        while (end < pattern.size()) {
            std::size_t next = end;
            if (text::next_char(pattern, next) != c)
                break;
            // Advances only after a match, so the character that ends a run is read again as the
            // start of the next one.
            end = next;
            ++run;
        }
        i = end;
        // Capped before the cast, since a run of 65536 would otherwise wrap to width 0.
        const auto width = static_cast<std::uint16_t>(std::min<std::size_t>(run, 65535));
        if (c == U'd' || c == U'M' || c == U'y') {
            const DateField f = c == U'd'   ? DateField::Day
                                : c == U'M' ? DateField::Month
                                            : DateField::Year;
            // Counts runs, not letters: "dd" is one day field, "d.d" is two and makes the pattern
            // invalid.
            ++(c == U'd' ? days : c == U'M' ? months : years);
            pieces.push_back(Piece{Piece::Field{f, width}});
            continue;
        }
        const std::string_view literal = pattern.substr(start, end - start);
        if (!pieces.empty())
            if (auto* prev = std::get_if<std::string>(&pieces.back().value)) {
                // Neighbouring literal runs are joined, so ", " is one piece although it consists
                // of two runs.
                prev->append(literal);
                continue;
            }
        pieces.push_back(Piece{std::string(literal)});
    }
    if (days != 1 || months != 1 || years != 1)
        return std::nullopt;
    return pieces;
}

// A pattern accepted by parse_date_pattern has each field once and so fills all three places.
DateOrder pattern_order(const std::vector<format::DatePatternPiece>& pieces) {
    DateOrder order = format::default_date_order;
    std::size_t k = 0;
    for (const auto& p : pieces)
        if (const auto* f = std::get_if<format::DatePatternPiece::Field>(&p.value); f && k < 3)
            order[k++] = f->field;
    return order;
}

// Keeps the common start and end once and joins only the differing middles. For "22. November
// 2006" and "24. November 2006" the middles are "22." and "24.", the shared end is " November
// 2006". Comparing decoded characters, not bytes, keeps a cut from landing inside a UTF-8
// sequence.
std::string merge_range(std::string_view a_text, std::string_view b_text) {
    const std::u32string a = text::decode_utf8_lossy(a_text);
    const std::u32string b = text::decode_utf8_lossy(b_text);
    const auto inside_word = [](const std::u32string& s, std::size_t i) {
        if (i == 0 || i >= s.size())
            return false;
        return (is_numeric(s[i - 1]) && is_numeric(s[i])) ||
               (is_alphabetic(s[i - 1]) && is_alphabetic(s[i]));
    };
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t start = 0;
    while (start < shorter && a[start] == b[start])
        ++start;
    // The two dates above share their first "2"; stepping back to the start of the number avoids a
    // range like "22–4".
    while (start > 0 && (inside_word(a, start) || inside_word(b, start)))
        --start;
    std::size_t end = 0;
    if (shorter != start) {
        // The limit keeps the common end from overlapping the common start, so the lengths passed
        // to substr below cannot go negative.
        while (end < shorter - start && a[a.size() - 1 - end] == b[b.size() - 1 - end])
            ++end;
        // Shrinks the end until it begins with a space or a whole word or number. "November" and
        // "December" share "ember", which is given back, leaving " 2006".
        while (end > 0) {
            const char32_t c = a[a.size() - end];
            const bool word_char = text::is_white_space(c) || is_alphabetic(c) || is_numeric(c);
            if (word_char && !inside_word(a, a.size() - end) && !inside_word(b, b.size() - end))
                break;
            --end;
        }
    }
    const auto trimmed = [](std::u32string s) {
        while (!s.empty() && text::is_white_space(s.back()))
            s.pop_back();
        std::size_t lead = 0;
        while (lead < s.size() && text::is_white_space(s[lead]))
            ++lead;
        return s.substr(lead);
    };
    std::u32string middle_a = trimmed(a.substr(start, a.size() - end - start));
    const std::u32string middle_b = trimmed(b.substr(start, b.size() - end - start));
    constexpr std::string_view spaced = " \u2013 ";
    // Identical texts end up here, because the common start has used up everything.
    if (middle_a.empty() || middle_b.empty())
        return std::string(a_text) + std::string(spaced) + std::string(b_text);
    // "November 22, 2006" and "November 24, 2006" leave "22," and "24,"; only the second comma is
    // kept, giving "November 22–24, 2006".
    if (middle_a.back() == U',' && middle_b.back() == U',')
        middle_a.pop_back();
    const auto has_space = [](const std::u32string& s) {
        return std::any_of(s.begin(), s.end(), [](char32_t c) { return text::is_white_space(c); });
    };
    // Middles of several words get a spaced dash, as in "30. November – 2. December 2006".
    const std::string separator =
        has_space(middle_a) || has_space(middle_b) ? std::string(spaced) : "\u2013";
    return text::encode_utf8(a.substr(0, start)) + text::encode_utf8(middle_a) + separator +
           text::encode_utf8(middle_b) + text::encode_utf8(a.substr(a.size() - end));
}

} // namespace ostrel_i18n::parse
