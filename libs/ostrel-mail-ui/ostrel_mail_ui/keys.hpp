#pragma once

// The mail module's eight commands: unit actions named "mail::…", bound in the key context
// "Mail" (the module's panes, the compose window and the message file window) and, for
// "delete", only in the message list ("MessageList"), so that the key keeps its editing meaning
// in text fields. A message file window closes on its own keys in "MessageWindow". In a compose
// form ("Compose", inline and in its window) F6 and Shift+F6 move the focus between its regions,
// since Tab stays among the text fields there.

#include <string_view>

namespace ui_kit {
class App;
}

namespace ostrel_mail_ui {

namespace mail {
#define OSTREL_MAIL_UI_ACTION(Type, text)                                                          \
    struct Type {                                                                                  \
        static constexpr std::string_view name = text;                                             \
    };
OSTREL_MAIL_UI_ACTION(NewMail, "mail::NewMail")
OSTREL_MAIL_UI_ACTION(FocusSearch, "mail::FocusSearch")
OSTREL_MAIL_UI_ACTION(DeleteSelected, "mail::DeleteSelected")
OSTREL_MAIL_UI_ACTION(Reply, "mail::Reply")
OSTREL_MAIL_UI_ACTION(ReplyAll, "mail::ReplyAll")
OSTREL_MAIL_UI_ACTION(Forward, "mail::Forward")
OSTREL_MAIL_UI_ACTION(Send, "mail::Send")
OSTREL_MAIL_UI_ACTION(SendReceive, "mail::SendReceive")
OSTREL_MAIL_UI_ACTION(CloseWindow, "mail::CloseWindow")
OSTREL_MAIL_UI_ACTION(FocusNextRegion, "mail::FocusNextRegion")
OSTREL_MAIL_UI_ACTION(FocusPreviousRegion, "mail::FocusPreviousRegion")
#undef OSTREL_MAIL_UI_ACTION

inline constexpr std::string_view kKeyContext = "Mail";
inline constexpr std::string_view kMessageListKeyContext = "MessageList";
inline constexpr std::string_view kMessageWindowKeyContext = "MessageWindow";
inline constexpr std::string_view kComposeKeyContext = "Compose";
} // namespace mail

// At start-up, before the language is chosen: adds the German and then the English resource
// (once per process), registers the eight actions with the app and binds, as one batch and in
// this order, ctrl-n, ctrl-r, ctrl-shift-r, ctrl-f, ctrl-enter, ctrl-e, f9 in "Mail" and delete
// in "MessageList"; then escape and ctrl-w to close a message window in "MessageWindow"; then
// f6 and shift-f6 in "Compose".
void register_texts_and_keys(ui_kit::App& app);

} // namespace ostrel_mail_ui
