// The privacy section: whether other programs may read mail, whether programs off the list are
// asked for, the account they work on, and the button that shows the access log; below them the
// allowed programs and the log. The rows are rebuilt from the settings on every render; their
// widgets are kept from one render to the next.
#pragma once

#include "ostrel/shell/options/choice_menu.hpp"
#include "ostrel/shell/options/read_access.hpp"

#include <QObject>
#include <QPointer>
#include <map>
#include <optional>
#include <string>
#include <ui_kit/entity.hpp>
#include <vector>

class QLabel;
class QWidget;

namespace ostrel_ui::settings_view {
struct SettingsSection;
}
namespace ostrel_ui::managed_list {
class ManagedListWidget;
}
namespace ui_kit::widgets {
class Button;
}
namespace ostrel::platform {
class SwitchButton;
}

namespace ostrel::shell::options::mapi {

using AccountChoice = Choice<std::optional<std::string>>;

struct AccountChoices {
    std::vector<AccountChoice> choices; // "first account", the accounts, maybe the missing one
    std::optional<std::string> current;
};

// The account select's entries and the value shown for the stored account: an account whose
// address matches it (trimmed, A–Z without regard to case) by its own address, else an added
// "(nicht verfügbar)" entry; blank or none: the first entry.
AccountChoices account_choices(const AccountList& accounts, const std::optional<std::string>& stored);
// With two accounts or more, or a stored account (even a blank one).
bool shows_account_row(const AccountList& accounts, const std::optional<std::string>& stored);

// The section's widgets over the page and the store. Owned by the caller (a QObject parent);
// the widgets it hands out belong to the settings view once placed there.
class PrivacyRows final : public QObject {
public:
    explicit PrivacyRows(ui_kit::Handle<MapiPage> page, QObject* parent = nullptr);

    // Appends the rows for the current settings and the page's lists as the extra element.
    void fill(ostrel_ui::settings_view::SettingsSection& section);

    const ui_kit::Handle<MapiPage>& page() const { return page_; }

private:
    platform::SwitchButton* flag_switch(QPointer<platform::SwitchButton>& slot, const char* id,
                                        const std::string& label, Flag flag, bool on);
    QWidget* lists(const Settings& settings);

    ui_kit::Handle<MapiPage> page_;
    QPointer<platform::SwitchButton> read_;
    QPointer<platform::SwitchButton> prompt_;
    QPointer<ui_kit::widgets::Button> account_;
    QPointer<ui_kit::widgets::Button> log_button_;
    QPointer<QWidget> column_;
    QLabel* allowed_heading_ = nullptr;
    ostrel_ui::managed_list::ManagedListWidget* allowed_ = nullptr;
    QLabel* log_heading_ = nullptr;
    ostrel_ui::managed_list::ManagedListWidget* log_ = nullptr;
    ui_kit::Subscription watch_;
};

} // namespace ostrel::shell::options::mapi
