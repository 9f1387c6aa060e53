// The mail host: the main-thread entity through which the shell reaches the mail side's sign-in.
// It owns the sign-in panel, drives its steps, starts the worker threads that resolve an address,
// run the browser sign-in and refresh the portal information, applies their messages in order,
// follows the engine's connection state and signs out. It emits `sign_in::SignInEvent` to the
// shell.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/sign_in/events.hpp>
#include <ostrel/sign_in/panel.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::browser_source {

using ui_kit::widgets::WindowHandle;

struct MailHostInputs {
    // The one sign-in state of the program; the mail engine's connects read it too, so a new
    // sign-in is taken over by the running engine.
    std::shared_ptr<ostrel_jmap::sign_in::SignInShared> shared;
    // None when the program runs without the server.
    std::shared_ptr<ostrel_jmap::client::Handle> engine;
    std::shared_ptr<shell::DesktopOpener> opener;
    // Moves the keyboard focus into the mail module unless it is already there.
    std::function<void(const WindowHandle&)> focus_mail;
    // How long the browser sign-in waits for the redirect.
    std::chrono::milliseconds sign_in_limit{std::chrono::minutes(5)};
};

class MailHost {
public:
    using Ctx = ui_kit::UpdateContext<MailHost>;

    // Creates the panel, subscribes to it, starts the message pump on `window` and, with a saved
    // sign-in, the portal refresh thread. `signed_in` starts as "a saved sign-in exists".
    static ui_kit::Handle<MailHost> create(MailHostInputs inputs, const WindowHandle& window,
                                           ui_kit::App& app);

    const ui_kit::Handle<sign_in::SignInPanel>& panel() const { return *panel_; }
    bool signed_in() const { return signed_in_; }
    bool awaiting_sign_in() const { return awaiting_sign_in_; }
    const std::optional<sign_in::Endpoints>& endpoints() const { return endpoints_; }
    // The link of the browser sign-in that waits, if any.
    std::optional<std::string> pending_link() const;

    // A panel event, on the main thread.
    void handle_panel_event(const sign_in::SignInPanelEvent& event, const WindowHandle& window,
                            Ctx& ctx);
    // A worker's message, on the main thread, in the order sent.
    void apply_sign_in_message(sign_in::SignInMessage message, const WindowHandle& window,
                               Ctx& ctx);
    // The engine's connection state as the link status learns it.
    void on_link_state(const ostrel_jmap::sync::LinkState& state, const WindowHandle& window,
                       Ctx& ctx);
    // While signed in: the panel gets "signin-again" and the saved address, looks the account up
    // again, and SignInRequired is emitted.
    void request_sign_in_again(const WindowHandle& window, Ctx& ctx);
    // The user asked for the panel (the link status's click in SignInRequired): prepares it as
    // `request_sign_in_again` does when that has not happened yet, then emits SignInLost.
    void sign_in_again(const WindowHandle& window, Ctx& ctx);
    // The shell's sign-out.
    void sign_out(const WindowHandle& window, Ctx& ctx);

    // Set once by `create`.
    struct Parts;
    void init(std::shared_ptr<Parts> parts);

private:
    void start_resolver(std::string address);
    // Confirm for the kept endpoints; nothing without them.
    void confirm_kept(std::optional<std::string> note);
    void finish_sign_in(const std::expected<bool, sign_in::AuthError>& outcome,
                        const WindowHandle& window, Ctx& ctx);
    template <class F> void with_panel(F&& fn);

    std::shared_ptr<Parts> parts_;
    std::optional<ui_kit::Handle<sign_in::SignInPanel>> panel_;
    std::optional<sign_in::Endpoints> endpoints_;
    struct Authorization {
        std::string url;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    std::optional<Authorization> authorization_;
    bool signed_in_ = false;
    bool awaiting_sign_in_ = false;
};

// The sign-out action the shell calls ("bs-sign-out").
std::function<void(const WindowHandle&)> sign_out_action(ui_kit::Weak<MailHost> host);

} // namespace ostrel::browser_source
