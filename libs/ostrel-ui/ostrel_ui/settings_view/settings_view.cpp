/*
 * Shows one settings section at a time: a column of section entries beside a scrolling pane with
 * the shown section's title, rows and extra elements. A `SettingsView` value goes through `render`
 * into a retained widget, whose `apply` picks the shown section and fits the existing entries and
 * rows to the value. Clicks and the up and down keys end in `select`, which only reports a key;
 * the highlight moves when the owner applies a value with the new selection. Control widgets
 * belong to no row: `placed_` tracks them, and they are moved to a hidden holder before a row
 * around them is dropped. Two dynamic properties tell the accessibility classes which part a
 * widget is and whether it is shown, so they must be set before accessibility is notified.
 */
#include "ostrel_ui/settings_view/settings_view.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ui_kit/dispatcher.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::settings_view {
namespace {

namespace kit = ui_kit::widgets;
using detail::bare;
using detail::drop;
using detail::px;
using detail::qstring;
using detail::sized;

// Names the part a widget plays: "view", "nav", "entry", "panel", "heading" or "group".
// `settings_interface` chooses the accessible class by it, and `view_of` and `part_of` search by
// it, so a changed string must change in those places too.
constexpr const char* kPanelProperty = "ostrel_settings_panel";
// True on the selected entry, and on the content pane while a section is shown. `apply_entries`
// and `apply_section` write it at each apply; the accessible classes read it live.
constexpr const char* kShownProperty = "ostrel_settings_shown";

// Plain text at the start edge of the layout; a QLabel would align by the text's own direction.
class StartLabel final : public QLabel {
public:
    // Aligns once here because LayoutDirectionChange arrives only when the direction changes
    // later.
    explicit StartLabel(QWidget* parent) : QLabel(parent) { align(); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            align();
        QLabel::changeEvent(event);
    }

private:
    void align() {
        Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        // AlignAbsolute stops Qt from mirroring the side chosen above; without it, AlignRight
        // would be turned back to the left in a right-to-left layout.
        setAlignment(start | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
};

QLabel* text_label(QWidget* parent, const char* id) {
    QLabel* label = new StartLabel(parent);
    label->setObjectName(id);
    // QLabel's default format guesses, and would render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // From a zero basis: a long text wraps instead of widening its column.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    return label;
}

// Stores the colour as it is now in the label's palette, so a theme change reaches the label only
// when this is called again, as the `recolor` methods do.
void color_label(QLabel* label, const char* name) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    label->setPalette(palette);
}

// Only an absent text hides the label; an empty string that is present leaves it visible.
void set_text(QLabel* label, const std::optional<std::string>& text) {
    label->setText(qstring(text.value_or(std::string())));
    label->setVisible(text.has_value());
}

// The controls of a section's rows in order, then its extra elements.
std::vector<QWidget*> handed_in(const SettingsSection& section) {
    // Null pointers are skipped, which covers rows without a control and widgets deleted since the
    // value was built. A widget named twice is listed twice.
    std::vector<QWidget*> out;
    for (const SettingsRow& row : section.rows)
        if (const auto* labelled = std::get_if<SettingsRow::Labelled>(&row.content))
            if (labelled->control)
                out.push_back(labelled->control.data());
    for (const auto& element : section.extra)
        if (element)
            out.push_back(element.data());
    return out;
}

// Puts `widget` and the widgets inside it right after `previous` in the Tab order, keeping their
// own order; returns the last of them. Qt appends a reparented widget to the window's chain.
QWidget* chain_after(QWidget* previous, QWidget* widget) {
    // The members are collected before the first setTabOrder call, since that call rewrites the
    // chain walked here. The chain is a ring, so the walk ends on coming back to `widget`.
    std::vector<QWidget*> part{widget};
    for (QWidget* w = widget->nextInFocusChain(); w && w != widget; w = w->nextInFocusChain())
        if (widget->isAncestorOf(w))
            part.push_back(w);
    // For a box without focus that holds an edit and a button, the order becomes previous, edit,
    // button, and the button is returned. If nothing inside takes focus, `previous` comes back
    // unchanged and the next call continues from it.
    for (QWidget* w : part)
        // setTabOrder leaves widgets without focus alone.
        if (w->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    return previous;
}

// A text and, under it, an optional muted description: the two lines of rows and headings.
class TextPair : public QWidget {
public:
    using QWidget::QWidget;

    void recolor() {
        color_label(text_, "foreground");
        color_label(description_, "muted.foreground");
    }

protected:
    // Subclasses call this in their constructor, before `set_texts` or `recolor` can use the
    // labels. `lines` must already be set on a widget, because the labels take that widget as
    // their parent.
    void make_texts(QBoxLayout* lines, const char* text_id, const char* description_id) {
        QWidget* parent = lines->parentWidget();
        text_ = text_label(parent, text_id);
        description_ = text_label(parent, description_id);
        lines->addWidget(text_);
        lines->addWidget(description_);
    }
    // Both fonts start from this widget's current font, so a change of that font reaches the
    // labels at the next call.
    void set_texts(double rem, int weight, const std::string& text,
                   const std::optional<std::string>& description) {
        text_->setFont(sized(font(), rem, weight));
        description_->setFont(sized(font(), 0.75));
        text_->setText(qstring(text));
        set_text(description_, description);
        recolor();
    }

private:
    QLabel* text_ = nullptr;
    QLabel* description_ = nullptr;
};

} // namespace

// The entry column: its entries stacked from the top and a 1 px line at its end edge.
class SettingsViewWidget::Navigation final : public QWidget {
public:
    explicit Navigation(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The end edge is the right one in a left-to-right layout: at a width of 200 the line is
        // drawn at x = 199, and at x = 0 when the layout is mirrored.
        int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
        p.fillRect(QRect(x, 0, 1, height()), kit::theme_color("border"));
    }
};

// One section in the entry column: icon and title, filled when selected or under the pointer,
// the selected one marked by a bar at its start edge, ringed after keyboard input.
class SettingsViewWidget::Entry final : public QWidget {
public:
    Entry(SettingsViewWidget* view, QWidget* parent) : QWidget(parent), view_(view) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(px(kEntryHeight));
    }

    // Entries are reused by position, so the index and object name are refreshed on each call,
    // while the repaint and the accessible name wait for a change in title, icon or selection.
    void set(std::size_t index, const SettingsSection& section, bool selected) {
        index_ = index;
        setObjectName(qstring(ui_kit::ElementId("settings-section", index).str()));
        QString title = qstring(section.title);
        if (title != title_ || section.icon != icon_ || selected != selected_) {
            bool was_selected = selected_;
            title_ = title;
            icon_ = section.icon;
            selected_ = selected;
            setAccessibleName(title_);
            update();
            if (was_selected != selected) {
                // The event says which state changed, not its new value. The listener reads that
                // from `EntryAccessible::state`, which looks at the shown property, so the
                // property has to be set before this method is called.
                QAccessible::State changed;
                changed.selected = true;
                QAccessibleStateChangeEvent event(this, changed);
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    // No width is asked for: the fixed width of the column decides, and long titles are elided
    // when painted.
    QSize sizeHint() const override { return {0, px(kEntryHeight)}; }
    QSize minimumSizeHint() const override { return {0, px(kEntryHeight)}; }

    QFont title_font() const { return sized(font(), 0.875, selected_ ? 600 : 400); }
    // The room the title is drawn in.
    QRectF title_box() const {
        // With `scaled` returning its argument, `pad` is 12 and `lead` is 12 + 16 + 8 = 36. An
        // entry 200 wide then draws its title from 36 to 188, or from 12 to 164 when mirrored.
        double pad = kit::Metrics::scaled(12);
        double lead = pad + kit::Metrics::scaled(16) + kit::Metrics::scaled(8);
        QRectF box(0, 0, width(), height());
        if (layoutDirection() == Qt::RightToLeft)
            return box.adjusted(pad, 0, -lead, 0);
        return box.adjusted(lead, 0, -pad, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF box(rect());
        double radius = kit::Metrics::px(0.375);
        QPainterPath frame;
        frame.addRoundedRect(box, radius, radius);
        // Selection wins over hover, so the pointer does not change the fill of the selected
        // entry.
        if (selected_)
            p.fillPath(frame, kit::theme_color("list.active.background"));
        else if (hovered_)
            p.fillPath(frame, kit::theme_color("list.hover.background"));
        if (selected_) {
            double bar = kit::Metrics::scaled(3), inset = kit::Metrics::scaled(8);
            // The radius is capped at half the bar's width, 1.5 for a bar of 3, so the two rounded
            // sides meet without overlapping.
            double r = std::min(kit::Metrics::px(0.25), bar / 2);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::theme_color("primary.background"));
            p.drawRoundedRect(QRectF(rtl ? width() - bar : 0, inset, bar, height() - 2 * inset), r,
                              r);
        }
        kit::Root* root = kit::Root::of(this);
        if (hasFocus() && root && root->last_input_keyboard()) {
            p.setPen(QPen(kit::theme_color("primary.background"), 2));
            p.setBrush(Qt::NoBrush);
            // A 2 px pen is centred on its path, so moving the path in by 1 keeps the whole stroke
            // inside the widget, where it is not clipped. The radius shrinks by the same 1 to stay
            // parallel to the frame, but not below 0.
            QRectF ring = box.adjusted(1, 1, -1, -1);
            p.drawRoundedRect(ring, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
        }

        double pad = kit::Metrics::scaled(12), size = kit::Metrics::scaled(16);
        // Mirrors the place left free by `title_box`: at a width of 200 and unscaled sizes, the
        // mirrored icon spans 172 to 188, 8 away from the title's end at 164.
        double x = rtl ? width() - pad - size : pad;
        QRectF icon_box(x, (height() - size) / 2, size, size);
        QPixmap pixmap =
            kit::Icons::pixmap(icons::asset_str(icon_), size, kit::theme_color("muted.foreground"),
                               kit::Icons::ratio_of(p));
        // The source is the pixmap's whole pixel rectangle, so the icon fills `icon_box` whatever
        // resolution the pixmap was made at.
        if (!pixmap.isNull())
            p.drawPixmap(icon_box, pixmap, QRectF(pixmap.rect()));

        QFont f = title_font();
        p.setFont(f);
        p.setPen(kit::theme_color("foreground"));
        QRectF text = title_box();
        QString shown = QFontMetricsF(f).elidedText(title_, Qt::ElideRight, text.width());
        Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(text, int(start | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        update();
        QWidget::leaveEvent(event);
    }
    // The focus ring depends on hasFocus(), so both focus events ask for a repaint.
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    // Only a release inside the entry counts, so dragging off before letting go cancels the click.
    // Nothing of the entry may be used after `select`: the owner's handler can apply a value with
    // fewer sections, which drops this entry.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            view_->select(index_);
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    SettingsViewWidget* view_;
    // The position in the last applied value; `select` looks up the section's key with it.
    std::size_t index_ = 0;
    QString title_;
    icons::AppIcon icon_ = icons::AppIcon::Settings;
    bool selected_ = false;
    bool hovered_ = false;
};

// A labelled row: the label column takes what the control leaves; a line at the bottom.
class SettingsViewWidget::Row final : public TextPair {
public:
    Row(SettingsViewWidget* view, QWidget* parent) : TextPair(parent), view_(view) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumHeight(px(52));
        auto* layout = bare(new QHBoxLayout(this), px(16));
        // The extra pixel at the bottom keeps the text and the control clear of the line painted
        // there.
        layout->setContentsMargins(0, px(8), 0, px(8) + 1);
        auto* text = new QWidget(this);
        text->setObjectName("settings-row-text");
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setMinimumWidth(0);
        make_texts(bare(new QVBoxLayout(text), 0), "settings-row-label",
                   "settings-row-description");
        layout->addWidget(text, 1, Qt::AlignVCenter);
    }

    void set(std::size_t index, const SettingsRow::Labelled& row) {
        setObjectName(qstring(ui_kit::ElementId("settings-row", index).str()));
        set_texts(0.875, 400, row.label, row.description);

        QWidget* control = row.control.data();
        if (!control) {
            if (box_) {
                // The box may still hold a control that the new value places in another row. It
                // has to leave before the box is dropped, because Qt deletes children with their
                // parent.
                view_->rescue(box_);
                drop(box_);
                box_ = nullptr;
            }
            return;
        }
        if (!box_) {
            box_ = new QWidget(this);
            box_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // Set before the accessible name below, because setting that name can make Qt create
            // the box's accessible interface, and Qt keeps the first one it gets.
            box_->setProperty(kPanelProperty, QStringLiteral("group"));
            bare(new QHBoxLayout(box_), 0);
            static_cast<QHBoxLayout*>(layout())->addWidget(box_, 0, Qt::AlignVCenter);
        }
        box_->setObjectName(qstring(ui_kit::ElementId("settings-row-control", index).str()));
        box_->setAccessibleName(qstring(row.label));
        // A control already in its box is left alone, so it keeps its focus and its own
        // visibility. A moved one needs the explicit show(), since `keep` and `rescue` hide what
        // they park and an explicitly hidden widget does not reappear with its new parent.
        if (control->parentWidget() != box_) {
            box_->layout()->addWidget(control);
            control->show();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), kit::theme_color("border"));
    }

private:
    SettingsViewWidget* view_;
    QWidget* box_ = nullptr;
};

// A heading inside a section: a larger semibold title and an optional muted description.
class SettingsViewWidget::Heading final : public TextPair {
public:
    explicit Heading(QWidget* parent) : TextPair(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setProperty(kPanelProperty, QStringLiteral("heading"));
        auto* layout = bare(new QVBoxLayout(this), px(4));
        layout->setContentsMargins(0, px(24), 0, px(4));
        make_texts(layout, "settings-heading-title", "settings-heading-description");
    }

    void set(std::size_t index, const SettingsRow::Heading& heading) {
        setObjectName(qstring(ui_kit::ElementId("settings-heading", index).str()));
        setAccessibleName(qstring(heading.title));
        set_texts(1.125, 600, heading.title, heading.description);
    }
};

namespace {

// The view, its shown entry and its content pane, found from any of them.
QWidget* view_of(QWidget* widget) {
    // Stops at the nearest enclosing view and gives null when there is none; `part_of` accepts
    // that null, so the two can be nested without a check between them.
    while (widget && widget->property(kPanelProperty).toString() != QLatin1String("view"))
        widget = widget->parentWidget();
    return widget;
}

QWidget* part_of(QWidget* view, QLatin1String kind, bool shown_only) {
    if (!view)
        return nullptr;
    // Searches the whole subtree, not just direct children, and the first match wins.
    for (QWidget* child : view->findChildren<QWidget*>())
        if (child->property(kPanelProperty).toString() == kind &&
            (!shown_only || child->property(kShownProperty).toBool()))
            return child;
    return nullptr;
}

QWidget* shown_panel(QWidget* view) {
    return part_of(view, QLatin1String("panel"), true);
}

QWidget* shown_entry(QWidget* view) {
    return part_of(view, QLatin1String("entry"), true);
}

// Qt gives a plain widget no role of its own.
class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    // Qt keeps an accessible interface for the life of its widget, so the pane's role is worked
    // out at each call rather than fixed when the interface is made.
    QAccessible::Role role() const override {
        // The content pane is a tab panel only while it shows a section.
        if (is_panel())
            return widget()->property(kShownProperty).toBool() ? QAccessible::PropertyPage
                                                               : QAccessible::Pane;
        return QAccessibleWidget::role();
    }
    // A shown section's panel lies inside its tab, in the tab list.
    QAccessibleInterface* parent() const override {
        // This must agree with `EntryAccessible::child` and `ViewAccessible::children`: the pane
        // is left out of the view's children and added to the shown entry's, so walking up from it
        // has to lead to that same entry.
        if (is_panel() && widget()->property(kShownProperty).toBool())
            if (QWidget* entry = shown_entry(view_of(widget())))
                return QAccessible::queryAccessibleInterface(entry);
        return QAccessibleWidget::parent();
    }

private:
    bool is_panel() const {
        return widget()->property(kPanelProperty).toString() == QLatin1String("panel");
    }
};

// The view's own children, without the panel of a shown section, which lies inside its tab.
class ViewAccessible final : public QAccessibleWidget {
public:
    explicit ViewAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Client) {}
    // Count, lookup and search use the same filtered list, so their indexes agree. If the base
    // class lists the column and then the pane, and a section is shown, the count is 1, child(1)
    // is null and the index of the pane is -1.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        auto all = children();
        return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto all = children();
        auto it = std::find(all.begin(), all.end(), child);
        return it == all.end() ? -1 : int(it - all.begin());
    }

private:
    std::vector<QAccessibleInterface*> children() const {
        std::vector<QAccessibleInterface*> out;
        QWidget* panel = shown_panel(widget());
        // The calls name the base class on purpose: the plain `childCount` and `child` are
        // overridden to call this method and would recurse without end. When no section is shown
        // `panel` is null and the pane stays in the list.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            if (QAccessibleInterface* c = QAccessibleWidget::child(i); c && c->object() != panel)
                out.push_back(c);
        return out;
    }
};

// A tab that takes the content pane as an extra last child while its section is shown.
class EntryAccessible final : public QAccessibleWidget {
public:
    explicit EntryAccessible(QWidget* entry) : QAccessibleWidget(entry, QAccessible::PageTab) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = shown();
        return s;
    }
    // The pane's index is one past the entry's own children. An entry without child widgets
    // reports 1 child when shown, the pane at index 0, and 0 children otherwise.
    int childCount() const override { return QAccessibleWidget::childCount() + (panel() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (index == QAccessibleWidget::childCount())
            if (QWidget* p = panel())
                return QAccessible::queryAccessibleInterface(p);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && panel() && child->object() == panel())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    bool shown() const { return widget()->property(kShownProperty).toBool(); }
    QWidget* panel() const { return shown() ? shown_panel(view_of(widget())) : nullptr; }
};

// Qt asks this factory about objects from the whole application, not just from settings views.
// Returning null leaves the object to other factories and Qt's own classes, so a widget without
// the part property keeps its usual interface.
QAccessibleInterface* settings_interface(const QString&, QObject* object) {
    if (!object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    QString kind = widget->property(kPanelProperty).toString();
    if (kind == QLatin1String("view"))
        return new ViewAccessible(widget);
    if (kind == QLatin1String("panel"))
        return new RoleAccessible(widget, QAccessible::PropertyPage);
    if (kind == QLatin1String("nav"))
        return new RoleAccessible(widget, QAccessible::PageTabList);
    if (kind == QLatin1String("entry"))
        return new EntryAccessible(widget);
    if (kind == QLatin1String("heading"))
        return new RoleAccessible(widget, QAccessible::Heading);
    if (kind == QLatin1String("group"))
        return new RoleAccessible(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

// `control` may be null; `Row::set` then shows the texts alone.
SettingsRow SettingsRow::row(std::string label, std::optional<std::string> description,
                             QWidget* control) {
    return {Labelled{std::move(label), std::move(description), control}};
}

SettingsRow SettingsRow::heading(std::string title, std::optional<std::string> description) {
    return {Heading{std::move(title), std::move(description)}};
}

SettingsSection::SettingsSection(std::string key, std::string title, icons::AppIcon icon)
    : key(std::move(key)), title(std::move(title)), icon(icon) {}

// Appends, so rows are shown in the order of the calls.
SettingsSection& SettingsSection::row(SettingsRow value) {
    rows.push_back(std::move(value));
    return *this;
}

// Replaces the elements of an earlier call, unlike `row`, which adds to the list.
SettingsSection& SettingsSection::with_extra(std::vector<QPointer<QWidget>> elements) {
    extra = std::move(elements);
    return *this;
}

SettingsView::SettingsView(ui_kit::ElementId id) : id(std::move(id)) {}

SettingsView& SettingsView::section(SettingsSection value) {
    sections.push_back(std::move(value));
    return *this;
}

SettingsView& SettingsView::with_selected(std::string key) {
    selected = std::move(key);
    return *this;
}

SettingsView& SettingsView::with_navigation_label(std::string label) {
    navigation_label = std::move(label);
    return *this;
}

SettingsView& SettingsView::with_on_select(SelectHandler handler) {
    on_select = std::move(handler);
    return *this;
}

// With a parent, Qt deletes the widget along with it; without one, the caller owns it.
SettingsViewWidget* SettingsView::render(QWidget* parent) const {
    return new SettingsViewWidget(*this, parent);
}

// With keys a, b and c, a selection of "c" gives 2, while an unknown key or no selection gives 0.
// Among equal keys the first wins, and only a value without sections gives no index.
std::optional<std::size_t> shown_section(const SettingsView& view) {
    if (view.sections.empty())
        return std::nullopt;
    if (view.selected)
        for (std::size_t i = 0; i < view.sections.size(); ++i)
            if (view.sections[i].key == *view.selected)
                return i;
    return 0;
}

// Runs for each new view, but the two actions are added together, so finding the first one means
// that the bindings exist as well. Without the early return each view would bind the keys again.
// The bindings apply only in `key_context`, which the constructor gives to the entry column.
void bind_keys(ui_kit::App& app) {
    if (app.actions().contains(FocusPrevious::name))
        return;
    app.actions().add<FocusPrevious>();
    app.actions().add<FocusNext>();
    const std::string context(key_context);
    app.keymap().bind({
        ui_kit::KeyBinding{"up", context, std::string(FocusPrevious::name)},
        ui_kit::KeyBinding{"down", context, std::string(FocusNext::name)},
    });
}

SettingsViewWidget::SettingsViewWidget(const SettingsView& value, QWidget* parent)
    : QWidget(parent) {
    // The static initialiser runs once, so the factory is installed a single time however many
    // views are made.
    static const bool installed = [] {
        QAccessible::installFactory(&settings_interface);
        return true;
    }();
    (void)installed;
    bind_keys(ui_kit::App::current());
    setProperty(kPanelProperty, QStringLiteral("view"));
    auto* layout = bare(new QHBoxLayout(this), 0);

    nav_ = new Navigation(this);
    nav_->setObjectName("settings-nav");
    nav_->setProperty(kPanelProperty, QStringLiteral("nav"));
    nav_->setFixedWidth(px(kNavigationWidth));
    nav_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* entries = bare(new QVBoxLayout(nav_), px(4));
    // The line at the end edge lies inside the column's padding.
    entries->setContentsMargins(px(8), px(8), px(8), px(8));
    // Stays the last item: `apply_entries` inserts new entries before it, and it takes the spare
    // height so they remain at the top.
    entries->addStretch(1);
    layout->addWidget(nav_);
    kit::set_key_context(nav_, key_context);
    using ui_kit::KeyHandlerContext;
    using ui_kit::Phase;
    // Registered on the column, not on the entries, so entries that `apply_entries` adds or drops
    // need no handlers of their own.
    kit::on_action<FocusPrevious>(
        nav_, Phase::Bubble,
        [this](const FocusPrevious&, KeyHandlerContext& ctx) { move_focus(-1, ctx); });
    kit::on_action<FocusNext>(
        nav_, Phase::Bubble,
        [this](const FocusNext&, KeyHandlerContext& ctx) { move_focus(1, ctx); });

    content_ = new QScrollArea(this);
    content_->setProperty(kPanelProperty, QStringLiteral("panel"));
    content_->setFrameShape(QFrame::NoFrame);
    // Tab goes from the entries to the controls; the pane scrolls to the focused one.
    content_->setFocusPolicy(Qt::NoFocus);
    // The pane follows the viewport's width, so with the horizontal bar off, long texts wrap
    // instead of running out of sight.
    content_->setWidgetResizable(true);
    content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    content_->setMinimumWidth(0);
    // The window's background shows through.
    content_->viewport()->setAutoFillBackground(false);
    // Made without a parent, because setWidget below hands it to the scroll area.
    pane_ = new QWidget;
    pane_->setObjectName("settings-pane");
    auto* column = bare(new QVBoxLayout(pane_), px(16));
    column->setContentsMargins(px(24), px(24), px(24), px(24));
    title_ = text_label(pane_, "settings-title");
    column->addWidget(title_);
    // The rows at most 640 px wide, at the start edge.
    auto* rows_line = bare(new QHBoxLayout, 0);
    rows_box_ = new QWidget(pane_);
    rows_box_->setObjectName("settings-rows");
    rows_box_->setMaximumWidth(px(kRowsMaxWidth));
    rows_box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rows_ = bare(new QVBoxLayout(rows_box_), 0);
    // The box has the only stretch factor and grows up to its maximum; the spacer takes what
    // remains. With 900 px to share, a limit of 640 leaves 260 to the spacer, and with 500 px the
    // box gets them all.
    rows_line->addWidget(rows_box_, 1);
    rows_line->addStretch(0);
    column->addLayout(rows_line);
    extra_ = bare(new QVBoxLayout, px(16));
    column->addLayout(extra_);
    column->addStretch(1);
    content_->setWidget(pane_);
    // After setWidget, which turns it on for the widget it takes.
    pane_->setAutoFillBackground(false);
    layout->addWidget(content_, 1);
    // The parking place for controls that the value still names but the pane does not show at the
    // moment. It is never shown, so they stay alive and out of sight until their section is shown.
    holder_ = new QWidget(this);
    holder_->hide();
    // Tab from an entry reaches a control without passing through the scroll area, which would
    // bring it into sight. Tied to the pane, which goes before the scroll area does.
    connect(qApp, &QApplication::focusChanged, pane_, [this](QWidget*, QWidget* now) {
        if (now && pane_->isAncestorOf(now))
            content_->ensureWidgetVisible(now);
    });

    theme_ = observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
    // Comes last because it fills the widgets and layouts made above.
    apply(value);
}

QWidget* SettingsViewWidget::navigation() const {
    return nav_;
}

// The order matters. Both helpers read `shown_`, `apply_section` continues the Tab order from the
// last entry that `apply_entries` leaves, and `recolor` comes after them so that newly made rows
// are covered.
void SettingsViewWidget::apply(const SettingsView& value) {
    on_select_ = value.on_select;
    shown_ = shown_section(value);
    content_->setObjectName(qstring(value.id.str()));
    nav_->setAccessibleName(qstring(value.navigation_label.value_or(std::string())));
    apply_entries(value);
    apply_section(value);
    recolor();
}

void SettingsViewWidget::apply_entries(const SettingsView& value) {
    auto* layout = static_cast<QVBoxLayout*>(nav_->layout());
    // Entries are matched by position, not by key. Going from sections a, b to x, a, b keeps two
    // widgets, which now show x and a, and adds a third for b; a focused widget keeps the focus
    // and takes on the section at its index.
    while (entries_.size() > value.sections.size()) {
        drop(entries_.back());
        entries_.pop_back();
    }
    while (entries_.size() < value.sections.size()) {
        auto* entry = new Entry(this, nav_);
        // Has to come before `Entry::set`, which notifies accessibility: Qt keeps the interface
        // made at the first query, and `settings_interface` picks it by this property.
        entry->setProperty(kPanelProperty, QStringLiteral("entry"));
        layout->insertWidget(int(entries_.size()), entry);
        entries_.push_back(entry);
    }
    keys_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // An empty `shown_` equals no index, so no entry would be selected.
        bool selected = shown_ == i;
        entries_[i]->setProperty(kShownProperty, selected);
        entries_[i]->set(i, value.sections[i], selected);
        // `keys_` runs parallel to `entries_`, so that `select` can turn an entry's index into its
        // section's key.
        keys_.push_back(value.sections[i].key);
        // Entries made later would otherwise come last in the Tab order.
        if (i > 0)
            QWidget::setTabOrder(entries_[i - 1], entries_[i]);
    }
}

void SettingsViewWidget::apply_section(const SettingsView& value) {
    // Points into `value`, so it must not be kept beyond this call.
    const SettingsSection* section = shown_ ? &value.sections[*shown_] : nullptr;
    content_->setProperty(kShownProperty, section != nullptr);
    content_->setAccessibleName(section ? qstring(section->title) : QString());
    title_->setFont(sized(font(), 1.25, 600));
    title_->setText(section ? qstring(section->title) : QString());
    title_->setVisible(section != nullptr);

    std::vector<QWidget*> named, placing;
    // Controls of all sections are gathered, not just of the shown one, so that switching sections
    // parks the others instead of dropping them with their state.
    for (const SettingsSection& each : value.sections)
        for (QWidget* widget : handed_in(each))
            named.push_back(widget);
    if (section)
        placing = handed_in(*section);
    // Must run before the rows change: it fills `placed_` from the new value, and `rescue`
    // consults that list to tell which widgets to save from a dropped row.
    keep(named, placing);

    std::size_t count = section ? section->rows.size() : 0;
    while (row_widgets_.size() > count) {
        rescue(row_widgets_.back());
        drop(row_widgets_.back());
        row_widgets_.pop_back();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SettingsRow& row = section->rows[i];
        bool heading = std::holds_alternative<SettingsRow::Heading>(row.content);
        QWidget* existing = i < row_widgets_.size() ? row_widgets_[i] : nullptr;
        // A row widget is reused only for the same kind of row. Going from row, heading, row to
        // row, row drops the third widget, keeps the first and replaces the heading with a new
        // `Row`.
        bool fits = existing && (heading ? dynamic_cast<Heading*>(existing) != nullptr
                                         : dynamic_cast<Row*>(existing) != nullptr);
        if (!fits) {
            if (existing) {
                rescue(existing);
                drop(existing);
            }
            QWidget* made = heading ? static_cast<QWidget*>(new Heading(rows_box_))
                                    : static_cast<QWidget*>(new Row(this, rows_box_));
            rows_->insertWidget(int(i), made);
            if (i < row_widgets_.size())
                row_widgets_[i] = made;
            else
                row_widgets_.push_back(made);
        }
        if (heading)
            static_cast<Heading*>(row_widgets_[i])
                ->set(i, std::get<SettingsRow::Heading>(row.content));
        else
            static_cast<Row*>(row_widgets_[i])
                ->set(i, std::get<SettingsRow::Labelled>(row.content));
    }
    // A hidden box takes no spacing, so a section without rows has no gap between its title and
    // its extra elements.
    rows_box_->setVisible(count > 0);

    if (section)
        for (const auto& element : section->extra) {
            if (!element)
                continue;
            // Moving each element to the end in turn leaves the layout in the order of the value:
            // with a, b laid out and b, a handed in, moving b gives a, b and moving a then gives
            // b, a.
            extra_->removeWidget(element.data());
            extra_->addWidget(element.data());
            element->show();
        }

    // Tab goes from the last entry down the pane as it is drawn.
    if (!entries_.empty()) {
        QWidget* previous = entries_.back();
        std::vector<QWidget*> chained;
        for (QWidget* widget : placing)
            if (std::find(chained.begin(), chained.end(), widget) == chained.end()) {
                // A widget handed in twice is chained once, at its first place. For a, b, a the
                // order stays a, b; chaining a again would move it behind b.
                chained.push_back(widget);
                previous = chain_after(previous, widget);
            }
    }
}

// Sorts the handed-in widgets before the rows are rebuilt. With a, b, c placed before, b, c, d
// named now and c, d to be shown, a is dropped, b is hidden in the holder, c stays where it is, d
// waits for its row, and `placed_` becomes b, c, d.
void SettingsViewWidget::keep(const std::vector<QWidget*>& named,
                              const std::vector<QWidget*>& placing) {
    auto in = [](const std::vector<QWidget*>& list, QWidget* widget) {
        return std::find(list.begin(), list.end(), widget) != list.end();
    };
    // An entry of `placed_` turns null when its widget is deleted elsewhere, hence the check
    // before use.
    for (const auto& placed : placed_)
        if (placed && !in(named, placed.data()))
            drop(placed.data());
    for (QWidget* widget : named)
        if (!in(placing, widget) && widget->parentWidget() != holder_) {
            widget->hide();
            widget->setParent(holder_);
        }
    placed_.assign(named.begin(), named.end());
}

// Call this before dropping a row or its control box. Placed widgets at any depth inside `doomed`
// go to the hidden holder, from where `Row::set` takes and shows them again if their row is in the
// shown section.
void SettingsViewWidget::rescue(QWidget* doomed) {
    for (const auto& placed : placed_)
        if (placed && doomed->isAncestorOf(placed.data())) {
            placed->hide();
            placed->setParent(holder_);
        }
}

// Moves the focus by `step` entries and reports the section reached, so selection follows focus.
// When no entry has the focus, the key is passed on for others to handle.
void SettingsViewWidget::move_focus(int step, ui_kit::KeyHandlerContext& ctx) {
    auto focused = std::find_if(entries_.begin(), entries_.end(),
                                [](const Entry* entry) { return entry->hasFocus(); });
    if (focused == entries_.end()) {
        ctx.propagate();
        return;
    }
    // Signed, because stepping back from the first entry gives -1, which an unsigned index would
    // wrap to a huge value.
    auto at = std::ptrdiff_t(focused - entries_.begin()) + step;
    // Taken at either end too, so that an enclosing page does not scroll.
    if (at < 0 || at >= std::ptrdiff_t(entries_.size()))
        return;
    // Focus moves before `select`, whose handler may apply a value that drops entries; `entries_`
    // is not touched afterwards.
    entries_[std::size_t(at)]->setFocus(Qt::OtherFocusReason);
    select(std::size_t(at));
}

// Changes nothing in the view itself, and reports the section already selected as well. Without a
// handler, or with an index past the last applied sections, it does nothing.
void SettingsViewWidget::select(std::size_t index) {
    if (!on_select_ || index >= keys_.size())
        return;
    const auto window = kit::WindowHandle::of(this);
    // Copies: the handler may apply a new value to this view.
    SelectHandler handler = on_select_;
    std::string key = keys_[index];
    handler(key, window, ui_kit::App::current());
}

// Labels keep their colour in a palette and must be given the new one, while entries and border
// lines look up the theme when they paint and only need an update.
void SettingsViewWidget::recolor() {
    color_label(title_, "foreground");
    for (QWidget* w : row_widgets_) {
        // The cast relies on `row_widgets_` holding nothing but `Row` and `Heading`, which both
        // derive from `TextPair`; another kind of row widget must do so too.
        static_cast<TextPair*>(w)->recolor();
        w->update();
    }
    for (Entry* entry : entries_)
        entry->update();
    nav_->update();
}

} // namespace ostrel_ui::settings_view
