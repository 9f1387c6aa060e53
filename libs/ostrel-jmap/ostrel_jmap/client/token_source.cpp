#include "ostrel_jmap/client/token_source.hpp"

#include "ostrel_jmap/client/vault.hpp"

namespace ostrel_jmap::client {

TokenSet placeholder_tokens(std::string refresh_token) {
    TokenSet tokens;
    tokens.refresh_token = std::move(refresh_token);
    tokens.expires_at = kEarliestInstant;
    return tokens;
}

std::shared_ptr<RefreshTokenSource>
RefreshTokenSource::create(std::shared_ptr<http::Transport> transport, std::string token_url,
                           std::string client_id, std::optional<std::string> initial_refresh_token,
                           std::shared_ptr<Clock> clock) {
    std::optional<TokenSet> tokens;
    if (initial_refresh_token)
        tokens = placeholder_tokens(std::move(*initial_refresh_token));
    return std::make_shared<RefreshTokenSource>(
        std::move(transport), TokenEndpoint{std::move(token_url), std::move(client_id), {}},
        std::move(tokens), std::move(clock));
}

RefreshTokenSource::RefreshTokenSource(std::shared_ptr<http::Transport> transport,
                                       TokenEndpoint endpoint, std::optional<TokenSet> tokens,
                                       std::shared_ptr<Clock> clock)
    : endpoint_(std::move(endpoint)), transport_(std::move(transport)), clock_(std::move(clock)),
      tokens_(std::move(tokens)) {}

void RefreshTokenSource::set_rotation_callback(RotationCallback callback) {
    std::lock_guard lock(rotation_mutex_);
    rotation_ = nullptr;
    rotation_ = std::move(callback);
}

void RefreshTokenSource::set_reload_callback(ReloadCallback callback) {
    std::lock_guard lock(reload_mutex_);
    reload_ = nullptr;
    reload_ = std::move(callback);
    ++reload_binding_;
}

void RefreshTokenSource::announce_refresh_token(const TokenSet& tokens) {
    if (!tokens.refresh_token)
        return;
    std::lock_guard lock(rotation_mutex_);
    if (announced_ == tokens.refresh_token)
        return;
    announced_ = tokens.refresh_token;
    if (rotation_)
        rotation_(*tokens.refresh_token);
}

void RefreshTokenSource::install_tokens(TokenSet tokens) {
    announce_refresh_token(tokens);
    std::lock_guard lock(tokens_mutex_);
    tokens_ = std::move(tokens);
}

std::optional<std::string> RefreshTokenSource::current_refresh_token() const {
    std::lock_guard lock(tokens_mutex_);
    return tokens_ ? tokens_->refresh_token : std::nullopt;
}

std::optional<std::string> RefreshTokenSource::take_tokens() {
    std::lock_guard lock(tokens_mutex_);
    std::optional<std::string> token = tokens_ ? std::move(tokens_->refresh_token) : std::nullopt;
    tokens_.reset();
    return token;
}

void RefreshTokenSource::invalidate() {
    std::lock_guard lock(tokens_mutex_);
    if (tokens_)
        tokens_->expires_at = kEarliestInstant;
}

std::expected<std::string, AuthError> RefreshTokenSource::refresh_step() {
    std::lock_guard lock(tokens_mutex_);
    const Instant now = clock_->now();
    const auto sign_in_required = std::unexpected(AuthError::of(AuthError::Kind::SignInRequired));
    if (!tokens_)
        return sign_in_required;
    if (more_than_30s_left(tokens_->expires_at, now))
        return tokens_->access_token;
    if (!tokens_->refresh_token)
        return sign_in_required;
    if (tokens_->refresh_expires_at && !more_than_30s_left(*tokens_->refresh_expires_at, now))
        return sign_in_required;
    auto fresh = post_form(endpoint_, *transport_, *clock_,
                           {{"grant_type", "refresh_token"},
                            {"client_id", endpoint_.client_id},
                            {"refresh_token", *tokens_->refresh_token}});
    if (!fresh) {
        if (fresh.error().kind == AuthError::Kind::Rejected)
            return sign_in_required;
        return std::unexpected(std::move(fresh.error()));
    }
    if (!fresh->refresh_token)
        fresh->refresh_token = tokens_->refresh_token;
    tokens_ = std::move(*fresh);
    return tokens_->access_token;
}

std::expected<std::string, AuthError> RefreshTokenSource::access_token() {
    const std::optional<std::string> old = current_refresh_token();
    auto result = refresh_step();
    if (!result && result.error().kind == AuthError::Kind::SignInRequired) {
        std::optional<std::string> reloaded;
        std::uint64_t binding = 0;
        {
            std::lock_guard lock(reload_mutex_);
            binding = reload_binding_;
            if (reload_)
                reloaded = reload_();
        }
        if (reloaded && old && *reloaded == *old)
            reloaded.reset();
        if (reloaded) {
            bool placed = false;
            {
                std::lock_guard lock(tokens_mutex_);
                if (reload_binding_ == binding) {
                    tokens_ = placeholder_tokens(std::move(*reloaded));
                    placed = true;
                }
            }
            if (placed)
                result = refresh_step();
        }
        if (!result && result.error().kind == AuthError::Kind::SignInRequired)
            (void)take_tokens();
    }
    std::lock_guard lock(tokens_mutex_);
    if (tokens_ && tokens_->refresh_token && tokens_->refresh_token != old)
        announce_refresh_token(*tokens_);
    return result;
}

RotationCallback persist_rotated_token(SavedSignIn record, std::string entry,
                                       std::shared_ptr<Vault> vault) {
    return [record = std::move(record), entry = std::move(entry),
            vault = std::move(vault)](const std::string& token) {
        (void)record.with_refresh_token(token).store(*vault, entry);
    };
}

ReloadCallback reload_saved_refresh_token(const SavedSignIn& record, std::string entry,
                                          std::shared_ptr<Vault> vault) {
    return [issuer = record.issuer, client_id = record.client_id, email = record.email,
            entry = std::move(entry), vault = std::move(vault)]() -> std::optional<std::string> {
        auto stored = SavedSignIn::load(*vault, entry);
        if (!stored || !*stored)
            return std::nullopt;
        const SavedSignIn& found = **stored;
        if (found.issuer != issuer || found.client_id != client_id || found.email != email)
            return std::nullopt;
        return found.refresh_token;
    };
}

} // namespace ostrel_jmap::client
