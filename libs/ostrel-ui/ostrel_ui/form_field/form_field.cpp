#include "ostrel_ui/form_field/form_field.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::form_field {
namespace {

namespace kit = ui_kit::widgets;

int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

void set_text_color(QLabel* label, const char* name) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    label->setPalette(palette);
}

QLabel* text_line(QWidget* parent, const char* id, double size_px16) {
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // It may get less room than its text asks for: it wraps.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    QFont font = label->font();
    font.setPixelSize(std::max(1, px(size_px16)));
    label->setFont(font);
    return label;
}

// The text input the label names: the control itself, else the first inside it (a date
// field's text box, not the buttons beside it); none for other controls, which keep their own
// names (a drop-down button says its value).
QWidget* input_of(QWidget* control) {
    auto is_input = [](const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->testAttribute(Qt::WA_InputMethodEnabled);
    };
    if (!control || is_input(control))
        return control;
    for (QWidget* child : control->findChildren<QWidget*>())
        if (is_input(child))
            return child;
    return nullptr;
}

} // namespace

FormField::FormField(std::string label, QWidget* control)
    : label(std::move(label)), control(control) {}

FormField& FormField::with_hint(std::string text) {
    hint = std::move(text);
    return *this;
}

FormField& FormField::with_error(std::string text) {
    error = std::move(text);
    return *this;
}

FormFieldWidget* FormField::render(QWidget* parent) const {
    return new FormFieldWidget(*this, parent);
}

FormFieldWidget::FormFieldWidget(const FormField& value, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)) {
    setObjectName("form-field");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumWidth(0);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(px(4));
    label_ = text_line(this, "form-field-label", 16);
    column_->addWidget(label_);
    // The control's slot is index 1; `apply` puts the control there.
    hint_ = text_line(this, "form-field-hint", 12);
    column_->addWidget(hint_);

    error_ = new QWidget(this);
    error_->setObjectName("form-field-error");
    auto* row = new QHBoxLayout(error_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(4));
    error_icon_ = new kit::Icon(error_);
    error_icon_->setObjectName("form-field-error-icon");
    error_icon_->set_path(icons::path(icons::AppIcon::CircleAlert));
    error_icon_->set_icon_size(kit::Metrics::scaled(16));
    error_icon_->set_color_name("danger.background");
    row->addWidget(error_icon_, 0, Qt::AlignTop);
    error_text_ = text_line(error_, "form-field-error-text", 12);
    row->addWidget(error_text_, 1, Qt::AlignTop);
    column_->addWidget(error_);

    theme_ = observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
    recolor();
    apply(value);
}

void FormFieldWidget::recolor() {
    set_text_color(label_, "muted.foreground");
    set_text_color(hint_, "muted.foreground");
    set_text_color(error_text_, "danger.background");
}

void FormFieldWidget::apply(const FormField& value) {
    label_->setText(QString::fromStdString(value.label));
    if (control_ != value.control) {
        // The control the field held before goes with it.
        if (control_) {
            column_->removeWidget(control_);
            control_->hide();
            control_->setParent(nullptr);
            control_->deleteLater();
        }
        control_ = value.control;
        if (control_) {
            column_->insertWidget(1, control_);
            control_->show();
        }
    }
    // The label names the control's input: the control when it takes the focus, else the
    // input inside it (a date field's text box), never a container.
    QWidget* input = input_of(control_);
    label_->setBuddy(input ? input : control_.data());
    if (input && input->accessibleName() != label_->text())
        input->setAccessibleName(label_->text());
    bool error = value.error.has_value();
    error_text_->setText(error ? QString::fromStdString(*value.error) : QString());
    error_->setVisible(error);
    hint_->setText(!error && value.hint ? QString::fromStdString(*value.hint) : QString());
    hint_->setVisible(!error && value.hint.has_value());
}

} // namespace ostrel_ui::form_field
