#include "ostrel_jmap/client/dev_sign_in.hpp"

#include <cstdlib>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

namespace {

// A set value that is UTF-8 and not blank, untrimmed.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !ostrel_core::text::is_valid_utf8(value))
        return std::nullopt;
    if (ostrel_core::text::trim(value).empty())
        return std::nullopt;
    return std::string(value);
}

std::vector<std::string> split_at_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = ostrel_core::text::next_char(text, i);
        if (ostrel_core::text::is_white_space(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(text.substr(start, i - start));
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::expected<SignInConfig, std::vector<std::string>> SignInConfig::from_env() {
    SignInConfig config;
    std::vector<std::string> missing;
    const std::pair<const char*, std::string*> required[] = {
        {"OSTREL_JMAP_SESSION", &config.session_url}, {"OSTREL_OIDC_TOKEN_URL", &config.token_url},
        {"OSTREL_OIDC_CLIENT", &config.client_id},    {"OSTREL_USER", &config.user},
        {"OSTREL_TEST_PASSWORD", &config.password},
    };
    for (const auto& [name, field] : required) {
        if (auto value = variable(name))
            *field = std::move(*value);
        else
            missing.emplace_back(name);
    }
    if (!missing.empty())
        return std::unexpected(std::move(missing));
    // The scopes are used as set, even when empty.
    const char* scopes = std::getenv("OSTREL_OIDC_SCOPES");
    config.scopes = split_at_white_space(
        scopes != nullptr && ostrel_core::text::is_valid_utf8(scopes) ? std::string_view(scopes)
                                                                      : kDefaultScopes);
    return config;
}

std::pair<std::shared_ptr<http::Transport>, std::shared_ptr<PasswordTokenSource>>
PasswordTokenSource::create(const SignInConfig& config) {
    std::shared_ptr<http::Transport> transport =
        http::AgentTransport::create(std::chrono::seconds(30));
    auto source = std::make_shared<PasswordTokenSource>(config, transport, SystemClock::shared());
    return {std::move(transport), std::move(source)};
}

PasswordTokenSource::PasswordTokenSource(const SignInConfig& config,
                                         std::shared_ptr<http::Transport> transport,
                                         std::shared_ptr<Clock> clock)
    : endpoint_{config.token_url, config.client_id, config.scopes},
      transport_(std::move(transport)), clock_(std::move(clock)), user_(config.user),
      password_(config.password) {}

std::expected<TokenSet, AuthError> PasswordTokenSource::password_grant() {
    std::string scope;
    for (std::size_t i = 0; i < endpoint_.scopes.size(); ++i) {
        if (i > 0)
            scope += ' ';
        scope += endpoint_.scopes[i];
    }
    return post_form(endpoint_, *transport_, *clock_,
                     {{"grant_type", "password"},
                      {"client_id", endpoint_.client_id},
                      {"username", user_},
                      {"password", password_},
                      {"scope", std::move(scope)}});
}

std::expected<std::string, AuthError> PasswordTokenSource::access_token() {
    std::lock_guard lock(mutex_);
    const Instant now = clock_->now();
    if (tokens_ && more_than_30s_left(tokens_->expires_at, now))
        return tokens_->access_token;
    if (tokens_ && tokens_->refresh_token &&
        (!tokens_->refresh_expires_at || more_than_30s_left(*tokens_->refresh_expires_at, now))) {
        auto fresh = post_form(endpoint_, *transport_, *clock_,
                               {{"grant_type", "refresh_token"},
                                {"client_id", endpoint_.client_id},
                                {"refresh_token", *tokens_->refresh_token}});
        if (fresh) {
            if (!fresh->refresh_token)
                fresh->refresh_token = tokens_->refresh_token;
            tokens_ = std::move(*fresh);
            return tokens_->access_token;
        }
        if (fresh.error().kind != AuthError::Kind::Rejected)
            return std::unexpected(std::move(fresh.error()));
    }
    auto granted = password_grant();
    if (!granted)
        return std::unexpected(std::move(granted.error()));
    tokens_ = std::move(*granted);
    return tokens_->access_token;
}

void PasswordTokenSource::invalidate() {
    std::lock_guard lock(mutex_);
    if (tokens_)
        tokens_->expires_at = kEarliestInstant;
}

} // namespace ostrel_jmap::client
