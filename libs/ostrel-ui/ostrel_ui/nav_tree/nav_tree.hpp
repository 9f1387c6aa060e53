// The navigation tree: the folder pane's tree of accounts, favourites and folders over the kit's
// tree state, painted on a virtual list. Rows have a toggle, an optional icon, the label and a
// count badge; a click selects, a toggle click folds. Rows may be dragged (when the owner's drag
// source allows it) and take drops of the library's drag items; while items are dragged over a
// collapsed node with children it opens after a dwell of 700 ms. Shift+F10 and Menu open the
// selected node's context menu through a right press in the middle of its row.
#pragma once

#include <QPointer>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_ui/drag/drag.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/tree_state.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

namespace ui_kit::widgets {
class VirtualList;
}

namespace ostrel_ui::nav_tree {

struct NavBadge {
    enum class Kind : std::uint8_t { None, Count, Bracketed };
    Kind kind = Kind::None;
    std::uint32_t value = 0;

    static NavBadge count(std::uint32_t n) { return {Kind::Count, n}; }
    static NavBadge bracketed(std::uint32_t n) { return {Kind::Bracketed, n}; }
    bool operator==(const NavBadge&) const = default;
};

struct NavDragSource {
    drag::DragSource source;
    std::shared_ptr<const std::function<bool(std::string_view id)>> can_drag;
};

// The node whose row shows the text input instead of its label.
struct NavRename {
    std::string id;
    ui_kit::Handle<ui_kit::widgets::TextInputState> input;
};

struct NavDropTarget {
    std::shared_ptr<const std::function<bool(std::string_view id, const drag::DragItems&)>>
        can_drop;
    std::shared_ptr<
        const std::function<void(std::string_view id, const drag::DragItems&, QWidget* window)>>
        on_drop;
};

// The dwell of one tree: the node the running drag last moved over, the wait that opens it, and
// the tree's bounds in its window at its last layout.
struct Dwell {
    std::optional<std::string> hovered;
    ui_kit::Task task;
    QRectF bounds;
};

inline constexpr int dwell_ms = 700;

class NavTreeView;

struct NavTree {
    using BadgeFn = std::function<NavBadge(std::string_view id)>;
    using IconFn = std::function<std::optional<icons::AppIcon>(std::string_view id)>;
    using SelectFn = std::function<void(std::string_view id, QWidget* window)>;
    using MenuFn = std::function<void(std::string_view id, ui_kit::widgets::Menu& menu)>;

    std::vector<std::string> copy_kinds;
    std::optional<NavDragSource> drag_source;
    std::optional<NavRename> renaming;
    ui_kit::Handle<ui_kit::widgets::TreeState> state;
    std::shared_ptr<const BadgeFn> badge;
    std::shared_ptr<const IconFn> icon;
    // The pointer's choices: a click on a row (or an assistive press), a toggle click that moved
    // the selection, a right press that moved it. The keys' moves are not reported.
    std::shared_ptr<const SelectFn> on_select;
    std::shared_ptr<const MenuFn> context_menu;
    std::optional<NavDropTarget> drop_target;
    float row_height = 28;

    // Rows 28 px high, no badges or icons, nothing dragged, dropped or reported.
    static NavTree make(ui_kit::Handle<ui_kit::widgets::TreeState> state);

    // `clock` runs the dwell's wait; the application's executor when none is given.
    NavTreeView* render(QWidget* parent = nullptr,
                        std::shared_ptr<ui_kit::Executor> clock = nullptr) const;
};

// Where the parts of a row lie, in the row's coordinates' frame given to `row_layout`.
struct RowLayout {
    QRectF toggle; // also reserved by leaves
    std::optional<QRectF> icon;
    QRectF label;
    QRectF badge;
};

class NavTreeView final : public ui_kit::widgets::View<ui_kit::widgets::TreeState> {
public:
    explicit NavTreeView(NavTree value, QWidget* parent = nullptr,
                         std::shared_ptr<ui_kit::Executor> clock = nullptr);
    ~NavTreeView() override;

    void apply(NavTree value);
    const NavTree& value() const { return value_; }
    const ui_kit::Handle<Dwell>& dwell() const { return dwell_; }
    ui_kit::widgets::VirtualList* rows() const { return rows_; }
    // The rename field while a shown row is renamed.
    ui_kit::widgets::TextInput* rename_input() const { return rename_; }

    RowLayout row_layout(std::size_t index, QRectF row) const;
    // The badge text of a row: the count, or the bracketed count; empty for none.
    static QString badge_text(const NavBadge& badge);

protected:
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Rows;
    friend class Rows;

    void record_bounds();
    void place_rename();
    // A key in the rename field is the field's.
    bool renaming_has_focus() const;
    void drag_moved(const drag::DragItems& items, QPointF point);
    void drag_left();
    void dropped(const drag::DragItems& items, QPointF point);
    void open_context_menu(const std::string& id, QPoint local);
    template <class F> void act(F fn);

    NavTree value_;
    ui_kit::Handle<Dwell> dwell_;
    std::shared_ptr<ui_kit::Executor> clock_;
    std::unique_ptr<Rows> delegate_;
    ui_kit::widgets::VirtualList* rows_;
    QPointer<ui_kit::widgets::TextInput> rename_;
};

} // namespace ostrel_ui::nav_tree
