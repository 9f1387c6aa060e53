#include "ostrel_mail_ui/compose_window.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QVBoxLayout>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <rich_text/editor.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/file_drop.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <utility>

namespace ostrel_mail_ui::compose_window {

namespace kit = ui_kit::widgets;
namespace se = ostrel_mail_ui::session;
using ostrel_ui::text_line::TextLine;
using Ctx = ui_kit::UpdateContext<se::ComposeSession>;

namespace {

constexpr int kWidth = 980;
constexpr int kHeight = 760;

int px(double px16) {
    return int(kit::Metrics::scaled(px16) + 0.5);
}

} // namespace

std::string window_title(const se::ComposeSession& session) {
    const std::string subject = session.subject_text();
    if (subject.empty())
        return ostrel_i18n::tr("mail-compose-window-title-untitled");
    return ostrel_i18n::tr_args("mail-compose-window-title", {{"subject", subject}});
}

ComposeWindow::ComposeWindow(ui_kit::Handle<se::ComposeSession> session, kit::WindowHandle window,
                             QWidget* parent)
    : View<se::ComposeSession>(session, parent), window_(std::move(window)) {
    setObjectName("compose-window-root");
    kit::set_key_context(this, mail::kKeyContext);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title_box = new QWidget(this);
    title_box->setObjectName("compose-window-title-box");
    auto* title_layout = new QVBoxLayout(title_box);
    title_layout->setContentsMargins(px(16), px(10), px(16), px(6));
    title_text_ = new TextLine(18, 600, "foreground", TextLine::Mode::Elide, title_box);
    title_text_->setObjectName("compose-window-title");
    title_layout->addWidget(title_text_);
    column->addWidget(title_box);

    view_ = new se::ComposeView(session, se::Place::Window, this);
    column->addWidget(view_, 1);

    const ui_kit::Weak<se::ComposeSession> weak = session.downgrade();
    // Bubbling only, so that a control below that takes Ctrl+Enter itself keeps it.
    kit::on_action<mail::Send>(this, ui_kit::Phase::Bubble,
                               [weak](const mail::Send&, ui_kit::KeyHandlerContext&) {
                                   if (auto s = weak.upgrade())
                                       s->update([](se::ComposeSession&, Ctx& ctx) {
                                           ctx.emit(se::ComposeEvent{se::event::Send{}});
                                       });
                               });
    (void)window_.on_should_close([weak, handle = window_] { return may_close(weak, handle); });
    // Files dropped anywhere on the window are attached, as the Attach command's hover text says.
    kit::FileDropTarget::attach(this, [weak](kit::FilePaths paths) {
        if (paths.empty())
            return;
        if (auto s = weak.upgrade())
            s->update(
                [&](se::ComposeSession& c, Ctx& ctx) { c.attach_files(std::move(paths), ctx); });
    });

    // Once the window is shown and the view has made its fields (its first sync is queued
    // before this): a hidden widget does not take the focus.
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
            if (auto h = weak.upgrade())
                h->update([this](se::ComposeSession& c, Ctx&) {
                    if (c.focus_recipients_first)
                        c.focus_to_field();
                    else
                        c.editor.read().focus(this);
                });
        },
        Qt::QueuedConnection);
    // The title also follows the subject input, which changes without the session noticing.
    const se::ComposeSession& s = session.read();
    subject_changed_ = ui_kit::observe(s.subject, [this] { schedule_sync(); });

    shown_title_ = window_title(s);
    (void)window_.set_title(shown_title_);
    title_text_->set_text(QString::fromStdString(shown_title_));
}

void ComposeWindow::sync() {
    const std::string title = window_title(entity().read());
    if (title != shown_title_) {
        (void)window_.set_title(title);
        shown_title_ = title;
    }
    title_text_->set_text(QString::fromStdString(title));
    // The background follows a change of theme.
    update();
}

void ComposeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::theme_color("background"));
}

bool may_close(const ui_kit::Weak<se::ComposeSession>& weak, const kit::WindowHandle& window) {
    // Nothing left to ask with: the program is going or the window is.
    if (!ui_kit::App::exists() || !window.is_open())
        return true;
    const auto session = weak.upgrade();
    if (!session)
        return true;
    const bool asking = kit::Dialog::open_in(window.window()) != nullptr;
    return session->update([&](se::ComposeSession& s, Ctx& ctx) {
        // An address typed but not yet a chip is part of what would be lost.
        s.commit_recipient_inputs(ctx);
        if (s.snapshot() == s.saved_record())
            return true;
        if (!asking)
            ctx.emit(se::ComposeEvent{se::event::CloseRequested{}});
        return false;
    });
}

std::optional<kit::WindowHandle>
open_compose_window(const ui_kit::Handle<se::ComposeSession>& session, ui_kit::App& app) {
    app.assert_main_thread();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    kit::WindowOptions options;
    options.title = window_title(session.read());
    options.width = kWidth;
    options.height = kHeight;
    options.centred = true;
    kit::WindowHandle opened = kit::open_window(options, [&](kit::Root& root) -> QWidget* {
        auto* window = qobject_cast<kit::Window*>(root.window());
        kit::WindowHandle handle(window);
        // Before the view exists, so that whatever it starts already goes to this window.
        session.update([&](se::ComposeSession& s, Ctx&) { s.set_window(handle); });
        return new ComposeWindow(session, handle);
    });
    return opened;
}

void close_compose_window(const kit::WindowHandle& window) {
    (void)window.update([](kit::Window& w) {
        w.should_close = {};
        w.close();
    });
}

} // namespace ostrel_mail_ui::compose_window
