// The command bar of the main, compose and appointment windows: an optional row of tabs over one
// bar of command buttons in groups, which never wraps. Whatever does not fit the bar's measured
// width goes, in order, into the "More commands" drop-down at the bar's end; the bar always shows
// a prefix of the command sequence. `Ribbon` and `RibbonCommand` are render-once values; the
// retained `RibbonWidget` takes each new value with `apply`, keeping command buttons by element
// id. The bar's width is kept per window under "{id}-width" and read again on every fit, so a
// ribbon rebuilt from scratch starts fitted. Main thread only.
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <span>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ostrel_ui::ribbon {

class RibbonWidget;

// Called with the window the click came from.
using ClickHandler = std::function<void(QWidget* window)>;
// Called with the index of the clicked tab and the window.
using TabHandler = std::function<void(std::size_t index, QWidget* window)>;
using ui_kit::widgets::MenuBuilder;

struct RibbonCommand {
    icons::AppIcon icon;
    ui_kit::ElementId id;
    std::string label; // also what is measured for fitting, even when icon-only
    std::optional<std::string> tooltip;
    MenuBuilder menu;                       // empty: none; a click opens it, on_click is not used
    ClickHandler on_click;                  // empty: a click does nothing
    std::optional<ui_kit::Rgba> icon_color; // none: the theme's `link`
    bool dropdown = false;                  // the caret without a menu
    bool selected = false;
    bool toggle = false; // has an on and an off state: set by `with_selected`, on or off
    bool icon_only = false;
    bool disabled = false;

    RibbonCommand(ui_kit::ElementId id, icons::AppIcon icon, std::string label);
    RibbonCommand& with_tooltip(std::string tooltip);
    RibbonCommand& with_on_click(ClickHandler handler);
    RibbonCommand& with_menu(MenuBuilder builder);
    RibbonCommand& with_icon_color(ui_kit::Rgba color);
    RibbonCommand& with_dropdown(bool on = true);
    RibbonCommand& with_selected(bool on = true);
    RibbonCommand& with_icon_only(bool on = true);
    RibbonCommand& with_disabled(bool on = true);

    bool has_caret() const { return dropdown || static_cast<bool>(menu); }
    // The hover text: the tooltip, else the label of an icon-only command, else none.
    std::optional<std::string> hover_text() const;
};

// Commands in display order; groups are separated by a divider.
using RibbonGroup = std::vector<RibbonCommand>;

inline constexpr const char* kDefaultMoreLabel = "More commands";

struct Ribbon {
    std::vector<std::string> tabs; // no tab row when empty
    std::vector<RibbonGroup> groups;
    ui_kit::ElementId id;
    std::string more_label = kDefaultMoreLabel; // the overflow button's hover text
    std::size_t selected_tab = 0;
    TabHandler on_tab;
    MenuBuilder extra_menu; // set: appended to the overflow menu, whose button then always shows
    bool compact = false;   // 40 px high, no frame, margins or background
    // Groups (by index) that keep their place when the bar is short: they are fitted first and
    // the other groups share what is left, in order. Empty: every group in order.
    std::vector<std::size_t> kept_groups;

    explicit Ribbon(ui_kit::ElementId id);
    Ribbon& with_tabs(std::vector<std::string> labels); // replaces the labels
    Ribbon& group(RibbonGroup commands);                // appends one group
    Ribbon& with_groups(std::vector<RibbonGroup> more); // appends each, in order
    Ribbon& with_more_label(std::string text);
    Ribbon& with_selected_tab(std::size_t index);
    Ribbon& with_on_tab(TabHandler handler);
    Ribbon& with_compact(bool on = true);
    Ribbon& with_kept_groups(std::vector<std::size_t> groups);

    RibbonWidget* render(QWidget* parent = nullptr) const;
};

// What remains of a command that did not fit.
struct OverflowEntry {
    icons::AppIcon icon;
    std::string label;
    MenuBuilder menu;
    ClickHandler on_click;
    bool disabled = false;
    bool starts_group = false; // it was the first command of its group
};

// The overflow drop-down: the entries in order, a separator before each later group's first
// entry, a submenu for an entry with a menu; then, behind a separator when anything came
// before, the owner's extra items.
void overflow_menu(ui_kit::widgets::Menu& menu,
                   std::span<const std::shared_ptr<const OverflowEntry>> entries,
                   const MenuBuilder& extra);

// The measured width of one ribbon in one window (logical px); none until it was laid out.
struct MeasuredWidth {
    std::optional<float> width;
};

// The window's width state of the ribbon `id`, created (without a width) on first use.
ui_kit::Handle<MeasuredWidth> measured_width(QWidget* window, const ui_kit::ElementId& id);
// Stores `width` and notifies, unless it equals the stored one; true when it changed. A change
// from or to NaN counts as a change.
bool store_width(ui_kit::Handle<MeasuredWidth>& state, float width);

// Fitting, without widgets. All numbers are fixed px, not scaled with the rem.
namespace fit {

inline constexpr float kBarPadding = 12; // 6 px either side
inline constexpr float kOverflowButton = 40;
inline constexpr float kDivider = 17; // the divider, its margins and the gap after it
inline constexpr float kCaret = 20;
inline constexpr float kIconOnly = 36;
inline constexpr float kBesideLabel = 48; // padding, the icon and the gap to the label
inline constexpr float kGap = 4;          // between the children of the command row

// The room for commands in a bar of `width`; none: unlimited.
std::optional<float> space_for(std::optional<float> width);

struct Measure {
    float label_width = 0;
    bool caret = false;
    bool icon_only = false;
};

// A command's cost with the gap after it, without the divider before it.
float command_width(const Measure& measure);

struct Placed {
    std::size_t group = 0;
    std::size_t position = 0;
    bool divider = false; // a divider stands before it
    bool icon_only = false; // shown without its label to make room
};

struct Overflowed {
    std::size_t group = 0;
    std::size_t position = 0;
    bool starts_group = false;
};

struct Fit {
    std::vector<Placed> shown;
    std::vector<Overflowed> overflow;
};

// Places the commands of `groups` (each a `command_width`) in order while they
// fit `space`; once one overflows every later one does. A sum equal to the space still fits.
Fit fit(std::span<const std::vector<float>> groups, std::optional<float> space);

// As `fit`, but the groups listed in `kept` are placed first (in order, while they fit), and the
// others then fill the room left in order, once one overflows every later one as well. When the
// kept commands do not all fit with their labels, they lose their labels from the last one back
// (to their width in `icon_only`, shaped as `groups`; empty: none can) until they do; if even so
// one overflows, no other group takes room. Shown and overflowed commands stay in display order;
// a divider stands only after a shown command.
Fit fit_keeping(std::span<const std::vector<float>> groups, std::optional<float> space,
                std::span<const std::size_t> kept,
                std::span<const std::vector<float>> icon_only = {});

} // namespace fit

// The label width the fitting uses: one line in `font` at 0.875 rem.
float label_width(const QFont& font, const std::string& label);

} // namespace ostrel_ui::ribbon
