/*
 * Pins the exact results of the helpers that write, find and remove a meeting link in plain text,
 * HTML and a location, and of those that parse links, check meeting times, cut series ends, hash
 * with SipHash and form UUIDs. Nearly all tests pass fixed input to a free function and compare
 * the whole result, so a change in one trimmed space shows up. Removing HTML paragraphs and
 * reading the SipHash message are also compared with slower, plainer forms written here, over many
 * generated inputs. Wall-clock values come from at() and UTC instants from utc(), which keeps the
 * time cases easy to recompute by hand.
 */
#include <bit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/meeting.hpp>
#include <ostrel_core/siphash.hpp>
#include <ostrel_core/time.hpp>
#include <ostrel_core/uuid.hpp>
#include <ostrel_core/worktime.hpp>
#include <regex>
#include <set>
#include <thread>

using namespace ostrel_core::meeting;
using ostrel_core::store::Instant;
using namespace date::literals;

namespace {
// Holds "velkMeet-Besprechung", as the label_line case below shows. Tests spell the label out by
// hand where its upper and lower case matter.
const std::string L(label);
const std::string kLink = "https://meet.example.org/r/abc";

// Gives a wall-clock time without a zone. The zone goes to the checked function as a separate
// argument, so one value can stand for different instants.
CivilDateTime at(date::year_month_day d, int h, int m = 0, int s = 0) {
    return date::local_days{d} + std::chrono::hours{h} + std::chrono::minutes{m} +
           std::chrono::seconds{s};
}

// Counts whole seconds since 1970 in UTC and leaves the nanoseconds at 0. For example, 2 January
// 1970 at 01:00 gives 86400 + 3600 = 90000.
Instant utc(date::year_month_day d, int h = 0, int m = 0) {
    const auto t = date::sys_days{d} + std::chrono::hours{h} + std::chrono::minutes{m};
    return {std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(), 0};
}
} // namespace

TEST(MeetingTexts, Building) {
    // Each special character is escaped once: "<" must give "&lt;" and not "&amp;lt;", so an
    // ampersand made by escaping may not be escaped again. The single quote stays as it is.
    EXPECT_EQ(escape_html("a&b<c>\"d'e"), "a&amp;b&lt;c&gt;&quot;d'e");
    EXPECT_EQ(label_line(L, kLink), "velkMeet-Besprechung: " + kLink);
    // The address appears twice, as the link target and as the visible text, and both copies need
    // their "&" escaped, as does the label.
    EXPECT_EQ(
        meeting_link_html("A&B", "https://x.org/?a=1&b=2"),
        "<p>A&amp;B: <a href=\"https://x.org/?a=1&amp;b=2\">https://x.org/?a=1&amp;b=2</a></p>");
}

TEST(MeetingTexts, IsMeetingLabel) {
    // Surrounding whitespace and letter case do not count, and the short form "velkmeet" is
    // accepted as well as the full label.
    EXPECT_TRUE(is_meeting_label("  VELKMEET-BESPRECHUNG \t"));
    EXPECT_TRUE(is_meeting_label("velkmeet"));
    // The whole trimmed text has to be a label. A space in place of the hyphen, or a value after
    // the label, makes it something else.
    EXPECT_FALSE(is_meeting_label("velkMeet Besprechung"));
    EXPECT_FALSE(is_meeting_label("velkMeet-Besprechung: x"));
}

TEST(MeetingTexts, LabelValue) {
    // A line yields a value if, once trimmed, it starts with the label in its exact case, then a
    // colon, then whitespace, then an https address without inner spaces. A no-break space (C2 A0)
    // serves as the whitespace after the colon, but between label and colon it breaks the match.
    // "https:/" has 7 bytes and is one short of the accepted minimum.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {L + ": " + kLink, kLink},
        {"  " + L + ":\t  " + kLink + "  ", kLink},
        {L + ":" + kLink, std::nullopt},
        {L + ": http://meet.example.org/r", std::nullopt},
        {L + ": https://meet.example.org/a b", std::nullopt},
        {L + ":", std::nullopt},
        {L + ": ", std::nullopt},
        {L, std::nullopt},
        {L + ": https://", "https://"}, // 8 bytes are enough
        {L + ": https:/", std::nullopt},
        {L + "\xC2\xA0: " + kLink, std::nullopt},
        {L + ":\xC2\xA0" + kLink, kLink},
        {"velkmeet-besprechung: " + kLink, std::nullopt},
        {L + " - " + kLink, std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(label_value(line, L), expected) << line;
    }
    // The line ends in CR LF, and the carriage return must not become part of the address.
    EXPECT_EQ(find_label_value("Agenda\r\n" + L + ": " + kLink + "\r\nEnd", L), kLink);
    EXPECT_EQ(find_label_value("Agenda\n" + L + ":x\n", L), std::nullopt);
}

TEST(MeetingTexts, WithLine) {
    const std::string line = label_line(L, kLink);
    // Trailing whitespace of the text is dropped first, so exactly one blank line separates it
    // from the added line.
    EXPECT_EQ(with_line("Agenda  \n\n", line), "Agenda\n\n" + line);
    // A line that is already there, even indented or followed by spaces, leaves the text untouched
    // to the byte. Adding the same line again therefore changes nothing.
    const std::string has = "Agenda\n   " + line + "  \nmore";
    EXPECT_EQ(with_line(has, line), has);
    EXPECT_EQ(with_line("", line), line);
    // Text of whitespace alone counts as empty, so no blank line is put before the added one.
    EXPECT_EQ(with_line(" \n\t ", line), line);
}

TEST(MeetingTexts, HtmlDescription) {
    const std::string p = meeting_link_html(L, kLink);
    // The line break and spaces after the last paragraph go before the new one is appended.
    EXPECT_EQ(add_meeting_to_description("<p>Hi</p>\n  ", L, kLink), "<p>Hi</p>" + p);
    // The same paragraph anywhere in the description, not just at its end, prevents a second one.
    EXPECT_EQ(add_meeting_to_description("<p>Hi</p>" + p + "<p>x</p>", L, kLink),
              "<p>Hi</p>" + p + "<p>x</p>");

    const std::string two = "<p>A</p>" + p + "<p>B</p>" +
                            meeting_link_html(L, "https://meet.example.org/r/other") + "\n";
    // Both paragraphs go although their addresses differ, because the label and the https start
    // decide, not the particular link. The line break at the end goes too.
    EXPECT_EQ(strip_meeting_html(two, L), "<p>A</p><p>B</p>");
    // A paragraph with the same label but an http address is not taken for a meeting paragraph.
    const std::string http = "<p>A</p>" + meeting_link_html(L, "http://meet.example.org/r");
    EXPECT_EQ(strip_meeting_html(http, L), http);
    // Without a closing </p> there is no known end of the paragraph, so nothing is cut, rather
    // than everything up to the end of the text.
    const std::string open = "<p>A</p><p>" + L + ": <a href=\"https://m.org/x\">x</a>";
    EXPECT_EQ(strip_meeting_html(open, L), open);
}

// Removing the first meeting paragraph and searching the text again from its start, as often as
// one is found: what the removal must give, also where a removal joins a new paragraph start.
std::string strip_by_searching_again(std::string html, const std::string& prefix) {
    // Each pass erases at least the prefix and the closing tag, so the text shrinks until no
    // complete paragraph is left and the loop ends.
    for (;;) {
        const auto start = html.find(prefix);
        // The closing tag is looked for from the paragraph start on, so an earlier </p> cannot be
        // picked. A missing start is passed on as npos, which lets one test below cover both
        // failures.
        const auto close = start == std::string::npos ? start : html.find("</p>", start);
        if (close == std::string::npos) {
            break;
        }
        // The 4 is the length of "</p>". With start 8 and close 60 this erases 56 characters,
        // positions 8 to 63.
        html.erase(start, close + 4 - start);
    }
    // This runs even if no paragraph was removed, so the function compared with it has to trim
    // such endings as well.
    while (!html.empty() && (html.back() == ' ' || html.back() == '\n')) {
        html.pop_back();
    }
    return html;
}

TEST(MeetingTexts, HtmlRemovalAgreesWithSearchingAgain) {
    // The same start that meeting_link_html writes for L, which has no characters to escape.
    const std::string prefix = "<p>" + L + ": <a href=\"https://";
    // The fragments are cut so that random joins build starts and ends from parts: "<" followed by
    // "/p>" closes a paragraph, and "<p>", L and the https link start together open one. The http
    // piece gives near misses.
    const std::vector<std::string> pieces = {meeting_link_html(L, kLink),
                                             "<p>",
                                             L,
                                             ": <a href=\"https://",
                                             "</p>",
                                             "x",
                                             "<p>" + L,
                                             ": <a href=\"http://",
                                             "\n",
                                             "<",
                                             "/p>",
                                             "https://"};
    // With a fixed seed the 3000 texts are the same on each run, so a failure can be repeated.
    std::uint32_t state = 5;
    // The arithmetic is unsigned, so the product may wrap at 32 bits, which is well defined and is
    // part of the generator.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        // Takes 0 to 11 pieces, so the empty text is covered too.
        for (std::uint32_t n = next() % 12; n > 0; --n) {
            // Multiplier and increment are both odd, so the lowest bit of the state merely
            // alternates. Shifting by 8 picks the piece from bits that repeat less quickly.
            html += pieces[(next() >> 8) % pieces.size()];
        }
        ASSERT_EQ(strip_meeting_html(html, L), strip_by_searching_again(html, prefix)) << html;
    }
    // A paragraph start split by a removed paragraph is a paragraph once joined.
    const std::string p = meeting_link_html(L, kLink);
    // The first hit is at offset 3. Once it is cut, the leading "<p>" meets the label and forms a
    // new start at offset 0, and cutting that leaves "!".
    EXPECT_EQ(strip_meeting_html("<p>" + p + L + ": <a href=\"https://m.org/x\">x</a></p>!", L),
              "!");
}

TEST(MeetingTexts, StripLines) {
    const std::string text =
        "Agenda\r\n" + L + ": " + kLink + "\n  Notes  \n" + L + ": " + "https://other.org/y\n\n";
    // The carriage return after "Agenda" is gone and the indent before "Notes" is kept, while
    // whitespace at the end of the result is dropped. Both meeting lines go, whatever address they
    // hold.
    EXPECT_EQ(strip_meeting_lines(text, L), "Agenda\n  Notes");
    EXPECT_EQ(strip_meeting_lines(L + ": " + kLink, L), "");
}

TEST(MeetingTexts, StripLocation) {
    const std::string line = label_line(L, kLink);
    // The location is taken as parts joined by "; ", and the part holding the label line goes
    // together with its separator.
    EXPECT_EQ(strip_meeting_location("Room 4; " + line, L, std::nullopt), "Room 4");
    // A bare address is removed if the caller names it as the known link. Without that, as in the
    // next case, it may be a place the user entered and stays.
    EXPECT_EQ(strip_meeting_location("  " + kLink + " ", L, std::string_view(kLink)), "");
    EXPECT_EQ(strip_meeting_location(kLink, L, std::nullopt), kLink);
    // A semicolon without a space is no separator, so this is one part that does not start with
    // the label.
    EXPECT_EQ(strip_meeting_location("Room 4;" + line, L, std::nullopt), "Room 4;" + line);
    // The parts are " A ", an empty one, the label line and "B". Only the label line goes: the
    // empty part survives, and the outer spaces are trimmed after joining.
    EXPECT_EQ(strip_meeting_location(" A ; ; " + line + "; B", L, std::nullopt), "A ; ; B");
}

TEST(MeetingTexts, TrimmedOr) {
    EXPECT_EQ(trimmed_or("  Room  ", "x"), "Room");
    // The fallback is returned as given, with its spaces.
    EXPECT_EQ(trimmed_or(" \t", "  fallback "), "  fallback ");
}

TEST(HttpsUrlParser, Accepts) {
    // Outer spaces are trimmed, the host is lowered and "0443" is read as decimal 443, while path,
    // query and fragment keep their case.
    EXPECT_EQ(parse_https_url(" https://Meet.Example.ORG:0443/Room?x=1#F "),
              (HttpsUrl{"meet.example.org", 443, "/Room?x=1#F"}));
    EXPECT_EQ(parse_https_url("https://a.b"), (HttpsUrl{"a.b", 443, ""}));
    // Port 0 is accepted, and a "?" ends the port just as a slash does.
    EXPECT_EQ(parse_https_url("https://a.b:0?q"), (HttpsUrl{"a.b", 0, "?q"}));
    EXPECT_EQ(parse_https_url("https://a-1.b#x"), (HttpsUrl{"a-1.b", 443, "#x"}));
    EXPECT_EQ(parse_https_url("https://a.b:65535/"), (HttpsUrl{"a.b", 65535, "/"}));
}

TEST(HttpsUrlParser, Refuses) {
    // Hosts need a dot that is neither first nor last. A port must be digits up to 65535; the one
    // with twenty digits exceeds even 64 bits and must be refused, not wrapped into range. Unlike
    // the host, the scheme has to be in lower case.
    for (std::string_view bad :
         {"https://user@a.b/", "https://localhost/", "https://.a.b/", "https://a.b./",
          "https://a.b:/", "https://a.b:65536/", "https://a.b:99999999999999999999/",
          "https://a\\b.c/", "HTTPS://a.b/", "http://a.b/", "https:///x", "https://",
          "https://a_b.c/", "https://[::1]/", "https://a.b:1x/", "https://\xC3\xA4.de/"}) {
        EXPECT_EQ(parse_https_url(bad), std::nullopt) << bad;
    }
}

TEST(HttpsUrlParser, MeetingLinks) {
    const std::string service = "https://meet.example.org/app/";
    // Host and port are compared with those of the service. The service's own path "/app/" plays
    // no part.
    EXPECT_TRUE(is_meeting_link("https://MEET.example.org/r/abc", service));
    // An explicit 443 equals the default port of an address that names none.
    EXPECT_TRUE(is_meeting_link("https://meet.example.org:443/x", "https://meet.example.org"));
    // The link needs a path beyond "/". A query or a fragment alone, as in the cases below, does
    // not make it a meeting link.
    EXPECT_FALSE(is_meeting_link("https://meet.example.org/", service));
    EXPECT_FALSE(is_meeting_link("https://meet.example.org", service));
    EXPECT_FALSE(is_meeting_link("https://meet.example.org/?room=1", service));
    EXPECT_FALSE(is_meeting_link("https://meet.example.org/#room", service));
    EXPECT_FALSE(is_meeting_link("https://meet.example.org:8443/r/abc", service));
    EXPECT_FALSE(is_meeting_link("https://other.example.org/r/abc", service));
    // If the service address cannot be parsed, no link belongs to it.
    EXPECT_FALSE(is_meeting_link("https://meet.example.org/r/abc", "not a url"));
}

TEST(MeetingSpan, Rules) {
    const auto d = 2024_y / date::June / 10;
    const auto next = 2024_y / date::June / 11;
    const std::string z = "Europe/Berlin";
    EXPECT_EQ(check_meeting_span(at(d, 10), at(d, 10), z), MeetingProblem::EndNotAfterStart);
    EXPECT_EQ(check_meeting_span(at(d, 11), at(d, 10), z), MeetingProblem::EndNotAfterStart);
    // One second is long enough. The upper limit of 24 hours is inclusive, and one second more is
    // too long.
    EXPECT_EQ(check_meeting_span(at(d, 10), at(d, 10, 0, 1), z), std::nullopt);
    EXPECT_EQ(check_meeting_span(at(d, 10), at(next, 10), z), std::nullopt);
    EXPECT_EQ(check_meeting_span(at(d, 10), at(next, 10, 0, 1), z), MeetingProblem::TooLong);
    EXPECT_EQ(check_meeting_span(at(d, 10), at(d, 11), "Mars/Olympus_Mons"),
              MeetingProblem::InvalidTime);
    // An empty zone name is an error like an unknown one, with no silent fallback to UTC.
    EXPECT_EQ(check_meeting_span(at(d, 10), at(d, 11), ""), MeetingProblem::InvalidTime);
    EXPECT_EQ(check_meeting_span(at(d, 10), at(d, 11), "UTC"), std::nullopt);
    // 32767 is the largest year the date library holds. A span this far out has to be reported as
    // invalid, although its end is a plain hour after its start.
    const auto far = date::local_days{date::year{32767} / 12 / 31};
    EXPECT_EQ(check_meeting_span(far, far + std::chrono::hours{1}, z), MeetingProblem::InvalidTime);
}

TEST(MeetingSpan, ClockChanges) {
    const std::string z = "Europe/Berlin";
    // Spring forward on 31 March 2024: 02:00 becomes 03:00.
    const auto spring = 2024_y / date::March / 31;
    // 01:00 is 00:00 UTC and 03:00 is 01:00 UTC, so the span is positive.
    EXPECT_EQ(check_meeting_span(at(spring, 1), at(spring, 3), z), std::nullopt);
    // 01:00 to 03:00 lasts one hour, so 23:00 the day before to 23:30 on that day is 23.5 h.
    EXPECT_EQ(check_meeting_span(at(2024_y / date::March / 30, 23), at(spring, 23, 30), z),
              std::nullopt);
    // A time in the gap takes the offset before it: 02:30 is 01:30 UTC, an hour after 01:30.
    EXPECT_EQ(check_meeting_span(at(spring, 2, 30), at(spring, 3, 30), z),
              MeetingProblem::EndNotAfterStart);
    // The end is 01:30:01 UTC, one second after the start at 01:30 UTC.
    EXPECT_EQ(check_meeting_span(at(spring, 2, 30), at(spring, 3, 30, 1), z), std::nullopt);
    // Fall back on 27 October 2024: 02:00–03:00 happens twice; the first occurrence counts,
    // so the day from 00:00 to 00:00 lasts 25 hours.
    const auto fall = 2024_y / date::October / 27;
    EXPECT_EQ(check_meeting_span(at(fall, 0), at(2024_y / date::October / 28, 0), z),
              MeetingProblem::TooLong);
    // The first 02:30 is 00:30 UTC and 03:29 is 02:29 UTC, which makes 1 hour 59 minutes.
    EXPECT_EQ(check_meeting_span(at(fall, 2, 30), at(fall, 3, 29), z), std::nullopt);
    // From 22:00 UTC the day before to 22:00 UTC is exactly 24 hours, though the clock shows 23.
    // The next case reaches the same limit from 01:00 to midnight.
    EXPECT_EQ(check_meeting_span(at(fall, 0), at(fall, 23), z), std::nullopt);
    EXPECT_EQ(check_meeting_span(at(fall, 1), at(2024_y / date::October / 28, 0), z), std::nullopt);
}

TEST(MeetingSpan, WindowByte) {
    using ostrel_core::time::check_meeting_window;
    const auto d = 2024_y / date::June / 10;
    // The same rules expressed as one byte: 255 for an accepted span, 2 for an end not after the
    // start, 3 for more than 24 hours and 5 for an unknown zone.
    EXPECT_EQ(check_meeting_window(at(d, 9), at(d, 10), "UTC"), 255);
    EXPECT_EQ(check_meeting_window(at(d, 9), at(d, 9), "UTC"), 2);
    EXPECT_EQ(check_meeting_window(at(d, 9), at(d, 9) + std::chrono::hours{25}, "UTC"), 3);
    EXPECT_EQ(check_meeting_window(at(d, 9), at(d, 10), "Nowhere/City"), 5);
}

TEST(TimeRules, FiveYearHorizon) {
    using ostrel_core::time::five_year_horizon;
    // The time of day is cut to midnight UTC and five is added to the year. 2029 has no 29
    // February, so the day falls back to the 28th.
    EXPECT_EQ(five_year_horizon(utc(2024_y / date::February / 29, 15)),
              utc(2029_y / date::February / 28));
    // 2028 is a leap year, yet the 28th stays the 28th: the day is kept, not the end of the month.
    EXPECT_EQ(five_year_horizon(utc(2023_y / date::February / 28, 1)),
              utc(2028_y / date::February / 28));
    EXPECT_EQ(five_year_horizon(utc(2020_y / date::February / 29, 1)),
              utc(2025_y / date::February / 28));
    EXPECT_EQ(five_year_horizon(utc(2095_y / date::February / 28, 1)),
              utc(2100_y / date::February / 28));
    EXPECT_EQ(five_year_horizon(Instant{utc(2020_y / date::May / 3, 23, 59).seconds, 999}),
              utc(2025_y / date::May / 3));
    EXPECT_EQ(five_year_horizon(utc(1965_y / date::December / 31, 12)),
              utc(1970_y / date::December / 31));
    // One second before 1970 is 31 December 1969, so the day must be rounded down. Rounding toward
    // zero would give 1 January 1975.
    EXPECT_EQ(five_year_horizon(Instant{-1, 0}), utc(1974_y / date::December / 31));
    // No later day can be expressed here, so the input comes back unchanged, nanoseconds included,
    // instead of overflowing.
    const Instant top{INT64_MAX, 5};
    EXPECT_EQ(five_year_horizon(top), top);
    const Instant bottom{INT64_MIN, 0};
    // At the lower end the result must still be a later midnight, without an overflow on the way.
    const Instant h = five_year_horizon(bottom);
    EXPECT_GT(h, bottom);
    EXPECT_EQ(h.seconds % 86'400, 0);
}

TEST(TimeRules, ClampSeriesEnd) {
    using ostrel_core::time::clamp_series_end;
    const Instant ref = utc(2024_y / date::June / 1, 12);
    const Instant horizon = utc(2029_y / date::June / 1);
    // The reference at noon gives a horizon at midnight five years on, which is used when no end
    // is asked for. An earlier end is kept and a later one is cut to the horizon.
    EXPECT_EQ(clamp_series_end(utc(2024_y / date::January / 1), std::nullopt, ref), horizon);
    EXPECT_EQ(clamp_series_end(utc(2024_y / date::January / 1), utc(2026_y / date::May / 1), ref),
              utc(2026_y / date::May / 1));
    EXPECT_EQ(clamp_series_end(utc(2024_y / date::January / 1), utc(2040_y / date::May / 1), ref),
              horizon);
    // The first argument is a lower bound that wins over the horizon: the end in 2030 would be cut
    // to 2029, but the result is raised to 2035.
    const Instant floor = utc(2035_y / date::January / 1);
    EXPECT_EQ(clamp_series_end(floor, utc(2030_y / date::May / 1), ref), floor);
    EXPECT_EQ(ostrel_core::time::earliest_end(floor, std::nullopt, ref), floor);
}

TEST(Uuid, SipHashReferenceVectors) {
    const auto siphash = ostrel_core::siphash::hash;
    // SipHash-2-4 test vectors of the reference implementation (key 00..0f).
    const std::uint64_t k0 = 0x0706050403020100ULL;
    // The key bytes are read as two little-endian words, so byte 08 is the lowest byte of this
    // one.
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    EXPECT_EQ(siphash(k0, k1, "", 2, 4), 0x726fdb47dd0e0e31ULL);
    std::string m15;
    for (int i = 0; i < 15; ++i) {
        m15.push_back(static_cast<char>(i));
    }
    // Fifteen bytes are one full word and a tail of seven, the longest tail there is, as the last
    // byte of the final word holds the length.
    EXPECT_EQ(siphash(k0, k1, m15, 2, 4), 0xa129ca6149be45e5ULL);
    // For this round count the test asks just that a different key gives a different hash.
    EXPECT_NE(siphash(k0, k1, "", 1, 3), siphash(k0 + 1, k1, "", 1, 3));
}

// The word-wise reading of the message against a byte-by-byte one, for every tail length and
// the round counts in use.
TEST(Uuid, SipHashReadsEveryLengthAsTheBytewiseForm) {
    const auto bytewise = [](std::uint64_t k0, std::uint64_t k1, std::string_view m, int c,
                             int d) {
        std::uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                              k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
        const auto round = [&] {
            v[0] += v[1], v[1] = std::rotl(v[1], 13), v[1] ^= v[0], v[0] = std::rotl(v[0], 32);
            v[2] += v[3], v[3] = std::rotl(v[3], 16), v[3] ^= v[2];
            v[0] += v[3], v[3] = std::rotl(v[3], 21), v[3] ^= v[0];
            v[2] += v[1], v[1] = std::rotl(v[1], 17), v[1] ^= v[2], v[2] = std::rotl(v[2], 32);
        };
        std::uint64_t block = 0;
        // Runs one step past the last byte: that extra step adds the length and closes the final
        // word, even for an empty message.
        for (std::size_t i = 0; i <= m.size(); ++i) {
            const bool end = i == m.size();
            // The cast to unsigned char matters for bytes from 0x80 up, which could otherwise be
            // sign-extended and fill the upper bits of the word.
            const std::uint64_t byte = end ? m.size() & 0xFF : static_cast<unsigned char>(m[i]);
            // Bytes fill the word from the low end and the length goes into the top byte. For 10
            // bytes, the second word holds bytes 8 and 9 in its low 16 bits and the value 10 in
            // bits 56 to 63.
            block |= byte << (8 * (end ? 7 : i % 8));
            if (end || i % 8 == 7) {
                // The word enters v[3] before the rounds and v[0] after them. Swapping the two
                // gives another hash.
                v[3] ^= block;
                for (int r = 0; r < c; ++r) {
                    round();
                }
                v[0] ^= block;
                block = 0;
            }
        }
        v[2] ^= 0xFF;
        for (int r = 0; r < d; ++r) {
            round();
        }
        return v[0] ^ v[1] ^ v[2] ^ v[3];
    };
    std::string text;
    // Lengths 0 to 39 cover each tail length from 0 to 7 five times.
    for (int n = 0; n < 40; ++n) {
        for (const auto& [c, d] : {std::pair{1, 3}, std::pair{2, 4}, std::pair{3, 5}}) {
            EXPECT_EQ(ostrel_core::siphash::hash(7, 11, text, c, d), bytewise(7, 11, text, c, d))
                << n << " bytes, SipHash-" << c << "-" << d;
        }
        // Appended after the comparison, so the text has n bytes when it is hashed. The values
        // start at 160 and wrap past 255, at n = 14 for instance to 2, which mixes high and low
        // bytes.
        text.push_back(static_cast<char>(0xA0 + n * 7));
    }
}

TEST(Uuid, FormatSetsVersionAndVariant) {
    using ostrel_core::uuid_detail::format_uuid;
    EXPECT_EQ(format_uuid(0, 0), "00000000-0000-4000-8000-000000000000");
    // The version digit is replaced by 4, and the top two bits of the variant digit become 10
    // while its lower two are kept, so f (1111) turns into b (1011).
    EXPECT_EQ(format_uuid(~0ULL, ~0ULL), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(format_uuid(0x0123456789abcdefULL, 0xfedcba9876543210ULL),
              "01234567-89ab-4def-bedc-ba9876543210");
}

TEST(Uuid, FormAndUniqueness) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 20'000; ++i) {
        const std::string id = ostrel_core::new_uuid();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // The insert reports false for an id already seen, so the loop stops at the first
        // duplicate.
        ASSERT_TRUE(seen.insert(id).second) << id;
    }
    std::string other;
    // The join comes before other is read, so there is no race. An id made on a second thread must
    // not repeat one from this thread.
    std::thread([&] { other = ostrel_core::new_uuid(); }).join();
    EXPECT_FALSE(seen.contains(other));
}

TEST(WorkTime, Default) {
    using ostrel_core::worktime::WorkTime;
    const WorkTime w = WorkTime::defaults();
    EXPECT_THAT(w.days, ::testing::ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(w.start, 480);
    EXPECT_EQ(w.end, 1080);
    // A default-constructed value has to equal defaults(), so both ways of getting one agree.
    EXPECT_EQ(WorkTime{}, w);
}
