#include "ui_kit/widgets/tab_bar.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

// For a rem of 16 px.
constexpr double kHeight = 32;
constexpr double kPadding = 12;
constexpr double kUnderline = 2;

class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(Tab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<Tab*>(widget())->selected();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<Tab*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<Tab*>(widget())->click();
    }
};

// Qt gives a plain widget no role of its own, and a button the role of a push button.
QAccessibleInterface* tab_interface(const QString& class_name, QObject* object) {
    if (!object->isWidgetType())
        return nullptr;
    if (class_name == QLatin1String(Tab::staticMetaObject.className()))
        return new TabAccessible(static_cast<Tab*>(object));
    if (class_name == QLatin1String(TabBar::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

} // namespace

Tab::Tab(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    theme_ = observe(App::current().theme_mode(), [this] { update(); });
}

void Tab::set_label(const std::string& label) {
    QString text = QString::fromStdString(label);
    if (this->text() == text)
        return;
    setText(text);
    updateGeometry();
    update();
}

void Tab::set_selected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QFont Tab::label_font() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(Metrics::px(0.875)))));
    f.setWeight(selected_ ? QFont::Medium : QFont::Normal);
    return f;
}

QColor Tab::text_color() const {
    return theme_color(selected_ ? "tab.active.foreground" : "tab.foreground");
}

QSize Tab::sizeHint() const {
    // Measured in the selected weight, so a tab keeps its width when selected.
    QFont f = label_font();
    f.setWeight(QFont::Medium);
    double w = QFontMetricsF(f).horizontalAdvance(text()) + 2 * Metrics::scaled(kPadding);
    return {int(std::ceil(w)), int(std::ceil(Metrics::scaled(kHeight)))};
}

void Tab::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Tab::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Tab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(rect());
    double radius = App::current().theme().radius() * 0.6;
    QRectF pill = box.adjusted(0, 2, 0, -kUnderline);
    QColor fill = selected_                 ? theme_color("tab.active.background")
                  : hovered_ && isEnabled() ? theme_color("secondary.hover.background")
                                            : theme_color("tab.background");
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(pill, radius, radius);
        painter.fillPath(path, fill);
    }
    painter.setFont(label_font());
    painter.setPen(text_color());
    painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (selected_) {
        double line = Metrics::scaled(kUnderline);
        painter.fillRect(QRectF(box.left(), box.bottom() - line, box.width(), line),
                         theme_color("primary.background"));
    }
    Root* root = Root::of(this);
    if (hasFocus() && root && root->last_input_keyboard()) {
        painter.setPen(QPen(theme_color("ring"), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }
}

TabBar::TabBar(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&tab_interface);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    theme_ = observe(App::current().theme_mode(), [this] { update(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme_color("tab_bar.background"));
}

void TabBar::set_tabs(const std::vector<std::string>& labels) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (tabs_.size() > labels.size()) {
        Tab* gone = tabs_.back();
        tabs_.pop_back();
        // Deleted later: it may be the tab whose click led here.
        gone->hide();
        gone->setParent(nullptr);
        gone->deleteLater();
    }
    for (std::size_t i = tabs_.size(); i < labels.size(); ++i) {
        auto* tab = new Tab(this);
        tab->setObjectName(QString::fromStdString(ElementId("tab", i).str()));
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            if (auto fn = on_select_)
                fn(i);
        });
        row->insertWidget(int(i), tab);
        tabs_.push_back(tab);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        tabs_[i]->set_label(labels[i]);
        tabs_[i]->set_selected(i == selected_);
    }
}

void TabBar::set_selected(std::size_t index) {
    selected_ = index;
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        tabs_[i]->set_selected(i == index);
}

} // namespace ui_kit::widgets
