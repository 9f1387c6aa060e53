// The small callbacks the shell hands to itself, to the link status, to the mail drain and to the
// desktop side, so that each can reach another entity without holding it: the backstage's
// account cards and extra sections, the link status's click, the sink of desktop events and the
// actions the tray and later starts ask of the shell. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/main/compose_intake.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {

// An event of the mail side that the desktop shows: the engine's new mail and failed sends.
using DesktopEvent = ostrel_jmap::sync::EngineEvent;
using HubNotify = std::function<void(const DesktopEvent&)>;
// The desktop hub's notify once the hub runs; empty before.
using HubCell = std::shared_ptr<std::optional<HubNotify>>;

// The mail module's account cards, with the source's state.
StatusProvider status_provider(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail);

// The mail module's "bs-vacation" while it has an out-of-office record, then "bs-portal" while the
// cell holds the portal's address; each the same widget from one call to the next, brought up to
// date. The portal's button opens the address known when the entries were asked for, and only
// an https one.
BackstageEntries backstage_entries(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                                   PortalCell portal, std::shared_ptr<DesktopOpener> opener);

// Without a mail host every click asks each part with a retry action to sync now, whatever the
// state.
link_status::LinkStatus::ClickHandler
link_click_action(const ui_kit::Weak<link_status::LinkStatus>& status);

// Passes each event to the hub's notify; drops it while the cell is empty.
HubNotify desktop_event_sink(HubCell cell);

// The mail module's side of the hub actions; each stays empty until the mail module offers it.
struct MailHubHooks {
    std::function<void(const WindowHandle&)> new_message;
    // A compose request from outside, as the intake made it.
    std::function<void(const main::ExternalCompose&, const WindowHandle&)> open_compose_request;
    std::function<void(const std::vector<std::filesystem::path>&, const WindowHandle&)>
        open_message_files;
};

// What the mail module is handed for a request from outside: the staged files checked again
// and attached, the offered ones copied in only once the user agrees.
ostrel_mail_ui::module::ComposeRequest compose_request(const main::ExternalCompose& external);

// The people page's Send mail: Mail comes forward with a new message to these people.
void send_mail_from_people(const ui_kit::Weak<Shell>& shell,
                           const ui_kit::Weak<ostrel_mail_ui::module::MailModule>& mail,
                           const std::vector<ostrel_mail_ui::module::Participant>& to,
                           const WindowHandle& window);

// The hooks the mail module offers: files handed over by the command line or a later start
// reach its message files, opened with the window of the hand-over.
MailHubHooks mail_hub_hooks(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail);

// The mail module hands the files it opens for the user (attachments, from the main window and
// from message windows alike) to the shell's opener.
void open_mail_files_with(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                          std::shared_ptr<DesktopOpener> opener);

using WindowAction = std::function<void(const WindowHandle&)>;
using ComposeAction =
    std::function<void(const ostrel_core::mailto::ComposeRequest&, const WindowHandle&)>;
using OpenFilesAction =
    std::function<void(const std::vector<std::filesystem::path>&, const WindowHandle&)>;

// Shows Mail on Home without the backstage (the options stay), focuses it, then asks the mail
// module for a new message.
WindowAction hub_new_mail_action(ui_kit::Weak<Shell> shell,
                                 std::shared_ptr<const MailHubHooks> mail);
// As the new-mail action, then hands the request through the compose intake to the mail
// module.
ComposeAction hub_compose_action(ui_kit::Weak<Shell> shell,
                                 std::shared_ptr<const MailHubHooks> mail);
// Hands the files to the mail module; the module and the tab stay.
OpenFilesAction hub_open_files_action(std::shared_ptr<const MailHubHooks> mail);

} // namespace ostrel::shell
