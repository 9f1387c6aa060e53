/*
 * Keeps the settings in memory and writes them back to disk whenever they change. Loading fills
 * the record and notes whether the file may be overwritten straight away. The setters all hand a
 * small change to update(), which applies it, compares, saves and notifies. New setters should go
 * the same way, since a direct change to the record would be neither stored nor shown.
 */
#include "ostrel/shell/options/settings_store.hpp"

#include "ostrel/main/json_file.hpp"
#include "ostrel/main/log.hpp"

#include <algorithm>

namespace ostrel::shell::options {

SettingsStore SettingsStore::load() {
    return load_from(settings_path(), ostrel_i18n::FormatSettings::system());
}

SettingsStore SettingsStore::load_from(std::optional<std::filesystem::path> path,
                                       ostrel_i18n::FormatSettings system_formats) {
    SettingsStore store;
    store.system_formats = std::move(system_formats);
    // Without a path the store starts from defaults, and save() later does nothing, so changes
    // last only as long as the store.
    if (path) {
        auto read = read_settings_file(*path);
        store.settings = std::move(read.settings);
        store.keep_before_write = !read.clean;
    }
    store.path = std::move(path);
    return store;
}

void SettingsStore::update(Context& ctx, const std::function<void(Settings&)>& change) {
    // The copy lets update() tell a real change from a repeated one: setting a flag to the value
    // it already has neither writes the file nor notifies.
    const Settings before = settings;
    change(settings);
    if (settings == before)
        return;
    save();
    // Also after a failed write: the change holds in memory and the pages show it.
    ctx.notify();
}

void SettingsStore::save() {
    if (!path)
        return;
    // When the backup fails the mark stays set, so the file is left alone and the next change
    // tries the copy again.
    if (keep_before_write) {
        // Without the copy the write would destroy what the user had in the file.
        if (auto kept = main::keep_as_backup(*path); !kept) {
            main::log(main::LogLevel::Warn, "Einstellungen konnten nicht gespeichert werden: {}",
                      fmt::format("{}: {}", main::with_suffix(*path, ".bak").string(),
                                  kept.error().text));
            return;
        }
        // Cleared as soon as the copy exists, even if the write below then fails; later saves go
        // straight to writing.
        keep_before_write = false;
    }
    // A failure is only logged. Each save writes the whole record, so the next one that succeeds
    // also carries the changes missed here.
    if (auto written = write_settings(*path, settings); !written)
        main::log(main::LogLevel::Warn, "Einstellungen konnten nicht gespeichert werden: {}",
                  fmt::format("{}: {}", path->string(), written.error().text));
}

void SettingsStore::set_flag(Context& ctx, Flag flag, bool value) {
    update(ctx, [&](Settings& s) {
        switch (flag) {
        case Flag::MarkReadOnOpen:
            s.mail.mark_read_on_open = value;
            break;
        case Flag::SuggestSendLater:
            s.mail.suggest_send_later = value;
            break;
        case Flag::MarkExternal:
            s.mail.mark_external = value;
            break;
        case Flag::MapiReadAccess:
            s.mapi.read_access = value;
            break;
        case Flag::MapiPrompt:
            s.mapi.prompt = value;
            break;
        }
    });
}

void SettingsStore::set_theme(Context& ctx, ThemeChoice theme) {
    update(ctx, [&](Settings& s) { s.general.theme = theme; });
}

void SettingsStore::set_work_hours(Context& ctx, std::uint16_t start, std::uint16_t end) {
    update(ctx, [&](Settings& s) {
        // Not checked here: the caller gives a start below the end, at most 1439 and 1440.
        // Normalise would reset any other pair to 480 and 1020 at the next load.
        s.mail.work_start = start;
        s.mail.work_end = end;
    });
}

void SettingsStore::set_work_days(Context& ctx, std::vector<std::uint8_t> days) {
    // An empty list is stored as no working days, which is not the same as none.
    update(ctx, [&](Settings& s) { s.mail.work_days = std::move(days); });
}

void SettingsStore::set_mapi_account(Context& ctx, std::optional<std::string> account) {
    update(ctx, [&](Settings& s) { s.mapi.account = std::move(account); });
}

void SettingsStore::replace_account_signatures(Context& ctx, const std::string& account,
                                               AccountSignatures signatures) {
    // Moving out of the captured value is sound because update() runs the change exactly once,
    // before it returns. An account without an entry gets one.
    update(ctx, [&](Settings& s) { s.signatures[account] = std::move(signatures); });
}

bool SettingsStore::rename_signature(Context& ctx, const std::string& account, std::string_view id,
                                     std::string_view name) {
    bool renamed = false;
    update(ctx, [&](Settings& s) {
        // The result comes from the rename itself and not from whether anything was written.
        renamed = signatures::rename_signature(s.signatures[account].items, id, name);
    });
    return renamed;
}

void SettingsStore::set_signature_html(Context& ctx, const std::string& account,
                                       std::string_view id, std::string html) {
    update(ctx, [&](Settings& s) {
        signatures::set_signature_html(s.signatures[account].items, id, std::move(html));
    });
}

void SettingsStore::remove_signature(Context& ctx, const std::string& account,
                                     std::string_view id) {
    update(ctx, [&](Settings& s) { s.signatures[account].remove(id); });
}

void SettingsStore::set_default_signature(Context& ctx, const std::string& account,
                                          DefaultSignature which, std::optional<std::string> id) {
    update(ctx, [&](Settings& s) {
        // An id of none clears the default. An id that names no item of the account would be
        // cleared by normalise at the next load.
        auto& set = s.signatures[account];
        (which == DefaultSignature::New ? set.default_new : set.default_reply) = std::move(id);
    });
}

std::vector<std::uint8_t> toggle_work_day(std::vector<std::uint8_t> days, std::uint8_t day,
                                          bool on) {
    // Removed first in both cases, so switching on a day that is already there does not double it:
    // [1, 2, 5] with 5 on stays as it is.
    std::erase(days, day);
    if (on)
        days.push_back(day);
    // Sorted as normalise leaves the list, so the same days compare equal in update() whatever
    // order they were switched in.
    std::ranges::sort(days);
    return days;
}

} // namespace ostrel::shell::options
