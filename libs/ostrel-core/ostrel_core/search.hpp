#pragma once

// The mail search language, German and English at once: words, phrases and filters
// ("von:", "is:", "datum:" …). Parsing never fails; `narrow` resolves names and dates against a
// context, and `matches` evaluates the narrowed query against one message.

#include <cstdint>
#include <date/date.h>
#include <date/tz.h>
#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_core::search {

// Scope of a text term, also the scope byte of `matching::field_text`; other values act like
// `AllFields`.
namespace scope {
inline constexpr std::uint8_t AllFields = 0;
inline constexpr std::uint8_t Sender = 1;
inline constexpr std::uint8_t Recipients = 2;
inline constexpr std::uint8_t Subject = 3;
inline constexpr std::uint8_t AttachmentNames = 4;
} // namespace scope

// What a message is matched as. `body_text` and `attachments` are empty when the body is not at
// hand.
struct MatchTarget {
    store::Message message;
    std::string body_text;
    std::vector<store::Attachment> attachments;
};

// A proleptic Gregorian date; searches use years -9999 to 9999.
using CivilDate = date::year_month_day;

namespace date_point {
struct Today {
    bool operator==(const Today&) const = default;
};
struct Yesterday {
    bool operator==(const Yesterday&) const = default;
};
struct ThisWeek {
    bool operator==(const ThisWeek&) const = default;
};
struct LastWeek {
    bool operator==(const LastWeek&) const = default;
};
struct ThisMonth {
    bool operator==(const ThisMonth&) const = default;
};
struct LastMonth {
    bool operator==(const LastMonth&) const = default;
};
struct ThisYear {
    bool operator==(const ThisYear&) const = default;
};
struct LastYear {
    bool operator==(const LastYear&) const = default;
};
struct Day {
    CivilDate date;
    bool operator==(const Day&) const = default;
};
struct Month {
    std::int16_t year = 0;
    std::uint8_t month = 1; // 1–12
    bool operator==(const Month&) const = default;
};
struct Year {
    std::int16_t year = 0;
    bool operator==(const Year&) const = default;
};
} // namespace date_point

// First day S of a point and the first day E after it.
struct DayRange {
    CivilDate first;
    CivilDate end;
    bool operator==(const DayRange&) const = default;
};

// A day or period named in a date value.
struct DatePoint {
    std::variant<date_point::Today, date_point::Yesterday, date_point::ThisWeek,
                 date_point::LastWeek, date_point::ThisMonth, date_point::LastMonth,
                 date_point::ThisYear, date_point::LastYear, date_point::Day, date_point::Month,
                 date_point::Year>
        value;

    // `week_start`: 1 (Monday) to 7 (Sunday). A step that would leave the years -9999 to 9999
    // keeps the date it started from.
    DayRange resolve(CivilDate today, unsigned week_start) const;
    bool operator==(const DatePoint&) const = default;
};

namespace date_spec {
struct On {
    DatePoint point;
    bool operator==(const On&) const = default;
};
struct Range {
    DatePoint first;
    DatePoint last;
    bool operator==(const Range&) const = default;
};
struct After {
    DatePoint point;
    bool operator==(const After&) const = default;
};
struct Since {
    DatePoint point;
    bool operator==(const Since&) const = default;
};
struct Before {
    DatePoint point;
    bool operator==(const Before&) const = default;
};
struct Until {
    DatePoint point;
    bool operator==(const Until&) const = default;
};
} // namespace date_spec

using DateSpec = std::variant<date_spec::On, date_spec::Range, date_spec::After, date_spec::Since,
                              date_spec::Before, date_spec::Until>;

namespace term {
// `text` is the user's text, trimmed, not folded. `prefix`: the word was still being typed.
struct Text {
    std::string text;
    bool quoted = false;
    bool prefix = false;
    std::uint8_t scope = scope::AllFields;
    bool operator==(const Text&) const = default;
};
struct HasAttachment {
    bool value = true;
    bool operator==(const HasAttachment&) const = default;
};
struct Unread {
    bool value = true; // true: unread
    bool operator==(const Unread&) const = default;
};
struct Flagged {
    bool value = true;
    bool operator==(const Flagged&) const = default;
};
struct CategoryName {
    std::string text;
    bool prefix = false;
    bool operator==(const CategoryName&) const = default;
};
struct Categories {
    std::vector<std::string> values;
    bool operator==(const Categories&) const = default;
};
struct FolderName {
    std::string text;
    bool prefix = false;
    bool operator==(const FolderName&) const = default;
};
struct Folders {
    std::vector<store::FolderId> ids;
    bool operator==(const Folders&) const = default;
};
struct Date {
    DateSpec spec;
    bool operator==(const Date&) const = default;
};
struct TimeRange {
    std::optional<store::Instant> from;  // inclusive
    std::optional<store::Instant> until; // exclusive
    bool operator==(const TimeRange&) const = default;
};
} // namespace term

using Term =
    std::variant<term::Text, term::HasAttachment, term::Unread, term::Flagged, term::CategoryName,
                 term::Categories, term::FolderName, term::Folders, term::Date, term::TimeRange>;

namespace query_issue {
// A "has:" or "is:" value outside the known words.
struct UnsupportedFilter {
    std::string key;   // the prefix word as typed, without ":"
    std::string value; // trimmed
    bool operator==(const UnsupportedFilter&) const = default;
};
struct InvalidDate {
    std::string value;
    bool operator==(const InvalidDate&) const = default;
};
struct UnclosedQuote {
    bool operator==(const UnclosedQuote&) const = default;
};
} // namespace query_issue

using QueryIssue = std::variant<query_issue::UnsupportedFilter, query_issue::InvalidDate,
                                query_issue::UnclosedQuote>;

enum class Field : std::uint8_t {
    Sender,
    Recipients,
    Subject,
    Attachment,
    Has,
    Is,
    Category,
    Folder,
    Date
};

struct CategoryEntry {
    std::string value;              // the text messages carry in `categories`
    std::vector<std::string> names; // display names
    bool operator==(const CategoryEntry&) const = default;
};

struct SearchContext {
    std::vector<store::Folder> folders;
    std::vector<CategoryEntry> categories;
    const date::time_zone* zone = nullptr; // nullptr: UTC
    CivilDate today{date::year{1970}, date::month{1}, date::day{1}};
    unsigned week_start = 1; // 1 Monday … 7 Sunday
};

// The mail module's name for the same context.
using QueryContext = SearchContext;

struct SearchQuery {
    std::vector<Term> terms;        // all must hold
    std::vector<QueryIssue> issues; // parts of the text that gave no term

    // Names and dates resolved; one term out for every term in, issues copied.
    SearchQuery narrow(const SearchContext& context) const;
    // False for a query without terms.
    bool matches(const MatchTarget& target) const;
    // Text terms ignored; true for a query without other terms.
    bool matches_filters(const store::Message& message) const;

    bool operator==(const SearchQuery&) const = default;
};

SearchQuery parse_query(std::string_view text);

// The field of a prefix word, compared after folding ("Empfänger" and "empfaenger" alike).
std::optional<Field> field_for_prefix(std::string_view word);

// The given folders, no categories, the system time zone (UTC when unknown), today in that
// zone, weeks starting on Monday.
SearchContext now_local(std::vector<store::Folder> folders);

// On a folded value: "a..b", an operator (">=", "<=", "<", ">", "=") and a point, or a point.
std::optional<DateSpec> parse_date_value(std::string_view text);

// "heute", "last week", "2024-03-05", "05.03.2024", "2024-03", "03.2024", "2024" …
std::optional<DatePoint> parse_date_point(std::string_view text);

// The first day of the week holding `date`.
CivilDate week_start(unsigned week_start, CivilDate date);

// The instant at which `day` begins in `zone` (nullptr: UTC). A midnight skipped by a clock
// change gives the end of the gap; one that occurs twice, the earlier.
store::Instant start_of_day(CivilDate day, const date::time_zone* zone);

} // namespace ostrel_core::search
