/*
 * Keeps a stack of notification entries above a window's content. Changes to the list lead to
 * place(), which picks the entries that fit, sets their geometry and shows or hides them. Each
 * entry runs its own countdown through rearm(), called when its visibility, pointer, focus,
 * content or executor changes. Removal by countdown, dismiss button, owner's button or caller goes
 * through take(), which unlists the widget first and defers its deletion, since a click on that
 * very widget may still be running.
 */
#include "ui_kit/widgets/notifications.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {

namespace {

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

const char* kind_color_name(NotificationKind kind) {
    switch (kind) {
    case NotificationKind::Info:
        return "info.background";
    case NotificationKind::Success:
        return "success.background";
    case NotificationKind::Warning:
        return "warning.background";
    case NotificationKind::Error:
        return "danger.background";
    }
    // Reached only by a value outside the four enumerators; it then looks like Info, as it does in
    // kind_icon().
    return "info.background";
}

const char* kind_icon(NotificationKind kind) {
    switch (kind) {
    case NotificationKind::Info:
        return "icons/info.svg";
    case NotificationKind::Success:
        return "icons/circle-check.svg";
    case NotificationKind::Warning:
        return "icons/triangle-alert.svg";
    case NotificationKind::Error:
        return "icons/circle-x.svg";
    }
    return "icons/info.svg";
}

// Rounds to whole pixels for layouts: at a rem of 18 px, 8 gives 9 and 2 gives 2 (from 2.25).
int px(double px16) {
    return int(std::lround(Metrics::scaled(px16)));
}

// The bar in the kind's colour along the entry's start edge.
double bar_width() {
    return Metrics::scaled(4);
}

// Assistive technology hears an entry as a notification named by its title, else its text.
class EntryAccessible final : public QAccessibleWidget {
public:
    explicit EntryAccessible(NotificationEntry* entry)
        : QAccessibleWidget(entry, QAccessible::Notification), entry_(entry) {}
    // With a title, the title is the name and the text the description. Without one the text is
    // already the name, so the description stays empty and the text is not announced twice.
    QString text(QAccessible::Text t) const override {
        const Notification& n = entry_->notification();
        if (t == QAccessible::Name)
            return qstring(n.title.value_or(n.text));
        if (t == QAccessible::Description)
            return n.title ? qstring(n.text) : QString();
        return QAccessibleWidget::text(t);
    }

private:
    NotificationEntry* entry_;
};

// Qt asks its factories about objects of many kinds; null for anything but an entry lets it go on
// to the next one. Qt owns the returned interface.
QAccessibleInterface* entry_accessible(const QString&, QObject* object) {
    if (auto* entry = qobject_cast<NotificationEntry*>(object))
        return new EntryAccessible(entry);
    return nullptr;
}

} // namespace

// The four empty members leave the title, buttons, key and scope unset; the chained setters below
// fill them.
Notification Notification::info(std::string text) {
    return {NotificationKind::Info, std::move(text), {}, {}, {}, {}};
}

Notification Notification::success(std::string text) {
    return {NotificationKind::Success, std::move(text), {}, {}, {}, {}};
}

Notification Notification::warning(std::string text) {
    return {NotificationKind::Warning, std::move(text), {}, {}, {}, {}};
}

Notification Notification::error(std::string text) {
    return {NotificationKind::Error, std::move(text), {}, {}, {}, {}};
}

Notification& Notification::with_title(std::string title) {
    this->title = std::move(title);
    return *this;
}

// Ids should differ within one notification: apply() makes a button only for the first of two with
// the same id. The buttons appear in the order added.
Notification& Notification::button(ElementId id, std::string label, std::function<void()> on_click,
                                   bool primary) {
    buttons.push_back({std::move(id), std::move(label), std::move(on_click), primary});
    return *this;
}

Notification& Notification::with_key(std::string key) {
    this->key = std::move(key);
    return *this;
}

Notification& Notification::in_scope(std::string scope) {
    this->scope = std::move(scope);
    return *this;
}

// Whether the entry may leave by itself. Warnings, errors and anything with a button stay until
// someone removes them, so that a question is not withdrawn unanswered.
bool lingers(const Notification& notification) {
    return (notification.kind == NotificationKind::Info ||
            notification.kind == NotificationKind::Success) &&
           notification.buttons.empty();
}

// The entry's children; not a widget of its own.
class NotificationEntry::Content {
public:
    QHBoxLayout* row = nullptr;
    QVBoxLayout* icon_box = nullptr;
    QVBoxLayout* column = nullptr;
    QHBoxLayout* button_row = nullptr;
    Icon* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* text = nullptr;
    QWidget* buttons = nullptr;
    Button* dismiss = nullptr;
    // The owner's buttons by element id, without dismiss; apply() reuses them from here when the
    // content changes.
    std::map<std::string, Button*> by_id;
};

NotificationEntry::NotificationEntry(Notifications& list, NotificationId id,
                                     const Notification& value)
    : QWidget(&list), list_(&list), id_(id), content_(std::make_unique<Content>()) {
    // The static makes the installation happen once per process, with the first entry, however
    // many follow.
    static const bool factory = (QAccessible::installFactory(entry_accessible), true);
    (void)factory;
    setObjectName(qstring(ElementId("notification", id.value).str()));
    // Wrapped text makes the height depend on the width, so the policy announces height-for-width
    // to any layout that asks.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    content_->row = new QHBoxLayout(this);

    auto* icon_box = new QWidget(this);
    content_->icon_box = new QVBoxLayout(icon_box);
    content_->icon = new Icon(icon_box);
    content_->icon->setObjectName("notification-icon");
    content_->icon_box->addWidget(content_->icon);
    icon_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    content_->row->addWidget(icon_box, 0, Qt::AlignTop);

    content_->column = new QVBoxLayout;
    content_->column->setContentsMargins(0, 0, 0, 0);
    content_->title = new QLabel(this);
    content_->title->setObjectName("notification-title");
    content_->text = new QLabel(this);
    content_->text->setObjectName("notification-text");
    for (QLabel* label : {content_->title, content_->text}) {
        // The owner's texts are shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMinimumWidth(0);
        content_->column->addWidget(label);
    }
    content_->buttons = new QWidget(this);
    content_->buttons->setObjectName("notification-buttons");
    content_->button_row = new QHBoxLayout(content_->buttons);
    // This stretch stays the last item of the row; apply() counts on it when it inserts buttons.
    content_->button_row->addStretch(1);
    content_->column->addWidget(content_->buttons);
    content_->row->addLayout(content_->column, 1);

    content_->dismiss = new Button(this);
    content_->dismiss->setObjectName("notification-dismiss");
    content_->dismiss->set_variant(ButtonVariant::Borderless);
    content_->dismiss->set_size(ButtonSize::Small);
    content_->dismiss->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Goes by id, not by pointer: remove() simply returns false if the entry has already left the
    // list.
    connect(content_->dismiss, &QAbstractButton::clicked, this, [this] { list_->remove(id_); });
    content_->row->addWidget(content_->dismiss, 0, Qt::AlignTop);

    // New font and spacing change the entry's height, so the whole stack is placed again once the
    // entry has taken its sizes.
    theme_ = observe(App::current().theme_mode(), [this] {
        follow_theme();
        list_->place();
    });
    follow_theme();
    // The rearm() at the end of apply() starts no countdown here, because a new child widget is
    // still hidden; place() starts it on showing the entry.
    apply(value);
}

// Also covers an entry destroyed along with the layer, without take(). With `listed_` false,
// rearm() cancels the timer and returns before it reaches for the list's executor.
NotificationEntry::~NotificationEntry() {
    listed_ = false;
    rearm();
}

// Called by take() while the widget still waits for its deferred deletion. In that time neither a
// theme change nor the countdown may act on the list in its name.
void NotificationEntry::leave_list() {
    theme_ = {};
    listed_ = false;
    rearm();
}

// Brings the countdown in line with the entry's present state. A running timer is cancelled first,
// so each call that ends with a timer grants the full `kLinger` again, and an entry never has two.
void NotificationEntry::rearm() {
    if (timer_ != 0) {
        // The timer is taken from the executor it was added to, which after set_executor() is no
        // longer the list's own.
        timer_executor_->remove_timer(timer_);
        timer_ = 0;
    }
    // Asked afresh rather than passed in, so callers need not know where the focus is. Focus on a
    // button inside the entry counts.
    QWidget* focus = QApplication::focusWidget();
    focused_ = focus && isAncestorOf(focus);
    // One waiting for room counts from when it is shown.
    if (!listed_ || isHidden() || hovered_ || focused_ || !lingers(value_))
        return;
    timer_executor_ = list_->executor_;
    // The callback holds the list and the id, not the entry, and remove() looks the id up again.
    timer_ = timer_executor_->add_timer(kLinger, false, [list = list_, id = id_] {
        // Taken as by its dismiss button.
        list->remove(id);
    });
}

// The pointer over the entry holds it open; on leaving, the count starts from the beginning, not
// from where it stopped.
void NotificationEntry::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    rearm();
    QWidget::enterEvent(event);
}

void NotificationEntry::leaveEvent(QEvent* event) {
    hovered_ = false;
    rearm();
    QWidget::leaveEvent(event);
}

void NotificationEntry::follow_theme() {
    // Sizes are in rem and the colours the theme's, so both are taken again from each theme.
    content_->row->setSpacing(px(8));
    // Level with the first line of the title or text.
    content_->icon_box->setContentsMargins(0, px(2), 0, 0);
    content_->icon->set_icon_size(Metrics::scaled(16));
    content_->column->setSpacing(px(4));
    content_->button_row->setContentsMargins(0, px(4), 0, 0);
    content_->button_row->setSpacing(px(8));
    content_->dismiss->set_icon("icons/close.svg", Metrics::scaled(16));
    QFont font = this->font();
    // 0.875 rem is 14 px at a rem of 16. The floor of 1 is there because Qt rejects a pixel size
    // of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(Metrics::px(0.875)))));
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    content_->title->setFont(bold);
    content_->text->setFont(font);
    for (QLabel* label : {content_->title, content_->text}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme_color("popover.foreground"));
        label->setPalette(palette);
    }
    // The margins are in scaled pixels too, so they are worked out again along with the rest.
    follow_direction();
    updateGeometry();
    update();
}

// Shows `value` in the existing widgets, for a new entry and for an updated one alike. The caller
// must run place() afterwards if the height may have changed, since this only marks the geometry
// as outdated.
void NotificationEntry::apply(const Notification& value) {
    value_ = value;
    content_->icon->set_path(kind_icon(value_.kind));
    content_->icon->set_color_name(kind_color_name(value_.kind));
    // An absent title is hidden rather than left blank, so it takes no line or spacing in the
    // column.
    content_->title->setVisible(value_.title.has_value());
    content_->title->setText(qstring(value_.title.value_or(std::string())));
    content_->text->setText(qstring(value_.text));
    content_->text->setVisible(!value_.text.empty());
    content_->dismiss->set_tooltip(list_->texts().dismiss);

    // Buttons kept by element id, so that the one with the focus keeps it.
    QHBoxLayout* layout = content_->button_row;
    // Buttons move from `by_id` to `kept` as the new list claims them; what remains in `by_id`
    // after the loop is no longer wanted. From A, B to B, C: B is reused, C is made, A is left
    // over.
    std::map<std::string, Button*> kept;
    for (const NotificationButton& b : value_.buttons) {
        const std::string& id = b.id.str();
        if (kept.contains(id))
            continue;
        Button* button = nullptr;
        if (auto it = content_->by_id.find(id); it != content_->by_id.end()) {
            button = it->second;
            content_->by_id.erase(it);
        } else {
            button = new Button(content_->buttons);
            button->setObjectName(qstring(id));
            button->set_size(ButtonSize::Small);
            // The lambda holds its own copy of the id string, because the one in `value_` is
            // replaced by the next apply().
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { list_->button_clicked(id_, id); });
        }
        button->set_variant(b.primary ? ButtonVariant::Primary : ButtonVariant::Ghost);
        button->set_label(b.label);
        // A reused button is taken out and inserted again so that the row follows the new order.
        // Its parent stays the same, so it keeps the focus.
        layout->removeWidget(button);
        // Before the trailing stretch: the buttons start at the text's edge.
        layout->insertWidget(layout->count() - 1, button);
        button->show();
        kept[id] = button;
    }
    // Out of the entry at once, deleted later: it may be the button whose click led here.
    for (auto& [id, button] : content_->by_id) {
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    content_->by_id = std::move(kept);
    content_->buttons->setVisible(!value_.buttons.empty());
    // Tab goes through the owner's buttons in order, then to dismiss.
    QWidget* previous = nullptr;
    for (const NotificationButton& b : value_.buttons) {
        // The lookup cannot fail: each id in `value_.buttons` was put into `kept` above, a
        // repeated one under its first button.
        QWidget* next = content_->by_id.at(b.id.str());
        if (previous && previous != next)
            setTabOrder(previous, next);
        previous = next;
    }
    if (previous)
        setTabOrder(previous, content_->dismiss);
    updateGeometry();
    update();
    // Skips building the event when no assistive technology is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    // New content is read from the start.
    rearm();
}

QWidget* NotificationEntry::button(const ElementId& id) const {
    auto it = content_->by_id.find(id.str());
    return it == content_->by_id.end() ? nullptr : it->second;
}

QWidget* NotificationEntry::dismiss_button() const {
    return content_->dismiss;
}

QColor NotificationEntry::kind_color() const {
    return theme_color(kind_color_name(value_.kind));
}

// Includes the layout's margins. place() relies on this figure to stack the entries.
int NotificationEntry::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

// The same preferred width that place() uses at most, with the height that the content needs at
// that width.
QSize NotificationEntry::sizeHint() const {
    int width = px(360);
    return {width, heightForWidth(width)};
}

void NotificationEntry::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        follow_direction();
    QWidget::changeEvent(event);
}

// Layout margins are fixed to left and right and do not mirror by themselves. At a rem of 16 px
// the pad is 12 and the start side 12 + 4 = 16, on the right when right to left.
void NotificationEntry::follow_direction() {
    // The bar's room lies at the start edge, which is the right one right to left.
    int pad = px(12);
    int start = pad + int(std::ceil(bar_width()));
    bool rtl = layoutDirection() == Qt::RightToLeft;
    layout()->setContentsMargins(rtl ? pad : start, pad, rtl ? start : pad, pad);
    // At the entry's start edge, whichever way the text itself runs.
    Qt::Alignment align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // Without the absolute flag in `align`, Qt would mirror left and right once more in a
    // right-to-left layout.
    content_->title->setAlignment(align);
    content_->text->setAlignment(align);
}

void NotificationEntry::paintEvent(QPaintEvent*) {
    const Theme& theme = App::current().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px border on pixel centres, so it is drawn crisp and not cut
    // off at the widget's edge.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A very low entry, as place() may force in a small window, gets a radius of at most half its
    // height.
    double radius = std::min(theme.radius(), box.height() / 2);
    QPainterPath frame;
    frame.addRoundedRect(box, radius, radius);
    p.fillPath(frame, qcolor(theme.color("popover.background")));
    p.save();
    // The clip lets the square-ended bar follow the rounded corners. It is lifted before the
    // border is drawn, which would otherwise lose its outer half.
    p.setClipPath(frame);
    double bar = bar_width();
    double x = layoutDirection() == Qt::RightToLeft ? width() - bar : 0;
    p.fillRect(QRectF(x, 0, bar, height()), kind_color());
    p.restore();
    p.setPen(QPen(qcolor(theme.color("border")), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

// The layer covers the whole root but stays hidden until place() has an entry to show.
Notifications::Notifications(Root& root)
    : QWidget(&root), focus_return_(new FocusReturn(this)),
      executor_(App::current().shared_executor()) {
    setObjectName("notification-layer");
    setGeometry(root.rect());
    hide();
    // An entry holding the focus keeps its time; one that lost it starts it again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only entries that gained or lost the focus are rearmed; moving between two buttons of
        // one entry changes nothing.
        for (const Listed& listed : entries_) {
            const bool had = old && listed.widget->isAncestorOf(old);
            const bool has = now && listed.widget->isAncestorOf(now);
            if (had != has)
                listed.widget->rearm();
        }
    });
}

// Null goes back to the app's shared executor, so `executor_` is not left empty. Rearming moves
// running countdowns over to the new one, where they start again in full.
void Notifications::set_executor(std::shared_ptr<Executor> executor) {
    executor_ = executor ? std::move(executor) : App::current().shared_executor();
    for (const Listed& listed : entries_)
        listed.widget->rearm();
}

Executor& Notifications::executor() const {
    return *executor_;
}

Notifications::~Notifications() = default;

// Null when the widget has no root, so callers must check.
Notifications* Notifications::of(QWidget* widget) {
    Root* root = Root::of(widget);
    return root ? &root->notifications() : nullptr;
}

// A non-empty key names one entry at most: pushing "save" twice updates the first entry, which
// keeps its id and its place in the stack. An empty key matches nothing, so such notifications
// pile up.
NotificationId Notifications::push(Notification notification) {
    if (!notification.key.empty()) {
        for (const Listed& listed : entries_)
            if (listed.widget->notification().key == notification.key) {
                listed.widget->apply(notification);
                place();
                return listed.id;
            }
    }
    // Ids count upwards and are not reused, so an old id held by a timer or caller cannot hit a
    // later entry.
    NotificationId id{next_id_++};
    auto* widget = new NotificationEntry(*this, id, notification);
    entries_.push_back({id, widget});
    place();
    return id;
}

bool Notifications::remove(NotificationId id) {
    if (!contains(id))
        return false;
    take(id);
    return true;
}

bool Notifications::replace(NotificationId id, Notification notification) {
    for (const Listed& listed : entries_)
        if (listed.id == id) {
            listed.widget->apply(notification);
            place();
            return true;
        }
    return false;
}

bool Notifications::contains(NotificationId id) const {
    return entry(id) != nullptr;
}

// Takes the front anew each time because take() erases from `entries_`, which would invalidate a
// running iterator.
void Notifications::clear() {
    while (!entries_.empty())
        take(entries_.front().id);
}

void Notifications::show_scope(std::string scope) {
    if (scope_ == scope)
        return;
    scope_ = std::move(scope);
    if (!entries_.empty())
        place();
}

// An empty scope is refused, as it would otherwise match the entries that belong to no scope.
void Notifications::remove_scope(std::string_view scope) {
    if (scope.empty())
        return;
    // The ids are collected first, since take() changes the vector being walked.
    std::vector<NotificationId> gone;
    for (const Listed& listed : entries_)
        if (listed.widget->notification().scope == scope)
            gone.push_back(listed.id);
    for (const NotificationId id : gone)
        take(id);
}

// An empty scope on either side matches. While "a" is shown, entries of "a" and those without a
// scope are in view and "b" waits; with no scope shown, all are.
bool Notifications::in_view(const Listed& listed) const {
    const std::string& scope = listed.widget->notification().scope;
    return scope_.empty() || scope.empty() || scope == scope_;
}

// Oldest first, including entries that are hidden for now.
std::vector<NotificationId> Notifications::ids() const {
    std::vector<NotificationId> ids;
    ids.reserve(entries_.size());
    for (const Listed& listed : entries_)
        ids.push_back(listed.id);
    return ids;
}

// The pointer leads into the entry's own value: replace() changes what it shows, and it must not
// be kept past the entry's removal.
const Notification* Notifications::find(NotificationId id) const {
    NotificationEntry* widget = entry(id);
    return widget ? &widget->notification() : nullptr;
}

NotificationEntry* Notifications::entry(NotificationId id) const {
    for (const Listed& listed : entries_)
        if (listed.id == id)
            return listed.widget;
    return nullptr;
}

// Applying each entry's own value again refreshes the dismiss tooltip, and also restarts the
// countdowns.
void Notifications::set_texts(const NotificationTexts& texts) {
    texts_ = texts;
    for (const Listed& listed : entries_)
        listed.widget->apply(listed.widget->notification());
}

void Notifications::resizeEvent(QResizeEvent*) {
    place();
}

// The order matters. The entry is unlisted first, so whatever the focus change sets off no longer
// finds it; the focus is handed back before hide(), which would make Qt choose the next widget
// itself.
void Notifications::take(NotificationId id) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Listed& listed) { return listed.id == id; });
    if (it == entries_.end())
        return;
    NotificationEntry* widget = it->widget;
    entries_.erase(it);
    // Where typing went before, not on to the next command in the Tab order.
    focus_return_->give_back(widget);
    // Out of the list at once, deleted later: its own button may have led here.
    widget->leave_list();
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    place();
}

// An id that is no longer listed is ignored, so a click on an entry already taken does nothing.
void Notifications::button_clicked(NotificationId id, const std::string& button) {
    NotificationEntry* widget = entry(id);
    if (!widget)
        return;
    std::function<void()> handler;
    for (const NotificationButton& b : widget->notification().buttons)
        if (b.id.str() == button) {
            // Copied out before take(), because the original belongs to the entry about to go.
            // With repeated ids the first one counts, matching the button that apply() made.
            handler = b.on_click;
            break;
        }
    // The entry goes first, so that the handler may push a successor under the same key.
    take(id);
    if (handler)
        handler();
}

// Space kept free at the bottom, in pixels; a negative value counts as zero.
void Notifications::set_bottom_inset(int px) {
    px = std::max(0, px);
    if (bottom_inset_ == px)
        return;
    bottom_inset_ = px;
    if (!entries_.empty())
        place();
}

// Lays out the stack from scratch and can be called at any time. The oldest entry comes first in
// `entries_` and ends up on top.
void Notifications::place() {
    auto* root = qobject_cast<QWidget*>(parent());
    // Resizing may call resizeEvent() and so this method again; the comparison ends that, as the
    // inner call finds the geometry already right.
    if (root && geometry() != root->rect())
        setGeometry(root->rect());
    // Entries of another part of the window wait, as those without room do.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (in_view(entries_[i]))
            candidates.push_back(i);
        else if (NotificationEntry* widget = entries_[i].widget; !widget->isHidden()) {
            widget->hide();
            // Hidden now, so this cancels the countdown; the entry gets its full time when it is
            // shown again.
            widget->rearm();
        }
    }
    // Returning here also guarantees the last height used below.
    if (candidates.empty()) {
        hide();
        return;
    }
    double margin = Metrics::scaled(16);
    int gap = px(8);
    // At a rem of 16 px, a layer 400 wide gives min(360, 368) = 360 and x = 400 - 16 - 360 = 24.
    // One narrower than both margins gives 0, not a negative width.
    int width = int(std::min(Metrics::scaled(360), std::max(0.0, this->width() - 2 * margin)));
    int x =
        layoutDirection() == Qt::RightToLeft ? int(margin) : this->width() - int(margin) - width;
    std::vector<int> heights;
    for (const std::size_t i : candidates)
        heights.push_back(entries_[i].widget->heightForWidth(width));
    // The last pushed sits nearest the bottom corner and the stack grows upwards as far as the
    // window holds it; older entries wait, hidden and so out of the Tab order, until newer go.
    int room = std::max(0, this->height() - bottom_inset_ - 2 * int(margin));
    // The newest entry is shown even when it is too tall: it is cut to the room, but to no less
    // than 1 px.
    heights.back() = std::min(heights.back(), std::max(1, room));
    std::size_t first = candidates.size() - 1;
    int total = heights.back();
    // Heights 100, 80, 90 with a gap of 8 and room 268: 90, then 178, then 286 is too much, so
    // `first` is 1 and the oldest waits. The walk stops at the first that does not fit, so no
    // older, smaller entry jumps the queue.
    while (first > 0 && total + gap + heights[first - 1] <= room) {
        --first;
        total += gap + heights[first];
    }
    // In that example, in a layer 300 high with a margin of 16, y is 300 - 16 - 178 = 106; the
    // last entry then ends at 284, the margin above the bottom.
    int y = this->height() - bottom_inset_ - int(margin) - total;
    QRegion shown;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        NotificationEntry* widget = entries_[candidates[c]].widget;
        const bool was_hidden = widget->isHidden();
        if (c < first) {
            widget->hide();
            if (!was_hidden)
                widget->rearm();
            continue;
        }
        QRect box(x, y, width, heights[c]);
        widget->setGeometry(box);
        widget->show();
        // Only an entry that has just appeared starts its time here; one already in view keeps its
        // running countdown through resizes and new arrivals.
        if (was_hidden)
            widget->rearm();
        shown += box;
        y += heights[c] + gap;
    }
    // Outside its entries the layer lets the pointer through to the content.
    setMask(shown);
    show();
}

} // namespace ui_kit::widgets
