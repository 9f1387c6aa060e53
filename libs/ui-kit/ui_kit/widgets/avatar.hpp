// The kit's avatar: a round badge standing for a person where no picture is shown. It draws the
// initials centred on a filled circle, semibold at max(0.4 × diameter, 12) px, or, without
// initials, an icon at half the diameter in the text colour. Its colours come from `colors()`,
// read at every paint, so a change of theme needs nothing but a repaint; the kit's own are the
// neutral ones (`primary.background` at 14 % of its alpha, text `link.foreground`).
#pragma once

#include <QString>
#include <QStringView>
#include <QWidget>
#include <string>
#include <ui_kit/app.hpp>

namespace ui_kit::widgets {

class Avatar : public QWidget {
    Q_OBJECT
public:
    struct Colors {
        Rgba background;
        Rgba foreground;
        bool operator==(const Colors&) const = default;
    };
    static Colors neutral_colors(const Theme& theme);

    // The first character of the first word and of the last word of `name`, upper-cased; one
    // character for a single word, nothing for a name of white space only. Words are separated
    // by Unicode white space; a character is a grapheme cluster.
    static QString initials_of(QStringView name);

    explicit Avatar(QWidget* parent = nullptr);

    // Shows the initials of `name`; assistive technology reads the whole name.
    void set_name(QStringView name);
    // Shown exactly as given.
    void set_initials(const QString& initials);
    const QString& initials() const { return initials_; }
    // Diameter in logical pixels; the widget keeps this size.
    void set_diameter(double px);
    // The asset path of the icon shown without initials ("icons/user.svg" unless set).
    void set_icon_path(std::string path);
    const std::string& icon_path() const { return icon_path_; }

    // The colours of the current theme.
    virtual Colors colors() const;
    // The font of the initials: the inherited family, semibold, max(0.4 × diameter, 12) px.
    QFont initials_font() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initials_;
    double diameter_ = 32;
    std::string icon_path_ = "icons/user.svg";
};

} // namespace ui_kit::widgets
