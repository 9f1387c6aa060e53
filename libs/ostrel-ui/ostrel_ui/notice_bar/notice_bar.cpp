#include "ostrel_ui/notice_bar/notice_bar.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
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

// The message in the theme's text colour, read whole: it wraps between words where the bar is
// too narrow for it, inside a word only where a word alone is wider, and each line feed starts
// a line (a list, one entry a line). It may shrink to nothing across.
class NoticeBarWidget::Message final : public QWidget {
public:
    explicit Message(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void set_text(const QString& text) {
        if (text_ == text)
            return;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }

    QFont text_font() const {
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(0.875)))));
        return f;
    }
    QSize sizeHint() const override {
        QFontMetricsF metrics(text_font());
        double widest = 0;
        for (const QString& line : text_.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int width = int(std::ceil(widest));
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {0, line_height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return std::max(line_height(), int(std::ceil(lay_out(width, nullptr))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(kit::theme_color("foreground"));
        lay_out(width(), &painter);
    }

private:
    int line_height() const { return int(std::ceil(QFontMetricsF(text_font()).height())); }

    // Breaks the text into lines `width` wide and returns their height; draws them when given
    // a painter.
    double lay_out(int width, QPainter* painter) const {
        QString text = text_;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, text_font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        layout.setTextOption(option);
        const double room = std::max(1, width);
        double y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, QPointF(0, 0));
        return y;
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

NoticeBarWidget::NoticeBarWidget(const NoticeBar& value, QWidget* parent)
    : QWidget(parent), focus_return_(new kit::FocusReturn(this)) {
    using kit::Metrics;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    main_ = new QWidget(this);
    main_->setObjectName("notice-main");
    auto* main_layout = new QHBoxLayout(main_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(int(std::lround(Metrics::px(0.5))));

    // The icon sits 2 px down in its own box, level with the first line of the message.
    icon_box_ = new QWidget(main_);
    auto* icon_layout = new QVBoxLayout(icon_box_);
    icon_layout->setContentsMargins(0, int(std::lround(Metrics::scaled(2))), 0, 0);
    icon_ = new kit::Icon(icon_box_);
    icon_->setObjectName("notice-icon");
    icon_->set_icon_size(Metrics::scaled(16));
    icon_layout->addWidget(icon_);
    icon_box_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    main_layout->addWidget(icon_box_, 0, Qt::AlignTop);

    message_ = new Message(main_);
    message_->setObjectName("notice-message");
    main_layout->addWidget(message_, 1, Qt::AlignTop);

    // The actions keep their sizes; on a row of their own they wrap when that row is too short.
    actions_ = new QWidget(this);
    actions_->setObjectName("notice-actions");
    const int action_gap = int(std::lround(Metrics::px(0.5)));
    new kit::FlowLayout(actions_, action_gap, int(std::lround(Metrics::px(0.25))));
    actions_->layout()->setContentsMargins(0, 0, 0, 0);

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

    theme_ = observe(ui_kit::App::current().theme_mode(), [this] {
        update();
        message_->update();
    });
    apply(value);
}

NoticeBarWidget::Placement NoticeBarWidget::arrange(int width) const {
    using kit::Metrics;
    const int pad_x = int(std::lround(Metrics::px(0.75)));
    const int pad_y = int(std::lround(Metrics::px(0.25)));
    const int gap_x = int(std::lround(Metrics::px(0.75)));
    const int gap_y = int(std::lround(Metrics::px(0.25)));
    const int main_min = int(std::ceil(Metrics::scaled(200)));
    const int inner = std::max(0, width - 2 * pad_x);
    const bool has_actions = !actions_->isHidden();
    const bool has_dismiss = !dismiss_->isHidden();
    const QSize actions = has_actions ? actions_->sizeHint() : QSize();
    const QSize dismiss = has_dismiss ? dismiss_->sizeHint() : QSize();
    const int dismiss_room = has_dismiss ? dismiss.width() + gap_x : 0;

    Placement p;
    // One row while the main part keeps its 200 px beside the actions; else the actions go
    // below it, on a row of their own.
    int main_w = inner - dismiss_room - (has_actions ? actions.width() + gap_x : 0);
    p.actions_below = has_actions && main_w < main_min;
    if (p.actions_below)
        main_w = inner - dismiss_room;
    main_w = std::max(0, main_w);
    const int main_h = main_->heightForWidth(main_w);
    int row = std::max({main_h, has_dismiss ? dismiss.height() : 0,
                        has_actions && !p.actions_below ? actions.height() : 0});
    const int min_h = int(std::ceil(Metrics::scaled(40)));
    // A lone row fills the bar's least height, its parts centred on it.
    if (!p.actions_below)
        row = std::max(row, min_h - 2 * pad_y);
    auto centred = [&](int h) { return pad_y + (row - h) / 2; };
    p.main = QRect(pad_x, centred(main_h), main_w, main_h);
    if (has_dismiss)
        p.dismiss = QRect(pad_x + inner - dismiss.width(),
                          p.actions_below ? pad_y : centred(dismiss.height()), dismiss.width(),
                          dismiss.height());
    int height = pad_y + row;
    if (has_actions && !p.actions_below) {
        p.actions = QRect(pad_x + main_w + gap_x, centred(actions.height()), actions.width(),
                          actions.height());
    } else if (has_actions) {
        // Under the message, where it fits there; the bar's start edge otherwise.
        int indent = icon_box_->sizeHint().width() + main_->layout()->spacing();
        int widest = 0;
        for (auto* button : actions_->findChildren<kit::Button*>(Qt::FindDirectChildrenOnly))
            widest = std::max(widest, button->sizeHint().width());
        if (inner - indent < widest)
            indent = 0;
        const int w = inner - indent;
        const int h = actions_->heightForWidth(w);
        p.actions = QRect(pad_x + indent, height + gap_y, w, h);
        height += gap_y + h;
    }
    p.height = std::max(min_h, height + pad_y);
    return p;
}

QSize NoticeBarWidget::sizeHint() const {
    using kit::Metrics;
    const int pad_x = int(std::lround(Metrics::px(0.75)));
    const int gap_x = int(std::lround(Metrics::px(0.75)));
    int width =
        2 * pad_x + std::max(main_->sizeHint().width(), int(std::ceil(Metrics::scaled(200))));
    if (!actions_->isHidden())
        width += gap_x + actions_->sizeHint().width();
    if (!dismiss_->isHidden())
        width += gap_x + dismiss_->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize NoticeBarWidget::minimumSizeHint() const {
    return {0, heightForWidth(sizeHint().width())};
}

int NoticeBarWidget::heightForWidth(int width) const {
    return arrange(width).height;
}

bool NoticeBarWidget::event(QEvent* event) {
    // A part changed its size (a new text, other actions): the bar places its parts again.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void NoticeBarWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void NoticeBarWidget::place() {
    const Placement p = arrange(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto put = [&](QWidget* w, QRect box) {
        if (rtl)
            box.moveLeft(width() - box.left() - box.width());
        w->setGeometry(box);
    };
    put(main_, p.main);
    if (!actions_->isHidden())
        put(actions_, p.actions);
    if (!dismiss_->isHidden())
        put(dismiss_, p.dismiss);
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
    QLayout* layout = actions_->layout();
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
    updateGeometry();
    place();
}

NoticeBarWidget::~NoticeBarWidget() {
    focus_return_->give_back();
}

void NoticeBarWidget::hideEvent(QHideEvent* event) {
    // Before Qt passes the focus on along the Tab order.
    focus_return_->give_back();
    QWidget::hideEvent(event);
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
