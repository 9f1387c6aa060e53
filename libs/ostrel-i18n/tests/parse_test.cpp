#include <gtest/gtest.h>
#include <ostrel_i18n/parse.hpp>

namespace {

using namespace ostrel_i18n;
using namespace ostrel_i18n::parse;
using format::DateField;
using format::DateOrder;
using format::DatePatternPiece;

constexpr DateOrder dmy{DateField::Day, DateField::Month, DateField::Year};
constexpr DateOrder mdy{DateField::Month, DateField::Day, DateField::Year};
constexpr DateOrder ymd{DateField::Year, DateField::Month, DateField::Day};

CivilDate ymd_date(int y, unsigned m, unsigned d) {
    return CivilDate{date::year{y}, date::month{m}, date::day{d}};
}

TEST(ParseDate, TypedDatesAreReadByTheirDigitRunsInTheLocaleOrder) {
    const CivilDate ref = ymd_date(2024, 3, 10);
    struct Case {
        std::string_view text;
        DateOrder order;
        std::optional<CivilDate> expected;
    };
    const Case cases[] = {
        {"5", dmy, ymd_date(2024, 3, 5)},
        {"5.4.", dmy, ymd_date(2024, 4, 5)},
        {"5.4.24", dmy, ymd_date(2024, 4, 5)},
        {"5.4.70", dmy, ymd_date(1970, 4, 5)},
        {"5.4.69", dmy, ymd_date(2069, 4, 5)},
        {"05/04/1999", dmy, ymd_date(1999, 4, 5)},
        {"22-11-2006", dmy, ymd_date(2006, 11, 22)},
        {"22 11 2006", dmy, ymd_date(2006, 11, 22)},
        {"4/5", mdy, ymd_date(2024, 4, 5)},
        {"4/5/2024", mdy, ymd_date(2024, 4, 5)},
        {"2024年4月5日", ymd, ymd_date(2024, 4, 5)},
        {"11-22", ymd, ymd_date(2024, 11, 22)},
        {"22112006", dmy, ymd_date(2006, 11, 22)},
        {"221106", dmy, ymd_date(2006, 11, 22)},
        {"20061122", ymd, ymd_date(2006, 11, 22)},
        {"2211200", dmy, std::nullopt},
        {"31.4.2024", dmy, std::nullopt},
        {"29.2.2023", dmy, std::nullopt},
        {"29.2.2024", dmy, ymd_date(2024, 2, 29)},
        {"29.2.0000", dmy, ymd_date(0, 2, 29)},
        {"5. April 2024", dmy, std::nullopt},
        {"5.4.024", dmy, std::nullopt},
        {"1.2.3.4", dmy, std::nullopt},
        {"", dmy, std::nullopt},
        {"123", dmy, std::nullopt},
        {"0.4.2024", dmy, std::nullopt},
        {"5.13.2024", dmy, std::nullopt},
        {"99999999999.4.2024", dmy, std::nullopt},
        {"\u0665.\u0664.\u0662\u0660\u0662\u0664", dmy, ymd_date(2024, 4, 5)}, // Arabic-Indic
        {"\uFF15.\uFF14.", dmy, ymd_date(2024, 4, 5)},                         // fullwidth
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_date_text(c.text, c.order, ref), c.expected) << c.text;
    // The reference's month decides what a day alone may be.
    EXPECT_EQ(parse_date_text("31", dmy, ymd_date(2024, 4, 10)), std::nullopt);
}

TEST(ParseTime, TypedTimesWithAndWithoutDayPeriods) {
    struct Case {
        std::string_view text;
        std::optional<CivilTime> expected;
    };
    const Case cases[] = {
        {"9", CivilTime{9, 0}},
        {"930", CivilTime{9, 30}},
        {"1745", CivilTime{17, 45}},
        {"9:30", CivilTime{9, 30}},
        {"9:5", std::nullopt},
        {"12:30:99", CivilTime{12, 30}},
        {"24:00", std::nullopt},
        {"23:60", std::nullopt},
        {"7 pm", CivilTime{19, 0}},
        {"7p", CivilTime{19, 0}},
        {"7 PM", CivilTime{19, 0}},
        {"12 am", CivilTime{0, 0}},
        {"12 pm", CivilTime{12, 0}},
        {"13 pm", std::nullopt},
        {"0 am", std::nullopt},
        {"9 Uhr", std::nullopt},
        {"11:15 a", CivilTime{11, 15}},
        {"12345", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"", std::nullopt},
        {"\u0669:\u0663\u0660", CivilTime{9, 30}},
        {"\uFF19\uFF13\uFF10", CivilTime{9, 30}},
        {"99999999999:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_time_text(c.text, "am", "pm"), c.expected) << c.text;
    // A locale's own markers count besides the English ones.
    EXPECT_EQ(parse_time_text("3 nachm.", "vorm", "nachm"), (CivilTime{15, 0}));
    EXPECT_EQ(parse_time_text("3 pm", "vorm", "nachm"), (CivilTime{15, 0}));
    EXPECT_EQ(parse_time_text("3 午後", "午前", "午後"), (CivilTime{15, 0}));
}

TEST(ParseDate, TheLocaleOrderIsLearnedFromTheReferenceDate) {
    EXPECT_EQ(learn_date_order("11/22/06"), mdy);
    EXPECT_EQ(learn_date_order("22.11.06"), dmy);
    EXPECT_EQ(learn_date_order("2006/11/22"), ymd);
    EXPECT_EQ(learn_date_order("\u0662\u0662/\u0661\u0661/\u0662\u0660\u0660\u0666"), dmy);
    EXPECT_EQ(learn_date_order("22/22/2006"), dmy); // two days: not three fields
    EXPECT_EQ(learn_date_order("Nov 22"), dmy);
}

TEST(DatePattern, PatternsParseIntoFieldsAndLiterals) {
    using Field = DatePatternPiece::Field;
    const auto pieces = parse_date_pattern("dd.MM.yyyy");
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(*pieces, (std::vector<DatePatternPiece>{{Field{DateField::Day, 2}},
                                                      {std::string(".")},
                                                      {Field{DateField::Month, 2}},
                                                      {std::string(".")},
                                                      {Field{DateField::Year, 4}}}));
    EXPECT_EQ(pattern_order(*pieces), dmy);
    EXPECT_EQ(pattern_order(*parse_date_pattern("MM/dd/yy")), mdy);
    // Other letters are literal text and merge with their neighbours.
    EXPECT_EQ(parse_date_pattern("yyyy-'W'MM DD-d"),
              (std::vector<DatePatternPiece>{{Field{DateField::Year, 4}},
                                             {std::string("-'W'")},
                                             {Field{DateField::Month, 2}},
                                             {std::string(" DD-")},
                                             {Field{DateField::Day, 1}}}));
    for (const auto* bad : {"dd/MM", "dd.MM.yyyy dd", "", "DD.mm.YYYY"})
        EXPECT_EQ(parse_date_pattern(bad), std::nullopt) << bad;
    const auto wide = parse_date_pattern(std::string(70000, 'd') + "My");
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(std::get<DatePatternPiece::Field>(wide->front().value).width, 65535);
}

TEST(DatePattern, RenderingPadsFieldsToTheirWidth) {
    const auto render = [](std::string_view pattern, CivilDate d) {
        return format::render_date_pattern(*parse_date_pattern(pattern), d);
    };
    EXPECT_EQ(render("d.M.yy", ymd_date(2006, 11, 22)), "22.11.06");
    EXPECT_EQ(render("d.M.yy", ymd_date(2006, 1, 5)), "5.1.06");
    EXPECT_EQ(render("ddd/MM/yy", ymd_date(2000, 1, 5)), "005/01/00");
    for (const auto* p : {"d.M.y", "d.M.yyy", "d.M.yyyy"})
        EXPECT_EQ(render(p, ymd_date(987, 1, 5)), "5.1.0987") << p;
    EXPECT_EQ(render("yyyyy-MM-dd", ymd_date(2006, 11, 22)), "2006-11-22");
    EXPECT_EQ(render("yy-M-d", ymd_date(-5, 1, 1)), "95-1-1");
    EXPECT_EQ(render("y-M-d", ymd_date(-5, 1, 1)), "-005-1-1");
}

TEST(DatePattern, TwoDatesMergeIntoOneRangeText) {
    struct Case {
        std::string_view a, b, expected;
    };
    const Case cases[] = {
        {"22. November 2006", "24. November 2006", "22.–24. November 2006"},
        {"November 22, 2006", "November 24, 2006", "November 22–24, 2006"},
        {"1. Januar 2024", "1. Februar 2024", "1. Januar–Februar 2024"},
        {"22. November 2006", "22. November 2006", "22. November 2006 – 22. November 2006"},
        {"2006年11月22日", "2006年11月24日", "2006年11月22–24日"},
        {"Nov 2", "Dec 31", "Nov 2 – Dec 31"},
        {"", "x", " – x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge_range(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

} // namespace
