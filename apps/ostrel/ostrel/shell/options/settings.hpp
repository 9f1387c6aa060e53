// The user's settings: one record in seven sections, stored as "settings.json". Reading is
// lenient (a bad section falls back to its defaults, the others still count) and ends with the
// values made consistent; writing always gives the same bytes for the same record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostrel_platform/io.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::shell::options {

enum class LanguageChoice { System, De, En };
enum class ThemeChoice { System, Light, Dark };
enum class ReceiptPolicy { Ask, Never, Always };
enum class WeekNumbering { Iso, FirstDay };

struct General {
    LanguageChoice language = LanguageChoice::System;
    ThemeChoice theme = ThemeChoice::System;
    bool operator==(const General&) const = default;
};

struct MailOptions {
    bool mark_read_on_open = true;
    ReceiptPolicy read_receipts = ReceiptPolicy::Ask;
    bool suggest_send_later = false;
    std::uint16_t work_start = 480; // minutes after midnight
    std::uint16_t work_end = 1020;
    // 1 Monday … 7 Sunday; none: the working days of the region.
    std::optional<std::vector<std::uint8_t>> work_days;
    bool mark_external = true;
    std::vector<std::string> internal_domains;
    std::uint32_t offline_months = 12; // 0: all
    // The authserv-ids of the user's own mail servers, whose Authentication-Results count.
    std::vector<std::string> trusted_authserv_ids;
    bool operator==(const MailOptions&) const = default;
};

struct CalendarOptions {
    std::optional<std::uint8_t> first_weekday; // none: as in the region
    std::optional<WeekNumbering> week_numbering;
    bool operator==(const CalendarOptions&) const = default;
};

struct Signature {
    std::string id;
    std::string name;
    std::string html;
    bool operator==(const Signature&) const = default;
};

// One account's signatures. Ids are unique within the set, and the defaults name items of it.
struct AccountSignatures {
    std::vector<Signature> items;
    std::optional<std::string> default_new;
    std::optional<std::string> default_reply;
    bool operator==(const AccountSignatures&) const = default;

    // Appends a signature under the trimmed name with an id derived from it, made unique with
    // "-2", "-3", …; the first signature of a set becomes the default for new messages.
    std::string add(std::string_view name, std::string html);
    // Removes the item and clears each default that named it.
    void remove(std::string_view id);
};

// The readable id a signature's name gives: lower case, a–z and 0–9 kept, ß ä ö ü spelt out,
// every other run of characters one hyphen, none at the ends; "x" when nothing is left.
std::string signature_id_from_name(std::string_view name);

namespace signatures {

// False when the trimmed name is empty or no item has the id. The id stays.
bool rename_signature(std::vector<Signature>& items, std::string_view id, std::string_view name);
// Stored as given, blanks and the empty text included; an unknown id changes nothing.
void set_signature_html(std::vector<Signature>& items, std::string_view id, std::string html);

} // namespace signatures

struct AllowEntry {
    std::optional<std::string> path;
    std::optional<std::string> publisher;
    std::optional<std::string> sha256;
    std::optional<std::string> account;
    bool operator==(const AllowEntry&) const = default;
};

// Read access of other programs to the mail.
struct UserAccess {
    bool read_access = false;
    bool prompt = true;
    std::vector<AllowEntry> allowed;
    std::optional<std::string> account; // none: the first account
    bool operator==(const UserAccess&) const = default;
};

struct OfflineOptions {
    std::optional<std::uint32_t> months_ahead = 24;
    bool operator==(const OfflineOptions&) const = default;
};

struct Settings {
    std::uint32_t version = 1;
    General general;
    MailOptions mail;
    CalendarOptions calendar;
    std::map<std::string, AccountSignatures> signatures; // by account id
    UserAccess mapi;
    OfflineOptions offline;
    bool operator==(const Settings&) const = default;

    static Settings defaults() { return {}; }
};

// The settings and whether the file read cleanly. It did not when it was unreadable or damaged,
// came from a newer version, or a section (or the signature map) fell back to its defaults: the
// first write over it keeps it as "<name>.bak".
struct SettingsRead {
    Settings settings;
    bool clean = true;
};

// `OSTREL_SETTINGS` taken literally when set and not empty, else "settings.json" in the
// configuration directory; none without a home directory.
std::optional<std::filesystem::path> settings_path();

// The settings of a JSON text; nothing when it is not a JSON object.
std::optional<SettingsRead> parse_settings(std::string_view text);
// Never fails: defaults where nothing usable is found. A damaged file is set aside.
SettingsRead read_settings_file(const std::filesystem::path& path);

// The exact text of the file: two-space indentation, members in record order, no final line
// feed; always version 1.
std::string render_settings(const Settings& settings);
ostrel_platform::IoStatus write_settings(const std::filesystem::path& path,
                                         const Settings& settings);

} // namespace ostrel::shell::options
