// A labelled control of a form: the label above the owner's control and, under it, the error
// line (icon and text in the danger colour) or, without an error, the hint line, or nothing. A
// render-once value; its retained widget takes each new value with `apply` and keeps the control
// it was given, so its focus and input state survive.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>

class QLabel;
class QVBoxLayout;

namespace ui_kit::widgets {
class Icon;
}

namespace ostrel_ui::form_field {

class FormFieldWidget;

struct FormField {
    std::string label;
    std::optional<std::string> hint;
    std::optional<std::string> error; // shown instead of the hint
    QPointer<QWidget> control;

    FormField(std::string label, QWidget* control);
    FormField& with_hint(std::string text);
    FormField& with_error(std::string text);

    FormFieldWidget* render(QWidget* parent = nullptr) const;
};

class FormFieldWidget final : public QWidget {
    Q_OBJECT
public:
    explicit FormFieldWidget(const FormField& value, QWidget* parent = nullptr);
    void apply(const FormField& value);

    QWidget* control() const { return control_; }

private:
    void recolor();

    QVBoxLayout* column_;
    QLabel* label_;
    QPointer<QWidget> control_;
    QLabel* hint_;
    QWidget* error_;
    ui_kit::widgets::Icon* error_icon_;
    QLabel* error_text_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::form_field
