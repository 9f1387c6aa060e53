/*
 * Builds and keeps up to date the widgets of one message being written, either inline in the mail
 * view or in a window of its own. `ComposeView` sets up a fixed column once, and its `sync` then
 * reads the session and pours fresh header, ribbon, notice and attachment values into it. Widgets
 * are created at first need and reused afterwards, so focus and typed text outlast a sync. Control
 * runs the other way through callbacks that hold the session weakly: they either change it in an
 * update or emit a `ComposeEvent` for the module. The rest moves the keyboard focus, with Tab
 * inside the text fields or the commands and region keys between them.
 */
#include "ostrel_mail_ui/compose_view.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_ribbon.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_widgets.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <rich_text/editor_scroll.hpp>
#include <rich_text/editor_view.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <utility>

namespace ostrel_mail_ui::session {

namespace kit = ui_kit::widgets;
namespace nb = ostrel_ui::notice_bar;
namespace ch = ostrel_ui::compose_header;
namespace rf = ostrel_ui::recipient_field;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::text_line::TextLine;
using Ctx = ui_kit::UpdateContext<ComposeSession>;

namespace {

// Rounds the scaled length to the nearest pixel: 4.4 gives 4 and 4.6 gives 5. The cast cuts off
// the fraction, so this holds for lengths of zero or more only.
int px(double px16) {
    return int(kit::Metrics::scaled(px16) + 0.5);
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs `fn` in an update of the session when it still exists.
template <class F> void with_session(const ui_kit::Weak<ComposeSession>& weak, F&& fn) {
    // The callbacks of buttons and notices all come through here. They hold the session weakly, so
    // a widget that is still around does not keep a closed session alive, and a late click does
    // nothing.
    if (auto session = weak.upgrade())
        session->update([&](ComposeSession& s, Ctx& ctx) { fn(s, ctx); });
}

// The event is copied into the callback when the callback is made, so one that carries data, such
// as `SendAt` with its time, emits what was current at that render. Each call emits a copy, so the
// callback can run more than once.
template <class E> std::function<void()> emitter(ui_kit::Weak<ComposeSession> weak, E event) {
    return [weak = std::move(weak), event = std::move(event)] {
        with_session(weak, [&](ComposeSession&, Ctx& ctx) { ctx.emit(ComposeEvent{event}); });
    };
}

// A 1 px line in the theme's border colour above (and below, when asked) the content.
class BorderBox final : public QWidget {
public:
    // The colour is looked up at each paint, so a change of theme needs no more than a repaint.
    BorderBox(bool bottom, QWidget* parent = nullptr) : QWidget(parent), bottom_(bottom) {
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    // The lines are painted inside the widget, on its first and last pixel row. Whoever fills the
    // box must leave those rows free through the layout's margins, or the content covers the
    // lines.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ui_kit::Rgba c = ui_kit::App::current().theme().color("border");
        const QColor color(c.r, c.g, c.b, c.a);
        painter.fillRect(QRect(0, 0, width(), 1), color);
        if (bottom_)
            painter.fillRect(QRect(0, height() - 1, width(), 1), color);
    }

private:
    bool bottom_;
    ui_kit::Subscription theme_;
};

// Builds the icon and an empty text once and leaves the text widget in `controls`, where
// `sync_to_row` fills it and shows or hides the whole line.
QWidget* problem_line(HeaderControls& controls) {
    auto* line = new QWidget;
    line->setObjectName("compose-recipient-problem");
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(6);
    auto* icon = new kit::Icon;
    icon->set_path(ostrel_ui::icons::path(AppIcon::CircleAlert));
    icon->set_icon_size(16);
    icon->set_color_name("danger.background");
    layout->addWidget(icon, 0, Qt::AlignTop);
    controls.problem_text = new TextLine(13, 400, "danger.background", TextLine::Mode::Wrap);
    controls.problem_text->setObjectName("compose-recipient-problem-text");
    layout->addWidget(controls.problem_text, 1);
    return line;
}

// The To row: the field and the show-row buttons on one line, the problem below them.
void sync_to_row(const ComposeSession& s, const ui_kit::Weak<ComposeSession>& weak,
                 HeaderControls& controls) {
    // Built on the first call only; later calls change just the buttons and the problem line, so
    // the field keeps its focus and its chips while the session changes around it.
    if (!controls.to_row) {
        controls.to_row = new QWidget;
        controls.to_row->setObjectName("compose-to-row");
        auto* column = new QVBoxLayout(controls.to_row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* line = new QWidget;
        line->setObjectName("compose-to-line");
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        controls.to = new rf::RecipientField(s.to_field);
        controls.to->setObjectName("compose-to");
        row->addWidget(controls.to, 1);
        // The buttons stand level with the field's first line of chips.
        auto* buttons = new QWidget;
        buttons->setObjectName("compose-row-buttons");
        auto* buttons_row = new QHBoxLayout(buttons);
        buttons_row->setContentsMargins(0, px(4), 0, 0);
        buttons_row->setSpacing(2);
        row->addWidget(buttons, 0, Qt::AlignTop);
        column->addWidget(line);
        controls.problem = problem_line(controls);
        column->addWidget(controls.problem);
    }
    // The buttons' layout is not kept in `controls` but found by object name on each call. The
    // name set above and the one here must stay the same, since the result is used without a null
    // check.
    auto* row = static_cast<QHBoxLayout*>(
        controls.to_row->findChild<QWidget*>("compose-row-buttons")->layout());
    // Brings one button in line with its row: made when the row is hidden and no button exists,
    // deleted when the row is shown. The `QPointer` turns null by itself on deletion, so a row
    // hidden again later gets a new button.
    auto sync_button = [&](QPointer<kit::Button>& button, bool hidden, HiddenRow which) {
        if (hidden && !button) {
            button = show_row_button(which, [weak, which] {
                with_session(weak, [which](ComposeSession& session, Ctx& ctx) {
                    if (which == HiddenRow::Cc)
                        session.show_cc_row(ctx);
                    else
                        session.show_bcc_row(ctx);
                });
            });
            // Cc before Bcc, whichever came back first.
            row->insertWidget(which == HiddenRow::Cc ? 0 : row->count(), button);
        } else if (!hidden && button) {
            delete button.data();
        }
    };
    // A show button exists exactly while its row is hidden, so the two never offer the same thing
    // at once.
    sync_button(controls.show_cc, !s.show_cc, HiddenRow::Cc);
    sync_button(controls.show_bcc, !s.show_bcc, HiddenRow::Bcc);
    if (s.recipient_problem) {
        controls.problem_text->set_text(qs(recipient_problem_text(*s.recipient_problem)));
        controls.problem->show();
    } else {
        controls.problem->hide();
    }
}

struct OptionChip {
    AppIcon icon;
    std::string label;
};

// Normal importance gives no chip, and high and low exclude each other, so there are at most two:
// high importance with a read receipt gives the importance chip, then the receipt chip. An empty
// result means no options row.
std::vector<OptionChip> option_chips(const ComposeSession& s) {
    std::vector<OptionChip> chips;
    if (s.importance == kImportanceHigh)
        chips.push_back({AppIcon::CircleAlert, ostrel_i18n::tr("mail-compose-importance-high")});
    else if (s.importance == kImportanceLow)
        chips.push_back({AppIcon::ArrowDown, ostrel_i18n::tr("mail-compose-importance-low")});
    if (s.read_receipt)
        chips.push_back({AppIcon::MailCheck, ostrel_i18n::tr("mail-compose-receipt")});
    return chips;
}

} // namespace

// The returned header value is new on each call, but the field widgets in it come from `controls`
// and are made only when missing. A row that is not wanted is left out of the value and its widget
// stays in `controls` for the next time. The order of the pushes is the order of the rows.
ch::ComposeHeader render_recipient_rows(const ui_kit::Handle<ComposeSession>& session, Place place,
                                        HeaderControls& controls, QWidget*) {
    const ComposeSession& s = session.read();
    const ui_kit::Weak<ComposeSession> weak = session.downgrade();
    ch::ComposeHeader header;

    // Send is added in both places; the actions below it only inline.
    header.actions.push_back(
        {AppIcon::Send, ui_kit::ElementId("send"), ostrel_i18n::tr("mail-compose-send"),
         ostrel_i18n::tr("mail-compose-send-tip"), emitter(weak, event::Send{})});
    if (place == Place::Inline) {
        // The button emits `CloseRequested`, not `Discard`: the click itself throws nothing away,
        // and the module decides what follows.
        header.actions.push_back({AppIcon::Trash, ui_kit::ElementId("discard"),
                                  ostrel_i18n::tr("mail-compose-discard"), std::nullopt,
                                  emitter(weak, event::CloseRequested{})});
        header.actions.push_back({AppIcon::ExternalLink, ui_kit::ElementId("pop-out"),
                                  ostrel_i18n::tr("mail-compose-pop-out"),
                                  ostrel_i18n::tr("mail-compose-pop-out-tip"),
                                  emitter(weak, event::PopOut{})});
    }

    const SenderSelect& from = s.from.read();
    if (s.from_row_shown()) {
        if (!controls.from) {
            controls.from = new QComboBox;
            controls.from->setObjectName("compose-from");
            controls.from->setAccessibleName(qs(ostrel_i18n::tr("mail-compose-field-from")));
            // Qt emits `activated` only for a choice made by the user, never for
            // `setCurrentIndex`, so showing the session's selection below cannot come back as a
            // new choice. The select state is held weakly, as the box may outlive it.
            QObject::connect(controls.from.data(), &QComboBox::activated, controls.from.data(),
                             [select = s.from.downgrade()](int index) {
                                 if (auto state = select.upgrade())
                                     state->update([index](SenderSelect& f, SenderSelect::Ctx& c) {
                                         f.select(std::size_t(index), c);
                                     });
                             });
        }
        // Refilling the box passes through intermediate selections: `clear` drops the current one
        // and the first `addItem` selects its item. Blocking the signals keeps listeners from
        // seeing them.
        const QSignalBlocker block(controls.from.data());
        // The items are replaced only when the number of labels or one of the texts differs, so an
        // ordinary sync leaves the list alone. The count is compared first, which keeps the index
        // into `from.labels` in range.
        bool same = controls.from->count() == int(from.labels.size());
        for (int i = 0; same && i < controls.from->count(); ++i)
            same = controls.from->itemText(i) == qs(from.labels[std::size_t(i)]);
        if (!same) {
            controls.from->clear();
            for (const std::string& label : from.labels)
                controls.from->addItem(qs(label));
        }
        // In Qt an index of -1 means that no item is selected.
        controls.from->setCurrentIndex(from.selected ? int(*from.selected) : -1);
        header.fields.push_back({ostrel_i18n::tr("mail-compose-field-from"), controls.from});
    }

    // Has to run before the next line, because the first call is what creates `controls.to_row`.
    sync_to_row(s, weak, controls);
    header.fields.push_back({ostrel_i18n::tr("mail-compose-field-to"), controls.to_row});
    if (s.show_cc) {
        // The widget is only a view on `s.cc_field`: the recipients live in the session's state
        // and do not depend on when this widget is made.
        if (!controls.cc) {
            controls.cc = new rf::RecipientField(s.cc_field);
            controls.cc->setObjectName("compose-cc");
        }
        header.fields.push_back({ostrel_i18n::tr("mail-compose-field-cc"), controls.cc});
    }
    if (s.show_bcc) {
        if (!controls.bcc) {
            controls.bcc = new rf::RecipientField(s.bcc_field);
            controls.bcc->setObjectName("compose-bcc");
        }
        header.fields.push_back({ostrel_i18n::tr("mail-compose-field-bcc"), controls.bcc});
    }
    if (!controls.subject) {
        controls.subject = new kit::TextInput(s.subject);
        controls.subject->setObjectName("compose-subject");
        controls.subject->setAccessibleName(qs(ostrel_i18n::tr("mail-compose-field-subject")));
    }
    header.fields.push_back({ostrel_i18n::tr("mail-compose-field-subject"), controls.subject});

    const std::vector<OptionChip> chips = option_chips(s);
    std::vector<std::string> labels;
    for (const OptionChip& chip : chips)
        labels.push_back(chip.label);
    if (!chips.empty()) {
        // The badges have no way to change here, so the row is built anew when the labels differ
        // from those last shown: with high importance, turning the receipt off shortens the list
        // from two labels to one. The labels are translated texts, so a change of language also
        // counts as a difference. With equal labels the old row is used again.
        if (!controls.options || controls.shown_options != labels) {
            if (controls.options)
                delete controls.options.data();
            controls.options = new QWidget;
            controls.options->setObjectName("compose-options");
            auto* row = new QHBoxLayout(controls.options);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            for (const OptionChip& chip : chips)
                row->addWidget(new OptionBadge(chip.icon, chip.label));
            row->addStretch(1);
            controls.shown_options = labels;
        }
        header.fields.push_back({ostrel_i18n::tr("mail-compose-field-options"), controls.options});
    }
    return header;
}

std::optional<nb::NoticeBar> render_offer(const ui_kit::Handle<ComposeSession>& session) {
    const ComposeSession& s = session.read();
    if (!s.offer)
        return std::nullopt;
    // Every file on a line of its own, so that the bar shows them all.
    std::string files;
    // The line break goes in front of each path, so files a and b give a break, a, another break,
    // b. The first path thus starts on a new line below the words that precede the placeholder.
    for (const std::filesystem::path& path : s.offer->files) {
        files += '\n';
        // Bytes that are not UTF-8 show as replacement characters.
        files +=
            QString::fromUtf8(path.native().data(), qsizetype(path.native().size())).toStdString();
    }
    nb::NoticeBar bar(ui_kit::ElementId("compose-offer"),
                      ostrel_i18n::tr_args("mail-compose-offer", {{"files", files}}));
    bar.with_icon(AppIcon::Paperclip);
    const ui_kit::Weak<ComposeSession> weak = session.downgrade();
    // Makes the callback of either button. Both answers go to `accept_external_request`, so the
    // session hears of a refusal as well as of a consent.
    auto answer = [weak](bool accept) {
        return [weak, accept] {
            with_session(weak, [accept](ComposeSession& s, Ctx& ctx) {
                s.accept_external_request(accept, ctx);
            });
        };
    };
    bar.child({ui_kit::ElementId("compose-offer-accept"),
               ostrel_i18n::tr("mail-compose-offer-accept"),
               answer(true),
               std::nullopt,
               {}});
    bar.child({ui_kit::ElementId("compose-offer-ignore"),
               ostrel_i18n::tr("mail-compose-offer-ignore"),
               answer(false),
               std::nullopt,
               {}});
    return bar;
}

// The bar gets no buttons here: it stays for as long as the session holds a warning text, and
// `set_reply_warning` is the way to take it away.
std::optional<nb::NoticeBar> render_reply_warning(const ui_kit::Handle<ComposeSession>& session) {
    const ComposeSession& s = session.read();
    if (!s.reply_warning)
        return std::nullopt;
    return nb::NoticeBar(ui_kit::ElementId("compose-reply-external"), *s.reply_warning,
                         nb::NoticeKind::Warning);
}

std::optional<nb::NoticeBar> after_hours_notice(const ui_kit::Handle<ComposeSession>& session,
                                                QWidget*) {
    const ComposeSession& s = session.read();
    // Tested first, so that after a dismissal the send-later provider is not asked again at each
    // sync.
    if (s.after_hours_dismissed)
        return std::nullopt;
    const std::optional<SendLaterInfo> info = s.send_later_info();
    // Two cases end without a notice: no information for the sender account, or information
    // without a text, which means it is within the working time.
    if (!info || !info->after_hours_text)
        return std::nullopt;
    nb::NoticeBar bar(ui_kit::ElementId("compose-after-hours"), *info->after_hours_text);
    bar.with_icon(AppIcon::ClockShare);
    const ui_kit::Weak<ComposeSession> weak = session.downgrade();
    // The proposed time is fixed in the callback at this render, so the click sends at the time
    // that belongs to the text shown. A later render brings a new text and a new callback
    // together.
    bar.child({ui_kit::ElementId("compose-after-hours-accept"),
               ostrel_i18n::tr("mail-compose-after-hours-accept"),
               emitter(weak, event::SendAt{info->proposed}),
               std::nullopt,
               {}});
    bar.child({ui_kit::ElementId("compose-after-hours-dismiss"),
               ostrel_i18n::tr("mail-compose-after-hours-dismiss"),
               [weak] {
                   with_session(weak,
                                [](ComposeSession& s, Ctx& ctx) { s.dismiss_after_hours(ctx); });
               },
               std::nullopt,
               {}});
    return bar;
}

ostrel_ui::ribbon::Ribbon compose_ribbon_value(const ui_kit::Handle<ComposeSession>& session,
                                               Place place, QWidget* window) {
    // The place goes into the ribbon's id and, further down, into the prefix of the command ids,
    // so an inline ribbon and a window's ribbon do not share ids.
    const bool inline_ = place == Place::Inline;
    ostrel_ui::ribbon::Ribbon ribbon(
        ui_kit::ElementId(inline_ ? "compose-inline" : "compose-window"));
    ribbon.with_compact().with_more_label(more_commands_label());
    if (!inline_) {
        // Inline, the header's actions send and discard; a window has them first in its ribbon.
        const ui_kit::Weak<ComposeSession> weak = session.downgrade();
        // Fits a callback without arguments to the ribbon's click signature, which passes a widget
        // that is not needed here.
        auto click = [](std::function<void()> fn) {
            return [fn = std::move(fn)](QWidget*) { fn(); };
        };
        ostrel_ui::ribbon::RibbonCommand send(ui_kit::ElementId("window-send"), AppIcon::Send,
                                              ostrel_i18n::tr("mail-compose-send"));
        send.with_tooltip(ostrel_i18n::tr("mail-compose-send-tip"))
            .with_on_click(click(emitter(weak, event::Send{})));
        ostrel_ui::ribbon::RibbonCommand discard(ui_kit::ElementId("window-discard"),
                                                 AppIcon::Trash,
                                                 ostrel_i18n::tr("mail-compose-discard"));
        discard.with_on_click(click(emitter(weak, event::CloseRequested{})));
        // This group has to be added before those of `compose_ribbon`: the choice of kept groups
        // below counts on finding it at index 0 in a window.
        ribbon.group({std::move(send), std::move(discard)});
    }
    // `compose_ribbon` gets this prefix, and the search for the send-later group relies on the
    // same one: it looks for "inline-send-later" or "window-send-later" as the first command of a
    // group. If that command's id or its place in the group changes, the group loses its
    // protection.
    const std::string prefix = inline_ ? "inline" : "window";
    ribbon.with_groups(compose_ribbon(session, prefix, window));
    // When the bar is short, the formatting groups give way first: sending, sending later,
    // attaching, the signature and the message's options keep their places.
    std::vector<std::size_t> kept;
    const auto& groups = ribbon.groups;
    // Kept are the last two groups, the send-later group and, in a window, the first. With seven
    // groups, index 5 passes since 5 + 2 >= 7, while index 4 does not. Adding 2 to the index
    // rather than taking 2 from the size avoids an unsigned wrap when there are fewer than two
    // groups.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const bool message_group =
            g + 2 >= groups.size() || (!inline_ && g == 0) ||
            (!groups[g].empty() && groups[g].front().id.str() == prefix + "-send-later");
        if (message_group)
            kept.push_back(g);
    }
    ribbon.with_kept_groups(std::move(kept));
    return ribbon;
}

AttachmentBar::AttachmentBar(QWidget* parent) : QWidget(parent) {
    setObjectName("compose-attachments");
    auto* flow = new kit::FlowLayout(this, 8, 8);
    flow->setContentsMargins(px(12), px(6), px(12), px(6));
}

// Returns whether there is anything to show; the caller sets the bar's visibility from it.
bool render_attachment_bar(const ui_kit::Handle<ComposeSession>& session, AttachmentBar& bar) {
    const ComposeSession& s = session.read();
    // The limit hangs on the sender account and its rules, so it is written again at each render
    // and the editor's shared value follows a change of either.
    s.refresh_image_limit();
    const auto& list = s.attachments;
    // Chips are matched to attachments by position, not by identity. When the first of three is
    // removed, the third chip is deleted, and the loop below gives the other two the values of the
    // attachments that moved up.
    while (bar.chips_.size() > list.size()) {
        delete bar.chips_.back();
        bar.chips_.pop_back();
    }
    const ui_kit::Weak<ComposeSession> weak = session.downgrade();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == bar.chips_.size()) {
            auto* chip = new AttachmentChip(i, &bar);
            bar.layout()->addWidget(chip);
            bar.chips_.push_back(chip);
        }
        // Both a missing formatter and an empty function fall back to `plain_size`; calling an
        // empty `std::function` would throw.
        const std::string size = s.size_formatter && *s.size_formatter
                                     ? (*s.size_formatter)(list[i].size)
                                     : plain_size(list[i].size);
        // The callback removes by index, so it has to be set again for each chip at every sync,
        // together with the name and size it stands next to.
        bar.chips_[i]->set_values(list[i].name, size, [weak, i] {
            with_session(weak, [i](ComposeSession& s, Ctx& ctx) { s.remove_attachment(i, ctx); });
        });
    }
    return !list.empty();
}

QWidget* render_hint(QWidget* parent) {
    auto* box = new BorderBox(false, parent);
    box->setObjectName("compose-hint");
    auto* layout = new QHBoxLayout(box);
    const int side = px(12);
    const int vertical = px(4);
    // The extra pixel at the top is the row on which `BorderBox` paints its line; without it the
    // line would take from the text's spacing.
    layout->setContentsMargins(side, vertical + 1, side, vertical);
    auto* text = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Wrap);
    text->setObjectName("compose-hint-text");
    text->set_text(qs(ostrel_i18n::tr("mail-compose-hint")));
    layout->addWidget(text, 1);
    return box;
}

// Sets up only the frame that stays for the view's life. The rows, the ribbon, the notices and the
// chips come with `sync`, which finds its insert positions by looking up the header and the ribbon
// box in `column_`.
ComposeView::ComposeView(ui_kit::Handle<ComposeSession> session, Place place, QWidget* parent)
    : View<ComposeSession>(session, parent), place_(place) {
    setObjectName(place == Place::Inline ? "compose-inline-block" : "compose-window-block");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    header_ = new ch::ComposeHeaderWidget(ch::ComposeHeader{}, this);
    ribbon_box_ = new BorderBox(true, this);
    ribbon_box_->setObjectName("compose-ribbon-box");
    auto* ribbon_layout = new QVBoxLayout(ribbon_box_);
    // One pixel at the top and bottom stays free for the two lines that the box paints.
    ribbon_layout->setContentsMargins(0, 1, 0, 1);
    // A window's ribbon is its tool bar, above the header; inline it follows the header.
    if (place == Place::Window) {
        column_->addWidget(ribbon_box_);
        column_->addWidget(header_);
    } else {
        column_->addWidget(header_);
        column_->addWidget(ribbon_box_);
    }

    attachments_ = new AttachmentBar(this);
    // Hidden from the start, so that an empty bar with its margins takes no room until `sync`
    // finds attachments.
    attachments_->hide();
    column_->addWidget(attachments_);

    auto* body = new QWidget(this);
    body->setObjectName(place == Place::Window ? "compose-window-body" : "compose-body");
    auto* body_layout = new QVBoxLayout(body);
    const int pad = px(12);
    body_layout->setContentsMargins(pad, pad, pad, pad);
    // A long text scrolls inside the body; the header, ribbon and hint line stay.
    auto* scroll = new rich_text::editor::RichTextEditorScroll(session.read().editor, body);
    scroll->setObjectName("compose-editor-scroll");
    // `editor_` is the view inside the scroll area, not the scroll area itself. It is the widget
    // that takes the focus, and the one that the focus code compares with.
    editor_ = scroll->view();
    editor_->setObjectName("compose-editor");
    body_layout->addWidget(scroll);
    // The body alone has a stretch factor, so it takes the spare height and the other rows keep
    // their own.
    column_->addWidget(body, 1);

    hint_ = render_hint(this);
    column_->addWidget(hint_);
    // The hint is about splitting a quote: it shows while the body holds one. The editor changes
    // without the session noticing, so the view follows it too.
    editor_changed_ = ui_kit::observe(session.read().editor, [this] { sync_hint(); });

    // Tab never leaves the text fields, so the commands are reached by region keys.
    kit::set_key_context(this, mail::kComposeKeyContext);
    kit::on_action<mail::FocusNextRegion>(
        this, ui_kit::Phase::Bubble,
        [this](const mail::FocusNextRegion&, ui_kit::KeyHandlerContext&) { focus_region(true); });
    kit::on_action<mail::FocusPreviousRegion>(
        this, ui_kit::Phase::Bubble,
        [this](const mail::FocusPreviousRegion&, ui_kit::KeyHandlerContext&) {
            focus_region(false);
        });
}

// Without a value the widget is deleted, which also empties the slot. An existing widget takes the
// new value where it stands, and `position` counts only when a new one is inserted. The slot
// afterwards tells the caller whether the notice takes up a place in the column.
void ComposeView::sync_notice(QPointer<nb::NoticeBarWidget>& slot, int position,
                              const std::optional<nb::NoticeBar>& value) {
    if (!value) {
        if (slot)
            delete slot.data();
        return;
    }
    if (slot) {
        slot->apply(*value);
        return;
    }
    slot = value->render(this);
    column_->insertWidget(position, slot);
}

// Can run any number of times, since each step compares with or updates what is there. The order
// matters for the notices: their positions are counted from the ribbon box and shift with each one
// inserted before them.
void ComposeView::sync() {
    QWidget* w = window();
    header_->apply(render_recipient_rows(entity(), place_, controls_, w));
    // A row shown by its button takes the focus the vanished button held, once it is laid out
    // and shown, so that what is typed next goes there and never to a command.
    const ComposeSession& s = entity().read();
    // The stored values limit the move of focus to the step from hidden to shown; a row that was
    // already there at the last sync does not pull the focus away from where the user is typing.
    // The call is queued with the view as its context, so Qt drops it if the view is destroyed
    // first.
    for (auto [shown, was, field] : {std::tuple{s.show_cc, &cc_shown_, &s.cc_field},
                                     std::tuple{s.show_bcc, &bcc_shown_, &s.bcc_field}}) {
        if (shown && *was == false)
            QMetaObject::invokeMethod(
                this, [input = field->read().input] { input.read().focus.focus(); },
                Qt::QueuedConnection);
        *was = shown;
    }
    const ostrel_ui::ribbon::Ribbon ribbon = compose_ribbon_value(entity(), place_, w);
    // The first sync makes the ribbon widget; later ones hand it the new value, so it is not
    // replaced under the user's focus.
    if (!ribbon_) {
        ribbon_ = ribbon.render(ribbon_box_);
        ribbon_box_->layout()->addWidget(ribbon_);
    } else {
        ribbon_->apply(ribbon);
    }
    // Notices sit below the ribbon, in this order; in a window the external-reply warning
    // stands under the header, with the message it is about.
    int at = column_->indexOf(ribbon_box_) + 1;
    sync_notice(offer_, at, render_offer(entity()));
    // Only a notice that is present moves the next one down. Inline, the header is at 0 and the
    // ribbon box at 1, so the offer goes to 2, the warning to 3 and the after-hours notice to 4;
    // without an offer the warning goes to 2.
    at += offer_ ? 1 : 0;
    if (place_ == Place::Window) {
        sync_notice(after_hours_, at, after_hours_notice(entity(), w));
        // The header's index is looked up again after the other two notices, because they go in
        // above it. It starts at 1 below the ribbon box; with both notices present it is at 3, and
        // the warning goes to 4.
        sync_notice(reply_warning_, column_->indexOf(header_) + 1, render_reply_warning(entity()));
    } else {
        sync_notice(reply_warning_, at, render_reply_warning(entity()));
        at += reply_warning_ ? 1 : 0;
        sync_notice(after_hours_, at, after_hours_notice(entity(), w));
    }
    attachments_->setVisible(render_attachment_bar(entity(), *attachments_));
    sync_hint();
}

void ComposeView::sync_hint() {
    // The hint explains answering inside a quote: a reply's, not a forwarded message's.
    const ComposeSession& s = entity().read();
    // Runs at each sync and at each change in the editor, so the hint goes as soon as the last
    // quote block is deleted and returns when an undo brings it back.
    const auto& blocks = s.editor.read().state.document().blocks();
    const bool quoted =
        s.reply && std::ranges::any_of(blocks, [](const auto& b) { return b.is_quote(); });
    // `isVisibleTo` tells whether the hint would show along with the view, so the comparison also
    // works while the view itself is hidden, when `isVisible` is false for everything in it.
    // Nothing is set when the state already fits, which spares layout work while typing.
    if (hint_->isVisibleTo(this) != quoted)
        hint_->setVisible(quoted);
}

// The order in which Tab goes through the text widgets, from the From box to the body. It is put
// together at each use from the session's state, so a Cc or Bcc row counts only while it is shown.
// Widgets that do not exist, such as the From box with a single identity, are passed over.
std::vector<QWidget*> ComposeView::text_order() const {
    const ComposeSession& s = entity().read();
    std::vector<QWidget*> order;
    const auto add = [&](QWidget* widget) {
        if (widget != nullptr)
            order.push_back(widget);
    };
    add(controls_.from.data());
    add(s.to_field.read().input.read().focus.widget());
    if (s.show_cc)
        add(s.cc_field.read().input.read().focus.widget());
    if (s.show_bcc)
        add(s.bcc_field.read().input.read().focus.widget());
    add(s.subject.read().focus.widget());
    add(editor_);
    return order;
}

// The buttons that Tab goes through in the command region, ordered as they appear: row by row from
// the top, each row from its start edge. Computed at each use, because buttons come, go and move
// with the session and the width.
std::vector<QWidget*> ComposeView::command_order() const {
    std::vector<QWidget*> order;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    // The buttons of one row under `box`, from its start edge; none of those under `skip`.
    const auto add_row = [&](const QWidget* box, const QWidget* skip) {
        if (box == nullptr)
            return;
        std::vector<QWidget*> row;
        for (kit::Button* button : box->findChildren<kit::Button*>()) {
            // Leaves out buttons that belong to a text field, such as those on recipient chips;
            // `holding` counts them with their field instead.
            if (skip != nullptr && skip->isAncestorOf(button))
                continue;
            // Only a button that Tab could reach counts: in the same window, so not in a popup,
            // shown, enabled and with a focus policy that includes Tab.
            if (button->window() == window() && button->isVisibleTo(this) && button->isEnabled() &&
                (button->focusPolicy() & Qt::TabFocus) != 0)
                row.push_back(button);
        }
        // Buttons may sit in different parents, so their positions are mapped to the view before
        // they are compared. `findChildren` does not promise the order on screen: a Cc button made
        // after the Bcc one still stands before it.
        const auto x = [this](const QWidget* w) { return w->mapTo(this, QPoint()).x(); };
        std::ranges::stable_sort(row, [&](const QWidget* a, const QWidget* b) {
            // In a right-to-left layout the start edge is on the right: of two buttons at 10 and
            // 50, the one at 50 comes first.
            return mirrored ? x(a) > x(b) : x(a) < x(b);
        });
        order.insert(order.end(), row.begin(), row.end());
    };
    const auto add_header = [&] {
        // The header is searched without its column of fields, and the To row then separately, so
        // the header's actions come before the Cc and Bcc buttons and no button is listed twice.
        add_row(header_, header_->field_column());
        add_row(controls_.to_row.data(), controls_.to.data());
    };
    // Follows the column the constructor set up: the ribbon is above the header in a window and
    // below it inline.
    if (place_ == Place::Window) {
        add_row(ribbon_, nullptr);
        add_header();
    } else {
        add_header();
        add_row(ribbon_, nullptr);
    }
    return order;
}

// Finds the entry to which the focused widget belongs, not only an equal one: the focus may sit on
// a child of the entry or elsewhere in the entry's recipient field. Nothing when no entry matches.
std::optional<std::size_t> ComposeView::holding(const std::vector<QWidget*>& order,
                                                const QWidget* focused) {
    if (focused == nullptr)
        return std::nullopt;
    // A chip's remove button stands where its field's input stands: Shift+Tab past the first
    // chip goes on to the field before, not into the ribbon.
    const auto holds = [focused](const QWidget* entry) {
        if (entry == focused || entry->isAncestorOf(focused))
            return true;
        // Climbs from the entry to the nearest recipient field around it and lets that one decide.
        // An entry outside such a field, like the subject, reaches the top and does not match.
        for (const QWidget* w = entry->parentWidget(); w != nullptr; w = w->parentWidget())
            if (dynamic_cast<const ostrel_ui::recipient_field::RecipientField*>(w) != nullptr)
                return w->isAncestorOf(focused);
        return false;
    };
    for (std::size_t i = 0; i < order.size(); ++i)
        if (holds(order[i]))
            return i;
    return std::nullopt;
}

std::optional<ComposeView::Region> ComposeView::focused_region() const {
    const QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || !isAncestorOf(focused))
        return std::nullopt;
    // The body has to be tested before the fields, because `text_order` contains the editor too
    // and would report it as a field.
    if (focused == editor_ || editor_->isAncestorOf(focused))
        return Region::Body;
    const std::vector<QWidget*> commands = command_order();
    if (std::ranges::find(commands, focused) != commands.end())
        return Region::Commands;
    if (holding(text_order(), focused))
        return Region::Fields;
    // The focus is inside the view but on nothing that the regions know; `focus_region` then
    // starts as if from outside.
    return std::nullopt;
}

void ComposeView::focus_region(bool next) {
    // `focused_region` gives an enum value that is used as an index here, so the array must list
    // the regions in the order of the enum's values.
    constexpr Region regions[] = {Region::Fields, Region::Commands, Region::Body};
    constexpr std::size_t count = std::size(regions);
    const std::optional<Region> from = focused_region();
    // Remembered when the user leaves by a region key, so that coming back leads to the same
    // field, not to To.
    if (from == Region::Fields)
        last_field_ = QApplication::focusWidget();
    // From outside the regions, F6 starts at the first and Shift+F6 at the last.
    std::size_t at = from ? std::size_t(*from) : (next ? count - 1 : 0);
    // Tries each region once, starting with the neighbour, and passes over one without a usable
    // target. Going back adds `count - 1` because the index is unsigned. From outside, forward
    // starts at 2 and the first step gives (2 + 1) % 3 = 0, the fields; backward starts at 0 and
    // gives (0 + 2) % 3 = 2, the body.
    for (std::size_t step = 0; step < count; ++step) {
        at = (at + (next ? 1 : count - 1)) % count;
        QWidget* target = nullptr;
        switch (regions[at]) {
        case Region::Fields: {
            std::vector<QWidget*> fields = text_order();
            // The editor is a region of its own, so it must not be accepted here as the remembered
            // field.
            std::erase(fields, editor_);
            // The remembered widget is used only if a field of the current order still holds it:
            // its row may have been hidden or the widget deleted since. Otherwise the To input is
            // the target.
            if (last_field_ && holding(fields, last_field_.data()))
                target = last_field_.data();
            else
                target = entity().read().to_field.read().input.read().focus.widget();
            break;
        }
        case Region::Commands: {
            // Without a reachable button the target stays null and the loop goes on to the next
            // region.
            const std::vector<QWidget*> commands = command_order();
            if (!commands.empty())
                target = commands.front();
            break;
        }
        case Region::Body:
            target = editor_;
            break;
        }
        if (target != nullptr && target->isVisibleTo(this) && target->isEnabled()) {
            // Not as by Tab: a line field would select its whole text, which the next key typed
            // on coming back would replace.
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Qt calls this for Tab and Shift+Tab. The focus moves in a ring within the list that holds it:
// with five entries, Tab on the last gives (4 + 1) % 5 = 0 and Shift+Tab on the first gives (0 +
// 4) % 5 = 4. The list cannot be empty at the division, since an entry was found in it. Returning
// true tells Qt that the focus has moved; from elsewhere the base class decides.
bool ComposeView::focusNextPrevChild(bool next) {
    const QWidget* focused = QApplication::focusWidget();
    for (const std::vector<QWidget*>& order : {text_order(), command_order()}) {
        const std::optional<std::size_t> i = holding(order, focused);
        if (!i)
            continue;
        const std::size_t to = (*i + (next ? 1 : order.size() - 1)) % order.size();
        order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return View<ComposeSession>::focusNextPrevChild(next);
}

// The new view belongs to `parent`, which deletes it as Qt does with child widgets; with a null
// parent it is the caller's to delete.
ComposeView* render_inline_compose(const ui_kit::Handle<ComposeSession>& session, QWidget* parent) {
    return new ComposeView(session, Place::Inline, parent);
}

} // namespace ostrel_mail_ui::session
