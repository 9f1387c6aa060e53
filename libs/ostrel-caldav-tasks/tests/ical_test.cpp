/*
 * Checks the iCalendar code in both directions: text parsed into a tree of components and
 * properties, and trees written back as folded lines. The parser tests compare whole trees built
 * with small helpers, including what malformed input yields. The writer tests pin the exact octets
 * at fold borders, parse the output again, and let libical read it as an independent judge.
 * Escaping is tested apart from both, because properties hold their values in escaped form and
 * callers convert them. The printing header is included so that failures show iCalendar text.
 */
#include "ical_print.hpp"
#include "ostrel_caldav_tasks/ical.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libical/ical.h>

namespace {

using namespace ostrel_caldav_tasks::ical;
using testing::ElementsAre;

Property prop(std::string name, std::string params, std::string value) {
    return Property(std::move(name), std::move(params), std::move(value));
}

// The separator follows every line, the last one too, so the result ends with a line break.
std::string join(std::initializer_list<std::string_view> lines, std::string_view sep) {
    std::string out;
    for (auto l : lines)
        out.append(l).append(sep);
    return out;
}

TEST(IcalParse, ReadsNestingWithCrlfAndBareLf) {
    for (const std::string_view sep : {"\r\n", "\n"}) {
        const auto c = parse(
            join({"BEGIN:VCALENDAR", "BEGIN:VTODO", "SUMMARY:Milch", "END:VTODO", "END:VCALENDAR"},
                 sep));
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(
            *c,
            (Component{"VCALENDAR", {}, {Component{"VTODO", {prop("SUMMARY", "", "Milch")}, {}}}}));
    }
}

// `text` has no final line break, since the test adds it together with the lines around it.
struct LineCase {
    const char* text; // one property line inside a VTODO
    Property expected;
};

TEST(IcalParse, SplitsEachLineIntoNameParametersAndValue) {
    // Unfolding removes the line break and exactly one blank or tab, so a second blank stays in
    // the value. The name ends at the first semicolon or colon and is upper-cased, while
    // parameters keep their case. A colon or semicolon inside quotes separates nothing, and after
    // the separating colon all further ones belong to the value.
    const LineCase cases[] = {
        {"DESCRIPTION:ab\r\n cd", prop("DESCRIPTION", "", "abcd")},
        {"DESCRIPTION:ab\r\n\tcd", prop("DESCRIPTION", "", "abcd")},
        {"DESCRIPTION:ab\r\n  cd", prop("DESCRIPTION", "", "ab cd")},
        {"DESCRIPTION;ALTREP=\"cid:part1\":Text",
         prop("DESCRIPTION", "ALTREP=\"cid:part1\"", "Text")},
        {"summary;language=de:x", prop("SUMMARY", "language=de", "x")},
        {"X-A;P=1;Q=\"a;b\":v:w", prop("X-A", "P=1;Q=\"a;b\"", "v:w")},
        {":empty name", prop("", "", "empty name")},
        {"DUE:", prop("DUE", "", "")},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(std::string("BEGIN:VTODO\r\n") + c.text + "\r\nEND:VTODO\r\n");
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_THAT(parsed->properties, ElementsAre(c.expected)) << c.text;
    }
}

TEST(IcalParse, EndClosesWhateverIsOpenAndTheRestIsIgnored) {
    // END:VEVENT closes the open VTODO although the names differ, and END:VCALENDAR then closes
    // the root. What follows would be malformed inside a component but is no longer looked at.
    const auto c = parse("BEGIN:VCALENDAR\nBEGIN:vtodo\nX:1\nEND:VEVENT\nEND:VCALENDAR\n"
                         "no colon here\nEND:X\n");
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->children.size(), 1u);
    EXPECT_EQ(c->children[0].name, "VTODO");
    EXPECT_TRUE(c->properties.empty());
}

TEST(IcalParse, MalformedTextsGiveNothing) {
    // In order: a line without a colon inside a component, a property before the root, an END with
    // nothing open, a root that is never closed, and two texts without any content.
    for (const char* text : {
             "BEGIN:VCALENDAR\nBEGIN:VTODO\nno colon\nEND:VTODO\nEND:VCALENDAR\n",
             "SUMMARY:before\nBEGIN:VCALENDAR\nEND:VCALENDAR\n",
             "END:VCALENDAR\n",
             "BEGIN:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\n",
             "",
             "\r\n\r\n",
         })
        EXPECT_FALSE(parse(text).has_value()) << text;
}

TEST(IcalParse, NestingBeyondTheLimitIsMalformed) {
    std::string deep;
    for (std::size_t i = 0; i < kMaxDepth + 1; ++i)
        deep += "BEGIN:X\n";
    for (std::size_t i = 0; i < kMaxDepth + 1; ++i)
        deep += "END:X\n";
    EXPECT_FALSE(parse(deep).has_value());
    // Cuts one "BEGIN:X\n" (8 octets) from the front and one "END:X\n" (6) from the back, 14 in
    // all, which leaves exactly kMaxDepth levels, the deepest nesting allowed.
    EXPECT_TRUE(parse(deep.substr(8, deep.size() - 14)).has_value());
}

TEST(IcalFold, BreaksAt75OctetsAndNeverInsideACharacter) {
    std::string out;
    fold_line(std::string(76, 'a'), out);
    EXPECT_EQ(out, std::string(75, 'a') + "\r\n a\r\n");

    out.clear();
    // The line has 76 octets, and a break after the 75th would split the letter, so the first line
    // ends at 74.
    fold_line(std::string(74, 'a') + "\xc3\xa4", out); // ä needs two octets
    EXPECT_EQ(out, std::string(74, 'a') + "\r\n \xc3\xa4\r\n");

    out.clear();
    // Exactly 75 octets still fit, so no empty continuation line may follow.
    fold_line(std::string(75, 'a'), out);
    EXPECT_EQ(out, std::string(75, 'a') + "\r\n");

    // Continuation lines hold 74 octets after their blank.
    out.clear();
    // 150 octets give lines of 75, 74 and 1: the leading blank counts towards the 75 of a
    // continuation line.
    fold_line(std::string(75 + 74 + 1, 'b'), out);
    EXPECT_EQ(out, std::string(75, 'b') + "\r\n " + std::string(74, 'b') + "\r\n b\r\n");
}

TEST(IcalWrite, WritesLinesInOrderAndReadsBackEqual) {
    // The long description makes the text fold: its line has 212 octets, split into 75, 74 and 63,
    // so reading back also covers unfolding.
    const Component c{"VCALENDAR",
                      {prop("VERSION", "", "2.0")},
                      {Component{"VTODO",
                                 {prop("SUMMARY", "LANGUAGE=de", "Milch\\, Brot"),
                                  prop("DESCRIPTION", "", std::string(200, 'x'))},
                                 {Component{"VALARM", {prop("TRIGGER", "", "-PT15M")}, {}}}}}};
    const std::string text = write(c);
    EXPECT_TRUE(text.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\n"
                                 "SUMMARY;LANGUAGE=de:Milch\\, Brot\r\n"));
    EXPECT_TRUE(text.ends_with("BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VTODO\r\n"
                               "END:VCALENDAR\r\n"));
    EXPECT_EQ(parse(text), c);
}

TEST(IcalText, EscapesAndUnescapes) {
    EXPECT_EQ(escape_text("a,b;c\\d\ne\r\nf"), "a\\,b\\;c\\\\d\\ne\\nf");
    // The round trip is not exact for line ends: CRLF and LF are both escaped as \n, and both come
    // back as LF.
    EXPECT_EQ(unescape_text(escape_text("a,b;c\\d\ne\r\nf")), "a,b;c\\d\ne\nf");
    // \N means a line break like \n, an unknown escape such as \t loses only its backslash, and a
    // lone backslash at the end is dropped.
    EXPECT_EQ(unescape_text("x\\N\\ty\\"), "x\nty");
    // Only unescaped commas separate, and parts that are empty or blank are dropped. Blanks around
    // a real entry stay, as the next check shows.
    EXPECT_THAT(split_list("a,b\\,c,, ,d"), ElementsAre("a", "b,c", "d"));
    EXPECT_THAT(split_list(" a ,\\\\,"), ElementsAre(" a ", "\\"));
    EXPECT_THAT(split_list(""), ElementsAre());
}

// The quoted form does not match, because the quotes count as part of the value, and a parameter
// without "=" does not pass for one with an empty value.
TEST(IcalProperty, HasParamComparesNameAndValueWithoutCase) {
    EXPECT_TRUE(prop("T", "value=date-time", "").has_param("VALUE", "DATE-TIME"));
    EXPECT_TRUE(prop("T", "X-A=1;VALUE=DATE-TIME", "").has_param("VALUE", "DATE-TIME"));
    EXPECT_FALSE(prop("T", "VALUE=\"DATE-TIME\"", "").has_param("VALUE", "DATE-TIME"));
    EXPECT_FALSE(prop("T", "VALUE", "").has_param("VALUE", ""));
    EXPECT_FALSE(prop("T", "", "").has_param("VALUE", "DATE-TIME"));
}

TEST(IcalComponent, SetPropertyReplacesTheFirstInPlaceAndDropsLaterOnes) {
    Component c{"VTODO",
                {prop("A", "", "1"), prop("B", "X=1", "2"), prop("C", "", "3"), prop("B", "", "4")},
                {}};
    // The new B takes the place of the first one, between A and C, and its parameters too: X=1 is
    // gone. The second B is removed.
    c.set_property(prop("B", "", "new"));
    EXPECT_THAT(c.properties,
                ElementsAre(prop("A", "", "1"), prop("B", "", "new"), prop("C", "", "3")));
    // A name not yet present is added at the end.
    c.set_property(prop("D", "", "d"));
    EXPECT_EQ(c.properties.back(), prop("D", "", "d"));
    c.remove_properties("A");
    // No such property is left by now, and removing one that is absent changes nothing.
    c.remove_properties("a");
    EXPECT_THAT(c.properties,
                ElementsAre(prop("B", "", "new"), prop("C", "", "3"), prop("D", "", "d")));
}

// libical reads what we write without complaint and sees the same structure and values.
TEST(IcalWrite, LibicalReadsWhatWeWrite) {
    const Component c{
        "VCALENDAR",
        {prop("VERSION", "", "2.0"), prop("PRODID", "", "-//hovrin//Aufgaben//DE")},
        {Component{"VTODO",
                   {prop("UID", "", "abc"), prop("DTSTAMP", "", "20250314T080000Z"),
                    prop("SUMMARY", "",
                         escape_text("Äpfel, Birnen; und \\ mehr " + std::string(120, 'z'))),
                    prop("DESCRIPTION", "", escape_text("zwei\nZeilen")),
                    prop("CATEGORIES", "", "a,b\\,c"), prop("X-OSTREL-STEP", "DONE=TRUE", "Brot")},
                   {}}}};
    const std::string text = write(c);
    // With fatal errors on, libical would abort the whole test program instead of letting the
    // checks below fail.
    icalerror_set_errors_are_fatal(0);
    icalcomponent* root = icalparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    // libical keeps going after a bad line and records the error in the tree, so a non-null root
    // alone proves little.
    EXPECT_EQ(icalcomponent_count_errors(root), 0);
    icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    ASSERT_NE(todo, nullptr);
    EXPECT_STREQ(icalcomponent_get_summary(todo),
                 ("Äpfel, Birnen; und \\ mehr " + std::string(120, 'z')).c_str());
    EXPECT_STREQ(icalcomponent_get_description(todo), "zwei\nZeilen");
    // X-OSTREL-STEP is the only X- property written, so the first one found must be it.
    icalproperty* step = icalcomponent_get_first_property(todo, ICAL_X_PROPERTY);
    ASSERT_NE(step, nullptr);
    EXPECT_STREQ(icalproperty_get_x_name(step), "X-OSTREL-STEP");
    icalcomponent_free(root);
}

} // namespace
