/*
 * Keeps the calendar's invitation bar for the last announced mail message in the mail module as a
 * notice. An announcement resets the shared `Followed` record and starts a retry task, which
 * fetches the invitation text and passes it to `offer`. `offer` renders the bar from the calendar
 * module's present data and updates the mail module only when the bar differs from the last one. A
 * calendar notification runs `offer` again on the stored text, as long as that message is still
 * selected.
 */
#include "ostrel/wiring/invitation_bar.hpp"

#include "ostrel/wiring/invitation_retry.hpp"

#include <memory>
#include <optional>
#include <ostrel_core/text.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <variant>

namespace ostrel::wiring {

namespace {

namespace mail_ui = ostrel_mail_ui::module;
namespace cal = ostrel_calendar_ui::module;
namespace store = ostrel_core::store;

// The invitation of the message the mail module announced last, and its bar as last handed on.
struct Followed {
    // Weak, because the subscription callbacks own this record and strong handles would keep both
    // modules alive through it.
    ui_kit::Weak<mail_ui::MailModule> mail;
    ui_kit::Weak<cal::CalendarModule> calendar;
    ShowCalendar show_calendar;
    std::optional<store::MessageId> message;
    std::string sender; // of the message
    // Empty from an announcement until its fetch delivers; `offer` does nothing meanwhile.
    InvitationData text;
    std::optional<cal::InvitationBar> bar;
    ui_kit::Task retry;
};

// The bar for the followed text handed to the mail module when it changed; true when there is
// one, none when a module is gone.
std::optional<bool> offer(Followed& f) {
    // None means that no bar could be worked out, for want of a module, a message or a text. False
    // means that the calendar had no bar for the text.
    const auto mail = f.mail.upgrade();
    const auto calendar = f.calendar.upgrade();
    if (!mail || !calendar || !f.message || !f.text)
        return std::nullopt;
    std::optional<cal::InvitationBar> bar =
        cal::render_invitation_bar(calendar->read(), *f.text, f.sender);
    // Calendar notifications that leave the bar as it was stop here, without an update of the mail
    // module.
    if (bar == f.bar)
        return bar.has_value();
    f.bar = bar;
    const std::optional<mail_ui::AppNotice>& current = mail->read().app_notice();
    // Without a bar this point is reached only if one was offered before. Its notice is cleared
    // only while it still belongs to this message; a notice for another message stays.
    if (!bar && !(current && current->message == *f.message))
        return false;
    std::optional<mail_ui::AppNotice> notice;
    if (bar)
        notice = invitation_notice(*f.message, *bar, f.calendar, f.show_calendar);
    mail->update([&](mail_ui::MailModule& m, mail_ui::MailModule::Ctx& ctx) {
        m.set_app_notice(std::move(notice), ctx);
    });
    return bar.has_value();
}

// Text carried by the invitation itself wins; otherwise the attachment is read from the mail
// source. Data that is not ready, or ready without bytes, is reported as `Offline`.
std::expected<InvitationData, store::MailSourceError>
fetch(const ui_kit::Weak<mail_ui::MailModule>& mail, const mail_ui::Invitation& invitation) {
    if (invitation.text)
        return std::make_shared<const std::string>(*invitation.text);
    const auto module = mail.upgrade();
    if (!module)
        return std::unexpected(store::mail_error::UnknownMessage{invitation.message});
    const store::AttachmentData data =
        module->read().source()->attachment_data(invitation.message, invitation.attachment.id);
    const auto* ready = std::get_if<store::attachment_data::Ready>(&data);
    if (!ready || !ready->bytes)
        return std::unexpected(store::mail_error::Offline{});
    const std::string_view bytes(reinterpret_cast<const char*>(ready->bytes->data()),
                                 ready->bytes->size());
    // `bytes` only views `data`, which ends with this call, so the result has to be a string of
    // its own.
    return std::make_shared<const std::string>(
        ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(bytes)));
}

void announced(const std::shared_ptr<Followed>& f, const mail_ui::Invitation& invitation) {
    f->message = invitation.message;
    f->sender = invitation.sender;
    // Both must be cleared before the retry starts. An old text could be rendered for the new
    // message, and an old bar equal to the new one would make `offer` skip handing it over.
    f->text.reset();
    f->bar.reset();
    // The retry task is stored in the record, so a strong pointer in its callback could keep the
    // record alive through itself.
    const std::weak_ptr<Followed> weak = f;
    InvitationRetry retry;
    retry.fetch = [mail = f->mail, invitation] { return fetch(mail, invitation); };
    retry.apply = [weak, message = invitation.message](const InvitationData& data)
        -> std::optional<bool> {
        const auto followed = weak.lock();
        // Drops a late result: if A is announced and then B, the text of A finds B in the record
        // and is not applied.
        if (!followed || followed->message != message)
            return std::nullopt;
        followed->text = data;
        return offer(*followed);
    };
    // Gives the selected message as a string, the same form as `retry.message`, so that the two
    // can be compared.
    retry.shown_message = [mail = f->mail]() -> std::optional<std::string> {
        const auto module = mail.upgrade();
        if (!module || !module->read().selected_message())
            return std::nullopt;
        return module->read().selected_message()->str();
    };
    retry.message = invitation.message.str();
    // A new announcement ends the attempts for the one before.
    f->retry = apply_with_retry(std::move(retry));
}

} // namespace

mail_ui::AppNotice invitation_notice(const store::MessageId& message, const cal::InvitationBar& bar,
                                     const ui_kit::Weak<cal::CalendarModule>& calendar,
                                     ShowCalendar show_calendar) {
    mail_ui::AppNotice notice{message, bar.text, ostrel_ui::icons::AppIcon::Calendar, {}};
    for (const cal::InvitationButton& button : bar.buttons) {
        // Everything is captured by value, because the notice outlives the `bar` and `button`
        // references it is built from.
        auto run = [calendar, show_calendar, event = bar.event_id,
                    action = button.action](const ui_kit::widgets::WindowHandle& window) {
            // After the press: the answer may replace the bar whose button was pressed.
            ui_kit::App::current().executor().post([calendar, show_calendar, event, action,
                                                    window] {
                // Upgraded when the posted task runs, not at the press, since the module may go
                // away in between.
                const auto module = calendar.upgrade();
                if (!module)
                    return;
                module->update([&](cal::CalendarModule& m, cal::CalendarModule::Ctx& ctx) {
                    cal::answer_invitation(m, event, action, window, ctx);
                });
                // Runs after the answer has been passed on, and only if a callback was supplied.
                if (action == cal::kInvitationShow && show_calendar)
                    show_calendar(window);
            });
        };
        notice.actions.push_back(
            {button.caption,
             std::make_shared<const std::function<void(const ui_kit::widgets::WindowHandle&)>>(
                 std::move(run))});
    }
    return notice;
}

std::vector<ui_kit::Subscription> follow_invitations(const MailModuleHandle& mail,
                                                     const CalendarModuleHandle& calendar,
                                                     ShowCalendar show_calendar) {
    // Shared by both callbacks below, so the record, with its retry task, lasts until the
    // subscriptions release it.
    auto followed = std::make_shared<Followed>();
    followed->mail = mail.downgrade();
    followed->calendar = calendar.downgrade();
    followed->show_calendar = std::move(show_calendar);
    std::vector<ui_kit::Subscription> out;
    out.push_back(ui_kit::subscribe<mail_ui::MailModuleEvent>(
        mail, [followed](const mail_ui::MailModuleEvent& event) {
            if (const auto* invitation = std::get_if<mail_ui::Invitation>(&event.value))
                announced(followed, *invitation);
        }));
    // Calendar data applied, an answer stored: the bar of the message still shown anew.
    out.push_back(ui_kit::observe(calendar, [followed] {
        const auto module = followed->mail.upgrade();
        // Only invitation events change the record, so after a move to an ordinary message it
        // still names the old one. Without this comparison a calendar change could put the old bar
        // over the wrong message.
        if (module && followed->text && module->read().selected_message() == followed->message)
            (void)offer(*followed);
    }));
    return out;
}

} // namespace ostrel::wiring
