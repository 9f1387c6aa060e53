// iCalendar texts from the server and the cache: every text parses in linear time, what parses
// writes back to a text that parses to the same tree, and a task read from any VTODO and
// written back unchanged leaves the VTODO as it was.

#include "ostrel_caldav_tasks/ical.hpp"
#include "ostrel_caldav_tasks/mapping.hpp"

#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_caldav_tasks;

// A text that does not parse is a valid outcome; the checks on writing and mapping apply to those
// that do.
TEST(IcalFuzz, EveryTextParsesInLinearTimeAndRoundTrips) {
    test_support::fuzz::Options options;
    // 20250330T023000 falls into the hour Berlin skips in spring, so it names no local time unless
    // "Z" follows it.
    options.tokens = {"\r\n",
                      "\n",
                      "\r\n ",
                      "\n\t",
                      ":",
                      ";",
                      "\"",
                      ",",
                      "\\",
                      "BEGIN:VTODO",
                      "END:VTODO",
                      "BEGIN:VALARM",
                      "END:VALARM",
                      "TRIGGER;VALUE=DATE-TIME:",
                      "RRULE:",
                      "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
                      "STATUS:COMPLETED",
                      "COMPLETED:",
                      "20250330T023000",
                      "Z",
                      "PRIORITY:",
                      "DUE:",
                      "CATEGORIES:",
                      "X-OSTREL-STEP;DONE=TRUE:",
                      "PERCENT-COMPLETE:"};
    options.nesting = {{"BEGIN:VTODO\r\n", "END:VTODO\r\n"}, {"BEGIN:X\n", "END:X\n"}};
    // The second text has bare line feeds, a lower-case status, blanks around a number, a colon
    // inside quotes and a time that occurs twice in Berlin. Its root is itself a VTODO without
    // children, so as it stands it is only parsed and written.
    const std::vector<std::string> corpus = {
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:1\r\nSUMMARY:Milch\\, Brot\r\n"
        "DUE;VALUE=DATE:20250314\r\nRRULE:FREQ=DAILY\r\nCATEGORIES:a,b\r\n"
        "X-OSTREL-STEP;DONE=TRUE:s\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20250314T080000Z"
        "\r\nEND:VALARM\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
        "BEGIN:VTODO\nSTATUS:completed\nCOMPLETED:20251026T023000\nPRIORITY: +3 \n"
        "DESCRIPTION;ALTREP=\"cid:x\":a\n b\nEND:VTODO\n",
    };
    const auto berlin = TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin.has_value());
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view in) {
        const auto c = ical::parse(in);
        if (!c)
            return;
        const std::string text = ical::write(*c);
        // Trees are compared, not texts, because writing may change line ends and folding. A
        // written text that no longer parses fails here too.
        EXPECT_EQ(ical::parse(text), c);
        for (const ical::Component& child : c->children) {
            if (child.name != "VTODO")
                continue;
            // apply_task changes its argument, so it works on a copy and `child` stays as the
            // measure.
            ical::Component v = child;
            const Task t = mapping::task_from_vtodo(v, "/h", "/", *berlin);
            // The same zone has to serve both directions, or local times would shift on the way
            // back.
            mapping::apply_task(v, t, *berlin);
            EXPECT_EQ(v, child);
        }
        (void)ical::split_list(in.substr(0, 512));
        (void)ical::unescape_text(in.substr(0, 512));
    }));
}

// One shape has many short properties, the other a single very long one, since a cost that grows
// with the square could hide in either.
TEST(IcalFuzz, LongLinesAndManyLinesCostLinearTime) {
    const auto lines = [](std::size_t n) {
        std::string s = "BEGIN:VCALENDAR\n";
        // Each round is one property, "X:ab", folded over two lines.
        for (std::size_t i = 0; i < n; ++i)
            s += "X:a\n b\n";
        return s + "END:VCALENDAR\n";
    };
    const auto parse = [](std::string_view in) { EXPECT_TRUE(ical::parse(in).has_value()); };
    EXPECT_LT(test_support::fuzz::growth(lines, parse, 20'000), 20.0);
    // One property folded after every quotation mark: n = 3 gives four physical lines and the
    // value `""":`. Copying the text gathered so far at every fold would show up here as quadratic
    // cost.
    const auto folded = [](std::size_t n) {
        std::string s = "BEGIN:VCALENDAR\nX:";
        for (std::size_t i = 0; i < n; ++i)
            s += "\"\n ";
        return s + ":\nEND:VCALENDAR\n";
    };
    EXPECT_LT(test_support::fuzz::growth(folded, parse, 20'000), 20.0);
}

} // namespace
