// The command groups of a compose session's ribbon: send later (when the sender account has
// send-later information), the editor's formatting groups with the mail texts, insert (attach,
// signature) and the message options (importance high and low, read receipt). The inline block
// builds them with the id prefix "inline", the compose window with "window". They are built
// anew on every render, so toggles and the send-later state follow the session; clicks and menus
// hold only a weak handle of the session. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/rich_text_ribbon/texts.hpp>
#include <rich_text/editor.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ostrel_mail_ui::session {

// The formatting commands' texts from the "mail-editor-" keys of the current language.
ostrel_ui::rich_text_ribbon::RichTextRibbonTexts editor_ribbon_texts();

// The formatting groups for any rich-text editor, with the mail texts; no message commands.
std::vector<ostrel_ui::ribbon::RibbonGroup>
editor_ribbon(std::string_view prefix,
              const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor, QWidget* window);

// The overflow label of the mail views' ribbons ("More Commands").
std::string more_commands_label();

// The send-later menu, filled from the session's send-later information at each opening, so
// that "tomorrow" is the one of the opening: one entry per quick choice in order (choosing one
// makes the session emit `SendAt` with its time), a separator, then "Choose a time …", which
// makes it emit `ChooseSendTime`.
ui_kit::widgets::MenuBuilder send_later_menu(const ui_kit::Handle<ComposeSession>& session);

// The send-later command: with `menu` while the server offers scheduled sending, else disabled
// with the explanation that it does not.
ostrel_ui::ribbon::RibbonCommand send_later_command(std::string_view prefix, bool available,
                                                    ui_kit::widgets::MenuBuilder menu);

// The attach command; a click runs `pick` with the window it came from.
ostrel_ui::ribbon::RibbonCommand attach_command(std::string_view prefix,
                                                ostrel_ui::ribbon::ClickHandler pick);

// The signature command, opening `menu`.
ostrel_ui::ribbon::RibbonCommand signature_command(std::string_view prefix,
                                                   ui_kit::widgets::MenuBuilder menu);

// The read-receipt toggle, selected while `requested`; a click runs `flip`.
ostrel_ui::ribbon::RibbonCommand receipt_command(std::string_view prefix, bool requested,
                                                 std::function<void()> flip);

// The signature menu of the sender account: one entry per signature (checked while the body's
// signature block is that one), "No signature" (checked while the body has none), then
// "Manage signatures …".
ui_kit::widgets::MenuBuilder signature_menu(const ui_kit::Handle<ComposeSession>& session);

// The session's command groups for the place `prefix` ("inline" or "window"): send later (only
// with send-later information for the sender account), the formatting groups, insert, options.
std::vector<ostrel_ui::ribbon::RibbonGroup>
compose_ribbon(const ui_kit::Handle<ComposeSession>& session, std::string_view prefix,
               QWidget* window);

} // namespace ostrel_mail_ui::session
