// One mail account as a bordered card: avatar with the account's initials, the name with an
// optional badge, the address, an optional status line and an optional storage bar with the
// owner's caption. A render-once value; its retained widget takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>

namespace ui_kit::widgets {
class Avatar;
class Icon;
} // namespace ui_kit::widgets

namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_ui::account_card {

class AccountCardWidget;

enum class AccountStatusTone { Success, Muted, Warning };

struct AccountStatus {
    std::string text;
    icons::AppIcon icon;
    AccountStatusTone tone = AccountStatusTone::Muted;
};

struct AccountStorage {
    std::string text;   // worded by the owner
    float fraction = 0; // used share of the limit, 1.0 = full
    bool warn = false;  // nearly full
};

struct AccountCard {
    ui_kit::ElementId id;
    std::string name; // shown unchanged
    std::string address;
    std::optional<std::string> badge;
    std::optional<AccountStatus> status;
    std::optional<AccountStorage> storage;

    AccountCard(ui_kit::ElementId id, std::string name, std::string address)
        : id(std::move(id)), name(std::move(name)), address(std::move(address)) {}

    AccountCardWidget* render(QWidget* parent = nullptr) const;
};

// `name` with runs of white space collapsed to single spaces and none at the ends.
std::string initials_name(std::string_view name);
// The address line is shown unless it is empty or byte for byte the name.
bool shows_address(const AccountCard& card);
// The filled share of the bar: `fraction` clamped to [0, 1].
float fill_share(float fraction);

inline constexpr double kAvatarSize = 40;

class AccountCardWidget final : public QWidget {
    Q_OBJECT
public:
    explicit AccountCardWidget(const AccountCard& value, QWidget* parent = nullptr);
    void apply(const AccountCard& value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Badge;
    class Bar;

    ui_kit::widgets::Avatar* avatar_;
    text_line::TextLine* name_;
    Badge* badge_;
    text_line::TextLine* address_;
    QWidget* status_;
    ui_kit::widgets::Icon* status_icon_;
    text_line::TextLine* status_text_;
    QWidget* storage_;
    Bar* bar_;
    ui_kit::widgets::Icon* storage_icon_;
    text_line::TextLine* storage_text_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::account_card
