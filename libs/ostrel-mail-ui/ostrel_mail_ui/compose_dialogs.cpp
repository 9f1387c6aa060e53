/*
 * Shows a question in a dialog of the window and turns the chosen button into an event emitted by
 * the compose session. The discard question supplies its own footer, while the no-subject question
 * passes a callback to the dialog's open. Both hold the session weakly, so a dialog left open does
 * not keep it alive, and both return nullptr when no dialog could be made.
 */
#include "ostrel_mail_ui/compose_dialogs.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_dialogs.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <utility>

namespace ostrel_mail_ui::compose_dialogs {

namespace {

namespace w = ui_kit::widgets;
using ostrel_i18n::tr;
using session::ComposeEvent;
using session::ComposeSession;

// The session is looked up when the answer comes, not when the question opens. Emitting needs an
// update context, which is why this goes through update although the session itself is left as it
// is.
void emit_on(const ui_kit::Weak<ComposeSession>& session, const ComposeEvent& event) {
    if (auto handle = session.upgrade())
        handle->update([&](ComposeSession&, ComposeSession::Ctx& ctx) { ctx.emit(event); });
}

QLabel* body_label(const std::string& text, const char* id) {
    auto* label = w::plain(new QLabel(QString::fromStdString(text)));
    label->setObjectName(QString::fromStdString(ui_kit::ElementId(id).str()));
    // Wrapping lets a long translation run over several lines instead of widening the dialog.
    label->setWordWrap(true);
    return label;
}

w::Button* footer_button(const char* id, const std::string& label, w::ButtonVariant variant) {
    auto* button = new w::Button;
    button->setObjectName(QString::fromStdString(ui_kit::ElementId(id).str()));
    button->set_label(label);
    button->set_variant(variant);
    return button;
}

} // namespace

// Text and offer come from the same flag, so the wording and the presence of the Save button
// cannot disagree.
DiscardQuestion discard_question(bool changed) {
    if (changed)
        return {tr("mail-compose-discard-changed-text"), true};
    return {tr("mail-compose-discard-saved-text"), false};
}

w::Dialog* open_discard_question(const DiscardQuestion& question,
                                 ui_kit::Weak<ComposeSession> session,
                                 const w::WindowHandle& window) {
    w::Dialog* dialog = folder_dialogs::make_dialog(window, tr("mail-compose-discard-title"),
                                                    tr("mail-compose-discard"));
    if (!dialog)
        return nullptr;
    dialog->set_content(body_label(question.text, "discard-message"));
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first and takes up the spare width, which pushes the buttons to the end of
    // the row.
    row->addStretch(1);
    auto* cancel =
        footer_button("discard-cancel", tr("mail-compose-cancel"), w::ButtonVariant::Ghost);
    // With the dialog as context object, Qt drops the connection when the dialog is destroyed, so
    // the captured pointer is not used after that.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->cancel(); });
    row->addWidget(cancel);
    // Shared by Discard and Save Draft. The dialog is closed before the event goes out, so whoever
    // handles the event does not find the question still open.
    auto answer = [dialog, session](ComposeEvent event) {
        dialog->cancel();
        emit_on(session, event);
    };
    auto* discard =
        footer_button("discard-confirm", tr("mail-compose-discard"), w::ButtonVariant::Ghost);
    QObject::connect(discard, &QAbstractButton::clicked, dialog,
                     [answer] { answer(session::event::Discard{}); });
    row->addWidget(discard);
    if (question.offer_save) {
        auto* save =
            footer_button("discard-save", tr("mail-compose-save-draft"), w::ButtonVariant::Primary);
        QObject::connect(save, &QAbstractButton::clicked, dialog,
                         [answer] { answer(session::event::SaveAndClose{}); });
        row->addWidget(save);
    }
    dialog->set_footer(footer);
    // Opened last, once content and footer are in place.
    dialog->open();
    return dialog;
}

w::Dialog* open_no_subject_question(ComposeEvent answer, ui_kit::Weak<ComposeSession> session,
                                    const w::WindowHandle& window) {
    w::Dialog* dialog = folder_dialogs::make_dialog(window, tr("mail-compose-no-subject-title"),
                                                    tr("mail-compose-send-anyway"));
    if (!dialog)
        return nullptr;
    dialog->set_content(body_label(tr("mail-compose-no-subject-text"), "no-subject-message"));
    // The answer is fixed when the question opens and stored in the callback, so the time inside a
    // scheduled send reaches the session as it was given.
    dialog->open(
        [answer = std::move(answer), session = std::move(session)] { emit_on(session, answer); });
    return dialog;
}

} // namespace ostrel_mail_ui::compose_dialogs
