#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostrel_ui/split_panes/divider_keys.hpp>
#include <ui_kit/app.hpp>

namespace {

namespace sp = ostrel_ui::split_panes;
using sp::AdjustDivider;
using sp::DividerAdjust;
using Kind = DividerAdjust::Kind;

TEST(SplitDividerKeys, EachKeyNamesItsAdjustmentOnTheHandleOnly) {
    auto& app = ui_kit::App::current();
    sp::bind_keys(app);
    sp::bind_keys(app); // a second time binds nothing twice
    struct Case {
        const char* key;
        std::optional<DividerAdjust> adjust; // none: the key is not bound
    } cases[] = {
        {"left", DividerAdjust::by(-16)},
        {"shift-left", DividerAdjust::by(-64)},
        {"right", DividerAdjust::by(16)},
        {"shift-right", DividerAdjust::by(64)},
        {"home", DividerAdjust::to_min()},
        {"shift-home", DividerAdjust::to_min()},
        {"end", DividerAdjust::to_max()},
        {"enter", DividerAdjust::to_default()},
        {"space", DividerAdjust::to_default()},
        {"ctrl-right", std::nullopt},
        {"alt-left", std::nullopt},
        {"super-home", std::nullopt},
        {"ctrl-shift-right", std::nullopt},
        {"up", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto key = ui_kit::Keystroke::parse(c.key);
        ASSERT_TRUE(key);
        auto found = app.keymap().candidates(*key, {"Mail", std::string(sp::handle_key_context)});
        if (!c.adjust) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1U);
        const auto* action = found[0]->action.get<AdjustDivider>();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->adjust, *c.adjust);
        EXPECT_TRUE(app.keymap().candidates(*key, {"Mail"}).empty());
    }
}

TEST(SplitDividerKeys, TheActionTakesTheFourKindsAndRefusesTheRest) {
    struct Case {
        const char* json;
        std::optional<DividerAdjust> adjust;
    } cases[] = {
        {R"({"kind": 0, "step": -16})", DividerAdjust::by(-16)},
        {R"({"kind": 1})", DividerAdjust::to_min()},
        {R"({"kind": 2, "step": 5})", DividerAdjust::to_max()},
        {R"({"kind": 3})", DividerAdjust::to_default()},
        {R"({"kind": 0})", std::nullopt},
        {R"({"kind": 4})", std::nullopt},
        {R"({"kind": -1})", std::nullopt},
        {R"({"kind": "0", "step": 1})", std::nullopt},
        {R"({"kind": 0, "step": "16"})", std::nullopt},
        {R"({"kind": 0, "step": 1e300})", std::nullopt},
        {R"([0, 16])", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto got = AdjustDivider::from_json(nlohmann::json::parse(c.json));
        ASSERT_EQ(got.has_value(), c.adjust.has_value());
        if (got) {
            EXPECT_EQ(got->adjust, *c.adjust);
        }
    }
}

TEST(SplitDividerKeys, RightToLeftTurnsOnlyTheSteps) {
    EXPECT_EQ(sp::as_laid_out(DividerAdjust::by(16), true), DividerAdjust::by(-16));
    EXPECT_EQ(sp::as_laid_out(DividerAdjust::by(16), false), DividerAdjust::by(16));
    EXPECT_EQ(sp::as_laid_out(DividerAdjust::to_max(), true), DividerAdjust::to_max());
}

} // namespace
