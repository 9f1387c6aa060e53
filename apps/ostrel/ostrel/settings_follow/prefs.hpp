// What the user's settings mean for the date formatting and for the mail views: the week rules
// and the mail display settings, both computed afresh from the current settings on every change.
#pragma once

#include "ostrel/shell/options/settings.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_i18n/format.hpp>
#include <ostrel_jmap/services.hpp>
#include <ostrel_mail_ui/categories.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::settings_follow {

// The week rules of the settings over the language's: the first weekday, the work days (in
// week order from that day) and the week numbering.
ostrel_i18n::FormatSettings apply_week_prefs(ostrel_i18n::FormatSettings week,
                                             const shell::options::Settings& settings);

// The mail module's category, named for the display language.
using DisplayCategory = ostrel_mail_ui::categories::Category;

// One account's signatures as the mail views hold them, with the server's list beside.
struct AccountSignatureEntry {
    std::vector<shell::options::Signature> signatures;
    std::optional<std::string> default_new;
    std::optional<std::string> default_reply;
    std::vector<shell::options::Signature> server_side;
    bool operator==(const AccountSignatureEntry&) const = default;
};

// What the mail views are given of the settings and of the portal's categories.
struct DisplaySettings {
    std::string host_text; // passed on as the mail host has it
    std::uint16_t work_start = shell::options::MailOptions{}.work_start;
    std::uint16_t work_end = shell::options::MailOptions{}.work_end;
    std::shared_ptr<const std::vector<std::string>> internal_domains;
    bool mark_read_on_open = true;
    shell::options::ReceiptPolicy read_receipts = shell::options::ReceiptPolicy::Ask;
    bool mark_external = true;
    std::shared_ptr<const std::map<std::string, AccountSignatureEntry>> signatures;
    std::shared_ptr<const std::vector<DisplayCategory>> categories;
};

// The mail host's own inputs: its display language, its text setting, the signatures the
// server keeps per account and the portal's categories.
struct MailHostState {
    std::string language_tag;
    std::string host_text;
    std::map<std::string, std::vector<shell::options::Signature>> server_signatures;
    std::vector<ostrel_jmap::services::PortalCategory> categories;
};

// The portal's categories named for the host's language, in the portal's order, each keyword
// once; a category without a label that counts is left out.
std::shared_ptr<const std::vector<DisplayCategory>> display_categories(const MailHostState& host);

DisplaySettings mail_prefs(const MailHostState& host, const shell::options::Settings& settings);

} // namespace ostrel::settings_follow
