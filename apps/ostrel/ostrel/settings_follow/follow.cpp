/*
 * Applies the theme, the mail display settings and the attachment policy to the running program.
 * The theme comes from the environment or the stored setting and goes into the kit's theme mode.
 * The two loaders run a fetch in the background and deliver its result to the mail target, and
 * their callbacks hold a copy of MailFollow whose pointers share one state. A failed fetch is
 * logged and leaves that state as it was.
 */
#include "ostrel/settings_follow/follow.hpp"

#include "ostrel/main/log.hpp"

#include <cstdlib>
#include <ostrel_core/check.hpp>
#include <string_view>
#include <utility>

namespace ostrel::settings_follow {

namespace {

using ostrel::main::log;
using ostrel::main::LogLevel;
using ostrel_core::attachment_policy::AttachmentPolicy;
using ostrel_core::attachment_policy::PolicyDocument;
using ostrel_core::attachment_policy::PolicyRestriction;
using shell::options::SettingsStore;
using Choice = ui_kit::ThemeMode::Choice;

void set_theme(ui_kit::App& app, Choice choice) {
    app.theme_mode().update([choice](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = choice;
        ctx.notify();
    });
}

// The settings entity outlives every follower; its loss is a broken invariant.
ui_kit::Handle<SettingsStore> settings_of(const MailFollow& follow) {
    auto settings = follow.settings.upgrade();
    ostrel_core::check::that(settings.has_value(), "entity released");
    return *settings;
}

// Computes the full display settings afresh from the store and the host state, so a caller must
// change the host state before calling. A target without the callback is skipped, because calling
// an empty std::function throws.
void push_display(const MailFollow& follow, const MailTarget& target) {
    const DisplaySettings display =
        mail_display_settings(follow, settings_of(follow).read().settings);
    if (target.set_display_settings)
        target.set_display_settings(display);
}

} // namespace

std::optional<Choice> theme_from_value(const char* value) {
    // This test must come before the string_view, which may not be built from a null pointer. Null
    // means unset and yields none; an empty or differently cased value such as "Light" counts as
    // set and yields System.
    if (value == nullptr)
        return std::nullopt;
    const std::string_view v = value;
    if (v == "light")
        return Choice::Light;
    if (v == "dark")
        return Choice::Dark;
    return Choice::System;
}

std::optional<Choice> theme_from_environment() {
    return theme_from_value(std::getenv("OSTREL_THEME"));
}

Choice theme_choice_of(shell::options::ThemeChoice stored) {
    switch (stored) {
    case shell::options::ThemeChoice::Light:
        return Choice::Light;
    case shell::options::ThemeChoice::Dark:
        return Choice::Dark;
    case shell::options::ThemeChoice::System:
        break;
    }
    // Reached for System and for a stored value outside the enum.
    return Choice::System;
}

Choice apply_initial_theme(ui_kit::App& app, const shell::options::Settings& settings) {
    // The environment wins for this run only: nothing is written to the store here, so the saved
    // theme counts again once the variable is gone.
    const Choice choice =
        theme_from_environment().value_or(theme_choice_of(settings.general.theme));
    set_theme(app, choice);
    return choice;
}

void choose_theme(ui_kit::App& app, const ui_kit::Handle<SettingsStore>& settings,
                  shell::options::ThemeChoice theme) {
    // The environment is not asked here, so a choice made in the program shows at once even when
    // OSTREL_THEME is set. At the next start the variable wins again over the value stored below.
    set_theme(app, theme_choice_of(theme));
    settings.update([theme](SettingsStore& store, SettingsStore::Context& ctx) {
        store.set_theme(ctx, theme);
    });
}

ui_kit::Handle<SettingsStore> create_settings_store(ui_kit::App& app) {
    return app.make<SettingsStore>(SettingsStore::load());
}

DisplaySettings mail_display_settings(const MailFollow& follow,
                                      const shell::options::Settings& settings) {
    return mail_prefs(*follow.host, settings);
}

ui_kit::Task load_categories(const MailFollow& follow, CategoryFetch fetch) {
    auto mail = follow.mail.upgrade();
    // Without a mail target there is nobody to receive the result, so the fetch is not started and
    // the returned task is empty.
    if (!mail)
        return {};
    return mail->update([&](MailTarget&, ui_kit::UpdateContext<MailTarget>& ctx) {
        return ctx.background([fetch = std::move(fetch)] { return fetch(); },
                              [follow](MailTarget& target, auto&,
                                       ostrel_jmap::services::ServiceResult<Categories> result) {
                                  if (!result) {
                                      log(LogLevel::Error, "Kategorien nicht geladen: {}",
                                          ostrel_jmap::services::to_string(result.error()));
                                      return;
                                  }
                                  // The list is stored before the push, because push_display reads
                                  // the categories back from this same host state.
                                  follow.host->categories = std::move(*result);
                                  push_display(follow, target);
                              });
    });
}

// Turns the portal's answer into a PolicyDocument, so that it passes through from_settings with a
// default restriction just as the built-in policy does. The macro field is set only when the
// portal asks for save-only and otherwise keeps the document's default.
AttachmentPolicy effective_policy(const ostrel_jmap::services::PortalAttachmentPolicy& policy) {
    PolicyDocument document;
    document.version = policy.version;
    document.erlaubt.assign(policy.allowed.begin(), policy.allowed.end());
    document.nur_speichern.assign(policy.save_only.begin(), policy.save_only.end());
    if (policy.office_macros_save_only)
        document.makro_office = "save_only";
    return AttachmentPolicy::from_settings(AttachmentPolicy::from_document(document),
                                           PolicyRestriction{});
}

ui_kit::Task load_attachment_policy(const MailFollow& follow, PolicyFetch fetch) {
    auto mail = follow.mail.upgrade();
    if (!mail)
        return {};
    // The built-in policy bridges the time until the first answer. Once an organisation policy has
    // been applied, a later reload skips this step, so the stricter or looser rules in force do
    // not fall back to the built-in ones while the fetch runs.
    if (!*follow.policy_applied && mail->read().set_attachment_policy)
        mail->read().set_attachment_policy(
            AttachmentPolicy::from_settings(AttachmentPolicy::built_in(), PolicyRestriction{}));
    return mail->update([&](MailTarget&, ui_kit::UpdateContext<MailTarget>& ctx) {
        return ctx.background(
            [fetch = std::move(fetch)] { return fetch(); },
            [follow](MailTarget& target, auto&,
                     ostrel_jmap::services::ServiceResult<
                         std::optional<ostrel_jmap::services::PortalAttachmentPolicy>>
                         result) {
                if (!result) {
                    log(LogLevel::Error, "Anhang-Richtlinie nicht geladen: {}",
                        ostrel_jmap::services::to_string(result.error()));
                    return;
                }
                // A successful answer without a policy changes nothing: the policy set earlier
                // stays, and policy_applied keeps its value.
                if (!*result)
                    return;
                const auto& policy = **result;
                log(LogLevel::Info, "Anhang-Richtlinie Fassung {} ({} öffnen, {} nur speichern)",
                    policy.version, policy.allowed.size(), policy.save_only.size());
                *follow.policy_applied = true;
                if (target.set_attachment_policy)
                    target.set_attachment_policy(effective_policy(policy));
            });
    });
}

} // namespace ostrel::settings_follow
