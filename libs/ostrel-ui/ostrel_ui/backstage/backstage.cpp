#include "ostrel_ui/backstage/backstage.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <ostrel_ui/detail/handover.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::backstage {
namespace {

namespace kit = ui_kit::widgets;
using detail::bare;
using detail::clear;
using detail::drop;
using detail::px;
using text_line::TextLine;

// The look shared by the back button and the entries: the rail's, 40 px high, with 12 px of
// padding inside a transparent 1 px border and 12 px between icon and label.
void style_wide_button(kit::Button& button, bool selected) {
    nav_rail::style_entry_button(button, selected);
    button.set_padding(kit::Metrics::scaled(12) + 1);
    button.set_gap(kit::Metrics::scaled(12));
    button.set_content_start(true);
}

} // namespace

// The navigation column's dark surface.
class BackstageWidget::Column final : public QWidget {
public:
    explicit Column(QWidget* parent) : QWidget(parent) {
        setObjectName("backstage-nav");
        setFixedWidth(px(kColumnWidth));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), kit::theme_color("title_bar.background"));
    }

private:
    ui_kit::Subscription theme_;
};

// The 1 px line above the lower group.
class BackstageWidget::Separator final : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), kit::theme_color("border"));
    }
};

namespace {

// The page's scrolling surface; the page itself is transparent on it.
class ContentArea final : public QScrollArea {
public:
    explicit ContentArea(QWidget* parent) : QScrollArea(parent) {
        setObjectName("backstage-content");
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        viewport()->setAutoFillBackground(false);
        theme_ =
            ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { viewport()->update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(viewport()).fillRect(viewport()->rect(), kit::theme_color("sidebar.background"));
    }

private:
    ui_kit::Subscription theme_;
};

} // namespace

Backstage::Backstage() : back_label_("Back") {}

Backstage& Backstage::item(NavRailItem entry) {
    items_.push_back(std::move(entry));
    return *this;
}

Backstage& Backstage::footer_item(NavRailItem entry) {
    footer_.push_back(std::move(entry));
    return *this;
}

Backstage& Backstage::back_label(std::string label) {
    back_label_ = std::move(label);
    return *this;
}

Backstage& Backstage::on_back(ClickHandler handler) {
    on_back_ = std::move(handler);
    return *this;
}

Backstage& Backstage::child(QWidget* element) {
    content_.push_back(element);
    return *this;
}

Backstage& Backstage::children(std::vector<QWidget*> elements) {
    content_.insert(content_.end(), elements.begin(), elements.end());
    return *this;
}

BackstageWidget* Backstage::render(QWidget* parent) const {
    return new BackstageWidget(*this, parent);
}

NavItemWidget* render_nav_item(const NavRailItem& entry, QWidget* parent) {
    return new NavItemWidget(entry, parent);
}

NavItemWidget::NavItemWidget(const NavRailItem& entry, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* box = bare(new QHBoxLayout(this), 0);
    box->setContentsMargins(px(4), 0, px(4), 0);
    button_ = new kit::Button(this);
    button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    box->addWidget(button_, 1);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // A copy: the handler may apply a new value to this entry.
        ClickHandler handler = on_click_;
        nav_rail::click(handler, this);
    });
    apply(entry);
}

void NavItemWidget::apply(const NavRailItem& entry) {
    button_->setObjectName(QString::fromStdString(entry.id.str()));
    style_wide_button(*button_, entry.selected);
    button_->set_icon(icons::path(entry.icon), kit::Metrics::scaled(20));
    button_->set_label(entry.label);
    button_->setEnabled(!entry.disabled);
    on_click_ = entry.on_click;
}

BackstageWidget::BackstageWidget(const Backstage& value, QWidget* parent) : QWidget(parent) {
    setObjectName("backstage");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = bare(new QHBoxLayout(this), 0);

    column_ = new Column(this);
    auto* column = bare(new QVBoxLayout(column_), px(4));
    column->setContentsMargins(0, px(12), 0, px(12));
    auto* back_box = new QWidget(column_);
    auto* back_row = bare(new QHBoxLayout(back_box), 0);
    back_row->setContentsMargins(px(12), 0, px(12), px(12));
    back_ = new kit::Button(back_box);
    back_->setObjectName("backstage-back");
    style_wide_button(*back_, false);
    back_->set_radius(9999);
    back_row->addWidget(back_);
    back_row->addStretch(1);
    connect(back_, &QAbstractButton::clicked, this, [this] {
        ClickHandler handler = on_back_;
        nav_rail::click(handler, this);
    });
    column->addWidget(back_box);

    separator_ = new QWidget(column_);
    separator_->setObjectName("backstage-separator");
    auto* line = bare(new QVBoxLayout(separator_), 0);
    line->setContentsMargins(px(12), px(4), px(12), px(4));
    line->addWidget(new Separator(separator_));
    row->addWidget(column_);

    content_ = new ContentArea(this);
    page_ = new QWidget;
    page_->setObjectName("backstage-page");
    auto* page = bare(new QVBoxLayout(page_), px(24));
    page->setContentsMargins(px(32), px(32), px(32), px(32));
    content_->setWidget(page_);
    // The scroll area fills its widget with the palette's colour; the surface is painted below.
    page_->setAutoFillBackground(false);
    row->addWidget(content_, 1);

    set_back_icon();
    apply(value);
}

void BackstageWidget::apply(const Backstage& value) {
    // The page's scroll area is its Tab stop: it bears the name of the entry it shows.
    QString page_name;
    for (const auto* group : {&value.items(), &value.footer()})
        for (const NavRailItem& entry : *group)
            if (entry.selected)
                page_name = QString::fromStdString(entry.label);
    if (content_->accessibleName() != page_name)
        content_->setAccessibleName(page_name);
    back_->set_label(value.back_label());
    on_back_ = value.on_back();
    apply_entries(value);
    apply_content(value.content());
    fit_column();
}

void BackstageWidget::fit_column() {
    // The entries sit inside 4 px margins, the back button inside 12 px ones.
    int wanted = back_->sizeHint().width() + 2 * px(12);
    for (NavItemWidget* widget : entries_)
        wanted = std::max(wanted, widget->button()->sizeHint().width() + 2 * px(4));
    column_->setFixedWidth(std::max(px(kColumnWidth), wanted));
}

void BackstageWidget::apply_entries(const Backstage& value) {
    auto* column = static_cast<QVBoxLayout*>(column_->layout());
    // Everything after the back button is laid out anew; entries are kept by element id.
    while (column->count() > 1)
        delete column->takeAt(1);
    // An id named twice takes an entry of its own.
    std::multimap<std::string, NavItemWidget*> old;
    for (NavItemWidget* widget : entries_)
        old.emplace(widget->button()->objectName().toStdString(), widget);
    entries_.clear();
    auto place = [&](const NavRailItem& entry) {
        NavItemWidget* widget = nullptr;
        if (auto it = old.find(entry.id.str()); it != old.end()) {
            widget = it->second;
            old.erase(it);
            widget->apply(entry);
        } else {
            widget = render_nav_item(entry, column_);
        }
        column->addWidget(widget);
        widget->show();
        entries_.push_back(widget);
    };
    for (const NavRailItem& entry : value.items())
        place(entry);
    column->addStretch(1);
    separator_->setVisible(!value.footer().empty());
    if (!value.footer().empty())
        column->addWidget(separator_);
    for (const NavRailItem& entry : value.footer())
        place(entry);
    // Deleted later, as one of them may hold the button whose click led here.
    for (auto& [id, widget] : old)
        drop(widget);
    // Tab goes down the column in its order, also past entries added by a later render.
    QWidget* previous = back_;
    for (NavItemWidget* widget : entries_) {
        QWidget::setTabOrder(previous, widget->button());
        previous = widget->button();
    }
}

void BackstageWidget::apply_content(const std::vector<QWidget*>& content) {
    auto* page = static_cast<QVBoxLayout*>(page_->layout());
    clear(page);
    children_.place(page_, content);
    page->addStretch(1);
    children_.finish();
}

void BackstageWidget::set_back_icon() {
    back_->set_icon(icons::back_arrow(layoutDirection() == Qt::RightToLeft),
                    kit::Metrics::scaled(20));
}

void BackstageWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        set_back_icon();
    if (event->type() == QEvent::FontChange)
        fit_column();
    QWidget::changeEvent(event);
}

// The square tile: icon, title and the optional chevron centred in a framed box. With a handler
// it is a focusable button that rings itself in the link colour after keyboard input.
class BackstageSectionWidget::Tile final : public QWidget {
public:
    explicit Tile(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_Hover);
        setFixedSize(px(kTileWidth), px(kTileHeight));
        setCursor(Qt::PointingHandCursor);
        auto* stack = bare(new QVBoxLayout(this), px(4));
        stack->setContentsMargins(px(8), 0, px(8), 0);
        stack->addStretch(1);
        icon_ = new kit::Icon(this);
        icon_->setObjectName("backstage-section-icon");
        icon_->set_icon_size(kit::Metrics::scaled(28));
        icon_->set_color_name("link.foreground");
        stack->addWidget(icon_, 0, Qt::AlignHCenter);
        title_ = new TextLine(16, 600, "foreground", TextLine::Mode::Elide, this);
        title_->setObjectName("backstage-section-title");
        stack->addWidget(title_, 0, Qt::AlignHCenter);
        chevron_ = new kit::Icon(this);
        chevron_->setObjectName("backstage-section-chevron");
        chevron_->set_path(icons::path(icons::AppIcon::ChevronDown));
        chevron_->set_icon_size(kit::Metrics::scaled(12));
        chevron_->set_color_name("muted.foreground");
        stack->addWidget(chevron_, 0, Qt::AlignHCenter);
        stack->addStretch(1);
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

    void set(const BackstageSection& value) {
        setObjectName(QString::fromStdString(value.id.str()));
        icon_->set_path(icons::path(value.icon));
        title_->set_text(QString::fromStdString(value.title));
        chevron_->setVisible(value.has_menu);
        on_click_ = value.on_click;
        setFocusPolicy(on_click_ ? Qt::StrongFocus : Qt::NoFocus);
        if (!on_click_ && hasFocus())
            clearFocus();
        setAccessibleName(QString::fromStdString(value.title));
        update();
    }
    bool clickable() const { return bool(on_click_); }
    // What a click does.
    void activate_now() {
        // A copy: the handler may apply a new value to this tile.
        ClickHandler handler = on_click_;
        nav_rail::click(handler, this);
    }
    bool hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double radius = kit::Metrics::scaled(6);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(frame, kit::theme_color(hovered_ ? "secondary.hover.background"
                                                          : "secondary.background"));
        kit::Root* root = kit::Root::of(this);
        if (hasFocus() && root && root->last_input_keyboard()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
            painter.setPen(QPen(kit::theme_color("link.foreground"), 2));
            painter.drawPath(ring);
            return;
        }
        painter.setPen(QPen(kit::theme_color("input.border"), 1));
        painter.drawPath(frame);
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
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            clickable()) {
            event->accept();
            activate_now();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        bool activate = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                        event->key() == Qt::Key_Enter;
        if (activate && clickable() && event->modifiers() == Qt::NoModifier) {
            // A held key opens the section once.
            event->accept();
            if (!event->isAutoRepeat())
                activate_now();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    kit::Icon* icon_;
    TextLine* title_;
    kit::Icon* chevron_;
    ClickHandler on_click_;
    bool hovered_ = false;
    ui_kit::Subscription theme_;
};

namespace {

// A tile with a handler is a button for assistive technology, one it can press. Asked each time,
// as Qt keeps the interface while the tile may gain or lose its handler.
class TileAccessible final : public QAccessibleWidget {
public:
    explicit TileAccessible(BackstageSectionWidget::Tile* tile)
        : QAccessibleWidget(tile, QAccessible::Client), tile_(tile) {}

    QAccessible::Role role() const override {
        return tile_->clickable() ? QAccessible::Button : QAccessible::Client;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (tile_->clickable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (tile_->clickable())
                tile_->activate_now();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    BackstageSectionWidget::Tile* tile_;
};

QAccessibleInterface* tile_interface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* section =
        widget ? qobject_cast<BackstageSectionWidget*>(widget->parentWidget()) : nullptr;
    if (!section || section->tile() != widget)
        return nullptr;
    return new TileAccessible(static_cast<BackstageSectionWidget::Tile*>(widget));
}

} // namespace

BackstageSectionWidget* BackstageSection::render(QWidget* parent) const {
    return new BackstageSectionWidget(*this, parent);
}

BackstageSectionWidget::BackstageSectionWidget(const BackstageSection& value, QWidget* parent)
    : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&tile_interface);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMaximumWidth(px(kSectionMaxWidth));
    auto* row = bare(new QHBoxLayout(this), px(20));
    tile_ = new Tile(this);
    row->addWidget(tile_, 0, Qt::AlignTop);

    auto* column = new QWidget(this);
    column->setObjectName("backstage-section-text");
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column_ = bare(new QVBoxLayout(column), px(4));
    // Text on the page's dark surface: its own foreground, not the light pages' one.
    description_ = new TextLine(18, 400, "sidebar.foreground", TextLine::Mode::Wrap, column);
    description_->setObjectName("backstage-section-description");
    column_->addWidget(description_);
    note_ = new TextLine(16, 400, "muted.foreground", TextLine::Mode::Wrap, column);
    // Muted as on the light pages, yet readable (4.5:1) on the page's dark surface.
    note_->set_min_contrast("sidebar.background", 4.5);
    note_->setObjectName("backstage-section-note");
    column_->addWidget(note_);
    row->addWidget(column, 1, Qt::AlignTop);
    apply(value);
}

QWidget* BackstageSectionWidget::tile() const {
    return tile_;
}

void BackstageSectionWidget::apply(const BackstageSection& value) {
    tile_->set(value);
    description_->set_text(QString::fromStdString(value.description));
    note_->setVisible(value.note.has_value());
    note_->set_text(QString::fromStdString(value.note.value_or(std::string())));

    while (column_->count() > 2)
        delete column_->takeAt(2);
    children_.place(description_->parentWidget(), value.children);
    children_.finish();
}

} // namespace ostrel_ui::backstage
