/*
 * Keeps the state behind the sign-in card and turns input into events for whoever subscribes.
 * `create` makes the text field and the panel as separate entities, ties Enter to `press_continue`
 * and hands the field and the subscription over through `init`. The setters change state and
 * notify, while `press_continue` and `press` emit and leave the step as it is, so a step changes
 * only through `set_step`.
 */
#include "ostrel/sign_in/panel.hpp"

#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <utility>

namespace ostrel::sign_in {

ui_kit::Handle<SignInPanel> SignInPanel::create(ui_kit::App& app) {
    auto input = app.make<ui_kit::widgets::TextInputState>();
    input.update([](ui_kit::widgets::TextInputState& state, auto&) {
        state.placeholder = ostrel_i18n::tr("signin-address-placeholder");
    });
    auto panel = app.make<SignInPanel>();
    // The field is the panel's own, so the subscription holds only a weak reference back.
    auto enter = ui_kit::subscribe<ui_kit::widgets::TextInputEvent>(
        input, [weak = panel.downgrade()](const ui_kit::widgets::TextInputEvent& event) {
            if (!std::holds_alternative<ui_kit::widgets::EnterPressed>(event))
                return;
            // Once the panel is gone the upgrade fails and Enter does nothing.
            if (const auto handle = weak.upgrade())
                handle->update([](SignInPanel& p, Ctx& ctx) { p.press_continue(ctx); });
        });
    panel.update([&](SignInPanel& p, Ctx&) { p.init(std::move(input), std::move(enter)); });
    return panel;
}

void SignInPanel::init(ui_kit::Handle<ui_kit::widgets::TextInputState> input,
                       ui_kit::Subscription enter) {
    address_input_ = std::move(input);
    enter_ = std::move(enter);
}

std::string SignInPanel::address() const {
    return address_input_ ? address_input_->read().text : std::string();
}

void SignInPanel::set_problem(std::optional<std::string> problem, Ctx& ctx) {
    // Setting an equal problem again causes no redraw; `set_step` has no such check and notifies
    // each time.
    if (problem_ == problem)
        return;
    problem_ = std::move(problem);
    ctx.notify();
}

void SignInPanel::show_notice_again(Ctx& ctx) {
    set_problem(ostrel_i18n::tr("signin-again"), ctx);
}

void SignInPanel::set_step(SignInStep step, Ctx& ctx) {
    step_ = std::move(step);
    ctx.notify();
}

void SignInPanel::fill_address(std::string address, Ctx& ctx) {
    if (!address_input_)
        return;
    address_input_->update([&](ui_kit::widgets::TextInputState& state, auto& input_ctx) {
        state.set_text(std::move(address), input_ctx);
    });
    ctx.notify();
}

void SignInPanel::press_continue(Ctx& ctx) {
    // The Enter subscription outlives the address step, so a late Enter during another step is
    // dropped here.
    if (!std::holds_alternative<AddressStep>(step_))
        return;
    ctx.emit(SignInPanelEvent{PanelContinue{std::string(ostrel_core::text::trim(address()))}});
}

void SignInPanel::press(SignInPanelEvent event, Ctx& ctx) {
    ctx.emit(std::move(event));
}

} // namespace ostrel::sign_in
