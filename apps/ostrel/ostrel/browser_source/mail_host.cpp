/*
 * Runs the sign-in as a state machine on the main thread, whose state is the panel's step together
 * with the kept endpoints, the waiting authorization and two flags. Panel events start detached
 * workers; these hold copies of what they need and answer through a channel, whose pump hands
 * their messages to `apply_sign_in_message`. A worker's message cannot be called back, so lookups,
 * links and portal rounds are checked against the current state on arrival and dropped when stale.
 * For this reason the step is set before the worker that depends on it starts. The shell learns
 * the results from emitted events.
 */
#include "ostrel/browser_source/mail_host.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <ostrel/adapters/sign_in_texts.hpp>
#include <ostrel/main/build_info.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/sign_in/threads.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/channel.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <utility>
#include <vector>

namespace ostrel::browser_source {

namespace kit = ui_kit::widgets;
using ostrel::main::LogLevel;
using sign_in::SignInEvent;
using sign_in::SignInMessage;
using sign_in::SignInPanel;

namespace {

// The maker's cloud service, as the result page's brand and the footer's platform.
constexpr std::string_view kPageBrand = "hovrin";

// The texts are gathered when the browser step starts and travel with the worker's inputs, so the
// worker needs no translator for them.
ostrel_jmap::loopback::ResultPageTexts result_page_texts() {
    const auto language = adapters::page_language();
    ostrel_jmap::loopback::ResultPageTexts t;
    t.language_tag = language.tag;
    t.right_to_left = language.right_to_left;
    t.title = ostrel_i18n::tr("signin-page-title");
    t.brand = std::string(kPageBrand);
    t.brand_note = std::string(main::build_info().brand);
    t.footer = ostrel_i18n::tr_args("signin-page-footer", {{"platform", std::string(kPageBrand)}});
    t.success_heading = ostrel_i18n::tr("signin-page-success-heading");
    t.success_text = ostrel_i18n::tr("signin-page-success");
    t.close_hint = ostrel_i18n::tr("signin-page-close-hint");
    t.cancelled_heading = ostrel_i18n::tr("signin-page-cancelled-heading");
    t.cancelled_text = ostrel_i18n::tr("signin-page-cancelled");
    t.failure_heading = ostrel_i18n::tr("signin-page-failure-heading");
    t.failure_text = ostrel_i18n::tr("signin-page-failure");
    return t;
}

// Without a `default` label the compiler can point out a kind that is missing here.
// `finish_sign_in` returns before it asks for the note of `Cancelled`, so that label only
// completes the switch.
std::string_view note_key(const sign_in::AuthError& e) {
    using K = sign_in::AuthError::Kind;
    switch (e.kind) {
    case K::Transport:
        return "signin-problem-unreachable";
    case K::TimedOut:
        return "signin-problem-timeout";
    case K::Rejected:
    case K::Malformed:
    case K::SignInRequired:
    case K::StateMismatch:
    case K::IdToken:
    case K::Loopback:
    case K::Vault:
    case K::Cancelled:
        return "signin-problem-failed";
    }
    ostrel_core::check::unreachable("a sign-in error without a message");
}

} // namespace

// Lives as long as the host holds it. The sender is kept so that each new worker can get its own
// copy; `create` fills in `pump` and `panel_events` afterwards, because the pump is started from
// the receiver stored here.
struct MailHost::Parts {
    MailHostInputs inputs;
    ui_kit::Sender<SignInMessage> sender;
    ui_kit::Receiver<SignInMessage> receiver;
    ui_kit::Task pump;
    ui_kit::Subscription panel_events;
};

// Sets up in a fixed order: the entities and the channel, then the two callbacks, then the host's
// members, and last the refresh thread, whose answer needs `signed_in_` to be set already.
ui_kit::Handle<MailHost> MailHost::create(MailHostInputs inputs, const WindowHandle& window,
                                          ui_kit::App& app) {
    ostrel_core::check::that(inputs.shared != nullptr, "a mail host without a sign-in state");
    auto host = app.make<MailHost>();
    auto panel = SignInPanel::create(app);
    auto [sender, receiver] = ui_kit::Channel<SignInMessage>::unbounded();
    auto parts = std::make_shared<Parts>(
        Parts{std::move(inputs), std::move(sender), std::move(receiver), {}, {}});

    // The callbacks hold the host weakly. The host owns the parts and these own the callbacks, so
    // a strong handle would let the host keep itself alive.
    const ui_kit::Weak<MailHost> weak = host.downgrade();
    parts->panel_events = ui_kit::subscribe<sign_in::SignInPanelEvent>(
        panel, [weak, window](const sign_in::SignInPanelEvent& event) {
            if (const auto h = weak.upgrade())
                h->update([&](MailHost& m, Ctx& ctx) { m.handle_panel_event(event, window, ctx); });
        });
    // In order, on the main thread; dropped once the window is gone.
    parts->pump =
        parts->receiver.drain_on(host, [weak, window](std::vector<SignInMessage>&& batch) {
            // Checked once for the whole batch: with the host or the window gone, none of its
            // messages is applied.
            const auto h = weak.upgrade();
            if (!h || !window.is_open())
                return;
            h->update([&](MailHost& m, Ctx& ctx) {
                for (auto& message : batch)
                    m.apply_sign_in_message(std::move(message), window, ctx);
            });
        });

    const bool saved = parts->inputs.shared->address().has_value();
    host.update([&](MailHost& m, Ctx&) {
        m.panel_ = std::move(panel);
        m.signed_in_ = saved;
        m.init(parts);
    });
    // `apply_sign_in_message` drops portal information while the host is neither signed in nor
    // waiting for a sign-in, so this comes after `signed_in_` is set.
    if (saved)
        sign_in::portal_refresh_thread(parts->inputs.shared, parts->sender);
    return host;
}

void MailHost::init(std::shared_ptr<Parts> parts) {
    // Replacing the parts would drop the running pump and the panel subscription.
    ostrel_core::check::that(parts_ == nullptr, "a mail host set up twice");
    parts_ = std::move(parts);
}

std::optional<std::string> MailHost::pending_link() const {
    // Set from the arrival of the link until the sign-in finishes or the user signs out.
    if (!authorization_)
        return std::nullopt;
    return authorization_->url;
}

// Needs `panel_`, which `create` sets; there is no check for an empty one.
template <class F> void MailHost::with_panel(F&& fn) {
    panel_->update([&](SignInPanel& p, SignInPanel::Ctx& ctx) { fn(p, ctx); });
}

// The answer comes back as a `Resolved` message, which is dropped unless the panel is in
// `LookingStep`, so callers set that step first. The lambda is mutable because it moves its
// captures on to the thread function.
void MailHost::start_resolver(std::string address) {
    sign_in::spawn_detached([shared = parts_->inputs.shared, address = std::move(address),
                             sender = parts_->sender]() mutable {
        sign_in::resolve_endpoints_thread(std::move(shared), std::move(address), std::move(sender));
    });
}

void MailHost::confirm_kept(std::optional<std::string> note) {
    // Covers a browser sign-in that ends after a sign-out: `sign_out` has cleared the endpoints
    // and shown the address step, and the late `Cancelled` result must leave the panel there.
    if (!endpoints_)
        return;
    auto text = adapters::confirm_text(endpoints_->address, endpoints_->issuer);
    with_panel([&](SignInPanel& p, SignInPanel::Ctx& ctx) {
        p.set_step(sign_in::ConfirmStep{std::move(text), std::move(note)}, ctx);
    });
}

void MailHost::handle_panel_event(const sign_in::SignInPanelEvent& event,
                                  const WindowHandle& window, Ctx& ctx) {
    // A copy taken before the branches change the step, so the guards below judge the step in
    // which the button was pressed.
    const sign_in::SignInStep step = panel_->read().step();
    if (const auto* go = std::get_if<sign_in::PanelContinue>(&event)) {
        with_panel(
            [](SignInPanel& p, SignInPanel::Ctx& c) { p.set_step(sign_in::LookingStep{}, c); });
        start_resolver(go->address);
    } else if (std::holds_alternative<sign_in::PanelOpenBrowser>(event)) {
        // Only from Confirm: a second press before the panel shows Waiting starts no second
        // browser sign-in.
        if (!endpoints_ || !std::holds_alternative<sign_in::ConfirmStep>(step))
            return;
        // The worker gets copies of the endpoints, so a later change to `endpoints_` does not
        // reach a sign-in under way. `WaitingStep` is set before the thread starts, because a link
        // that arrives in another step is cancelled.
        sign_in::BrowserSignInInputs inputs{*endpoints_, result_page_texts(),
                                            parts_->inputs.sign_in_limit};
        with_panel(
            [](SignInPanel& p, SignInPanel::Ctx& c) { p.set_step(sign_in::WaitingStep{}, c); });
        sign_in::spawn_detached([inputs = std::move(inputs), shared = parts_->inputs.shared,
                                 sender = parts_->sender]() mutable {
            sign_in::browser_sign_in_thread(std::move(inputs), std::move(shared),
                                            std::move(sender));
        });
    } else if (std::holds_alternative<sign_in::PanelCancel>(event)) {
        // Only raises the flag the worker shares. The panel stays in `WaitingStep` until the
        // worker's `Finished` message arrives; `finish_sign_in` then goes back to Confirm.
        if (authorization_)
            authorization_->cancel->store(true);
    } else if (std::holds_alternative<sign_in::PanelCopyLink>(event)) {
        const std::optional<std::string> link = pending_link();
        if (!link)
            return;
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QString::fromStdString(*link));
        (void)window.update([](kit::Window& w) {
            w.root().notifications().push(
                kit::Notification::info(ostrel_i18n::tr("signin-link-copied")));
        });
    } else if (std::holds_alternative<sign_in::PanelBack>(event)) {
        // Back exists only beside the account found; while the browser waits it would drop the
        // endpoints the sign-in finishes with.
        if (!std::holds_alternative<sign_in::ConfirmStep>(step))
            return;
        // Without endpoints neither `confirm_kept` nor the browser step can act until a new lookup
        // has succeeded.
        endpoints_.reset();
        with_panel(
            [](SignInPanel& p, SignInPanel::Ctx& c) { p.set_step(sign_in::AddressStep{}, c); });
    }
    ctx.notify();
}

// Ends the browser sign-in in one of three ways: success updates the flags and tells the shell, a
// cancel goes quietly back to Confirm, and another error is logged and shown as a note beside the
// kept account.
void MailHost::finish_sign_in(const std::expected<bool, sign_in::AuthError>& outcome,
                              const WindowHandle& window, Ctx& ctx) {
    // Cleared for each outcome, so `pending_link` no longer offers a link that has been used up.
    authorization_.reset();
    if (outcome) {
        (void)window.activate();
        // The flags change before the first event, so a listener that reads the host sees the new
        // state.
        signed_in_ = true;
        awaiting_sign_in_ = false;
        with_panel([](SignInPanel& p, SignInPanel::Ctx& c) { p.set_problem(std::nullopt, c); });
        const auto address = parts_->inputs.shared->address();
        // Address, test mode and portal go out before `SignedIn`, so a listener that takes the
        // events in order has them when it hears of the sign-in.
        ctx.emit(SignInEvent{sign_in::UserDetails{std::nullopt, address}});
        ctx.emit(SignInEvent{sign_in::Account{address}});
        ctx.emit(SignInEvent{
            sign_in::TestModeChanged{endpoints_ ? endpoints_->test_mode : std::nullopt}});
        ctx.emit(
            SignInEvent{sign_in::PortalChanged{endpoints_ ? endpoints_->portal : std::nullopt}});
        // The second value is true after a browser sign-in and false when `on_link_state` resumes
        // a session.
        ctx.emit(SignInEvent{sign_in::SignedIn{*outcome, true}});
        // The events above used what the lookup found; this round asks again in the background and
        // emits both portal events anew.
        sign_in::portal_refresh_thread(parts_->inputs.shared, parts_->sender);
        if (parts_->inputs.engine)
            parts_->inputs.engine->sync_now();
        // After the shell has heard SignedIn and shows the modules again.
        if (parts_->inputs.focus_mail)
            ctx.app().enqueue_effect(
                [focus = parts_->inputs.focus_mail, window] { focus(window); });
        return;
    }
    const sign_in::AuthError& error = outcome.error();
    // The user's own choice: no log entry, no note, and the window is not brought to the front.
    if (error.kind == sign_in::AuthError::Kind::Cancelled) {
        confirm_kept(std::nullopt);
        return;
    }
    (void)window.activate();
    main::log(LogLevel::Error, "Anmeldung gescheitert: {}", ostrel_jmap::client::to_string(error));
    confirm_kept(ostrel_i18n::tr(note_key(error)));
}

// Each kind of message has its own staleness test: the panel's step for a lookup or a link, the
// two flags for portal information. `Finished` has none, since `finish_sign_in` copes with missing
// endpoints.
void MailHost::apply_sign_in_message(SignInMessage message, const WindowHandle& window, Ctx& ctx) {
    if (auto* resolved = std::get_if<sign_in::Resolved>(&message)) {
        // Only the lookup the panel waits for; one that ends after a sign-out or Back is stale.
        if (!std::holds_alternative<sign_in::LookingStep>(panel_->read().step()))
            return;
        if (resolved->outcome) {
            endpoints_ = std::move(*resolved->outcome);
            confirm_kept(std::nullopt);
        } else {
            auto error =
                ostrel_i18n::tr(ostrel_jmap::sign_in::message_key(resolved->outcome.error()));
            with_panel([&](SignInPanel& p, SignInPanel::Ctx& c) {
                p.set_step(sign_in::AddressStep{std::move(error)}, c);
            });
        }
    } else if (auto* url = std::get_if<sign_in::AuthorizationUrl>(&message)) {
        // A sign-in given up before its link came (sign-out) must not open the browser.
        if (!std::holds_alternative<sign_in::WaitingStep>(panel_->read().step())) {
            // The worker already waits for the redirect at this point; the flag is how it learns
            // that nobody will follow the link.
            url->cancel->store(true);
            return;
        }
        // Opened before the next line moves the string out of the message.
        parts_->inputs.opener->open_url(url->url);
        authorization_ = Authorization{std::move(url->url), std::move(url->cancel)};
    } else if (const auto* finished = std::get_if<sign_in::Finished>(&message)) {
        finish_sign_in(finished->outcome, window, ctx);
    } else if (const auto* refreshed = std::get_if<sign_in::PortalRefreshed>(&message)) {
        // A round that was under way at sign-out would bring the banner back.
        if (!signed_in_ && !awaiting_sign_in_)
            return;
        // Both events are sent even when a value is empty, so the shell can clear what an earlier
        // round had shown.
        ctx.emit(SignInEvent{sign_in::TestModeChanged{refreshed->info.test_mode}});
        ctx.emit(SignInEvent{sign_in::PortalChanged{refreshed->info.portal}});
    }
    ctx.notify();
}

void MailHost::on_link_state(const ostrel_jmap::sync::LinkState& state, const WindowHandle& window,
                             Ctx& ctx) {
    namespace ls = ostrel_jmap::sync::link_state;
    // The engine got through again with the tokens it has: the session resumed.
    if (awaiting_sign_in_ && !signed_in_ && !authorization_ &&
        (std::holds_alternative<ls::Connected>(state) ||
         std::holds_alternative<ls::Offline>(state))) {
        // Reached only while no browser sign-in waits for its result; with a link pending,
        // `finish_sign_in` decides. Example: the engine reports `SignInRequired`, the user does
        // nothing, then `Connected` arrives, and the host counts as signed in again without a
        // browser.
        signed_in_ = true;
        awaiting_sign_in_ = false;
        with_panel([](SignInPanel& p, SignInPanel::Ctx& c) { p.set_problem(std::nullopt, c); });
        ctx.emit(SignInEvent{sign_in::SignedIn{true, false}});
        ctx.notify();
        return;
    }
    if (std::holds_alternative<ls::SignInRequired>(state))
        request_sign_in_again(window, ctx);
}

void MailHost::request_sign_in_again(const WindowHandle&, Ctx& ctx) {
    // The engine may report the same state repeatedly. The first report clears `signed_in_`, so
    // later ones end here and do not restart the lookup.
    if (!signed_in_)
        return;
    auto address = parts_->inputs.shared->address();
    signed_in_ = false;
    // Sets this state apart from a sign-out: portal information is still let through, and
    // `on_link_state` may resume the session.
    awaiting_sign_in_ = true;
    with_panel([](SignInPanel& p, SignInPanel::Ctx& c) { p.show_notice_again(c); });
    ctx.emit(SignInEvent{sign_in::SignInRequired{}});
    // With a saved address the panel skips the address step and goes straight to the lookup;
    // without one it keeps its step and shows the notice.
    if (address) {
        with_panel([&](SignInPanel& p, SignInPanel::Ctx& c) {
            p.fill_address(*address, c);
            p.set_step(sign_in::LookingStep{}, c);
        });
        start_resolver(std::move(*address));
    }
    ctx.notify();
}

void MailHost::sign_in_again(const WindowHandle& window, Ctx& ctx) {
    // Once a request has been made, its lookup or browser step is left alone and only `SignInLost`
    // goes out.
    if (signed_in_)
        request_sign_in_again(window, ctx);
    ctx.emit(SignInEvent{sign_in::SignInLost{}});
}

// Clears the host's state first, so that answers still on their way count as stale: the cleared
// flags stop portal information, and the address step stops a lookup or a link.
void MailHost::sign_out(const WindowHandle&, Ctx& ctx) {
    // Read before the worker starts, so whatever that does to the shared state cannot take away
    // the address filled in below.
    auto address = parts_->inputs.shared->address();
    signed_in_ = false;
    awaiting_sign_in_ = false;
    endpoints_.reset();
    // A browser sign-in still waiting would sign the user straight back in.
    if (authorization_) {
        authorization_->cancel->store(true);
        authorization_.reset();
    }
    with_panel([](SignInPanel& p, SignInPanel::Ctx& c) { p.set_problem(std::nullopt, c); });
    if (parts_->inputs.engine)
        parts_->inputs.engine->request_reset();
    // The worker shares ownership of the sign-in state and can finish after the host is gone.
    sign_in::spawn_detached([shared = parts_->inputs.shared] { sign_in::sign_out_thread(shared); });
    with_panel([&](SignInPanel& p, SignInPanel::Ctx& c) {
        if (address)
            p.fill_address(std::move(*address), c);
        p.set_step(sign_in::AddressStep{}, c);
    });
    // Empty values make the shell clear its banner, portal and account details; `SignedOut`
    // follows once they are gone.
    ctx.emit(SignInEvent{sign_in::TestModeChanged{}});
    ctx.emit(SignInEvent{sign_in::PortalChanged{}});
    ctx.emit(SignInEvent{sign_in::UserDetails{}});
    ctx.emit(SignInEvent{sign_in::Account{}});
    ctx.emit(SignInEvent{sign_in::SignedOut{}});
    ctx.notify();
}

std::function<void(const WindowHandle&)> sign_out_action(ui_kit::Weak<MailHost> host) {
    // Holds the host weakly: the shell may keep the action longer than the host lives, and a call
    // after that does nothing.
    return [host = std::move(host)](const WindowHandle& window) {
        if (const auto h = host.upgrade())
            h->update([&](MailHost& m, MailHost::Ctx& ctx) { m.sign_out(window, ctx); });
    };
}

} // namespace ostrel::browser_source
