// A compose session in a top-level window of its own. The mail module keeps owning the session;
// the window shows it (the compose view with the window's ribbon, whose first group holds Send
// and Discard), keeps the platform window's title in step with the subject, sends on Ctrl+Enter
// anywhere inside it, and guards closing through the window manager: an unchanged session
// closes at once, a changed one stays open and asks the module (once) for its discard question.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit {
class App;
}
namespace ostrel_ui::text_line {
class TextLine;
}

namespace ostrel_mail_ui::session {
class ComposeSession;
class ComposeView;
} // namespace ostrel_mail_ui::session

namespace ostrel_mail_ui::compose_window {

// "<subject> – Message" with the trimmed subject, "Untitled – Message" when it is empty.
std::string window_title(const session::ComposeSession& session);

// The root of a compose window: the title text over the session's compose view. The session's
// focus-recipients-first flag decides where the keyboard focus goes first: the To field, else
// the body editor.
class ComposeWindow final : public ui_kit::widgets::View<session::ComposeSession> {
    Q_OBJECT
public:
    // Installs the should-close handler on `window`, which must be the window this becomes the
    // root of.
    ComposeWindow(ui_kit::Handle<session::ComposeSession> session,
                  ui_kit::widgets::WindowHandle window, QWidget* parent = nullptr);

    const ui_kit::widgets::WindowHandle& window_handle() const { return window_; }
    // The title last handed to the platform window.
    const std::string& shown_title() const { return shown_title_; }
    ostrel_ui::text_line::TextLine* title_text() const { return title_text_; }
    session::ComposeView* compose_view() const { return view_; }

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::widgets::WindowHandle window_;
    std::string shown_title_;
    ostrel_ui::text_line::TextLine* title_text_;
    session::ComposeView* view_;
    ui_kit::Subscription subject_changed_;
};

// Whether a compose window of `session` may close now, for the window manager's close: yes
// when the session is gone, or when its snapshot (typed addresses committed first) equals its
// last saved record. Otherwise no, and the session emits `CloseRequested` unless a dialog is
// already open in `window`, so that a repeated close does not stack a second question.
bool may_close(const ui_kit::Weak<session::ComposeSession>& session,
               const ui_kit::widgets::WindowHandle& window);

// Opens the session's window: 980 × 760 px, centred on the screen, titled with `window_title`,
// a new `ComposeWindow` as its root; the session is told its window, so that its notices,
// dialogs and focus moves go there. Nothing without a widget application. Not inside an update
// of the session.
std::optional<ui_kit::widgets::WindowHandle>
open_compose_window(const ui_kit::Handle<session::ComposeSession>& session, ui_kit::App& app);

// Closes a compose window whatever its session holds, for the module once it is done with the
// session (sent, saved, discarded, or saved on quit): the window's close guard is dropped
// first. A closed window is left alone.
void close_compose_window(const ui_kit::widgets::WindowHandle& window);

} // namespace ostrel_mail_ui::compose_window
