#include "ostrel_ui/account_card/account_card.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::account_card {
namespace {

namespace kit = ui_kit::widgets;
using text_line::TextLine;

int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

using ui_kit::widgets::theme_color;

QBoxLayout* bare(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

const char* tone_color(AccountStatusTone tone) {
    switch (tone) {
    case AccountStatusTone::Success:
        return "success.background";
    case AccountStatusTone::Muted:
        break;
    case AccountStatusTone::Warning:
        return "warning.background";
    }
    return "muted.foreground";
}

// The storage block is a group named by its caption; Qt gives a plain widget no role.
QAccessibleInterface* storage_interface(const QString&, QObject* object) {
    if (object->isWidgetType() && object->objectName() == QLatin1String("account-storage") &&
        object->parent() && object->parent()->objectName() == QLatin1String("account-text"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

// The short label after the name: a thin rounded frame around small muted text.
class AccountCardWidget::Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void set_text(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QFont text_font() const {
        QFont f = font();
        f.setPixelSize(std::max(1, px(12)));
        return f;
    }
    QSize sizeHint() const override {
        QFontMetricsF m(text_font());
        return {int(std::ceil(m.horizontalAdvance(text_))) + 2 * px(8),
                int(std::ceil(m.height())) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double r = kit::Metrics::scaled(4);
        p.setPen(QPen(theme_color("border"), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.setFont(text_font());
        p.setPen(theme_color("muted.foreground"));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
    }

private:
    QString text_;
};

// The storage bar: 280 px but no wider than its column, rounded at the ends, the fill clipped
// to the rounded track.
class AccountCardWidget::Bar final : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setFixedHeight(px(6));
        setMaximumWidth(px(280));
    }
    void set(float share, bool warn) {
        if (share == share_ && warn == warn_)
            return;
        share_ = share;
        warn_ = warn;
        update();
    }
    QSize sizeHint() const override { return {px(280), px(6)}; }
    QSize minimumSizeHint() const override { return {0, px(6)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF track = QRectF(rect());
        double r = track.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(track, r, r);
        p.fillPath(shape, theme_color("secondary.background"));
        p.save();
        p.setClipPath(shape);
        QRectF fill(track.left(), track.top(), track.width() * share_, track.height());
        if (layoutDirection() == Qt::RightToLeft)
            fill.moveRight(track.right());
        p.fillRect(fill, theme_color(warn_ ? "warning.background" : "primary.background"));
        p.restore();
        QPainterPath edge;
        edge.addRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
        p.setPen(QPen(theme_color("border"), 1));
        p.drawPath(edge);
    }

private:
    float share_ = 0;
    bool warn_ = false;
};

std::string initials_name(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size())).simplified().toStdString();
}

bool shows_address(const AccountCard& card) {
    return !card.address.empty() && card.address != card.name;
}

float fill_share(float fraction) {
    if (!(fraction > 0))
        return 0;
    return std::min(fraction, 1.0f);
}

AccountCardWidget* AccountCard::render(QWidget* parent) const {
    return new AccountCardWidget(*this, parent);
}

AccountCardWidget::AccountCardWidget(const AccountCard& value, QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&storage_interface);
        return true;
    }();
    (void)installed;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMaximumWidth(px(640));
    auto* row = bare(new QHBoxLayout(this), px(16));
    row->setContentsMargins(px(16), px(16), px(16), px(16));

    avatar_ = new kit::Avatar(this);
    avatar_->setObjectName("account-avatar");
    avatar_->set_diameter(kit::Metrics::scaled(kAvatarSize));
    row->addWidget(avatar_, 0, Qt::AlignTop);

    auto* text = new QWidget(this);
    text->setObjectName("account-text");
    text->setMinimumWidth(0);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = bare(new QVBoxLayout(text), px(2));
    row->addWidget(text, 1, Qt::AlignTop);

    auto* header = new QWidget(text);
    auto* header_row = bare(new QHBoxLayout(header), px(8));
    name_ = new TextLine(16, 600, "foreground", TextLine::Mode::Elide, header);
    name_->setObjectName("account-name");
    badge_ = new Badge(header);
    badge_->setObjectName("account-badge");
    header_row->addWidget(name_, 0);
    header_row->addWidget(badge_);
    header_row->addStretch(1);
    column->addWidget(header);

    address_ = new TextLine(16, 400, "muted.foreground", TextLine::Mode::Elide, text);
    address_->setObjectName("account-address");
    column->addWidget(address_);

    status_ = new QWidget(text);
    status_->setObjectName("account-status");
    auto* status_row = bare(new QHBoxLayout(status_), px(4));
    status_icon_ = new kit::Icon(status_);
    status_icon_->set_icon_size(kit::Metrics::scaled(16));
    status_text_ = new TextLine(12, 400, "foreground", TextLine::Mode::Elide, status_);
    status_row->addWidget(status_icon_);
    status_row->addWidget(status_text_, 1);
    column->addWidget(status_);

    storage_ = new QWidget(text);
    storage_->setObjectName("account-storage");
    auto* storage_column = bare(new QVBoxLayout(storage_), px(4));
    storage_column->setContentsMargins(0, px(4), 0, 0);
    bar_ = new Bar(storage_);
    bar_->setObjectName("account-storage-bar");
    storage_column->addWidget(bar_);
    auto* caption = new QWidget(storage_);
    auto* caption_row = bare(new QHBoxLayout(caption), px(4));
    storage_icon_ = new kit::Icon(caption);
    storage_icon_->setObjectName("account-storage-icon");
    storage_icon_->set_path(icons::path(icons::AppIcon::Warning));
    storage_icon_->set_icon_size(kit::Metrics::scaled(16));
    storage_icon_->set_color_name("warning.background");
    storage_text_ = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, caption);
    storage_text_->setObjectName("account-storage-text");
    caption_row->addWidget(storage_icon_);
    caption_row->addWidget(storage_text_, 1);
    storage_column->addWidget(caption);
    column->addWidget(storage_);

    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    apply(value);
}

void AccountCardWidget::apply(const AccountCard& value) {
    setObjectName(QString::fromStdString(value.id.str()));
    avatar_->set_name(QString::fromStdString(initials_name(value.name)));
    name_->set_text(QString::fromStdString(value.name));
    badge_->setVisible(value.badge.has_value());
    badge_->set_text(value.badge ? QString::fromStdString(*value.badge) : QString());
    address_->setVisible(shows_address(value));
    address_->set_text(QString::fromStdString(value.address));

    status_->setVisible(value.status.has_value());
    if (value.status) {
        status_icon_->set_path(icons::path(value.status->icon));
        status_icon_->set_color_name(tone_color(value.status->tone));
        status_text_->set_text(QString::fromStdString(value.status->text));
    }

    storage_->setVisible(value.storage.has_value());
    if (value.storage) {
        QString caption = QString::fromStdString(value.storage->text);
        bar_->set(fill_share(value.storage->fraction), value.storage->warn);
        storage_icon_->setVisible(value.storage->warn);
        storage_text_->set_text(caption);
        storage_->setAccessibleName(caption);
    }
    updateGeometry();
}

QSize AccountCardWidget::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    return {std::min(hint.width(), px(640)), hint.height()};
}

void AccountCardWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double radius = kit::Metrics::scaled(6);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(frame, theme_color("background"));
    painter.setPen(QPen(theme_color("border"), 1));
    painter.drawPath(frame);
}

} // namespace ostrel_ui::account_card
