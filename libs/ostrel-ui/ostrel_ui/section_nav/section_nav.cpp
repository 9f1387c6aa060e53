#include "ostrel_ui/section_nav/section_nav.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <map>
#include <ostrel_ui/detail/handover.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::section_nav {
namespace {

namespace kit = ui_kit::widgets;
using detail::clear;
using detail::drop;
using detail::px;
using text_line::TextLine;

// Marks the kit buttons that are entries, for the accessible interface below.
constexpr const char* kEntryProperty = "ostrel-section-entry";
enum EntryKind { Item = 1, Action = 2 };

// The selected entry's bar at the start edge; it takes no pointer input.
class Accent final : public QWidget {
public:
    explicit Accent(QWidget* parent) : QWidget(parent) {
        setObjectName("section-nav-accent");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), kit::theme_color("list.active.border"));
    }
};

// What an entry button holds besides the kit's painting: the content row laid out inside its
// 8 px side padding, and the accent bar placed 4 px from its top and bottom whenever the button
// changes size or direction.
class Entry final : public QObject {
    Q_OBJECT
public:
    explicit Entry(kit::Button* button) : QObject(button), button_(button) {
        button->setProperty(kEntryProperty, 0);
        button->set_variant(kit::ButtonVariant::Borderless);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(button);
        layout->setSpacing(0);
        content_ = new SectionItemWidget(button);
        layout->addWidget(content_);
        accent_ = new Accent(button);
        button->installEventFilter(this);
    }

    static Entry* of(kit::Button* button) { return button->findChild<Entry*>(); }

    void set(EntryKind kind, std::optional<icons::AppIcon> icon, const std::string& label,
             bool selected, std::optional<icons::AppIcon> trailing,
             std::optional<std::uint32_t> count, float height, const std::string& spoken) {
        button_->setProperty(kEntryProperty, int(kind));
        int pad = px(8);
        button_->set_padding(pad);
        button_->layout()->setContentsMargins(pad, 0, pad, 0);
        int h = std::max(1, px(height));
        if (button_->minimumHeight() != h || button_->maximumHeight() != h)
            button_->setFixedHeight(h);
        button_->set_selected(selected);
        QString name = QString::fromStdString(spoken);
        if (button_->accessibleName() != name)
            button_->setAccessibleName(name);
        content_->set(icon, label, selected, trailing, count);
        accent_->setVisible(selected);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ &&
            (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
            place();
        return false;
    }

private:
    void place() {
        int w = std::max(1, px(2));
        int inset = px(4);
        int x = button_->layoutDirection() == Qt::RightToLeft ? button_->width() - w : 0;
        accent_->setGeometry(x, inset, w, std::max(0, button_->height() - 2 * inset));
        accent_->raise();
    }

    kit::Button* button_;
    SectionItemWidget* content_;
    Accent* accent_;
};

// An entry is a button with a press action and, for an item of the list, a selected state.
class EntryAccessible final : public QAccessibleWidget {
public:
    explicit EntryAccessible(kit::Button* button)
        : QAccessibleWidget(button, QAccessible::Button), button_(button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button_->property(kEntryProperty).toInt() == Item) {
            s.selectable = true;
            s.selected = button_->selected();
        }
        return s;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button_->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    kit::Button* button_;
};

QAccessibleInterface* entry_interface(const QString&, QObject* object) {
    auto* button = qobject_cast<kit::Button*>(object);
    if (!button || !button->property(kEntryProperty).isValid())
        return nullptr;
    return new EntryAccessible(button);
}

kit::Button* make_entry(QWidget* parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&entry_interface);
        return true;
    }();
    (void)installed;
    auto* button = new kit::Button(parent);
    new Entry(button);
    return button;
}

} // namespace

std::string item_element_id(std::string_view item_id) {
    return "section-nav-" + std::string(item_id);
}

SectionItemWidget::SectionItemWidget(QWidget* parent)
    : QWidget(parent), icon_(new kit::Icon(this)),
      label_(new TextLine(14, 400, "foreground", TextLine::Mode::Elide, this)),
      trailing_(new kit::Icon(this)),
      count_(new TextLine(12, 400, "muted.foreground", TextLine::Mode::Whole, this)) {
    setObjectName("section-item");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    icon_->setObjectName("section-item-icon");
    label_->setObjectName("section-item-label");
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trailing_->setObjectName("section-item-trailing");
    count_->setObjectName("section-item-count");
    trailing_->set_color_name("muted.foreground");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(trailing_, 0, Qt::AlignVCenter);
    row->addWidget(count_, 0, Qt::AlignVCenter);
}

void SectionItemWidget::set(std::optional<icons::AppIcon> icon, std::string_view label,
                            bool selected, std::optional<icons::AppIcon> trailing,
                            std::optional<std::uint32_t> count) {
    layout()->setSpacing(px(8));
    double size = kit::Metrics::scaled(16);
    icon_->setVisible(icon.has_value());
    if (icon)
        icon_->set_path(icons::path(*icon));
    icon_->set_icon_size(size);
    icon_->set_color_name(selected ? "link.foreground" : "muted.foreground");

    label_->set_text(QString::fromUtf8(label.data(), qsizetype(label.size())));
    label_->set_weight(selected ? 600 : 400);

    trailing_->setVisible(trailing.has_value());
    if (trailing)
        trailing_->set_path(icons::path(*trailing));
    trailing_->set_icon_size(size);

    count_->setVisible(count.has_value());
    count_->set_text(count ? QString::number(*count) : QString());
}

SectionNavWidget* SectionNav::render(QWidget* parent) const {
    return new SectionNavWidget(*this, parent);
}

SectionNavActionWidget* SectionNavAction::render(QWidget* parent) const {
    return new SectionNavActionWidget(*this, parent);
}

SectionNavWidget::SectionNavWidget(const SectionNav& value, QWidget* parent)
    : QScrollArea(parent), column_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The entries are the Tab stops, and a click between them leaves the focus where it is.
    setFocusPolicy(Qt::NoFocus);
    // The owner's background shows through.
    viewport()->setAutoFillBackground(false);
    column_->setObjectName("section-nav-column");
    new QVBoxLayout(column_);
    setWidget(column_);
    // After setWidget, which turns it on for the widget it takes.
    column_->setAutoFillBackground(false);
    apply(value);
}

SectionNavWidget::Group SectionNavWidget::make_group(std::size_t index) {
    Group g{};
    g.box = new QWidget(column_);
    g.box->setObjectName(QString::fromStdString(ui_kit::ElementId("section-group", index).str()));
    new QVBoxLayout(g.box);
    g.title_box = new QWidget(g.box);
    g.title_box->setObjectName("section-group-title");
    g.title = new TextLine(12, 600, "muted.foreground", TextLine::Mode::Elide, g.title_box);
    new QHBoxLayout(g.title_box);
    g.title_box->layout()->addWidget(g.title);
    g.empty_box = new QWidget(g.box);
    g.empty_box->setObjectName("section-group-empty");
    g.empty = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, g.empty_box);
    new QHBoxLayout(g.empty_box);
    g.empty_box->layout()->addWidget(g.empty);
    return g;
}

kit::Button* SectionNavWidget::make_button(const std::string& item_id) {
    kit::Button* button = make_entry(column_);
    button->setObjectName(QString::fromStdString(item_element_id(item_id)));
    connect(button, &QAbstractButton::clicked, this, [this, item_id] { clicked(item_id); });
    return button;
}

void SectionNavWidget::clicked(const std::string& item_id) {
    // Copies: the handler may apply a new value, which replaces both.
    SelectHandler handler = on_select_;
    std::string id = item_id;
    if (handler)
        handler(id, kit::WindowHandle::of(this), ui_kit::App::current());
}

void SectionNavWidget::apply(const SectionNav& value) {
    // A kept entry that moves to another group's box would lose the focus.
    detail::KeepFocus keep_focus(this);
    setObjectName(QString::fromStdString(value.id.str()));
    QString label = value.label ? QString::fromStdString(*value.label) : QString();
    if (accessibleName() != label)
        setAccessibleName(label);
    on_select_ = value.on_select;

    // Buttons by item id; an id listed twice keeps its buttons in their order.
    std::map<std::string, std::deque<kit::Button*>> pool;
    for (auto& [id, button] : buttons_)
        pool[id].push_back(button);
    buttons_.clear();
    auto* column = static_cast<QVBoxLayout*>(column_->layout());
    clear(column);
    column->setContentsMargins(px(8), px(8), px(8), px(8));
    column->setSpacing(0);
    while (groups_.size() < value.groups.size())
        groups_.push_back(make_group(groups_.size()));

    for (std::size_t gi = 0; gi < value.groups.size(); ++gi) {
        const SectionNavGroup& group = value.groups[gi];
        Group& g = groups_[gi];
        auto* stack = static_cast<QVBoxLayout*>(g.box->layout());
        clear(stack);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(px(2));

        g.title_box->layout()->setContentsMargins(px(8), px(8), px(8), px(4));
        g.title->set_text(QString::fromStdString(group.title.value_or(std::string())));
        g.title_box->setVisible(group.title.has_value());
        stack->addWidget(g.title_box);

        for (const SectionNavItem& item : group.items) {
            kit::Button* button = nullptr;
            if (auto it = pool.find(item.id); it != pool.end() && !it->second.empty()) {
                button = it->second.front();
                it->second.pop_front();
            } else {
                button = make_button(item.id);
            }
            bool selected = item.id == value.selected;
            Entry::of(button)->set(Item, item.icon, item.label, selected, item.trailing_icon,
                                   item.count, value.item_height, item.spoken.value_or(item.label));
            stack->addWidget(button);
            button->show();
            buttons_.emplace_back(item.id, button);
        }

        g.empty_box->layout()->setContentsMargins(px(8), px(4), px(8), px(4));
        g.empty->set_text(QString::fromStdString(group.empty.value_or(std::string())));
        g.empty_box->setVisible(group.items.empty() && group.empty.has_value());
        stack->addWidget(g.empty_box);

        trailing_.place(g.box, {group.trailing.data()});
        column->addWidget(g.box);
        g.box->show();
    }
    column->addStretch(1);
    // Tab follows the drawing order, also for buttons kept from an earlier order.
    for (std::size_t i = 1; i < buttons_.size(); ++i)
        QWidget::setTabOrder(buttons_[i - 1].second, buttons_[i].second);

    // Out of the list at once; deleted later, as one may be the button whose click led here.
    for (auto& [id, buttons] : pool)
        for (kit::Button* button : buttons)
            drop(button);
    trailing_.finish();
    while (groups_.size() > value.groups.size()) {
        delete groups_.back().box;
        groups_.pop_back();
    }
}

std::vector<kit::Button*> SectionNavWidget::buttons() const {
    std::vector<kit::Button*> out;
    out.reserve(buttons_.size());
    for (const auto& [id, button] : buttons_)
        out.push_back(button);
    return out;
}

SectionNavActionWidget::SectionNavActionWidget(const SectionNavAction& value, QWidget* parent)
    : QWidget(parent), button_(make_entry(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // A copy: the handler may apply a new value.
        ClickHandler handler = on_click_;
        if (handler)
            handler(kit::WindowHandle::of(this), ui_kit::App::current());
    });
    apply(value);
}

void SectionNavActionWidget::apply(const SectionNavAction& value) {
    button_->setObjectName(QString::fromStdString(value.id.str()));
    Entry::of(button_)->set(Action, value.icon, value.label, false, std::nullopt, std::nullopt,
                            value.height, value.label);
    on_click_ = value.on_click;
}

} // namespace ostrel_ui::section_nav

#include "section_nav.moc"
