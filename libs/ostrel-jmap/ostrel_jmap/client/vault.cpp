#include "ostrel_jmap/client/vault.hpp"

#include <cstdlib>
#include <ostrel_core/text.hpp>

namespace ostrel_jmap::client {

namespace {

AuthError vault_error() {
    return AuthError::of(AuthError::Kind::Vault);
}

} // namespace

std::string vault_entry_name() {
    const char* value = std::getenv("OSTREL_VAULT_ENTRY");
    if (value == nullptr || !ostrel_core::text::is_valid_utf8(value) ||
        ostrel_core::text::trim(value).empty())
        return "konto";
    return value;
}

std::expected<std::optional<SavedSignIn>, AuthError> SavedSignIn::load(Vault& vault,
                                                                       std::string_view entry) {
    auto text = vault.get(entry);
    if (!text)
        return std::unexpected(vault_error());
    if (!*text)
        return std::optional<SavedSignIn>();
    // An unreadable record counts as none and stays where it is.
    auto record = json::from_text<SavedSignIn>(**text);
    if (!record)
        return std::optional<SavedSignIn>();
    return std::optional<SavedSignIn>(std::move(*record));
}

std::expected<void, AuthError> SavedSignIn::store(Vault& vault, std::string_view entry) const {
    return vault.set(entry, to_json_text());
}

// ---- the system vault ------------------------------------------------------------------------

std::expected<std::optional<std::string>, AuthError> SystemVault::get(std::string_view entry) {
    auto found = secret_.lookup(entry);
    if (found)
        return std::move(*found);
    if (found.error() == SecretServiceVault::Failure::Unavailable)
        return kernel_.get(entry);
    return std::unexpected(vault_error());
}

std::expected<void, AuthError> SystemVault::set(std::string_view entry, std::string_view text) {
    auto stored = secret_.store(entry, text);
    if (stored)
        return {};
    if (stored.error() == SecretServiceVault::Failure::Unavailable)
        return kernel_.set(entry, text);
    return std::unexpected(vault_error());
}

// From both stores: what a session without a Secret Service once put in the kernel keyring would
// otherwise come back the next time none answers.
std::expected<void, AuthError> SystemVault::remove(std::string_view entry) {
    auto cleared = secret_.clear(entry);
    auto removed = kernel_.remove(entry);
    if (!cleared && cleared.error() == SecretServiceVault::Failure::Failed)
        return std::unexpected(vault_error());
    return removed;
}

std::shared_ptr<Vault> system_vault() {
    return std::make_shared<SystemVault>(std::string(kVaultService));
}

} // namespace ostrel_jmap::client
