#include "ostrel_ui/message_header/message_header.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::message_header {
namespace {

namespace kit = ui_kit::widgets;
using text_line::TextLine;

int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

QBoxLayout* bare(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The sender's name and address on one line. When the line is too short for both, the name is
// cut first, down to its first letter; then the address loses the end of its local part, never
// its domain, so that a long name cannot hide where the message comes from.
class SenderLine final : public QWidget {
public:
    explicit SenderLine(QWidget* parent) : QWidget(parent) {}
    void set_parts(TextLine* name, TextLine* address) {
        name_ = name;
        address_ = address;
    }
    void set_address(std::optional<QString> address) {
        full_address_ = std::move(address);
        address_->setVisible(full_address_.has_value());
        updateGeometry();
        arrange();
    }
    QSize sizeHint() const override {
        int w = name_->sizeHint().width();
        if (full_address_)
            w += px(6) + address_width(*full_address_);
        return {w, line_height()};
    }
    QSize minimumSizeHint() const override { return {0, line_height()}; }
    void arrange() {
        const int w = width();
        const int h = line_height();
        const int gap = px(6);
        const int name_full = name_->sizeHint().width();
        if (!full_address_) {
            put(name_, 0, std::min(name_full, w), h);
            return;
        }
        const QString whole = *full_address_;
        const int address_full = address_width(whole);
        const QFontMetricsF name_metrics(name_->text_font());
        const QString& name = name_->text();
        const int name_least =
            std::min(name_full,
                     int(std::ceil(name_metrics.horizontalAdvance(name.left(1) + QChar(0x2026)))));
        int name_w = name_full;
        QString shown = whole;
        if (name_full + gap + address_full > w) {
            if (name_least + gap + address_full <= w) {
                name_w = w - gap - address_full;
            } else {
                // The domain before the name's first letter: the name gives way to it.
                const int least = address_width(least_form(whole));
                name_w = std::min(name_least, std::max(0, w - gap - least));
                shown = cut_local_part(whole, std::max(0, w - gap - name_w));
            }
        }
        address_->set_text(shown);
        const int address_w = std::min(address_width(shown), std::max(0, w - name_w - gap));
        put(name_, 0, name_w, h);
        put(address_, name_w + gap, address_w, h);
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    int line_height() const {
        return std::max(name_->sizeHint().height(), address_->sizeHint().height());
    }
    int address_width(const QString& text) const {
        return int(std::ceil(QFontMetricsF(address_->text_font()).horizontalAdvance(text)));
    }
    // "<…@domain>": what is left of an address whose local part is cut whole.
    static QString least_form(const QString& whole) {
        const qsizetype at = whole.lastIndexOf('@');
        return whole.left(1) + QChar(0x2026) + (at <= 1 ? QString() : whole.mid(at));
    }
    // "<local@domain>" with the end of `local` replaced by "…" so that the whole fits `room`;
    // the text cut at its end when even "<…@domain>" does not fit.
    QString cut_local_part(const QString& whole, int room) const {
        const QFontMetricsF metrics(address_->text_font());
        const qsizetype at = whole.lastIndexOf('@');
        if (at <= 1)
            return metrics.elidedText(whole, Qt::ElideRight, room);
        const QString head = whole.left(1);
        const QString local = whole.mid(1, at - 1);
        const QString tail = whole.mid(at);
        const QString least = head + QChar(0x2026) + tail;
        if (metrics.horizontalAdvance(least) > room)
            return metrics.elidedText(whole, Qt::ElideRight, room);
        const double left = room - metrics.horizontalAdvance(head + tail);
        QString cut = metrics.elidedText(local, Qt::ElideRight, int(left));
        if (cut.isEmpty())
            cut = QString(QChar(0x2026));
        return head + cut + tail;
    }
    void put(QWidget* part, int x, int w, int h) {
        const int start = layoutDirection() == Qt::RightToLeft ? width() - x - w : x;
        part->setGeometry(start, 0, std::max(0, w), h);
    }

    TextLine* name_ = nullptr;
    TextLine* address_ = nullptr;
    std::optional<QString> full_address_;
};

} // namespace

// Avatar, sender column and right column on one line while the sender's line fits whole (and
// the column keeps its minimum) beside the others; else the right column goes to a line of its
// own under them, rather than the name being cut while there is room below. Children sit
// at the top of their line; the sender column takes what the others leave.
class MessageHeaderWidget::MainRow final : public QWidget {
public:
    MainRow(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void set_parts(QWidget* avatar, QWidget* sender, QWidget* sender_line, QWidget* right) {
        avatar_ = avatar;
        sender_ = sender;
        sender_line_ = sender_line;
        right_ = right;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override {
        int w = avatar_->sizeHint().width() + gap() + wanted_sender() + gap() +
                right_->sizeHint().width();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        int w = avatar_->sizeHint().width() + gap() + min_sender();
        return {0, heightForWidth(w)};
    }
    bool wrapped() const { return wrapped_at(width()); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange(width(), true);
        }
        return QWidget::event(e);
    }

private:
    static int gap() { return px(12); }
    static int line_gap() { return px(8); }
    static int min_sender() { return px(kSenderMinWidth); }
    // The sender column as wide as its first line asks, at least its minimum.
    int wanted_sender() const {
        return std::max(min_sender(), sender_line_ ? sender_line_->sizeHint().width() : 0);
    }

    bool wrapped_at(int width) const {
        int avatar = avatar_->sizeHint().width();
        return avatar + gap() + wanted_sender() + gap() + right_->sizeHint().width() > width;
    }
    int column_height(QWidget* w, int width) const {
        return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    }
    void put(QWidget* w, QRect box) const {
        w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
    }
    int arrange(int width, bool place) const {
        if (!avatar_)
            return 0;
        QSize avatar = avatar_->sizeHint();
        QSize right = right_->sizeHint();
        right.setHeight(column_height(right_, right.width()));
        bool wrap = wrapped_at(width);
        int sender_x = avatar.width() + gap();
        // Beside the right column the sender column has at least its minimum (or the row
        // would have wrapped); under it, it takes the row, never more than the row is wide.
        int sender_w = std::max(0, width - sender_x - (wrap ? 0 : gap() + right.width()));
        right.setWidth(std::min(right.width(), std::max(0, width)));
        int sender_h = column_height(sender_, sender_w);
        int first = std::max(avatar.height(), sender_h);
        if (place) {
            put(avatar_, QRect(QPoint(0, 0), avatar));
            put(sender_, QRect(sender_x, 0, sender_w, sender_h));
            if (wrap)
                put(right_, QRect(QPoint(0, first + line_gap()), right));
            else
                put(right_, QRect(QPoint(sender_x + sender_w + gap(), 0), right));
        }
        return wrap ? first + line_gap() + right.height() : std::max(first, right.height());
    }

    QWidget* avatar_ = nullptr;
    QWidget* sender_ = nullptr;
    QWidget* sender_line_ = nullptr;
    QWidget* right_ = nullptr;
};

MessageHeaderWidget* MessageHeader::render(QWidget* parent) const {
    return new MessageHeaderWidget(*this, parent);
}

MessageHeaderWidget::MessageHeaderWidget(const MessageHeader& value, QWidget* parent)
    : QWidget(parent) {
    setObjectName("message-header");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* root = bare(new QVBoxLayout(this), px(8));

    subject_ = new TextLine(20, 600, "foreground", TextLine::Mode::Wrap, this);
    subject_->setObjectName("message-header-subject");
    // A subject of a megabyte shows its start, not a page of lines, and costs what that does.
    subject_->set_max_lines(kSubjectLines);
    root->addWidget(subject_);

    main_ = new MainRow(this);
    main_->setObjectName("message-header-main");
    root->addWidget(main_);

    avatar_ = new kit::Avatar(main_);
    avatar_->setObjectName("message-header-avatar");
    avatar_->set_diameter(kit::Metrics::scaled(kAvatarSize));

    auto* sender = new QWidget(main_);
    sender->setObjectName("message-header-sender-column");
    auto* sender_layout = bare(new QVBoxLayout(sender), 0);
    auto* first = new QWidget(sender);
    auto* first_layout = bare(new QHBoxLayout(first), px(4));
    auto* line = new SenderLine(first);
    sender_line_ = line;
    sender_line_->setObjectName("message-header-sender");
    sender_line_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sender_name_ = new TextLine(16, 400, "foreground", TextLine::Mode::Elide, sender_line_);
    sender_name_->setObjectName("message-header-sender-name");
    sender_address_ =
        new TextLine(16, 400, "muted.foreground", TextLine::Mode::Elide, sender_line_);
    sender_address_->setObjectName("message-header-sender-address");
    line->set_parts(sender_name_, sender_address_);
    sender_line_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sender_line_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        if (!sender_menu_)
            return;
        kit::Menu menu(window());
        sender_menu_(menu);
        kit::popup_menu(menu, sender_line_->mapToGlobal(at), this);
    });
    first_layout->addWidget(sender_line_, 1);
    extras_ = new QWidget(first);
    extras_->setObjectName("message-header-sender-extras");
    extras_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bare(new QHBoxLayout(extras_), px(4));
    first_layout->addWidget(extras_);
    sender_layout->addWidget(first);
    recipients_ = new QWidget(sender);
    recipients_->setObjectName("message-header-recipients");
    bare(new QVBoxLayout(recipients_), 0);
    sender_layout->addWidget(recipients_);
    sender_layout->addStretch();

    auto* right = new QWidget(main_);
    right->setObjectName("message-header-right");
    auto* right_layout = bare(new QVBoxLayout(right), px(4));
    auto* action_row = new QWidget(right);
    action_row->setObjectName("message-header-actions");
    auto* action_layout = bare(new QHBoxLayout(action_row), px(4));
    actions_ = new QWidget(action_row);
    bare(new QHBoxLayout(actions_), px(4));
    aside_ = new QWidget(action_row);
    bare(new QHBoxLayout(aside_), px(4));
    action_layout->addWidget(actions_);
    action_layout->addWidget(aside_);
    right_layout->addWidget(action_row, 0, Qt::AlignRight);
    date_ = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Whole, right);
    date_->setObjectName("message-header-date");
    right_layout->addWidget(date_, 0, Qt::AlignRight);
    right_layout->addStretch();
    main_->set_parts(avatar_, sender, first, right);

    badge_row_ = new QWidget(this);
    badge_row_->setObjectName("message-header-badges");
    badges_ = badge_row_;
    new kit::FlowLayout(badge_row_, px(4), px(4));
    root->addWidget(badge_row_);
    apply(value);
}

MessageHeaderWidget::~MessageHeaderWidget() = default;

void MessageHeaderWidget::place(QWidget* slot, const std::vector<QWidget*>& elements) {
    QLayout* layout = slot->layout();
    while (layout->count() > 0)
        delete layout->takeAt(0);
    elements_.place(slot, elements);
}

void MessageHeaderWidget::apply(const MessageHeader& value) {
    subject_->set_text(qstring(value.subject));
    avatar_->set_name(qstring(value.sender_name));
    sender_name_->set_text(qstring(value.sender_name));
    static_cast<SenderLine*>(sender_line_)
        ->set_address(value.sender_address
                          ? std::optional<QString>("<" + qstring(*value.sender_address) + ">")
                          : std::nullopt);
    sender_menu_ =
        value.sender_address && value.sender_menu ? *value.sender_menu : kit::MenuBuilder();
    sender_line_->setContextMenuPolicy(sender_menu_ ? Qt::CustomContextMenu : Qt::NoContextMenu);

    // Recipient lines are plain text: rebuilt only when the number of kinds changes.
    auto* lines = static_cast<QVBoxLayout*>(recipients_->layout());
    auto rows =
        recipients_->findChildren<QWidget*>("message-header-recipient", Qt::FindDirectChildrenOnly);
    while (rows.size() > qsizetype(value.recipients.size())) {
        delete rows.takeLast();
    }
    while (rows.size() < qsizetype(value.recipients.size())) {
        auto* row = new QWidget(recipients_);
        row->setObjectName("message-header-recipient");
        auto* row_layout = bare(new QHBoxLayout(row), px(8));
        auto* label = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, row);
        label->setObjectName("message-header-recipient-label");
        label->setFixedWidth(px(20));
        auto* text = new TextLine(12, 400, "foreground", TextLine::Mode::Elide, row);
        text->setObjectName("message-header-recipient-value");
        row_layout->addWidget(label);
        row_layout->addWidget(text, 1);
        lines->addWidget(row);
        row->show();
        rows.push_back(row);
    }
    for (std::size_t i = 0; i < value.recipients.size(); ++i) {
        auto parts = rows[qsizetype(i)]->findChildren<TextLine*>();
        parts[0]->set_text(qstring(value.recipients[i].label));
        parts[1]->set_text(qstring(value.recipients[i].value));
    }
    recipients_->setVisible(!value.recipients.empty());

    date_->setVisible(value.date.has_value());
    date_->set_text(value.date ? qstring(*value.date) : QString());

    place(extras_, value.sender_extras);
    place(actions_, value.actions);
    place(aside_, value.aside);
    place(badges_, value.badges);
    elements_.finish();
    for (QWidget* slot : {extras_, actions_, aside_, badges_})
        slot->setVisible(elements_.count(slot) > 0);
    actions_->parentWidget()->setVisible(elements_.count(actions_) + elements_.count(aside_) > 0);
    updateGeometry();
}

} // namespace ostrel_ui::message_header
