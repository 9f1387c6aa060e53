// The kit's tag: a small label chip. A rounded box in one of the kit's tag styles holds a row of
// parts, usually a text and sometimes a leading icon or dot or a trailing button. By default it
// is 1.25 rem high, with 0.375 rem at both ends and 0.25 rem between parts; owners that need
// another size change the height and the row's margins. Parts that are labels take the style's
// text colour.
#pragma once

#include <QHBoxLayout>
#include <QString>
#include <QWidget>
#include <ui_kit/app.hpp>

class QLabel;

namespace ui_kit::widgets {

class Tag final : public QWidget {
    Q_OBJECT
public:
    // Secondary: `secondary.background`, text `secondary.foreground`, border `border`. Warning:
    // `warning.background` with `warning.foreground`, without a border of another colour.
    enum class Style { Secondary, Warning };

    struct Colors {
        Rgba background;
        Rgba foreground;
        Rgba border;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(Style style, const Theme& theme);

    explicit Tag(QWidget* parent = nullptr);

    Style style() const { return style_; }
    void set_style(Style style);
    // The text part, a label "tag-label" appended to the row on first use.
    void set_text(const QString& text);
    QString text() const;
    QHBoxLayout* row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply_colors();

    Style style_ = Style::Secondary;
    QHBoxLayout* row_;
    QLabel* label_ = nullptr;
    Subscription theme_;
};

} // namespace ui_kit::widgets
