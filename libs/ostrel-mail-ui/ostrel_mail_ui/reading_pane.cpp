/*
 * Shows the selected message, or a placeholder when none or several are selected. The constructor
 * builds the fixed widgets once; sync() then picks the face and refills them, with the header,
 * notices and attachments first and the HTML view last. Notices, category chips and attachment
 * chips are rebuilt only when they differ from what the pane remembers. Buttons made here that act
 * on the mail module hold it weakly, so a click after it has gone does nothing. The HTML view can
 * also cause another sync() when its count of remote pictures or its permission to load them
 * changes.
 */
#include "ostrel_mail_ui/reading_pane.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <html_view/view/widget.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/attachments.hpp>
#include <ostrel_mail_ui/category_menu.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/read_receipt.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <ostrel_mail_ui/sender_marks.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/message_header.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/message_list/category_chip.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ostrel_ui/skeleton/skeleton.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <utility>

namespace ostrel_mail_ui::reading {

namespace {

namespace kit = ui_kit::widgets;
namespace store = ostrel_core::store;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::text_line::TextLine;

// The id becomes the button's object name, label and tip are translation keys rather than wording,
// and kind is what a click passes to the module's respond().
struct Response {
    const char* id;
    AppIcon icon;
    const char* label;
    const char* tip;
    module::ResponseKind kind;
};
// The order here is the order on screen: the constructor fills responses_ from this table and
// sync_message() hands the buttons to the header in the same sequence, before the light switch.
constexpr Response kResponses[] = {
    {"r-reply", AppIcon::Reply, "mail-ribbon-reply", "mail-ribbon-reply-tip",
     module::ResponseKind::Reply},
    {"r-reply-all", AppIcon::ReplyAll, "mail-ribbon-reply-all", "mail-ribbon-reply-all-tip",
     module::ResponseKind::ReplyAll},
    {"r-forward", AppIcon::Forward, "mail-ribbon-forward", "mail-ribbon-forward-tip",
     module::ResponseKind::Forward},
};

// A name made only of blanks counts as none: " Ann " gives "Ann", while "  " gives the address.
// The address is returned untrimmed, and without either the result is empty.
std::string name_or_address(const store::Address& a) {
    const std::string_view name = a.name ? ostrel_core::text::trim(*a.name) : std::string_view();
    return name.empty() ? a.email : std::string(name);
}

// A notice drawn as a plain row of icon and text in the muted colour.
QWidget* plain_row(const PaneNotice& notice) {
    // The notice must have a row_icon, since it is dereferenced below without a check.
    // notice_widget() keeps to this: delivery and popped-out notices are made with an icon, and
    // other notices come here only after a test for one. The row has no parent until the caller
    // places it.
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString(notice.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new kit::Icon;
    icon->set_path(ostrel_ui::icons::path(*notice.row_icon));
    icon->set_icon_size(16);
    icon->set_color_name("muted.foreground");
    layout->addWidget(icon);
    auto* text = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Wrap);
    text->setObjectName("notice-text");
    text->set_text(QString::fromStdString(notice.text));
    // The text takes all the spare width, so buttons that delivery_widget() and popped_out_row()
    // append afterwards end up at the far end of the row.
    layout->addWidget(text, 1);
    return row;
}

// The coloured dot at the start of a category chip.
class CategoryDot final : public QWidget {
public:
    // The fixed square size is what makes the ellipse drawn over the whole widget a round dot.
    explicit CategoryDot(QColor color) : color_(color) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

// Alpha is dropped, not blended: a translucent theme colour arrives as its plain red, green and
// blue.
html_view::view::RgbTriple rgb(ui_kit::Rgba c) {
    return {c.r, c.g, c.b};
}

// The dark theme's colours for a body adapted to it; none (the body's own) in the light theme
// and while the user asked for the message's own light colours.
html_view::view::HtmlColors body_colors(bool show_light) {
    auto& app = ui_kit::App::current();
    if (app.theme_mode().read().effective() != ui_kit::Appearance::Dark || show_light)
        return {};
    const ui_kit::Theme& theme = app.theme();
    return {true, rgb(theme.color("background")), rgb(theme.color("foreground")),
            rgb(theme.color("link.foreground"))};
}

// Covers the places where a reference can stand: a quoted attribute ends at its quote, an unquoted
// one at a blank or ">", and a style's url(cid:a1) at the closing bracket.
bool ends_reference(char c) {
    return c == '"' || c == '\'' || c == ')' || c == '>' || c == '<' || c == ' ' || c == '\t' ||
           c == '\n' || c == '\r' || c == '\f';
}

} // namespace

// Scans the raw text instead of parsing it, so "cid:" in visible text counts as a reference too.
// Results keep their order and their duplicates. The scheme matches in either case and the rest is
// percent-decoded: src="CID:logo%40x" gives "logo@x".
std::vector<std::string> referenced_content_ids(std::string_view html) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // Written as a sum because sizes are unsigned: html.size() - 4 would wrap round to a huge
    // number for a text shorter than four characters.
    while (at + 4 <= html.size()) {
        if (ostrel_core::text::ascii_iequals(html.substr(at, 4), "cid:")) {
            std::size_t end = at + 4;
            while (end < html.size() && !ends_reference(html[end]))
                ++end;
            // A bare "cid:" with nothing after it names no part and is left out.
            if (end > at + 4)
                out.push_back(
                    ostrel_core::mailto::percent_decode(html.substr(at + 4, end - at - 4)));
            // Goes on from the character that ended the reference. As end is at least at + 4, the
            // loop moves forward even when the reference was empty.
            at = end;
        } else {
            ++at;
        }
    }
    return out;
}

// Leaves out the attachments that the HTML already refers to, such as an embedded logo, so they
// are not offered a second time as files. When the body is not shown as HTML nothing can appear
// inside it, so the full list is returned. The dereference of body.html relies on shows_html()
// being true only when there is HTML.
std::vector<store::Attachment> listed_attachments(const store::MessageBody& body) {
    if (!shows_html(body))
        return body.attachments;
    const std::vector<std::string> references = referenced_content_ids(*body.html);
    std::vector<store::Attachment> out;
    for (const store::Attachment& a : body.attachments) {
        // One matching reference is enough. An attachment that no reference names stays in the
        // list, whatever kind it is.
        const bool referenced = std::ranges::any_of(references, [&](const std::string& r) {
            return store::attachment_has_content_id(a, r);
        });
        if (!referenced)
            out.push_back(a);
    }
    return out;
}

// Two or more selected rows win over a selected message. With none or one, the module's selected
// message decides, and it must also be among the loaded rows: a message that has left the list
// gives the empty face.
Face reading_face(const module::MailModule& m, std::size_t selected_rows) {
    if (selected_rows >= 2)
        return Face::Several;
    if (!m.selected_message() || !m.rows())
        return Face::Empty;
    // A Message result therefore proves that rows() and selected_message() are set and that one
    // row matches. sync() relies on this when it dereferences both without a test.
    for (const auto& row : *m.rows())
        if (row->id == *m.selected_message())
            return Face::Message;
    return Face::Empty;
}

// Gives the notices that follow from the message's state and body alone; sync_message() adds the
// others around them. Importance must stay first, because sync_message() looks for it only at the
// front of the list. The ids also matter, since notice_widget() picks the widget by them.
std::vector<PaneNotice> message_notices(const ReadingState& state,
                                        const std::optional<store::MessageBody>& body) {
    std::vector<PaneNotice> out;
    if (state.importance == 1)
        out.push_back({"importance", ostrel_i18n::tr("mail-reading-importance-high"), false,
                       AppIcon::CircleAlert});
    else if (state.importance == 2)
        out.push_back({"importance", ostrel_i18n::tr("mail-reading-importance-low"), false,
                       AppIcon::ArrowDown});
    if (state.encrypted == 1)
        out.push_back(
            {"notice-encrypted", ostrel_i18n::tr("mail-reading-encrypted"), false, std::nullopt});
    if (state.truncated == 1)
        out.push_back(
            {"notice-truncated", ostrel_i18n::tr("mail-reading-truncated"), true, std::nullopt});
    if (state.encoding_problem == 1)
        out.push_back({"notice-encoding", ostrel_i18n::tr("mail-reading-encoding-problem"), true,
                       std::nullopt});
    // While the body has not arrived its size is unknown, so this notice can only appear on a
    // later sync.
    if (body && html_too_large(*body))
        out.push_back(
            {"notice-too-large", ostrel_i18n::tr("mail-reading-too-large"), true, std::nullopt});
    return out;
}

// Joins at most kShownRecipients entries and then says how many were left out. With two addresses
// more than that limit, the text ends with the "more" wording for a count of 2. An empty list
// gives an empty text.
std::string recipients_text(const std::vector<store::Address>& addresses) {
    std::string out;
    const std::size_t shown = std::min(addresses.size(), kShownRecipients);
    for (std::size_t i = 0; i < shown; ++i) {
        // Tests the text so far, not the index, so a first entry with neither name nor address
        // leaves no separator at the start.
        if (!out.empty())
            out += "; ";
        out += name_or_address(addresses[i]);
    }
    // The guard also keeps the unsigned subtraction below from ever giving zero or wrapping.
    if (addresses.size() > shown)
        out += " " + ostrel_i18n::tr_args("mail-reading-header-more",
                                          {{"count", texts::count_arg(addresses.size() - shown)}});
    return out;
}

// Builds both pages of the stack, the placeholder and the message, without needing a message. Most
// widgets get their parent from the layout that takes them; the response buttons, the light
// switch, the badges and the categories wait until sync_message() hands them to the header.
ReadingPane::ReadingPane(ui_kit::Handle<module::MailModule> module, QWidget* parent)
    : QWidget(parent), module_(std::move(module)) {
    setObjectName("reading-pane");
    stack_ = new QStackedLayout(this);

    placeholder_ = new QWidget;
    placeholder_->setObjectName("reading-empty");
    auto* centre = new QVBoxLayout(placeholder_);
    centre->setSpacing(12);
    centre->addStretch(1);
    placeholder_icon_ = new kit::Icon;
    placeholder_icon_->set_icon_size(40);
    placeholder_icon_->set_color_name("muted.foreground");
    centre->addWidget(placeholder_icon_, 0, Qt::AlignHCenter);
    placeholder_title_ = new TextLine(15, 600, "foreground", TextLine::Mode::Wrap);
    placeholder_title_->setObjectName("reading-empty-title");
    centre->addWidget(placeholder_title_, 0, Qt::AlignHCenter);
    placeholder_hint_ = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Wrap);
    placeholder_hint_->setObjectName("reading-empty-hint");
    centre->addWidget(placeholder_hint_, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    stack_->addWidget(placeholder_);

    message_ = new QWidget;
    message_->setObjectName("reading-mail");
    // Lets the page itself take the focus by Tab or click, which sync_body() needs while there is
    // no body to focus.
    message_->setFocusPolicy(Qt::StrongFocus);
    kit::set_accessible_role(message_, QAccessible::Pane);
    auto* column = new QVBoxLayout(message_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget;
    top->setObjectName("reading-top");
    auto* top_column = new QVBoxLayout(top);
    top_column->setContentsMargins(16, 16, 16, 16);
    top_column->setSpacing(12);
    for (const Response& r : kResponses) {
        auto* button = new kit::Button;
        button->setObjectName(r.id);
        button->set_icon(ostrel_ui::icons::path(r.icon), 16);
        button->set_label(ostrel_i18n::tr(r.label));
        button->set_tooltip(ostrel_i18n::tr(r.tip));
        button->set_variant(kit::ButtonVariant::Ghost);
        button->set_size(kit::ButtonSize::Small);
        // The button is the context object, so the connection ends with it. The module is held
        // weakly: a strong handle here would let a button keep the module alive.
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [weak = module_.downgrade(), kind = r.kind, button] {
                             auto m = weak.upgrade();
                             if (!m)
                                 return;
                             // Asked for at click time, because while the constructor runs the
                             // button is not yet placed in a window.
                             const auto window = kit::WindowHandle::of(button);
                             m->update([&](module::MailModule& mm, module::MailModule::Ctx& ctx) {
                                 (void)mm.respond(kind, window, ctx);
                             });
                         });
        responses_.push_back(button);
    }
    show_light_ = new kit::Button;
    show_light_->setObjectName("r-show-light");
    show_light_->set_variant(kit::ButtonVariant::Ghost);
    show_light_->set_size(kit::ButtonSize::Small);
    // The pressed state follows the module: sync_message() sets it from show_light() each time it
    // runs in the dark theme.
    show_light_->set_toggle(true);
    QObject::connect(show_light_, &QAbstractButton::clicked, show_light_,
                     [weak = module_.downgrade()] {
                         if (auto m = weak.upgrade())
                             m->update([](module::MailModule& mm, module::MailModule::Ctx& ctx) {
                                 // Only the module's choice is changed here. The button's icon and
                                 // label and the body's colours follow when sync() reads that
                                 // choice.
                                 mm.toggle_show_light(ctx);
                             });
                     });
    badges_ = new SenderBadgeRow;
    categories_ = new QWidget;
    categories_->setObjectName("reading-categories");
    // The layout is installed on the widget it is given, so no pointer is kept; sync_categories()
    // reaches it through categories_->layout(). The attachment strip works the same way.
    new kit::FlowLayout(categories_, 4, 4);
    // Hidden to agree with the empty shown_categories_, so a first message without categories
    // needs no work in sync_categories().
    categories_->hide();
    // Rendered empty once; each sync_message() then refills this same widget through apply(), so
    // the header keeps its place in the column.
    header_ = ostrel_ui::message_header::MessageHeader{}.render();
    header_->setObjectName("reading-header");
    top_column->addWidget(header_);
    notices_ = new QWidget;
    notices_->setObjectName("reading-notices");
    notice_column_ = new QVBoxLayout(notices_);
    notice_column_->setContentsMargins(0, 0, 0, 0);
    notice_column_->setSpacing(8);
    top_column->addWidget(notices_);
    attachments_ = new QWidget;
    attachments_->setObjectName("reading-attachments");
    new kit::FlowLayout(attachments_, 8, 8);
    top_column->addWidget(attachments_);
    column->addWidget(top);
    body_slot_ = new QWidget;
    body_slot_->setObjectName("reading-body");
    auto* body_layout = new QVBoxLayout(body_slot_);
    body_layout->setContentsMargins(0, 0, 0, 0);
    using ostrel_ui::skeleton::SkeletonLine;
    const ostrel_ui::skeleton::Skeleton shape{{SkeletonLine::text(0.9f), SkeletonLine::text(0.75f),
                                               SkeletonLine::text(0.85f), SkeletonLine::gap(),
                                               SkeletonLine::text(0.6f), SkeletonLine::text(0.8f),
                                               SkeletonLine::text(0.4f)},
                                              ui_kit::ElementId("body-skeleton"),
                                              true};
    auto* skeleton_box = new QWidget;
    skeleton_box->setObjectName("skeleton-in");
    auto* skeleton_layout = new QVBoxLayout(skeleton_box);
    skeleton_layout->setContentsMargins(16, 16, 16, 16);
    QWidget* skeleton = shape.render();
    skeleton->setMaximumWidth(720);
    skeleton_layout->addWidget(skeleton);
    skeleton_layout->addStretch(1);
    skeleton_ = skeleton_box;
    body_layout->addWidget(skeleton_);
    // The skeleton and the offline hint share the body slot with the HTML view. All start out of
    // sight, and sync_body() decides which one shows.
    skeleton_->hide();
    offline_ = new QWidget;
    offline_->setObjectName("offline-in");
    auto* offline_column = new QVBoxLayout(offline_);
    offline_column->setSpacing(12);
    offline_column->addStretch(1);
    auto* cloud = new kit::Icon;
    cloud->set_path(ostrel_ui::icons::path(AppIcon::CloudOff));
    cloud->set_icon_size(32);
    cloud->set_color_name("muted.foreground");
    offline_column->addWidget(cloud, 0, Qt::AlignHCenter);
    auto* offline_text = new TextLine(13, 400, "muted.foreground", TextLine::Mode::Wrap);
    offline_text->setObjectName("offline-text");
    offline_text->set_text(QString::fromStdString(ostrel_i18n::tr("mail-reading-body-offline")));
    offline_column->addWidget(offline_text, 0, Qt::AlignHCenter);
    offline_column->addStretch(1);
    body_layout->addWidget(offline_);
    offline_->hide();
    // Only the body slot stretches, so it gets the height that header, notices and attachments
    // leave.
    column->addWidget(body_slot_, 1);
    stack_->addWidget(message_);
    stack_->setCurrentWidget(placeholder_);
}

// Fills the one placeholder page for both the empty and the several-selected face. The message
// page is not cleared: its widgets, and the pane's record of what they show, stay as they were for
// the next message.
void ReadingPane::show_placeholder(AppIcon icon, const std::string& title,
                                   const std::string& hint) {
    placeholder_icon_->set_path(ostrel_ui::icons::path(icon));
    placeholder_title_->set_text(QString::fromStdString(title));
    placeholder_hint_->set_text(QString::fromStdString(hint));
    // An empty hint is hidden rather than left blank, so it takes no line below the title and the
    // group stays centred.
    placeholder_hint_->setVisible(!hint.empty());
    stack_->setCurrentWidget(placeholder_);
}

// Brings the whole pane in line with the module and may be called again at any time, as each part
// compares with what it already shows or simply sets its values anew. The two placeholder faces
// return early and leave the message page untouched.
void ReadingPane::sync(const module::MailModule& m) {
    // The message's Tab stop, before its body.
    if (const QString name = QString::fromStdString(ostrel_i18n::tr("mail-panes-reading"));
        message_->accessibleName() != name)
        message_->setAccessibleName(name);
    // Counted once, so the choice of face and the number in the several-selected text agree.
    const std::size_t selected = m.message_list().read().selected_rows().size();
    face_ = reading_face(m, selected);
    switch (face_) {
    case Face::Empty:
        show_placeholder(AppIcon::MailOpened, ostrel_i18n::tr("mail-reading-empty"), "");
        return;
    case Face::Several:
        show_placeholder(AppIcon::Layers,
                         ostrel_i18n::tr_args("mail-reading-several-selected",
                                              {{"count", texts::count_arg(selected)}}),
                         ostrel_i18n::tr("mail-reading-several-hint"));
        return;
    case Face::Message:
        break;
    }
    // Both dereferences rest on reading_face() having just returned Message for this same module
    // state, so a matching row exists.
    for (const auto& row : *m.rows())
        if (row->id == *m.selected_message()) {
            sync_message(m, *row);
            break;
        }
    // Switched to only after the page is filled; done earlier, it could show the previous
    // message's content.
    stack_->setCurrentWidget(message_);
}

// Refills the message page for one row. The header is applied first, then the list of notices is
// put together and compared, then the attachments, then the body. The module must have a source,
// as it is dereferenced here without a test.
void ReadingPane::sync_message(const module::MailModule& m, const store::Message& message) {
    ostrel_ui::message_header::MessageHeader header;
    header.subject = message.subject;
    header.sender_name = name_or_address(message.from);
    header.sender_address = message.from.email;
    header.date = list::format_date_time(m.display(), message.date);
    if (!message.to.empty())
        header.recipients.push_back(
            {ostrel_i18n::tr("mail-reading-header-to"), recipients_text(message.to)});
    if (!message.cc.empty())
        header.recipients.push_back(
            {ostrel_i18n::tr("mail-reading-header-cc"), recipients_text(message.cc)});
    // The host supplies the function that opens a response. Without it the buttons stay in place
    // but are disabled.
    const bool can_respond = bool(m.compose_starter().start_response);
    for (kit::Button* button : responses_) {
        button->setEnabled(can_respond);
        // Needed on each run, also for a disabled button, because the header deletes widgets it is
        // no longer handed and responses_ would still point to them.
        header.actions.push_back(button);
    }
    const bool dark =
        ui_kit::App::current().theme_mode().read().effective() == ui_kit::Appearance::Dark;
    // Icon and wording name what a click will do, not what is shown now: while the light colours
    // are on, the button has the moon and offers the dark ones. In the light theme the button is
    // hidden, so its old wording can stay.
    if (dark) {
        const bool light = m.show_light();
        show_light_->set_icon(ostrel_ui::icons::path(light ? AppIcon::Moon : AppIcon::Sun), 16);
        show_light_->set_label(
            ostrel_i18n::tr(light ? "mail-reading-show-dark" : "mail-reading-show-light"));
        show_light_->set_tooltip(
            ostrel_i18n::tr(light ? "mail-reading-show-dark-tip" : "mail-reading-show-light-tip"));
        show_light_->set_selected(light);
    }
    // Handed over in both themes, hidden in the light one: a widget the header is no longer
    // handed is deleted, and the pane would keep a dangling button for the next dark theme.
    header.actions.push_back(show_light_);
    // The body may still be missing here. The state is then worked out from the message and folder
    // alone and again on a later sync.
    const ReadingState state =
        reading_state(message, m.shown_body(), folder_role(*m.source(), message.folder));
    const sender_warning::CheckResult& check = m.check_sender(message);
    badges_->apply(state, check, m.display().mark_external);
    sync_categories(m, message);
    header.badges.push_back(categories_);
    header.badges.push_back(badges_);
    header_->apply(header);
    // Set after apply(), so that placing the button in the header cannot undo the choice of
    // whether it is visible.
    show_light_->setVisible(dark);

    // In the order the pane shows them: the sender warning, importance, delivery, the host's
    // notice, the receipt request, blocked pictures, then the notices about the body itself.
    const std::vector<PaneNotice> body_notices = message_notices(state, m.shown_body());
    std::vector<PaneNotice> notices;
    if (check.finding)
        notices.push_back(
            {"notice-sender",
             sender_warning::warning_notice(*check.finding, message.from.email).message, true,
             std::nullopt});
    // Checked apart from the finding above, so a message can carry both notices: one for the
    // sender check and one for a display name that shows a different address than the real one.
    if (message.from.name)
        if (const auto shown = sender_warning::foreign_address_in_name(*message.from.name,
                                                                       message.from.email))
            notices.push_back(
                {"notice-sender-name-address",
                 ostrel_i18n::tr_args("mail-reading-sender-warning-name-address",
                                      {{"shown", *shown},
                                       {"address", std::string(ostrel_core::text::trim(
                                                       message.from.email))}}),
                 true, std::nullopt});
    // One iterator walks body_notices in two stages: importance is taken here, ahead of the
    // delivery row, and the loop further down goes on with the rest. This works because
    // message_notices() puts importance first; without one, nothing is consumed here.
    auto next = body_notices.begin();
    if (next != body_notices.end() && next->id == "importance")
        notices.push_back(*next++);
    if (std::optional<PaneNotice> delivery = delivery_row(m, message.id))
        notices.push_back(std::move(*delivery));
    // The module holds a single host notice at a time, which may belong to another message, hence
    // the comparison of ids.
    if (m.app_notice() && m.app_notice()->message == message.id)
        notices.push_back({"notice-app", m.app_notice()->text, false, std::nullopt});
    // An answered or dismissed request stays away because the module remembers it per message and
    // kind of notice.
    if (state.offer_receipt == 1 &&
        !m.notice_handled(message.id, module::MailModule::kReceiptNotice))
        notices.push_back(
            {"notice-receipt", reading::receipt_notice_text(m.shown_body()), false, std::nullopt});
    // The two picture notices exclude each other. A dismissed blocked notice does not lead to the
    // other one either, since pictures_over_limit() gives 0 while remote pictures are not allowed.
    if (pictures_blocked(m, message.id))
        notices.push_back(
            {"notice-images", ostrel_i18n::tr("mail-reading-images-blocked"), false, std::nullopt});
    else if (const std::uint64_t left = pictures_over_limit(m); left > 0)
        notices.push_back(
            {"notice-images-limit",
             ostrel_i18n::tr_args(
                 "mail-reading-images-over-limit",
                 {{"count", texts::count_arg(left)},
                  {"limit", texts::count_arg(html_view::view::max_remote_pictures)}}),
             false, std::nullopt});
    // True when this message's HTML was given up for plain text. It needs a shown body, so the
    // failure is not announced while the body is still loading.
    const bool fallback = m.shown_body() && m.plain_fallback_id() == message.id;
    for (; next != body_notices.end(); ++next) {
        // The size warning goes once it no longer applies: either the failed-HTML notice below
        // takes its place, or the user chose to show the large body.
        if (next->id == "notice-too-large" && (fallback || m.shown_anyway_id() == message.id))
            continue;
        notices.push_back(*next);
    }
    if (fallback)
        notices.push_back({"notice-html-failed", ostrel_i18n::tr("mail-reading-html-failed"), true,
                           std::nullopt});
    // The callback is optional, so it is tested before it is asked about this message.
    if (m.compose_starter().popped_out && m.compose_starter().popped_out(message.id))
        notices.push_back({"popped-out", ostrel_i18n::tr("mail-reading-popped-out-hint"), false,
                           AppIcon::ExternalLink});
    if (notices != shown_notices_) {
        // A layout item does not own its widget, so both are deleted. Deleting only the item would
        // leave the old notice visible, still a child of notices_.
        while (QLayoutItem* item = notice_column_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const PaneNotice& n : notices) {
            // Shown after it is placed: a widget shown without a parent becomes a window of its
            // own, and its reparenting hides it again.
            QWidget* widget = notice_widget(n, message, check);
            notice_column_->addWidget(widget);
            widget->show();
        }
        shown_notices_ = std::move(notices);
    }
    // Reads the member, because the local list has been moved from when the notices were rebuilt.
    notices_->setVisible(!shown_notices_.empty());

    // The strip reads the whole HTML: once per shown body.
    const std::pair<std::string, bool> body_key{message.id.str(), m.shown_body().has_value()};
    if (body_key != attachments_of_ || chips_policy_ != m.attachment_policy()) {
        attachments_of_ = body_key;
        chips_policy_ = m.attachment_policy();
        std::vector<store::Attachment> attachments =
            m.shown_body() ? listed_attachments(*m.shown_body()) : std::vector<store::Attachment>{};
        while (QLayoutItem* item = attachments_->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (QWidget* chip : render_attachment_area(module_, message.id, attachments)) {
            attachments_->layout()->addWidget(chip);
            chip->show();
        }
        attachments_->setVisible(!attachments.empty());
    }
    sync_body(m);
}

// Chooses the widget by the notice's id, and the order of the tests matters. Delivery and
// popped-out notices have a row icon too, so they must be caught before the plain-row test or they
// would lose their buttons.
QWidget* ReadingPane::notice_widget(const PaneNotice& n, const store::Message& message,
                                    const sender_warning::CheckResult& check) const {
    // The finding is dereferenced untested: sync_message() adds this id only when the check has
    // one, and passes the same check on.
    if (n.id == "notice-sender")
        return sender_warning::render_warning_notice(*check.finding, message.from.email);
    if (n.id == "delivery")
        return delivery_widget(n, message.id);
    if (n.id == "popped-out")
        return popped_out_row(n, message.id);
    if (n.row_icon)
        return plain_row(n);
    if (n.id == "notice-images")
        return images_notice(message).render();
    if (n.id == "notice-receipt")
        return receipt_notice(message.id);
    if (n.id == "notice-app")
        return app_notice(module_.read());
    if (n.id == "notice-too-large")
        return too_large_notice();
    // What is left needs no action, such as the truncated, encoding or picture-limit notices, so a
    // bare bar is enough.
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId(n.id), n.text,
                                         n.warning ? ostrel_ui::notice_bar::NoticeKind::Warning
                                                   : ostrel_ui::notice_bar::NoticeKind::Info);
    if (n.id == "notice-encrypted")
        bar.with_icon(AppIcon::Lock);
    QWidget* widget = bar.render();
    widget->setObjectName(QString::fromStdString(n.id));
    return widget;
}

// Turns the message's send state into a notice, or gives nothing for a message without one. The
// warning flag and the icon do double duty: delivery_widget() reads them to decide which buttons
// belong in the row.
std::optional<PaneNotice> ReadingPane::delivery_row(const module::MailModule& m,
                                                    const store::MessageId& id) const {
    const std::optional<store::SendState> state = m.source()->send_state(id);
    if (!state)
        return std::nullopt;
    return std::visit(
        [&](const auto& s) -> PaneNotice {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, store::send_state::Sending>) {
                return {"delivery", ostrel_i18n::tr("mail-delivery-sending"), false, AppIcon::Send};
            } else if constexpr (std::is_same_v<S, store::send_state::Failed>) {
                return {"delivery",
                        texts::delivery_failed_text(source::error_text(s.error)),
                        true, AppIcon::Warning};
            } else {
                // Takes each state other than Sending and Failed and needs its member `at`. A new
                // state without that member would fail to compile here and has to get a branch of
                // its own.
                return {"delivery",
                        texts::delivery_scheduled_text(
                            list::format_relative_date_time(m.display(), s.at)),
                        false, AppIcon::ClockShare};
            }
        },
        *state);
}

// Tells the states apart by the notice alone: a warning gets retry and edit, the ClockShare icon
// gets cancel, and a message being sent gets no button. Changing that icon in delivery_row()
// without changing it here would drop the cancel button.
QWidget* ReadingPane::delivery_widget(const PaneNotice& notice, const store::MessageId& id) const {
    QWidget* row = plain_row(notice);
    const auto weak = module_.downgrade();
    // Generic in its last parameter because each step below is a lambda of its own type. The click
    // handler copies the step and the id, as both must outlive this call.
    const auto add = [&](const char* element, const char* label, const char* tip, auto step) {
        auto* button = new kit::Button;
        button->setObjectName(element);
        button->set_label(ostrel_i18n::tr(label));
        // A null tip means no tooltip; it must not reach the translation lookup.
        if (tip != nullptr)
            button->set_tooltip(ostrel_i18n::tr(tip));
        button->set_variant(kit::ButtonVariant::Ghost);
        button->set_size(kit::ButtonSize::Small);
        QObject::connect(button, &QAbstractButton::clicked, button, [weak, id, step, button] {
            auto m = weak.upgrade();
            if (!m)
                return;
            const auto window = kit::WindowHandle::of(button);
            m->update([&](module::MailModule& mm, module::MailModule::Ctx& ctx) {
                step(mm, id, window, ctx);
            });
        });
        row->layout()->addWidget(button);
    };
    if (notice.warning) {
        add("delivery-retry", "mail-delivery-retry", nullptr,
            [](module::MailModule& m, const store::MessageId& i, const kit::WindowHandle& w,
               module::MailModule::Ctx& c) { m.retry_delivery(i, w, c); });
        add("delivery-edit", "mail-delivery-edit", nullptr,
            [](module::MailModule& m, const store::MessageId& i, const kit::WindowHandle& w,
               module::MailModule::Ctx& c) { m.edit_failed_delivery(i, w, c); });
    } else if (notice.row_icon == AppIcon::ClockShare) {
        add("delivery-cancel", "mail-delivery-cancel", "mail-delivery-cancel-tip",
            [](module::MailModule& m, const store::MessageId& i, const kit::WindowHandle& w,
               module::MailModule::Ctx& c) { m.cancel_delivery(i, w, c); });
    }
    return row;
}

// A plain row with a button that brings the separate compose window for this message to the front.
// The id is copied into the click handler, as the message may change before the click.
QWidget* ReadingPane::popped_out_row(const PaneNotice& notice, const store::MessageId& id) const {
    QWidget* row = plain_row(notice);
    auto* button = new kit::Button;
    button->setObjectName("show-compose-window");
    button->set_label(ostrel_i18n::tr("mail-reading-show-window"));
    button->set_variant(kit::ButtonVariant::Ghost);
    button->set_size(kit::ButtonSize::Small);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [weak = module_.downgrade(), id, button] {
                         const auto m = weak.upgrade();
                         if (!m)
                             return;
                         // Looked up at click time and tested, as the host need not supply it. The
                         // upgraded handle m keeps the module alive while this reference into it
                         // is used.
                         const auto& bring = m->read().compose_starter().focus_open_response;
                         if (bring)
                             (void)bring(id, kit::WindowHandle::of(button));
                     });
    row->layout()->addWidget(button);
    return row;
}

// Rebuilds the category chips in the header when they changed. It runs before the header is
// applied, so the widget handed over already has its content.
void ReadingPane::sync_categories(const module::MailModule& m, const store::Message& message) {
    // Without a list of defined categories an empty span is passed, so the lookup below needs no
    // case of its own for null.
    const std::span<const categories::Category> defined =
        m.display().categories ? std::span<const categories::Category>(*m.display().categories)
                               : std::span<const categories::Category>();
    std::vector<categories::CategoryChip> chips =
        categories::category_chips(defined, message.categories);
    // isVisibleTo() asks whether the widget would show if its parent did. Plain isVisible() is
    // false whenever the placeholder page is in front, and would force a rebuild for unchanged
    // chips.
    if (chips == shown_categories_ && categories_->isVisibleTo(categories_->parentWidget()) ==
                                          !chips.empty())
        return;
    while (QLayoutItem* item = categories_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const categories::CategoryChip& chip : chips) {
        auto* tag = new kit::Tag;
        tag->setObjectName("reading-category");
        // The message list's chip text, so that a category looks alike in the list and here.
        tag->setFont(ostrel_ui::message_list::chip_font(tag->font()));
        tag->row()->addWidget(new CategoryDot(categories::swatch_color(chip.colour)));
        tag->set_text(QString::fromStdString(chip.label));
        tag->setAccessibleName(QString::fromStdString(chip.label));
        categories_->layout()->addWidget(tag);
        tag->show();
    }
    categories_->setVisible(!chips.empty());
    shown_categories_ = std::move(chips);
}

// Tells how many remote pictures are left out because the view loads only a limited number. If the
// limit were 100, a message with 120 would give 20, and one with exactly 100 would give 0. Without
// a body or view, or while remote pictures are not allowed, it is 0.
std::uint64_t ReadingPane::pictures_over_limit(const module::MailModule& m) const {
    if (!m.shown_body() || !m.html_view())
        return 0;
    const auto& view = m.html_view()->read();
    const std::uint64_t listed = view.remote_image_count();
    return view.remote_images_allowed() && listed > html_view::view::max_remote_pictures
               ? listed - html_view::view::max_remote_pictures
               : 0;
}

// True while the view holds back at least one remote picture and the user has not dismissed the
// notice. Dismissing hides only the notice; the pictures stay blocked.
bool ReadingPane::pictures_blocked(const module::MailModule& m, const store::MessageId& id) const {
    if (!m.shown_body() || !m.html_view())
        return false;
    const auto& view = m.html_view()->read();
    return !view.remote_images_allowed() && view.remote_image_count() > 0 &&
           !m.notice_handled(id, module::MailModule::kPicturesNotice);
}

// Returns the bar unrendered, and notice_widget() renders it. Its actions are to show the pictures
// now, to show them always for this sender, and to dismiss the notice.
ostrel_ui::notice_bar::NoticeBar ReadingPane::images_notice(const store::Message& message) const {
    using ostrel_ui::notice_bar::NoticeAction;
    const auto weak = module_.downgrade();
    // Wraps a step on the module in a callable without arguments, as the bar's actions and its
    // dismiss button take it. The step is copied in, and the module is looked up only at the
    // click.
    const auto in_module = [weak](auto fn) {
        return [weak, fn] {
            if (auto m = weak.upgrade())
                m->update(
                    [&](module::MailModule& mm, module::MailModule::Ctx& ctx) { fn(mm, ctx); });
        };
    };
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId("notice-images"),
                                         ostrel_i18n::tr("mail-reading-images-blocked"));
    bar.with_icon(AppIcon::ImageOff);
    bar.child(NoticeAction{ui_kit::ElementId("images-show"),
                           ostrel_i18n::tr("mail-reading-images-show"),
                           in_module([](module::MailModule& m, module::MailModule::Ctx& ctx) {
                               m.show_remote_pictures(ctx);
                           }),
                           std::nullopt, ostrel_i18n::tr("mail-reading-images-show-tip")});
    // A trusted sender's pictures load only once the server verified the sender: for anyone else
    // the choice would be kept and never used.
    const module::MailModule& shown = module_.read();
    // Worked out again because notice_widget() is handed the message and the sender check, but not
    // the state.
    const ReadingState state =
        reading_state(message, shown.shown_body(), folder_role(*shown.source(), message.folder));
    if (state.auth == 1)
        bar.child(NoticeAction{ui_kit::ElementId("images-always"),
                               ostrel_i18n::tr("mail-reading-images-always"),
                               in_module([address = message.from.email](
                                             module::MailModule& m, module::MailModule::Ctx& ctx) {
                                   // Uses the address copied when the bar was built, since the
                                   // reference to the message cannot be relied on by the time of
                                   // the click.
                                   m.trust_picture_sender(address, ctx);
                               }),
                               std::nullopt, ostrel_i18n::tr("mail-reading-images-always-tip")});
    bar.with_dismiss(
        ostrel_i18n::tr("mail-reading-notice-dismiss"),
        in_module([id = message.id](module::MailModule& m, module::MailModule::Ctx& ctx) {
            // Must be the same kind of notice that pictures_blocked() asks about, or dismissing
            // would have no effect on it.
            m.dismiss_notice(id, module::MailModule::kPicturesNotice, ctx);
        }));
    return bar;
}

// Both answers run through one handler: declining also calls send_read_receipt(), with false, so
// the module learns of either choice.
QWidget* ReadingPane::receipt_notice(const store::MessageId& id) const {
    using ostrel_ui::notice_bar::NoticeAction;
    const auto answer = [weak = module_.downgrade(), id, this](bool send) {
        return [weak, id, send, this] {
            auto m = weak.upgrade();
            if (!m)
                return;
            // The window is found from the pane, because the action is a plain callable and is not
            // told which button was clicked.
            const auto window = kit::WindowHandle::of(this);
            m->update([&](module::MailModule& mm, module::MailModule::Ctx& ctx) {
                (void)mm.send_read_receipt(id, send, window, ctx);
            });
        };
    };
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId("notice-receipt"),
                                         reading::receipt_notice_text(module_.read().shown_body()));
    bar.with_icon(AppIcon::MailCheck);
    bar.child(NoticeAction{ui_kit::ElementId("receipt-send"),
                           ostrel_i18n::tr("mail-reading-receipt-send"), answer(true), std::nullopt,
                           std::string()});
    bar.child(NoticeAction{ui_kit::ElementId("receipt-decline"),
                           ostrel_i18n::tr("mail-reading-receipt-decline"), answer(false),
                           std::nullopt, std::string()});
    QWidget* widget = bar.render();
    widget->setObjectName("notice-receipt");
    return widget;
}

// Shows the host's notice with its own icon and actions. It may be called only while the module
// has such a notice; sync_message() adds the "notice-app" id under that condition.
QWidget* ReadingPane::app_notice(const module::MailModule& m) const {
    using ostrel_ui::notice_bar::NoticeAction;
    const module::AppNotice& notice = *m.app_notice();
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId("notice-app"), notice.text);
    if (notice.icon)
        bar.with_icon(*notice.icon);
    for (std::size_t i = 0; i < notice.actions.size(); ++i) {
        const module::AppNoticeAction& action = notice.actions[i];
        // Numbered by position, "app-bar-action-0" and so on, so two actions with the same label
        // still have different ids.
        bar.child(NoticeAction{ui_kit::ElementId("app-bar-action-" + std::to_string(i)),
                               action.label,
                               [run = action.run, this] {
                                   // Two tests, since run points to a callable and either may be
                                   // empty. It was copied into the action, so the host can replace
                                   // its notice without affecting this one.
                                   if (run && *run)
                                       (*run)(kit::WindowHandle::of(this));
                               },
                               std::nullopt, std::string()});
    }
    QWidget* widget = bar.render();
    widget->setObjectName("notice-app");
    return widget;
}

// Warns about an oversized body and offers to show it anyway. Once the module's shown_anyway_id()
// names this message, sync_message() leaves the notice out.
QWidget* ReadingPane::too_large_notice() const {
    using ostrel_ui::notice_bar::NoticeAction;
    ostrel_ui::notice_bar::NoticeBar bar(ui_kit::ElementId("notice-too-large"),
                                         ostrel_i18n::tr("mail-reading-too-large"),
                                         ostrel_ui::notice_bar::NoticeKind::Warning);
    bar.child(NoticeAction{
        ui_kit::ElementId("too-large-show"), ostrel_i18n::tr("mail-reading-too-large-show"),
        [weak = module_.downgrade()] {
            if (auto m = weak.upgrade())
                m->update([](module::MailModule& mm, module::MailModule::Ctx& ctx) {
                    mm.show_large_anyway(ctx);
                });
        },
        std::nullopt, std::string()});
    QWidget* widget = bar.render();
    widget->setObjectName("notice-too-large");
    return widget;
}

// Shows one of three things in the body slot: the HTML view, the loading skeleton or the offline
// hint. For a short wait it shows none of them.
void ReadingPane::sync_body(const module::MailModule& m) {
    // The view widget is created on the first sync where the module has an HTML view, and then
    // kept. Later messages reuse it, so it is only hidden and shown from here on.
    if (!body_ && m.html_view()) {
        body_ = new html_view::view::HtmlViewWidget(*m.html_view(), body_slot_);
        body_->setObjectName("reading-body-view");
        body_slot_->layout()->addWidget(body_);
        // The view asks for the pictures its document names once it has laid it out.
        // It also tells how many remote pictures it holds back, which the pictures notice shows.
        // Pointer moves and scrolling notify too, so the pane is drawn again only then.
        body_changed_ = ui_kit::observe(*m.html_view(), [this, weak = module_.downgrade()] {
            auto module = weak.upgrade();
            if (!module)
                return;
            const module::MailModule& mm = module->read();
            mm.supply_inline_images();
            const auto& view = mm.html_view()->read();
            const std::pair held{view.remote_image_count(), view.remote_images_allowed()};
            // The new pair is stored before sync() runs. A notification that arrives during that
            // sync with the same values then stops here instead of starting another round. When 3
            // held pictures become allowed, (3, false) turns into (3, true) and the pane syncs
            // once.
            if (held != pictures_seen_) {
                pictures_seen_ = held;
                sync(mm);
            }
        });
    }
    m.supply_inline_images();
    // The pane's focus target: the body once one is shown, else the pane itself.
    if (!body_ || !m.shown_body()) {
        m.body_focus().track(message_);
        if (body_)
            body_->setVisible(false);
        // Nothing at first: a body that comes quickly never flashes the skeleton.
        const bool offline =
            std::holds_alternative<store::link_state::Offline>(m.source()->link_state());
        // The link state only matters once loading is slow, and the two conditions exclude each
        // other, so the skeleton and the offline hint never show together.
        skeleton_->setVisible(m.slow_load() && !offline);
        offline_->setVisible(m.slow_load() && offline);
        return;
    }
    skeleton_->hide();
    offline_->hide();
    body_->setVisible(true);
    // Moves the focus target from the page to the view, now that the view is visible.
    m.body_focus().track(body_);
    const html_view::view::HtmlColors colors = body_colors(m.show_light());
    // Compared first, so that a repeated sync does not push unchanged colours into the view. A
    // theme change or the light switch gives a different set and gets through.
    if (m.html_view()->read().colors() != colors)
        m.html_view()->update(
            [&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& ctx) {
                view.set_colors(ctx, colors);
            });
}

} // namespace ostrel_mail_ui::reading
