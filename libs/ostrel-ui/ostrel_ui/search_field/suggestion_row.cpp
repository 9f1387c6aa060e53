#include "ostrel_ui/search_field/suggestion_row.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::search_field {
namespace {

namespace w = ui_kit::widgets;

constexpr double kHeight = 28;

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

// A list-box option, selected when highlighted; Qt gives a plain widget no role of its own.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(SuggestionRowWidget* row)
        : QAccessibleWidget(row, QAccessible::ListItem) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<SuggestionRowWidget*>(widget())->highlighted();
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface* row_interface(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(SuggestionRowWidget::staticMetaObject.className()) &&
        object->isWidgetType())
        return new RowAccessible(static_cast<SuggestionRowWidget*>(object));
    return nullptr;
}

} // namespace

SuggestionRowWidget* SuggestionRow::render(QWidget* parent) const {
    return new SuggestionRowWidget(*this, parent);
}

std::vector<SuggestionRow> suggestion_rows(const std::vector<SearchSuggestion>& suggestions,
                                           std::optional<std::size_t> highlighted,
                                           const ui_kit::Theme& theme,
                                           const std::function<void(std::size_t)>& on_press) {
    std::vector<SuggestionRow> rows;
    rows.reserve(suggestions.size());
    for (std::size_t i = 0; i < suggestions.size(); ++i)
        rows.push_back({suggestions[i], i, highlighted == i, theme.radius(),
                        theme.color("list.active.background"), theme.color("list.hover.background"),
                        theme.color("muted.foreground"), on_press});
    return rows;
}

SuggestionRowWidget::SuggestionRowWidget(const SuggestionRow& value, QWidget* parent)
    : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&row_interface);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(int(kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    apply(value);
}

void SuggestionRowWidget::apply(const SuggestionRow& value) {
    bool was_highlighted = row_.highlighted;
    row_ = value;
    setObjectName(
        QString::fromStdString(ui_kit::ElementId("search-suggestion", value.index).str()));
    QString name = QStringLiteral("%1 %2").arg(qstring(value.suggestion.title),
                                               qstring(value.suggestion.detail));
    if (accessibleName() != name)
        setAccessibleName(name);
    if (was_highlighted != value.highlighted) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    update();
}

QFont SuggestionRowWidget::text_font() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(w::Metrics::px(0.875)))));
    return f;
}

QSize SuggestionRowWidget::sizeHint() const {
    QFontMetricsF metrics(text_font());
    double width =
        w::Metrics::px(0.5) * 2 + metrics.horizontalAdvance(qstring(row_.suggestion.title));
    if (!row_.suggestion.detail.empty())
        width += w::Metrics::px(0.75) + metrics.horizontalAdvance(qstring(row_.suggestion.detail));
    return {int(std::ceil(width)), int(kHeight)};
}

QSize SuggestionRowWidget::minimumSizeHint() const {
    QFontMetricsF metrics(text_font());
    double width =
        w::Metrics::px(0.5) * 2 + metrics.horizontalAdvance(qstring(row_.suggestion.title));
    return {int(std::ceil(width)), int(kHeight)};
}

QColor SuggestionRowWidget::background() const {
    if (row_.highlighted)
        return w::qcolor(row_.active);
    if (hovered_)
        return w::qcolor(row_.hover);
    return Qt::transparent;
}

void SuggestionRowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = background();
    if (fill.alpha() > 0) {
        double radius = std::min(row_.radius, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QFont f = text_font();
    p.setFont(f);
    QFontMetricsF metrics(f);
    bool rtl = layoutDirection() == Qt::RightToLeft;
    auto span = [&](double from, double length) {
        return QRectF(rtl ? width() - from - length : from, 0, length, height());
    };
    Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    int flags = int(start | Qt::AlignVCenter | Qt::TextSingleLine);
    double pad = w::Metrics::px(0.5);
    QString title = qstring(row_.suggestion.title);
    double title_width = std::ceil(metrics.horizontalAdvance(title));
    p.setPen(w::theme_color("popover.foreground"));
    p.drawText(span(pad, title_width), flags, title);
    double from = pad + title_width + (title.isEmpty() ? 0 : w::Metrics::px(0.75));
    double room = width() - pad - from;
    if (room <= 0 || row_.suggestion.detail.empty())
        return;
    p.setPen(w::qcolor(row_.muted));
    QString detail = metrics.elidedText(qstring(row_.suggestion.detail), Qt::ElideRight, room);
    p.drawText(span(from, room), flags, detail);
}

void SuggestionRowWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (row_.on_press)
        row_.on_press(row_.index);
}

void SuggestionRowWidget::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SuggestionRowWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace ostrel_ui::search_field
