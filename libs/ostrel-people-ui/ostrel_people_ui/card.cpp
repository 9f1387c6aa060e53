/*
 * Reduces the current selection to a plain CardContent value and draws that value with widgets
 * that are mostly built once. card_content reads the store and settings; CardPane::show_content
 * compares the result with the last one shown, makes one of three sibling widgets visible and
 * passes the value to the matching show function. Texts, buttons and icons are updated in place,
 * while section and member rows are thrown away and rebuilt when their data differs. Button clicks
 * go the other way, through the callbacks in actions_. ActionFit watches each action row and drops
 * labels when the row becomes too narrow.
 */
#include "ostrel_people_ui/card.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <ostrel_ui/avatar/initials_avatar.hpp>
#include <ostrel_ui/avatar/person_avatar.hpp>
#include <ostrel_ui/field_row/field_row.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_people_ui::card {

namespace kit = ui_kit::widgets;
namespace icons = ostrel_ui::icons;
using ostrel_ui::text_line::TextLine;

namespace {

// Used unscaled as the maximum width of both cards, unlike the margins and gaps, which go through
// px().
constexpr int kMaxWidth = 640;
// Shared by the contact avatar and the group avatar, so both headers have the same proportions.
constexpr float kAvatar = 72;
// One label width for contact fields and member rows, so the values start in the same column
// throughout a card.
constexpr float kLabelWidth = 112;
constexpr std::size_t kMemberNameClusters = 80;

// fromStdString reads the bytes as UTF-8, so the strings of the model and the translator must be
// UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Rounds to the nearest pixel instead of cutting off: a scaled value of 11.6 gives 12, where a
// bare int conversion would give 11.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// Looks the colour up in the current theme at each call. Callers that paint with it therefore need
// only a repaint after a theme change, not a stored colour to refresh.
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// A column under a 1-pixel line in the border colour, as every section of the card has.
class SectionBox final : public QWidget {
public:
    // The line's colour is read while painting, so a change of theme mode needs no more than
    // update().
    explicit SectionBox(QWidget* parent = nullptr) : QWidget(parent) {
        theme_ = observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    // Fills just the top row of pixels. The layouts placed in a box leave a top margin of px(12),
    // which keeps their content clear of the line.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), color("border"));
    }

private:
    // Held as a member because the callback captures this: the subscription must not outlive the
    // box.
    ui_kit::Subscription theme_;
};

// Makes a button with its icon but no text; the label, tooltip and enabled state arrive later
// through set_button, each time a card is filled. The parent owns the button.
kit::Button* button(const char* id, icons::AppIcon icon, QWidget* parent) {
    auto* b = new kit::Button(parent);
    b->setObjectName(id);
    b->set_icon(icons::path(icon));
    return b;
}

// Writes the full label even to a button that ActionFit has reduced to its icon, so for droppable
// buttons a call to ActionFit::set_labels has to follow.
void set_button(kit::Button* b, const std::string& label, const std::string& tooltip,
                bool enabled) {
    b->set_label(label);
    b->set_tooltip(tooltip);
    b->setEnabled(enabled);
}

// An action row that keeps to one line: while its buttons with all their labels would not fit,
// the buttons that may do so show their icon alone, with the label as their accessible name
// and the tooltip as before.
class ActionFit final : public QObject {
public:
    // The row becomes the QObject parent, so this object is deleted with it and needs no owner of
    // its own. `buttons` lists everything that takes up width in the row; `droppable` is the
    // subset that may lose its label, and its order fixes the order set_labels expects.
    ActionFit(QWidget* row, std::vector<kit::Button*> buttons, std::vector<kit::Button*> droppable,
              int gap)
        : QObject(row), row_(row), buttons_(std::move(buttons)), gap_(gap) {
        // The labels start empty and full_ starts at 0, so a resize that comes before the first
        // set_labels finds nothing too wide and leaves the buttons alone.
        for (kit::Button* b : droppable)
            labels_.emplace_back(b, std::string());
        row->installEventFilter(this);
    }

    // In place of `set_label` for the buttons that may drop their labels, in their order.
    void set_labels(std::vector<std::string> labels) {
        // Pairs labels with buttons by position and stops at the shorter list; a button without a
        // new label keeps its earlier one. Every label is put back on its button here, even in a
        // narrow row, because the measurement below needs the full widths.
        for (std::size_t i = 0; i < labels_.size() && i < labels.size(); ++i) {
            labels_[i].second = std::move(labels[i]);
            labels_[i].first->set_label(labels_[i].second);
        }
        // The width with every label, measured while they show.
        full_ = gap_ * std::max(0, int(buttons_.size()) - 1);
        // Sums the size hints of all buttons, droppable or not. With hints of 120, 80 and 90 and a
        // gap of 8, full_ is 290 + 2 * 8 = 306. The other buttons must have their final labels by
        // now, or the sum is out of date.
        for (kit::Button* b : buttons_)
            full_ += b->sizeHint().width();
        // The labels were just restored, so the recorded state has to say so; otherwise fit()
        // could see no change in a narrow row and leave the labels showing.
        compact_ = false;
        row_->updateGeometry();
        // Decides with the row's present width. If the layout gives the row another width later,
        // the resize event runs the check again.
        fit();
    }

    // Compares the row's width with the stored full width, not with the buttons' current size.
    // Dropping labels thus cannot make the row seem wide enough again and set off an endless
    // switch back and forth.
    void fit() {
        // A row of exactly the full width keeps its labels: with full_ at 306, a row of 306 shows
        // them and one of 305 drops them.
        const bool compact = full_ > row_->contentsRect().width();
        if (compact == compact_)
            return;
        // Recorded before the buttons change, so that a nested call caused by the new layout
        // returns early.
        compact_ = compact;
        for (auto& [b, label] : labels_) {
            // Only the button's text is emptied; the label itself stays in labels_, from where it
            // returns when the row widens.
            b->set_label(compact ? "" : label);
            if (compact)
                b->setAccessibleName(q(label));
        }
        // The row's height for its width changed: its parent lays it out again.
        row_->updateGeometry();
    }

protected:
    // Returns false so that the row still handles its own resize after the check.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == row_ && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    QWidget* row_;
    std::vector<kit::Button*> buttons_;
    std::vector<std::pair<kit::Button*, std::string>> labels_;
    int gap_;
    int full_ = 0;
    bool compact_ = false;
};

// Empties a layout along with the widgets placed directly in it. takeAt passes the item to the
// caller but does not touch its widget, so the two are disposed of separately; the loop ends when
// takeAt returns null.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of sight at once: it stays a child until the event loop deletes it.
            w->hide();
            // Deferred deletion keeps the widget valid for any of its own event handlers still on
            // the call stack.
            w->deleteLater();
        }
        delete item;
    }
}

// The section's header row: its icon and its title at weight 600, both muted.
QWidget* section_header(ostrel_ui::icons::AppIcon icon, const std::string& title) {
    // Created without a parent: the layout the caller adds it to takes it over.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(8));
    auto* mark = new kit::Icon(row);
    mark->set_path(icons::path(icon));
    mark->set_icon_size(16);
    mark->set_color_name("muted.foreground");
    layout->addWidget(mark);
    auto* text = new TextLine(14, 600, "muted.foreground", TextLine::Mode::Elide, row);
    text->set_text(q(title));
    // The stretch gives the title all the width beside the icon, and the title elides within it.
    layout->addWidget(text, 1);
    return row;
}

// Builds one section as a parentless box that the caller must put in a layout. Nothing in it is
// updated afterwards; a changed section is replaced by a new box.
QWidget* section_widget(const CardSection& section) {
    auto* box = new SectionBox;
    // The numeric value of the kind is part of the object name, so reordering the enum changes the
    // names by which these boxes can be found.
    box->setObjectName(QString("people-card-section-%1").arg(int(section.kind)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, px(12), 0, 0);
    column->setSpacing(px(8));
    column->addWidget(section_header(section_icon(section.kind), section.title));
    // Categories ignore the item labels and turn every line into a tag of its own: items with the
    // lines {A, B} and {C} give three tags that wrap together. Other kinds get one labelled row
    // per item, with its lines as the values.
    if (section.kind == CardSectionKind::Categories) {
        auto* chips = new QWidget(box);
        chips->setObjectName("people-card-categories");
        auto* flow = new kit::FlowLayout(chips, px(6), px(6));
        for (const CardItem& item : section.items) {
            for (const std::string& line : item.lines) {
                auto* tag = new kit::Tag(chips);
                tag->set_text(q(line));
                flow->addWidget(tag);
            }
        }
        column->addWidget(chips);
    } else {
        for (const CardItem& item : section.items)
            column->addWidget(ostrel_ui::field_row::FieldRow(item.label)
                                  .values_from(item.lines)
                                  .with_label_width(kLabelWidth)
                                  .render(box));
    }
    return box;
}

// Returns the widget and hands its layout back through the reference, overwriting whatever pointer
// the caller had there.
QWidget* column_widget(QVBoxLayout*& layout, QWidget* parent) {
    auto* w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(16));
    return w;
}

// Calling an empty std::function throws, so an action the owner has not set makes its button do
// nothing.
void run(const std::function<void()>& fn) {
    if (fn)
        fn();
}

} // namespace

CardContent card_content(ContactStore& store, const std::optional<std::string>& selected,
                         const std::optional<NavEntry>& nav, const PeopleSettings& settings) {
    // An id the store no longer finds does not end the search: control falls through to the group
    // in the navigation, and from there to the empty card.
    if (selected) {
        if (auto contact = store.contact(*selected)) {
            const auto book = store.address_book(contact->book);
            // A contact whose address book is not found counts as read-only, which disables
            // editing and deleting on its card.
            return ContactCard{contact->key, card_model(*contact, settings),
                               book && book->writable};
        }
    }
    if (nav) {
        // Other kinds of navigation entry have no card, so they lead to the empty state, as does a
        // group the store does not find.
        if (const auto* entry = std::get_if<contact_list::nav::Group>(&*nav)) {
            if (auto group = store.group(entry->id)) {
                GroupCard card{group->key, group->name, {}, false};
                for (const auto& member : contact_list::contacts_for_nav(store, *nav)) {
                    const std::string email =
                        member.emails.empty() ? std::string() : member.emails.front().address;
                    // True as soon as one listed member has a non-empty first address. With three
                    // members of whom one has an address, the group's mail button is enabled.
                    card.any_email = card.any_email || !email.empty();
                    card.members.push_back(
                        {shorten(card_name(member, settings), kMemberNameClusters), email});
                }
                return card;
            }
        }
    }
    return EmptyCard{};
}

// The pointers here own nothing: the widgets and layouts belong to the pane through Qt's parent
// chain. Parts is destroyed before the QWidget base deletes those children, so a child's
// destructor must not reach back into it.
struct CardPane::Parts {
    QVBoxLayout* outer = nullptr;
    // The contact card.
    QWidget* contact = nullptr;
    ostrel_ui::person_avatar::PersonAvatarWidget* avatar = nullptr;
    TextLine* name = nullptr;
    TextLine* subtitle = nullptr;
    QWidget* read_only = nullptr;
    TextLine* read_only_text = nullptr;
    kit::Button* mail = nullptr;
    kit::Button* edit = nullptr;
    kit::Button* remove = nullptr;
    kit::Button* favorite = nullptr;
    ActionFit* contact_fit = nullptr;
    QVBoxLayout* sections = nullptr;
    // The sections the widgets currently represent. They survive a switch to another card, so
    // coming back to a contact with equal sections rebuilds nothing.
    std::vector<CardSection> shown_sections;
    // The group card.
    QWidget* group = nullptr;
    TextLine* group_name = nullptr;
    TextLine* group_count = nullptr;
    kit::Button* group_mail = nullptr;
    kit::Button* group_edit = nullptr;
    kit::Button* group_remove = nullptr;
    ActionFit* group_fit = nullptr;
    QVBoxLayout* members = nullptr;
    std::vector<GroupMember> shown_members;
    // The empty state.
    QWidget* empty = nullptr;
    TextLine* empty_title = nullptr;
    TextLine* empty_text = nullptr;
    ui_kit::Subscription theme;
};

// build() has to come first, since show_content uses the pointers it fills in.
CardPane::CardPane(QWidget* parent) : QWidget(parent), parts_(std::make_unique<Parts>()) {
    setObjectName("people-card-content");
    build();
    show_content(EmptyCard{});
}

// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
CardPane::~CardPane() = default;

// Can be called at any time: the click handlers look up actions_ when they run, so a new set takes
// effect at the next click.
void CardPane::set_actions(CardActions actions) {
    actions_ = std::move(actions);
}

// Creates all three states as siblings in one outer layout and leaves their texts empty. It must
// run once only, as it installs the pane's layout and connects the buttons.
void CardPane::build() {
    Parts& p = *parts_;
    p.outer = new QVBoxLayout(this);
    p.outer->setContentsMargins(px(24), px(24), px(24), px(24));
    p.outer->setSpacing(0);

    // Contact card: header, action row, sections.
    QVBoxLayout* column = nullptr;
    p.contact = column_widget(column, this);
    p.contact->setObjectName("people-contact-card");
    p.contact->setMaximumWidth(kMaxWidth);
    auto* header = new QWidget(p.contact);
    header->setObjectName("people-card-header");
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(px(16));
    // An empty placeholder; show_contact applies the real initials, seed and size to this same
    // widget.
    p.avatar = ostrel_ui::person_avatar::PersonAvatar("").with_size(kAvatar).render(header);
    header_row->addWidget(p.avatar, 0, Qt::AlignVCenter);
    auto* names = new QWidget(header);
    auto* names_column = new QVBoxLayout(names);
    names_column->setContentsMargins(0, 0, 0, 0);
    names_column->setSpacing(px(2));
    p.name = new TextLine(20, 600, "foreground", TextLine::Mode::Elide, names);
    p.name->setObjectName("people-card-name");
    p.subtitle = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Elide, names);
    p.subtitle->setObjectName("people-card-subtitle");
    p.read_only = new QWidget(names);
    p.read_only->setObjectName("people-card-read-only");
    auto* lock_row = new QHBoxLayout(p.read_only);
    lock_row->setContentsMargins(0, px(2), 0, 0);
    lock_row->setSpacing(px(4));
    auto* lock = new kit::Icon(p.read_only);
    lock->set_path(icons::path(icons::AppIcon::Lock));
    lock->set_icon_size(16);
    lock->set_color_name("muted.foreground");
    lock_row->addWidget(lock);
    p.read_only_text =
        new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, p.read_only);
    lock_row->addWidget(p.read_only_text, 1);
    names_column->addWidget(p.name);
    names_column->addWidget(p.subtitle);
    names_column->addWidget(p.read_only);
    header_row->addWidget(names, 1, Qt::AlignVCenter);
    column->addWidget(header);

    auto* actions = new QWidget(p.contact);
    actions->setObjectName("people-card-actions");
    auto* flow = new kit::FlowLayout(actions, px(8), px(8));
    p.mail = button("people-card-mail", icons::AppIcon::Mail, actions);
    p.edit = button("people-card-edit", icons::AppIcon::Pencil, actions);
    p.remove = button("people-card-delete", icons::AppIcon::Trash, actions);
    p.favorite = button("people-card-favorite", icons::AppIcon::Star, actions);
    // A fixed square, as this button has no label at any width; its meaning is carried by the
    // tooltip and accessible name set in show_contact.
    p.favorite->setFixedSize(px(32), px(32));
    p.favorite->set_toggle(true);
    for (kit::Button* b : {p.mail, p.edit, p.remove, p.favorite})
        flow->addWidget(b);
    // All four buttons count towards the width, but only edit and delete may lose their labels.
    // show_contact must pass its labels in this same order, and the gap must equal the one given
    // to the flow layout, or the computed width is wrong.
    p.contact_fit =
        new ActionFit(actions, {p.mail, p.edit, p.remove, p.favorite}, {p.edit, p.remove}, px(8));
    // The handlers take the pane as context object, so Qt disconnects them when it is destroyed.
    connect(p.mail, &QAbstractButton::clicked, this, [this] { run(actions_.send_mail); });
    connect(p.edit, &QAbstractButton::clicked, this, [this] { run(actions_.edit); });
    connect(p.remove, &QAbstractButton::clicked, this, [this] { run(actions_.remove); });
    connect(p.favorite, &QAbstractButton::clicked, this, [this] { run(actions_.toggle_favorite); });
    column->addWidget(actions);
    auto* sections = column_widget(p.sections, p.contact);
    sections->setObjectName("people-card-sections");
    column->addWidget(sections);
    p.outer->addWidget(p.contact);

    // Group card: header, action row, members.
    p.group = column_widget(column, this);
    p.group->setObjectName("people-group-card");
    p.group->setMaximumWidth(kMaxWidth);
    auto* group_header = new QWidget(p.group);
    auto* group_row = new QHBoxLayout(group_header);
    group_row->setContentsMargins(0, 0, 0, 0);
    group_row->setSpacing(px(16));
    // No pointer to this avatar is kept, since show_group does not change it.
    group_row->addWidget(
        ostrel_ui::initials_avatar::InitialsAvatar("", kAvatar).render(group_header), 0,
        Qt::AlignVCenter);
    auto* group_names = new QWidget(group_header);
    auto* group_column = new QVBoxLayout(group_names);
    group_column->setContentsMargins(0, 0, 0, 0);
    group_column->setSpacing(px(2));
    p.group_name = new TextLine(20, 600, "foreground", TextLine::Mode::Elide, group_names);
    p.group_name->setObjectName("people-group-name");
    p.group_count = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Elide, group_names);
    p.group_count->setObjectName("people-group-count");
    group_column->addWidget(p.group_name);
    group_column->addWidget(p.group_count);
    group_row->addWidget(group_names, 1, Qt::AlignVCenter);
    column->addWidget(group_header);
    auto* group_actions = new QWidget(p.group);
    auto* group_flow = new kit::FlowLayout(group_actions, px(8), px(8));
    p.group_mail = button("people-group-mail", icons::AppIcon::Mail, group_actions);
    p.group_edit = button("people-group-edit", icons::AppIcon::Pencil, group_actions);
    p.group_remove = button("people-group-delete", icons::AppIcon::Trash, group_actions);
    for (kit::Button* b : {p.group_mail, p.group_edit, p.group_remove})
        group_flow->addWidget(b);
    p.group_fit = new ActionFit(group_actions, {p.group_mail, p.group_edit, p.group_remove},
                                {p.group_edit, p.group_remove}, px(8));
    // Runs the same action as the contact card's mail button, so the owner has to tell from the
    // content shown whether a contact or a group is meant.
    connect(p.group_mail, &QAbstractButton::clicked, this, [this] { run(actions_.send_mail); });
    connect(p.group_edit, &QAbstractButton::clicked, this, [this] { run(actions_.edit_group); });
    connect(p.group_remove, &QAbstractButton::clicked, this,
            [this] { run(actions_.remove_group); });
    column->addWidget(group_actions);
    auto* members = new SectionBox(p.group);
    members->setObjectName("people-group-members");
    p.members = new QVBoxLayout(members);
    p.members->setContentsMargins(0, px(12), 0, 0);
    p.members->setSpacing(px(8));
    column->addWidget(members);
    p.outer->addWidget(p.group);

    // Empty state: centred both ways.
    p.empty = new QWidget(this);
    p.empty->setObjectName("people-card-empty");
    auto* empty_column = new QVBoxLayout(p.empty);
    empty_column->setContentsMargins(0, 0, 0, 0);
    empty_column->setSpacing(px(8));
    // Equal stretches here and at the end of the column share the spare height and hold the icon
    // and texts in the middle.
    empty_column->addStretch(1);
    auto* id_icon = new kit::Icon(p.empty);
    id_icon->set_path(icons::path(icons::AppIcon::IdCard));
    id_icon->set_icon_size(40);
    id_icon->set_color_name("muted.foreground");
    empty_column->addWidget(id_icon, 0, Qt::AlignHCenter);
    p.empty_title = new TextLine(18, 600, "muted.foreground", TextLine::Mode::Whole, p.empty);
    p.empty_title->setObjectName("people-card-empty-title");
    empty_column->addWidget(p.empty_title, 0, Qt::AlignHCenter);
    p.empty_text = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Whole, p.empty);
    p.empty_text->setObjectName("people-card-empty-text");
    empty_column->addWidget(p.empty_text, 0, Qt::AlignHCenter);
    empty_column->addStretch(1);
    p.outer->addWidget(p.empty, 1);
    // Has to remain the last item of the outer layout, because show_content finds it as count() -
    // 1. At stretch 0 it leaves the height to the empty state; at stretch 1 it takes up the space
    // below a card and pushes the card to the top.
    p.outer->addStretch(0);
}

void CardPane::show_content(const CardContent& content) {
    // content_ starts out as an EmptyCard, the variant's first alternative, so comparison alone
    // would skip the constructor's first call and leave the pane undrawn. shown_ forces that first
    // pass.
    if (shown_ && content == content_)
        return;
    shown_ = true;
    content_ = content;
    Parts& p = *parts_;
    // Exactly one of the three is visible, since the variant holds one alternative at a time.
    p.contact->setVisible(std::holds_alternative<ContactCard>(content));
    p.group->setVisible(std::holds_alternative<GroupCard>(content));
    p.empty->setVisible(std::holds_alternative<EmptyCard>(content));
    // The cards sit at the top; the empty state takes the whole pane.
    p.outer->setStretch(p.outer->count() - 1, std::holds_alternative<EmptyCard>(content) ? 0 : 1);
    if (const auto* contact = std::get_if<ContactCard>(&content))
        show_contact(*contact);
    else if (const auto* group = std::get_if<GroupCard>(&content))
        show_group(*group);
    else
        show_empty();
}

// Fills the contact card in place. The button texts must be set before contact_fit measures them,
// and the sections are handled last, on their own comparison.
void CardPane::show_contact(const ContactCard& card) {
    Parts& p = *parts_;
    const CardModel& m = card.model;
    p.avatar->apply(ostrel_ui::person_avatar::PersonAvatar(m.initials)
                        .with_seed(m.avatar_key)
                        .with_size(kAvatar));
    p.name->set_text(q(m.name));
    p.subtitle->set_text(q(m.subtitle));
    // Hidden when empty, so that neither a blank line nor its spacing remains under the name.
    p.subtitle->setVisible(!m.subtitle.empty());
    p.read_only->setVisible(!card.writable);
    p.read_only_text->set_text(q(ostrel_i18n::tr("people-card-read-only")));

    set_button(
        p.mail, ostrel_i18n::tr("people-ribbon-send-mail"),
        ostrel_i18n::tr(m.has_email ? "people-ribbon-send-mail-tip" : "people-ribbon-no-email-tip"),
        m.has_email);
    // Replaces the usual tooltips of edit and delete in a read-only book, so that a disabled
    // button tells why.
    const std::string locked = ostrel_i18n::tr("people-ribbon-read-only-tip");
    set_button(p.edit, ostrel_i18n::tr("people-ribbon-edit"),
               card.writable ? ostrel_i18n::tr("people-ribbon-edit-tip") : locked, card.writable);
    set_button(p.remove, ostrel_i18n::tr("people-ribbon-delete"),
               card.writable ? ostrel_i18n::tr("people-ribbon-delete-tip") : locked, card.writable);
    // Comes after the set_button calls, which wrote full labels to the buttons; this measures the
    // row again and drops the labels if it is too narrow. The order is edit, then delete, as given
    // to the constructor.
    p.contact_fit->set_labels(
        {ostrel_i18n::tr("people-ribbon-edit"), ostrel_i18n::tr("people-ribbon-delete")});
    // The store keeps a favourite mark on this device for a read-only book, so the star works
    // there too.
    const std::string star = ostrel_i18n::tr(m.favorite ? "people-ribbon-favorite-remove-tip"
                                                        : "people-ribbon-favorite-add-tip");
    set_button(p.favorite, "", star, true);
    // The button has no label, so without this a screen reader would have no text for it.
    p.favorite->setAccessibleName(q(star));
    // The selected state and the icon both follow the model, so the star shows the stored mark
    // whatever a click did to the toggle.
    p.favorite->set_selected(m.favorite);
    p.favorite->set_icon(
        icons::path(m.favorite ? icons::AppIcon::StarFilled : icons::AppIcon::Star));

    // Compared apart from the rest of the card: toggling the favourite, for example, changes the
    // content but keeps the section widgets as they are.
    if (m.sections != p.shown_sections) {
        clear(p.sections);
        for (const CardSection& section : m.sections) {
            QWidget* w = section_widget(section);
            p.sections->addWidget(w);
            // Shown at once, not on the next turn of the event loop, so that the card's size
            // counts it right away.
            w->setVisible(true);
        }
        // Recorded only after the rebuild, so it matches the widgets in the layout.
        p.shown_sections = m.sections;
    }
}

// Fills the group card in place. Edit and delete stay enabled for every group, as GroupCard
// carries no writable flag; only the mail button depends on the members.
void CardPane::show_group(const GroupCard& card) {
    Parts& p = *parts_;
    p.group_name->set_text(q(card.name));
    // Counts the members that were found and are listed below, so the number agrees with the rows.
    p.group_count->set_text(q(ostrel_i18n::tr_args(
        "people-list-status", {{"count", texts::count_arg(card.members.size())}})));
    set_button(p.group_mail, ostrel_i18n::tr("people-ribbon-send-mail"),
               ostrel_i18n::tr(card.any_email ? "people-ribbon-send-mail-tip"
                                              : "people-ribbon-no-email-tip"),
               card.any_email);
    set_button(p.group_edit, ostrel_i18n::tr("people-ribbon-edit"),
               ostrel_i18n::tr("people-ribbon-edit-group-tip"), true);
    set_button(p.group_remove, ostrel_i18n::tr("people-ribbon-delete"),
               ostrel_i18n::tr("people-ribbon-delete-group-tip"), true);
    p.group_fit->set_labels(
        {ostrel_i18n::tr("people-ribbon-edit"), ostrel_i18n::tr("people-ribbon-delete")});
    // The count check covers a first group without members: its empty list equals the initial
    // shown_members, and the heading would otherwise not be created. Once drawn, the layout holds
    // at least the heading.
    if (card.members != p.shown_members || p.members->count() == 0) {
        clear(p.members);
        p.members->addWidget(
            section_header(icons::AppIcon::UsersGroup, ostrel_i18n::tr("people-card-members")));
        for (const GroupMember& member : card.members)
            p.members->addWidget(ostrel_ui::field_row::FieldRow("")
                                     .value(member.name)
                                     .value(member.email)
                                     .with_label_width(kLabelWidth)
                                     .render());
        // Makes the heading and the rows visible at once, so the card's size includes them without
        // waiting for the event loop. With three members the layout has four items.
        for (int i = 0; i < p.members->count(); ++i)
            if (QWidget* w = p.members->itemAt(i)->widget())
                w->setVisible(true);
        p.shown_members = card.members;
    }
}

// Sets just the two texts; show_content has already switched the visibility and given the empty
// state the full height.
void CardPane::show_empty() {
    Parts& p = *parts_;
    p.empty_title->set_text(q(ostrel_i18n::tr("people-card-empty-title")));
    p.empty_text->set_text(q(ostrel_i18n::tr("people-card-empty-text")));
}

} // namespace ostrel_people_ui::card
