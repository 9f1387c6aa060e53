#pragma once

// The widget of an HTML view: a custom-painted scroll area over the entity. It reports its
// geometry, scrolling and input to the entity, places the painted strips, and draws the
// selection, the focus ring of the focused link, the link bubble and its own border. Its
// accessible interface lists the visible text blocks and links.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <html_view/view/html_view.hpp>
#include <map>
#include <optional>
#include <string>
#include <ui_kit/element_id.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

class QMenu;

namespace html_view::view {

// The two lines of the link bubble; the second only for a refused or warned link.
struct LinkBubble {
    std::string address;
    std::optional<std::string> warning;
    bool operator==(const LinkBubble&) const = default;
};

// The bubble of the hovered (else focused) link.
std::optional<LinkBubble> link_bubble(const HtmlView& view);

// An accessibility node of the visible part: a text block or a link.
struct AccessibleNode {
    enum class Kind { Text, Link };
    Kind kind = Kind::Text;
    std::size_t index = 0;
    extract::Rect rect; // document coordinates
    std::string name;
    std::string description;
    bool operator==(const AccessibleNode&) const = default;
};

// The nodes of the blocks and links that meet the visible band, blocks first.
std::vector<AccessibleNode> visible_nodes(const HtmlView& view);

class HtmlViewWidget final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HtmlViewWidget(ui_kit::Handle<HtmlView> view, QWidget* parent = nullptr);
    ~HtmlViewWidget() override;

    const ui_kit::Handle<HtmlView>& view() const { return view_; }

    // A rectangle of the document in viewport coordinates.
    QRectF to_viewport(const extract::Rect& rect) const;
    // The painted part at a viewport point: "html-view-link-N" over a visible link node,
    // "html-view-text-N" over a visible text node, else "html-view-content".
    ui_kit::ElementId hit_test(QPointF at) const;
    // The viewport rectangle of a visible text or link node, or of the content.
    std::optional<QRectF> element_rect(const ui_kit::ElementId& id) const;
    const std::vector<AccessibleNode>& nodes() const { return nodes_; }
    QAccessibleInterface* node_interface(std::size_t i);
    // The node of the link reached by Tab while the view has focus, if it is visible.
    std::optional<std::size_t> focused_node() const;
    // What assistive technology asks of a link: opening it as Enter does, and its menu (opened
    // below the link, as the keyboard opens it).
    void press_link(std::size_t link);
    void show_link_menu(std::size_t link);
    // The open context menu, if any.
    QMenu* context_menu() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void schedule_sync();
    void sync();
    void register_actions();
    ViewGeometry current_viewport() const;
    void paint_border();
    void paint_bubble(QPainter& painter);
    bool keyboard_focus_shown() const;
    // Tells assistive technology of the link reached by Tab.
    void announce_focus();
    // Shift+F10 and the menu key: the menu of the link reached by Tab, else the plain one.
    void show_keyboard_menu();
    void open_menu(const ContextMenu& entries, QPoint global);
    template <class F> void with_view(F&& fn);

    ui_kit::Handle<HtmlView> view_;
    ui_kit::Subscription changed_;
    ui_kit::Subscription theme_;
    bool sync_pending_ = false;
    bool syncing_scroll_ = false;
    std::vector<AccessibleNode> nodes_;
    std::map<std::pair<int, std::size_t>, QAccessible::Id> node_ids_;
    // The link whose focus assistive technology was last told of.
    std::optional<std::size_t> announced_link_;
    // Emptied by Qt when the menu goes, also while this widget is being destroyed.
    QPointer<QMenu> menu_;
    // Clicks of one, two and three.
    quint64 last_press_time_ = 0;
    QPointF last_press_at_;
    int clicks_ = 0;
};

} // namespace html_view::view
