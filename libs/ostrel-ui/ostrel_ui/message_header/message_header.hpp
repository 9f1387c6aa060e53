// The block above a displayed message: subject, the sender with avatar, name and address, one
// line per recipient kind, the date, and the owner's own elements (actions, aside, extras on the
// sender line, badges). A render-once value; its retained widget takes each new value with
// `apply`. The owner's elements are widgets it hands over: the header reparents them, keeps
// those handed over again and deletes those no longer listed.
#pragma once

#include <QWidget>
#include <optional>
#include <ostrel_ui/detail/handover.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ui_kit::widgets {
class Avatar;
}

namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_ui::message_header {

class MessageHeaderWidget;

struct RecipientLine {
    std::string label;
    std::string value;
};

struct MessageHeader {
    std::string subject;
    std::string sender_name; // also the avatar's initials
    std::optional<std::string> sender_address;
    std::optional<ui_kit::widgets::MenuBuilder> sender_menu;
    std::vector<RecipientLine> recipients;
    std::optional<std::string> date; // formatted by the owner
    std::vector<QWidget*> sender_extras;
    std::vector<QWidget*> actions;
    std::vector<QWidget*> aside;
    std::vector<QWidget*> badges;

    MessageHeaderWidget* render(QWidget* parent = nullptr) const;
};

// The diameter of every message header's avatar.
inline constexpr double kAvatarSize = 40;
// The subject wraps onto at most so many lines, the last cut with an ellipsis.
inline constexpr int kSubjectLines = 3;
// The sender column is never narrower while the header has room for it; a narrow header puts
// the right column under it.
inline constexpr double kSenderMinWidth = 260;

class MessageHeaderWidget final : public QWidget {
    Q_OBJECT
public:
    explicit MessageHeaderWidget(const MessageHeader& value, QWidget* parent = nullptr);
    ~MessageHeaderWidget() override;
    void apply(const MessageHeader& value);

    // Whether the sender line opens a context menu.
    bool has_sender_menu() const { return bool(sender_menu_); }

private:
    class MainRow;
    void place(QWidget* slot, const std::vector<QWidget*>& elements);

    text_line::TextLine* subject_;
    MainRow* main_;
    ui_kit::widgets::Avatar* avatar_;
    QWidget* sender_line_;
    text_line::TextLine* sender_name_;
    text_line::TextLine* sender_address_;
    QWidget* recipients_;
    text_line::TextLine* date_;
    QWidget* badge_row_;
    QWidget* extras_;
    QWidget* actions_;
    QWidget* aside_;
    QWidget* badges_;
    detail::HandedOver elements_;
    ui_kit::widgets::MenuBuilder sender_menu_;
};

} // namespace ostrel_ui::message_header
