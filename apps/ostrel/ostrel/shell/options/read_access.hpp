// The entity behind the privacy section's lists: the user's accounts (for the account select),
// and the access log while it is shown. The allow-list is read from the settings on every render;
// only an organisation edits it. Showing the log reads the file on the background executor, so
// a long log never holds the window.
#pragma once

#include "ostrel/shell/options/access_log.hpp"
#include "ostrel/shell/options/settings_store.hpp"

#include <cstdint>
#include <optional>
#include <ostrel/shell/account_list.hpp>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <vector>

namespace ostrel::shell::options::mapi {

inline constexpr std::size_t kShownLogEntries = 200;

class MapiPage {
public:
    using Ctx = ui_kit::UpdateContext<MapiPage>;

    explicit MapiPage(ui_kit::Handle<SettingsStore> settings) : settings_(std::move(settings)) {}

    void set_accounts(AccountList accounts, Ctx& ctx);
    // Hides a shown (or still loading) log; otherwise starts reading it: the log is present, and
    // empty, at once, and filled when the reading is done. Without a log path it stays empty.
    void toggle_log(Ctx& ctx);

    const AccountList& accounts() const { return accounts_; }
    const std::optional<std::vector<LogEntry>>& log() const { return log_; }
    bool loading() const { return loading_; }
    const ui_kit::Handle<SettingsStore>& settings() const { return settings_; }

private:
    ui_kit::Handle<SettingsStore> settings_;
    AccountList accounts_;
    std::optional<std::vector<LogEntry>> log_;
    bool loading_ = false;
    ui_kit::Task reading_;
};

struct ListLine {
    std::string id;
    std::string title;
    std::string detail; // empty: none
    bool operator==(const ListLine&) const = default;
};

// The part of a program path after its last slash or backslash.
std::string_view program_file_name(std::string_view program);

// One line per allowed program, ids "0", "1", …, with the account mentioned.
std::vector<ListLine> allow_list_lines(const UserAccess& access);
// One line per entry in the order given, ids "log-0", "log-1", …: "time · file name", and
// publisher, account, function, count and result joined with " · ".
std::vector<ListLine> log_lines(const std::vector<LogEntry>& log, const ostrel_i18n::Formats& formats);

} // namespace ostrel::shell::options::mapi
