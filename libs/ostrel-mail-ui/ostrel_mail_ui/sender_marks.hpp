#pragma once

// The small marks beside the sender in the reading pane's header (what the server's
// authentication and the message's signature say), the "External" badge, and the warning notice
// of a sender who imitates someone, each with the popover that explains it. The verdicts come
// from `ReadingState` and from the sender check; this file only turns them into texts and
// widgets. Main thread only.

#include <QWidget>
#include <cstddef>
#include <optional>
#include <ostrel_core/sender_risk.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <string>
#include <string_view>
#include <ui_kit/element_id.hpp>
#include <utility>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_mail_ui::reading {

// One mark: its label is also its tooltip, its detail the popover's text; a warning mark is
// drawn in the theme's warning colour.
struct VerificationItem {
    std::string label;
    std::string detail;
    bool warning = false;
    ostrel_ui::icons::AppIcon icon = ostrel_ui::icons::AppIcon::Info;
    bool operator==(const VerificationItem&) const = default;
};

// The authentication mark, then the signature mark, each only when its verdict is not 0.
std::vector<VerificationItem> verification_texts(const ReadingState& state);

// The marks the header shows: those of `verification_texts`, without "Sender verified" while
// the sender check has a finding about the message (a warned message never looks verified).
std::vector<VerificationItem> header_marks(const ReadingState& state, bool sender_warned);

// The body of a mark's popover: a column at most 320 px wide, the label in weight 600 over the
// detail in a smaller text.
QWidget* mark_detail_popover(const std::string& label, const std::string& detail);

// The mark at `index` of the list: an icon button ("sender-mark-button", index) whose click
// opens and closes its popover ("sender-mark", index).
ui_kit::widgets::Button* sender_mark(std::size_t index, const VerificationItem& item,
                                     QWidget* parent = nullptr);

// The header's badges, in order: the marks of `header_marks` (each a `sender_mark` with its
// index), then the "External" badge when the check found the sender external and the user
// wants external mail marked. The caller takes ownership of the widgets.
std::vector<QWidget*> sender_badges(const ReadingState& state,
                                    const ostrel_core::sender_risk::SenderRisk& check,
                                    bool mark_external);

// The badges as one retained row for the header: `apply` rebuilds them only when the marks or
// the badge change, so an open explanation survives the pane's other redraws.
class SenderBadgeRow final : public QWidget {
public:
    explicit SenderBadgeRow(QWidget* parent = nullptr);
    void apply(const ReadingState& state, const ostrel_core::sender_risk::SenderRisk& check,
               bool mark_external);

private:
    std::optional<std::pair<std::vector<VerificationItem>, bool>> shown_;
};

} // namespace ostrel_mail_ui::reading

namespace ostrel_mail_ui::sender_warning {

using ostrel_core::sender_risk::SenderFinding;

// The same layout as `reading::mark_detail_popover`.
QWidget* detail_popover(const std::string& label, const std::string& detail);

// What a finding says: the warning (empty for a spoofed sender, whose text needs the address),
// why it is shown, and its icon.
struct WhyText {
    std::string message;
    std::string explanation;
    ostrel_ui::icons::AppIcon icon = ostrel_ui::icons::AppIcon::Warning;
    bool operator==(const WhyText&) const = default;
};
WhyText why_text(const SenderFinding& finding);

// The warning's notice bar ("notice-sender-warning", kind warning, the finding's icon) with
// its one action, the button "sender-warning-why-button". `sender_address` is the message's,
// for the spoofed text.
ostrel_ui::notice_bar::NoticeBar warning_notice(const SenderFinding& finding,
                                                std::string_view sender_address);

// The warning notice drawn, its button opening and closing the popover "sender-warning-why"
// with the explanation (a bar rendered from the bare record has a button that does nothing).
ostrel_ui::notice_bar::NoticeBarWidget* render_warning_notice(const SenderFinding& finding,
                                                              std::string_view sender_address,
                                                              QWidget* parent = nullptr);

// The "External" badge: the button "sender-external-button" with the world icon, opening and
// closing the popover "sender-external" that explains it.
ui_kit::widgets::Button* external_notice(QWidget* parent = nullptr);

} // namespace ostrel_mail_ui::sender_warning
