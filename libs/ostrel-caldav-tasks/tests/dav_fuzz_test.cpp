// Multistatus answers as any server or attacker may send them: every text is read in linear
// time, and the values read are what the text holds.
#include "ostrel_caldav_tasks/dav.hpp"

#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_caldav_tasks::dav;

TEST(DavFuzz, EveryAnswerIsReadInLinearTime) {
    test_support::fuzz::Options options;
    // Pieces of markup rather than whole documents: delimiters without their partner, character
    // references cut off before the digits, and comment and CDATA marks that can open or close
    // anywhere.
    options.tokens = {"<",
                      ">",
                      "</",
                      "/>",
                      "&",
                      ";",
                      "&#x",
                      "&#",
                      "&amp;",
                      "<![CDATA[",
                      "]]>",
                      "<!--",
                      "-->",
                      ":",
                      "\"",
                      "<d:href>",
                      "</d:href>",
                      "<d:propstat>",
                      "</d:propstat>",
                      "<d:status>HTTP/1.1 200 OK</d:status>",
                      "<C:comp name=\"VTODO\"/>",
                      "<d:response>",
                      "</d:response>",
                      "<d:getetag>"};
    // Matching start and end tags, given as pairs; the last is an element with no meaning in these
    // answers.
    options.nesting = {
        {"<d:response>", "</d:response>"}, {"<d:prop>", "</d:prop>"}, {"<a>", "</a>"}};
    // Two well-formed answers in different styles. The first has prefixes, CDATA, a quoted etag
    // and a status; the second has no prefixes and no status, and spells the slash as both a
    // hexadecimal and a decimal reference, so its href reads "//x".
    const std::vector<std::string> corpus = {
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/l/a.ics</d:href><d:propstat>"
        "<d:prop><d:getetag>&quot;1&quot;</d:getetag><C:calendar-data><![CDATA[BEGIN:VCALENDAR"
        "]]></C:calendar-data><d:resourcetype><C:calendar/></d:resourcetype>"
        "<C:supported-calendar-component-set><C:comp name='VTODO'/>"
        "</C:supported-calendar-component-set><d:current-user-privilege-set><d:privilege>"
        "<d:write/></d:privilege></d:current-user-privilege-set></d:prop><d:status>HTTP/1.1 200"
        " OK</d:status></d:propstat></d:response></d:multistatus>",
        "<multistatus><response><href>&#x2F;&#47;x</href><propstat><prop><displayname>a&amp;b"
        "</displayname></prop></propstat></response></multistatus>",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        for (const DavResource& r : parse_multistatus(in)) {
            // An optional text is either absent or holds something. An empty string would blur the
            // difference between the two for callers that test only for presence.
            for (const auto* v : {&r.etag, &r.display_name, &r.ctag, &r.calendar_data}) {
                if (*v) {
                    EXPECT_FALSE((*v)->empty());
                }
            }
        }
        (void)is_multistatus(in);
        (void)text_of(in, "d");
    }));
}

TEST(DavFuzz, HostileShapesCostLinearTime) {
    const auto read = [](std::string_view in) { (void)parse_multistatus(in); };
    // Builds a generator of head, n pieces and tail: for "&#1" and n = 2 the text is
    // "<response><href>&#1&#1;</href></response>". The inner lambda captures by value because it
    // outlives the parameters of the outer one.
    const auto repeat = [](std::string piece, std::string head, std::string tail) {
        return [=](std::size_t n) {
            std::string s = head;
            for (std::size_t i = 0; i < n; ++i)
                s += piece;
            return s + tail;
        };
    };
    // Many end tags without ">", many "&" before one far ";", many unclosed responses.
    EXPECT_LT(test_support::fuzz::growth(repeat("</", "<response>", ""), read, 20'000), 20.0);
    // The only ";" follows all the references, so a reader that searched for it afresh from each
    // "&" would cross the rest of the text n times.
    EXPECT_LT(test_support::fuzz::growth(repeat("&#1", "<response><href>", ";</href></response>"),
                                         read, 20'000),
              20.0);
    // No response is ever closed, so looking for the end tag separately from each start would read
    // to the end of the text every time.
    EXPECT_LT(test_support::fuzz::growth(repeat("<response><href>x", "", ""), read, 5'000), 20.0);
    // The same shape one level down, inside a single response that also stays open.
    EXPECT_LT(test_support::fuzz::growth(repeat("<propstat>", "<response>", ""), read, 5'000),
              20.0);
}

} // namespace
