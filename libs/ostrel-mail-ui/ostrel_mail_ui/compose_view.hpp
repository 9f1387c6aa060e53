// What a compose session looks like: the header rows (sender, recipients with the recipient
// problem inside the To row, subject, the options that are switched on), the ribbon, the notices
// for an external request, an external reply and writing after working hours, the attachment
// bar, the body editor and the hint line. Everything follows the session on every sync; the only
// changes made here are the clicks (through the session's weak handle, so a click after the
// session has gone does nothing) and the refresh of the editor's per-file image limit.
// Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <ostrel_ui/compose_header/compose_header.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace ui_kit::widgets {
class Button;
class TextInput;
} // namespace ui_kit::widgets
namespace ostrel_ui::recipient_field {
class RecipientField;
}
namespace ostrel_ui::ribbon {
class RibbonWidget;
}
namespace ostrel_ui::text_line {
class TextLine;
}
namespace rich_text::editor {
class RichTextEditorView;
}

namespace ostrel_mail_ui::session {

class ComposeSession;
class AttachmentChip;

// Where a session is shown: inline in the reading pane, or in a compose window of its own.
enum class Place : std::uint8_t { Inline, Window };

// The controls of a session's header rows, made once and kept across syncs, so that typing,
// focus and the input method stay with them. The header deletes a control it no longer lists;
// the pointers then read null and the control is made again when it is listed again.
struct HeaderControls {
    QPointer<QComboBox> from;
    QPointer<QWidget> to_row; // the To field, the show-row buttons and the problem line
    QPointer<ostrel_ui::recipient_field::RecipientField> to;
    QPointer<ui_kit::widgets::Button> show_cc;
    QPointer<ui_kit::widgets::Button> show_bcc;
    QPointer<QWidget> problem;
    QPointer<ostrel_ui::text_line::TextLine> problem_text;
    QPointer<ostrel_ui::recipient_field::RecipientField> cc;
    QPointer<ostrel_ui::recipient_field::RecipientField> bcc;
    QPointer<ui_kit::widgets::TextInput> subject;
    QPointer<QWidget> options;
    std::vector<std::string> shown_options; // the labels the options row was built for
};

// The header of `session`: the send action (and, inline, discard and pop-out), then the rows.
// The controls are taken from `controls`, made there when missing.
ostrel_ui::compose_header::ComposeHeader
render_recipient_rows(const ui_kit::Handle<ComposeSession>& session, Place place,
                      HeaderControls& controls, QWidget* window);

// The notice of a pending external request to attach files; none without one.
std::optional<ostrel_ui::notice_bar::NoticeBar>
render_offer(const ui_kit::Handle<ComposeSession>& session);

// The notice that the reply goes to an external address; none without a warning.
std::optional<ostrel_ui::notice_bar::NoticeBar>
render_reply_warning(const ui_kit::Handle<ComposeSession>& session);

// The notice that the user writes after working hours, offering to send at the proposed time;
// none once dismissed or while the send-later information has no after-hours text.
std::optional<ostrel_ui::notice_bar::NoticeBar>
after_hours_notice(const ui_kit::Handle<ComposeSession>& session, QWidget* window);

// The ribbon value for the place: "compose-inline" with the prefix "inline", or
// "compose-window" with "window", whose first group holds "window-send" and "window-discard".
ostrel_ui::ribbon::Ribbon compose_ribbon_value(const ui_kit::Handle<ComposeSession>& session,
                                               Place place, QWidget* window);

// The attachment bar: one chip per attachment, in list order, kept by position.
class AttachmentBar final : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentBar(QWidget* parent = nullptr);
    const std::vector<AttachmentChip*>& chips() const { return chips_; }

private:
    friend bool render_attachment_bar(const ui_kit::Handle<ComposeSession>& session,
                                      AttachmentBar& bar);
    std::vector<AttachmentChip*> chips_;
};

// Refreshes the per-file limit cell the session shares with its editor, then brings `bar` to
// the session's attachments. False (and the bar left empty) when there are none.
bool render_attachment_bar(const ui_kit::Handle<ComposeSession>& session, AttachmentBar& bar);

// The hint line under the editor, about replying inside a quote; the view shows it while the
// body holds a quote.
QWidget* render_hint(QWidget* parent = nullptr);

// A whole session: header, ribbon in its border lines, notices, attachment bar, the body editor
// with 0.75 rem padding, and the hint line. Inline it is the inline compose block. In a window
// the ribbon comes first, then the offer and after-hours notices, the header and the
// external-reply notice; the body is "compose-window-body".
class ComposeView final : public ui_kit::widgets::View<ComposeSession> {
    Q_OBJECT
public:
    ComposeView(ui_kit::Handle<ComposeSession> session, Place place, QWidget* parent = nullptr);

    Place place() const { return place_; }
    ostrel_ui::compose_header::ComposeHeaderWidget* header() const { return header_; }
    ostrel_ui::ribbon::RibbonWidget* ribbon() const { return ribbon_; }
    AttachmentBar* attachment_bar() const { return attachments_; }
    rich_text::editor::RichTextEditorView* editor_view() const { return editor_; }
    const HeaderControls& controls() const { return controls_; }

    // The text fields in the order Tab walks them: From (when offered), To, Cc and Bcc (while
    // shown), Subject and the body.
    std::vector<QWidget*> text_order() const;
    // The command buttons that can take the focus, in the order Tab walks them once one has it:
    // inline the header's actions, Show Cc and Show Bcc, then the ribbon's row and its overflow
    // button; in a window the ribbon first, as it stands above the header.
    std::vector<QWidget*> command_order() const;

    // The regions F6 walks, in this order, wrapping round: the header's fields, the commands,
    // the body. One F6 from where the addresses are typed thus reaches Send.
    enum class Region : std::uint8_t { Fields, Commands, Body };
    // The region that holds the focus; none when it is elsewhere (a notice, an attachment).
    std::optional<Region> focused_region() const;
    // Moves the focus into the next or previous region: the field last left by F6 (else To),
    // the first command, or the body.
    void focus_region(bool next);

protected:
    void sync() override;
    // Tab and Shift+Tab in a text field go to the next or previous one, the body wrapping round
    // to the first, so that typing never lands on a command button. On a command they go to the
    // next or previous command, wrapping round as well.
    bool focusNextPrevChild(bool next) override;

private:
    // The index in `order` of the entry that holds the focus widget.
    static std::optional<std::size_t> holding(const std::vector<QWidget*>& order,
                                              const QWidget* focused);
    void sync_hint();
    void sync_notice(QPointer<ostrel_ui::notice_bar::NoticeBarWidget>& slot, int position,
                     const std::optional<ostrel_ui::notice_bar::NoticeBar>& value);

    Place place_;
    QVBoxLayout* column_;
    ostrel_ui::compose_header::ComposeHeaderWidget* header_;
    QWidget* ribbon_box_;
    ostrel_ui::ribbon::RibbonWidget* ribbon_ = nullptr;
    QPointer<ostrel_ui::notice_bar::NoticeBarWidget> offer_;
    QPointer<ostrel_ui::notice_bar::NoticeBarWidget> reply_warning_;
    QPointer<ostrel_ui::notice_bar::NoticeBarWidget> after_hours_;
    AttachmentBar* attachments_;
    rich_text::editor::RichTextEditorView* editor_;
    QWidget* hint_;
    HeaderControls controls_;
    // Whether the Cc and Bcc rows were shown at the last sync; none before the first.
    std::optional<bool> cc_shown_;
    std::optional<bool> bcc_shown_;
    QPointer<QWidget> last_field_; // the field F6 last left
    ui_kit::Subscription editor_changed_;
};

// The inline compose block of the reading pane.
ComposeView* render_inline_compose(const ui_kit::Handle<ComposeSession>& session,
                                   QWidget* parent = nullptr);

} // namespace ostrel_mail_ui::session
