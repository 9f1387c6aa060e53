#include "ostrel_ui/notice_bar/notice_bar.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::notice_bar {
namespace {

namespace kit = ui_kit::widgets;

const char* border_color(NoticeKind kind) {
    return kind == NoticeKind::Warning ? "warning.background" : "border";
}

const char* icon_color(NoticeKind kind) {
    return kind == NoticeKind::Warning ? "warning.background" : "info.background";
}

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The message on one line in the theme's text colour, cut with an ellipsis when the bar leaves
// it less room than it needs; it may shrink to nothing. A message of several lines (a list, one
// entry a line) is never cut: it shows every line, wrapped where the bar is too narrow.
class NoticeBarWidget::Message final : public QWidget {
public:
    explicit Message(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    void set_text(const QString& text) {
        if (text_ == text)
            return;
        text_ = text;
        setAccessibleName(text);
        update_tip();
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }

    QFont text_font() const {
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(0.875)))));
        return f;
    }
    bool lines() const { return text_.contains(QLatin1Char('\n')); }
    QSize sizeHint() const override {
        QFontMetricsF metrics(text_font());
        if (lines()) {
            double widest = 0;
            for (const QString& line : text_.split(QLatin1Char('\n')))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            const int width = int(std::ceil(widest));
            return {width, heightForWidth(width)};
        }
        return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override {
        return {0, int(std::ceil(QFontMetricsF(text_font()).height()))};
    }
    bool hasHeightForWidth() const override { return lines(); }
    int heightForWidth(int width) const override {
        if (!lines())
            return QWidget::heightForWidth(width);
        const QRectF room(0, 0, std::max(1, width), 1e7);
        return int(std::ceil(
            QFontMetricsF(text_font()).boundingRect(room, Qt::TextWrapAnywhere, text_).height()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        update_tip();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont f = text_font();
        painter.setFont(f);
        painter.setPen(kit::theme_color("foreground"));
        Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        if (lines()) {
            painter.drawText(rect(), int(start | Qt::AlignTop | Qt::TextWrapAnywhere), text_);
            return;
        }
        QString shown = QFontMetricsF(f).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), int(start | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }

private:
    // A message cut short by the actions beside it is read whole on hover.
    void update_tip() {
        const bool cut = !lines() && QFontMetricsF(text_font()).horizontalAdvance(text_) > width();
        ui_kit::widgets::set_hover_text(this, cut ? text_ : QString());
    }

    QString text_;
};

NoticeBar::NoticeBar(ui_kit::ElementId id, std::string message, NoticeKind kind)
    : id(std::move(id)), message(std::move(message)), kind(kind) {}

NoticeBar& NoticeBar::child(NoticeAction action) {
    actions.push_back(std::move(action));
    return *this;
}

NoticeBar& NoticeBar::with_dismiss(std::string tooltip, std::function<void()> on_dismiss) {
    dismiss = Dismiss{std::move(tooltip), std::move(on_dismiss)};
    return *this;
}

NoticeBar& NoticeBar::with_icon(icons::AppIcon icon) {
    this->icon = icon;
    return *this;
}

NoticeBarWidget* NoticeBar::render(QWidget* parent) const {
    return new NoticeBarWidget(*this, parent);
}

icons::AppIcon icon_of(const NoticeBar& bar) {
    if (bar.icon)
        return *bar.icon;
    return bar.kind == NoticeKind::Warning ? icons::AppIcon::Warning : icons::AppIcon::Info;
}

NoticeBarWidget::NoticeBarWidget(const NoticeBar& value, QWidget* parent) : QWidget(parent) {
    using kit::Metrics;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(int(std::ceil(Metrics::scaled(40))));
    auto* bar = new QHBoxLayout(this);
    int pad_x = int(std::lround(Metrics::px(0.75))), pad_y = int(std::lround(Metrics::px(0.25)));
    bar->setContentsMargins(pad_x, pad_y, pad_x, pad_y);
    bar->setSpacing(int(std::lround(Metrics::px(0.75))));

    auto* main = new QWidget(this);
    main->setObjectName("notice-main");
    main->setMinimumWidth(int(std::ceil(Metrics::scaled(200))));
    main->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* main_layout = new QHBoxLayout(main);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(int(std::lround(Metrics::px(0.5))));

    // The icon sits 2 px down in its own box, level with the first line of the message.
    auto* icon_box = new QWidget(main);
    auto* icon_layout = new QVBoxLayout(icon_box);
    icon_layout->setContentsMargins(0, int(std::lround(Metrics::scaled(2))), 0, 0);
    icon_ = new kit::Icon(icon_box);
    icon_->setObjectName("notice-icon");
    icon_->set_icon_size(Metrics::scaled(16));
    icon_layout->addWidget(icon_);
    icon_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    main_layout->addWidget(icon_box, 0, Qt::AlignTop);

    message_ = new Message(main);
    message_->setObjectName("notice-message");
    main_layout->addWidget(message_, 1, Qt::AlignTop);
    bar->addWidget(main, 1, Qt::AlignVCenter);

    actions_ = new QWidget(this);
    actions_->setObjectName("notice-actions");
    actions_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* actions_layout = new QHBoxLayout(actions_);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(int(std::lround(Metrics::px(0.5))));
    bar->addWidget(actions_, 0, Qt::AlignVCenter);

    dismiss_ = new kit::Button(this);
    dismiss_->setObjectName("notice-dismiss");
    dismiss_->set_variant(kit::ButtonVariant::Borderless);
    dismiss_->set_size(kit::ButtonSize::Small);
    dismiss_->set_icon(icons::path(icons::AppIcon::Close), Metrics::scaled(16));
    dismiss_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(dismiss_, &QAbstractButton::clicked, this, [this] {
        // A copy, as for the actions.
        if (auto fn = on_dismiss_)
            fn();
    });
    bar->addWidget(dismiss_, 0, Qt::AlignVCenter);

    theme_ = observe(ui_kit::App::current().theme_mode(), [this] {
        update();
        message_->update();
    });
    apply(value);
}

void NoticeBarWidget::apply(const NoticeBar& value) {
    setObjectName(qstring(value.id.str()));
    if (kind_ != value.kind) {
        kind_ = value.kind;
        update();
    }
    icon_->set_path(icons::path(icon_of(value)));
    icon_->set_color_name(icon_color(value.kind));
    message_->set_text(qstring(value.message));

    // Action buttons by element id: those still named keep their widget (and its focus), the
    // others go; the layout takes them in the new order.
    std::map<std::string, kit::Button*> existing;
    for (auto* button : actions_->findChildren<kit::Button*>(Qt::FindDirectChildrenOnly))
        existing[button->objectName().toStdString()] = button;
    auto* layout = static_cast<QHBoxLayout*>(actions_->layout());
    while (layout->count() > 0)
        delete layout->takeAt(0);
    on_click_.clear();
    for (const auto& action : value.actions) {
        const std::string& id = action.id.str();
        kit::Button* button = nullptr;
        if (auto it = existing.find(id); it != existing.end()) {
            button = it->second;
            existing.erase(it);
        } else {
            button = new kit::Button(actions_);
            button->setObjectName(qstring(id));
            button->set_size(kit::ButtonSize::Small);
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                // A copy: the callback may apply a new value, which replaces the map.
                auto it = on_click_.find(id);
                if (it == on_click_.end() || !it->second)
                    return;
                auto fn = it->second;
                fn();
            });
        }
        button->set_variant(action.variant);
        button->set_label(action.label);
        button->set_icon(action.icon ? icons::path(*action.icon) : std::string());
        button->set_tooltip(action.tooltip);
        on_click_[id] = action.on_click;
        layout->addWidget(button);
        button->show();
    }
    // Out of the bar at once, so that an id named again before the deletion gets a new button;
    // deleted later, as it may be the button whose click led here.
    for (auto& [id, button] : existing) {
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    actions_->setVisible(!value.actions.empty());

    dismiss_->setVisible(value.dismiss.has_value());
    dismiss_->set_tooltip(value.dismiss ? value.dismiss->tooltip : std::string());
    on_dismiss_ = value.dismiss ? value.dismiss->on_dismiss : std::function<void()>();
}

void NoticeBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    double radius = kit::Metrics::px(0.375);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(frame, kit::qcolor(theme.color("background")));
    painter.setPen(QPen(kit::qcolor(theme.color(border_color(kind_))), 1));
    painter.drawPath(frame);
}

} // namespace ostrel_ui::notice_bar
