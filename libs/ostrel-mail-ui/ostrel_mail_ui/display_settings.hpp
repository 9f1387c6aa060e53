#pragma once

// The mail views' display settings: the zone dates are shown in, the first day of the week, an
// optional locale, the working days and hours, the categories, the signatures of each account,
// the organisation's own domains and the reading options. A plain value, copied wherever it is
// passed on; the lists are shared and never changed in place, so a copy costs three counts.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_i18n/format.hpp>
#include <ostrel_mail_ui/categories.hpp>
#include <string>
#include <vector>

namespace ostrel_mail_ui::list {

// A signature handed to the account from outside the user's own list; one of kind 1 is offered
// but never put in automatically.
struct SignaturePreset {
    std::string id;
    std::string text;
    std::uint8_t kind = 0;
    bool operator==(const SignaturePreset&) const = default;
};

struct Signature {
    std::string id;
    std::string name;
    std::string html;
    // Replies and forwards use this one when present, even when it is blank.
    std::optional<std::string> reply_html = std::nullopt;
    std::optional<SignaturePreset> preset = std::nullopt;
    // The account must use this signature: it wins the automatic choice, and the compose ribbon
    // no longer lets the user pick another.
    bool first_choice = false;
    bool operator==(const Signature&) const = default;
};

// One account's signatures and the ones chosen for new messages and for replies.
struct SignatureSettings {
    std::vector<Signature> items;
    std::optional<std::string> default_new;
    std::optional<std::string> default_reply;
    bool operator==(const SignatureSettings&) const = default;
};

// Keyed by account id, as the program's settings keep them.
using SignatureMap = std::map<std::string, SignatureSettings>;

enum class ReadReceipts : std::uint8_t { Ask = 0, Never = 1, Always = 2 };

// 08:00 and 18:00 as minutes after midnight.
inline constexpr std::uint16_t kDefaultWorkStart = 480;
inline constexpr std::uint16_t kDefaultWorkEnd = 1080;

struct DisplaySettings {
    ostrel_i18n::TimeZone time_zone = ostrel_i18n::TimeZone::utc();
    std::uint8_t first_weekday = 1;      // 1 Monday … 7 Sunday
    std::optional<std::string> locale;   // BCP 47 tag; none: the interface language
    std::vector<std::uint8_t> work_days; // 1 Monday … 7 Sunday; empty: the locale's
    std::optional<bool> hour24;          // none: the locale's clock
    std::uint16_t work_start = kDefaultWorkStart;
    std::uint16_t work_end = kDefaultWorkEnd;
    std::shared_ptr<const SignatureMap> signatures = empty_signatures();
    std::shared_ptr<const std::vector<categories::Category>> categories = empty_categories();
    std::shared_ptr<const std::vector<std::string>> internal_domains = empty_domains();
    bool mark_read_on_open = true;
    bool mark_external = true;
    ReadReceipts read_receipts = ReadReceipts::Ask;
    // Compose offers to send at the next working start while the user writes after hours.
    bool suggest_send_later = true;

    // The application's format settings as the mail views keep them: working days, locale tag
    // (an empty one is none), zone, clock and first weekday copied; everything else the
    // defaults above.
    static DisplaySettings from_format_settings(const ostrel_i18n::FormatSettings& settings);

    // The locale's format settings (the tag, else the current interface language, else "en")
    // with this zone and first weekday, and the working days and clock when these are set.
    ostrel_i18n::FormatSettings format_settings() const;

    // The lists compare by content, not by which shared object holds them.
    bool operator==(const DisplaySettings& other) const;

    static std::shared_ptr<const SignatureMap> empty_signatures();
    static std::shared_ptr<const std::vector<categories::Category>> empty_categories();
    static std::shared_ptr<const std::vector<std::string>> empty_domains();
};

} // namespace ostrel_mail_ui::list
