/*
 * Builds the parts of the contact editor's rows: the texts for a kind of e-mail address, phone or
 * postal address, the menus that change it, and the Qt widgets that lay a row out. The texts come
 * in two sets, a short one for the drop-down button and a long one for accessible names and remove
 * tooltips. The rows keep no contact data: they are given their controls ready made, `apply`
 * brings in the current texts, and choices leave through callbacks. A row shows no kind before its
 * first `apply`.
 */
#include "ostrel_people_ui/editor_rows.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel_people_ui::editor_rows {

namespace kit = ui_kit::widgets;

namespace {

int px(double px16) {
    return int(kit::Metrics::scaled(px16) + 0.5);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Looks the colour up in the theme of the moment; whoever stores the result has to ask again after
// a theme change.
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

} // namespace

// `Other` leaves the switch for the last return, which also answers for a value outside the
// enumerators. Without a `default`, a compiler that checks switches can point out a newly added
// kind. The key functions below follow the same pattern.
std::string_view long_label_key(EmailKind kind) {
    switch (kind) {
    case EmailKind::Work:
        return "people-editor-email-work";
    case EmailKind::Private:
        return "people-editor-email-private";
    case EmailKind::Other:
        break;
    }
    return "people-editor-email-other";
}

std::string_view long_label_key(PhoneKind kind) {
    switch (kind) {
    case PhoneKind::Mobile:
        return "people-editor-phone-mobile";
    case PhoneKind::Work:
        return "people-editor-phone-work";
    case PhoneKind::Home:
        return "people-editor-phone-home";
    case PhoneKind::Fax:
        return "people-editor-phone-fax";
    case PhoneKind::Other:
        break;
    }
    return "people-editor-phone-other";
}

std::string_view long_label_key(AddressKind kind) {
    switch (kind) {
    case AddressKind::Work:
        return "people-editor-address-work";
    case AddressKind::Home:
        return "people-editor-address-home";
    case AddressKind::Other:
        break;
    }
    return "people-editor-address-other";
}

std::string_view kind_label_key(EmailKind kind) {
    switch (kind) {
    case EmailKind::Work:
        return "people-card-kind-work";
    case EmailKind::Private:
        return "people-card-kind-private";
    case EmailKind::Other:
        break;
    }
    return "people-card-kind-other";
}

// `Home` shares its short text with a private e-mail address, while its long label has a key of
// its own.
std::string_view kind_label_key(AddressKind kind) {
    switch (kind) {
    case AddressKind::Work:
        return "people-card-kind-work";
    case AddressKind::Home:
        return "people-card-kind-private";
    case AddressKind::Other:
        break;
    }
    return "people-card-kind-other";
}

// The short text for `Home` is "private" here too, so a phone's button and its accessible name
// come from differently worded keys.
std::string_view phone_kind_label_key(PhoneKind kind) {
    switch (kind) {
    case PhoneKind::Mobile:
        return "people-card-kind-mobile";
    case PhoneKind::Work:
        return "people-card-kind-work";
    case PhoneKind::Home:
        return "people-card-kind-private";
    case PhoneKind::Fax:
        return "people-card-kind-fax";
    case PhoneKind::Other:
        break;
    }
    return "people-card-kind-other";
}

// The argument's type picks the `long_label_key` overload, so a new kind type needs such an
// overload first.
template <class Kind> std::string long_label(Kind kind) {
    return ostrel_i18n::tr(long_label_key(kind));
}
// The template's body stands in this source file, so other sources link against these
// instantiations; a further kind type needs its own line here and at `kind_menu`.
template std::string long_label<EmailKind>(EmailKind);
template std::string long_label<PhoneKind>(PhoneKind);
template std::string long_label<AddressKind>(AddressKind);

std::string kind_label(EmailKind kind) {
    return ostrel_i18n::tr(kind_label_key(kind));
}
std::string kind_label(AddressKind kind) {
    return ostrel_i18n::tr(kind_label_key(kind));
}
std::string phone_kind_label(PhoneKind kind) {
    return ostrel_i18n::tr(phone_kind_label_key(kind));
}

template <class Kind>
void kind_menu(kit::Menu& menu, std::span<const Kind> list, Kind current,
               const std::function<std::string(Kind)>& label,
               const std::function<void(Kind)>& choose) {
    // An item is clicked after this function has returned, so each action holds its own copies of
    // `choose` and `kind`; `label` is only called here. With Work, Private and Other listed and
    // Private current, the second item is checked; a current kind absent from the list leaves all
    // unchecked.
    for (const Kind kind : list)
        menu.item(kit::MenuItem(label(kind), [choose, kind] {
                      choose(kind);
                  }).with_checked(kind == current));
}
template void kind_menu<EmailKind>(kit::Menu&, std::span<const EmailKind>, EmailKind,
                                   const std::function<std::string(EmailKind)>&,
                                   const std::function<void(EmailKind)>&);
template void kind_menu<PhoneKind>(kit::Menu&, std::span<const PhoneKind>, PhoneKind,
                                   const std::function<std::string(PhoneKind)>&,
                                   const std::function<void(PhoneKind)>&);
template void kind_menu<AddressKind>(kit::Menu&, std::span<const AddressKind>, AddressKind,
                                     const std::function<std::string(AddressKind)>&,
                                     const std::function<void(AddressKind)>&);

void name_order_menu(kit::Menu& menu, std::optional<NameOrder> current,
                     const std::function<void(std::optional<NameOrder>)>& choose) {
    // The empty order is a choice of its own, the default, and compares equal only to an empty
    // `current`; so it is checked when no order is set, and choosing it passes `std::nullopt` on.
    const std::array<std::optional<NameOrder>, 3> orders = {std::nullopt, NameOrder::GivenFamily,
                                                            NameOrder::FamilyGiven};
    for (const auto& order : orders)
        menu.item(kit::MenuItem(name_order_label(order), [choose, order] {
                      choose(order);
                  }).with_checked(order == current));
}

std::string name_order_label(std::optional<NameOrder> order) {
    if (!order)
        return ostrel_i18n::tr("people-editor-name-order-default");
    return ostrel_i18n::tr(*order == NameOrder::GivenFamily
                               ? "people-editor-name-order-given-family"
                               : "people-editor-name-order-family-given");
}

// ---- widgets ---------------------------------------------------------------------------------

KindSelect::KindSelect(const std::string& element_id, std::function<void(kit::Menu&)> fill,
                       QWidget* parent)
    : QWidget(parent), button_(new kit::Button(this)), fill_(std::move(fill)) {
    // Wrapper and button are both fixed at 160 by 32 before scaling, so a long translated label
    // cannot widen the control and push the rows out of line.
    setFixedSize(px(160), px(32));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    button_->setObjectName(q(element_id));
    button_->set_size(kit::ButtonSize::Medium);
    button_->set_caret(true);
    button_->set_content_start(true);
    button_->set_tooltip(ostrel_i18n::tr("people-editor-kind"));
    button_->setFixedSize(px(160), px(32));
    // `fill_` is kept as a member because it is needed again at every click, and the menu is given
    // the button's width. With `this` as context, the connection ends with the widget.
    connect(button_, &QAbstractButton::clicked, this,
            [this] { kit::open_dropdown(button_, fill_, kit::Metrics::scaled(160)); });
}

// Runs on every `apply` of a row, so an unchanged label leaves the button untouched.
void KindSelect::set_label(const std::string& label) {
    if (button_->text() != q(label))
        button_->set_label(label);
}

// Comes without a tooltip, since that names the row's kind and changes with it; the `apply` of the
// row sets it. The connection, and `on_click` with it, goes with the button.
kit::Button* remove_row_button(const std::string& element_id, std::function<void()> on_click,
                               QWidget* parent) {
    auto* button = new kit::Button(parent);
    button->setObjectName(q(element_id));
    button->set_icon("icons/tabler/outline/x.svg", kit::Metrics::scaled(16));
    button->setFixedSize(px(32), px(32));
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [fn = std::move(on_click)] { fn(); });
    return button;
}

std::string remove_row_text(std::string_view what) {
    return ostrel_i18n::tr_args("people-editor-remove-row", {{"what", std::string(what)}});
}

// The input takes the width the select and the remove button leave. The inner line has no parent
// until `addLayout`; from then on the three controls are children of this row and are deleted with
// it.
ContactRow::ContactRow(KindSelect* select, kit::TextInput* input, kit::Button* remove,
                       QWidget* parent)
    : QWidget(parent), select_(select), input_(input), remove_(remove) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(4));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(px(8));
    line->addWidget(select_, 0, Qt::AlignVCenter);
    line->addWidget(input_, 1, Qt::AlignVCenter);
    line->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addLayout(line);

    problem_ = new QWidget(this);
    problem_->setObjectName("contact-row-problem");
    auto* row = new QHBoxLayout(problem_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(4));
    auto* icon = new kit::Icon(problem_);
    icon->set_path("icons/tabler/outline/alert-circle.svg");
    icon->set_icon_size(kit::Metrics::scaled(16));
    icon->set_color_name("danger.background");
    // Aligned to the top, the icon stays beside the first line when a long problem text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    problem_text_ = kit::plain(new QLabel(problem_));
    problem_text_->setWordWrap(true);
    QFont font = problem_text_->font();
    font.setPixelSize(px(12));
    problem_text_->setFont(font);
    row->addWidget(problem_text_, 1, Qt::AlignTop);
    column->addWidget(problem_);
    // Layouts skip hidden widgets, so a row without a problem is only as tall as its control line.
    problem_->hide();

    // A palette stores a finished colour, not its name, so the label is coloured once now and
    // again at each change of the theme mode.
    const auto recolor = [this] {
        QPalette palette = problem_text_->palette();
        palette.setColor(QPalette::WindowText, color("danger.background"));
        problem_text_->setPalette(palette);
    };
    theme_ = observe(ui_kit::App::current().theme_mode(), recolor);
    recolor();
}

// Can be called again after any change. The presence of `problem` decides, not its length: an
// empty string still shows the icon. Without one, the old text stays in the hidden label until the
// next problem replaces it.
void ContactRow::apply(const std::string& kind_label, const std::string& long_label,
                       const std::optional<std::string>& problem) {
    select_->set_label(kind_label);
    // Setting an accessible name can notify assistive tools, so the same name is not set twice.
    if (input_->accessibleName() != q(long_label))
        input_->setAccessibleName(q(long_label));
    remove_->set_tooltip(remove_row_text(long_label));
    if (problem) {
        problem_text_->setText(q(*problem));
        problem_->show();
    } else {
        problem_->hide();
    }
}

// The position in `fields` decides the place: the first gets a full line, the second a fixed width
// of 128 before scaling with the third filling the rest, and the last two share a line equally.
// Reordering the array therefore moves the inputs. Top alignment keeps neighbours level when one
// field is taller.
AddressBox::AddressBox(KindSelect* select, kit::Button* remove,
                       std::array<ostrel_ui::form_field::FormFieldWidget*, 5> fields,
                       QWidget* parent)
    : QFrame(parent), select_(select), remove_(remove), fields_(fields) {
    auto* column = new QVBoxLayout(this);
    const int inner = px(12);
    column->setContentsMargins(inner, inner, inner, inner);
    column->setSpacing(px(12));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(select_);
    header->addStretch(1);
    header->addWidget(remove_);
    column->addLayout(header);
    column->addWidget(fields_[0]);
    auto* city = new QHBoxLayout;
    city->setContentsMargins(0, 0, 0, 0);
    city->setSpacing(px(12));
    fields_[1]->setFixedWidth(px(128));
    fields_[1]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    city->addWidget(fields_[1], 0, Qt::AlignTop);
    city->addWidget(fields_[2], 1, Qt::AlignTop);
    column->addLayout(city);
    auto* region = new QHBoxLayout;
    region->setContentsMargins(0, 0, 0, 0);
    region->setSpacing(px(12));
    region->addWidget(fields_[3], 1, Qt::AlignTop);
    region->addWidget(fields_[4], 1, Qt::AlignTop);
    column->addLayout(region);
    // A repaint is enough here, as `paintEvent` asks for the border colour each time it draws.
    theme_ = observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

void AddressBox::apply(const std::string& kind_label, const std::string& long_label) {
    select_->set_label(kind_label);
    remove_->set_tooltip(remove_row_text(long_label));
    if (accessibleName() != q(long_label))
        setAccessibleName(q(long_label));
}

// Draws only the rounded outline: the painter has no brush, so the inside is left as it is, and
// the frame drawing of `QFrame` is not called.
void AddressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = kit::Metrics::scaled(6);
    // A pen of width 1 is centred on its path, so the half-pixel inset puts the stroke on whole
    // pixels inside the widget: at a width of 300 the sides run at 0.5 and 299.5 and cover 0 to 1
    // and 299 to 300.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setPen(QPen(color("border"), 1));
    painter.drawPath(path);
}

} // namespace ostrel_people_ui::editor_rows
