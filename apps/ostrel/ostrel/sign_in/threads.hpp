// The bodies of the sign-in's worker threads: resolving an address, the browser sign-in, the
// portal refresh and the sign-out. Each runs off the main thread and reports back only through
// the mail host's sign-in channel; they share nothing else with the main thread but the sign-in
// state (which has its own lock) and the cancel flag of a waiting browser sign-in.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostrel/sign_in/events.hpp>
#include <ostrel_jmap/loopback.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <string>
#include <ui_kit/channel.hpp>

namespace ostrel::sign_in {

using ostrel_jmap::sign_in::SignInShared;
using MessageSender = ui_kit::Sender<SignInMessage>;

// Runs `body` on a new unnamed thread with the default stack size and lets it run on. A thread
// that cannot be started is a broken invariant: the program ends ("failed to spawn thread").
void spawn_detached(std::function<void()> body);

// Resolves `address` and sends `Resolved` with the outcome.
void resolve_endpoints_thread(std::shared_ptr<SignInShared> shared, std::string address,
                              MessageSender sender);

struct BrowserSignInInputs {
    Endpoints endpoints;
    ostrel_jmap::loopback::ResultPageTexts texts;
    // How long the loopback listener waits for the browser's redirect.
    std::chrono::milliseconds limit{std::chrono::minutes(5)};
};

// Prepares the authorization request, sends `AuthorizationUrl`, waits for the redirect and
// exchanges the code, takes the tokens over into `shared` (which saves the sign-in) and sends
// `Finished` with whether the previous token source was kept, or with the first error. When the
// host is gone before the link could be sent, it stops without waiting for the browser.
void browser_sign_in_thread(BrowserSignInInputs inputs, std::shared_ptr<SignInShared> shared,
                            MessageSender sender);

// Not a thread of its own: hands the state's one hourly refresh thread (started when none runs)
// a sink that sends `PortalRefreshed`, and has it look at once. The refresh ends when nobody is
// signed in any more or the host is gone.
void portal_refresh_thread(const std::shared_ptr<SignInShared>& shared, MessageSender sender);

// Forgets the sign-in, deletes the saved one and revokes its refresh token. Nothing is sent:
// the host has already shown the signed-out panel.
void sign_out_thread(std::shared_ptr<SignInShared> shared);

} // namespace ostrel::sign_in
