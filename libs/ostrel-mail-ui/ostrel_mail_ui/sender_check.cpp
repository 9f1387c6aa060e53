/*
 * Assesses the sender of a message by gathering the facts for the core `assess_sender` and keeping
 * the latest result. A call to `check` first compares its one cache entry with the message id and
 * with whether the shown body belongs to that message; on a miss, `compute` builds the input and
 * the lists and the new entry replaces the old. Accounts, internal domains and the body's content
 * are not part of that comparison, so after a change in them the entry has to be dropped with
 * `take` or `set_directory` before `check` looks again. The search for a foreign address in a
 * display name stands apart and uses no cache.
 */
#include <algorithm>
#include <ostrel_core/sender_risk/text.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <ostrel_mail_ui/sender_check.hpp>
#include <ostrel_mail_ui/use_cases.hpp>

namespace ostrel_mail_ui::sender_warning {

namespace {

namespace risk = ostrel_core::sender_risk;
namespace store = ostrel_core::store;

// How the message reached the mailbox, as the assessment counts it.
std::uint8_t inbound_of(store::Arrival arrival) {
    switch (arrival) {
    case store::Arrival::External:
        return risk::kInboundChecked;
    case store::Arrival::Internal:
        return 1;
    case store::Arrival::Unknown:
        return 0;
    }
    // Reached only by a value outside the enumerators, which then counts like `Unknown`.
    return 0;
}

} // namespace

std::vector<std::string> own_domains(std::span<const store::Account> accounts,
                                     std::span<const std::string> internal_domains) {
    std::vector<std::string> addresses;
    addresses.reserve(accounts.size());
    for (const store::Account& a : accounts)
        addresses.push_back(a.email);
    return usecases::known_domains(
        addresses, std::vector<std::string>(internal_domains.begin(), internal_domains.end()));
}

std::optional<std::string> foreign_address_in_name(std::string_view written,
                                                   std::string_view address) {
    // Compared after NFKC: "ceo＠example．org" is read as the address it shows.
    const std::string normal_name = risk::text::nfkc(written);
    const std::string normal_own = risk::text::nfkc(ostrel_core::text::trim(address));
    // Both views, and each word cut from them, point into the local normalized strings, so a hit
    // is returned as a copy.
    const std::string_view name = normal_name;
    const std::string_view own = normal_own;
    // Characters that end an address written inside a name.
    const auto stops = [](char c) {
        return c == ' ' || c == '\t' || c == '<' || c == '>' || c == '(' || c == ')' ||
               c == '"' || c == '\'' || c == ',' || c == ';' || c == '[' || c == ']';
    };
    std::size_t start = 0;
    while (start < name.size()) {
        while (start < name.size() && stops(name[start]))
            ++start;
        std::size_t end = start;
        while (end < name.size() && !stops(name[end]))
            ++end;
        const std::string_view word = name.substr(start, end - start);
        const std::size_t at = word.rfind('@');
        if (at != std::string_view::npos && at > 0 && at + 1 < word.size() &&
            word.substr(at + 1).find('.') != std::string_view::npos &&
            !ostrel_core::text::ascii_iequals(word, own))
            return std::string(word);
        start = end;
    }
    return std::nullopt;
}

void SenderCheck::set_directory(std::shared_ptr<const module::AddressLookup> directory) {
    directory_ = std::move(directory);
    cache_.reset();
}

std::optional<CheckResult> SenderCheck::take() {
    std::optional<CheckResult> out;
    if (cache_)
        out = std::move(cache_->result);
    // The entry must go as a whole: its result has been moved from, and `check` would otherwise
    // still match the id and return it.
    cache_.reset();
    return out;
}

const CheckResult& SenderCheck::check(const store::Message& message, const CheckContext& context) {
    // A body may be shown for another message, hence the comparison with the selection. Once the
    // body of this message arrives the flag turns true, and the result computed without it no
    // longer matches.
    const bool with_body = context.shown_body.has_value() && context.selected == message.id;
    if (cache_ && cache_->id == message.id && cache_->with_body == with_body)
        return cache_->result;
    CheckResult result = compute(message, with_body, context);
    cache_ = Entry{message.id, with_body, std::move(result)};
    return cache_->result;
}

CheckResult SenderCheck::compute(const store::Message& message, bool with_body,
                                 const CheckContext& context) const {
    // The user's own outgoing mail is not checked.
    if (const auto folder = context.source.folder(message.folder);
        folder && reading::is_own_mail(folder->role))
        return {};

    risk::SenderInput input;
    const std::string_view name =
        message.from.name ? ostrel_core::text::trim(*message.from.name) : std::string_view();
    // A blank name leaves `display_name` unset, which also skips the directory lookup by name
    // below.
    if (!name.empty())
        input.display_name = name;
    input.address = message.from.email;
    if (with_body) {
        input.verdict = reading::auth_verdict(context.shown_body->sender_auth);
        input.inbound = inbound_of(context.shown_body->arrival);
    }

    const std::vector<std::string> domains =
        own_domains(context.accounts, context.internal_domains);
    std::vector<std::string> own_addresses;
    for (const store::Account& a : context.accounts)
        if (const std::string_view e = ostrel_core::text::trim(a.email); !e.empty())
            own_addresses.emplace_back(e);
    std::vector<NamedAddress> people;
    std::vector<std::string> known_domains;
    if (directory_) {
        if (input.display_name)
            people = directory_->matches(*input.display_name);
        for (const std::string& address : directory_->all())
            if (std::string d = risk::sender_domain(address); !d.empty())
                known_domains.push_back(std::move(d));
        std::ranges::sort(known_domains);
        known_domains.erase(std::unique(known_domains.begin(), known_domains.end()),
                            known_domains.end());
    }
    const risk::SenderLists lists{domains, own_addresses, people, known_domains};
    return risk::assess_sender(input, lists);
}

} // namespace ostrel_mail_ui::sender_warning
