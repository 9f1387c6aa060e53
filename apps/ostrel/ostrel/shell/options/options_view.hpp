// The options pages the shell shows in place of its body: a header with "opt-back" and the
// title, then the settings view with its sections. Every render takes a copy of the settings
// and shows each control in that state; every change goes back through the settings store.
// With the desktop hub, the general section also holds the part for notifications and start,
// rendered again whenever the hub notifies. Sections, in order: general, mail, calendar,
// signatures, privacy; signed out only general.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <cstdint>
#include <ostrel/shell/account_list.hpp>
#include <ostrel/shell/options/mail_options.hpp>
#include <ostrel/shell/options/read_access.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/shell/options/signature_page.hpp>
#include <ostrel/shell/options/worktime_page.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::platform {
class Hub;
}

namespace ostrel::shell::options {

// The page entities and the section shown; held by the shell for its life.
struct OptionsState {
    std::string section = "general";
    AccountList accounts;
    std::optional<ui_kit::Handle<signatures::SignaturePage>> signature_page;
    std::optional<ui_kit::Handle<worktime::WorkTimePage>> work_page;
    std::optional<ui_kit::Handle<mapi::MapiPage>> mapi_page;
};

// Passes a list that differs from the stored one on to the pages; an equal one changes nothing.
void set_account(OptionsState& state, const AccountList& accounts);

struct OptionsInputs {
    const SettingsStore* settings = nullptr; // none: the view is empty
    // Where the controls send their changes; the same store as `settings`.
    std::optional<ui_kit::Weak<SettingsStore>> store;
    ThemeChoice theme = ThemeChoice::System;
    bool signed_out = false; // then only "general"
    std::string section = "general";
    std::optional<ui_kit::Handle<signatures::SignaturePage>> signature_page;
    // None: no notifications-and-start part.
    std::optional<ui_kit::Weak<platform::Hub>> hub;
    std::function<void(const ui_kit::widgets::WindowHandle&)> on_back;
    std::function<void(const std::string& section)> on_section;
    std::function<void(ThemeChoice, const ui_kit::widgets::WindowHandle&)> on_theme;

    // The offline rows of the mail section.
    OfflineLock offline_lock = OfflineNotOffered{};
    // Bytes held offline; none (or no callback): no storage row.
    std::function<std::optional<std::uint64_t>()> offline_size;
    // True while the outbox or a module store holds changes the server lacks: clearing asks.
    std::function<bool()> offline_unsent;
    std::function<void(const ui_kit::widgets::WindowHandle&)> on_clear_offline;
    // The working-time rows end the mail section; none: the section ends with the offline rows.
    std::optional<ui_kit::Handle<worktime::WorkTimePage>> work_page;
    // None: no privacy section.
    std::optional<ui_kit::Handle<mapi::MapiPage>> mapi_page;
};

class OptionsView final : public QWidget {
    Q_OBJECT
public:
    explicit OptionsView(QWidget* parent = nullptr);
    void apply(const OptionsInputs& inputs);

protected:
    // A deletion prompt opened here is cancelled when the options close.
    void hideEvent(QHideEvent* event) override;

private:
    class Parts;
    Parts* parts_;
};

} // namespace ostrel::shell::options
