/*
 * Pins down how engine_link_codes and calendar_link_codes turn the mail engine's status values and
 * the calendar's status byte into SourceEvents. Each table row gives one input and the full list
 * of events expected for it, so a missing, extra or reordered event fails the row.
 */
#include <gtest/gtest.h>
#include <ostrel/link_status/link_codes.hpp>
#include <vector>

namespace {

using namespace ostrel::link_status;
namespace ls = ostrel_jmap::sync::link_state;
namespace st = ostrel_jmap::sync::status;
using Activity = ostrel_jmap::sync::Activity;
using Events = std::vector<SourceEvent>;

// The tracker's slots of the two parts.
constexpr std::uint8_t mail_source = 0;
constexpr std::uint8_t calendar_source = 1;

SourceEvent mail(EventKind kind) {
    return SourceEvent::plain(mail_source, kind);
}
SourceEvent calendar(EventKind kind) {
    return SourceEvent::plain(calendar_source, kind);
}

TEST(LinkCodes, TheMailEnginesStatusValuesAsEventsOfTheMailSource) {
    struct Case {
        const char* status;
        ostrel_jmap::sync::Status value;
        Events expected;
    };
    // A progress pair is the activity's code and its count: connecting 0, working 1, sending 2, so
    // three messages being sent give {2, 3}. An idle activity ends the progress and its count of 4
    // is dropped; the last sync keeps the first number and drops the 500. Not configured and
    // failed both go through set_state, told apart by 1 and 0.
    const Case cases[] = {
        {"connected", ls::Connected{}, {mail(EventKind::Connected)}},
        {"connecting", ls::Connecting{}, {}},
        {"syncing", ls::Syncing{}, {mail(EventKind::Connected)}},
        {"offline", ls::Offline{{1700000000, 0}}, {mail(EventKind::Disconnected)}},
        {"sign-in required", ls::SignInRequired{}, {mail(EventKind::SignIn)}},
        {"not configured", ls::NotConfigured{}, {SourceEvent::set_state(mail_source, 1)}},
        {"failed", ls::Failed{}, {SourceEvent::set_state(mail_source, 0)}},
        {"idle", st::ActivityChanged{{Activity::Kind::Idle, 4}}, {mail(EventKind::ProgressEnd)}},
        {"connecting activity",
         st::ActivityChanged{{Activity::Kind::Connecting, 0}},
         {SourceEvent::progress(mail_source, {0, 0})}},
        {"working",
         st::ActivityChanged{{Activity::Kind::Working, 0}},
         {SourceEvent::progress(mail_source, {1, 0})}},
        {"sending three",
         st::ActivityChanged{{Activity::Kind::Sending, 3}},
         {SourceEvent::progress(mail_source, {2, 3})}},
        {"last sync",
         st::LastSync{{1700000123, 500}},
         {SourceEvent::synced(mail_source, 1700000123)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(engine_link_codes(c.value), c.expected);
    }
}

TEST(LinkCodes, TheCalendarStatusByteAsEventsOfTheCalendarSource) {
    struct Case {
        std::uint8_t status;
        Events expected;
    };
    // A 1 also ends running progress, after the connected event. The 9 is treated like 0: a
    // connecting progress without a count.
    const Case cases[] = {
        {1, {calendar(EventKind::Connected), calendar(EventKind::ProgressEnd)}},
        {2, {calendar(EventKind::Disconnected)}},
        {3, {calendar(EventKind::SignIn)}},
        {0, {SourceEvent::progress(calendar_source, {0, 0})}},
        {9, {SourceEvent::progress(calendar_source, {0, 0})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(calendar_link_codes(c.status), c.expected);
    }
}

} // namespace
