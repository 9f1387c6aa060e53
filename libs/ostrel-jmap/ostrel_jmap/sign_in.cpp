// The shared sign-in state and endpoint resolution.
#include "ostrel_jmap/sign_in.hpp"

#include <condition_variable>
#include <cstdlib>
#include <ostrel_core/meeting.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_core/thread_name.hpp>
#include <thread>

namespace ostrel_jmap::sign_in {

namespace text = ostrel_core::text;
using client::SavedSignIn;

std::string_view message_key(ResolveError e) {
    switch (e) {
    case ResolveError::NotAnAddress:
        return "signin-problem-address";
    case ResolveError::Unknown:
        return "signin-problem-unknown";
    case ResolveError::Unreachable:
        return "signin-problem-unreachable";
    }
    return "signin-problem-unknown";
}

std::string_view to_string(ResolveError e) {
    switch (e) {
    case ResolveError::NotAnAddress:
        return "NotAnAddress";
    case ResolveError::Unknown:
        return "Unknown";
    case ResolveError::Unreachable:
        return "Unreachable";
    }
    return "Unknown";
}

std::optional<std::string> env_nonempty(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value) || text::trim(value).empty()) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> https_env(const char* name) {
    auto value = env_nonempty(name);
    if (!value) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trim(*value);
    if (!ostrel_core::meeting::parse_https_url(trimmed)) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> api_override() {
    return https_env("OSTREL_API");
}

// ---- endpoint resolution ---------------------------------------------------------------------

std::expected<Endpoints, ResolveError> resolve_endpoints(http::Transport& transport,
                                                         std::string_view address) {
    const std::string base = env_nonempty("OSTREL_DISCOVERY").value_or(std::string(kDiscoveryBase));
    auto found = portal::discover(transport, base, address);
    if (!found && found.error().is<portal::DiscoveryError::NotAnAddress>()) {
        return std::unexpected(ResolveError::NotAnAddress);
    }
    if (found && found->issuer && found->client_id && found->jmap) {
        Endpoints e;
        e.address = std::string(address);
        e.issuer = *found->issuer;
        e.client_id = *found->client_id;
        e.session_url = *found->jmap;
        e.api = api_override();
        if (!e.api) {
            e.api = found->api;
        }
        e.test_mode = found->active_test_mode();
        e.portal = found->portal_link();
        e.meetings = https_env("OSTREL_MEETINGS");
        if (!e.meetings) {
            e.meetings = found->meetings_base();
        }
        return e;
    }
    auto issuer = env_nonempty("OSTREL_OIDC_ISSUER");
    auto client_id = env_nonempty("OSTREL_OIDC_CLIENT");
    auto session = env_nonempty("OSTREL_JMAP_SESSION");
    if (issuer && client_id && session) {
        Endpoints e;
        e.address = std::string(address);
        e.issuer = std::move(*issuer);
        e.client_id = std::move(*client_id);
        e.session_url = std::move(*session);
        e.api = api_override();
        e.meetings = https_env("OSTREL_MEETINGS");
        return e;
    }
    if (found || found.error().is<portal::DiscoveryError::NotFound>() ||
        found.error().is<portal::DiscoveryError::Malformed>()) {
        return std::unexpected(ResolveError::Unknown);
    }
    return std::unexpected(ResolveError::Unreachable);
}

// ---- the shared state ------------------------------------------------------------------------

struct SignInShared::Refresh {
    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool closed = false;
    std::uint64_t kicks = 0;
    std::function<bool(const PortalInfo&)> sink;
};

SignInShared::SignInShared(std::shared_ptr<http::Transport> transport,
                           std::shared_ptr<client::Vault> vault, std::string entry,
                           std::shared_ptr<client::Clock> clock, SignInState state)
    : entry_(std::move(entry)), transport_(std::move(transport)), vault_(std::move(vault)),
      clock_(std::move(clock)), state_(std::move(state)), refresh_(std::make_shared<Refresh>()) {}

SignInShared::~SignInShared() {
    std::lock_guard lock(refresh_->mutex);
    refresh_->closed = true;
    refresh_->wake.notify_all();
}

std::shared_ptr<SignInShared> SignInShared::create(std::shared_ptr<http::Transport> transport,
                                                   std::shared_ptr<client::Vault> vault,
                                                   std::string entry,
                                                   std::shared_ptr<client::Clock> clock) {
    SignInState state = NotSignedIn{};
    // An unreadable record or a failing store starts signed out, without a word.
    if (auto saved = SavedSignIn::load(*vault, entry); saved && *saved) {
        state = SavedState{std::move(**saved)};
    }
    return std::make_shared<SignInShared>(std::move(transport), std::move(vault), std::move(entry),
                                          std::move(clock), std::move(state));
}

std::shared_ptr<SignInShared> load_saved_sign_in() {
    return SignInShared::create(http::AgentTransport::create(std::chrono::seconds(30)),
                                client::system_vault(), client::vault_entry_name());
}

std::expected<Endpoints, ResolveError> resolve_endpoints(const SignInShared& shared,
                                                         std::string_view address) {
    return resolve_endpoints(*shared.transport(), address);
}

std::optional<std::string> SignInShared::address() const {
    std::lock_guard lock(mutex_);
    if (const auto* saved = std::get_if<SavedState>(&state_)) {
        return saved->saved.email;
    }
    if (const auto* connected = std::get_if<ConnectedState>(&state_)) {
        return connected->saved.email;
    }
    return std::nullopt;
}

SignInState SignInShared::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<std::string> SignInShared::api_base() const {
    const auto who = address();
    if (!who) {
        return std::nullopt;
    }
    auto endpoints = resolve_endpoints(*this, *who);
    return endpoints ? endpoints->api : std::nullopt;
}

std::optional<std::string> SignInShared::meetings_base() const {
    const auto who = address();
    if (!who) {
        return std::nullopt;
    }
    auto endpoints = resolve_endpoints(*this, *who);
    return endpoints ? endpoints->meetings : std::nullopt;
}

PortalInfo SignInShared::portal_info() const {
    const auto who = address();
    if (!who) {
        return {};
    }
    auto endpoints = resolve_endpoints(*this, *who);
    if (!endpoints) {
        return {};
    }
    return PortalInfo{endpoints->test_mode, endpoints->portal};
}

std::shared_ptr<client::RefreshTokenSource>
SignInShared::build_token_source(const client::Metadata& metadata, const SavedSignIn& saved,
                                 bool from_saved) const {
    auto source = client::RefreshTokenSource::create(
        transport_, metadata.token_endpoint, saved.client_id,
        from_saved ? std::optional<std::string>(saved.refresh_token) : std::nullopt, clock_);
    source->set_rotation_callback(client::persist_rotated_token(saved, entry_, vault_));
    source->set_reload_callback(client::reload_saved_refresh_token(saved, entry_, vault_));
    return source;
}

std::expected<AccountConnection, AuthError> make_token_source(SignInShared& shared) {
    std::unique_lock lock(shared.mutex_);
    for (;;) {
        if (std::holds_alternative<NotSignedIn>(shared.state_)) {
            return std::unexpected(AuthError::of(AuthError::Kind::SignInRequired));
        }
        if (const auto* connected = std::get_if<ConnectedState>(&shared.state_)) {
            return AccountConnection{connected->saved.session_url, connected->saved.email,
                                     shared.transport_, shared.tokens_};
        }
        // Saved: the provider's metadata is fetched without the lock, so that nobody waits on
        // it for a network call; whoever comes back first brings the sign-in up.
        const SavedSignIn saved = std::get<SavedState>(shared.state_).saved;
        lock.unlock();
        auto metadata = client::fetch_metadata(*shared.transport_, saved.issuer);
        lock.lock();
        if (!metadata) {
            return std::unexpected(std::move(metadata.error()));
        }
        const auto* still = std::get_if<SavedState>(&shared.state_);
        if (still != nullptr && still->saved == saved) {
            shared.tokens_ = shared.build_token_source(*metadata, saved, true);
            shared.state_ = ConnectedState{saved, std::move(*metadata)};
        }
    }
}

std::expected<client::PreparedSignIn, AuthError>
prepare_browser_sign_in(SignInShared& shared, const Endpoints& endpoints) {
    std::vector<std::string> scopes;
    if (auto value = env_nonempty("OSTREL_OIDC_SCOPES")) {
        std::string word;
        const std::string_view all = *value;
        for (std::size_t i = 0; i < all.size();) {
            const std::size_t start = i;
            if (text::is_white_space(text::next_char(all, i))) {
                if (!word.empty()) {
                    scopes.push_back(std::move(word));
                }
                word.clear();
            } else {
                word.append(all.substr(start, i - start));
            }
        }
        if (!word.empty()) {
            scopes.push_back(std::move(word));
        }
    }
    if (scopes.empty()) {
        scopes = {"openid", "email", "profile", "offline_access"};
    }
    return client::prepare_authorization(shared.transport(), endpoints.issuer, endpoints.client_id,
                                         scopes);
}

std::expected<bool, AuthError> complete_sign_in(SignInShared& shared, const Endpoints& endpoints,
                                                const client::Metadata& metadata,
                                                const client::SignInResult& result) {
    if (!result.tokens.refresh_token) {
        return std::unexpected(AuthError::of(AuthError::Kind::Malformed));
    }
    SavedSignIn record{endpoints.issuer, endpoints.client_id, endpoints.session_url,
                       result.claims.email.value_or(endpoints.address),
                       *result.tokens.refresh_token};

    std::shared_ptr<client::RefreshTokenSource> source;
    {
        std::lock_guard lock(shared.mutex_);
        if (const auto* connected = std::get_if<ConnectedState>(&shared.state_)) {
            const auto& old = connected->saved;
            if (old.issuer == record.issuer && old.client_id == record.client_id &&
                old.email == record.email &&
                connected->metadata.token_endpoint == metadata.token_endpoint) {
                source = shared.tokens_;
            }
        }
    }
    const bool kept = source != nullptr;
    if (kept) {
        // The kept source must save the new record (its session URL may have changed), so its
        // callbacks are bound anew before the tokens are announced.
        source->set_rotation_callback(
            client::persist_rotated_token(record, shared.entry_, shared.vault_));
        source->set_reload_callback(
            client::reload_saved_refresh_token(record, shared.entry_, shared.vault_));
    } else {
        source = shared.build_token_source(metadata, record, false);
    }
    // Announces the refresh token, which saves the sign-in; the vault is not held under the lock.
    source->install_tokens(result.tokens);
    {
        std::lock_guard lock(shared.mutex_);
        shared.state_ = ConnectedState{std::move(record), metadata};
        shared.tokens_ = std::move(source);
    }
    ++shared.generation_;
    return kept;
}

void sign_out(SignInShared& shared) {
    ++shared.generation_;
    SignInState former = NotSignedIn{};
    std::shared_ptr<client::RefreshTokenSource> tokens;
    {
        std::lock_guard lock(shared.mutex_);
        former = std::exchange(shared.state_, NotSignedIn{});
        tokens = std::exchange(shared.tokens_, nullptr);
    }

    // Unbound first: a refresh still in flight must neither write its rotated token back nor
    // reload the entry that is about to go. take_tokens then waits for that refresh, so the token
    // it gives is the newest one, and every remaining holder of the source gets SignInRequired.
    if (tokens) {
        tokens->set_rotation_callback(nullptr);
        tokens->set_reload_callback(nullptr);
    }
    std::optional<client::Metadata> metadata;
    std::optional<std::string> refresh;
    std::optional<std::string> issuer;
    std::string client_id;
    if (const auto* saved = std::get_if<SavedState>(&former)) {
        refresh = saved->saved.refresh_token;
        issuer = saved->saved.issuer;
        client_id = saved->saved.client_id;
    } else if (const auto* connected = std::get_if<ConnectedState>(&former)) {
        if (tokens) {
            refresh = tokens->take_tokens();
        }
        metadata = connected->metadata;
        client_id = connected->saved.client_id;
    }
    // The entry goes before anything crosses the network: nothing can write it back any more,
    // and a sign-out cut short by a crash or a revocation that hangs must not leave the user
    // signed in at the next start.
    (void)shared.vault_->remove(shared.entry_);
    if (issuer) {
        if (auto fetched = client::fetch_metadata(*shared.transport_, *issuer)) {
            metadata = std::move(*fetched);
        } else {
            refresh.reset();
        }
    }
    if (metadata && refresh) {
        (void)client::revoke_token(*shared.transport_, *metadata, client_id, *refresh);
    }
}

// ---- the portal refresh ----------------------------------------------------------------------

void start_portal_refresh(const std::shared_ptr<SignInShared>& shared,
                          std::function<bool(const PortalInfo&)> sink,
                          std::chrono::milliseconds interval) {
    const auto refresh = shared->refresh_;
    {
        std::lock_guard lock(refresh->mutex);
        refresh->sink = std::move(sink);
        ++refresh->kicks;
        if (refresh->running) {
            refresh->wake.notify_all();
            return;
        }
        refresh->running = true;
    }
    std::weak_ptr<SignInShared> weak = shared;
    std::thread([weak, refresh, interval] {
        (void)ostrel_core::thread_name::ensure_signal_stack();
        std::unique_lock lock(refresh->mutex);
        for (;;) {
            const std::uint64_t kicks = refresh->kicks;
            const auto sink = refresh->sink;
            lock.unlock();
            bool go_on = false;
            if (auto state = weak.lock(); state && state->address()) {
                const PortalInfo info = state->portal_info();
                state.reset();
                go_on = sink && sink(info);
            }
            lock.lock();
            if (go_on) {
                refresh->wake.wait_for(lock, interval,
                                       [&] { return refresh->closed || refresh->kicks != kicks; });
            } else if (refresh->kicks == kicks) {
                break; // a sign-in since this round gets its own round
            }
            if (refresh->closed) {
                break;
            }
        }
        refresh->running = false;
    }).detach();
}

} // namespace ostrel_jmap::sign_in
