// The reading pane: what the mail module shows of its selection. Nothing (or nothing loaded)
// selected gives the empty state, two or more the several-selected state, one message its
// header, its notices and its body in the HTML view. The pane holds no state of its own: every
// sync reads the module afresh.
#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostrel_mail_ui/categories.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <utility>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets
namespace ostrel_ui::message_header {
class MessageHeaderWidget;
}
namespace ostrel_ui::text_line {
class TextLine;
}
namespace html_view::view {
class HtmlViewWidget;
}

namespace ostrel_mail_ui::reading {

class SenderBadgeRow;

// Which face the pane shows.
enum class Face { Empty, Several, Message };

// The face for the module's selection: `count` is the list's selected rows.
Face reading_face(const module::MailModule& module, std::size_t selected_rows);

// One notice of the shown message, in the order the pane stacks them.
struct PaneNotice {
    std::string id; // element id
    std::string text;
    bool warning = false;
    // Set for a plain row (icon and text) in place of a notice bar.
    std::optional<ostrel_ui::icons::AppIcon> row_icon;
    bool operator==(const PaneNotice&) const = default;
};

// The shown message's notices that need no action of their own, from its reading state:
// importance, encryption, truncation, a decoding problem, and a body too large for the HTML view.
std::vector<PaneNotice> message_notices(const ReadingState& state,
                                        const std::optional<ostrel_core::store::MessageBody>& body);

// The content ids a body's HTML refers to with "cid:" (any case), percent-decoded, in document
// order.
std::vector<std::string> referenced_content_ids(std::string_view html);

// The attachments the strip lists: all of them, except, while the body is shown as HTML, those
// its HTML shows inline by content id.
std::vector<ostrel_core::store::Attachment>
listed_attachments(const ostrel_core::store::MessageBody& body);

// "name; name": each recipient's name, else its address; beyond the first `kShownRecipients`,
// which already fill the line, only their count ("and 12 more").
inline constexpr std::size_t kShownRecipients = 50;
std::string recipients_text(const std::vector<ostrel_core::store::Address>& addresses);

class ReadingPane final : public QWidget {
public:
    explicit ReadingPane(ui_kit::Handle<module::MailModule> module, QWidget* parent = nullptr);

    // Brings the pane to the module's state.
    void sync(const module::MailModule& module);

    Face face() const { return face_; }

private:
    void show_placeholder(ostrel_ui::icons::AppIcon icon, const std::string& title,
                          const std::string& hint);
    void sync_message(const module::MailModule& module, const ostrel_core::store::Message& message);
    void sync_body(const module::MailModule& module);
    // The widget of one notice, not yet placed.
    QWidget* notice_widget(const PaneNotice& notice, const ostrel_core::store::Message& message,
                           const sender_warning::CheckResult& check) const;
    // The row of a message being sent, failed or scheduled, with its buttons.
    std::optional<PaneNotice> delivery_row(const module::MailModule& module,
                                           const ostrel_core::store::MessageId& id) const;
    QWidget* delivery_widget(const PaneNotice& notice,
                             const ostrel_core::store::MessageId& id) const;
    // The shown body holds back remote pictures and the notice was not dismissed.
    bool pictures_blocked(const module::MailModule& module,
                          const ostrel_core::store::MessageId& id) const;
    // The remote pictures beyond what one message loads, once the shown message's may load.
    std::uint64_t pictures_over_limit(const module::MailModule& module) const;
    ostrel_ui::notice_bar::NoticeBar
    images_notice(const ostrel_core::store::Message& message) const;
    QWidget* receipt_notice(const ostrel_core::store::MessageId& id) const;
    QWidget* app_notice(const module::MailModule& module) const;
    QWidget* too_large_notice() const;
    // Row 11: the response to the message is written in a window of its own.
    QWidget* popped_out_row(const PaneNotice& notice, const ostrel_core::store::MessageId& id) const;
    // The message's category chips, remade when they change.
    void sync_categories(const module::MailModule& module, const ostrel_core::store::Message& message);

    ui_kit::Handle<module::MailModule> module_;
    Face face_ = Face::Empty;
    QStackedLayout* stack_ = nullptr;
    // The empty and several-selected states.
    QWidget* placeholder_ = nullptr;
    ui_kit::widgets::Icon* placeholder_icon_ = nullptr;
    ostrel_ui::text_line::TextLine* placeholder_title_ = nullptr;
    ostrel_ui::text_line::TextLine* placeholder_hint_ = nullptr;
    // The message.
    QWidget* message_ = nullptr;
    ostrel_ui::message_header::MessageHeaderWidget* header_ = nullptr;
    std::vector<ui_kit::widgets::Button*> responses_;
    ui_kit::widgets::Button* show_light_ = nullptr;
    SenderBadgeRow* badges_ = nullptr;
    QWidget* categories_ = nullptr;
    std::vector<categories::CategoryChip> shown_categories_;
    QWidget* attachments_ = nullptr;
    // The message (and whether its body was there) the strip was made for.
    std::optional<std::pair<std::string, bool>> attachments_of_;
    // The policy the chips' verdicts came from; a new one redraws them.
    std::optional<ostrel_core::attachment_policy::AttachmentPolicy> chips_policy_;
    // The view's held-back remote pictures and whether they may load, as last drawn.
    std::optional<std::pair<std::uint64_t, bool>> pictures_seen_;
    ui_kit::Subscription body_changed_;
    QWidget* notices_ = nullptr;
    QVBoxLayout* notice_column_ = nullptr;
    std::vector<PaneNotice> shown_notices_;
    QWidget* body_slot_ = nullptr;
    html_view::view::HtmlViewWidget* body_ = nullptr;
    // While a slow body is awaited: the skeleton, or offline the text that it waits for the
    // server.
    QWidget* skeleton_ = nullptr;
    QWidget* offline_ = nullptr;
};

} // namespace ostrel_mail_ui::reading
