// The options' part for notifications and start: what the desktop hub allows and keeps, as rows
// of switches and one button, the "running on" line, and the Help tab's test command. The rows
// are plain values built from the hub's state on every render; `SectionControls` keeps the
// switch and button widgets that draw them across renders, and every click runs the hub's
// setter in an update of the hub, whose notification renders the section again.
#pragma once

#include <QCheckBox>
#include <QObject>
#include <QPointer>
#include <map>
#include <optional>
#include <ostrel/platform/hub.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <variant>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel::platform {

// What a switch asks of the hub with its new value.
using HubSetter = void (Hub::*)(bool, Hub::Ctx&);
// What a button asks of the hub.
using HubCommand = void (Hub::*)(Hub::Ctx&);

struct SwitchRow {
    std::string id;
    std::string label;
    std::optional<std::string> caption; // the notes under the switch
    bool checked = false;
    HubSetter setter = nullptr;
    bool operator==(const SwitchRow&) const = default;
};

struct ButtonRow {
    std::string id;
    std::string label;                  // on the button
    std::string title;                  // beside it in the row
    std::optional<std::string> caption; // the hub's status line
    HubCommand click = nullptr;
    bool operator==(const ButtonRow&) const = default;
};

using SectionRow = std::variant<SwitchRow, ButtonRow>;

// A switch row with `notes` under it.
SectionRow switch_row(std::string id, std::string label, const std::vector<std::string>& notes,
                      bool checked, HubSetter setter);
// The notes joined by one space become the row's caption; no notes leave the row as it is.
SectionRow with_notes(SectionRow row, const std::vector<std::string>& notes);

// The section's rows in order: mail and reminder notifications, start at log-in (only with a
// start-at-log-in handle) and without a window, background running, the test button.
std::vector<SectionRow> render_section(const Hub& hub);
// `platform-running-on` with the detected session.
std::string running_on_text(const Hub& hub);
// The Help tab's test button: "rb-test-notification", `platform-test`, sends the test.
std::vector<ButtonRow> test_actions();

// The Help tab's commands and the about text, for the shell; nothing once the hub is gone.
shell::PlatformRecord platform_record(ui_kit::Weak<Hub> hub);

// Run in an update of the hub; nothing once it is gone.
void set_switch(const ui_kit::Weak<Hub>& hub, HubSetter setter, bool on);
void run_command(const ui_kit::Weak<Hub>& hub, HubCommand command);

// An on/off switch: a track with a round knob, at the end when on (mirrored right to left), in
// `primary.background` when on and `switch.background` when off, the `ring` around it while it
// has the focus after keyboard input. A check box for assistive technology. It never changes its
// own state: a click reports, and the owner gives the new state with the next render.
class SwitchButton final : public QCheckBox {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);

    void set_on(bool on);
    // The knob's centre and the track as painted, in logical pixels.
    QPointF knob_center() const;
    QRectF track() const;
    QColor track_color() const;
    bool focus_ring() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}

private:
    ui_kit::Subscription theme_;
};

// The widgets of the rows, kept by element id from one render to the next so that focus and
// hover stay; a widget whose row is gone is left to the settings view, which deletes it.
class SectionControls final : public QObject {
public:
    explicit SectionControls(QObject* parent = nullptr) : QObject(parent) {}

    // The settings view's rows for `rows`, their clicks going to `hub`.
    std::vector<ostrel_ui::settings_view::SettingsRow> rows(const std::vector<SectionRow>& rows,
                                                            const ui_kit::Weak<Hub>& hub);
    // Lets go of every widget, once the settings view that held them is gone.
    void forget();

private:
    void clicked(const std::string& id);
    SwitchButton* switch_for(const SwitchRow& row);
    ui_kit::widgets::Button* button_for(const ButtonRow& row);

    std::map<std::string, QPointer<SwitchButton>> switches_;
    std::map<std::string, QPointer<ui_kit::widgets::Button>> buttons_;
    // What the widgets' clicks act on, as last rendered.
    std::map<std::string, SectionRow> shown_;
    ui_kit::Weak<Hub> hub_;
};

} // namespace ostrel::platform
