/*
 * Turns the hub's state into option rows, and clicks on their widgets back into hub calls.
 * `render_section` reads the hub into plain rows; `SectionControls::rows` finds or creates a
 * widget for each by row id and remembers the rows in `shown_`. A click looks its row up there and
 * goes through `set_switch` or `run_command`, which upgrade the weak hub handle and call the row's
 * member function pointer inside an update. `SwitchButton` paints the state that the next render
 * gives it. `platform_record` gives the shell the test command and the running-on text, also
 * through a weak handle.
 */
#include "ostrel/platform/section.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_platform/desktop.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel::platform {

namespace {

namespace kit = ui_kit::widgets;
namespace sv = ostrel_ui::settings_view;

// For a rem of 16 px; the margin leaves room for the focus ring.
constexpr double kTrackWidth = 36;
constexpr double kTrackHeight = 20;
constexpr double kKnobInset = 2;
constexpr double kMargin = 2;

std::string text(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// The switch and its note for a start-at-log-in state.
struct AutostartShown {
    bool on = false;
    std::optional<std::string> note;
};

// `points_here` matters only for the enabled kinds: with it they show on without a note, without
// it on with the other-program note. Values that have no case of their own fall to the default,
// off and without a note.
AutostartShown autostart_shown(std::uint8_t state, bool points_here) {
    using Kind = ostrel_platform::autostart::AutostartState::Kind;
    switch (state) {
    case std::uint8_t(Kind::Enabled):
    case std::uint8_t(Kind::EnabledHidden):
    case std::uint8_t(Kind::EnabledOther):
        if (points_here)
            return {true, std::nullopt};
        return {true, text("platform-autostart-other-program")};
    case std::uint8_t(Kind::Blocked):
        return {true, text("platform-autostart-blocked")};
    case std::uint8_t(Kind::ForAllUsers):
        return {true, text("platform-autostart-for-all-users")};
    default:
        return {false, std::nullopt};
    }
}

// Joins one lambda per row type into a single visitor. A row type added to `SectionRow` without
// its own lambda then fails to compile instead of being skipped.
template <class... F> struct Overloaded : F... { using F::operator()...; };

const std::string& row_id(const SectionRow& row) {
    // The explicit reference return type is needed: a deduced one would be a string by value, and
    // the function would return a reference to a temporary. The result lives as long as `row`.
    return std::visit([](const auto& r) -> const std::string& { return r.id; }, row);
}

} // namespace

SectionRow switch_row(std::string id, std::string label, const std::vector<std::string>& notes,
                      bool checked, HubSetter setter) {
    // The caption starts out empty and only `with_notes` fills it, so a switch without notes has
    // no caption rather than an empty one.
    return with_notes(SwitchRow{std::move(id), std::move(label), std::nullopt, checked, setter},
                      notes);
}

SectionRow with_notes(SectionRow row, const std::vector<std::string>& notes) {
    if (notes.empty())
        return row;
    std::string joined;
    for (const std::string& note : notes) {
        // The space goes before each later note, so "a" and "b" give "a b" with nothing trailing.
        if (!joined.empty())
            joined += ' ';
        joined += note;
    }
    // One generic lambda serves every row type because each has a `caption`. It overwrites a
    // caption that the row already had.
    std::visit([&](auto& r) { r.caption = std::move(joined); }, row);
    return row;
}

std::vector<SectionRow> render_section(const Hub& hub) {
    const ui_memory::PlatformPrefs prefs = hub.prefs();
    std::vector<std::string> availability;
    // The status has three cases: not known yet, available, or failed with an error. Only the last
    // adds a note under the mail switch.
    if (hub.notifier_status && !hub.notifier_status->has_value())
        availability.push_back(unavailable_text(hub.notifier_status->error()));

    std::vector<SectionRow> rows;
    rows.push_back(switch_row("pf-notify-mail", text("platform-notify-mail"), availability,
                              prefs.notify_mail, &Hub::set_notify_mail));
    rows.push_back(switch_row("pf-notify-reminders", text("platform-notify-reminders"), {},
                              prefs.notify_reminders, &Hub::set_notify_reminders));
    if (hub.has_autostart()) {
        // The switch shows the state found for the start entry, not a stored preference; the
        // minimized row below it shows the hub's preference.
        AutostartShown shown = autostart_shown(hub.autostart_state, hub.autostart_points_here);
        std::vector<std::string> notes;
        if (shown.note)
            notes.push_back(*shown.note);
        rows.push_back(switch_row("pf-autostart", text("platform-autostart"), notes, shown.on,
                                  &Hub::set_autostart));
        // Nobody but an administrator changes an entry for all users.
        if (shown.on &&
            hub.autostart_state !=
                std::uint8_t(ostrel_platform::autostart::AutostartState::Kind::ForAllUsers))
            rows.push_back(switch_row("pf-autostart-minimized",
                                      text("platform-autostart-minimized"), {},
                                      prefs.start_minimized, &Hub::set_start_minimized));
    }
    std::vector<std::string> background{text("platform-background-text")};
    // The notes grow with the state: switched off, only the general text; switched on, also the
    // minimizing text and, if there is one, the tray problem.
    if (prefs.background) {
        background.push_back(text("platform-background-minimizes"));
        if (hub.tray_problem)
            background.push_back(*hub.tray_problem);
    }
    rows.push_back(switch_row("pf-background", text("platform-background"), background,
                              prefs.background, &Hub::set_background));
    rows.push_back(ButtonRow{"pf-test-notification", text("platform-test-send"),
                             text("platform-test"), hub.status_line, &Hub::send_test});
    return rows;
}

std::string running_on_text(const Hub& hub) {
    // The platform library's description with its two words in the interface's language.
    namespace desktop = ostrel_platform::desktop;
    const desktop::SessionInfo& info = hub.environment;
    std::string platform(desktop::system_text(info.system));
    platform += ", ";
    // The unknown desktop and the missing session type are translated here, while the other names
    // come from the platform library as they are. The parts join as system, desktop, session, with
    // "WSL" last when it applies.
    platform += info.desktop.id == desktop::DesktopKind::Id::Unknown
                    ? ostrel_i18n::tr("platform-desktop-unknown")
                    : desktop::desktop_text(info.desktop);
    platform += ", ";
    platform += info.session_type == desktop::SessionType::None
                    ? ostrel_i18n::tr("platform-session-none")
                    : std::string(desktop::session_type_text(info.session_type));
    if (info.wsl)
        platform += ", WSL";
    return ostrel_i18n::tr_args("platform-running-on", {{"platform", platform}});
}

std::vector<ButtonRow> test_actions() {
    return {ButtonRow{
        "rb-test-notification", text("platform-test"), {}, std::nullopt, &Hub::send_test}};
}

shell::PlatformRecord platform_record(ui_kit::Weak<Hub> hub) {
    shell::PlatformRecord record;
    // Runs anew on each call, so the labels are translated at that time. Capturing the weak handle
    // keeps the record from holding the hub alive.
    record.help_commands = [hub] {
        std::vector<ostrel_ui::ribbon::RibbonCommand> commands;
        for (const ButtonRow& action : test_actions())
            commands.push_back(ostrel_ui::ribbon::RibbonCommand(ui_kit::ElementId(action.id),
                                                                ostrel_ui::icons::AppIcon::Bell,
                                                                action.label)
                                   .with_on_click([hub, click = action.click](QWidget*) {
                                       // `click` is a copy, because the row it came from is gone
                                       // when the loop ends, long before a click.
                                       run_command(hub, click);
                                   }));
        return commands;
    };
    record.running_on = [hub] {
        auto handle = hub.upgrade();
        return handle ? running_on_text(handle->read()) : std::string();
    };
    return record;
}

void set_switch(const ui_kit::Weak<Hub>& hub, HubSetter setter, bool on) {
    auto handle = hub.upgrade();
    // A row may carry a null setter, its default; calling through it would be undefined, so such a
    // row does nothing.
    if (!handle || setter == nullptr)
        return;
    handle->update([&](Hub& state, Hub::Ctx& ctx) { (state.*setter)(on, ctx); });
}

void run_command(const ui_kit::Weak<Hub>& hub, HubCommand command) {
    auto handle = hub.upgrade();
    if (!handle || command == nullptr)
        return;
    handle->update([&](Hub& state, Hub::Ctx& ctx) { (state.*command)(ctx); });
}

// ---- the switch ------------------------------------------------------------------------------

SwitchButton::SwitchButton(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The colours are looked up while painting, so a repaint is enough to follow a change of theme
    // mode.
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

void SwitchButton::set_on(bool on) {
    if (on == isChecked())
        return;
    // `setChecked` would emit `toggled`, which `SectionControls` takes for a user's action; a
    // render would then call the hub's setter again.
    QSignalBlocker block(this);
    setChecked(on);
    update();
}

QSize SwitchButton::sizeHint() const {
    double margin = kit::Metrics::scaled(kMargin);
    // At a rem of 16 px this is 36 + 2 * 2 = 40 by 20 + 2 * 2 = 24. Rounding up keeps a fractional
    // scaled size from cutting the edge.
    return {int(std::ceil(kit::Metrics::scaled(kTrackWidth) + 2 * margin)),
            int(std::ceil(kit::Metrics::scaled(kTrackHeight) + 2 * margin))};
}

QRectF SwitchButton::track() const {
    double w = kit::Metrics::scaled(kTrackWidth);
    double h = kit::Metrics::scaled(kTrackHeight);
    // Centred in whatever size the widget has; at 40 by 24 the track starts at (2, 2).
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QPointF SwitchButton::knob_center() const {
    QRectF box = track();
    double radius = box.height() / 2;
    // On and right-to-left each flip the side, so both together put the knob back on the left.
    // With the track from 2 to 38 and a radius of 10, the centre is at x = 28 on the right and x =
    // 12 on the left.
    bool at_end = isChecked() != (layoutDirection() == Qt::RightToLeft);
    double x = at_end ? box.right() - radius : box.left() + radius;
    return {x, box.center().y()};
}

QColor SwitchButton::track_color() const {
    return kit::theme_color(isChecked() ? "primary.background" : "switch.background");
}

bool SwitchButton::focus_ring() const {
    // `Root::of` takes a non-const widget, hence the cast; nothing is changed through it. Without
    // a root there is no ring.
    kit::Root* root = kit::Root::of(const_cast<SwitchButton*>(this));
    return hasFocus() && root && root->last_input_keyboard();
}

bool SwitchButton::hitButton(const QPoint& pos) const {
    // The whole widget takes clicks, the margin included. `QCheckBox` would ask the style for the
    // area of its own indicator and label, which are not what is painted here.
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for everything painted after it, so track, ring and knob fade together.
    if (!isEnabled())
        p.setOpacity(0.5);
    QRectF box = track();
    double radius = box.height() / 2;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, track_color());
    if (focus_ring()) {
        p.setPen(QPen(kit::theme_color("ring"), 2));
        p.setBrush(Qt::NoBrush);
        QRectF ring = box.adjusted(-1, -1, 1, 1);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    // At a rem of 16 px the knob's radius is 10 - 2 = 8, which leaves a 2 px rim of track around
    // it.
    double knob = radius - kit::Metrics::scaled(kKnobInset);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme_color("slider.thumb.background"));
    p.drawEllipse(knob_center(), knob, knob);
}

// ---- the controls ----------------------------------------------------------------------------

std::vector<sv::SettingsRow> SectionControls::rows(const std::vector<SectionRow>& rows,
                                                   const ui_kit::Weak<Hub>& hub) {
    hub_ = hub;
    std::vector<sv::SettingsRow> out;
    // Built aside and moved into `shown_` at the end, since the clean-up below compares the kept
    // widgets with the new rows. With a repeated id, `emplace` keeps the first row.
    std::map<std::string, SectionRow> shown;
    for (const SectionRow& row : rows) {
        std::visit(Overloaded{
                       [&](const SwitchRow& r) {
                           SwitchButton* control = switch_for(r);
                           out.push_back(sv::SettingsRow::row(r.label, r.caption, control));
                       },
                       [&](const ButtonRow& r) {
                           kit::Button* control = button_for(r);
                           out.push_back(sv::SettingsRow::row(r.title, r.caption, control));
                       },
                   },
                   row);
        shown.emplace(row_id(row), row);
    }
    // The settings view deletes what its new value no longer names.
    std::erase_if(switches_, [&](const auto& entry) {
        // An entry goes when its widget was deleted, its id is no longer shown, or the id now
        // belongs to a button. The order matters: `at` is reached only after `contains` has found
        // the id.
        return !entry.second || !shown.contains(entry.first) ||
               !std::holds_alternative<SwitchRow>(shown.at(entry.first));
    });
    std::erase_if(buttons_, [&](const auto& entry) {
        return !entry.second || !shown.contains(entry.first) ||
               !std::holds_alternative<ButtonRow>(shown.at(entry.first));
    });
    shown_ = std::move(shown);
    return out;
}

void SectionControls::forget() {
    // Drops only the pointers and deletes no widget. With `shown_` empty, a late click finds no
    // row and does nothing.
    switches_.clear();
    buttons_.clear();
    shown_.clear();
}

void SectionControls::clicked(const std::string& id) {
    auto row = shown_.find(id);
    if (row == shown_.end())
        return;
    // The hub's notification renders again from inside the update, replacing `shown_`.
    const ui_kit::Weak<Hub> hub = hub_;
    // The new value is the opposite of the one last rendered, not of the widget's state: a row
    // rendered off asks for on even if a screen reader has already toggled the widget. Setter and
    // value are passed by value, so the row is not read again once the update replaces it.
    if (const auto* s = std::get_if<SwitchRow>(&row->second))
        set_switch(hub, s->setter, !s->checked);
    else if (const auto* b = std::get_if<ButtonRow>(&row->second))
        run_command(hub, b->click);
}

SwitchButton* SectionControls::switch_for(const SwitchRow& row) {
    // A new id gets a null pointer here, and a widget deleted elsewhere has become null by itself,
    // so both lead to a new widget.
    QPointer<SwitchButton>& control = switches_[row.id];
    if (!control) {
        control = new SwitchButton;
        control->setObjectName(QString::fromStdString(row.id));
        connect(control, &QAbstractButton::clicked, this, [this, id = row.id] { clicked(id); });
        // A screen reader's toggle changes the state without a click; `set_on` blocks this.
        connect(control, &QAbstractButton::toggled, this, [this, id = row.id] { clicked(id); });
    }
    control->set_on(row.checked);
    QString name = QString::fromStdString(row.label);
    // Setting a name raises an accessibility event, so an unchanged one is left alone; the
    // description is treated the same way.
    if (control->accessibleName() != name)
        control->setAccessibleName(name);
    // A row without a caption gives an empty description, which clears the one from an earlier
    // render.
    QString description = row.caption ? QString::fromStdString(*row.caption) : QString();
    if (control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
    return control;
}

kit::Button* SectionControls::button_for(const ButtonRow& row) {
    QPointer<kit::Button>& control = buttons_[row.id];
    if (!control) {
        control = new kit::Button;
        control->setObjectName(QString::fromStdString(row.id));
        control->set_icon(ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::Bell));
        connect(control, &QAbstractButton::clicked, this, [this, id = row.id] { clicked(id); });
        // A screen reader's toggle changes the state without a click; `set_on` blocks this.
        connect(control, &QAbstractButton::toggled, this, [this, id = row.id] { clicked(id); });
    }
    // Set on every render, so a kept button follows a change of language; title and caption reach
    // the view through `rows`.
    control->set_label(row.label);
    return control;
}

} // namespace ostrel::platform
