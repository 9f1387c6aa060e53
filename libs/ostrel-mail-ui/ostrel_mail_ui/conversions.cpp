#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <utility>

namespace ostrel_mail_ui::conversions {

std::string account_label(const Account& account) {
    if (account.name.empty() || ostrel_core::text::ascii_iequals(account.name, account.email)) {
        return account.email;
    }
    return account.name + " <" + account.email + ">";
}

std::vector<std::string> account_labels(const std::vector<Account>& accounts) {
    std::vector<std::string> out;
    out.reserve(accounts.size());
    for (const Account& a : accounts) {
        out.push_back(account_label(a));
    }
    return out;
}

std::vector<AccountRecord> account_records(const std::vector<Account>& accounts) {
    std::vector<AccountRecord> out;
    out.reserve(accounts.size());
    for (const Account& a : accounts) {
        out.push_back(AccountRecord{a.id.str(), account_label(a), a.name, a.email});
    }
    return out;
}

std::vector<ValueCandidate> explained(std::vector<ValueCandidate> candidates) {
    for (ValueCandidate& c : candidates) {
        if (!c.explanation) {
            c.explanation = ostrel_i18n::tr("mail-search-about-contact");
        }
    }
    return candidates;
}

std::optional<quoting::Candidate>
next_recipient_candidate(std::span<const quoting::Candidate>& remaining,
                         quoting::RecipientFilter& filter) {
    while (!remaining.empty()) {
        const quoting::Candidate& c = remaining.front();
        remaining = remaining.subspan(1);
        if (filter.keep(c)) {
            return c;
        }
    }
    return std::nullopt;
}

std::vector<TreeItem> favourite_items(const std::vector<Folder>& folders) {
    std::vector<TreeItem> out;
    out.reserve(folders.size());
    for (const Folder& f : folders) {
        out.push_back(TreeItem{SharedString("favorit:" + f.id.str()),
                               SharedString(module::folder_display_name(f.role, f.name)),
                               {}});
    }
    return out;
}

std::vector<TreeItem> account_items(const std::vector<AccountNode>& accounts) {
    std::vector<TreeItem> out;
    out.reserve(accounts.size());
    for (const AccountNode& a : accounts) {
        out.push_back(
            TreeItem{SharedString("konto:" + a.id.str()), SharedString(a.name), a.folders});
    }
    return out;
}

} // namespace ostrel_mail_ui::conversions
