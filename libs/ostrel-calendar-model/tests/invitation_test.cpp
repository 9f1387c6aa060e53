#include "ostrel_calendar_model/invitation.hpp"

#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_calendar_model::invitation;

std::optional<ItipSummary> summary(std::string uid, ItipMethod method, std::string attendee = {},
                                   std::string organizer = {}) {
    return ItipSummary{std::move(uid), method, std::move(attendee), std::move(organizer)};
}

TEST(Invitation, PropertyValue) {
    EXPECT_EQ(property_value("UID:abc", "UID"), "abc");
    EXPECT_EQ(property_value("uid;X-P=1:  abc \t", "UID"), "abc");
    EXPECT_EQ(property_value("UID:", "UID"), "");
    EXPECT_EQ(property_value("UIDX:abc", "UID"), std::nullopt);
    EXPECT_EQ(property_value("UID abc", "UID"), std::nullopt);
    EXPECT_EQ(property_value("X;UID:abc", "UID"), std::nullopt);
    EXPECT_EQ(property_value("UID:a:b", "UID"), "a:b");
}

TEST(Invitation, ScanTable) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<ItipSummary> expected;
    };
    const Case cases[] = {
        {"request with CRLF",
         "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:a1\r\nEND:VEVENT\r\n"
         "END:VCALENDAR\r\n",
         summary("a1", ItipMethod::Request)},
        {"request with LF alone",
         "BEGIN:VCALENDAR\nMETHOD:REQUEST\nBEGIN:VEVENT\nUID:a1\nEND:VEVENT\nEND:VCALENDAR\n",
         summary("a1", ItipMethod::Request)},
        {"a folded UID",
         "METHOD:CANCEL\r\nBEGIN:VEVENT\r\nUID:part-one\r\n -part-two\r\n\tthree\r\nEND:VEVENT\r\n",
         summary("part-one-part-twothree", ItipMethod::Cancel)},
        {"lower case method with a parameter",
         "method;x=y:reply\nBEGIN:VEVENT\nUID:u\nEND:VEVENT\n", summary("u", ItipMethod::Reply)},
        {"a reply names its first attendee",
         "METHOD:REPLY\nBEGIN:VEVENT\nATTENDEE;PARTSTAT=ACCEPTED:MAILTO: b@example.com\n"
         "ATTENDEE:mailto:c@example.com\nUID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Reply, "b@example.com")},
        {"the attendee of a block without UID does not count",
         "METHOD:REPLY\nBEGIN:VEVENT\nATTENDEE:mailto:x@example.com\nEND:VEVENT\n"
         "BEGIN:VEVENT\nUID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Reply)},
        {"a request names no attendee",
         "METHOD:REQUEST\nBEGIN:VEVENT\nATTENDEE:mailto:b@example.com\nUID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Request)},
        {"the first organizer of the block with the UID",
         "METHOD:REQUEST\nBEGIN:VEVENT\nORGANIZER:mailto:x@example.com\nEND:VEVENT\n"
         "BEGIN:VEVENT\nORGANIZER;CN=Carl:MAILTO: "
         "carl@example.org\nORGANIZER:mailto:y@example.com\n"
         "UID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Request, {}, "carl@example.org")},
        {"publish is other", "METHOD:PUBLISH\nBEGIN:VEVENT\nUID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Other)},
        {"empty method is other", "METHOD:\nBEGIN:VEVENT\nUID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Other)},
        {"no method", "BEGIN:VEVENT\nUID:u\nEND:VEVENT\n", summary("u", ItipMethod::Other)},
        {"method inside the event is ignored",
         "METHOD:REQUEST\nBEGIN:VEVENT\nMETHOD:CANCEL\nUID:u\nEND:VEVENT\n",
         summary("u", ItipMethod::Request)},
        {"method after the found block is never read",
         "METHOD:REQUEST\nBEGIN:VEVENT\nUID:u\nEND:VEVENT\nMETHOD:CANCEL\n",
         summary("u", ItipMethod::Request)},
        {"method after a block without UID still counts",
         "METHOD:REQUEST\nBEGIN:VEVENT\nEND:VEVENT\nMETHOD:CANCEL\nBEGIN:VEVENT\nUID:2\n",
         summary("2", ItipMethod::Cancel)},
        {"the first UID inside a VEVENT",
         "BEGIN:VTIMEZONE\nUID:tz\nEND:VTIMEZONE\nBEGIN:VEVENT\nUID:   \nUID:first\nUID:second\n"
         "END:VEVENT\n",
         summary("first", ItipMethod::Other)},
        {"only a VTODO", "METHOD:REQUEST\nBEGIN:VTODO\nUID:t\nEND:VTODO\n", std::nullopt},
        {"no VEVENT at all", "UID:x\n", std::nullopt},
        {"begin with a trailing space is no event", "BEGIN:VEVENT \nUID:x\nEND:VEVENT\n",
         std::nullopt},
        {"the very first piece is no continuation", " BEGIN:VEVENT\nUID:x\n", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan_itip(c.text), c.expected) << c.name;
}

// Messages shaped like the iTIP examples: a request with a time zone, a reply, a cancel.
TEST(Invitation, ItipMessages) {
    const std::string request = "BEGIN:VCALENDAR\r\nPRODID:-//Example/ExampleCalendarClient//EN\r\n"
                                "METHOD:REQUEST\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                                "ORGANIZER:mailto:a@example.com\r\n"
                                "ATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:a@example.com\r\n"
                                "ATTENDEE;RSVP=YES;TYPE=INDIVIDUAL:mailto:b@example.com\r\n"
                                "DTSTAMP:19970611T190000Z\r\nDTSTART:19970701T200000Z\r\n"
                                "DTEND:19970701T2100000Z\r\nSUMMARY:Conference\r\n"
                                "UID:calsrv.example.com-873970198738777@example.com\r\n"
                                "SEQUENCE:0\r\nSTATUS:CONFIRMED\r\nEND:VEVENT\r\n"
                                "END:VCALENDAR\r\n";
    EXPECT_EQ(scan_itip(request), summary("calsrv.example.com-873970198738777@example.com",
                                          ItipMethod::Request, {}, "a@example.com"));
    const std::string reply = "BEGIN:VCALENDAR\r\nPRODID:-//Example/ExampleCalendarClient//EN\r\n"
                              "METHOD:REPLY\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                              "ATTENDEE;PARTSTAT=ACCEPTED:mailto:b@example.com\r\n"
                              "ORGANIZER:mailto:a@example.com\r\n"
                              "UID:calsrv.example.com-873970198738777@example.com\r\n"
                              "SEQUENCE:0\r\nREQUEST-STATUS:2.0;Success\r\n"
                              "DTSTAMP:19970612T190000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    EXPECT_EQ(scan_itip(reply), summary("calsrv.example.com-873970198738777@example.com",
                                        ItipMethod::Reply, "b@example.com", "a@example.com"));
    const std::string cancel =
        "BEGIN:VCALENDAR\r\nPRODID:-//Example/ExampleCalendarClient//EN\r\nMETHOD:CANCEL\r\n"
        "VERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:STANDARD\r\n"
        "DTSTART:19671029T020000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\n"
        "ORGANIZER:mailto:a@example.com\r\nUID:123456789@example.com\r\nSEQUENCE:1\r\n"
        "STATUS:CANCELLED\r\nDTSTAMP:19970613T190000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    EXPECT_EQ(scan_itip(cancel),
              summary("123456789@example.com", ItipMethod::Cancel, {}, "a@example.com"));
}

TEST(Invitation, ScanCostGrowsLinearly) {
    const auto folded = [](std::size_t n) {
        std::string s = "BEGIN:VEVENT\r\nUID:x";
        for (std::size_t i = 0; i < n; ++i)
            s += "\r\n y";
        return s;
    };
    const auto parse = [](std::string_view in) { (void)scan_itip(in); };
    EXPECT_LT(test_support::fuzz::growth(folded, parse, 20'000), 20.0);
    const auto lines = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "BEGIN:VEVENT\nMETHOD:X\nEND:VEVENT\n";
        return s;
    };
    EXPECT_LT(test_support::fuzz::growth(lines, parse, 5'000), 20.0);
}

// A stranger's message about a stored event is not taken as the organizer's word.
TEST(Invitation, OnlyTheOrganizerOrTheReplyingAttendeeSpeaksForTheEvent) {
    ostrel_calendar_model::event::Event stored;
    stored.organizer = ostrel_calendar_model::event::CalendarUser{"Carl", "carl@example.org"};
    stored.participants = {{"Anna", "anna@example.org", false, {}}};
    const ItipSummary request{"u", ItipMethod::Request, {}, "carl@example.org"};
    const ItipSummary cancel{"u", ItipMethod::Cancel, {}, "CARL@example.org"};
    const ItipSummary other{"u", ItipMethod::Other, {}, "carl@example.org"};
    // From the organizer's address, naming someone else as the organizer, or nobody.
    const ItipSummary taken_over{"u", ItipMethod::Request, {}, "mallory@example.net"};
    const ItipSummary unnamed{"u", ItipMethod::Cancel, {}, {}};
    const ItipSummary reply{"u", ItipMethod::Reply, "ANNA@example.org", {}};
    const ItipSummary stranger_reply{"u", ItipMethod::Reply, "mallory@example.net", {}};
    struct Case {
        const char* name;
        const ItipSummary& scan;
        const char* sender;
        bool speaks;
    };
    const Case cases[] = {
        {"request from the organizer", request, "Carl@Example.org", true},
        {"request from a stranger", request, "mallory@example.net", false},
        {"request from an attendee", request, "anna@example.org", false},
        {"cancel from the organizer", cancel, "carl@example.org", true},
        {"cancel from a stranger", cancel, "mallory@example.net", false},
        {"other method from a stranger", other, "mallory@example.net", false},
        {"reply from its attendee", reply, "anna@example.org", true},
        {"reply sent by someone else", reply, "mallory@example.net", false},
        {"reply from the organizer for an attendee", reply, "carl@example.org", false},
        {"reply of someone not invited", stranger_reply, "mallory@example.net", false},
        {"no sender", request, "", false},
        {"request from the organizer naming another organizer", taken_over, "carl@example.org",
         false},
        {"cancel from the organizer naming no organizer", unnamed, "carl@example.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speaks_for(c.scan, stored, c.sender), c.speaks) << c.name;
    ostrel_calendar_model::event::Event unorganized = stored;
    unorganized.organizer.reset();
    EXPECT_FALSE(speaks_for(cancel, unorganized, "carl@example.org"));
}

} // namespace
