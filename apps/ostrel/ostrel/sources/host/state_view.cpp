/*
 * Shows a source host's state as either the module's widget or a message in its place. `sync`
 * reads the state, turns it into a message through `state_message` and creates, updates or drops
 * the message widget; a click on retry goes to `start_load`, and the state that follows comes back
 * through `sync`. The message keeps its icon and sentence from one state to the next, while the
 * retry button comes and goes. Focus is handed on before the widget that holds it is dropped, and
 * positions are computed by hand in `place`.
 */
#include "ostrel/sources/host/state_view.hpp"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::sources::host {
namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;

constexpr const char* kInk = "muted.foreground";

constexpr double kTextRem = 0.875;

// Shared by `measure` and `paintEvent`: with other flags or another font in one of them, the text
// would wrap differently from the size the widget was given.
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
// Also the mark by which the accessibility factory recognises the widget, so the object name must
// stay as it is.
constexpr const char* kTextId = "source-state-text";

// For assistive technology the sentence is static text, named by itself.
QAccessibleInterface* text_accessible(const QString&, QObject* object) {
    if (object->isWidgetType() && object->objectName() == QLatin1String(kTextId))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    // Null leaves the object to the other installed factories.
    return nullptr;
}

// Out of its parent at once; deleted later, as its own click may have led here.
template <class W> void drop(W*& widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    // The pointer is taken by reference and cleared, since callers test it to learn whether the
    // widget exists.
    widget = nullptr;
}

// Focus on the sentence or the retry button counts as the message's own. Focus elsewhere, or none
// at all, gives false, so the module does not take it over.
bool holds_focus(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

// Gives text keys, not sentences; they are translated each time the message is set. Nothing is
// returned for Ready alone, which `sync` takes as the sign to show the module.
std::optional<StateMessage> state_message(SourceState state) {
    switch (state) {
    case SourceState::Ready:
        return std::nullopt;
    case SourceState::Connecting:
        return StateMessage{AppIcon::Refresh, "shell-source-connecting", false};
    case SourceState::SignIn:
        return StateMessage{AppIcon::Mail, "shell-source-sign-in", false};
    case SourceState::NotConfigured:
        return StateMessage{AppIcon::Warning, "shell-source-not-configured", false};
    case SourceState::Unreachable:
        return StateMessage{AppIcon::Warning, "shell-source-unreachable", true};
    case SourceState::Failed:
        return StateMessage{AppIcon::Warning, "shell-source-failed", true};
    }
    // Reached only by a value no case names, such as 6, which the enum's one byte could hold.
    ostrel_core::check::unreachable("source state out of range");
}

// The sentence, wrapped and centred line by line; the widget is as large as the wrapped text.
class SourceStateMessage::Text final : public QWidget {
public:
    explicit Text(QWidget* parent) : QWidget(parent) {
        // A static, so the factory is installed once, with the first sentence created, however
        // many follow.
        static const bool factory = (QAccessible::installFactory(text_accessible), true);
        (void)factory;
        setObjectName(kTextId);
        // Holds the focus while no button is there to take it, e.g. while connecting.
        setFocusPolicy(Qt::ClickFocus);
    }

    const QString& text() const { return text_; }

    void set_text(const QString& text) {
        if (text_ == text)
            return;
        text_ = text;
        setAccessibleName(text);
        update();
    }

    // The size of the text wrapped at `width`.
    QSizeF measure(double width) const {
        QFontMetricsF metrics(ostrel_ui::detail::sized(font(), kTextRem));
        // The height of 1e6 is practically unlimited, so only the width makes the text wrap.
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), kTextFlags, text_).size();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(ostrel_ui::detail::sized(font(), kTextRem));
        painter.setPen(kit::theme_color(kInk));
        painter.drawText(QRectF(rect()), kTextFlags, text_);
    }

private:
    QString text_;
};

// Starts without a sentence and without a retry button; `set` supplies them. The children belong
// to this widget through their parent.
SourceStateMessage::SourceStateMessage(QWidget* parent) : QWidget(parent) {
    setObjectName("source-state");
    icon_ = new kit::Icon(this);
    icon_->setObjectName("source-state-icon");
    icon_->set_icon_size(kit::Metrics::scaled(40));
    icon_->set_color_name(kInk);
    text_widget_ = new Text(this);
}

void SourceStateMessage::set(const StateMessage& message, std::function<void()> on_retry) {
    icon_->set_path(ostrel_ui::icons::path(message.icon));
    text_widget_->set_text(QString::fromStdString(ostrel_i18n::tr(message.text_key)));
    // A sync also follows a change of theme: the text's colour is read when it paints.
    text_widget_->update();
    on_retry_ = std::move(on_retry);
    // Created only when there is none yet: if Failed directly follows Unreachable, the same button
    // stays, with its focus, and just the handler changes.
    if (message.retry && !retry_) {
        retry_ = new kit::Button(this);
        retry_->setObjectName("source-retry");
        retry_->set_icon(ostrel_ui::icons::path(AppIcon::Refresh));
        connect(retry_, &QAbstractButton::clicked, this, [this] {
            // A copy: the retry renders the next state, which may replace the handler.
            if (auto fn = on_retry_)
                fn();
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        retry_->show();
        // Back to where a keyboard user pressed it last.
        if (text_widget_->hasFocus())
            retry_->setFocus(Qt::OtherFocusReason);
    } else if (!message.retry && retry_) {
        // Before hiding, or the focus would leave the message.
        if (retry_->hasFocus())
            text_widget_->setFocus(Qt::OtherFocusReason);
        drop(retry_);
    }
    // Set on each call and not just at creation, so the label is translated anew together with the
    // sentence.
    if (retry_)
        retry_->set_label(ostrel_i18n::tr("shell-source-retry"));
    place();
}

const QString& SourceStateMessage::text() const {
    return text_widget_->text();
}

void SourceStateMessage::resizeEvent(QResizeEvent*) {
    place();
}

// A new font changes the measured text without any resize, so the column has to be placed again.
void SourceStateMessage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        place();
    QWidget::changeEvent(event);
}

void SourceStateMessage::place() {
    using kit::Metrics;
    const double gap = Metrics::scaled(12);
    const double icon = icon_->icon_size();
    const double room = std::min(Metrics::scaled(640), double(width()));
    const QSizeF text = text_widget_->measure(std::max(0.0, room));
    const QSize button = retry_ ? retry_->sizeHint() : QSize();
    // Example with icon 40, gap 12, text 20 and button 32: the column is 40 + 12 + 20 + 12 + 32 =
    // 116 high. In a widget 500 high it starts at 192, with the text at 244 and the button at 276.
    double height = icon + gap + text.height();
    if (retry_)
        height += gap + button.height();

    // Centred, so the same from either edge: nothing to mirror but the button's own content.
    double y = std::round((this->height() - height) / 2);
    auto centre_x = [&](double w) { return int(std::round((width() - w) / 2)); };
    icon_->setGeometry(centre_x(icon), int(y), int(std::ceil(icon)), int(std::ceil(icon)));
    y += icon + gap;
    // Rounded up, as a widget narrower than the measured text could wrap it once more and cut off
    // the last line.
    const int text_w = int(std::ceil(text.width())), text_h = int(std::ceil(text.height()));
    text_widget_->setGeometry(centre_x(text_w), int(std::round(y)), text_w, text_h);
    y += text.height() + gap;
    if (retry_)
        retry_->setGeometry(centre_x(button.width()), int(std::round(y)), button.width(),
                            button.height());
}

// The module becomes a child of this view and is deleted with it. The first `sync` runs here, so
// the current state shows without waiting for a notification.
SourceHostView::SourceHostView(ui_kit::Handle<SourceHost> host, QWidget* module, QWidget* parent)
    : View(std::move(host), parent), module_(module) {
    setObjectName("source-host");
    module_->setParent(this);
    sync();
}

void SourceHostView::sync() {
    const std::optional<StateMessage> shown = state_message(entity().read().state());
    if (!shown) {
        module_->setGeometry(rect());
        module_->show();
        if (message_) {
            // Asked while the message still exists; once dropped, it could no longer tell.
            if (holds_focus(message_))
                module_->setFocus(Qt::OtherFocusReason);
            // Nothing of the message stays, not even hidden.
            drop(message_);
        }
        return;
    }
    module_->hide();
    // One message widget serves all states until Ready, so focus can stay inside it from
    // Unreachable through Connecting to the next failure.
    if (!message_) {
        message_ = new SourceStateMessage(this);
        message_->setGeometry(rect());
        message_->show();
    }
    message_->set(*shown, [this] { retry(); });
}

void SourceHostView::resizeEvent(QResizeEvent*) {
    module_->setGeometry(rect());
    if (message_)
        message_->setGeometry(rect());
}

// Does not wait for the timed retry: `start_load` raises the generation, and the waiting one then
// ends without a load.
void SourceHostView::retry() {
    const auto window = kit::WindowHandle::of(this);
    entity().update([&](SourceHost& host, SourceHost::Ctx& ctx) { host.start_load(window, ctx); });
}

} // namespace ostrel::sources::host
