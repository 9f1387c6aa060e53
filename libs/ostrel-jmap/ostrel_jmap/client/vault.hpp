#pragma once
// The credential store of the saved sign-in. The desktop's Secret Service keeps it across
// reboots; where no Secret Service answers, the kernel key-retention service keeps it for the
// login session (its persistent keyring). Platform error details are dropped: every failure is
// `AuthError::Vault`, and no secret is ever logged or written to a file here.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/sign_in_records.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_jmap::client {

// One secret per (service, entry).
class Vault {
public:
    virtual ~Vault() = default;
    // The stored text, none when nothing is stored.
    virtual std::expected<std::optional<std::string>, AuthError> get(std::string_view entry) = 0;
    virtual std::expected<void, AuthError> set(std::string_view entry, std::string_view text) = 0;
    // Removing what is not there succeeds.
    virtual std::expected<void, AuthError> remove(std::string_view entry) = 0;
};

inline constexpr std::string_view kVaultService = "hovrin";

// OSTREL_VAULT_ENTRY when set and not blank, else "konto".
std::string vault_entry_name();

// A key of type "user" described "velkmail:<entry>@<service>", added to the session keyring and
// linked into the user's persistent keyring, where a later login session finds it again.
class KernelKeyVault final : public Vault {
public:
    explicit KernelKeyVault(std::string service) : service_(std::move(service)) {}
    std::expected<std::optional<std::string>, AuthError> get(std::string_view entry) override;
    std::expected<void, AuthError> set(std::string_view entry, std::string_view text) override;
    std::expected<void, AuthError> remove(std::string_view entry) override;

    std::string description(std::string_view entry) const;

private:
    std::string service_;
};

// The Secret Service (libsecret) with the attributes "service" and "entry", in the default
// collection.
class SecretServiceVault final : public Vault {
public:
    explicit SecretServiceVault(std::string service) : service_(std::move(service)) {}
    std::expected<std::optional<std::string>, AuthError> get(std::string_view entry) override;
    std::expected<void, AuthError> set(std::string_view entry, std::string_view text) override;
    std::expected<void, AuthError> remove(std::string_view entry) override;

    // Why an operation failed: no Secret Service answered at all, or it answered with an error.
    enum class Failure { Unavailable, Failed };
    std::expected<std::optional<std::string>, Failure> lookup(std::string_view entry);
    std::expected<void, Failure> store(std::string_view entry, std::string_view text);
    std::expected<void, Failure> clear(std::string_view entry);

private:
    std::string service_;
};

// Each operation goes to the Secret Service, and to the kernel keyring when no Secret Service
// answers; removal goes to both.
class SystemVault final : public Vault {
public:
    explicit SystemVault(std::string service) : secret_(service), kernel_(std::move(service)) {}
    std::expected<std::optional<std::string>, AuthError> get(std::string_view entry) override;
    std::expected<void, AuthError> set(std::string_view entry, std::string_view text) override;
    std::expected<void, AuthError> remove(std::string_view entry) override;

private:
    SecretServiceVault secret_;
    KernelKeyVault kernel_;
};

// The program's vault: service "hovrin".
std::shared_ptr<Vault> system_vault();

} // namespace ostrel_jmap::client
