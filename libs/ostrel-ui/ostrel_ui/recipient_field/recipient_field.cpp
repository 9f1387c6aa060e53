#include "ostrel_ui/recipient_field/recipient_field.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::recipient_field {

namespace kit = ui_kit::widgets;

namespace {

constexpr int kInputMin = 120;
constexpr int kChipHeight = 24;
constexpr int kRowHeight = 28;
constexpr int kBoxMinHeight = 32;

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString element(std::string_view name, std::size_t index) {
    return QString::fromStdString(ui_kit::ElementId(name, index).str());
}

int rem(double value) {
    return int(std::lround(kit::Metrics::px(value)));
}

const ui_kit::Theme& theme() {
    return ui_kit::App::current().theme();
}

// The bordered box; the border follows the input's focus, and a press anywhere focuses it.
class Box final : public QWidget {
public:
    Box(const RecipientField* field, QWidget* parent) : QWidget(parent), field_(field) {
        setObjectName("recipient-box");
        setMinimumHeight(kBoxMinHeight);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    std::function<void()> on_press;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double radius = std::min(theme().radius(), height() / 2.0);
        p.setPen(QPen(field_->border_color(), 1));
        p.setBrush(kit::qcolor(theme().color("background")));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (on_press)
            on_press();
        event->accept();
    }

private:
    const RecipientField* field_;
};

// A label of one line that cuts its text with an ellipsis and may shrink to nothing.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void set_full_text(const QString& text) {
        if (full_ == text)
            return;
        full_ = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        QFontMetricsF m(font());
        return {int(std::ceil(m.horizontalAdvance(full_))), int(std::ceil(m.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        QFontMetricsF m(font());
        int flags = int((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignVCenter | Qt::TextSingleLine);
        p.drawText(rect(), flags, m.elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* w, QAccessible::Role role, std::function<bool()> selected = {})
        : QAccessibleWidget(w, role), selected_(std::move(selected)) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (selected_) {
            s.selectable = true;
            s.selected = selected_();
            s.focusable = false;
        }
        return s;
    }

private:
    std::function<bool()> selected_;
};

} // namespace

// One suggestion: the name at its natural width, then the address in the muted colour.
class SuggestionOptionWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SuggestionOptionWidget(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void apply(const Recipient& suggestion, std::size_t index, bool highlighted) {
        bool was = highlighted_;
        suggestion_ = suggestion;
        index_ = index;
        highlighted_ = highlighted;
        setObjectName(element("recipient-suggestion", index));
        QString name = qstring(display_form(suggestion));
        if (accessibleName() != name)
            setAccessibleName(name);
        if (was != highlighted) {
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
        updateGeometry();
        update();
    }
    bool highlighted() const { return highlighted_; }
    QColor background() const {
        if (highlighted_)
            return kit::qcolor(theme().color("list.active.background"));
        if (hovered_)
            return kit::qcolor(theme().color("list.hover.background"));
        return Qt::transparent;
    }
    QSize sizeHint() const override {
        QFontMetricsF m(font());
        double w = rem(0.5) * 2 + m.horizontalAdvance(qstring(suggestion_.address));
        if (suggestion_.name)
            w += rem(0.5) + m.horizontalAdvance(qstring(*suggestion_.name));
        return {int(std::ceil(w)), kRowHeight};
    }
    std::function<void(std::size_t)> on_press;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (QColor fill = background(); fill.alpha() > 0) {
            double radius = std::min(theme().radius(), height() / 2.0);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QFontMetricsF m(font());
        bool rtl = layoutDirection() == Qt::RightToLeft;
        auto span = [&](double from, double length) {
            return QRectF(rtl ? width() - from - length : from, 0, length, height());
        };
        int flags =
            int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine);
        double from = rem(0.5);
        if (suggestion_.name) {
            QString name = qstring(*suggestion_.name);
            double w = std::ceil(m.horizontalAdvance(name));
            p.setPen(kit::qcolor(theme().color("popover.foreground")));
            p.drawText(span(from, w), flags, name);
            from += w + rem(0.5);
        }
        double room = width() - rem(0.5) - from;
        if (room <= 0)
            return;
        p.setPen(kit::qcolor(theme().color("muted.foreground")));
        p.drawText(span(from, room), flags,
                   m.elidedText(qstring(suggestion_.address), Qt::ElideRight, room));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        event->accept();
        if (on_press)
            on_press(index_);
    }
    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        update();
        QWidget::leaveEvent(event);
    }

private:
    Recipient suggestion_;
    std::size_t index_ = 0;
    bool highlighted_ = false;
    bool hovered_ = false;
};

namespace {

QAccessibleInterface* accessible_of(const QString& class_name, QObject* object) {
    if (!object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (class_name == QLatin1String(SuggestionOptionWidget::staticMetaObject.className())) {
        auto* row = static_cast<SuggestionOptionWidget*>(w);
        return new RoleAccessible(w, QAccessible::ListItem, [row] { return row->highlighted(); });
    }
    if (class_name == QLatin1String(kit::Overlay::staticMetaObject.className()) &&
        w->objectName() == QLatin1String("recipient-suggestions"))
        return new RoleAccessible(w, QAccessible::List);
    if (class_name == QLatin1String(RecipientField::staticMetaObject.className()))
        return new RoleAccessible(w, QAccessible::Grouping);
    return nullptr;
}

} // namespace

ChipTexts chip_texts(const Recipient& r, const RecipientFieldTexts& texts) {
    ChipTexts out;
    out.label = r.name ? *r.name : r.address;
    out.valid = is_valid_address(r.address);
    out.tooltip = display_form(r);
    if (!out.valid && !texts.invalid.empty())
        out.tooltip = fmt::format("{}: {}", texts.invalid, out.tooltip);
    out.remove_tooltip =
        texts.remove.empty() ? out.label : fmt::format("{}: {}", texts.remove, out.label);
    return out;
}

ChipFlowLayout::ChipFlowLayout(QWidget* parent, int spacing, int input_min)
    : QLayout(parent), spacing_(spacing), input_min_(input_min) {}

ChipFlowLayout::~ChipFlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ChipFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

void ChipFlowLayout::insert_chip(int index, QWidget* chip) {
    addChildWidget(chip);
    // The item that keeps the chip's size hints until the chip changes: every placing asks each
    // chip several times.
    items_.insert(std::clamp(index, 0, int(std::max<qsizetype>(0, items_.size() - 1))),
                  new QWidgetItemV2(chip));
    invalidate();
}

QLayoutItem* ChipFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* ChipFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ChipFlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ChipFlowLayout::sizeHint() const {
    QMargins m = contentsMargins();
    int w = 0;
    int h = 0;
    for (auto* item : items_) {
        w += item->sizeHint().width() + spacing_;
        h = std::max(h, item->sizeHint().height());
    }
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize ChipFlowLayout::minimumSize() const {
    QMargins m = contentsMargins();
    int h = 0;
    for (auto* item : items_)
        h = std::max(h, item->minimumSize().height());
    return {input_min_ + m.left() + m.right(), h + m.top() + m.bottom()};
}

void ChipFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ChipFlowLayout::arrange(const QRect& rect, bool place) const {
    QRect area = rect.marginsRemoved(contentsMargins());
    int avail = std::max(1, area.width());
    bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    struct Placed {
        QLayoutItem* item;
        int x, w, line;
    };
    std::vector<Placed> placed;
    std::vector<int> heights{0};
    int x = 0;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_[i];
        bool last = i + 1 == items_.size();
        int w = std::min(item->sizeHint().width(), avail);
        if (last) {
            int room = avail - x;
            if (room < std::min(input_min_, avail) && x > 0) {
                heights.push_back(0);
                x = 0;
                room = avail;
            }
            w = room;
        } else if (x > 0 && x + w > avail) {
            heights.push_back(0);
            x = 0;
        }
        placed.push_back({item, x, w, int(heights.size()) - 1});
        heights.back() = std::max(heights.back(), item->sizeHint().height());
        x += w + spacing_;
    }
    int used = -spacing_;
    for (int h : heights)
        used += h + spacing_;
    // A box held taller than its lines (its minimum height) shares the spare height among them,
    // so one line of chips and typed text sits in the middle of the box, level with its label.
    if (place && area.height() > used) {
        const int spare = area.height() - used;
        const int lines = int(heights.size());
        for (int i = 0; i < lines; ++i)
            heights[std::size_t(i)] += spare / lines + (i < spare % lines ? 1 : 0);
    }
    std::vector<int> tops;
    int y = area.top();
    for (int h : heights) {
        tops.push_back(y);
        y += h + spacing_;
    }
    if (place) {
        for (const auto& p : placed) {
            int h = p.item->sizeHint().height();
            int top = tops[std::size_t(p.line)] + (heights[std::size_t(p.line)] - h) / 2;
            int left = rtl ? area.left() + avail - p.x - p.w : area.left() + p.x;
            p.item->setGeometry(QRect(left, top, p.w, h));
        }
    }
    QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}

RecipientField::RecipientField(ui_kit::Handle<RecipientFieldState> state, QWidget* parent)
    : View(std::move(state), parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&accessible_of);
        return true;
    }();
    (void)installed;
    setObjectName("recipient-field");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new Box(this, this);
    box->on_press = [this] { focus_input(); };
    box_ = box;
    outer->addWidget(box_);
    flow_ = new ChipFlowLayout(box_, rem(0.25), kInputMin);
    flow_->setContentsMargins(rem(0.25), 3, rem(0.25), 3);

    input_ = new kit::TextInput(entity().read().input);
    input_->setFrame(false);
    input_->setAutoFillBackground(false);
    input_->setStyleSheet("QLineEdit { background: transparent; }");
    input_->setMinimumWidth(kInputMin);
    input_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(input_, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { open_context_menu(input_->mapToGlobal(at)); });
    flow_->addWidget(input_);
    // Registered after the input's own observer, which puts the owner's placeholder back on
    // every change of the input; this runs next, before anything is painted.
    input_changed_ = ui_kit::observe(entity().read().input, [this] { show_placeholder(); });
    show_placeholder();

    auto handle = entity();
    kit::on_action<kit::input::Backspace>(
        input_, ui_kit::Phase::Bubble, [handle](const auto&, ui_kit::KeyHandlerContext& key) {
            if (!handle.update([](RecipientFieldState& s, auto& ctx) { return s.backspace(ctx); }))
                key.propagate();
        });
    // Without the list the keys go on to the input and the owner's bindings.
    auto while_shown = [handle](void (RecipientFieldState::*op)(RecipientFieldState::Ctx&)) {
        return [handle, op](const auto&, ui_kit::KeyHandlerContext& key) {
            if (!handle.read().suggestions_shown()) {
                key.propagate();
                return;
            }
            handle.update([&](RecipientFieldState& s, auto& ctx) { (s.*op)(ctx); });
        };
    };
    kit::on_action<kit::input::MoveUp>(input_, ui_kit::Phase::Bubble,
                                       while_shown(&RecipientFieldState::highlight_previous));
    kit::on_action<kit::input::MoveDown>(input_, ui_kit::Phase::Bubble,
                                         while_shown(&RecipientFieldState::highlight_next));
    kit::on_action<kit::input::Escape>(input_, ui_kit::Phase::Bubble,
                                       while_shown(&RecipientFieldState::dismiss_suggestions));

    overlay_ = new kit::Overlay(this);
    overlay_->setObjectName("recipient-suggestions");
    overlay_->set_gap(kit::Metrics::px(0.25));
    overlay_->set_min_width(240);
    int pad = rem(0.25);
    overlay_->column()->setContentsMargins(pad, pad, pad, pad);
    auto* shadow = new QGraphicsDropShadowEffect(overlay_);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(6);
    overlay_->setGraphicsEffect(shadow);
}

QColor RecipientField::border_color() const {
    bool focused = entity().read().input.read().focused;
    return kit::qcolor(theme().color(focused ? "ring" : "input.border"));
}

void RecipientField::focus_input() {
    input_->setFocus(Qt::MouseFocusReason);
}

// The owner's placeholder asks for the first address; beside chips it would read as if none had
// been entered.
void RecipientField::show_placeholder() {
    const RecipientFieldState& s = entity().read();
    QString wanted = s.recipients.empty() ? qstring(s.input.read().placeholder) : QString();
    if (input_->placeholderText() != wanted)
        input_->setPlaceholderText(wanted);
}

bool RecipientField::focusNextPrevChild(bool next) {
    std::vector<QWidget*> order;
    for (kit::Tag* chip : chips_)
        if (auto* remove = chip->findChild<kit::Button*>())
            order.push_back(remove);
    order.push_back(input_);
    const auto at = std::find(order.begin(), order.end(), QApplication::focusWidget());
    if (at != order.end()) {
        if (next && at + 1 != order.end()) {
            (*(at + 1))->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!next && at != order.begin()) {
            (*(at - 1))->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return View::focusNextPrevChild(next);
}

void RecipientField::sync_chip(std::size_t index, const Recipient& r,
                               const RecipientFieldTexts& texts) {
    ChipTexts t = chip_texts(r, texts);
    kit::Tag* chip = chips_[index];
    auto* icon = chip->findChild<kit::Icon*>("recipient-invalid-icon");
    auto* label = chip->findChild<ElidedLabel*>();
    auto* remove = chip->findChild<kit::Button*>();
    chip->set_style(t.valid ? kit::Tag::Style::Secondary : kit::Tag::Style::Warning);
    icon->setVisible(!t.valid);
    label->setObjectName(element("recipient-label", index));
    label->set_full_text(qstring(t.label));
    ui_kit::widgets::set_hover_text(label, qstring(t.tooltip));
    remove->setObjectName(element("recipient-remove", index));
    remove->set_tooltip(t.remove_tooltip);
    remove->setProperty("recipient-index", qulonglong(index));
}

void RecipientField::sync() {
    const RecipientFieldState& s = entity().read();
    QString label = qstring(s.texts.label);
    if (accessibleName() != label)
        setAccessibleName(label);
    if (input_->accessibleName() != label)
        input_->setAccessibleName(label);

    const bool removing = chips_.size() > s.recipients.size();
    while (chips_.size() > s.recipients.size()) {
        delete chips_.back();
        chips_.pop_back();
    }
    chip_recipients_.resize(chips_.size());
    auto handle = entity();
    // Showing a chip lays out its box at once; with the layout off while they are made, the
    // chips are placed together afterwards instead of every chip again for each one added.
    const bool adding = chips_.size() < s.recipients.size();
    if (adding)
        flow_->setEnabled(false);
    while (chips_.size() < s.recipients.size()) {
        auto* chip = new kit::Tag;
        chip->setFixedHeight(kChipHeight);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->row()->setContentsMargins(rem(0.5), 0, 0, 0);
        chip->row()->setSpacing(rem(0.25));
        auto* icon = new kit::Icon;
        icon->setObjectName("recipient-invalid-icon");
        icon->set_path(icons::path(icons::AppIcon::Warning));
        icon->set_icon_size(kit::Metrics::px(0.75));
        icon->set_color_name("warning.foreground");
        chip->row()->addWidget(icon);
        auto* text = new ElidedLabel;
        text->setMinimumWidth(0);
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        chip->row()->addWidget(text, 1);
        auto* remove = new kit::Button;
        remove->set_variant(kit::ButtonVariant::Ghost);
        remove->set_size(kit::ButtonSize::Small);
        remove->set_icon(icons::path(icons::AppIcon::Close));
        // A tab stop, so that any chip can be removed from the keyboard, not only the last.
        remove->setFocusPolicy(Qt::TabFocus);
        connect(remove, &QAbstractButton::clicked, this, [this, handle, remove] {
            auto index = std::size_t(remove->property("recipient-index").toULongLong());
            handle.update(
                [&](RecipientFieldState& f, auto& ctx) { f.remove_recipient(index, ctx); });
            focus_input();
        });
        chip->row()->addWidget(remove);
        flow_->insert_chip(int(chips_.size()), chip);
        chips_.push_back(chip);
        // Its texts before it shows, so that it is laid out once with them and posts nothing.
        sync_chip(chips_.size() - 1, s.recipients[chips_.size() - 1], s.texts);
        chip_recipients_.push_back(s.recipients[chips_.size() - 1]);
        chip->show();
    }
    const bool new_texts = chip_texts_ != s.texts;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        if (!new_texts && chip_recipients_[i] == s.recipients[i])
            continue;
        sync_chip(i, s.recipients[i], s.texts);
        chip_recipients_[i] = s.recipients[i];
    }
    chip_texts_ = s.texts;
    // Tab goes through the chips' remove buttons in the order shown, then to the input.
    if (adding || removing) {
        QWidget* previous = nullptr;
        for (kit::Tag* chip : chips_) {
            auto* remove = chip->findChild<kit::Button*>();
            if (previous)
                QWidget::setTabOrder(previous, remove);
            previous = remove;
        }
        if (previous)
            QWidget::setTabOrder(previous, input_);
    }
    show_placeholder();
    box_->update();
    flow_->setEnabled(true);
    flow_->invalidate();
    box_->updateGeometry();
    updateGeometry();
    // What a shown chip did for each one, once: the shows above took the box's pending request
    // while its layout was off.
    if (adding) {
        for (QWidget* w = box_; w && w->isVisible(); w = w->parentWidget()) {
            if (QLayout* layout = w->layout())
                layout->activate();
            if (w->isWindow())
                break;
        }
    }

    if (!s.suggestions_shown()) {
        overlay_->close();
        return;
    }
    while (rows_.size() > s.suggestions.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < s.suggestions.size()) {
        auto* row = new SuggestionOptionWidget(overlay_);
        row->on_press = [handle](std::size_t index) {
            handle.update(
                [&](RecipientFieldState& f, auto& ctx) { f.accept_suggestion(index, ctx); });
        };
        overlay_->column()->addWidget(row);
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->apply(s.suggestions[i], i, s.highlighted == i);
    overlay_->setAccessibleName(label);
    overlay_->open();
}

void RecipientField::open_context_menu(QPoint global) {
    const auto& texts = entity().read().menu_texts;
    if (!texts)
        return;
    kit::TextInput* input = input_;
    bool selected = input->hasSelectedText();
    bool editable = !input->isReadOnly();
    bool copyable = input->echoMode() == QLineEdit::Normal;
    kit::Menu menu(window());
    menu.item(kit::MenuItem(texts->cut, [input] {
                  input->cut();
              }).with_disabled(!(selected && editable && copyable)));
    menu.item(kit::MenuItem(texts->copy, [input] {
                  input->copy();
              }).with_disabled(!(selected && copyable)));
    menu.item(kit::MenuItem(texts->paste, [input] { input->paste(); }).with_disabled(!editable));
    menu.separator();
    menu.item(kit::MenuItem(texts->select_all, [input] { input->selectAll(); }));
    kit::popup_menu(menu, global, input_);
}

} // namespace ostrel_ui::recipient_field

#include "recipient_field.moc"
