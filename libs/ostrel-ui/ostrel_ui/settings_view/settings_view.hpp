// The two-pane page of the options: a 248 px column of section entries (tabs) and, beside it, the
// shown section with its title, its rows of labelled controls and headings, and its extra content.
// The view keeps no selection: the owner passes the selected key and an `on_select` handler that
// a click or Up/Down on an entry calls, and renders again. Shown is the first section whose key
// equals the selected key; with no key or no match, the first section (and its entry looks
// selected); with no sections, none.
//
// A render-once value; its retained widget takes each new value with `apply`, keeping entries and
// rows by position so that focus survives. Every control and extra element named in any section
// of a value belongs to the view from then on: those of the shown section are placed in their rows
// and below them, in that order also for Tab; those of other sections are kept hidden; one that
// a new value no longer names is deleted. The same widget given again keeps its state and focus.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ui_kit {
class KeyHandlerContext;
}

namespace ostrel_ui::settings_view {

class SettingsViewWidget;

struct SettingsRow {
    // A label at the start, an optional muted description under it, the control at the end.
    struct Labelled {
        std::string label;
        std::optional<std::string> description;
        QPointer<QWidget> control; // none: the label column takes the whole row
    };
    // Starts a group of rows inside the section.
    struct Heading {
        std::string title;
        std::optional<std::string> description;
    };

    std::variant<Labelled, Heading> content;

    static SettingsRow row(std::string label, std::optional<std::string> description = {},
                           QWidget* control = nullptr);
    static SettingsRow heading(std::string title, std::optional<std::string> description = {});
};

struct SettingsSection {
    std::vector<SettingsRow> rows;
    std::vector<QPointer<QWidget>> extra; // below the rows, in order
    std::string key;                      // compared with the view's selected key
    std::string title;
    icons::AppIcon icon;

    SettingsSection(std::string key, std::string title, icons::AppIcon icon);
    // Appends a row or heading; rows keep the order of the calls.
    SettingsSection& row(SettingsRow row);
    SettingsSection& with_extra(std::vector<QPointer<QWidget>> elements);
};

using SelectHandler =
    std::function<void(const std::string& key, ui_kit::widgets::WindowHandle window, ui_kit::App&)>;

struct SettingsView {
    std::vector<SettingsSection> sections; // in navigation order
    ui_kit::ElementId id;                  // of the content pane
    std::optional<std::string> selected;
    std::optional<std::string> navigation_label; // accessible name of the entry column
    SelectHandler on_select;

    explicit SettingsView(ui_kit::ElementId id);
    // Appends a section; sections keep the order of the calls.
    SettingsView& section(SettingsSection section);
    SettingsView& with_selected(std::string key);
    SettingsView& with_navigation_label(std::string label);
    SettingsView& with_on_select(SelectHandler handler);

    SettingsViewWidget* render(QWidget* parent = nullptr) const;
};

// The position of the section shown (see above).
std::optional<std::size_t> shown_section(const SettingsView& view);

// Up and Down on a focused entry, bound in the key context "SettingsView" of the entry column.
struct FocusPrevious {
    static constexpr std::string_view name = "settings_view::FocusPrevious";
};
struct FocusNext {
    static constexpr std::string_view name = "settings_view::FocusNext";
};

inline constexpr std::string_view key_context = "SettingsView";

// Registers the two actions and their keys, once per application.
void bind_keys(ui_kit::App& app);

// For a rem of 16 px.
inline constexpr double kNavigationWidth = 248;
inline constexpr double kEntryHeight = 32;
inline constexpr double kRowsMaxWidth = 640;

class SettingsViewWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsViewWidget(const SettingsView& value, QWidget* parent = nullptr);
    void apply(const SettingsView& value);

    // "settings-nav"
    QWidget* navigation() const;

private:
    class Navigation;
    class Entry;
    class Row;
    class Heading;

    void apply_entries(const SettingsView& value);
    void apply_section(const SettingsView& value);
    // Keeps the widgets `named` by the value, hiding those not `placing`; deletes the others.
    void keep(const std::vector<QWidget*>& named, const std::vector<QWidget*>& placing);
    // Takes the placed widgets inside `doomed` out of it before it goes.
    void rescue(QWidget* doomed);
    void move_focus(int step, ui_kit::KeyHandlerContext& ctx);
    void select(std::size_t index);
    void recolor();

    Navigation* nav_;
    std::vector<Entry*> entries_;
    std::vector<std::string> keys_;
    QScrollArea* content_;
    QWidget* pane_;
    QLabel* title_;
    QWidget* rows_box_;
    QVBoxLayout* rows_;
    QVBoxLayout* extra_;
    std::vector<QWidget*> row_widgets_;
    QWidget* holder_; // hidden: the controls and extra elements of the sections not shown
    std::vector<QPointer<QWidget>> placed_; // controls and extra elements the view owns
    std::optional<std::size_t> shown_;
    SelectHandler on_select_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::settings_view
