/*
 * Carries each sign-in event over to the shell, in one update that visits the event's
 * alternatives. Names, account, test mode and portal link are compared before they are written, so
 * a repeated event notifies nobody. Signing in and signing out run opposite steps on the signed-in
 * mark, the launcher, the sources and the link status, while a lost sign-in takes away the mark
 * alone. Connecting the sources stays out of that update: the visit leaves its wish in two local
 * flags, and a second update on the same handle acts on them.
 */
#include "ostrel/main/sign_in_reactions.hpp"

#include <array>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel_mail_ui/use_cases.hpp>

namespace ostrel::main {

namespace {

using shell::Shell;
using WindowHandle = ui_kit::widgets::WindowHandle;

void set_launcher(Shell& s, bool on) {
    if (s.launcher)
        s.launcher->update(
            [on](launcher::Launcher& l, launcher::Launcher::Ctx& ctx) { l.set_enabled(on, ctx); });
}

// Sign-out leaves nothing for the indicator to tell until a part reports again.
void reset_link_status(Shell& s) {
    if (!s.link_status)
        return;
    s.link_status->update(
        [](link_status::LinkStatus& status, link_status::LinkStatus::Context& ctx) {
            // Four parts give four reset events, handed over in one call; a part left out of this
            // list would keep its last reported state after sign-out.
            constexpr std::array parts{shell::ModuleKind::Mail, shell::ModuleKind::Calendar,
                                       shell::ModuleKind::People, shell::ModuleKind::Tasks};
            std::vector<link_status::LinkEvent> events;
            for (const auto part : parts)
                events.push_back(link_status::link_event::reset(part));
            link_status::apply_link_events(status, events, ctx);
        });
}

void refresh_link_status(Shell& s) {
    if (s.link_status)
        s.link_status->update([](link_status::LinkStatus& status,
                                 link_status::LinkStatus::Context& ctx) { status.refresh(ctx); });
}

std::optional<shell::TestMode> test_mode_of(const std::optional<ostrel_jmap::portal::TestMode>& m) {
    // A missing mode and one that is present but not `aktiv` both become nullopt, so a change
    // between those two compares equal later on and sends no notify.
    if (!m || !m->aktiv)
        return std::nullopt;
    return shell::TestMode{m->hinweis, m->sink};
}

} // namespace

void on_sign_in_event(const ui_kit::Weak<Shell>& shell, const sign_in::SignInEvent& event,
                      const WindowHandle& window) {
    // This strong handle is kept to the end of the function, so the shell cannot go away between
    // the first update and the one that connects the sources.
    const auto handle = shell.upgrade();
    if (!handle)
        return;
    // The sources open in an update of their own, after the signed-in mark is set.
    bool connect = false;
    bool fresh = false;
    handle->update([&](Shell& s, Shell::Ctx& ctx) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, sign_in::UserDetails>) {
                    if (s.user_name != e.name || s.user_address != e.address) {
                        s.user_name = e.name;
                        s.user_address = e.address;
                        ctx.notify();
                    }
                } else if constexpr (std::is_same_v<E, sign_in::Account>) {
                    if (s.account != e.address) {
                        s.account = e.address;
                        ctx.notify();
                    }
                    // Outside the comparison above, so the launcher gets the address even when the
                    // account is the one already remembered.
                    if (s.launcher)
                        s.launcher->update([&](launcher::Launcher& l, launcher::Launcher::Ctx& lc) {
                            l.set_start_address(e.address, lc);
                        });
                } else if constexpr (std::is_same_v<E, sign_in::SignedIn>) {
                    s.mark_signed_in(window, ctx);
                    set_launcher(s, true);
                    refresh_link_status(s);
                    s.load_categories();
                    s.load_attachment_policy();
                    connect = true;
                    // Decides only what `connect_sources` is told, not whether it runs: `connect`
                    // is set for every SignedIn event, with true or false here.
                    fresh = e.connect_sources;
                } else if constexpr (std::is_same_v<E, sign_in::SignedOut>) {
                    s.mark_signed_out(ctx);
                    set_launcher(s, false);
                    s.sign_out_sources();
                    reset_link_status(s);
                    // Mail's notices told of the account that is gone; after a lost sign-in
                    // they only wait for the same account to come back.
                    (void)window.update([](ui_kit::widgets::Window& w) {
                        w.root().notifications().remove_scope(
                            ostrel_mail_ui::usecases::kNoticeScope);
                    });
                } else if constexpr (std::is_same_v<E, sign_in::SignInLost>) {
                    // Unlike SignedOut, this leaves the launcher, the sources, the link status and
                    // mail's notices as they are.
                    s.mark_signed_out(ctx);
                } else if constexpr (std::is_same_v<E, sign_in::SignInRequired>) {
                    // The link status already shows it from the engine; the user goes on with
                    // the cache until they ask for the panel.
                } else if constexpr (std::is_same_v<E, sign_in::TestModeChanged>) {
                    auto mode = test_mode_of(e.test_mode);
                    if (s.test_mode != mode) {
                        s.test_mode = std::move(mode);
                        ctx.notify();
                    }
                } else if constexpr (std::is_same_v<E, sign_in::PortalChanged>) {
                    // The link is assigned in place through `s.portal`, which must therefore
                    // already refer to a value when this event comes.
                    if (*s.portal != e.link) {
                        *s.portal = e.link;
                        ctx.notify();
                    }
                }
            },
            event);
    });
    if (connect)
        handle->update(
            [&](Shell& s, Shell::Ctx& ctx) { s.connect_sources(fresh, window, ctx.app()); });
}

} // namespace ostrel::main
