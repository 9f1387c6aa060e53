/*
 * Turns civil dates, times, instants, numbers and byte sizes into text for a locale through ICU,
 * and passes typed dates and times to the parser with what it learned from that locale. Settings
 * are read from a language tag and kept per thread; from them `Formats::create` builds its ICU
 * formatters once, and `for_settings` reuses the result. Civil values become milliseconds through
 * `to_udate` as if they were UTC, and the formatters run in GMT, so no zone shift can creep in.
 * The user's zone is applied in one place, `format_timestamp`, before formatting. The date order
 * and the am/pm markers are learned by formatting sample values, so parsing follows the same
 * locale data as output.
 */
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/parse.hpp>
#include <ostrel_i18n/translator.hpp>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/uloc.h>
#include <unordered_map>

namespace ostrel_i18n {
namespace {

using namespace std::chrono_literals;
namespace text = ostrel_core::text;

constexpr std::string_view cldr_built_in = "CLDR-Daten sind einkompiliert";

// ICU warnings, such as falling back to a parent locale, are not failures and pass; an error code
// ends in `check::fail`. Call it straight after the ICU call, since ICU functions do nothing when
// handed a status that has already failed.
void require(UErrorCode status) {
    if (U_FAILURE(status))
        ostrel_core::check::fail(cldr_built_in);
}

// The locale of a BCP 47 tag, or nothing when the tag does not parse whole.
std::optional<icu::Locale> parse_locale(std::string_view tag) {
    // With an empty tag the length check below would compare 0 with 0, so it could not reject it.
    if (tag.empty())
        return std::nullopt;
    // ICU needs a terminated string, which a `string_view` does not promise.
    const std::string t(tag);
    char id[ULOC_FULLNAME_CAPACITY];
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(t.c_str(), id, sizeof id, &parsed, &status);
    // ICU stops at the first malformed subtag and still reports success, so the consumed length
    // has to equal the whole tag. This also rejects a tag with an embedded NUL, as ICU reads only
    // up to it. The unterminated-buffer code counts as a warning and needs its own test, because
    // `id` is read as a C string next.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING ||
        parsed != static_cast<int32_t>(t.size()))
        return std::nullopt;
    icu::Locale locale(id);
    if (locale.isBogus())
        return std::nullopt;
    return locale;
}

// Lets callers go on with any tag: an empty or malformed one gives English.
icu::Locale locale_or_english(std::string_view tag) {
    if (auto l = parse_locale(tag))
        return *l;
    return icu::Locale("en");
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Milliseconds of a civil date-time read as UTC; the formatters all run in UTC.
UDate to_udate(CivilDateTime t) {
    return static_cast<UDate>(t.time_since_epoch().count()) * 1000.0;
}
// A date stands for its midnight.
UDate to_udate(CivilDate d) {
    return to_udate(CivilDateTime(date::local_days(d).time_since_epoch()));
}
// A time of day falls on 1 January 1970: 13:30 gives 48,600,000 ms. The formatter it is used with
// should therefore show no date fields.
UDate to_udate(CivilTime t) {
    return (static_cast<double>(t.hour) * 3600 + static_cast<double>(t.minute) * 60) * 1000.0;
}

// A pattern formatter in UTC with a purely Gregorian calendar (no Julian dates before 1582).
std::unique_ptr<icu::SimpleDateFormat> date_format(const icu::UnicodeString& pattern,
                                                   const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    require(status);
    // The calendar takes ownership of the cloned zone. It replaces the one the formatter chose for
    // the locale, which need not be Gregorian.
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), locale, status);
    require(status);
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    require(status);
    // The formatter now owns the calendar, hence the `release`. `setTimeZone` acts on the
    // formatter's current calendar, so it belongs after this call.
    format->adoptCalendar(calendar.release());
    format->setTimeZone(*icu::TimeZone::getGMT());
    return format;
}

// Finds patterns for one locale and sends each through `date_format`, so every formatter it hands
// out has the GMT zone and the Gregorian calendar. `create` needs it only while building.
class PatternSource {
public:
    explicit PatternSource(const icu::Locale& locale) : locale_(locale) {
        UErrorCode status = U_ZERO_ERROR;
        generator_.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        require(status);
    }
    // A skeleton names the wanted fields, not their order: "MMMd" becomes "MMM d" in English and
    // "d. MMM" in German.
    std::unique_ptr<icu::SimpleDateFormat> skeleton(const char* skeleton) {
        UErrorCode status = U_ZERO_ERROR;
        const auto pattern =
            generator_->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
        require(status);
        return date_format(pattern, locale_);
    }
    // The locale's date pattern of one length.
    icu::UnicodeString style_pattern(icu::DateFormat::EStyle style) {
        // ICU returns the base class, but the pattern text can only be read from a
        // `SimpleDateFormat`. The cast also gives null for a null `df`, so both failures end in
        // the same check.
        std::unique_ptr<icu::DateFormat> df(icu::DateFormat::createDateInstance(style, locale_));
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(df.get());
        if (!simple)
            ostrel_core::check::fail(cldr_built_in);
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        return pattern;
    }
    std::unique_ptr<icu::SimpleDateFormat> style(icu::DateFormat::EStyle style) {
        return date_format(style_pattern(style), locale_);
    }
    // The short date with the year in full ("dd.MM.yy" becomes "dd.MM.y").
    std::unique_ptr<icu::SimpleDateFormat> short_date_full_year() {
        auto pattern = style_pattern(icu::DateFormat::kShort);
        pattern.findAndReplace(u"yy", u"y");
        return date_format(pattern, locale_);
    }
    // The short date and the time joined the locale's way ("{1}, {0}").
    std::unique_ptr<icu::SimpleDateFormat> short_date_time(const char* time_skeleton) {
        UErrorCode status = U_ZERO_ERROR;
        const auto time =
            generator_->getBestPattern(icu::UnicodeString::fromUTF8(time_skeleton), status);
        require(status);
        icu::UnicodeString pattern = generator_->getDateTimeFormat(UDAT_SHORT, status);
        require(status);
        // The date part is the unchanged short pattern, so unlike `short_date_full_year` it keeps
        // a two-digit year where the locale writes one.
        pattern.findAndReplace(u"{1}", style_pattern(icu::DateFormat::kShort));
        pattern.findAndReplace(u"{0}", time);
        return date_format(pattern, locale_);
    }

private:
    icu::Locale locale_;
    std::unique_ptr<icu::DateTimePatternGenerator> generator_;
};

std::string format_with(const icu::SimpleDateFormat& f, UDate at) {
    icu::UnicodeString out;
    f.format(at, out);
    return utf8(out);
}

// Formats a full hour and keeps only its letters in lower case, so "1:00 PM" for hour 13 comes
// down to "pm". A locale whose 12-hour text has no letters gives an empty marker.
std::string day_period_marker(const icu::SimpleDateFormat& twelve_hour, int hour) {
    const auto text = format_with(twelve_hour, hour * 3600.0 * 1000.0);
    return text::to_lower(parse::letters_only(text));
}

std::array<std::string, 7> weekday_names_for_pattern(const icu::Locale& locale,
                                                     const char* pattern) {
    const auto format = date_format(icu::UnicodeString::fromUTF8(pattern), locale);
    std::array<std::string, 7> names;
    for (unsigned i = 0; i < 7; ++i) {
        // 1 January 2024 was a Monday, so index 0 is Monday and index 6 is Sunday.
        auto name = format_with(
            *format, to_udate(CivilDate{date::year{2024}, date::January, date::day{1 + i}}));
        // Abbreviations may end in a dot; "Mo." becomes "Mo", which also matters for the length
        // check in `create`.
        while (!name.empty() && name.back() == '.')
            name.pop_back();
        names[i] = std::move(name);
    }
    return names;
}

std::uint8_t iso_weekday(date::sys_days d) {
    return static_cast<std::uint8_t>(date::weekday(d).iso_encoding());
}

// The last day on or before `d` that is weekday `first` (1 Monday … 7 Sunday).
date::sys_days week_start(date::sys_days d, unsigned first) {
    const unsigned wd = iso_weekday(d);
    // The added 7 keeps the unsigned difference from wrapping below zero. For a Wednesday (3) with
    // weeks starting on Sunday (7), (3 + 7 - 7) % 7 steps back 3 days.
    return d - date::days((wd + 7 - first) % 7);
}

} // namespace

// --- time zones -------------------------------------------------------------------------

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    // `locate_zone` reports an unknown name by throwing; callers get an empty optional instead.
    try {
        return TimeZone(date::locate_zone(name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TimeZone TimeZone::system() {
    try {
        return TimeZone(date::current_zone());
    } catch (const std::exception&) {
        return unknown();
    }
}

// Only a zone from the time zone database has a name; fixed offsets and the remaining kind give
// nothing, and `zone_city` relies on that.
std::optional<std::string_view> TimeZone::name() const {
    if (const auto* z = std::get_if<Named>(&value_))
        return (*z)->name();
    return std::nullopt;
}

// A database zone applies the offset valid at that instant, daylight saving included. A fixed
// offset is simply added, and anything else leaves the UTC reading as the local time.
CivilDateTime TimeZone::to_local(date::sys_seconds instant) const {
    if (const auto* z = std::get_if<Named>(&value_))
        return (*z)->to_local(instant);
    if (const auto* f = std::get_if<FixedOffset>(&value_))
        return CivilDateTime((instant + f->offset).time_since_epoch());
    return CivilDateTime(instant.time_since_epoch());
}

// --- free helpers -----------------------------------------------------------------------

namespace format {

// The width is a minimum: March prints as "03" with width 2 and "3" with width 1, while day 12
// keeps both digits at either width.
std::string render_date_pattern(const std::vector<DatePatternPiece>& pieces, CivilDate date) {
    std::string out;
    for (const auto& piece : pieces) {
        if (const auto* literal = std::get_if<std::string>(&piece.value)) {
            out += *literal;
            continue;
        }
        const auto& f = std::get<DatePatternPiece::Field>(piece.value);
        switch (f.field) {
        case DateField::Day:
            out += fmt::format("{:0{}}", static_cast<unsigned>(date.day()), f.width);
            break;
        case DateField::Month:
            out += fmt::format("{:0{}}", static_cast<unsigned>(date.month()), f.width);
            break;
        case DateField::Year: {
            const int y = static_cast<int>(date.year());
            // `%` keeps the sign in C++, so the second step makes years before 0 positive: -5
            // gives 95, and 2024 gives 24. Any width other than 2 prints at least four digits, so
            // 987 becomes "0987".
            if (f.width == 2)
                out += fmt::format("{:02}", ((y % 100) + 100) % 100);
            else
                out += fmt::format("{:04}", y);
            break;
        }
        }
    }
    return out;
}

RelativeDay relative_day(CivilDate date, CivilDate today) {
    if (date == today)
        return RelativeDay::Today;
    // Going through a day count carries over month and year ends: for 1 March 2024, yesterday is
    // 29 February. The `ok` tests below drop a neighbour that would lie outside the supported
    // years.
    const date::sys_days t(today);
    const CivilDate yesterday(t - date::days(1));
    const CivilDate tomorrow(t + date::days(1));
    if (yesterday.ok() && date == yesterday)
        return RelativeDay::Yesterday;
    if (tomorrow.ok() && date == tomorrow)
        return RelativeDay::Tomorrow;
    return RelativeDay::Other;
}

// Asks the locale by example: "j" stands for its preferred hour form, and 13:00 formatted that way
// contains "13" only on a 24-hour clock, while "1:00 PM" does not. If the pattern cannot be
// obtained the answer is 24-hour, without going through `require`.
bool uses_24_hour_clock(std::string_view locale_tag) {
    const icu::Locale locale = locale_or_english(locale_tag);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return true;
    const auto pattern = generator->getBestPattern(u"jmm", status);
    if (U_FAILURE(status))
        return true;
    const auto format = date_format(pattern, locale);
    return parse::ascii_digits(format_with(*format, 13 * 3600.0 * 1000.0)).find("13") !=
           std::string::npos;
}

} // namespace format

// --- settings ---------------------------------------------------------------------------

namespace {

FormatSettings read_locale_settings(std::string_view tag) {
    const icu::Locale locale = locale_or_english(tag);
    FormatSettings s;
    // The tag is stored as given, even when it did not parse and the other values come from
    // English.
    s.locale = std::string(tag);
    std::optional<unsigned> first;
    // Indexed by ISO weekday, 1 Monday to 7 Sunday; slot 0 is unused. Saturday and Sunday stand
    // unless the locale's own days can all be read.
    std::array<bool, 8> weekend{};
    weekend[6] = weekend[7] = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_SUCCESS(status)) {
        const auto day = calendar->getFirstDayOfWeek(status);
        // ICU counts from Sunday = 1, so Monday, its 2, becomes 1 and Sunday has to be mapped to 7
        // by hand.
        if (U_SUCCESS(status))
            first = day == UCAL_SUNDAY ? 7u : static_cast<unsigned>(day) - 1;
        std::array<bool, 8> read{};
        bool ok = true;
        for (int d = UCAL_SUNDAY; d <= UCAL_SATURDAY; ++d) {
            const auto type =
                calendar->getDayOfWeekType(static_cast<UCalendarDaysOfWeek>(d), status);
            ok = ok && U_SUCCESS(status);
            // Whatever is not a plain weekday counts as weekend, including days on which the
            // weekend only begins or ends.
            read[d == UCAL_SUNDAY ? 7 : d - 1] = type != UCAL_WEEKDAY;
        }
        // The locale's weekend is taken whole or not at all, so one failed day cannot leave a
        // mixture of read and default values.
        if (ok)
            weekend = read;
    }
    s.first_weekday = static_cast<std::uint8_t>(first.value_or(1));
    for (unsigned i = 0; i < 7; ++i) {
        // Walks the week from its first day, so `work_days` comes out in week order. With the
        // first day 6 and a weekend of 5 and 6, the list is 7, 1, 2, 3, 4.
        const unsigned day = (s.first_weekday - 1 + i) % 7 + 1;
        if (!weekend[day])
            s.work_days.push_back(static_cast<std::uint8_t>(day));
    }
    // Selects the numbering in `week_number`: a known first day other than Monday means week 1
    // holds 1 January. Monday, or a first day that could not be read, means ISO weeks.
    s.week_one_contains_jan1 = first && *first != 1;
    s.hour24 = format::uses_24_hour_clock(tag);
    return s;
}

} // namespace

FormatSettings FormatSettings::from_locale_tag(std::string_view tag) {
    // Reading the locale's calendar and clock takes ICU a fraction of a millisecond, and list
    // rows ask for every date text; the answer per tag never changes within a process.
    thread_local std::unordered_map<std::string, FormatSettings> known;
    constexpr std::size_t kMostTags = 64;
    if (auto it = known.find(std::string(tag)); it != known.end())
        return it->second;
    // The 65th distinct tag empties the whole map, which bounds its size. Callers receive copies,
    // so nothing they hold is lost.
    if (known.size() >= kMostTags)
        known.clear();
    return known.emplace(std::string(tag), read_locale_settings(tag)).first->second;
}

FormatSettings FormatSettings::system() {
    return from_locale_tag(system_language()).with_time_zone(TimeZone::system());
}

FormatSettings FormatSettings::with_time_zone(TimeZone zone) const {
    FormatSettings s = *this;
    s.time_zone = zone;
    return s;
}

// Expects ISO numbers, 1 Monday to 7 Sunday, as `read_locale_settings` stores them.
bool FormatSettings::is_work_day(std::uint8_t weekday) const {
    return std::find(work_days.begin(), work_days.end(), weekday) != work_days.end();
}

// --- the formats set ----------------------------------------------------------------------

struct Formats::Impl {
    FormatSettings settings;
    // The requested locale, or English, with the calendar keyword forced to Gregorian.
    icu::Locale locale;
    std::unique_ptr<icu::SimpleDateFormat> standard_date, date_with_month_name, long_date,
        date_time, month_day, month_day_long, weekday_heading, month_year, month, weekday,
        weekday_short, time;
    std::unique_ptr<icu::TimeZoneNames> zone_names; // may be missing
    // Starts with Monday at index 0, trailing dots removed.
    std::array<std::string, 7> weekday_min;
    // Lower-case letters only, and filled in even when the settings ask for a 24-hour clock.
    std::string am_marker;
    std::string pm_marker;
    // Set only when the settings carry a date pattern that parses; otherwise `format_date` uses
    // `standard_date`.
    std::optional<std::vector<format::DatePatternPiece>> pattern;
    icu::number::LocalizedNumberFormatter decimal;
    // Sizes group only from five digits on, so a count below 1024 reads "1023".
    icu::number::LocalizedNumberFormatter size_decimal;
    // The day, month and year order for reading typed dates: that of `pattern` when there is one,
    // else that of the locale's short date.
    format::DateOrder order = format::default_date_order;
};

Formats::Formats(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Formats::~Formats() = default;

std::shared_ptr<const Formats> Formats::create(const FormatSettings& settings) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    icu::Locale locale = locale_or_english(settings.locale);
    UErrorCode status = U_ZERO_ERROR;
    // This must come before any pattern is looked up. `date_format` swaps only the calendar, so a
    // Thai locale would otherwise supply patterns meant for the Buddhist calendar. A calendar
    // named in the tag itself is overridden too.
    locale.setUnicodeKeywordValue("ca", "gregory", status);
    require(status);
    impl->locale = locale;

    PatternSource source(locale);
    // The clock comes from the settings, not the locale, so a user's choice holds. "H" counts 0 to
    // 23, "h" counts 1 to 12 and brings the am/pm marker.
    const char* const hour = settings.hour24 ? "Hmm" : "hmm";
    const auto reference_date = source.style(icu::DateFormat::kShort);
    impl->standard_date = source.short_date_full_year();
    impl->date_with_month_name = source.style(icu::DateFormat::kLong);
    impl->long_date = source.style(icu::DateFormat::kFull);
    impl->date_time = source.short_date_time(hour);
    impl->month_day = source.skeleton("MMMd");
    impl->month_day_long = source.skeleton("MMMMd");
    impl->weekday_heading = source.skeleton("MMMEd");
    impl->month_year = source.skeleton("yMMMM");
    impl->month = source.skeleton("MMMM");
    impl->weekday = source.skeleton("EEEE");
    impl->weekday_short = source.skeleton("E");
    impl->time = source.skeleton(hour);

    status = U_ZERO_ERROR;
    impl->zone_names.reset(icu::TimeZoneNames::createInstance(locale, status));
    // Missing zone names are tolerated, unlike the failures above: only `zone_city` uses them, and
    // it then returns nothing.
    if (U_FAILURE(status))
        impl->zone_names.reset();

    // Built regardless of `hour24`, so `parse_time` has both markers to pass on whichever clock is
    // displayed.
    const auto twelve_hour = source.skeleton("hmm");
    impl->am_marker = day_period_marker(*twelve_hour, 1);
    impl->pm_marker = day_period_marker(*twelve_hour, 13);

    // In 22 November 2006 the day, month and year are all different numbers, even with a two-digit
    // year (22, 11, 06), so their places in the text show the order.
    impl->order = parse::learn_date_order(format_with(
        *reference_date, to_udate(CivilDate{date::year{2006}, date::November, date::day{22}})));
    // A pattern that does not parse is dropped, and the order learned from the locale stays.
    if (settings.date_pattern) {
        impl->pattern = parse::parse_date_pattern(*settings.date_pattern);
        if (impl->pattern)
            impl->order = parse::pattern_order(*impl->pattern);
    }

    impl->weekday_min = weekday_names_for_pattern(locale, "cccccc");
    const bool short_enough =
        std::all_of(impl->weekday_min.begin(), impl->weekday_min.end(),
                    [](const std::string& n) { return text::char_count(n) <= 2; });
    // One name longer than two characters replaces all seven with the narrow forms, so the two
    // styles never mix in a calendar header. If any narrow name is empty, the longer set stays.
    if (!short_enough) {
        auto narrow = weekday_names_for_pattern(locale, "ccccc");
        if (std::none_of(narrow.begin(), narrow.end(),
                         [](const std::string& n) { return n.empty(); }))
            impl->weekday_min = std::move(narrow);
    }

    impl->decimal = icu::number::NumberFormatter::withLocale(locale);
    impl->size_decimal = impl->decimal.grouping(UNUM_GROUPING_MIN2);
    return std::shared_ptr<const Formats>(new Formats(std::move(impl)));
}

// Returns a shared set from a per-thread cache, so no lock is needed. Whoever holds an older set
// keeps it alive after its slot is replaced.
std::shared_ptr<const Formats> Formats::for_settings(const FormatSettings& settings) {
    thread_local std::unordered_map<std::string, std::shared_ptr<const Formats>> cache;
    std::string key = settings.locale + "|" + (settings.hour24 ? "true" : "false") + "|" +
                      settings.date_pattern.value_or("");
    auto& slot = cache[std::move(key)];
    // The key covers only locale, clock and date pattern. Settings that differ elsewhere, for
    // example only in the time zone, land in the same slot, and this comparison makes sure they
    // get a set built for them.
    if (!slot || slot->settings() != settings)
        slot = create(settings);
    return slot;
}

const FormatSettings& Formats::settings() const {
    return impl_->settings;
}

// The user's own pattern takes precedence over the locale's short date.
std::string Formats::format_date(CivilDate date) const {
    if (impl_->pattern)
        return format::render_date_pattern(*impl_->pattern, date);
    return format_with(*impl_->standard_date, to_udate(date));
}

std::string Formats::format_date_with_month_name(CivilDate date) const {
    return format_with(*impl_->date_with_month_name, to_udate(date));
}

std::string Formats::format_date_long(CivilDate date) const {
    return format_with(*impl_->long_date, to_udate(date));
}

std::string Formats::format_date_medium(CivilDate date) const {
    return format_with(*impl_->weekday_heading, to_udate(date));
}

std::string Formats::format_month_day(CivilDate date) const {
    return format_with(*impl_->month_day, to_udate(date));
}

std::string Formats::format_date_range(CivilDate first, CivilDate last) const {
    if (first == last)
        return format_date_with_month_name(first);
    // Within one month both full texts go to `merge_range`, which joins them into one.
    if (first.year() == last.year() && first.month() == last.month())
        return parse::merge_range(format_date_with_month_name(first),
                                  format_date_with_month_name(last));
    // The years match, so only the second date shows one: "January 28 – February 3, 2024" in US
    // English. Across years both dates are written in full. The dates are printed in the order
    // given.
    if (first.year() == last.year())
        return format_with(*impl_->month_day_long, to_udate(first)) + " \u2013 " +
               format_date_with_month_name(last);
    return format_date_with_month_name(first) + " \u2013 " + format_date_with_month_name(last);
}

std::string Formats::month_name(std::int8_t month) const {
    // Months outside 1 to 12 are clamped, so 0 reads as January and 13 as December. The year and
    // day only complete the date and are not shown.
    const auto m = static_cast<unsigned>(std::clamp<int>(month, 1, 12));
    return format_with(*impl_->month,
                       to_udate(CivilDate{date::year{2024}, date::month{m}, date::day{1}}));
}

std::string Formats::month_year(std::int16_t year, std::int8_t month) const {
    auto m = static_cast<unsigned>(std::clamp<int>(month, 1, 12));
    int y = year;
    // For a year beyond four digits, both year and month are replaced, and the text reads November
    // 2006.
    if (y < -9999 || y > 9999) {
        y = 2006;
        m = 11;
    }
    return format_with(*impl_->month_year,
                       to_udate(CivilDate{date::year{y}, date::month{m}, date::day{1}}));
}

namespace {
// 1 January 2024 was a Monday, so the weekday's number is also its day of the month. This relies
// on `Weekday` running from 1 for Monday to 7 for Sunday.
CivilDate in_first_week_of_2024(Weekday day) {
    return CivilDate{date::year{2024}, date::January, date::day{static_cast<unsigned>(day)}};
}
} // namespace

std::string Formats::weekday_name(Weekday day) const {
    return format_with(*impl_->weekday, to_udate(in_first_week_of_2024(day)));
}

std::string Formats::weekday_short(Weekday day) const {
    return format_with(*impl_->weekday_short, to_udate(in_first_week_of_2024(day)));
}

std::string Formats::weekday_min(Weekday day) const {
    // The array starts at 0 for Monday; `at` throws for a value outside 1 to 7.
    return impl_->weekday_min.at(static_cast<std::size_t>(day) - 1);
}

std::uint8_t Formats::week_number(CivilDate date) const {
    const date::sys_days d(date);
    if (!impl_->settings.week_one_contains_jan1) {
        // In ISO numbering a week belongs to the year of its Thursday, and week 1 is the one with
        // 4 January. For 30 December 2024 the Thursday is 2 January 2025, 3 days after the Monday
        // of week 1, which gives 3 / 7 + 1 = 1. Weeks start on Monday here whatever
        // `first_weekday` says.
        const auto thursday = week_start(d, 1) + date::days(3);
        const date::year y = CivilDate(thursday).year();
        const date::sys_days jan4(y / date::January / 4);
        const auto monday = week_start(jan4, 1);
        return static_cast<std::uint8_t>((thursday - monday).count() / 7 + 1);
    }
    const unsigned first = impl_->settings.first_weekday;
    if (date.month() == date::January && date.day() == date::day{1})
        return 1;
    const auto start = week_start(d, first);
    const date::sys_days next_jan1((date.year() + date::years(1)) / date::January / 1);
    // The last days of December already belong to week 1 when their week reaches the next 1
    // January. With weeks from Sunday, 30 December 2024 lies in the week from the 29th and gets 1,
    // not 53.
    if (next_jan1 >= start && next_jan1 <= start + date::days(6))
        return 1;
    // Counts from the start of the week holding 1 January, which may lie in the old year. With
    // weeks from Sunday, 7 January 2024 is 7 days after 31 December 2023 and so falls in week 2.
    const auto s = week_start(date::sys_days(date.year() / date::January / 1), first);
    return static_cast<std::uint8_t>((d - s).count() / 7 + 1);
}

std::string Formats::format_time(CivilTime time) const {
    return format_with(*impl_->time, to_udate(time));
}

std::string Formats::format_minutes(std::int64_t minutes) const {
    // Wraps into one day. The remainder keeps the sign of `minutes`, so -30 becomes 1410 and shows
    // 23:30, while 1500 becomes 60 and shows 01:00.
    std::int64_t m = minutes % 1440;
    if (m < 0)
        m += 1440;
    return format_time(
        CivilTime{static_cast<std::uint8_t>(m / 60), static_cast<std::uint8_t>(m % 60)});
}

// Takes a time that is already local; no zone is applied.
std::string Formats::format_date_time(CivilDateTime at) const {
    return format_with(*impl_->date_time, to_udate(at));
}

std::string Formats::format_timestamp(std::int64_t seconds, std::int64_t nanoseconds) const {
    // Rounds down to the whole second before it: 5 seconds and -1 nanosecond lie within second 4.
    // Positive nanoseconds are just dropped.
    if (nanoseconds < 0)
        --seconds;
    const date::sys_seconds instant{std::chrono::seconds(seconds)};
    return format_date_time(impl_->settings.time_zone.to_local(instant));
}

std::optional<std::string> Formats::zone_city(const TimeZone& zone) const {
    // Fixed offsets have no name, and the UTC and unknown zones stand for no city.
    const auto name = zone.name();
    if (!name || *name == "UTC" || *name == "Etc/UTC" || *name == "Etc/Unknown" ||
        !impl_->zone_names)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    // City names are looked up by canonical ID, so an alias such as "US/Eastern" is first resolved
    // to "America/New_York".
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(std::string(*name)), canonical,
                                  status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString city;
    impl_->zone_names->getExemplarLocationName(canonical, city);
    const auto out = std::string(text::trim(utf8(city)));
    if (out.empty())
        return std::nullopt;
    return out;
}

std::string Formats::format_integer(std::int64_t value) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = impl_->decimal.formatInt(value, status);
    require(status);
    return utf8(formatted.toString(status));
}

namespace {

std::string decimal_text(const icu::number::LocalizedNumberFormatter& decimal, double value,
                         std::uint8_t fraction_digits) {
    const int digits = std::min<int>(fraction_digits, 9);
    const double scaled = std::round(value * std::pow(10.0, digits)); // half away from zero
    // Catches NaN and infinity, and also a finite value that overflows when scaled. The result is
    // a plain "0" without decimals, and the recursion ends there because 0 is finite.
    if (!std::isfinite(scaled))
        return decimal_text(decimal, 0, 0);
    std::int64_t n;
    // Converting a double outside the 64-bit range is undefined, so it is clamped first. The bound
    // is 2^63, itself one more than the largest value, hence `>=`.
    if (scaled >= 9.2233720368547758e18)
        n = std::numeric_limits<std::int64_t>::max();
    else if (scaled <= -9.2233720368547758e18)
        n = std::numeric_limits<std::int64_t>::min();
    else
        n = static_cast<std::int64_t>(scaled);
    // The sign is taken after rounding, so -0.4 without decimals reads "0", not "-0".
    const bool negative = n < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude
    // does not fit the signed type.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string number = std::to_string(magnitude);
    if (digits > 0) {
        // Pads until one digit stands before the point: 5 with two decimals becomes "005" and then
        // "0.05".
        while (number.size() <= static_cast<std::size_t>(digits))
            number.insert(number.begin(), '0');
        number.insert(number.end() - digits, '.');
    }
    if (negative)
        number.insert(number.begin(), '-');
    UErrorCode status = U_ZERO_ERROR;
    // A fixed fraction keeps trailing zeros, so 3 with two digits shows both of them. The string
    // already has that many decimals, so nothing is rounded again.
    const auto formatted = decimal.precision(icu::number::Precision::fixedFraction(digits))
                               .formatDecimal(number.c_str(), status);
    require(status);
    return utf8(formatted.toString(status));
}

} // namespace

std::string Formats::format_decimal(double value, std::uint8_t fraction_digits) const {
    return decimal_text(impl_->decimal, value, fraction_digits);
}

// Steps are of 1024. Bytes and KB are shown whole, so 1536 bytes read "2 KB"; from MB on there is
// one decimal. The no-break space keeps number and unit on one line.
std::string Formats::format_size(std::uint64_t bytes) const {
    constexpr std::string_view nbsp = "\u00A0";
    if (bytes < 1024)
        return decimal_text(impl_->size_decimal, static_cast<double>(bytes), 0) +
               std::string(nbsp) + "B";
    double v = static_cast<double>(bytes) / 1024.0;
    if (v < 1024)
        return decimal_text(impl_->size_decimal, v, 0) + std::string(nbsp) + "KB";
    static constexpr const char* units[] = {"MB", "GB", "TB"};
    std::size_t unit = 0;
    v /= 1024.0;
    // Stops at TB, the last unit, so larger sizes simply show a bigger number of TB.
    while (v >= 1024 && unit < 2) {
        v /= 1024.0;
        ++unit;
    }
    return decimal_text(impl_->size_decimal, v, 1) + std::string(nbsp) + units[unit];
}

// Uses the order of the active pattern or locale, so a date is read in the order `format_date`
// writes it.
std::optional<CivilDate> Formats::parse_date(std::string_view text, CivilDate reference) const {
    return parse::parse_date_text(text, impl_->order, reference);
}

// Both markers are passed along even when the settings use a 24-hour clock.
std::optional<CivilTime> Formats::parse_time(std::string_view text) const {
    return parse::parse_time_text(text, impl_->am_marker, impl_->pm_marker);
}

format::DateOrder Formats::date_order() const {
    return impl_->order;
}
const std::string& Formats::am_marker() const {
    return impl_->am_marker;
}
const std::string& Formats::pm_marker() const {
    return impl_->pm_marker;
}

} // namespace ostrel_i18n
