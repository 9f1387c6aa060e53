/*
 * Translates between JMAP calendar JSON and the program's own calendar model, covering dates,
 * durations, meeting links, calendars, accounts, directory entries and busy periods. The functions
 * keep no shared state; the JSON readers tolerate missing or mistyped members by returning an
 * empty optional, using a default or skipping the entry. Ids from a server are joined to their
 * account as "account/id", and that prefix later lets lists be filtered, trimmed or matched per
 * account. Time text goes through one civil-time parser, after which busy periods pass through UTC
 * seconds into the viewer's zone.
 */
#include "ostrel_jmap_calendar/mapping.hpp"

#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_core/collections.hpp"
#include "ostrel_core/meeting.hpp"
#include "ostrel_core/text.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace ostrel_jmap_calendar::mapping {

namespace time = model::time;

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly `n` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t n) {
    // The whole width must fit before a character is read, so a short text fails instead of being
    // read past its end. Signs and spaces are not digits here, so "+1" is no two-digit number.
    if (pos + n > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!is_digit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Carries the stopping point as well as the time, because callers treat the remainder differently:
// parse_local_datetime accepts no leftover text, while parse_rfc3339 reads the zone from it.
struct ParsedTime {
    time::CivilDateTime civil;
    std::size_t end = 0; // position after the time (and fraction)
};

// "[-]YYYY-MM-DDTHH:MM[:SS[.f…]]" at the start of `text`; `end` tells where it stopped.
std::optional<ParsedTime> parse_civil_prefix(std::string_view text, bool seconds_required) {
    // From here on `pos` stands at the start of the next field. Each separator is checked against
    // the text length before it is read, so a text cut off at any point yields nullopt.
    std::size_t pos = 0;
    int sign = 1;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        sign = text[0] == '-' ? -1 : 1;
        pos = 1;
    }
    const auto year = digits(text, pos, 4);
    if (!year || pos + 4 >= text.size() || text[pos + 4] != '-')
        return std::nullopt;
    pos += 5;
    const auto month = digits(text, pos, 2);
    if (!month || pos + 2 >= text.size() || text[pos + 2] != '-')
        return std::nullopt;
    pos += 3;
    const auto day = digits(text, pos, 2);
    if (!day || pos + 2 >= text.size() || (text[pos + 2] != 'T' && text[pos + 2] != 't'))
        return std::nullopt;
    pos += 3;
    const auto hour = digits(text, pos, 2);
    if (!hour || pos + 2 >= text.size() || text[pos + 2] != ':')
        return std::nullopt;
    pos += 3;
    const auto minute = digits(text, pos, 2);
    if (!minute)
        return std::nullopt;
    pos += 2;
    int second = 0;
    // Stays zero when the text has no fraction, so "10:00:00" and "10:00:00.0" give equal values.
    std::uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == ':') {
        const auto s = digits(text, pos + 1, 2);
        if (!s)
            return std::nullopt;
        second = *s;
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const std::size_t start = pos;
            // The first fraction digit is worth 100,000,000 ns and each later one a tenth of that:
            // ".25" gives 200,000,000 + 50,000,000. After nine digits the scale reaches 0, so
            // further digits are consumed but add nothing, and the sum stays below one second.
            std::uint32_t scale = 100'000'000;
            while (pos < text.size() && is_digit(text[pos])) {
                nanos += static_cast<std::uint32_t>(text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            // A dot needs at least one digit after it; "10:00:00." is refused.
            if (pos == start)
                return std::nullopt;
        }
    } else if (seconds_required) {
        return std::nullopt;
    }
    // A second of 60 is refused, so leap seconds do not parse. Month and day are left to is_valid
    // below.
    if (*hour > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    // The narrowing casts lose nothing: a two-digit field is at most 99, and a signed four-digit
    // year fits in 16 bits.
    time::CivilDateTime civil{static_cast<std::int16_t>(sign * *year),
                              static_cast<std::uint8_t>(*month),
                              static_cast<std::uint8_t>(*day),
                              static_cast<std::uint8_t>(*hour),
                              static_cast<std::uint8_t>(*minute),
                              static_cast<std::uint8_t>(second),
                              nanos};
    if (civil.year < time::min_year || civil.year > time::max_year || !time::is_valid(civil))
        return std::nullopt;
    return ParsedTime{civil, pos};
}

// Addition that stops at the 64-bit limits instead of overflowing, which would be undefined for
// signed integers. A sum can only overflow when both operands have the same sign, so the sign of
// `b` alone tells which limit was passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return out;
}

// The collected number times the designator's seconds, in whole minutes toward zero.
std::optional<std::int64_t> designator_minutes(std::string_view number, std::int64_t seconds) {
    // A designator with no number before it, as in "PTH", is malformed. For the rest, integers
    // take an exact integer path and only numbers with a dot go through floating point.
    if (number.empty())
        return std::nullopt;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    if (number.find('.') == std::string_view::npos) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Too many digits for 64 bits is still a well-formed number, so it is capped at the
        // maximum rather than refused.
        if (ec == std::errc::result_out_of_range)
            return max;
        if (ec != std::errc{} || end != number.data() + number.size())
            return std::nullopt;
        // Seconds are divided instead of multiplied, since they are less than the minute being
        // counted: 90 becomes 1 and 59 becomes 0. The part below a minute is dropped for this
        // designator alone and is not carried to another.
        if (seconds < 60)
            return static_cast<std::int64_t>(value / 60);
        const std::uint64_t per = static_cast<std::uint64_t>(seconds / 60);
        // Comparing against the quotient first keeps the multiplication below from passing the
        // signed maximum. For weeks `per` is 10080.
        if (value > static_cast<std::uint64_t>(max) / per)
            return max;
        return static_cast<std::int64_t>(value * per);
    }
    // A decimal fraction: at most one ".", digits on at least one side.
    const auto dot = number.find('.');
    // Rejects a second dot and a lone "."; "1." and ".5" both pass.
    if (number.find('.', dot + 1) != std::string_view::npos || number.size() == 1)
        return std::nullopt;
    // Digits before the dot build the whole part, digits after it are added at a shrinking scale.
    // For "1.5" with hours the value is 1.5, and 1.5 * 3600 / 60 gives 90 minutes.
    long double value = 0;
    long double scale = 1;
    bool after = false;
    for (char c : number) {
        if (c == '.') {
            after = true;
            continue;
        }
        if (after) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    const long double minutes = std::trunc(value * seconds / 60);
    // Checked before the cast because converting a floating value that is out of range to an
    // integer is undefined.
    if (minutes >= static_cast<long double>(max))
        return max;
    return static_cast<std::int64_t>(minutes);
}

} // namespace

// The sign is written apart from the number because a width of four would count the minus: year
// -44 must come out as "-0044", not "-044". Fractions of a second are not written, so a value with
// nanoseconds does not survive a round trip through parse_local_datetime.
std::string format_local_datetime(const time::CivilDateTime& t) {
    const int year = t.year;
    return fmt::format("{}{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year < 0 ? "-" : "",
                       year < 0 ? -year : year, t.month, t.day, t.hour, t.minute, t.second);
}

std::optional<time::CivilDateTime> parse_local_datetime(std::string_view text) {
    // A trailing "Z" is dropped without any conversion, so the clock time is kept exactly as
    // written and the result carries no zone. Seconds may be left out: "2024-05-01T09:30" parses
    // with second 0.
    while (!text.empty() && text.back() == 'Z')
        text.remove_suffix(1);
    auto parsed = parse_civil_prefix(text, false);
    // Anything left after the time, such as "+02:00", makes the whole text invalid.
    if (!parsed || parsed->end != text.size())
        return std::nullopt;
    return parsed->civil;
}

// Writes whole minutes as an ISO 8601 duration using days, hours and minutes, never weeks. For
// 1590 minutes d is 1, h is 2 and n is 30, which gives "P1DT2H30M"; parse_duration reads that back
// to 1590.
std::string format_duration(std::int64_t minutes) {
    const bool negative = minutes < 0;
    // The magnitude is taken in unsigned arithmetic because negating the smallest 64-bit value
    // would overflow as a signed number.
    const std::uint64_t a =
        negative ? 0 - static_cast<std::uint64_t>(minutes) : static_cast<std::uint64_t>(minutes);
    const std::uint64_t d = a / 1440;
    const std::uint64_t h = (a % 1440) / 60;
    const std::uint64_t n = a % 60;
    std::string out = negative ? "-P" : "P";
    if (a >= 1440)
        out += fmt::format("{}D", d);
    if (h > 0) {
        out += fmt::format("T{}H", h);
        if (n > 0)
            out += fmt::format("{}M", n);
    } else if (!(a >= 1440 && n == 0)) {
        // Reached with no hours. Whole days need no time part, so 1440 gives "P1D", but zero still
        // needs one component and becomes "PT0M". 1445 gives "P1DT5M".
        out += fmt::format("T{}M", n);
    }
    return out;
}

// Reads a duration into minutes by adding up one amount per designator. "P1DT2H30M" gives 1440 +
// 120 + 30 = 1590, and a leading "-" negates the total. Designators are not held to an order, and
// the same one may appear twice, in which case both amounts count.
std::optional<std::int64_t> parse_duration(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    std::size_t pos = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        pos = 1;
        if (pos == text.size())
            return std::nullopt;
    }
    // `pos` is within the text here: empty text and a sign on its own have already been refused.
    // Only an upper-case "P" is accepted.
    if (text[pos] != 'P')
        return std::nullopt;
    ++pos;
    if (pos == text.size())
        return std::nullopt;
    bool time_part = false;
    bool any_designator = false;
    std::size_t number_start = pos;
    std::int64_t sum = 0;
    // Digits and dots are merely passed over. The number is cut out as the span from
    // `number_start` once its designator turns up, so every branch that consumes a designator must
    // move `number_start` past it.
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (is_digit(c) || c == '.')
            continue;
        const std::string_view number = text.substr(number_start, pos - number_start);
        if (c == 'T') {
            // "T" may appear once and may not follow a number that still waits for its designator,
            // so "P5T1H" fails.
            if (time_part || !number.empty())
                return std::nullopt;
            time_part = true;
            number_start = pos + 1;
            continue;
        }
        // Zero marks a designator in the wrong half. "M" is accepted only after "T", where it
        // means minutes; "P1M" is refused because a month has no fixed length in minutes.
        std::int64_t seconds = 0;
        switch (c) {
        case 'W':
            seconds = time_part ? 0 : 10080 * 60;
            break;
        case 'D':
            seconds = time_part ? 0 : 1440 * 60;
            break;
        case 'H':
            seconds = time_part ? 3600 : 0;
            break;
        case 'M':
            seconds = time_part ? 60 : 0;
            break;
        case 'S':
            seconds = time_part ? 1 : 0;
            break;
        default:
            return std::nullopt;
        }
        if (seconds == 0)
            return std::nullopt;
        const auto minutes = designator_minutes(number, seconds);
        if (!minutes)
            return std::nullopt;
        // Amounts are never negative, so a very long duration settles at the maximum instead of
        // wrapping round.
        sum = saturating_add(sum, *minutes);
        any_designator = true;
        number_start = pos + 1;
    }
    // Refuses a trailing number with no designator, as in "PT5", and texts with no amount, such as
    // "PT".
    if (number_start != text.size() || !any_designator)
        return std::nullopt;
    // The sum lies between 0 and the 64-bit maximum, so negating it cannot overflow.
    return negative ? -sum : sum;
}

// Drops everything from "<" to the next ">" and puts nothing in its place, so words separated only
// by a tag are joined: "a<br>b" becomes "ab". An unclosed "<" swallows the rest of the text, and a
// stray ">" outside markup is dropped too.
std::string html_to_text(std::string_view html) {
    std::string text;
    text.reserve(html.size());
    bool in_markup = false;
    for (char c : html) {
        if (in_markup) {
            if (c == '>')
                in_markup = false;
            continue;
        }
        if (c == '<')
            in_markup = true;
        else if (c != '>')
            text.push_back(c);
    }
    // Builds a new string in one pass instead of editing in place, which would shift the tail at
    // every match. Text that was just inserted is not searched again for the same pattern.
    const auto replace_all = [&text](std::string_view from, std::string_view to) {
        if (text.find(from) == std::string::npos)
            return;
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        while (true) {
            const auto found = text.find(from, pos);
            if (found == std::string::npos) {
                out.append(text, pos);
                break;
            }
            out.append(text, pos, found - pos);
            out.append(to);
            pos = found + from.size();
        }
        text = std::move(out);
    };
    // Entities are decoded only after the tags are gone. Decoded earlier, an escaped "&lt;b&gt;"
    // would turn into a tag and be removed instead of staying as visible text.
    replace_all("&nbsp;", " ");
    replace_all("&amp;", "&");
    replace_all("&lt;", "<");
    replace_all("&gt;", ">");
    return std::string(ostrel_core::text::trim(text));
}

std::optional<std::string> meeting_link_from_json(const Json& object) {
    std::optional<std::string> candidate;
    const auto virtual_locations = object.find("virtualLocations");
    if (virtual_locations != object.end() && virtual_locations->is_object()) {
        const auto own = virtual_locations->find("velkmeet");
        // The entry under this fixed key wins over the others whatever its name. If it lacks a
        // string "uri", the search by label below still runs.
        if (own != virtual_locations->end() && own->is_object() && own->contains("uri") &&
            (*own)["uri"].is_string()) {
            candidate = (*own)["uri"].get<std::string>();
        } else {
            const Json* smallest = nullptr;
            std::string_view smallest_key;
            for (auto it = virtual_locations->begin(); it != virtual_locations->end(); ++it) {
                if (!ostrel_core::meeting::is_meeting_label(str_field(it.value(), "name")))
                    continue;
                // Taking the smallest key makes the choice independent of the order in which the
                // object is iterated. Only that entry is then tried: if it has no string "uri",
                // the next labelled one is not considered and the description is used.
                if (!smallest || it.key() < smallest_key) {
                    smallest = &it.value();
                    smallest_key = it.key();
                }
            }
            if (smallest && smallest->is_object() && smallest->contains("uri") &&
                (*smallest)["uri"].is_string())
                candidate = (*smallest)["uri"].get<std::string>();
        }
        if (candidate) {
            candidate = std::string(ostrel_core::text::trim(*candidate));
            // A blank "uri" ends the search here; the description is not consulted in that case.
            if (candidate->empty())
                return std::nullopt;
        }
    }
    if (!candidate) {
        std::string description = str_field(object, "description");
        const auto type = object.find("descriptionContentType");
        if (type != object.end() && type->is_string()) {
            // The prefix test also accepts parameters, as in "text/html; charset=utf-8". Without a
            // string content type the description is treated as plain text and stays as it is.
            const auto& t = type->get_ref<const std::string&>();
            if (t.size() > 8 && t.starts_with("text/html"))
                description = html_to_text(description);
        }
        candidate = ostrel_core::meeting::find_label_value(description, MEETING_LABEL);
        if (!candidate)
            return std::nullopt;
    }
    if (candidate->size() < 8 || !candidate->starts_with("https://"))
        return std::nullopt;
    return candidate;
}

// ---- scoped ids ------------------------------------------------------------------------------

std::string scoped_id(std::string_view scope, std::string_view id) {
    // The slash is the separator that split_scoped_id and scope_of look for, so a scope must not
    // contain one itself. The id part may.
    return fmt::format("{}/{}", scope, id);
}

// Splits at the first slash only, so "a/b/c" becomes "a" and "b/c". Text without a slash is not a
// scoped id and gives nullopt.
std::optional<std::pair<std::string, std::string>> split_scoped_id(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return std::pair{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

// The view points into the caller's text and must not outlive it.
std::optional<std::string_view> scope_of(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return text.substr(0, slash);
}

// Returns an empty string for a non-object, a missing key and a value of another type, so callers
// cannot tell these from a member that really is empty.
std::string str_field(const Json& object, std::string_view key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

// Tries "calendarAddress", then "sendTo.imip", and "email" only if neither holds a string. The
// first two are URIs and lose their "mailto:" prefix, while "email" is taken as a bare address.
std::optional<std::string> calendar_address(const Json& participant) {
    if (!participant.is_object())
        return std::nullopt;
    std::optional<std::string> candidate;
    const auto address = participant.find("calendarAddress");
    if (address != participant.end() && address->is_string()) {
        candidate = address->get<std::string>();
    } else {
        const auto send_to = participant.find("sendTo");
        if (send_to != participant.end() && send_to->is_object()) {
            const auto imip = send_to->find("imip");
            if (imip != send_to->end() && imip->is_string())
                candidate = imip->get<std::string>();
        }
    }
    if (candidate) {
        // The size test guarantees the seven characters erased below. A value of just "mailto:"
        // becomes empty and yields nullopt without falling back to "email".
        if (candidate->size() > 6 &&
            (candidate->starts_with("mailto:") || candidate->starts_with("MAILTO:")))
            candidate->erase(0, 7);
    } else {
        const auto email = participant.find("email");
        if (email != participant.end() && email->is_string())
            candidate = email->get<std::string>();
    }
    if (!candidate || candidate->empty())
        return std::nullopt;
    return candidate;
}

std::vector<std::string> scoped_ids_of_objects(std::string_view account,
                                               const std::vector<Json>& values) {
    std::vector<std::string> ids;
    for (const Json& value : values) {
        if (!value.is_object())
            continue;
        const auto id = value.find("id");
        if (id != value.end() && id->is_string())
            ids.push_back(scoped_id(account, id->get_ref<const std::string&>()));
    }
    return ids;
}

std::vector<std::string> string_values(const std::vector<Json>& values) {
    std::vector<std::string> out;
    for (const Json& value : values)
        if (value.is_string())
            out.push_back(value.get<std::string>());
    return out;
}

// JMAP writes sets as objects whose members map to true. Keys with false or with a value that is
// not a boolean are left out.
std::vector<std::string> true_keys(const Json& object) {
    std::vector<std::string> keys;
    if (!object.is_object())
        return keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it->is_boolean() && it->get<bool>())
            keys.push_back(it.key());
    return keys;
}

// An id without a slash has no scope, and an empty optional never equals the account, so such ids
// stay in the list.
void remove_scoped_ids(std::vector<std::string>& ids, std::string_view account) {
    std::erase_if(ids, [account](const std::string& id) { return scope_of(id) == account; });
}

// ---- calendars -------------------------------------------------------------------------------

namespace {

// Does not limit the number of digits itself. parse_color passes at most six characters, so the
// 32-bit value cannot overflow.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

// Accepts "#rgb" and "#rrggbb" and returns 0xRRGGBB. Colour names and other lengths give nullopt,
// which makes calendar_from_json pick from the palette.
std::optional<std::uint32_t> parse_color(const Json& object) {
    const auto color = object.find("color");
    if (color == object.end() || !color->is_string())
        return std::nullopt;
    const auto& text = color->get_ref<const std::string&>();
    if (text.empty() || text[0] != '#')
        return std::nullopt;
    if (text.size() == 4) {
        const auto v = hex_value(std::string_view(text).substr(1));
        if (!v)
            return std::nullopt;
        const std::uint32_t r = (*v >> 8) & 0xF, g = (*v >> 4) & 0xF, b = *v & 0xF;
        // Multiplying by 0x11 repeats a hex digit: "#f80" splits into 0xF, 0x8 and 0x0 and becomes
        // 0xFF8800.
        return (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
    }
    if (text.size() == 7)
        return hex_value(std::string_view(text).substr(1));
    return std::nullopt;
}

bool bool_member(const Json& object, std::string_view key, bool fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

// Missing, negative, fractional and non-numeric orders all count as 0, so those calendars sort
// with the ones placed first.
std::uint64_t sort_order(const Json& object) {
    if (!object.is_object())
        return 0;
    const auto it = object.find("sortOrder");
    if (it == object.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    // The JSON library keeps signed and unsigned integers as separate types, so a non-negative
    // number stored as signed has to be accepted here as well.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

} // namespace

// Only a string "id" is required; the other members have defaults. A calendar is visible unless
// the server says otherwise, but writable only when "myRights" explicitly grants "mayWriteAll", so
// unclear rights lead to read-only.
std::optional<model::calendar::Calendar> calendar_from_json(const Json& value,
                                                            std::string_view account,
                                                            const model::event::CalendarUser& owner,
                                                            std::uint64_t color_index) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        return std::nullopt;
    model::calendar::Calendar calendar;
    calendar.id = scoped_id(account, id->get_ref<const std::string&>());
    calendar.name = str_field(value, "name");
    calendar.owner = owner;
    // The modulo lets any index select a palette entry, so colours repeat once the palette is used
    // up.
    calendar.color =
        parse_color(value).value_or(CALENDAR_PALETTE[color_index % CALENDAR_PALETTE.size()]);
    calendar.visible = bool_member(value, "isVisible", true);
    const auto rights = value.find("myRights");
    calendar.writable =
        rights != value.end() && rights->is_object() && bool_member(*rights, "mayWriteAll", false);
    calendar.is_default = bool_member(value, "isDefault", false);
    return calendar;
}

std::vector<model::calendar::Calendar> calendars_from_json(const std::vector<Json>& values,
                                                           std::string_view account,
                                                           const model::event::CalendarUser& owner,
                                                           std::uint64_t account_position,
                                                           bool personal) {
    std::vector<model::calendar::Calendar> out;
    for (std::size_t p = 0; p < values.size(); ++p) {
        // The index counts entries that get skipped too, so an invalid one does not shift the
        // fallback colours after it. Adding the account position makes accounts start at different
        // palette entries: position 2 gives its first calendar index 2.
        auto calendar = calendar_from_json(values[p], account, owner, p + account_position);
        if (!calendar)
            continue;
        // Names are compared with the server's defaults only for the personal account; for others
        // the field keeps its initial value.
        if (personal)
            calendar->server_default =
                ostrel_core::collections::is_server_default_name(calendar->name);
        out.push_back(std::move(*calendar));
    }
    return out;
}

// Orders by "sortOrder", then by lower-cased name, with ties left in their incoming order. The
// keys are worked out once per value rather than in every comparison.
void sort_calendar_objects(std::vector<Json>& values) {
    struct Keyed {
        std::uint64_t order;
        std::string name;
        Json value;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(values.size());
    // The value must stay the last member of the braced list: its items are evaluated left to
    // right, and both keys have to be read before the JSON is moved away.
    for (Json& value : values)
        keyed.push_back({sort_order(value), ostrel_core::text::to_lower(str_field(value, "name")),
                         std::move(value)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.name < b.name;
    });
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::move(keyed[i].value);
}

// Appends without clearing, so the defaults of several accounts can be gathered in one list. A
// single account may add more than one id.
void push_default_calendar_ids(std::vector<std::string>& defaults, const std::vector<Json>& values,
                               std::string_view account) {
    for (const Json& value : values) {
        if (!value.is_object())
            continue;
        const auto is_default = value.find("isDefault");
        const auto id = value.find("id");
        if (is_default != value.end() && is_default->is_boolean() && is_default->get<bool>() &&
            id != value.end() && id->is_string())
            defaults.push_back(scoped_id(account, id->get_ref<const std::string&>()));
    }
}

void remove_scoped_calendars(std::vector<model::calendar::Calendar>& calendars,
                             std::string_view account) {
    std::erase_if(calendars, [account](const model::calendar::Calendar& c) {
        return scope_of(c.id) == account;
    });
}

// Returns copies, so changing the result leaves the given list untouched.
std::vector<model::calendar::Calendar>
calendars_in_scope(const std::vector<model::calendar::Calendar>& calendars,
                   std::string_view account) {
    std::vector<model::calendar::Calendar> out;
    for (const auto& c : calendars)
        if (scope_of(c.id) == account)
            out.push_back(c);
    return out;
}

// ---- accounts and principals -----------------------------------------------------------------

std::vector<CalendarAccount> calendar_accounts(const ostrel_jmap::client::Session& session) {
    // Views a string inside `session`. It stays unset when the session names no primary calendar
    // account, and then no account counts as personal.
    std::optional<std::string_view> primary;
    if (const auto it = session.primary_accounts.find(std::string(CALENDARS_CAPABILITY));
        it != session.primary_accounts.end())
        primary = it->second;
    std::vector<CalendarAccount> personal_accounts;
    std::vector<CalendarAccount> others;
    for (const auto& [id, account] : session.accounts) {
        const auto& capabilities = account.account_capabilities;
        if (!capabilities.contains(std::string(CALENDARS_CAPABILITY)))
            continue;
        // The primary account skips the central-collection filter below; only the other accounts
        // can be dropped by it.
        const bool personal = primary && *primary == id;
        if (!personal && ostrel_core::collections::is_central_collection(personal, account.name))
            continue;
        CalendarAccount out;
        out.id = id;
        // The personal account is owned by the logged-in user. For the others the account name is
        // used as the owner's address.
        out.owner.address = personal ? session.username : account.name;
        out.personal = personal;
        if (const auto owner = capabilities.find(std::string(PRINCIPALS_OWNER_CAPABILITY));
            owner != capabilities.end() && owner->second.is_object()) {
            const auto principal = owner->second.find("principalId");
            if (principal != owner->second.end() && principal->is_string())
                out.principal = principal->get<std::string>();
        }
        (personal ? personal_accounts : others).push_back(std::move(out));
    }
    // Puts the personal account ahead of the others, whatever order the session lists them in.
    personal_accounts.insert(personal_accounts.end(), std::make_move_iterator(others.begin()),
                             std::make_move_iterator(others.end()));
    return personal_accounts;
}

// A principal counts as an individual unless it states another type. Missing, empty or non-string
// types are let through, so a server that omits the type still yields a directory.
bool is_individual_principal(const Json& principal) {
    if (!principal.is_object())
        return true;
    const auto type = principal.find("type");
    if (type == principal.end() || !type->is_string())
        return true;
    const auto& text = type->get_ref<const std::string&>();
    return text.empty() || text == "individual";
}

// Both id and email are required, and the name must pass the personal-owner check against the
// email. The first field of the entry comes from "description", not from "name".
std::optional<DirectoryEntry> directory_entry_from_json(const Json& principal) {
    const std::string id = str_field(principal, "id");
    const std::string email = str_field(principal, "email");
    if (id.empty() || email.empty())
        return std::nullopt;
    if (!ostrel_core::collections::is_personal_owner(str_field(principal, "name"), email))
        return std::nullopt;
    return DirectoryEntry{str_field(principal, "description"), email, id};
}

std::vector<DirectoryEntry> directory_from_principals(const std::vector<Json>& principals) {
    std::vector<DirectoryEntry> out;
    for (const Json& p : principals) {
        if (!is_individual_principal(p))
            continue;
        if (auto entry = directory_entry_from_json(p))
            out.push_back(std::move(*entry));
    }
    return out;
}

// ---- busy periods ----------------------------------------------------------------------------

std::optional<time::Instant> parse_rfc3339(std::string_view text) {
    // Unlike parse_local_datetime this demands seconds and a zone, since without an offset the
    // text names no definite instant. Text that ends right after the time is refused.
    auto parsed = parse_civil_prefix(text, true);
    if (!parsed || parsed->civil.year < 0 || parsed->end >= text.size())
        return std::nullopt;
    std::string_view zone = text.substr(parsed->end);
    std::int64_t offset = 0;
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':')
            return std::nullopt;
        const auto h = digits(zone, 1, 2);
        const auto m = digits(zone, 4, 2);
        if (!h || !m || *h > 23 || *m > 59)
            return std::nullopt;
        // The offset is in seconds, positive to the east of UTC: "+02:00" gives 7200 and "-05:30"
        // gives -19800.
        offset = (*h * 60 + *m) * 60 * (zone[0] == '-' ? -1 : 1);
    }
    const auto& c = parsed->civil;
    const auto days = std::chrono::sys_days(std::chrono::year_month_day(
        std::chrono::year(c.year), std::chrono::month(c.month), std::chrono::day(c.day)));
    // The offset is subtracted because a clock east of UTC runs ahead. For
    // "2024-01-01T02:00:00+02:00" that is 19723 days * 86400 + 7200 - 7200 = 1704067200, midnight
    // UTC.
    const std::int64_t seconds = days.time_since_epoch().count() * 86400LL + c.hour * 3600LL +
                                 c.minute * 60LL + c.second - offset;
    return time::Instant{seconds, c.nanosecond};
}

namespace {

time::CivilDateTime utc_civil(const time::Instant& instant) {
    // Rounds down for times before 1970, where plain division would round toward zero and leave a
    // negative time of day. For -1 second days is -1 and rest is 86399, giving
    // 1969-12-31T23:59:59.
    const std::int64_t days =
        instant.seconds >= 0 ? instant.seconds / 86400 : -((-instant.seconds + 86399) / 86400);
    const std::int64_t rest = instant.seconds - days * 86400;
    const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
    return {static_cast<std::int16_t>(static_cast<int>(ymd.year())),
            static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
            static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day())),
            static_cast<std::uint8_t>(rest / 3600),
            static_cast<std::uint8_t>(rest % 3600 / 60),
            static_cast<std::uint8_t>(rest % 60),
            instant.nanoseconds};
}

std::optional<time::CivilDateTime> instant_in_zone(std::string_view text,
                                                   const time::TimeZone& viewer) {
    const auto instant = parse_rfc3339(text);
    if (!instant)
        return std::nullopt;
    return time::convert_zone(utc_civil(*instant), time::TimeZone::utc(), viewer);
}

} // namespace

std::optional<std::string> utc_text(const time::Instant& instant) {
    // Years 0 to 9999 only: the text has four digits for the year.
    constexpr std::int64_t first = -62167219200LL; // 0000-01-01T00:00:00Z
    constexpr std::int64_t last = 253402300799LL;  // 9999-12-31T23:59:59Z
    // Instants outside the four-digit years give nullopt. The check comes before utc_civil, whose
    // casts narrow the year to 16 bits. Nanoseconds are left out of the text.
    if (instant.seconds < first || instant.seconds > last)
        return std::nullopt;
    const auto c = utc_civil(instant);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(c.year), c.month,
                       c.day, c.hour, c.minute, c.second);
}

// Both ends must be strings that parse as RFC 3339; otherwise the whole period is dropped. The
// times returned are wall-clock times in the viewer's zone.
std::optional<model::availability::BusyPeriod> busy_period_from_json(const time::TimeZone& viewer,
                                                                     const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto start = value.find("utcStart");
    const auto end = value.find("utcEnd");
    if (start == value.end() || !start->is_string() || end == value.end() || !end->is_string())
        return std::nullopt;
    const auto from = instant_in_zone(start->get_ref<const std::string&>(), viewer);
    const auto to = instant_in_zone(end->get_ref<const std::string&>(), viewer);
    if (!from || !to)
        return std::nullopt;
    // Busy is the default, so a missing or unknown "busyStatus" still blocks the time.
    model::availability::BusyPeriod period{*from, *to, model::availability::BusyStatus::Busy};
    const std::string status = str_field(value, "busyStatus");
    if (status == "tentative")
        period.status = model::availability::BusyStatus::Tentative;
    else if (status == "unavailable")
        period.status = model::availability::BusyStatus::Unavailable;
    return period;
}

// Orders by start and then by end. Overlapping periods are not merged, and equal ones keep their
// incoming order.
void sort_busy_periods(std::vector<model::availability::BusyPeriod>& periods) {
    std::stable_sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.end < b.end;
    });
}

std::vector<model::availability::BusyPeriod> busy_periods_from_json(const std::vector<Json>& values,
                                                                    const time::TimeZone& viewer) {
    std::vector<model::availability::BusyPeriod> out;
    for (const Json& value : values)
        if (auto period = busy_period_from_json(viewer, value))
            out.push_back(*period);
    sort_busy_periods(out);
    return out;
}

std::optional<std::string> day_start_utc_text(const time::Date& date, const time::TimeZone& zone) {
    // The start of a day depends on the zone, so the date is resolved there before it is written
    // in UTC. A failed conversion, or an instant outside utc_text's range, gives nullopt.
    const auto instant = time::to_timestamp(time::CivilDateTime::at(date), zone);
    if (!instant)
        return std::nullopt;
    return utc_text(*instant);
}

// Derives busy periods from the user's own events instead of from server JSON. An event counts
// only if its calendar belongs to a personal account, it is not the excluded one, not cancelled,
// not shown as free and not declined by the user. The result follows the order of the events and
// is not sorted here.
std::vector<model::availability::BusyPeriod>
own_busy_periods(const std::vector<const model::event::Event*>& events,
                 const std::vector<CalendarAccount>& accounts, std::string_view user_address,
                 const time::Date& first, const time::Date& last, const time::TimeZone& viewer,
                 const std::optional<std::string>& exclude) {
    using model::event::ShowAs;
    std::vector<model::availability::BusyPeriod> out;
    for (const model::event::Event* event : events) {
        // The account is recovered from the calendar id's prefix, so events whose calendar id has
        // no scope are skipped.
        const auto scope = scope_of(event->calendar_id);
        if (!scope || std::none_of(accounts.begin(), accounts.end(), [&](const CalendarAccount& a) {
                return a.personal && a.id == *scope;
            }))
            continue;
        if (exclude && *exclude == event->id)
            continue;
        if (event->cancelled || event->show_as == ShowAs::Free)
            continue;
        if (event->participation_of(user_address) == model::event::ParticipationStatus::Declined)
            continue;
        // Maps by number: each ShowAs value that gets this far must be exactly one above its
        // BusyStatus counterpart. Reordering or extending either enumeration changes the statuses
        // without an error. Free must be filtered out before this point.
        const auto status = static_cast<model::availability::BusyStatus>(
            static_cast<std::uint8_t>(event->show_as) - 1);
        // A recurring event adds one period per occurrence that the expansion yields for the given
        // dates, all with the same status.
        for (const auto& occurrence : model::recurrence::expand(*event, first, last, viewer))
            out.push_back({occurrence.start, occurrence.end, status});
    }
    return out;
}

} // namespace ostrel_jmap_calendar::mapping
