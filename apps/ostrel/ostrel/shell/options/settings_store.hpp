// The one owner of the user's settings while the program runs. Every change goes through it:
// when the record really changed, "settings.json" is written at once and the observers are
// notified, in that order. Nothing is saved at quit.
#pragma once

#include "ostrel/shell/options/settings.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::shell::options {

enum class Flag { MarkReadOnOpen, SuggestSendLater, MarkExternal, MapiReadAccess, MapiPrompt };
enum class DefaultSignature { New, Reply };

struct SettingsStore {
    Settings settings;
    // The formats of the start's language with the system's zone; absent week settings stand for
    // these.
    ostrel_i18n::FormatSettings system_formats;
    // None: the settings live in memory only.
    std::optional<std::filesystem::path> path;
    // The file did not read cleanly: the first write keeps it as "<name>.bak".
    bool keep_before_write = false;

    // The settings of `settings_path()` (defaults without one) and the system formats.
    static SettingsStore load();
    static SettingsStore load_from(std::optional<std::filesystem::path> path,
                                   ostrel_i18n::FormatSettings system_formats);

    using Context = ui_kit::UpdateContext<SettingsStore>;

    // Applies `change`; when the record differs afterwards, writes it (a failed write is logged
    // and the change stays in memory) and notifies. An unchanged record costs nothing.
    void update(Context& ctx, const std::function<void(Settings&)>& change);

    void set_flag(Context& ctx, Flag flag, bool value);
    void set_theme(Context& ctx, ThemeChoice theme);
    // Stored as given; reading corrects an invalid pair at the next start.
    void set_work_hours(Context& ctx, std::uint16_t start, std::uint16_t end);
    void set_work_days(Context& ctx, std::vector<std::uint8_t> days);
    void set_mapi_account(Context& ctx, std::optional<std::string> account);
    void replace_account_signatures(Context& ctx, const std::string& account,
                                    AccountSignatures signatures);
    // The signature operations create an empty entry for an account that has none. Renaming
    // answers whether the name was taken, so the name field can put back the old one.
    bool rename_signature(Context& ctx, const std::string& account, std::string_view id,
                          std::string_view name);
    void set_signature_html(Context& ctx, const std::string& account, std::string_view id,
                            std::string html);
    void remove_signature(Context& ctx, const std::string& account, std::string_view id);
    // Not checked against the items: an id that names none is dropped at the next reading.
    void set_default_signature(Context& ctx, const std::string& account, DefaultSignature which,
                               std::optional<std::string> id);

private:
    void save();
};

// The work days after the box of `day` was ticked (`on`) or cleared: the day removed, added
// again when ticked, sorted ascending.
std::vector<std::uint8_t> toggle_work_day(std::vector<std::uint8_t> days, std::uint8_t day,
                                          bool on);

} // namespace ostrel::shell::options
