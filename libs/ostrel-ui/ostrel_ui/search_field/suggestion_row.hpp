// A row of the search field's suggestion list: the title at its natural width, then the detail
// in the muted colour cut with an ellipsis; 28 px high, 0.5 rem at both ends, 0.75 rem between
// the two. The highlighted row is filled and marked selected for assistive technology, the
// others are filled under the pointer. A left press asks the field to take the suggestion; the
// row takes no focus, so the field's input keeps it. A render-once value; its retained widget
// takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <ui_kit/theme.hpp>
#include <vector>

namespace ostrel_ui::search_field {

class SuggestionRowWidget;

struct SearchSuggestion {
    std::string value; // put into the field when chosen; not shown
    std::string title;
    std::string detail;
    bool operator==(const SearchSuggestion&) const = default;
};

struct SuggestionRow {
    SearchSuggestion suggestion;
    std::size_t index = 0;
    bool highlighted = false;
    double radius = 0;
    ui_kit::Rgba active;
    ui_kit::Rgba hover;
    ui_kit::Rgba muted;
    std::function<void(std::size_t)> on_press;

    SuggestionRowWidget* render(QWidget* parent = nullptr) const;
};

// One row per suggestion, in order; `highlighted` beyond the list highlights none.
std::vector<SuggestionRow> suggestion_rows(const std::vector<SearchSuggestion>& suggestions,
                                           std::optional<std::size_t> highlighted,
                                           const ui_kit::Theme& theme,
                                           const std::function<void(std::size_t)>& on_press);

class SuggestionRowWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SuggestionRowWidget(const SuggestionRow& value, QWidget* parent = nullptr);
    void apply(const SuggestionRow& value);

    bool highlighted() const { return row_.highlighted; }
    bool hovered() const { return hovered_; }
    QColor background() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont text_font() const;

    SuggestionRow row_;
    bool hovered_ = false;
};

} // namespace ostrel_ui::search_field
