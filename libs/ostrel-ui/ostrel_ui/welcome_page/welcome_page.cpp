#include "ostrel_ui/welcome_page/welcome_page.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <map>
#include <ostrel_ui/detail/layout.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/plain_text.hpp>

namespace ostrel_ui::welcome_page {
namespace {

namespace kit = ui_kit::widgets;
using detail::clear;
using detail::drop;
using detail::px;

// The title is the page's heading; its name follows the text it shows now.
class TitleAccessible final : public QAccessibleWidget {
public:
    explicit TitleAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading), label_(label) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return label_->text();
        return QAccessibleWidget::text(t);
    }

private:
    QLabel* label_;
};

QAccessibleInterface* title_interface(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || label->objectName() != QLatin1String("welcome-title"))
        return nullptr;
    return new TitleAccessible(label);
}

} // namespace

// The content column. It asks for its maximum width, so that its row gives it the whole width up
// to that maximum and less only when the page is narrower.
class WelcomePageWidget::Column final : public QWidget {
public:
    explicit Column(QWidget* parent) : QWidget(parent) {}
    QSize sizeHint() const override {
        QSize hint = QWidget::sizeHint();
        return {std::max(hint.width(), maximumWidth()), hint.height()};
    }
};

WelcomePageWidget* WelcomePage::render(QWidget* parent) const {
    return new WelcomePageWidget(*this, parent);
}

WelcomePageWidget::WelcomePageWidget(const WelcomePage& value, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(&title_interface);
        return true;
    }();
    (void)installed;
    setObjectName("welcome-page");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll_, 1);

    scroll_->setObjectName("welcome-scroll");
    // Tab goes to the page's controls only, and a click beside them takes no focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setMinimumHeight(0);
    // The page paints the background under everything it scrolls.
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setObjectName("welcome-column");
    auto* column_layout = new QVBoxLayout(column);

    header_ = new QWidget(column);
    header_->setObjectName("welcome-header");
    new QVBoxLayout(header_);
    title_ = ui_kit::widgets::plain(new QLabel(header_));
    title_->setObjectName("welcome-title");
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The content's row centres the column with a stretch on either side rather than by
    // alignment, so that content whose height depends on its width is measured at the column's
    // own width.
    auto* content_row = new QWidget(column);
    content_row->setObjectName("welcome-content-row");
    auto* row = new QHBoxLayout(content_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content_ = new Column(content_row);
    content_->setObjectName("welcome-content");
    content_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    new QVBoxLayout(content_);
    row->addStretch(1);
    row->addWidget(content_);
    row->addStretch(1);

    links_ = new QWidget(column);
    links_->setObjectName("welcome-links");
    links_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new QHBoxLayout(links_);

    // Stretches above and below centre the column when it is shorter than the page; they take no
    // gap of their own.
    column_layout->addStretch(1);
    column_layout->addWidget(header_);
    column_layout->addWidget(content_row);
    column_layout->addWidget(links_);
    column_layout->addStretch(1);
    scroll_->setWidget(column);
    // After setWidget, which turns it on for the widget it takes.
    column->setAutoFillBackground(false);

    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { recolor(); });
    apply(value);
}

QWidget* WelcomePageWidget::content_column() const {
    return content_;
}

void WelcomePageWidget::recolor() {
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color("foreground"));
    title_->setPalette(palette);
    update();
}

void WelcomePageWidget::apply(const WelcomePage& value) {
    // An element moved between the header and the content would lose the focus.
    detail::KeepFocus keep_focus(this);
    auto* column = static_cast<QVBoxLayout*>(scroll_->widget()->layout());
    column->setContentsMargins(px(16), px(32), px(16), px(32));
    column->setSpacing(px(32));
    content_->setMaximumWidth(px(kContentMaxWidth));

    QFont f = title_->font();
    f.setPixelSize(std::max(1, px(24)));
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    QString title = value.title ? QString::fromStdString(*value.title) : QString();
    if (title_->text() != title)
        title_->setText(title);
    title_->setVisible(value.title.has_value());

    apply_elements(value);
    apply_links(value.links);
    recolor();
}

void WelcomePageWidget::apply_elements(const WelcomePage& value) {
    auto* header = static_cast<QVBoxLayout*>(header_->layout());
    clear(header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(px(12));
    elements_.place(header_, value.header,
                    [header](QWidget* w) { header->addWidget(w, 0, Qt::AlignHCenter); });
    header->addWidget(title_);

    auto* content = static_cast<QVBoxLayout*>(content_->layout());
    clear(content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    elements_.place(content_, value.content);
    elements_.finish();
}

void WelcomePageWidget::apply_links(const std::vector<WelcomeLink>& links) {
    // Buttons by element id, as elsewhere: a kept button keeps its focus. An id listed twice
    // keeps its buttons in their order.
    std::map<std::string, std::deque<kit::Button*>> existing;
    for (auto* button : links_->findChildren<kit::Button*>(Qt::FindDirectChildrenOnly))
        existing[button->objectName().toStdString()].push_back(button);
    auto* row = static_cast<QHBoxLayout*>(links_->layout());
    clear(row);
    row->setContentsMargins(0, px(12), 0, px(12));
    row->setSpacing(px(8));
    row->addStretch(1);
    on_click_.clear();
    for (const WelcomeLink& link : links) {
        const std::string& id = link.id.str();
        kit::Button* button = nullptr;
        if (auto it = existing.find(id); it != existing.end() && !it->second.empty()) {
            button = it->second.front();
            it->second.pop_front();
        } else {
            button = new kit::Button(links_);
            button->setObjectName(QString::fromStdString(id));
            button->set_variant(kit::ButtonVariant::Ghost);
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                // A copy: the handler may apply a new value, which replaces the map.
                auto it = on_click_.find(button);
                if (it == on_click_.end() || !it->second)
                    return;
                LinkHandler handler = it->second;
                handler(kit::WindowHandle::of(this), ui_kit::App::current());
            });
        }
        button->set_icon(icons::path(link.icon));
        button->set_label(link.label);
        on_click_[button] = link.on_click;
        row->addWidget(button);
        button->show();
    }
    row->addStretch(1);
    // Out of the row at once; deleted later, as one may be the button whose click led here.
    for (auto& [id, buttons] : existing)
        for (kit::Button* button : buttons)
            drop(button);
    links_->setVisible(!links.empty());
}

void WelcomePageWidget::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kit::theme_color("background"));
}

} // namespace ostrel_ui::welcome_page
