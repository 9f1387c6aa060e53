// The sign-in panel shown in the main window while nobody is signed in: type the address,
// confirm the account found, finish in the browser. The panel only shows and reports; the mail
// host (browser_source/mail_host.hpp) drives its steps. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <variant>
#include <vector>

class QWidget;

namespace ostrel::sign_in {

// ---- steps -----------------------------------------------------------------------------------
// The intro, the address field, the error line and Continue.
struct AddressStep {
    std::optional<std::string> error;
    bool operator==(const AddressStep&) const = default;
};
// The sign-in service is being looked up.
struct LookingStep {
    bool operator==(const LookingStep&) const = default;
};
// The account found, the browser hint, the note line, the browser and back buttons.
struct ConfirmStep {
    std::string text;
    std::optional<std::string> note;
    bool operator==(const ConfirmStep&) const = default;
};
// Waiting for the browser, with copy-link and cancel.
struct WaitingStep {
    bool operator==(const WaitingStep&) const = default;
};
using SignInStep = std::variant<AddressStep, LookingStep, ConfirmStep, WaitingStep>;

// ---- what the panel emits to the mail host ----------------------------------------------------
struct PanelContinue {
    std::string address; // trimmed; may be empty
    bool operator==(const PanelContinue&) const = default;
};
struct PanelOpenBrowser {
    bool operator==(const PanelOpenBrowser&) const = default;
};
struct PanelCancel {
    bool operator==(const PanelCancel&) const = default;
};
struct PanelCopyLink {
    bool operator==(const PanelCopyLink&) const = default;
};
struct PanelBack {
    bool operator==(const PanelBack&) const = default;
};
using SignInPanelEvent =
    std::variant<PanelContinue, PanelOpenBrowser, PanelCancel, PanelCopyLink, PanelBack>;

// Emits `SignInPanelEvent` (subscribe to that type).
class SignInPanel {
public:
    using Ctx = ui_kit::UpdateContext<SignInPanel>;

    // Empty problem, step Address without error, the address field with its placeholder.
    static ui_kit::Handle<SignInPanel> create(ui_kit::App& app);

    const std::optional<std::string>& problem() const { return problem_; }
    const SignInStep& step() const { return step_; }
    const ui_kit::Handle<ui_kit::widgets::TextInputState>& address_input() const {
        return *address_input_;
    }
    // The field's text as typed.
    std::string address() const;

    // Notifies only when the value changes.
    void set_problem(std::optional<std::string> problem, Ctx& ctx);
    // The problem "signin-again" in the current language.
    void show_notice_again(Ctx& ctx);
    void set_step(SignInStep step, Ctx& ctx);
    // Puts `address` into the field (no typing event).
    void fill_address(std::string address, Ctx& ctx);

    // "signin-continue" or Enter in the field: emits Continue with the trimmed text, only in the
    // Address step.
    void press_continue(Ctx& ctx);
    // The buttons of the other steps; each emits its event (the host decides what it means).
    void press(SignInPanelEvent event, Ctx& ctx);

    // Set once by `create`.
    void init(ui_kit::Handle<ui_kit::widgets::TextInputState> input, ui_kit::Subscription enter);

private:
    std::optional<std::string> problem_;
    SignInStep step_ = AddressStep{};
    std::optional<ui_kit::Handle<ui_kit::widgets::TextInputState>> address_input_;
    ui_kit::Subscription enter_;
};

// ---- rendering ---------------------------------------------------------------------------------
// One element of the panel as drawn, top to bottom; the widget keeps one child per element id.
struct PanelElement {
    enum class Kind { Heading, Notice, Text, Field, Button };
    Kind kind = Kind::Text;
    ui_kit::ElementId id;
    std::string text;
    // A theme colour name for the text; empty: the kind's own.
    std::string color;
    // What a button emits; `PanelContinue` stands for `press_continue`, which reads the field.
    std::optional<SignInPanelEvent> press;
    bool primary = false;
    bool operator==(const PanelElement&) const = default;
};

// No element for no text; otherwise one line of `text` in the theme colour `color`.
std::optional<PanelElement>
optional_text_line(ui_kit::ElementId id, const std::optional<std::string>& text, std::string color);

// The elements of the panel's present state, with texts in the current language.
std::vector<PanelElement> panel_elements(const SignInPanel& panel);

// The panel's widget: heading "signin-title", the notice "signin-notice" when a problem is set,
// then the step's elements with their element ids. Texts are looked up at every render.
QWidget* sign_in_panel_view(const ui_kit::Handle<SignInPanel>& panel, QWidget* parent);

} // namespace ostrel::sign_in
