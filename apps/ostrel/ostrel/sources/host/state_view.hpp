// The source host's view, placed where the shell shows the calendar, people or tasks module:
// the module itself over the whole area while the source is Ready; in every other state a
// message centred in the area (an icon, a sentence saying what is wrong or going on, and for
// Unreachable and Failed a retry button that starts a load at once). The texts are the same
// for all three modules.
#pragma once

#include <QWidget>
#include <optional>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/view.hpp>

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets

namespace ostrel::sources::host {

// What a state shows instead of the module; nothing for Ready.
struct StateMessage {
    ostrel_ui::icons::AppIcon icon;
    std::string_view text_key;
    bool retry = false;
};
std::optional<StateMessage> state_message(SourceState state);

// The column of icon (40 px), text (at most 640 px wide, wrapping) and retry button, 12 px
// apart, centred in the widget; all in the theme's muted text colour but the button.
class SourceStateMessage final : public QWidget {
    Q_OBJECT
public:
    explicit SourceStateMessage(QWidget* parent = nullptr);

    // The retry button calls `on_retry`.
    void set(const StateMessage& message, std::function<void()> on_retry);

    ui_kit::widgets::Icon* icon() const { return icon_; }
    const QString& text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Text;

    void place();

    ui_kit::widgets::Icon* icon_;
    Text* text_widget_;
    ui_kit::widgets::Button* retry_ = nullptr;
    std::function<void()> on_retry_;
};

// The focus stays with a keyboard user through a retry: on the sentence while connecting, on
// the next retry button, and on the module once it is shown.
class SourceHostView final : public ui_kit::widgets::View<SourceHost> {
    Q_OBJECT
public:
    // Takes `module`, the module's view, shown while the source is Ready.
    SourceHostView(ui_kit::Handle<SourceHost> host, QWidget* module, QWidget* parent = nullptr);

    QWidget* module_view() const { return module_; }
    // The state message; nullptr while the module is shown.
    SourceStateMessage* message() const { return message_; }

protected:
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retry();

    QWidget* module_;
    SourceStateMessage* message_ = nullptr;
};

} // namespace ostrel::sources::host
