/*
 * Runs the settings and window-state parsers through the fuzz helper and checks that anything they
 * accept renders to text that parses back to an equal record. The seeds are filled-in records plus
 * hand-written odd shapes, and the token lists add keys and extreme values. The last test looks at
 * nesting instead: deep input must be refused, and parse time may grow only moderately with depth.
 */
#include <gtest/gtest.h>
#include <ostrel/main/json_file.hpp>
#include <ostrel/shell/options/settings.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel::shell::options;
using namespace ostrel::ui_memory;

// Whatever is read is a record whose written form reads back as the same record.
TEST(SettingsFuzz, EveryInputReadsInLinearTimeAndRoundTrips) {
    test_support::fuzz::Options options;
    // Extreme values stand beside real keys: 1e400 is too large for a double, and the escaped NUL
    // is valid JSON inside a string.
    options.tokens = {"\"version\":",
                      "\"mail\":",
                      "\"work_days\":",
                      "\"signatures\":",
                      "null",
                      "true",
                      "1e400",
                      "-1",
                      "\"\\u0000\"",
                      ",",
                      ":",
                      "\"items\":",
                      "[]",
                      "{}"};
    // Filled with a signature and an allow entry so that the seed contains nested records and
    // non-ASCII text; default settings would not exercise those parts.
    const std::string full = render_settings([] {
        Settings s;
        s.signatures["a"].add("Büro", "<p>x</p>");
        AllowEntry entry;
        entry.path = "/p";
        s.mapi.allowed.push_back(entry);
        return s;
    }());
    EXPECT_TRUE(test_support::fuzz::run(
        {full, R"({"mail": [false, "never", true, 600, 700, [5, 1, 9]], "version": 1.5})",
         R"({"calendar": {"first_weekday": 300}, "offline": {"months_ahead": null}})"},
        options, [](std::string_view in) {
            auto read = parse_settings(in);
            if (!read)
                return;
            const std::string text = render_settings(read->settings);
            auto again = parse_settings(text);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->settings, read->settings);
            // Rendering must write only what the parser takes without correction: whatever the
            // first read repaired may not need repair a second time.
            EXPECT_TRUE(again->clean);
        }));
}

TEST(UiStateFuzz, EveryInputReadsInLinearTimeAndRoundTrips) {
    test_support::fuzz::Options options;
    // 1e39 fits a double but not a float, and -0.0 compares equal to 0.0 although its text
    // differs.
    options.tokens = {"\"window\":",
                      "\"panes\":",
                      "\"platform\":",
                      "\"expanded\":",
                      "null",
                      "false",
                      "1e39",
                      "-0.0",
                      "10000.5",
                      ",",
                      ":",
                      "\"x\":",
                      "[]",
                      "{}"};
    UiState full;
    full.window = WindowPlace{1, 2, 800, 600, true};
    full.panes["main.mail"] = {0.1f, 240};
    full.expanded["mail"]["f"] = true;
    full.favorites["mail"] = {"a"};
    // The second seed repeats the key "module", first with a string and then with a number.
    EXPECT_TRUE(test_support::fuzz::run(
        {render_ui_state(full), R"({"window": [0, 0, 480, 320], "module": "x", "module": 1})"},
        options, [](std::string_view in) {
            auto read = parse_ui_state(in);
            if (!read)
                return;
            auto again = parse_ui_state(render_ui_state(read->state));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->state, read->state);
        }));
}

// Deep nesting is refused without recursion, in time linear in its depth.
TEST(JsonFuzz, DeepNestingIsRefusedInLinearTime) {
    for (const char* open : {"[", "{\"a\":"}) {
        auto make = [&](std::size_t n) {
            std::string s = "{\"mail\":";
            for (std::size_t i = 0; i < n; ++i)
                s += open;
            return s;
        };
        EXPECT_FALSE(ostrel::main::parse_json(make(100)));
        EXPECT_TRUE(ostrel::main::parse_json("{\"a\": [[[1]]]}"));
        // The limit is on a growth ratio, not on seconds, so it does not have to be tuned to the
        // speed of one machine.
        const double ratio = test_support::fuzz::growth(
            make, [](std::string_view in) { (void)ostrel::main::parse_json(in); }, 20000);
        EXPECT_LT(ratio, 24.0) << open;
    }
}

} // namespace
