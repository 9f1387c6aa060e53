// One labelled piece of read-only information: a label column of fixed width and the value lines
// stacked beside it. An empty label drops the label column. A render-once value; its retained
// widget takes each new value with `apply`, keeping its value lines.
#pragma once

#include <QWidget>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ostrel_ui::field_row {

class FieldRowWidget;

struct FieldRow {
    std::vector<std::string> values;
    std::string label;
    float label_width = 112.0F; // px

    explicit FieldRow(std::string label);
    FieldRow& value(std::string text);
    FieldRow& values_from(const std::vector<std::string>& texts);
    FieldRow& with_label_width(float px);

    FieldRowWidget* render(QWidget* parent = nullptr) const;
};

class FieldRowWidget final : public QWidget {
    Q_OBJECT
public:
    explicit FieldRowWidget(const FieldRow& value, QWidget* parent = nullptr);
    void apply(const FieldRow& value);

    QLabel* label() const { return label_; }
    QWidget* value_column() const { return values_; }

private:
    void recolor();

    QHBoxLayout* row_;
    QLabel* label_;
    QWidget* values_;
    QVBoxLayout* value_lines_;
    std::vector<QLabel*> lines_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::field_row
