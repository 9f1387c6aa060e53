/*
 * Builds the callbacks that link the mail module, the shell, the link status and the desktop hub.
 * Most capture weak handles or shared cells and look at them when called, so a callback may be
 * made before its target is ready and may outlive it. A compose request from the hub first brings
 * Mail forward, passes through main::compose_intake(), and reaches the mail hook, where
 * compose_request() turns it into what the mail module takes.
 */
#include "ostrel/shell/callbacks.hpp"

#include <QPointer>
#include <ostrel/shell/chrome.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/vacation.hpp>
#include <ostrel_platform/handoff.hpp>
#include <utility>

namespace ostrel::shell {
namespace {

// The shell's part of the new-mail and compose actions; the options stay open.
void show_mail(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    select_module(shell, ModuleKind::Mail, window);
}

} // namespace

StatusProvider status_provider(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail) {
    // Weak, so that the provider does not keep the module alive; without the module there are no
    // cards.
    return [weak = mail.downgrade()]() -> std::vector<ostrel_ui::account_card::AccountCard> {
        const auto handle = weak.upgrade();
        if (!handle)
            return {};
        return handle->read().source_status();
    };
}

BackstageEntries backstage_entries(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                                   PortalCell portal, std::shared_ptr<DesktopOpener> opener) {
    // The sections handed out last, given again (the out-of-office one with its new state): a
    // new one on every render would take the focus and a press away from its tile or button.
    struct Kept {
        // The address that `section` was built for; a different one in the cell makes a new
        // section.
        std::string address;
        // QPointers turn null when Qt deletes the widget, for example together with its parent
        // page, and the next call then builds a new one.
        QPointer<QWidget> section;
        QPointer<ostrel_ui::backstage::BackstageSectionWidget> vacation;
    };
    // `kept` is shared because a std::function can be copied: all copies hand out the same
    // widgets.
    return [mail = mail.downgrade(), portal = std::move(portal), opener = std::move(opener),
            kept = std::make_shared<Kept>()]() -> std::vector<QWidget*> {
        std::vector<QWidget*> out;
        const auto module = mail.upgrade();
        auto entry = module ? ostrel_mail_ui::vacation::backstage_entry(*module) : std::nullopt;
        if (entry) {
            // An existing widget takes the new state in place; only a missing one is rendered.
            // While the module has no entry, the widget is left out of the list but stays
            // remembered.
            if (kept->vacation)
                kept->vacation->apply(*entry);
            else
                kept->vacation = entry->render();
            out.push_back(kept->vacation.data());
        }
        // The cell is read on each call, so an address that arrives later shows at the next
        // render.
        if (!portal || !*portal)
            return out;
        if (!kept->section || kept->address != **portal) {
            kept->address = **portal;
            kept->section = chrome::portal_section(**portal, [opener](const std::string& address) {
                if (opener)
                    (void)open_server_address(*opener, address);
            });
        }
        out.push_back(kept->section.data());
        return out;
    };
}

link_status::LinkStatus::ClickHandler
link_click_action(const ui_kit::Weak<link_status::LinkStatus>& status) {
    // Weak: the link status holds this handler.
    return [status](std::uint8_t) {
        if (const auto handle = status.upgrade())
            handle->read().retry_all();
    };
}

HubNotify desktop_event_sink(HubCell cell) {
    return [cell = std::move(cell)](const DesktopEvent& event) {
        // Three things can be missing: the cell, the notify inside it, and a target in that
        // function. The cell is looked at for each event, so delivery begins as soon as it is
        // filled, without a new sink.
        if (cell && *cell && **cell)
            (**cell)(event);
    };
}

ostrel_mail_ui::module::ComposeRequest compose_request(const main::ExternalCompose& external) {
    ostrel_mail_ui::module::ComposeRequest out;
    out.to = external.to;
    out.cc = external.cc;
    out.bcc = external.bcc;
    out.subject = external.subject;
    out.body = external.body;
    out.skipped = external.skipped;
    // The resolver gets the paths alone and answers with the files it took and a count of those it
    // refused. With 1 already skipped by the intake and 1 of 3 attachments refused, `skipped`
    // becomes 2.
    if (!external.attachments.empty() && external.resolver) {
        // Checked again now: a staged file replaced since the intake is not taken.
        std::vector<std::filesystem::path> paths;
        for (const main::ExternalAttachment& a : external.attachments)
            paths.push_back(a.path);
        main::TakenFiles taken = external.resolver(paths);
        out.files = std::move(taken.files);
        out.skipped += taken.refused;
    }
    out.offer = external.offers;
    if (!out.offer.empty())
        // Only once the user agreed: each offered file is copied into a fresh hand-off batch
        // (regular, readable, not too large); the others are counted.
        out.offer_loader = [](const std::vector<std::filesystem::path>& files) {
            namespace ho = ostrel_platform::handoff;
            std::pair<std::vector<std::filesystem::path>, std::size_t> result{{}, 0};
            // Without a hand-off directory, or when the batch cannot be made, `batch` holds an
            // error. The loop then passes that error on for each file, so 3 offered files give an
            // empty list and a count of 3, with no separate path for the failure.
            const auto dir = ho::handoff_dir();
            auto batch = dir ? ho::HandoffBatch::create(*dir)
                             : ho::StageResult<ho::HandoffBatch>(
                                   std::unexpected(ho::StageError::of(ho::StageError::Kind::Io)));
            for (const std::filesystem::path& file : files) {
                auto copied =
                    batch ? batch->copy_file(file)
                          : ho::StageResult<std::filesystem::path>(std::unexpected(batch.error()));
                // One failed copy does not stop the rest; the caller gets the copied paths and the
                // number that failed.
                if (copied)
                    result.first.push_back(std::move(*copied));
                else
                    ++result.second;
            }
            return result;
        };
    return out;
}

void send_mail_from_people(const ui_kit::Weak<Shell>& shell,
                           const ui_kit::Weak<ostrel_mail_ui::module::MailModule>& mail,
                           const std::vector<ostrel_mail_ui::module::Participant>& to,
                           const WindowHandle& window) {
    const auto module = mail.upgrade();
    // Checked before Mail is shown, so that the shell does not change pages when no message can be
    // opened.
    if (!module || !module->read().compose_starter().new_message_to)
        return;
    show_mail(shell, window);
    module->read().compose_starter().new_message_to(to, window);
}

MailHubHooks mail_hub_hooks(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail) {
    using ostrel_mail_ui::module::MailModule;
    MailHubHooks hooks;
    // Weak: the hub keeps this and may outlast the module at exit.
    hooks.new_message = [weak = mail.downgrade()](const WindowHandle& window) {
        if (const auto module = weak.upgrade())
            module->update(
                [&](MailModule& m, MailModule::Ctx& ctx) { (void)m.new_message(window, ctx); });
    };
    hooks.open_compose_request = [weak = mail.downgrade()](const main::ExternalCompose& request,
                                                           const WindowHandle& window) {
        const auto module = weak.upgrade();
        // The starter's function is looked up at the time of the call, so one set after these
        // hooks were made is still found. Without it the request is dropped here.
        if (!module || !module->read().compose_starter().compose_from_request)
            return;
        module->read().compose_starter().compose_from_request(compose_request(request), window);
    };
    hooks.open_message_files =
        [weak = mail.downgrade()](const std::vector<std::filesystem::path>& paths,
                                  const WindowHandle& window) {
            if (const auto module = weak.upgrade())
                module->update([&](MailModule& m, MailModule::Ctx& ctx) {
                    m.open_message_files(paths, window, ctx);
                });
        };
    return hooks;
}

void open_mail_files_with(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                          std::shared_ptr<DesktopOpener> opener) {
    using ostrel_mail_ui::module::MailModule;
    // Returns before touching the module, so whatever opener it has stays in place.
    if (!opener)
        return;
    mail.update([&](MailModule& m, MailModule::Ctx&) {
        // The module shares ownership of the opener through this handler, and the opener's result
        // goes back to it.
        m.set_file_opener([opener = std::move(opener)](const std::filesystem::path& path) {
            return opener->open_path(path);
        });
    });
}

WindowAction hub_new_mail_action(ui_kit::Weak<Shell> shell,
                                 std::shared_ptr<const MailHubHooks> mail) {
    return [shell = std::move(shell), mail = std::move(mail)](const WindowHandle& window) {
        // Mail comes forward before the hook is asked, and also when there is no hook: the user
        // then still lands on the mail page.
        show_mail(shell, window);
        if (mail && mail->new_message)
            mail->new_message(window);
    };
}

ComposeAction hub_compose_action(ui_kit::Weak<Shell> shell,
                                 std::shared_ptr<const MailHubHooks> mail) {
    return [shell = std::move(shell), mail = std::move(mail)](
               const ostrel_core::mailto::ComposeRequest& request, const WindowHandle& window) {
        show_mail(shell, window);
        // The intake runs only when a hook can take its result.
        if (mail && mail->open_compose_request)
            mail->open_compose_request(main::compose_intake(request), window);
    };
}

OpenFilesAction hub_open_files_action(std::shared_ptr<const MailHubHooks> mail) {
    return [mail = std::move(mail)](const std::vector<std::filesystem::path>& paths,
                                    const WindowHandle& window) {
        if (mail && mail->open_message_files)
            mail->open_message_files(paths, window);
    };
}

} // namespace ostrel::shell
