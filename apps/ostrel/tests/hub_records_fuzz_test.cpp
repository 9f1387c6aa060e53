// Fuzz driver for what a click hands the desktop hub from outside: the notification's id and the
// action the desktop or a later start names. Reading it takes linear time, and whatever it reads
// names that very notification again.
#include <gtest/gtest.h>
#include <ostrel/platform/hub.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;

namespace ostrel::platform {
namespace {

// Spelled out here apart from the hub, so a renamed module in the hub's ids shows up as a
// mismatch. Tasks leaves the switch by break and so gives the function its closing return.
std::string_view name_of(ModuleKind module) {
    switch (module) {
    case ModuleKind::Mail:
        return "mail";
    case ModuleKind::Calendar:
        return "calendar";
    case ModuleKind::People:
        return "people";
    case ModuleKind::Tasks:
        break;
    }
    return "tasks";
}

// The item is appended unescaped, colons included: Calendar and "e:1" give
// "reminder:calendar:e:1", so the parser may split at the first two colons and no further.
std::string reminder_id(ModuleKind module, const std::string& item) {
    return "reminder:" + std::string(name_of(module)) + ":" + item;
}

TEST(HubRecordsFuzz, ClicksAreReadInLinearTimeAndNameTheirNotification) {
    fuzz::Options options;
    options.tokens = {
        ":",      "\t",      "reminder:", "mail:",      "send-failed:", "test", "calendar", "tasks",
        "people", "snooze:", "dismiss",   "4294967295", "4294967296",   "-",    "0"};
    options.nesting = {{"reminder:", ":"}};
    const std::vector<std::string> corpus = {
        "reminder:tasks:t1\tsnooze:15",
        "reminder:calendar:e:1\tdismiss",
        "reminder:calendar:e1",
        "mail:m3",
        "mail:",
        "send-failed:m9",
        "test",
        "test\tdefault",
        "reminder:mail:m1",
        "reminder:notes:n1",
    };
    // The input is the id, and after a TAB the action.
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        // The first TAB splits the input. Without one, find gives npos, the id is the whole input
        // and the action is absent, which differs from the empty action of "test\t".
        const auto tab = in.find('\t');
        const std::string id(in.substr(0, tab));
        const std::optional<std::string> action =
            tab == std::string_view::npos ? std::nullopt
                                          : std::optional<std::string>(in.substr(tab + 1));
        const auto parsed = parse_action(id, action);
        if (!parsed)
            return;
        if (const auto* open = std::get_if<hub_action::Open>(&*parsed)) {
            EXPECT_FALSE(action);
            // An Open without an id counts as an empty item, so that "mail:" still compares equal
            // to its prefix plus item.
            const std::string item = open->id.value_or("");
            const bool mail_id = open->module == ModuleKind::Mail &&
                                 (id == "mail:" + item || id == "send-failed:" + item);
            EXPECT_TRUE(mail_id || id == reminder_id(open->module, item)) << id;
        } else if (const auto* snooze = std::get_if<hub_action::Snooze>(&*parsed)) {
            EXPECT_EQ(id, reminder_id(snooze->module, snooze->id));
            ASSERT_TRUE(action && action->starts_with("snooze:"));
            // Seven is the length of "snooze:". The digits are checked as text because stoull
            // would also take a sign or leading blanks, and its wide result would expose
            // 4294967296 wrapped to 0 minutes.
            const std::string digits = action->substr(7);
            EXPECT_TRUE(!digits.empty() &&
                        digits.find_first_not_of("0123456789") == std::string::npos);
            EXPECT_EQ(std::stoull(digits), snooze->minutes);
        } else if (const auto* dismiss = std::get_if<hub_action::Dismiss>(&*parsed)) {
            EXPECT_EQ(id, reminder_id(dismiss->module, dismiss->id));
            EXPECT_EQ(action, "dismiss");
        } else {
            // What is left is the test notification, which takes no action.
            EXPECT_EQ(id, "test");
            EXPECT_FALSE(action);
        }
    }));
}

} // namespace
} // namespace ostrel::platform
