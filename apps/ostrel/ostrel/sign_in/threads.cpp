/*
 * Runs the blocking sign-in work and sends each outcome through the given sender as a message.
 * `spawn_detached` starts a thread nobody joins, so the bodies take shared ownership of the state
 * or copies of their inputs. The browser sign-in goes through preparing, publishing the link,
 * waiting and completing, and stops at the first step that fails.
 */
#include "ostrel/sign_in/threads.hpp"

#include <ostrel_core/check.hpp>
#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace ostrel::sign_in {

namespace jmap_sign_in = ostrel_jmap::sign_in;

void spawn_detached(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            // A stack overflow here must still reach the crash handler.
            (void)ostrel_core::thread_name::ensure_signal_stack();
            // An exception leaving `body` ends the program, since the catch below covers only
            // starting the thread.
            body();
        }).detach();
    } catch (const std::system_error&) {
        ostrel_core::check::fail("failed to spawn thread");
    }
}

void resolve_endpoints_thread(std::shared_ptr<SignInShared> shared, std::string address,
                              MessageSender sender) {
    (void)sender.try_send(Resolved{jmap_sign_in::resolve_endpoints(*shared, address)});
}

void browser_sign_in_thread(BrowserSignInInputs inputs, std::shared_ptr<SignInShared> shared,
                            MessageSender sender) {
    auto prepared = jmap_sign_in::prepare_browser_sign_in(*shared, inputs.endpoints);
    if (!prepared) {
        (void)sender.try_send(Finished{std::unexpected(std::move(prepared.error()))});
        return;
    }
    // Nobody could open or cancel the link: the listener closes now instead of after the limit.
    if (!sender.try_send(AuthorizationUrl{prepared->url(), prepared->cancel_flag()}))
        return;
    // Copied out first, because `prepared` is moved into the listener on the next step and the
    // completion still needs the metadata.
    const auto metadata = prepared->metadata;
    auto result =
        ostrel_jmap::loopback::start_sign_in(std::move(*prepared), inputs.texts, inputs.limit);
    std::expected<bool, AuthError> outcome =
        result ? jmap_sign_in::complete_sign_in(*shared, inputs.endpoints, metadata, *result)
               : std::unexpected(std::move(result.error()));
    (void)sender.try_send(Finished{std::move(outcome)});
}

void portal_refresh_thread(const std::shared_ptr<SignInShared>& shared, MessageSender sender) {
    jmap_sign_in::start_portal_refresh(
        shared, [sender = std::move(sender)](const jmap_sign_in::PortalInfo& info) mutable {
            // The result tells the refresh whether the message could still be delivered.
            return sender.try_send(PortalRefreshed{info});
        });
}

void sign_out_thread(std::shared_ptr<SignInShared> shared) {
    jmap_sign_in::sign_out(*shared);
}

} // namespace ostrel::sign_in
