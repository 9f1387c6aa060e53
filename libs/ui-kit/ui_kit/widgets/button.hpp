// The kit's button: a painted QAbstractButton in three variants (ghost: no fill until hovered;
// primary: the accent; borderless: a list-like fill when hovered or selected) and three sizes,
// with an optional icon before the label, a drop-down caret after it, a selected state, and a
// tooltip that names an icon-only button. The focus ring shows only after keyboard input; a
// focused button is pressed by Enter as by Space. A button that holds the focus unseen (the
// pointer was used since it took it) is not pressed by the key that shows its ring: a Space or
// Enter meant for text presses nothing.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>

namespace ui_kit::widgets {

enum class ButtonVariant { Ghost, Primary, Borderless };
// Heights 24, 32 and 40 px for a rem of 16 px.
enum class ButtonSize { Small, Medium, Large };

// Theme colour names that replace the variant's for one button: the label and icon colour, and
// the fill under the pointer and while pressed (a selected button keeps the variant's fill).
// Empty names keep the variant's. For buttons on a surface the variants were not made for.
struct ButtonColors {
    std::string text;
    std::string hover;
    bool operator==(const ButtonColors&) const = default;
};

class Button final : public QAbstractButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

    void set_variant(ButtonVariant variant);
    ButtonVariant variant() const { return variant_; }
    void set_size(ButtonSize size);
    ButtonSize button_size() const { return size_; }

    void set_label(std::string_view label);
    // An asset path ("icons/close.svg"); empty for none. `icon_size` 0 is the size's default.
    void set_icon(std::string path, double icon_size = 0);
    const std::string& icon_path() const { return icon_; }
    double icon_size() const;
    // The icon's colour; without one, the variant's text colour.
    void set_icon_color(std::optional<Rgba> color);
    // Shown on hover; also the accessible name of a button without a label.
    void set_tooltip(std::string_view tooltip);
    void set_caret(bool caret);
    bool caret() const { return caret_; }
    // Selected (the current module, the page shown) or, for a toggle, on. Assistive technology
    // reads it as selected, or as checked when the button is a toggle, and is told its changes.
    void set_selected(bool selected);
    bool selected() const { return selected_; }
    void set_toggle(bool toggle);
    bool toggle() const { return toggle_; }
    // A button by default; a page tab where the button shows a page of a tab list.
    void set_accessible_role(QAccessible::Role role) { accessible_role_ = role; }
    QAccessible::Role accessible_role() const { return accessible_role_; }
    // Horizontal padding in px; negative is the size's default.
    void set_padding(double px);
    // Space between icon, label and caret in px; negative is the default.
    void set_gap(double px);
    // The caret's size in px; 0 is the icon's size.
    void set_caret_size(double px);
    void set_colors(ButtonColors colors);
    const ButtonColors& colors() const { return colors_; }
    // Icon and label from the start edge after the padding instead of centred.
    void set_content_start(bool start);
    // Corner radius in px, at most half the height; negative is the kit's.
    void set_radius(double px);

    bool icon_only() const { return text().isEmpty() && !icon_.empty() && !caret_; }
    // The colours of the current state, as painted.
    QColor background_color() const;
    QColor text_color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    double height_px() const;
    double padding_px() const;
    double gap_px() const;
    double caret_px() const;
    QFont label_font() const;
    void changed();

    ButtonVariant variant_ = ButtonVariant::Ghost;
    ButtonSize size_ = ButtonSize::Medium;
    std::string icon_;
    double icon_size_ = 0;
    std::optional<Rgba> icon_color_;
    bool caret_ = false;
    bool selected_ = false;
    bool toggle_ = false;
    QAccessible::Role accessible_role_ = QAccessible::Button;
    bool hovered_ = false;
    double padding_ = -1;
    double gap_ = -1;
    double caret_size_ = 0;
    ButtonColors colors_;
    bool content_start_ = false;
    double radius_ = -1;
    QString tooltip_;
    // The window's pointer count when the focus came here with its ring shown; none when it came
    // unseen.
    std::optional<std::uint64_t> seen_at_;
    Subscription theme_;
};

} // namespace ui_kit::widgets
