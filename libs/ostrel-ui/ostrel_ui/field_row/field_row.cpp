#include "ostrel_ui/field_row/field_row.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::field_row {
namespace {

namespace kit = ui_kit::widgets;

void set_text_color(QLabel* label, const char* name) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    label->setPalette(palette);
}

} // namespace

FieldRow::FieldRow(std::string label) : label(std::move(label)) {}

FieldRow& FieldRow::value(std::string text) {
    values.push_back(std::move(text));
    return *this;
}

FieldRow& FieldRow::values_from(const std::vector<std::string>& texts) {
    values.insert(values.end(), texts.begin(), texts.end());
    return *this;
}

FieldRow& FieldRow::with_label_width(float px) {
    label_width = px;
    return *this;
}

FieldRowWidget* FieldRow::render(QWidget* parent) const {
    return new FieldRowWidget(*this, parent);
}

FieldRowWidget::FieldRowWidget(const FieldRow& value, QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)) {
    setObjectName("field-row");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(int(std::lround(kit::Metrics::px(0.75))));
    label_ = new QLabel(this);
    label_->setObjectName("field-row-label");
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    row_->addWidget(label_, 0, Qt::AlignTop);
    values_ = new QWidget(this);
    values_->setObjectName("field-row-values");
    // From a zero basis: a long value wraps instead of pressing on the label column.
    values_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    values_->setMinimumWidth(0);
    value_lines_ = new QVBoxLayout(values_);
    value_lines_->setContentsMargins(0, 0, 0, 0);
    value_lines_->setSpacing(0);
    row_->addWidget(values_, 1, Qt::AlignTop);
    theme_ = observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
    apply(value);
}

void FieldRowWidget::recolor() {
    set_text_color(label_, "muted.foreground");
    for (QLabel* line : lines_)
        set_text_color(line, "foreground");
}

void FieldRowWidget::apply(const FieldRow& value) {
    label_->setText(QString::fromStdString(value.label));
    label_->setFixedWidth(int(std::lround(value.label_width)));
    label_->setVisible(!value.label.empty());

    while (lines_.size() > value.values.size()) {
        delete lines_.back();
        lines_.pop_back();
    }
    while (lines_.size() < value.values.size()) {
        auto* line = new QLabel(values_);
        line->setObjectName(QString("field-row-value-%1").arg(lines_.size()));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value_lines_->addWidget(line);
        lines_.push_back(line);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i)
        lines_[i]->setText(QString::fromStdString(value.values[i]));
    recolor();
}

} // namespace ostrel_ui::field_row
