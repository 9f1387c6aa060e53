#include "ostrel_calendar_model/invitation.hpp"

#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_calendar_model::invitation;

TEST(InvitationFuzz, EveryTextScansInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {"\r\n",         "\n",         "\r\n ",   "\n\t", ":",       ";",
                      "BEGIN:VEVENT", "END:VEVENT", "METHOD:", "UID:", "REQUEST", "cancel"};
    options.nesting = {{"BEGIN:VEVENT\r\n", "END:VEVENT\r\n"},
                       {"BEGIN:VCALENDAR\n", "END:VCALENDAR\n"}};
    const std::vector<std::string> corpus = {
        "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:a\r\n b\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n",
        "METHOD;X=1:cancel\nBEGIN:VEVENT\nUID:  \nUID:x\nEND:VEVENT\n",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [](std::string_view in) {
        const auto found = scan_itip(in);
        if (found) {
            EXPECT_FALSE(found->uid.empty());
            EXPECT_NE(found->uid.find_first_not_of(" \t"), std::string::npos);
        }
    }));
}

} // namespace
