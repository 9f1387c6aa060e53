// The two questions a compose session may need answered before it goes: discard it (or save
// it) on closing, and send it without a subject. Each answer reaches the mail module as an
// event of the session, so the module handles it like any other. Main thread only.
#pragma once

#include <ostrel_mail_ui/compose_session.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel_mail_ui::compose_dialogs {

// What the discard question says and offers.
struct DiscardQuestion {
    std::string text;
    bool offer_save = false;
    bool operator==(const DiscardQuestion&) const = default;
};

// A changed message may be saved instead; an unchanged one only has its stored draft to lose.
DiscardQuestion discard_question(bool changed);

// Opens the discard question in the window: Cancel, Discard ("discard-confirm", the session
// emits `Discard`) and, when saving is offered, Save Draft ("discard-save", `SaveAndClose`);
// each closes the dialog first. No OK of the dialog's own. Nullptr when the window is gone; the
// dialog belongs to the window and goes once closed. A session gone by the answer hears nothing.
ui_kit::widgets::Dialog* open_discard_question(const DiscardQuestion& question,
                                               ui_kit::Weak<session::ComposeSession> session,
                                               const ui_kit::widgets::WindowHandle& window);

// Opens the no-subject question: "Send Anyway" closes it and the session emits `answer`
// (`SendAnyway`, or `SendAtAnyway` with the time of a scheduled send).
ui_kit::widgets::Dialog* open_no_subject_question(session::ComposeEvent answer,
                                                  ui_kit::Weak<session::ComposeSession> session,
                                                  const ui_kit::widgets::WindowHandle& window);

} // namespace ostrel_mail_ui::compose_dialogs
