#include <gtest/gtest.h>
#include <ostrel_i18n/parse.hpp>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_i18n;
using namespace ostrel_i18n::parse;

// Typed dates and times, user date patterns and range merging take any text in linear time,
// and what they accept is a valid date or time.
TEST(ParseFuzz, TypedTextIsReadInLinearTimeAndGivesOnlyValidValues) {
    test_support::fuzz::Options options;
    options.tokens = {".",    "/",  "-",  " ",      ":",      "am", "pm",
                      "年",   "月", "日", "\u0661", "\uFF15", "dd", "MM",
                      "yyyy", "yy", ",",  "2006",   "11",     "22", "\u2013"};
    options.nesting = {};
    const CivilDate reference{date::year{2024}, date::March, date::day{10}};
    EXPECT_TRUE(test_support::fuzz::run(
        {"22.11.2006", "11/22/06", "2006年11月22日", "9:30", "7 pm", "12 am", "930", "dd.MM.yyyy",
         "November 22, 2006"},
        options, [&](std::string_view in) {
            for (const auto order :
                 {format::default_date_order,
                  format::DateOrder{format::DateField::Year, format::DateField::Month,
                                    format::DateField::Day}}) {
                if (const auto d = parse_date_text(in, order, reference)) {
                    EXPECT_TRUE(d->ok());
                }
            }
            if (const auto t = parse_time_text(in, "vorm", "nachm")) {
                EXPECT_LT(t->hour, 24);
                EXPECT_LT(t->minute, 60);
            }
            if (const auto pieces = parse_date_pattern(in)) {
                (void)format::render_date_pattern(*pieces, reference);
            }
            const auto half = in.size() / 2;
            (void)merge_range(in.substr(0, half), in.substr(half));
            (void)learn_date_order(in);
        }));
}

} // namespace
