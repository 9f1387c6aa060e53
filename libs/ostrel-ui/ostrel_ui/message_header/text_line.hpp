// A run of text in a theme colour at a pixel size and weight, used by the headers and cards: on
// one line cut with an ellipsis when it gets less room than it needs (it may then shrink to
// nothing), or wrapped at word boundaries. It repaints when the theme changes.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace ostrel_ui::text_line {

class TextLine final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Elide, Wrap, Whole };

    // `px` is a size for a rem of 16 px; `weight` a CSS weight.
    TextLine(double px, int weight, std::string color_name, Mode mode, QWidget* parent = nullptr);

    void set_text(const QString& text);
    const QString& text() const { return text_; }
    // Wrapped text shows at most `lines` lines, the last one cut with an ellipsis when text is
    // left over; only what those lines can hold is measured, so that a huge text costs no more
    // than a short one. 0 (the default) shows every line.
    void set_max_lines(int lines);
    void set_color_name(std::string name);
    // A CSS weight.
    void set_weight(int weight);
    // The text as painted at the current width ("…" at a cut).
    QString shown_text() const;
    QFont text_font() const;
    const std::string& color_name() const { return color_name_; }
    // Paints the colour brought to at least `ratio` of contrast against the theme colour
    // `surface` it stands on (detail/contrast.hpp); a ratio of 0 paints it as it is.
    void set_min_contrast(std::string surface, double ratio);
    // The colour as painted in the current theme.
    QColor text_color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return mode_ == Mode::Wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double px_;
    int weight_;
    std::string color_name_;
    std::string surface_;
    double min_contrast_ = 0;
    Mode mode_;
    int max_lines_ = 0;
    ui_kit::Subscription theme_;

    // The start of the text that `lines` lines `width` wide can show at most (any width for a
    // negative one); the whole text for 0 lines.
    QString measured(int lines, int width) const;
    // The lines of at most `max_lines_` at `width`: their texts as shown and their height.
    struct Lines {
        std::vector<QString> texts;
        double height = 0;
    };
    const Lines& capped_lines(int width) const;
    void changed();

    // Layouts ask the same width again and again: the last answer is kept until the text, the
    // font or the width changes.
    std::uint64_t version_ = 0;
    struct CachedLines {
        std::uint64_t version;
        QFont font;
        int width;
        Lines lines;
    };
    mutable std::optional<CachedLines> lines_cache_;
    mutable std::optional<std::tuple<std::uint64_t, QFont, QSize>> hint_cache_;
};

} // namespace ostrel_ui::text_line
