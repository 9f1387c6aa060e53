// A single line of text drawn in visual order, sized to its shaped width and the line height of
// its font. Used where a short text may hold Hebrew or Arabic (calendar titles and the like).
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <rich_text/bidi.hpp>
#include <string>

namespace rich_text::bidi {

class BidiLabel final : public QWidget {
    Q_OBJECT
public:
    explicit BidiLabel(std::shared_ptr<const std::string> text, QWidget* parent = nullptr);

    const std::string& text() const { return *text_; }
    void set_text(std::shared_ptr<const std::string> text);
    // The line as it is painted; nothing before the first layout.
    const std::optional<ShapedLine>& shaped_line() const { return line_; }
    // The font's line height in pixels: the label's height.
    double line_height() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    std::shared_ptr<const std::string> text_;
    std::optional<ShapedLine> line_;
};

} // namespace rich_text::bidi
