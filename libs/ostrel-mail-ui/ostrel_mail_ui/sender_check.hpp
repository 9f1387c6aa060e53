#pragma once

// The sender check of a shown message: what the mail module knows about the user's own
// addresses and domains, the configured internal domains, the people of the directory that the
// application installs and the authentication of the loaded body, handed to the core
// assessment (`ostrel_core::sender_risk::assess_sender`), with the result kept for one message.
// The reading pane asks on every render, so a repeated ask for the same message costs one
// comparison. Main thread only: the module holds one `SenderCheck`.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostrel_core/sender_risk.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::module {

// The people the program knows, looked up for the mail module: built by the application over
// its sources and handed in (`MailModule::set_address_lookup`); the module calls it on the main
// thread only.
class AddressLookup {
public:
    virtual ~AddressLookup() = default;
    // The people whose display name matches `term`, each with the address known for that name.
    virtual std::vector<ostrel_core::sender_risk::NamedAddress>
    matches(std::string_view term) const = 0;
    // Every known address, sorted, without duplicates.
    virtual std::vector<std::string> all() const = 0;
};

} // namespace ostrel_mail_ui::module

namespace ostrel_mail_ui::sender_warning {

using ostrel_core::sender_risk::NamedAddress;
// The findings and the two flags (external sender, warning present); empty: no finding, both
// flags off.
using CheckResult = ostrel_core::sender_risk::SenderRisk;

// What the module holds besides the message, borrowed for one check.
struct CheckContext {
    const source::MailSource& source;
    std::span<const ostrel_core::store::Account> accounts;
    std::span<const std::string> internal_domains; // the display setting, as the user wrote it
    const std::optional<ostrel_core::store::MessageId>& selected;
    // The body the reading pane shows, which belongs to `selected`.
    const std::optional<ostrel_core::store::MessageBody>& shown_body;
};

// The domains that count as the organisation's, in ASCII form and this order without repeats:
// those of the accounts' addresses, then the internal domains, trimmed and without leading "@".
// A text that is no domain is left out.
std::vector<std::string> own_domains(std::span<const ostrel_core::store::Account> accounts,
                                     std::span<const std::string> internal_domains);

// The first address written in a display name ("ceo@example.org" in "ceo@example.org" or in
// "Chef (ceo@example.org)") that is not the sender's own address (trimmed, ASCII case ignored);
// none when the name holds no address or only the sender's. Name and address are compared in
// NFKC, so "ceo＠example．org" holds the address "ceo@example.org", which is what is returned.
std::optional<std::string> foreign_address_in_name(std::string_view name, std::string_view address);

class SenderCheck {
public:
    // Replaces the directory (none: the checks that need known people find nothing) and
    // empties the cache.
    void set_directory(std::shared_ptr<const module::AddressLookup> directory);
    const std::shared_ptr<const module::AddressLookup>& directory() const { return directory_; }

    // The result for `message`: the cached one when it was computed for this message with the
    // same answer to "is the shown body this message's"; else computed and cached in place of
    // the previous entry. Mail in Drafts, Sent or the Outbox gives the empty result. The
    // reference is the cache's: valid until the next `check`, `take` or `set_directory`.
    const CheckResult& check(const ostrel_core::store::Message& message,
                             const CheckContext& context);

    // Takes the cached result out, leaving the cache empty (new settings, a new directory, a
    // closed explanation).
    std::optional<CheckResult> take();

private:
    struct Entry {
        ostrel_core::store::MessageId id;
        bool with_body = false;
        CheckResult result;
    };

    CheckResult compute(const ostrel_core::store::Message& message, bool with_body,
                        const CheckContext& context) const;

    std::shared_ptr<const module::AddressLookup> directory_;
    std::optional<Entry> cache_;
};

} // namespace ostrel_mail_ui::sender_warning
