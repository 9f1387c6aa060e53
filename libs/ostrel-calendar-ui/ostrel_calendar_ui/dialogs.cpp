/*
 * Builds the calendar's modal dialogs and ties them to the module's events. A question starts with
 * `frame`, which makes title, text and an empty footer, gets its answers from left to right
 * through `add_button`, and is opened last. Delete confirmations go through the shared confirm
 * dialog instead. `follow_module` subscribes to four kinds of module events and turns them into a
 * question, a confirmation or a notification in one window.
 */
#include "ostrel_calendar_ui/dialogs.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <memory>
#include <ostrel_core/check.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel_calendar_ui::dialogs {

namespace {

namespace kit = ui_kit::widgets;
using texts::text;

// A null widget and a widget without a kit root fail the same check, so the dereference below it
// is not reached with null.
kit::Root& root_of(QWidget* window) {
    kit::Root* root = window ? kit::Root::of(window) : nullptr;
    ostrel_core::check::that(root != nullptr, "calendar dialog asked outside a kit window");
    return *root;
}

// A dialog with a title, one wrapped line of text and a footer the caller fills.
struct Frame {
    kit::Dialog* dialog;
    QLayout* footer;
};

// A wrapping footer keeps every label whole when the buttons need more than one line.
Frame frame(QWidget* window, const std::string& title, const std::string& body, const char* body_id,
            bool wrap = false) {
    auto* dialog = new kit::Dialog(root_of(window));
    dialog->set_title(title);
    // Ties the dialog's life to its closing, as nothing here owns or deletes it. Pointers to it,
    // including those returned to callers, are good only until then.
    ostrel_ui::confirm_dialog::delete_when_closed(dialog);
    auto* message = kit::plain(new QLabel(QString::fromStdString(body)));
    message->setObjectName(body_id);
    message->setWordWrap(true);
    dialog->set_content(message);
    auto* footer = new QWidget;
    if (wrap) {
        auto* flow = new kit::FlowLayout(footer, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        dialog->set_footer(footer);
        return {dialog, flow};
    }
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Added before any button, so the stretch takes up the free space on the left and the buttons
    // sit at the right edge.
    row->addStretch(1);
    dialog->set_footer(footer);
    return {dialog, row};
}

// Closes the dialog, then runs `then`; a dialog answers once.
void add_button(const Frame& f, const char* id, const std::string& label, bool primary,
                std::function<void()> then) {
    auto* button = new kit::Button;
    button->setObjectName(id);
    button->set_label(label);
    button->set_variant(primary ? kit::ButtonVariant::Primary : kit::ButtonVariant::Ghost);
    f.footer->addWidget(button);
    // The dialog is the connection's context object: Qt drops the handler when the dialog is
    // destroyed, so the captured raw pointer is not used after that.
    QObject::connect(button, &QAbstractButton::clicked, f.dialog,
                     [dialog = f.dialog, then = std::move(then)] {
                         // Makes the first answer the only one: `cancel` below closes the dialog,
                         // and a later click on this or another button finds it closed.
                         if (!dialog->is_open())
                             return;
                         // Copied to the stack because closing may destroy the dialog, and with it
                         // this connection and the captured `then`. Calling the captured function
                         // after `cancel` could then read freed memory.
                         const auto run = then;
                         dialog->cancel();
                         if (run)
                             run();
                     });
}

kit::Dialog* confirm(QWidget* window, const std::string& body, std::function<void()> action) {
    // Called for its check alone; the result is dropped. A widget without a kit root is stopped
    // here, before the shared confirm dialog is asked for.
    root_of(window);
    return ostrel_ui::confirm_dialog::open_confirm(window,
                                                   {text("calendar-delete-title"), body,
                                                    text("calendar-event-delete"),
                                                    text("calendar-cancel")},
                                                   "calendar-delete-text", std::move(action));
}

} // namespace

kit::Dialog* open_series_question(QWidget* window, const std::string& body, bool offer_following,
                                  std::function<void(SeriesScope)> then) {
    const Frame f =
        frame(window, text("calendar-series-question-title"), body, "series-text", offer_following);
    // The answers share one slot that holds the continuation. The first to run takes it out with
    // `exchange` and leaves the slot empty before calling it, so a second answer, even one made
    // during that call, does nothing.
    auto once = std::make_shared<std::function<void(SeriesScope)>>(std::move(then));
    const auto answer = [once](SeriesScope scope) {
        return [once, scope] {
            if (auto fn = std::exchange(*once, nullptr))
                fn(scope);
        };
    };
    // The empty function makes this button close the dialog and run nothing.
    add_button(f, "series-cancel", text("calendar-cancel"), false, {});
    if (offer_following)
        add_button(f, "series-following", text("calendar-series-following"), false,
                   answer(SeriesScope::Following));
    add_button(f, "series-whole", text("calendar-series-whole"), false, answer(SeriesScope::Whole));
    add_button(f, "series-only-this", text("calendar-series-only-this"), true,
               answer(SeriesScope::OnlyThis));
    // Has to follow the `add_button` calls, because the search for buttons finds only those
    // already in the footer.
    if (offer_following) {
        f.dialog->set_width(kSeriesQuestionWideWidth);
        // Narrower padding keeps the four labels on one line where the language allows.
        for (auto* b : f.dialog->footer()->findChildren<kit::Button*>())
            b->set_padding(8);
    }
    f.dialog->open();
    return f.dialog;
}

kit::Dialog* open_delete_confirmation(QWidget* window, std::string event_id,
                                      const ui_kit::Weak<module::CalendarModule>& module) {
    // The module is held weakly, so an open dialog does not keep it alive; if it is gone when the
    // user confirms, nothing is deleted. The id is moved into the action, which runs long after
    // this function has returned.
    return confirm(window, text("calendar-delete-text"), [module, id = std::move(event_id)] {
        if (const auto m = module.upgrade())
            m->update([&](module::CalendarModule& state, module::CalendarModule::Ctx& ctx) {
                state.delete_event(id, ctx);
            });
    });
}

kit::Dialog* open_window_delete_confirmation(QWidget* window, const std::string& body,
                                             std::function<void()> confirm_fn) {
    return confirm(window, body, std::move(confirm_fn));
}

// What discarding and saving mean is left to the functions passed in. An empty one is allowed: its
// button then just closes the dialog.
kit::Dialog* open_unsaved_changes(QWidget* window, UnsavedAnswers answers) {
    const Frame f = frame(window, text("calendar-unsaved-title"), text("calendar-unsaved-text"),
                          "event-unsaved-text");
    add_button(f, "event-unsaved-cancel", text("calendar-cancel"), false, {});
    add_button(f, "event-unsaved-discard", text("calendar-discard"), false,
               std::move(answers.discard));
    add_button(f, "event-unsaved-save", text("calendar-save"), true, std::move(answers.save));
    f.dialog->open();
    return f.dialog;
}

std::vector<ui_kit::Subscription>
follow_module(const ui_kit::Handle<module::CalendarModule>& module, QWidget* window) {
    // Turns null when the widget is destroyed. The caller keeps the subscriptions and may hold
    // them longer than the widget lives, so a raw pointer could dangle in the handlers below.
    QPointer<QWidget> where(window);
    std::vector<ui_kit::Subscription> out;
    out.push_back(ui_kit::subscribe<module::SeriesQuestion>(
        module, [where](const module::SeriesQuestion& question) {
            if (where)
                open_series_question(where, question.text, question.offer_following,
                                     question.answer);
        }));
    // Captures a weak reference, since a strong handle stored in the subscription would keep the
    // module alive for as long as the subscription exists.
    out.push_back(ui_kit::subscribe<module::ConfirmDelete>(
        module, [where, weak = module.downgrade()](const module::ConfirmDelete& request) {
            if (where)
                open_delete_confirmation(where, request.event_id, weak);
        }));
    out.push_back(
        ui_kit::subscribe<module::ErrorNotice>(module, [where](const module::ErrorNotice& notice) {
            // If the widget is gone or no notification list is found for it, the notice is dropped
            // silently.
            if (auto* list = where ? kit::Notifications::of(where) : nullptr)
                list->push(kit::Notification::error(notice.text));
        }));
    out.push_back(ui_kit::subscribe<module::DroppedWorkNotice>(
        module, [where](const module::DroppedWorkNotice& notice) {
            if (auto* list = where ? kit::Notifications::of(where) : nullptr)
                list->push(kit::Notification::warning(notice.text));
        }));
    return out;
}

} // namespace ostrel_calendar_ui::dialogs
