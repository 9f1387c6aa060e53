// Keeps the running program in step with the settings and the portal: the colour theme, the
// mail views' display settings, the portal's categories and the attachment policy.
#pragma once

#include "ostrel/settings_follow/prefs.hpp"
#include "ostrel/shell/options/settings_store.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_jmap/services.hpp>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <ui_kit/theme.hpp>
#include <vector>

namespace ostrel::settings_follow {

// ---- theme -----------------------------------------------------------------------------------

// The choice `OSTREL_THEME` makes: exactly "light" or "dark", any other value follows the
// desktop; none when the variable is not set, so the stored theme decides.
std::optional<ui_kit::ThemeMode::Choice> theme_from_environment();
std::optional<ui_kit::ThemeMode::Choice> theme_from_value(const char* value);

ui_kit::ThemeMode::Choice theme_choice_of(shell::options::ThemeChoice stored);

// The environment's choice when present, else the stored theme; put into the kit's theme mode,
// whose system appearance follows the desktop for as long as the choice is System.
ui_kit::ThemeMode::Choice apply_initial_theme(ui_kit::App& app,
                                              const shell::options::Settings& settings);

// A choice made later in the program: applied like the start's and stored.
void choose_theme(ui_kit::App& app, const ui_kit::Handle<shell::options::SettingsStore>& settings,
                  shell::options::ThemeChoice theme);

// ---- mail display ----------------------------------------------------------------------------

// The two operations of the mail module the followers call.
struct MailTarget {
    std::function<void(const DisplaySettings&)> set_display_settings;
    std::function<void(const ostrel_core::attachment_policy::AttachmentPolicy&)>
        set_attachment_policy;
};

using Categories = std::vector<ostrel_jmap::services::PortalCategory>;

// Shared by every follower and task; a copy shares the same state.
struct MailFollow {
    std::shared_ptr<MailHostState> host = std::make_shared<MailHostState>();
    ui_kit::Weak<shell::options::SettingsStore> settings;
    ui_kit::Weak<MailTarget> mail;
    std::shared_ptr<bool> policy_applied = std::make_shared<bool>(false);
};

// The settings of "settings.json" (the defaults when it is absent or unreadable) with the
// system's formats.
ui_kit::Handle<shell::options::SettingsStore> create_settings_store(ui_kit::App& app);

DisplaySettings mail_display_settings(const MailFollow& follow,
                                      const shell::options::Settings& settings);

using CategoryFetch = std::function<ostrel_jmap::services::ServiceResult<Categories>()>;
// None: the server has no policy.
using PolicyFetch = std::function<ostrel_jmap::services::ServiceResult<
    std::optional<ostrel_jmap::services::PortalAttachmentPolicy>>()>;

// Fetches off the main thread; a list replaces the categories and updates the display, a
// failure is logged and the previous list stays. The task is bound to the mail module.
ui_kit::Task load_categories(const MailFollow& follow, CategoryFetch fetch);
// The organisation's policy as the mail module applies it.
ostrel_core::attachment_policy::AttachmentPolicy
effective_policy(const ostrel_jmap::services::PortalAttachmentPolicy& policy);

// The built-in policy until the organisation's arrives, then the organisation's.
ui_kit::Task load_attachment_policy(const MailFollow& follow, PolicyFetch fetch);

} // namespace ostrel::settings_follow
