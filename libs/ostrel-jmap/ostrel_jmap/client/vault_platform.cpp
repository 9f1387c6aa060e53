// The two platform credential stores behind the vault: the kernel key-retention service
// (keyutils) and the desktop's Secret Service (libsecret).
#include "ostrel_jmap/client/vault.hpp"

#include <cerrno>
#include <cstdlib>
#include <keyutils.h>
#include <libsecret/secret.h>

namespace ostrel_jmap::client {

namespace {

AuthError vault_error() {
    return AuthError::of(AuthError::Kind::Vault);
}

// ---- kernel keyring --------------------------------------------------------------------------

// Links the user's persistent keyring into the session keyring, so what is linked there is found
// by a search of the session keyring (also from a later session of the same user).
key_serial_t persistent_keyring() {
    return static_cast<key_serial_t>(keyctl_get_persistent(-1, KEY_SPEC_SESSION_KEYRING));
}

// The key with this description, 0 when there is none, -1 on any other failure.
key_serial_t find_key(const std::string& description) {
    (void)persistent_keyring();
    const long found = keyctl_search(KEY_SPEC_SESSION_KEYRING, "user", description.c_str(), 0);
    if (found >= 0)
        return static_cast<key_serial_t>(found);
    return errno == ENOKEY || errno == EKEYEXPIRED || errno == EKEYREVOKED ? 0 : -1;
}

// ---- Secret Service --------------------------------------------------------------------------

const SecretSchema* schema() {
    static const SecretSchema s = {"org.velkmail.SignIn",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// No Secret Service answered: no bus, no owner of the name, no activation, a broken connection.
SecretServiceVault::Failure classify(GError* error) {
    const bool unavailable = error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR ||
                             error->domain == G_SPAWN_ERROR;
    g_error_free(error);
    return unavailable ? SecretServiceVault::Failure::Unavailable
                       : SecretServiceVault::Failure::Failed;
}

} // namespace

std::string KernelKeyVault::description(std::string_view entry) const {
    std::string d = "velkmail:";
    d += entry;
    d += '@';
    d += service_;
    return d;
}

std::expected<std::optional<std::string>, AuthError> KernelKeyVault::get(std::string_view entry) {
    const key_serial_t key = find_key(description(entry));
    if (key < 0)
        return std::unexpected(vault_error());
    if (key == 0)
        return std::optional<std::string>();
    void* payload = nullptr;
    const long length = keyctl_read_alloc(key, &payload);
    if (length < 0) {
        if (errno == ENOKEY || errno == EKEYEXPIRED || errno == EKEYREVOKED)
            return std::optional<std::string>();
        return std::unexpected(vault_error());
    }
    std::string text(static_cast<const char*>(payload), static_cast<std::size_t>(length));
    explicit_bzero(payload, static_cast<std::size_t>(length));
    std::free(payload);
    return std::optional<std::string>(std::move(text));
}

std::expected<void, AuthError> KernelKeyVault::set(std::string_view entry, std::string_view text) {
    const std::string d = description(entry);
    const key_serial_t existing = find_key(d);
    if (existing < 0)
        return std::unexpected(vault_error());
    if (existing > 0) {
        if (keyctl_update(existing, text.data(), text.size()) == 0)
            return {};
        return std::unexpected(vault_error());
    }
    const key_serial_t key =
        add_key("user", d.c_str(), text.data(), text.size(), KEY_SPEC_SESSION_KEYRING);
    if (key < 0)
        return std::unexpected(vault_error());
    const key_serial_t persistent = persistent_keyring();
    if (persistent < 0 || keyctl_link(key, persistent) != 0)
        return std::unexpected(vault_error());
    return {};
}

std::expected<void, AuthError> KernelKeyVault::remove(std::string_view entry) {
    const key_serial_t key = find_key(description(entry));
    if (key < 0)
        return std::unexpected(vault_error());
    if (key == 0)
        return {};
    if (keyctl_invalidate(key) != 0 && errno != ENOKEY)
        return std::unexpected(vault_error());
    return {};
}

std::expected<std::optional<std::string>, SecretServiceVault::Failure>
SecretServiceVault::lookup(std::string_view entry) {
    const std::string e(entry);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service",
                                                service_.c_str(), "entry", e.c_str(), nullptr);
    if (error != nullptr)
        return std::unexpected(classify(error));
    if (secret == nullptr)
        return std::optional<std::string>();
    std::string text(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(text));
}

std::expected<void, SecretServiceVault::Failure> SecretServiceVault::store(std::string_view entry,
                                                                           std::string_view text) {
    const std::string e(entry);
    const std::string secret(text);
    const std::string label = "velkMail sign-in (" + e + ")";
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
        "service", service_.c_str(), "entry", e.c_str(), nullptr);
    if (error != nullptr)
        return std::unexpected(classify(error));
    if (!ok)
        return std::unexpected(Failure::Failed);
    return {};
}

std::expected<void, SecretServiceVault::Failure> SecretServiceVault::clear(std::string_view entry) {
    const std::string e(entry);
    GError* error = nullptr;
    (void)secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                     "entry", e.c_str(), nullptr);
    if (error != nullptr)
        return std::unexpected(classify(error));
    return {};
}

std::expected<std::optional<std::string>, AuthError>
SecretServiceVault::get(std::string_view entry) {
    auto found = lookup(entry);
    if (!found)
        return std::unexpected(vault_error());
    return std::move(*found);
}

std::expected<void, AuthError> SecretServiceVault::set(std::string_view entry,
                                                       std::string_view text) {
    if (!store(entry, text))
        return std::unexpected(vault_error());
    return {};
}

std::expected<void, AuthError> SecretServiceVault::remove(std::string_view entry) {
    if (!clear(entry))
        return std::unexpected(vault_error());
    return {};
}

} // namespace ostrel_jmap::client
