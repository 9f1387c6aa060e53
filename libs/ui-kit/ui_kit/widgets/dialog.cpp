#include "ui_kit/widgets/dialog.hpp"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ui_kit::widgets {

namespace {

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The box of the dialog in the popover colours.
class Panel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = App::current().theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        double radius = std::min(theme.radius(), box.height() / 2);
        p.setPen(QPen(qcolor(theme.color("border")), 1));
        p.setBrush(qcolor(theme.color("popover.background")));
        p.drawRoundedRect(box, radius, radius);
    }
};

// Assistive technology sees the panel as a dialog named by its title.
QAccessibleInterface* panel_accessible(const QString&, QObject* object) {
    if (auto* panel = dynamic_cast<Panel*>(object))
        return new QAccessibleWidget(panel, QAccessible::Dialog);
    return nullptr;
}

} // namespace

void dialog::bind_keys(App& app) {
    if (app.actions().contains(Cancel::name))
        return;
    app.actions().add<Cancel>();
    app.actions().add<Accept>();
    app.keymap().bind(
        {{"escape", std::string(key_context), std::string(Cancel::name)},
         {"enter", std::string(key_context) + " > TextInput", std::string(Accept::name)}});
}

Dialog::Dialog(Root& root)
    : QWidget(&root), root_(&root), root_object_(&root), panel_(new Panel(this)) {
    dialog::bind_keys(App::current());
    static const bool factory = (QAccessible::installFactory(panel_accessible), true);
    (void)factory;
    setObjectName("dialog");
    set_key_context(this, dialog::key_context);
    on_action<dialog::Cancel>(this, Phase::Bubble,
                              [this](const dialog::Cancel&, KeyHandlerContext&) { cancel(); });
    on_action<dialog::Accept>(
        this, Phase::Bubble,
        [this](const dialog::Accept&, KeyHandlerContext& key) { enter_in_field(key); });
    panel_->setObjectName("dialog-panel");
    auto* column = new QVBoxLayout(panel_);
    double pad = Metrics::scaled(20);
    column->setContentsMargins(int(pad), int(pad), int(pad), int(pad));
    column->setSpacing(int(Metrics::scaled(16)));
    title_ = plain(new QLabel(panel_));
    title_->setObjectName("dialog-title");
    title_->setWordWrap(true);
    QFont font = title_->font();
    font.setPixelSize(int(Metrics::px(1.125)));
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    column->addWidget(title_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body_, 1);
    auto* footer = footer_row_ = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(int(Metrics::scaled(8)));
    footer->addStretch(1);
    cancel_ = new Button(panel_);
    cancel_->setObjectName("dialog-cancel");
    ok_ = new Button(panel_);
    ok_->setObjectName("dialog-ok");
    ok_->set_variant(ButtonVariant::Primary);
    footer->addWidget(cancel_);
    footer->addWidget(ok_);
    column->addLayout(footer);
    set_texts({});
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(ok_, &QAbstractButton::clicked, this, [this] { accept(); });
    setAccessibleName(QString());
    panel_->setAccessibleName(QString());
    hide();
    root.installEventFilter(this);
    auto recolor = [this] {
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, theme_color("popover.foreground"));
        title_->setPalette(palette);
        update();
    };
    recolor();
    theme_ = observe(App::current().theme_mode(), recolor);
}

void Dialog::set_title(std::string_view title) {
    title_->setText(qstring(title));
    panel_->setAccessibleName(title_->text());
}

void Dialog::set_content(QWidget* content) {
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (content_)
        body_->addWidget(content_);
    if (open_)
        place();
}

void Dialog::set_footer(QWidget* footer) {
    if (footer_ == footer)
        return;
    delete footer_;
    footer_ = footer;
    cancel_->setVisible(!footer_);
    ok_->setVisible(!footer_);
    // The row's stretch before the pair gives way to the owner's footer.
    if (footer_)
        footer_row_->insertWidget(0, footer_, 1);
    footer_row_->setStretch(footer_ ? 1 : 0, footer_ ? 0 : 1);
    if (open_)
        place();
}

void Dialog::set_texts(const DialogTexts& texts) {
    ok_->set_label(texts.ok);
    cancel_->set_label(texts.cancel);
}

void Dialog::set_width(double width) {
    width_ = width;
    if (open_)
        place();
}

void Dialog::on_ok(std::function<bool()> fn) {
    on_ok_ = std::move(fn);
}

void Dialog::open(std::function<void()> then) {
    then_ = std::move(then);
    if (!open_) {
        open_ = true;
        // Given back on close only when it was in this window.
        QWidget* focus = QApplication::focusWidget();
        focus_before_ = focus && root_->isAncestorOf(focus) ? focus : nullptr;
    }
    setGeometry(root_->rect());
    place();
    show();
    raise();
    // Popups and drag previews of the dialog's own fields stay above it.
    root_->overlay_layer()->raise();
    root_->drag_layer()->raise();
    auto stops = tab_stops();
    if (!stops.empty())
        stops.front()->setFocus(Qt::TabFocusReason);
    else
        (footer_ ? panel_ : ok_)->setFocus(Qt::TabFocusReason);
}

Dialog* Dialog::open_in(QWidget* widget) {
    Root* root = widget ? Root::of(widget) : nullptr;
    if (!root)
        return nullptr;
    // Children are kept in stacking order, the last on top.
    const QObjectList& children = root->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* dialog = qobject_cast<Dialog*>(*it); dialog && dialog->is_open())
            return dialog;
    return nullptr;
}

void Dialog::cancel() {
    if (!open_)
        return;
    then_ = {};
    close_layer();
}

void Dialog::accept() {
    if (!open_)
        return;
    if (on_ok_ && !on_ok_())
        return;
    auto then = std::move(then_);
    then_ = {};
    close_layer();
    if (then)
        then();
}

Button* Dialog::primary_button() const {
    if (!footer_)
        return ok_;
    for (Button* button : footer_->findChildren<Button*>())
        if (button->variant() == ButtonVariant::Primary && button->isVisibleTo(panel_))
            return button;
    return nullptr;
}

void Dialog::enter_in_field(KeyHandlerContext& key) {
    // Set while the field itself is handed the key below, which comes through here again.
    static bool handing_on = false;
    // A multi-line field takes Enter as a new line, and so does anything that is not a field.
    QWidget* focus = QApplication::focusWidget();
    bool single_line = qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
    if (handing_on || !open_ || !single_line || !panel_->isAncestorOf(focus) || !primary_button()) {
        key.propagate();
        return;
    }
    // The field sees Enter first, so that what it holds is taken (a typed time) before the
    // primary button reads it; its owner may also close the dialog on Enter itself.
    QPointer<Dialog> self(this);
    handing_on = true;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(focus, &enter);
    handing_on = false;
    if (!self || !open_)
        return;
    if (Button* primary = primary_button(); primary && primary->isEnabled())
        primary->click();
}

void Dialog::close_layer() {
    open_ = false;
    hide();
    if (focus_before_)
        focus_before_->setFocus(Qt::OtherFocusReason);
    focus_before_ = nullptr;
}

void Dialog::place() {
    double margin = Metrics::scaled(16);
    int width = int(std::min(Metrics::scaled(width_), std::max(0.0, root_->width() - 2 * margin)));
    int height =
        panel_->hasHeightForWidth() ? panel_->heightForWidth(width) : panel_->sizeHint().height();
    height = std::min(height, int(std::max(0.0, root_->height() - 2 * margin)));
    panel_->setGeometry((root_->width() - width) / 2, (root_->height() - height) / 2, width,
                        height);
}

std::vector<QWidget*> Dialog::tab_stops() const {
    // In the order they are seen: the content's, then the footer's.
    std::vector<QWidget*> content, footer;
    for (QWidget* w = panel_->nextInFocusChain(); w != panel_; w = w->nextInFocusChain()) {
        if (!panel_->isAncestorOf(w) || !w->isVisibleTo(panel_) || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        (content_ && content_->isAncestorOf(w) ? content : footer).push_back(w);
    }
    content.insert(content.end(), footer.begin(), footer.end());
    return content;
}

bool Dialog::focusNextPrevChild(bool next) {
    std::vector<QWidget*> stops = tab_stops();
    if (stops.empty())
        return true;
    QWidget* focus = QApplication::focusWidget();
    auto at = std::find(stops.begin(), stops.end(), focus);
    std::size_t index = 0;
    if (at == stops.end())
        index = next ? 0 : stops.size() - 1;
    else if (next)
        index = (std::size_t(at - stops.begin()) + 1) % stops.size();
    else
        index = (std::size_t(at - stops.begin()) + stops.size() - 1) % stops.size();
    stops[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_object_ && event->type() == QEvent::Resize && open_) {
        setGeometry(root_->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void Dialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme_color("overlay"));
}

void Dialog::mousePressEvent(QMouseEvent* event) {
    // The content under the scrim takes no input while the dialog is open.
    event->accept();
}

} // namespace ui_kit::widgets
