// The backstage: the full-window page behind the ribbon's File tab. A 220 px dark navigation
// column at the start edge holds the back button, the main group of entries and, only when there
// is one, a lower group below a separator at the column's foot; beside it the owner's page
// scrolls in "backstage-content" while the column stays. Entries are the module rail's
// `NavRailItem`s in the rail's look, with their labels. `BackstageSection` is the large tile with
// which a page shows one of its sections, its description beside it.
//
// Both are render-once values that keep nothing between renders: the owner says on each render
// which entry is selected and what the page holds. Their retained widgets take each new value
// with `apply`, keeping entries by element id; the page's widgets are handed over, kept when
// handed over again and deleted when no longer listed.
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <ostrel_ui/detail/handover.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/nav_rail/nav_rail.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets

namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_ui::backstage {

using nav_rail::ClickHandler;
using nav_rail::NavRailItem;

class BackstageWidget;
class NavItemWidget;
class BackstageSectionWidget;

class Backstage {
public:
    // No entries, no page, the back button reading "Back" without a handler.
    Backstage();

    // Appends to the main group; calls to the two groups may come in any order.
    Backstage& item(NavRailItem entry);
    // Appends to the lower group.
    Backstage& footer_item(NavRailItem entry);
    Backstage& back_label(std::string label);
    Backstage& on_back(ClickHandler handler);
    // Appends one widget to the page; the backstage's widget takes it over when rendered.
    Backstage& child(QWidget* element);
    Backstage& children(std::vector<QWidget*> elements);

    const std::vector<NavRailItem>& items() const { return items_; }
    const std::vector<NavRailItem>& footer() const { return footer_; }
    const std::vector<QWidget*>& content() const { return content_; }
    const std::string& back_label() const { return back_label_; }
    const ClickHandler& on_back() const { return on_back_; }

    BackstageWidget* render(QWidget* parent = nullptr) const;

private:
    std::vector<NavRailItem> items_;
    std::vector<NavRailItem> footer_;
    std::vector<QWidget*> content_;
    std::string back_label_;
    ClickHandler on_back_;
};

// One entry of the navigation column: a full-width 40 px button with the icon at 20 px and the
// label from the start edge, inside 4 px margins at the start and end.
NavItemWidget* render_nav_item(const NavRailItem& entry, QWidget* parent = nullptr);

// For a rem of 16 px; the column grows beyond it only as far as its longest label needs.
inline constexpr double kColumnWidth = 220;
inline constexpr double kTileWidth = 190;
inline constexpr double kTileHeight = 88;
inline constexpr double kSectionMaxWidth = 820;

class NavItemWidget final : public QWidget {
    Q_OBJECT
public:
    explicit NavItemWidget(const NavRailItem& entry, QWidget* parent = nullptr);
    void apply(const NavRailItem& entry);

    ui_kit::widgets::Button* button() const { return button_; }

private:
    ui_kit::widgets::Button* button_;
    ClickHandler on_click_;
};

class BackstageWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BackstageWidget(const Backstage& value, QWidget* parent = nullptr);
    void apply(const Backstage& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    class Column;
    class Separator;

    void apply_entries(const Backstage& value);
    void apply_content(const std::vector<QWidget*>& content);
    void set_back_icon();
    // 220 px, or wider where a label would be cut.
    void fit_column();

    QWidget* column_;
    ui_kit::widgets::Button* back_;
    QWidget* separator_;
    QScrollArea* content_;
    QWidget* page_;
    std::vector<NavItemWidget*> entries_;
    detail::HandedOver children_;
    ClickHandler on_back_;
};

struct BackstageSection {
    icons::AppIcon icon;
    ui_kit::ElementId id; // the tile's
    std::string title;
    std::string description;
    std::optional<std::string> note; // a second, muted line
    std::vector<QWidget*> children;  // below the note; taken over when rendered
    ClickHandler on_click;           // makes the tile a button
    bool has_menu = false;           // a small chevron in the tile

    BackstageSectionWidget* render(QWidget* parent = nullptr) const;
};

class BackstageSectionWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BackstageSectionWidget(const BackstageSection& value, QWidget* parent = nullptr);
    void apply(const BackstageSection& value);

    // Defined with the widget; named here for its accessible interface.
    class Tile;

    QWidget* tile() const;

private:
    Tile* tile_;
    text_line::TextLine* description_;
    text_line::TextLine* note_;
    QVBoxLayout* column_;
    detail::HandedOver children_;
};

} // namespace ostrel_ui::backstage
