/*
 * Shows one HtmlView in a scroll area and carries the user's input back to it. The view holds the
 * state: input handlers and key actions change it through with_view, and painting only reads it. A
 * change of the view or the theme, a resize or a change of focus queues one sync, which hands the
 * view its size, lets it render, and then brings scroll bars, cursor, accessible nodes and picture
 * into line with it. Rectangles from the layout are in document coordinates, and to_viewport takes
 * the scroll offset off them. The visible text blocks and links, kept from the last sync, serve
 * both assistive technology and hit testing.
 */
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <html_view/actions.hpp>
#include <html_view/view/widget.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace html_view::view {

namespace {

// Both the viewport's margins and the pen of paint_border use this. The inset of 1 in paint_border
// is half of it, so the two have to change together.
constexpr int border_width = 2;

QColor qcolor_of(RgbTriple c) {
    return QColor(c.r, c.g, c.b);
}

// Looked up at each call and not kept, so a paint after a theme change uses the new colours.
QColor theme_colour(std::string_view name) {
    return ui_kit::widgets::qcolor(ui_kit::App::current().theme().color(name));
}

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

// The result is built in a second string, so an inserted value is not searched again within the
// same call. With token "{x}" and value "12", "a{x}b" gives "a", then "12", then the tail "b". The
// token must not be empty: the search would then never move on.
void replace_all(std::string& text, std::string_view token, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(token, from)) != std::string::npos;
         from = at + token.size()) {
        out.append(text, from, at - from);
        out.append(value);
    }
    out.append(text, from);
    text = std::move(out);
}

// One text block or link of the visible part, for assistive technology; a link can be
// pressed (opened as Enter opens it) and asked for its menu.
class NodeAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds its own copy of the node as it was when the interface was made. sync() deletes these
    // interfaces when the list of nodes changes, so the copy does not fall behind the layout.
    NodeAccessible(HtmlViewWidget* widget, AccessibleNode node)
        : widget_(widget), node_(std::move(node)) {}

    bool isValid() const override { return !widget_.isNull(); }
    // A node has no QObject of its own; the widget is reached through parent().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override {
        return node_.kind == AccessibleNode::Kind::Link ? QAccessible::Link
                                                        : QAccessible::Paragraph;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.focusable = link();
        s.linked = link();
        // The focused link is optional, and an empty one compares unequal to any index. Without
        // keyboard focus on the widget no link counts as focused, whatever the view remembers.
        if (link() && widget_ && widget_->hasFocus())
            s.focused = widget_->view().read().focused_link() == node_.index;
        return s;
    }
    // Only links offer the action interface, so a text block does not appear as something that can
    // be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface && link())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override {
        if (!link())
            return {};
        return {pressAction(), showMenuAction()};
    }
    void doAction(const QString& name) override {
        // Checked again here because the widget may have gone since the caller got hold of this
        // interface.
        if (!widget_ || !link())
            return;
        if (name == pressAction())
            widget_->press_link(node_.index);
        else if (name == showMenuAction())
            widget_->show_link_menu(node_.index);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (link() && name == pressAction())
            return {QStringLiteral("Return")};
        return {};
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return qstr(node_.name);
        if (t == QAccessible::Description)
            return qstr(node_.description);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // From document to viewport to screen coordinates. The box is rounded outwards to whole
    // pixels, so it covers all of the node: 10.4 to 30.6 becomes 10 to 31.
    QRect rect() const override {
        if (!widget_)
            return {};
        const QRectF r = widget_->to_viewport(node_.rect);
        const QPoint origin = widget_->viewport()->mapToGlobal(QPoint(0, 0));
        return r.toAlignedRect().translated(origin);
    }

private:
    bool link() const { return node_.kind == AccessibleNode::Kind::Link; }

    // Turns null when the widget is destroyed; every method that uses it tests it first.
    QPointer<HtmlViewWidget> widget_;
    AccessibleNode node_;
};

// The document as assistive technology sees it. Its children are the widget's current nodes by
// position, text blocks before links, and their interfaces are made only when asked for.
class ViewAccessible final : public QAccessibleWidget {
public:
    explicit ViewAccessible(HtmlViewWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Document) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return qstr(widget()->view().read().labels().document);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(widget()->nodes().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || std::size_t(index) >= widget()->nodes().size())
            return nullptr;
        return widget()->node_interface(std::size_t(index));
    }
    // Comparing pointers works because node_interface hands out the same interface for a node
    // until the list of nodes changes.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    // The point is in screen coordinates, as is the rect() of each child.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (auto* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    // focused_node gives a position in the list of nodes, which is what node_interface takes, not
    // the link's index in the layout.
    QAccessibleInterface* focusChild() const override {
        if (const auto node = widget()->focused_node())
            return widget()->node_interface(*node);
        return QAccessibleWidget::focusChild();
    }

private:
    // The cast holds because the constructor accepts nothing but an HtmlViewWidget.
    HtmlViewWidget* widget() const { return static_cast<HtmlViewWidget*>(object()); }
};

// Qt asks with the class name from the meta-object, so the string has to match the namespace and
// class exactly; after a rename the view would silently get a plain widget's interface. Null for
// other classes leaves them to the other factories.
QAccessibleInterface* accessible_factory(const QString& key, QObject* object) {
    if (key == QLatin1String("html_view::view::HtmlViewWidget"))
        if (auto* w = qobject_cast<HtmlViewWidget*>(object))
            return new ViewAccessible(w);
    return nullptr;
}

} // namespace

// The link under the pointer goes before the one reached by keyboard. A refused target is reported
// as blocked and its mismatch, if there is one, is not mentioned; without a warning the bubble has
// the address alone.
std::optional<LinkBubble> link_bubble(const HtmlView& view) {
    const auto relevant = view.hovered_link() ? view.hovered_link() : view.focused_link();
    if (!relevant)
        return std::nullopt;
    const auto info = view.link_info(*relevant);
    if (!info)
        return std::nullopt;
    LinkBubble bubble{info->address, std::nullopt};
    const HtmlViewLabels& labels = view.labels();
    if (info->target.kind == links::LinkTarget::Kind::Refused) {
        bubble.warning = labels.link_blocked;
    } else if (info->warning) {
        std::string text = labels.link_mismatch;
        replace_all(text, "{shown}", info->warning->shown);
        replace_all(text, "{actual}", info->warning->actual);
        // Both sides are optional, but `relevant` has a value by now, so an unset armed link does
        // not match. The request to confirm appears only while the armed link is the one shown.
        if (view.armed_link() == relevant)
            text += " \u00B7 " + labels.link_confirm;
        bubble.warning = std::move(text);
    }
    return bubble;
}

// Each node's index is its place in the layout's blocks or links, not in the returned list. Text
// blocks come first and links after them, each in layout order.
std::vector<AccessibleNode> visible_nodes(const HtmlView& view) {
    const float top = view.scroll_y();
    const float bottom = top + view.viewport().height;
    // Touching the edge counts as visible. Scrolled to 100 with a height of 50, the band is 100 to
    // 150: a block from 80 to 100 is in, one from 151 to 160 is out.
    const auto meets = [&](float t, float b) { return b >= top && t <= bottom; };
    std::vector<AccessibleNode> nodes;
    const auto& layout = view.layout();
    for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
        const auto& block = layout.blocks[i];
        if (meets(block.top, block.bottom))
            nodes.push_back({AccessibleNode::Kind::Text,
                             i,
                             {block.left, block.top, block.right, block.bottom},
                             block.text,
                             {}});
    }
    for (std::size_t i = 0; i < layout.links.size(); ++i) {
        const auto& link = layout.links[i];
        // The first box stands for the whole link, here and as the node's rectangle. The test for
        // no boxes has to come first, as front() of an empty list is undefined.
        if (link.rects.empty() || !meets(link.rects.front().top, link.rects.front().bottom))
            continue;
        const auto info = view.link_info(i);
        nodes.push_back({AccessibleNode::Kind::Link, i, link.rects.front(), link.text,
                         info ? info->address : std::string()});
    }
    return nodes;
}

HtmlViewWidget::HtmlViewWidget(ui_kit::Handle<HtmlView> view, QWidget* parent)
    : QAbstractScrollArea(parent), view_(std::move(view)) {
    // A local static is initialised once per process, so the factory is installed with the first
    // view and not again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(&accessible_factory);
        return true;
    }();
    (void)factory;
    setObjectName("html-view-view");
    viewport()->setObjectName("html-view-scroll");
    setFrameShape(QFrame::NoFrame);
    // Leaves a strip around the viewport for the border, which is drawn on the widget itself and
    // so neither scrolls nor covers the document.
    setViewportMargins(border_width, border_width, border_width, border_width);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt sends moves only while a button is down, and hovering over a link would
    // go unnoticed.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport with the document's background, so filling it beforehand
    // would be wasted.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui_kit::widgets::set_key_context(this, key_context);
    register_actions();
    // The callbacks hold `this`, so the observations are kept in members. They only queue a sync,
    // as the notice may come in the middle of an update of the view.
    changed_ = ui_kit::observe(view_, [this] { schedule_sync(); });
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { schedule_sync(); });
    // Queued and not run here, because the widget has not been laid out in its window yet.
    schedule_sync();
}

// Registered interfaces belong to Qt's accessibility cache, not to the widget's children, so they
// have to be removed by their ids.
HtmlViewWidget::~HtmlViewWidget() {
    for (const auto& [key, id] : node_ids_)
        QAccessible::deleteAccessibleInterface(id);
}

// Every change this widget makes to the view goes through here; plain reading uses view_.read().
template <class F> void HtmlViewWidget::with_view(F&& fn) {
    view_.update([&](HtmlView& v, HtmlView::Context& ctx) { fn(v, ctx); });
}

void HtmlViewWidget::register_actions() {
    using ui_kit::Phase;
    using ui_kit::widgets::on_action;
    using Ctx = HtmlView::Context;
    // Wraps a command of the view as a key handler. A command that returns false had no use for
    // the key, which is then passed on to other handlers; one that always returns true keeps the
    // key even when nothing changed.
    const auto consume = [this](auto fn) {
        return [this, fn](const auto&, ui_kit::KeyHandlerContext& keys) {
            bool used = true;
            with_view([&](HtmlView& v, Ctx& ctx) { used = fn(v, ctx); });
            if (!used)
                keys.propagate();
        };
    };
    on_action<Copy>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                        v.copy(c);
                        return true;
                    }));
    on_action<SelectAll>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                             v.select_all(c);
                             return true;
                         }));
    // The view's own answer decides: when it has no link to move to and says so, the key stays
    // available to others.
    on_action<NextLink>(this, Phase::Bubble,
                        consume([](HtmlView& v, Ctx& c) { return v.next_link(c); }));
    on_action<PreviousLink>(this, Phase::Bubble,
                            consume([](HtmlView& v, Ctx& c) { return v.previous_link(c); }));
    on_action<ActivateLink>(this, Phase::Bubble,
                            consume([](HtmlView& v, Ctx& c) { return v.activate_focused(c); }));
    on_action<Cancel>(this, Phase::Bubble,
                      consume([](HtmlView& v, Ctx& c) { return v.cancel(c); }));
    on_action<LineUp>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                          v.scroll_by(c, -line_step);
                          return true;
                      }));
    on_action<LineDown>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                            v.scroll_by(c, line_step);
                            return true;
                        }));
    on_action<PageUp>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                          v.page(c, -1);
                          return true;
                      }));
    on_action<PageDown>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                            v.page(c, 1);
                            return true;
                        }));
    on_action<ScrollHome>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                              v.scroll_home(c);
                              return true;
                          }));
    on_action<ScrollEnd>(this, Phase::Bubble, consume([](HtmlView& v, Ctx& c) {
                             v.scroll_end(c);
                             return true;
                         }));
}

// However many changes come before the event loop runs, they end in one sync. The queued call has
// this widget as its context, so Qt drops it if the widget is destroyed first.
void HtmlViewWidget::schedule_sync() {
    if (sync_pending_)
        return;
    sync_pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { sync(); }, Qt::QueuedConnection);
}

// Sizes are in device-independent pixels, with the factor to device pixels in `scale`. The
// window's size is that of the top-level window, not of this widget.
ViewGeometry HtmlViewWidget::current_viewport() const {
    ViewGeometry vp;
    vp.width = float(viewport()->width());
    vp.height = float(viewport()->height());
    vp.scale = float(devicePixelRatioF());
    vp.window_width = float(window()->width());
    vp.window_height = float(window()->height());
    return vp;
}

void HtmlViewWidget::sync() {
    // Cleared before any work, so that a change made during this sync, by the view's own update
    // too, can queue the next one.
    sync_pending_ = false;
    // The viewport goes first, so that render works with the current size. Everything below reads
    // the view as this leaves it.
    with_view([&](HtmlView& v, HtmlView::Context& ctx) {
        v.set_viewport(ctx, current_viewport());
        v.render(ctx);
    });
    const HtmlView& v = view_.read();
    {
        // The scroll area follows the ranges itself (showing or hiding the bars); only the
        // value changes that this sync makes must not come back as the user's scrolling.
        syncing_scroll_ = true;
        // Taken before the ranges change. If a bar then appears or goes, the viewport is resized
        // and resizeEvent queues another sync with the new size.
        const int vh = viewport()->height();
        const int vw = viewport()->width();
        // Rounded up so that the last fraction of a pixel can be reached: a largest offset of
        // 100.3 gives a range up to 101.
        verticalScrollBar()->setRange(0, int(std::ceil(v.largest_offset())));
        verticalScrollBar()->setPageStep(std::max(1, vh));
        verticalScrollBar()->setSingleStep(int(line_step));
        verticalScrollBar()->setValue(int(std::lround(v.scroll_y())));
        horizontalScrollBar()->setRange(0, int(std::ceil(v.largest_offset_x())));
        horizontalScrollBar()->setPageStep(std::max(1, vw));
        horizontalScrollBar()->setSingleStep(int(line_step));
        horizontalScrollBar()->setValue(int(std::lround(v.scroll_x())));
        syncing_scroll_ = false;
    }
    // A link's hand goes before the text cursor. A press in progress keeps the text cursor even
    // where the pointer is not over text, as when a selection is dragged past a line's end.
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (v.hovered_link())
        cursor = Qt::PointingHandCursor;
    else if (v.over_text() || v.press_record())
        cursor = Qt::IBeamCursor;
    if (viewport()->cursor().shape() != cursor)
        viewport()->setCursor(cursor);

    auto nodes = visible_nodes(v);
    // Node rectangles are in document coordinates, so scrolling that shows the same blocks and
    // links leaves the list equal and the interfaces alive.
    if (nodes != nodes_) {
        // The interfaces carry copies of the old nodes, and the ids are found by kind and index
        // only. If they stayed, a new node with the same index would be given the old text and
        // rectangle.
        for (const auto& [key, id] : node_ids_)
            QAccessible::deleteAccessibleInterface(id);
        node_ids_.clear();
        nodes_ = std::move(nodes);
    }
    // Has to follow the new list of nodes, in which it looks for the focused link.
    announce_focus();
    viewport()->update();
    // The viewport and the widget paint separately; this call is for the border.
    update();
}

// Gives a position in nodes_. Nothing comes back for a focused link that is scrolled out of view,
// since it has no node then.
std::optional<std::size_t> HtmlViewWidget::focused_node() const {
    const auto link = view_.read().focused_link();
    if (!link || !hasFocus())
        return std::nullopt;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].kind == AccessibleNode::Kind::Link && nodes_[i].index == *link)
            return i;
    return std::nullopt;
}

void HtmlViewWidget::announce_focus() {
    // Losing the focus counts as having no link. That clears announced_link_ below, so the same
    // link is told again when the focus returns.
    const auto link = hasFocus() ? view_.read().focused_link() : std::nullopt;
    if (link == announced_link_)
        return;
    // A link is told of once, when its node is there (Tab brings it into view); scrolling it
    // away and back tells nothing new.
    const auto node = focused_node();
    // Returns without recording the link, so a later sync tries again. If link 5 is focused while
    // out of view, nothing is sent; once it has scrolled in, its node is found, 5 is recorded and
    // the event goes out.
    if (link && !node)
        return;
    announced_link_ = link;
    if (!node)
        return;
    QAccessibleEvent event(node_interface(*node), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void HtmlViewWidget::press_link(std::size_t link) {
    with_view([&](HtmlView& v, HtmlView::Context& ctx) { v.activate_link(ctx, link); });
}

void HtmlViewWidget::show_link_menu(std::size_t link) {
    const HtmlView& v = view_.read();
    // The index may come from an accessible node made for an earlier layout, so it is checked
    // against the current one.
    if (link >= v.layout().links.size() || v.layout().links[link].rects.empty())
        return;
    // Just below the link's first box, from its start edge, kept inside the viewport.
    const QRectF box = to_viewport(v.layout().links[link].rects.front());
    const QRect inside = viewport()->rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Rounded away from the link's box, then clamped. Left to right, a box starting at 12.7 and
    // ending below at 40.2 gives the point 12, 41; one starting at -30 gives 0 across.
    const QPoint at(std::clamp(int(rtl ? std::ceil(box.right()) : std::floor(box.left())),
                               inside.left(), inside.right()),
                    std::clamp(int(std::ceil(box.bottom())), inside.top(), inside.bottom()));
    open_menu(v.context_menu_of_link(link), viewport()->mapToGlobal(at));
}

void HtmlViewWidget::show_keyboard_menu() {
    const HtmlView& v = view_.read();
    if (const auto link = v.focused_link();
        link && *link < v.layout().links.size() && !v.layout().links[*link].rects.empty()) {
        show_link_menu(*link);
        return;
    }
    // No link reached by Tab: the plain entries, in the middle.
    const QPoint at = viewport()->rect().center();
    // An empty hit has neither link nor picture to offer.
    open_menu(v.context_menu_hit({}), viewport()->mapToGlobal(at));
}

// Makes the interface at the first request and finds it by its id afterwards. The kind is part of
// the key because text block 3 and link 3 share an index. Once registered, the interface is owned
// by Qt's cache and must be removed through its id, not deleted directly. A position out of range
// throws.
QAccessibleInterface* HtmlViewWidget::node_interface(std::size_t i) {
    const auto& node = nodes_.at(i);
    const std::pair<int, std::size_t> key{int(node.kind), node.index};
    if (auto it = node_ids_.find(key); it != node_ids_.end())
        return QAccessible::accessibleInterface(it->second);
    auto* iface = new NodeAccessible(this, node);
    node_ids_[key] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

QMenu* HtmlViewWidget::context_menu() const {
    return menu_;
}

// Only the position depends on the scroll offset: a top of 500 scrolled by 480 lands at 20, the
// size unchanged.
QRectF HtmlViewWidget::to_viewport(const extract::Rect& rect) const {
    const HtmlView& v = view_.read();
    return QRectF(rect.left - v.scroll_x(), rect.top - v.scroll_y(), rect.right - rect.left,
                  rect.bottom - rect.top);
}

// Takes viewport coordinates and knows only the nodes of the last sync; a point on none of them
// belongs to the content as a whole.
ui_kit::ElementId HtmlViewWidget::hit_test(QPointF at) const {
    // Links lie over the text they belong to: they are asked first.
    for (const auto kind : {AccessibleNode::Kind::Link, AccessibleNode::Kind::Text})
        for (const auto& node : nodes_)
            if (node.kind == kind && to_viewport(node.rect).contains(at))
                return ui_kit::ElementId(kind == AccessibleNode::Kind::Link ? "html-view-link"
                                                                            : "html-view-text",
                                         node.index);
    return ui_kit::ElementId("html-view-content");
}

// The way back from hit_test, so the names and indices must be built alike in both. A block or
// link that is not visible has no rectangle here.
std::optional<QRectF> HtmlViewWidget::element_rect(const ui_kit::ElementId& id) const {
    const HtmlView& v = view_.read();
    if (id == ui_kit::ElementId("html-view-content"))
        return QRectF(-v.scroll_x(), -v.scroll_y(), v.content_width(), v.content_height());
    for (const auto& node : nodes_) {
        const char* name =
            node.kind == AccessibleNode::Kind::Link ? "html-view-link" : "html-view-text";
        if (id == ui_kit::ElementId(name, node.index))
            return to_viewport(node.rect);
    }
    return std::nullopt;
}

bool HtmlViewWidget::keyboard_focus_shown() const {
    if (!hasFocus())
        return false;
    const ui_kit::widgets::Root* root =
        ui_kit::widgets::Root::of(const_cast<HtmlViewWidget*>(this));
    // A widget outside any Root cannot tell how the last input came, and then shows its focus.
    return root == nullptr || root->last_input_keyboard();
}

bool HtmlViewWidget::event(QEvent* event) {
    // Qt sends the widget's own paint event here, while the viewport's arrives in paintEvent.
    // Returning early keeps the base class from drawing its frame as well.
    if (event->type() == QEvent::Paint) {
        paint_border();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void HtmlViewWidget::paint_border() {
    QPainter painter(this);
    // Without keyboard focus the border takes the document's background and blends in, so showing
    // the ring does not move the content.
    const QColor colour =
        keyboard_focus_shown() ? theme_colour("ring") : qcolor_of(view_.read().colors().background);
    QPen pen(colour, border_width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the line: inset by 1 and 2 wide, it covers exactly the outer two
    // pixels, 0 to 2, and nothing of the viewport.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void HtmlViewWidget::paintEvent(QPaintEvent*) {
    const HtmlView& v = view_.read();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), qcolor_of(v.colors().background));
    painter.save();
    // From here to restore() everything is drawn in document coordinates.
    painter.translate(-v.scroll_x(), -v.scroll_y());
    if (const auto& size = v.document_size()) {
        const float s = size->scale;
        for (const auto& [index, image] : v.strips()) {
            // Strips are counted in device pixel rows, and dividing by the scale gives document
            // coordinates. At scale 2, rows 512 to 1024 are drawn from 256 to 512.
            const auto [first, end] = strip_rows(index, size->height);
            painter.drawImage(QRectF(0, first / s, size->width / s, (end - first) / s), image);
        }
    }
    const float band_top = v.scroll_y();
    const float band_bottom = band_top + float(viewport()->height());
    // Equal ends mean that nothing is selected. The band limits the rectangles to the visible
    // part, so a selection over a long document costs no more than what is seen.
    if (const auto& sel = v.selection(); sel && sel->anchor != sel->focus) {
        QColor fill = theme_colour("selection.background");
        // Replaces the theme colour's own alpha, as the selection is painted over finished strips
        // and the text has to show through.
        fill.setAlphaF(0.35F);
        for (const auto& r : textmap::selection_rects(v.layout(), *sel, band_top, band_bottom))
            painter.fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), fill);
    }
    // The index is checked because the layout may have changed since the link was focused.
    if (const auto focused = v.focused_link(); focused && *focused < v.layout().links.size()) {
        QPen ring(theme_colour("ring"), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        const double radius = ui_kit::widgets::Metrics::px(0.125);
        // Each box of the link gets a ring of its own, inset by 1 so that the pen of 2 stays
        // inside the box.
        for (const auto& r : v.layout().links[*focused].rects)
            if (r.bottom >= band_top && r.top <= band_bottom)
                painter.drawRoundedRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top)
                                            .adjusted(1, 1, -1, -1),
                                        radius, radius);
    }
    // The bubble is placed in viewport coordinates and must not scroll with the document, so the
    // offset is taken off first.
    painter.restore();
    paint_bubble(painter);
}

void HtmlViewWidget::paint_bubble(QPainter& painter) {
    const auto bubble = link_bubble(view_.read());
    if (!bubble)
        return;
    using ui_kit::widgets::Metrics;
    QFont font = this->font();
    // Kept at 1 or more, as Qt refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(Metrics::px(0.75)))));
    const QFontMetricsF metrics(font);
    const double pad_v = Metrics::px(0.25);
    const double pad_h = Metrics::px(0.5);
    // Padding on both sides and a border of 1 on each are taken off. With a viewport of 400 and a
    // padding of 8, the text may take 382; a longer address is cut at its end with an ellipsis.
    const double max_text = std::max(0.0, viewport()->width() - 2 * pad_h - 2);
    const QString first = metrics.elidedText(qstr(bubble->address), Qt::ElideRight, max_text);
    const QString second =
        bubble->warning ? metrics.elidedText(qstr(*bubble->warning), Qt::ElideRight, max_text)
                        : QString();
    const double text_width = std::max(metrics.horizontalAdvance(first),
                                       bubble->warning ? metrics.horizontalAdvance(second) : 0.0);
    const int lines = bubble->warning ? 2 : 1;
    const double width = std::min(double(viewport()->width()), text_width + 2 * pad_h + 2);
    const double height = lines * metrics.height() + 2 * pad_v + 2;
    // At the bottom corner where lines start, rounded only at its top end corner.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? viewport()->width() - width : 0, viewport()->height() - height, width,
                     height);
    const double radius = Metrics::px(0.375);

    QPainterPath path;
    if (rtl) {
        path.moveTo(box.bottomRight());
        path.lineTo(box.topRight());
        path.lineTo(box.left() + radius, box.top());
        // The box's corner is the control point, which bends the line into a rounded corner from
        // one side to the other.
        path.quadTo(box.topLeft(), QPointF(box.left(), box.top() + radius));
        path.lineTo(box.bottomLeft());
    } else {
        path.moveTo(box.bottomLeft());
        path.lineTo(box.topLeft());
        path.lineTo(box.right() - radius, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
        path.lineTo(box.bottomRight());
    }
    path.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(theme_colour("border"), 1));
    painter.setBrush(theme_colour("popover.background"));
    // A pen 1 wide is centred on its path. Half a pixel to the right and up puts the left and
    // bottom lines in the middle of the viewport's outermost pixels and not half outside.
    painter.drawPath(path.translated(0.5, -0.5));
    painter.setFont(font);
    painter.setPen(theme_colour("popover.foreground"));
    const double x = box.left() + 1 + pad_h;
    // Text is drawn from its baseline, so the ascent is added to the top of the line.
    double y = box.top() + 1 + pad_v + metrics.ascent();
    painter.drawText(QPointF(x, y), first);
    if (bubble->warning) {
        y += metrics.height();
        painter.setPen(theme_colour("danger.background"));
        painter.drawText(QPointF(x, y), second);
    }
}

void HtmlViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    schedule_sync();
}

// The base class is not called, so no pixels are moved here; the view's new offset leads to a
// sync, which repaints.
void HtmlViewWidget::scrollContentsBy(int dx, int dy) {
    // The value was set by sync() from the view. Sending it back would replace the view's
    // fractional offset with the bar's whole number.
    if (syncing_scroll_)
        return;
    // An axis that did not move keeps the view's exact offset: at 10.4 across with the bar at 10,
    // scrolling down leaves 10.4.
    const float x = dx != 0 ? float(horizontalScrollBar()->value()) : view_.read().scroll_x();
    const float y = dy != 0 ? float(verticalScrollBar()->value()) : view_.read().scroll_y();
    with_view([&](HtmlView& v, HtmlView::Context& ctx) { v.scroll_to(ctx, x, y); });
}

void HtmlViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    const quint64 time = event->timestamp();
    const bool near = (at - last_press_at_).manhattanLength() <= QApplication::startDragDistance();
    // Each press is compared with the one before it, in time and in place. Three quick presses on
    // one spot count 1, 2, 3; a pause or a larger move starts at 1 again. A count of zero means
    // there is no earlier press to compare with.
    clicks_ = clicks_ > 0 && near &&
                      time - last_press_time_ <= quint64(QApplication::doubleClickInterval())
                  ? clicks_ + 1
                  : 1;
    last_press_time_ = time;
    last_press_at_ = at;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    with_view([&](HtmlView& v, HtmlView::Context& ctx) {
        v.press(ctx, {float(at.x()), float(at.y())}, clicks_, shift);
    });
}

void HtmlViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press before it was counted already.
    event->accept();
}

void HtmlViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // Tells a drag with the button down from plain hovering; the view gets both through the same
    // call.
    const bool held = event->buttons().testFlag(Qt::LeftButton);
    with_view([&](HtmlView& v, HtmlView::Context& ctx) {
        v.pointer_moved(ctx, {float(at.x()), float(at.y())}, held);
    });
}

void HtmlViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPointF at = event->position();
    with_view([&](HtmlView& v, HtmlView::Context& ctx) {
        v.release(ctx, {float(at.x()), float(at.y())});
    });
}

bool HtmlViewWidget::viewportEvent(QEvent* event) {
    // The scroll area does not pass the viewport's leave on.
    if (event->type() == QEvent::Leave)
        with_view([](HtmlView& v, HtmlView::Context& ctx) { v.pointer_left(ctx); });
    // The event still goes to the base class, as the view only takes note of the pointer leaving.
    return QAbstractScrollArea::viewportEvent(event);
}

void HtmlViewWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The sync redraws the border and tells assistive technology of the focused link.
    schedule_sync();
}

void HtmlViewWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    schedule_sync();
}

void HtmlViewWidget::keyPressEvent(QKeyEvent* event) {
    // The keypad flag says only where the key sits, so it is ignored when the modifiers are
    // compared.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
        (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)) {
        event->accept();
        show_keyboard_menu();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HtmlViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // Not asked for with the mouse, so the event's position says nothing about what is meant; the
    // menu goes to the focused link or the middle.
    if (event->reason() != QContextMenuEvent::Mouse) {
        show_keyboard_menu();
        return;
    }
    const QPoint at = event->pos();
    open_menu(view_.read().context_menu_at({float(at.x()), float(at.y())}), event->globalPos());
}

void HtmlViewWidget::open_menu(const ContextMenu& entries, QPoint global) {
    const HtmlView& v = view_.read();
    const HtmlViewLabels& labels = v.labels();
    if (menu_ != nullptr)
        menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName("html-view-menu");
    // The menu is deleted when it closes, so each opening builds a new one from the current
    // entries and labels.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<HtmlViewWidget> self(this);
    const auto add = [&](const std::string& label, bool enabled, auto command) {
        QAction* action = menu->addAction(qstr(label));
        action->setEnabled(enabled);
        // popup() below returns at once and the action fires later, so the handler keeps copies of
        // the command and the guarded pointer, and reaches the view afresh through with_view.
        QObject::connect(action, &QAction::triggered, this, [self, command] {
            if (self)
                self->with_view(command);
        });
    };
    using Ctx = HtmlView::Context;
    if (const auto link = entries.link) {
        add(labels.open_link, true,
            [l = *link](HtmlView& view, Ctx& ctx) { view.open_link_from_menu(ctx, l); });
        add(labels.copy_link, true,
            [l = *link](HtmlView& view, Ctx& ctx) { view.copy_link(ctx, l); });
        menu->addSeparator();
    }
    if (const auto picture = entries.picture) {
        add(labels.save_image, true,
            [p = *picture](HtmlView& view, Ctx& ctx) { view.save_image(ctx, p); });
        menu->addSeparator();
    }
    // Copy and select all are listed in every menu and only greyed out when there is nothing to
    // copy or select; the entries for a link or picture are left out when there is none.
    add(labels.copy, entries.has_selection, [](HtmlView& view, Ctx& ctx) { view.copy(ctx); });
    add(labels.select_all, entries.has_text,
        [](HtmlView& view, Ctx& ctx) { view.select_all(ctx); });
    menu_ = menu;
    menu->popup(global);
}

} // namespace html_view::view
