#include "ostrel_ui/split_panes/divider_keys.hpp"

#include <QWidget>
#include <cmath>
#include <ostrel_core/check.hpp>
#include <string>
#include <ui_kit/widgets/keys.hpp>

namespace ostrel_ui::split_panes {

std::optional<AdjustDivider> AdjustDivider::from_json(const nlohmann::json& args) {
    if (!args.is_object() || !args.contains("kind") || !args["kind"].is_number_integer())
        return std::nullopt;
    const auto kind = args["kind"].get<std::int64_t>();
    if (kind < 0 || kind > 3)
        return std::nullopt;
    switch (DividerAdjust::Kind(kind)) {
    case DividerAdjust::Kind::Min:
        return AdjustDivider{DividerAdjust::to_min()};
    case DividerAdjust::Kind::Max:
        return AdjustDivider{DividerAdjust::to_max()};
    case DividerAdjust::Kind::Default:
        return AdjustDivider{DividerAdjust::to_default()};
    case DividerAdjust::Kind::Delta:
        break;
    }
    if (!args.contains("step") || !args["step"].is_number())
        return std::nullopt;
    const float step = args["step"].get<float>();
    if (!std::isfinite(step))
        return std::nullopt;
    return AdjustDivider{DividerAdjust::by(step)};
}

void bind_keys(ui_kit::App& app) {
    if (app.actions().contains(AdjustDivider::name))
        return;
    app.actions().add<AdjustDivider>();
    const std::string context(handle_key_context);
    const std::string action(AdjustDivider::name);
    const auto step = [&](const char* keys, float px) {
        return ui_kit::KeyBinding{keys, context, action, {{"kind", 0}, {"step", px}}};
    };
    const auto set = [&](const char* keys, DividerAdjust::Kind kind) {
        return ui_kit::KeyBinding{keys, context, action, {{"kind", unsigned(kind)}}};
    };
    using Kind = DividerAdjust::Kind;
    app.keymap().bind({
        step("left", -16),
        step("shift-left", -64),
        step("right", 16),
        step("shift-right", 64),
        set("home", Kind::Min),
        set("shift-home", Kind::Min),
        set("end", Kind::Max),
        set("shift-end", Kind::Max),
        set("enter", Kind::Default),
        set("shift-enter", Kind::Default),
        set("space", Kind::Default),
        set("shift-space", Kind::Default),
    });
}

DividerAdjust as_laid_out(DividerAdjust adjust, bool right_to_left) {
    if (right_to_left && adjust.kind == DividerAdjust::Kind::Delta)
        adjust.delta = -adjust.delta;
    return adjust;
}

void attach_divider_keys(QWidget* handle, ui_kit::Weak<SplitPanesState> state,
                         std::size_t divider) {
    bind_keys(ui_kit::App::current());
    ui_kit::widgets::set_key_context(handle, handle_key_context);
    ui_kit::widgets::on_action<AdjustDivider>(
        handle, ui_kit::Phase::Bubble,
        [handle, state = std::move(state), divider](const AdjustDivider& action,
                                                    ui_kit::KeyHandlerContext&) {
            auto panes = state.upgrade();
            ostrel_core::check::that(panes.has_value(), "divider keys outlived their panes");
            const DividerAdjust adjust =
                as_laid_out(action.adjust, handle->layoutDirection() == Qt::RightToLeft);
            panes->update([&](SplitPanesState& s, SplitPanesState::Context& ctx) {
                s.adjust_divider(divider, adjust, ctx);
            });
            handle->update();
        });
}

} // namespace ostrel_ui::split_panes
