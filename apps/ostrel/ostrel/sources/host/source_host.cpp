/*
 * Carries a source from the start of a load to the state its view shows. `start_load` takes a new
 * generation and calls the load function, `load_task` waits for the reply, and `finish_load`
 * either runs the connect step and ends in Ready or takes over the failure kind. A failure that
 * may pass goes on to `retry_task`, which leads back to `start_load`. The generation travels with
 * each of these steps and is compared before it acts, so a newer load or a sign-out cancels
 * whatever is still pending.
 */
#include "ostrel/sources/host/source_host.hpp"

#include <ostrel/main/log.hpp>
#include <ostrel/sources/host/session.hpp>
#include <string>
#include <variant>

namespace ostrel::sources::host {

namespace client = ostrel_jmap::client;

// The kind decides what follows: `finish_load` retries Unreachable and Failed by itself, while
// SignIn and NotConfigured stay until something else starts a load. An auth error of kind
// Transport therefore counts as Unreachable, not as a missing sign-in.
SourceState failure_kind(const client::ClientError& error) {
    using E = client::ClientError;
    return std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::Transport>) {
                return SourceState::Unreachable;
            } else if constexpr (std::is_same_v<T, E::Auth>) {
                switch (e.error.kind) {
                case client::AuthError::Kind::Transport:
                    return SourceState::Unreachable;
                case client::AuthError::Kind::SignInRequired:
                    return SourceState::SignIn;
                default:
                    return SourceState::Failed;
                }
            } else if constexpr (std::is_same_v<T, E::Unauthorized> ||
                                 std::is_same_v<T, E::NotSignedIn>) {
                return SourceState::SignIn;
            } else if constexpr (std::is_same_v<T, E::NotConfigured>) {
                return SourceState::NotConfigured;
            } else {
                // Takes in error types without a branch of their own, so a type added to the
                // variant compiles unnoticed and is retried as Failed.
                return SourceState::Failed;
            }
        },
        error.value);
}

std::expected<client::Client, SourceState>
connect_for_source(const std::function<client::ClientResult<client::SessionAccess>()>& access) {
    auto got = access();
    if (!got) {
        // No fetch was made, so the session's failure memory has not told it.
        const SourceState kind = failure_kind(got.error());
        const std::string text = client::to_string(got.error());
        if (kind == SourceState::SignIn)
            main::log(main::LogLevel::Info, "Noch keine Anmeldung: {}", text);
        else
            main::log(main::LogLevel::Error, "Verbindung nicht möglich: {}", text);
        return std::unexpected(kind);
    }
    // Transport and tokens are moved out of `got`, which must not be used for them afterwards.
    auto fetched =
        connect_session(got->session_url, std::move(got->transport), std::move(got->tokens));
    if (!fetched)
        return std::unexpected(failure_kind(fetched.error()));
    return std::move(*fetched);
}

void SourceHost::install(std::shared_ptr<LoadFunction> load, std::shared_ptr<ResetFunction> reset,
                         const WindowHandle& window, Ctx& ctx) {
    load_ = std::move(load);
    reset_ = std::move(reset);
    start_load(window, ctx);
}

void SourceHost::start_load(const WindowHandle& window, Ctx& ctx) {
    if (!load_)
        return;
    // With load 4 running, a second call makes this 5: the reply of 4 no longer matches in
    // `finish_load`, nor does a retry that waits with 4.
    const std::uint64_t generation = ++generation_;
    set_state(SourceState::Connecting, ctx);
    // A second reference: the load function may replace the host's while it runs.
    std::shared_ptr<LoadFunction> load = load_;
    load_task((*load)(), generation, ctx.weak(), window);
}

void SourceHost::reset_signed_out(Ctx& ctx) {
    // No load starts under the new number, so nothing pending can match it.
    ++generation_;
    load_.reset();
    reset_.reset();
    set_state(SourceState::SignIn, ctx);
}

void SourceHost::finish_load(std::uint64_t generation, LoadOutput output,
                             const WindowHandle& window, Ctx& ctx) {
    if (generation != generation_)
        return;
    if (output) {
        (*output)(window, ctx.app());
        // Only after the connect step, so that the module has its store before the view shows it.
        set_state(SourceState::Ready, ctx);
        return;
    }
    set_state(output.error(), ctx);
    // The retry keeps this load's number; `start_load` raises it when the retry fires, or earlier
    // if the user retries by hand, which voids the waiting one.
    if (output.error() == SourceState::Unreachable || output.error() == SourceState::Failed)
        retry_task(generation, window, ctx).detach();
}

void SourceHost::set_state(SourceState state, Ctx& ctx) {
    // Stored before the event and the notification, so whoever reacts to them reads the new state.
    state_ = state;
    ctx.emit(state);
    ctx.notify();
}

void load_task(StoreFuture future, std::uint64_t generation, ui_kit::Weak<SourceHost> host,
               WindowHandle window) {
    std::move(future).then([generation, host = std::move(host),
                            window = std::move(window)](LoadOutput output) mutable {
        auto h = host.upgrade();
        if (!h || !window.is_open())
            return;
        h->update([&](SourceHost& s, SourceHost::Ctx& ctx) {
            s.finish_load(generation, std::move(output), window, ctx);
        });
    });
}

ui_kit::Task retry_task(std::uint64_t generation, WindowHandle window, SourceHost::Ctx& ctx) {
    return ctx.spawn_after(kRetryDelayMs,
                           [generation, window](SourceHost& s, SourceHost::Ctx& inner) {
                               if (window.is_open() && s.generation() == generation)
                                   s.start_load(window, inner);
                           });
}

} // namespace ostrel::sources::host
