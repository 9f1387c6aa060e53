// The framed notice that views put above their content: an icon for its kind (or one of the
// owner's), the message, the owner's action buttons and an optional dismiss button. It is read
// whole at every width: the message wraps onto further lines, and the actions go to a row of
// their own below it when beside them the message would get less than 200 px. A
// render-once value; its retained widget takes each new value with `apply`, keeping the action
// buttons by element id. The bar remembers nothing: the owner drops a dismissed notice itself.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/button.hpp>
#include <vector>

namespace ui_kit::widgets {
class FocusReturn;
class Icon;
} // namespace ui_kit::widgets

namespace ostrel_ui::notice_bar {

class NoticeBarWidget;

enum class NoticeKind { Info, Warning };

// One of the owner's buttons at the end of the bar.
struct NoticeAction {
    ui_kit::ElementId id;
    std::string label;
    std::function<void()> on_click;
    std::optional<icons::AppIcon> icon;
    std::string tooltip;
    ui_kit::widgets::ButtonVariant variant = ui_kit::widgets::ButtonVariant::Ghost;
};

struct Dismiss {
    std::string tooltip;
    std::function<void()> on_dismiss;
};

struct NoticeBar {
    std::vector<NoticeAction> actions;
    ui_kit::ElementId id;
    std::string message;
    std::optional<Dismiss> dismiss;
    NoticeKind kind = NoticeKind::Info;
    std::optional<icons::AppIcon> icon; // instead of the kind's

    NoticeBar(ui_kit::ElementId id, std::string message, NoticeKind kind = NoticeKind::Info);
    // Appends an action; actions are drawn in the order added.
    NoticeBar& child(NoticeAction action);
    NoticeBar& with_dismiss(std::string tooltip, std::function<void()> on_dismiss);
    NoticeBar& with_icon(icons::AppIcon icon);

    NoticeBarWidget* render(QWidget* parent = nullptr) const;
};

// The icon drawn: the bar's own, else "info-circle" for Info and "alert-triangle" for Warning.
icons::AppIcon icon_of(const NoticeBar& bar);

class NoticeBarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBarWidget(const NoticeBar& value, QWidget* parent = nullptr);
    // A bar that goes while one of its buttons holds the focus gives it back to where it was.
    ~NoticeBarWidget() override;
    void apply(const NoticeBar& value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Message;

    // Where the parts go at one width (start edge left; mirrored when placed right to left).
    struct Placement {
        QRect main, actions, dismiss;
        bool actions_below = false;
        int height = 0;
    };
    Placement arrange(int width) const;
    void place();

    NoticeKind kind_ = NoticeKind::Info;
    QWidget* main_;
    QWidget* icon_box_;
    ui_kit::widgets::Icon* icon_;
    Message* message_;
    QWidget* actions_;
    ui_kit::widgets::Button* dismiss_;
    std::map<std::string, std::function<void()>> on_click_;
    std::function<void()> on_dismiss_;
    ui_kit::widgets::FocusReturn* focus_return_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::notice_bar
