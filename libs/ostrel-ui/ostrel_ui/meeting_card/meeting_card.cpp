#include "ostrel_ui/meeting_card/meeting_card.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::meeting_card {
namespace {

namespace kit = ui_kit::widgets;
using text_line::TextLine;

int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}
int pad_x() {
    return px(12);
}
int pad_y() {
    return px(8);
}
int gap() {
    return px(12);
}

using ui_kit::widgets::theme_color;

QBoxLayout* bare(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The card is a group for assistive technology; Qt gives a plain widget no role of its own.
QAccessibleInterface* group_interface(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(MeetingCardWidget::staticMetaObject.className()) &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

int height_of(const QWidget* w, int width) {
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

MeetingCard& MeetingCard::with_join(std::string label, std::function<void()> on_click) {
    join = MeetingJoin{std::move(label), std::move(on_click)};
    return *this;
}

MeetingCard& MeetingCard::with_note(std::string text) {
    note = std::move(text);
    return *this;
}

MeetingCardWidget* MeetingCard::render(QWidget* parent) const {
    return new MeetingCardWidget(*this, parent);
}

std::string accessible_label(const MeetingCard& card) {
    return fmt::format("{}: {}", card.title, card.subtitle);
}

MeetingCardWidget::MeetingCardWidget(const MeetingCard& value, QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&group_interface);
        return true;
    }();
    (void)installed;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    body_ = new QWidget(this);
    body_->setObjectName("meeting-body");
    auto* body = bare(new QHBoxLayout(body_), px(8));
    auto* icon_box = new QWidget(body_);
    auto* icon_layout = bare(new QVBoxLayout(icon_box), 0);
    icon_layout->setContentsMargins(0, px(2), 0, 0);
    auto* icon = new kit::Icon(icon_box);
    icon->setObjectName("meeting-icon");
    icon->set_path(icons::path(icons::AppIcon::Video));
    icon->set_icon_size(kit::Metrics::scaled(20));
    icon->set_color_name("primary.background");
    icon_layout->addWidget(icon);
    icon_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    body->addWidget(icon_box, 0, Qt::AlignTop);

    auto* texts = new QWidget(body_);
    texts->setObjectName("meeting-texts");
    QSizePolicy text_policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text_policy.setHeightForWidth(true);
    texts->setSizePolicy(text_policy);
    auto* column = bare(new QVBoxLayout(texts), px(4));
    title_ = new TextLine(16, 600, "foreground", TextLine::Mode::Wrap, texts);
    title_->setObjectName("meeting-title");
    subtitle_ = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, texts);
    subtitle_->setObjectName("meeting-subtitle");
    note_ = new QWidget(texts);
    note_->setObjectName("meeting-note");
    auto* note_row = bare(new QHBoxLayout(note_), px(4));
    auto* info = new kit::Icon(note_);
    info->set_path(icons::path(icons::AppIcon::Info));
    info->set_icon_size(kit::Metrics::scaled(16));
    note_text_ = new TextLine(12, 400, "foreground", TextLine::Mode::Elide, note_);
    note_row->addWidget(info, 0, Qt::AlignVCenter);
    note_row->addWidget(note_text_, 1, Qt::AlignVCenter);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addWidget(note_);
    body->addWidget(texts, 1, Qt::AlignTop);

    join_ = new kit::Button(this);
    join_->setObjectName("meeting-join");
    join_->set_variant(kit::ButtonVariant::Primary);
    join_->set_size(kit::ButtonSize::Medium);
    join_->set_icon(icons::path(icons::AppIcon::Video));
    connect(join_, &QAbstractButton::clicked, this, [this] {
        // A copy: the handler may apply a new value.
        if (auto fn = on_join_)
            fn();
    });

    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    apply(value);
}

void MeetingCardWidget::apply(const MeetingCard& value) {
    setObjectName(QString::fromStdString(value.id.str()));
    setAccessibleName(QString::fromStdString(accessible_label(value)));
    title_->set_text(QString::fromStdString(value.title));
    subtitle_->set_text(QString::fromStdString(value.subtitle));
    note_->setVisible(value.note.has_value());
    note_text_->set_text(value.note ? QString::fromStdString(*value.note) : QString());
    join_->setVisible(value.join.has_value());
    join_->set_label(value.join ? value.join->label : std::string());
    on_join_ = value.join ? value.join->on_click : std::function<void()>();
    updateGeometry();
    arrange(width(), true);
}

int MeetingCardWidget::arrange(int width, bool place) const {
    int inner = std::max(0, width - 2 * pad_x());
    int body_min = px(kBodyMinWidth);
    bool button = join_->isVisibleTo(this);
    QSize join = join_->sizeHint();
    bool wrap = button && body_min + gap() + join.width() > inner;
    int body_w = std::max(body_min, button && !wrap ? inner - gap() - join.width() : inner);
    int body_h = height_of(body_, body_w);
    int line = button && !wrap ? std::max(body_h, join.height()) : body_h;
    int content = wrap ? body_h + gap() + join.height() : line;
    int height = std::max(px(40), content + 2 * pad_y());
    if (place) {
        // Lines centred in the card when it is taller than they are.
        int top = pad_y() + std::max(0, (height - 2 * pad_y() - content) / 2);
        auto put = [&](QWidget* w, QRect box) {
            w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
        };
        put(body_, QRect(pad_x(), top + (line - body_h) / 2, body_w, body_h));
        if (button && wrap)
            put(join_, QRect(QPoint(pad_x(), top + body_h + gap()), join));
        else if (button)
            put(join_,
                QRect(QPoint(pad_x() + body_w + gap(), top + (line - join.height()) / 2), join));
    }
    return height;
}

int MeetingCardWidget::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize MeetingCardWidget::sizeHint() const {
    int w = 2 * pad_x() + std::max(px(kBodyMinWidth), body_->sizeHint().width());
    if (join_->isVisibleTo(this))
        w += gap() + join_->sizeHint().width();
    return {w, heightForWidth(w)};
}

QSize MeetingCardWidget::minimumSizeHint() const {
    int w = 2 * pad_x() + px(kBodyMinWidth);
    return {w, heightForWidth(w)};
}

void MeetingCardWidget::resizeEvent(QResizeEvent*) {
    arrange(width(), true);
}

bool MeetingCardWidget::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(e);
}

void MeetingCardWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double radius = kit::Metrics::scaled(6);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(frame, theme_color("muted.background"));
    painter.setPen(QPen(theme_color("border"), 1));
    painter.drawPath(frame);
}

} // namespace ostrel_ui::meeting_card
