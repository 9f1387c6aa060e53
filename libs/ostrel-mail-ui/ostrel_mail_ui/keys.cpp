/*
 * Loads the text resources, then works in three rounds: register action types with the app, then
 * hand the keymap one batch of bindings that refer to those actions by name. Registration and
 * binding both start from the same type, so a key and its action share one spelling of the name.
 */
#include "ostrel_mail_ui/keys.hpp"

#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <ui_kit/app.hpp>

namespace ostrel_mail_ui {
namespace {

// The comma fold registers the types one by one, in the order of the template arguments.
template <class... A> void add_actions(ui_kit::App& app) {
    (app.actions().add<A>(), ...);
}

// The action types hold their name as a view; the copy gives the binding a string of its own.
template <class A> std::string name_of() {
    return std::string(A::name);
}

} // namespace

void register_texts_and_keys(ui_kit::App& app) {
    texts::register_resources();
    using namespace mail;
    add_actions<NewMail, FocusSearch, DeleteSelected, Reply, ReplyAll, Forward, Send, SendReceive>(
        app);
    const std::string mail_context(kKeyContext);
    app.keymap().bind({
        {"ctrl-n", mail_context, name_of<NewMail>()},
        {"ctrl-r", mail_context, name_of<Reply>()},
        {"ctrl-shift-r", mail_context, name_of<ReplyAll>()},
        {"ctrl-f", mail_context, name_of<Forward>()},
        {"ctrl-enter", mail_context, name_of<Send>()},
        {"ctrl-e", mail_context, name_of<FocusSearch>()},
        {"f9", mail_context, name_of<SendReceive>()},
        {"delete", std::string(kMessageListKeyContext), name_of<DeleteSelected>()},
    });
    app.actions().add<CloseWindow>();
    const std::string window_context(kMessageWindowKeyContext);
    app.keymap().bind({
        {"escape", window_context, name_of<CloseWindow>()},
        {"ctrl-w", window_context, name_of<CloseWindow>()},
    });
    add_actions<FocusNextRegion, FocusPreviousRegion>(app);
    const std::string compose_context(kComposeKeyContext);
    app.keymap().bind({
        {"f6", compose_context, name_of<FocusNextRegion>()},
        {"shift-f6", compose_context, name_of<FocusPreviousRegion>()},
    });
}

} // namespace ostrel_mail_ui
