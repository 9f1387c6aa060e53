// The vertical list of sections at the start edge of a view: groups of entries, each group with
// an optional title, empty text and trailing element; one entry is the selected one, and a click
// on any entry reports its id to the owner, which passes the new selection in its next value.
// `SectionNavAction` is a command drawn as an entry of the list, never selected. Both are
// render-once values; their retained widgets take each new value with `apply`, keeping entry
// buttons (and so focus) by id and the list's scroll position.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_ui/detail/handover.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets

namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_ui::section_nav {

class SectionNavWidget;
class SectionNavActionWidget;
class SectionItemWidget;

using SelectHandler =
    std::function<void(const std::string& id, ui_kit::widgets::WindowHandle window, ui_kit::App&)>;
using ClickHandler = std::function<void(ui_kit::widgets::WindowHandle window, ui_kit::App&)>;

struct SectionNavItem {
    std::optional<icons::AppIcon> icon;
    std::optional<icons::AppIcon> trailing_icon;
    std::optional<std::uint32_t> count; // 0 is shown; only an absent count hides the number
    std::string id;
    std::string label;
    std::optional<std::string> spoken; // the entry's accessible name; the label when absent
};

struct SectionNavGroup {
    std::vector<SectionNavItem> items;
    std::optional<std::string> title;
    std::optional<std::string> empty; // shown only when the group has no items
    // Laid out after the items; the list takes it over and deletes it once it is no longer
    // handed in.
    QPointer<QWidget> trailing;
};

struct SectionNav {
    std::vector<SectionNavGroup> groups;
    ui_kit::ElementId id; // of the scrolling container
    std::optional<std::string> label;
    std::string selected;    // every item with this id is drawn selected
    SelectHandler on_select; // called on every click, also on the selected item
    float item_height = 32;  // px for a rem of 16, like every size here

    explicit SectionNav(ui_kit::ElementId id) : id(std::move(id)) {}

    SectionNavWidget* render(QWidget* parent = nullptr) const;
};

struct SectionNavAction {
    icons::AppIcon icon;
    ui_kit::ElementId id;
    std::string label;
    ClickHandler on_click; // without it a click does nothing
    float height = 32;

    SectionNavActionWidget* render(QWidget* parent = nullptr) const;
};

// The object name of an item's button: "section-nav-" and the item's id.
std::string item_element_id(std::string_view item_id);

// The content of one entry: the icon (16 px, the link colour when selected, else muted), the
// label cut with an ellipsis (semibold when selected), the trailing icon (16 px, muted) and the
// count (0.75 rem, muted), 8 px apart, in a row that fills the width. It takes no pointer input:
// clicks go to the button it sits in.
class SectionItemWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SectionItemWidget(QWidget* parent = nullptr);
    void set(std::optional<icons::AppIcon> icon, std::string_view label, bool selected,
             std::optional<icons::AppIcon> trailing, std::optional<std::uint32_t> count);

    ui_kit::widgets::Icon* icon() const { return icon_; }
    // At 0.875 rem in the text colour, semibold when selected, cut with an ellipsis.
    text_line::TextLine* label() const { return label_; }
    ui_kit::widgets::Icon* trailing_icon() const { return trailing_; }
    text_line::TextLine* count() const { return count_; }

private:
    ui_kit::widgets::Icon* icon_;
    text_line::TextLine* label_;
    ui_kit::widgets::Icon* trailing_;
    text_line::TextLine* count_;
};

class SectionNavWidget final : public QScrollArea {
    Q_OBJECT
public:
    explicit SectionNavWidget(const SectionNav& value, QWidget* parent = nullptr);
    void apply(const SectionNav& value);

    // The item buttons in drawing order.
    std::vector<ui_kit::widgets::Button*> buttons() const;

private:
    struct Group {
        QWidget* box;
        QWidget* title_box;
        text_line::TextLine* title;
        QWidget* empty_box;
        text_line::TextLine* empty;
    };
    Group make_group(std::size_t index);
    ui_kit::widgets::Button* make_button(const std::string& item_id);
    void clicked(const std::string& item_id);

    QWidget* column_;
    std::vector<Group> groups_;
    detail::HandedOver trailing_;
    std::vector<std::pair<std::string, ui_kit::widgets::Button*>> buttons_;
    SelectHandler on_select_;
};

class SectionNavActionWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SectionNavActionWidget(const SectionNavAction& value, QWidget* parent = nullptr);
    void apply(const SectionNavAction& value);

    ui_kit::widgets::Button* button() const { return button_; }

private:
    ui_kit::widgets::Button* button_;
    ClickHandler on_click_;
};

} // namespace ostrel_ui::section_nav
