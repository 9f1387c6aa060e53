// The block at the top of a compose form: an optional row of action buttons at the end, then an
// optional leading view beside one labelled row per field. The owner builds the controls
// (recipient fields, text inputs, selects) and hands the widgets over; the header only lays them
// out, keeps those handed over again and deletes those no longer listed. A render-once value;
// its retained widget takes each new value with `apply`.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/element_id.hpp>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::compose_header {

class ComposeHeaderWidget;

struct ComposeHeaderAction {
    icons::AppIcon icon;
    ui_kit::ElementId id;
    std::string label;
    std::optional<std::string> tooltip;
    std::function<void()> on_click; // without it a click does nothing
};

struct ComposeField {
    std::string label;
    QWidget* control;
};

struct ComposeHeader {
    std::vector<ComposeHeaderAction> actions;
    std::vector<ComposeField> fields;
    QWidget* leading = nullptr;

    ComposeHeaderWidget* render(QWidget* parent = nullptr) const;
};

// The label box's width; every control starts this plus the 8 px gap into the field column.
inline constexpr double kLabelWidth = 64;

class ComposeHeaderWidget final : public QWidget {
    Q_OBJECT
public:
    explicit ComposeHeaderWidget(const ComposeHeader& value, QWidget* parent = nullptr);
    void apply(const ComposeHeader& value);

    // The field column, which the controls' rows fill.
    QWidget* field_column() const { return fields_; }

private:
    void apply_actions(const std::vector<ComposeHeaderAction>& actions);
    void apply_fields(const std::vector<ComposeField>& fields);

    QWidget* action_row_;
    QWidget* leading_box_;
    QWidget* fields_;
    QPointer<QWidget> leading_;
    std::vector<QPointer<QWidget>> controls_;
    std::map<std::string, std::function<void()>> on_click_;
};

} // namespace ostrel_ui::compose_header
