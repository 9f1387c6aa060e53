#pragma once

// The mail module drawn: the out-of-office notice ("vacation-notice") above the three panes
// ("mail-panes"): the folder tree ("mail-folders"), the list pane (title, status and order
// label, the message list "mail-list", and the data-source line while the source is not
// connected) and the reading pane. Key context "Mail". The widgets are kept across syncs; each
// sync brings texts, badges and visibility to the module's state. Message files dropped onto the
// view from other programs open in windows of their own.

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <ostrel_mail_ui/module.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets

namespace ostrel_ui::nav_tree {
class NavTreeView;
}
namespace ostrel_ui::notice_bar {
class NoticeBarWidget;
}
namespace ostrel_ui::message_list {
class MessageListView;
}
namespace ostrel_ui::split_panes {
class SplitPanes;
}
namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_mail_ui::reading {
class ReadingPane;
}

namespace ostrel_mail_ui::module {

inline constexpr std::string_view kMailKeyContext = "Mail";

class MailModuleView final : public ui_kit::widgets::View<MailModule> {
public:
    explicit MailModuleView(const ui_kit::Handle<MailModule>& module, QWidget* parent = nullptr);

    ostrel_ui::nav_tree::NavTreeView* tree() const { return tree_; }
    ostrel_ui::message_list::MessageListView* list() const { return list_; }
    ostrel_ui::split_panes::SplitPanes* panes() const { return panes_; }
    reading::ReadingPane* reading_pane() const { return reading_; }

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // F2 on the folder pane starts the in-place rename.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_list_pane();
    void sync_notice(const MailModule& module);
    void sync_header(const MailModule& module);
    void sync_source_line(const MailModule& module);
    void sync_inline_compose(const MailModule& module);
    void sync_tree(const MailModule& module);

    ostrel_ui::notice_bar::NoticeBarWidget* notice_ = nullptr;
    ostrel_ui::split_panes::SplitPanes* panes_ = nullptr;
    ostrel_ui::nav_tree::NavTreeView* tree_ = nullptr;
    ostrel_ui::text_line::TextLine* title_ = nullptr;
    ostrel_ui::text_line::TextLine* status_ = nullptr;
    ostrel_ui::text_line::TextLine* order_ = nullptr;
    ui_kit::widgets::Button* search_order_ = nullptr;
    ui_kit::widgets::Button* all_folders_ = nullptr;
    ostrel_ui::message_list::MessageListView* list_ = nullptr;
    QWidget* source_line_ = nullptr;
    ui_kit::widgets::Icon* source_icon_ = nullptr;
    ostrel_ui::text_line::TextLine* source_text_ = nullptr;
    ui_kit::widgets::Button* retry_ = nullptr;
    reading::ReadingPane* reading_ = nullptr;
    // The reading pane, or in its place the compose session it shows inline.
    QStackedWidget* reading_stack_ = nullptr;
    QPointer<QWidget> inline_compose_;
    QWidget* notice_slot_ = nullptr;
    ui_kit::Subscription list_changed_;
    bool header_pending_ = false;
};

// The module's retained widget.
QWidget* module_view(const ui_kit::Handle<MailModule>& module, QWidget* parent = nullptr);

// The search field of the module, in a container of full width, for the shell to place outside
// the panes.
QWidget* search_element(const ui_kit::Handle<MailModule>& module, QWidget* parent = nullptr);

// The module's key handlers on a widget outside its panes (the shell's title bar around the search
// field and the launcher). They act there while an ancestor carries the key context "Mail".
void take_module_keys(QWidget* widget, const ui_kit::Handle<MailModule>& module);

} // namespace ostrel_mail_ui::module
