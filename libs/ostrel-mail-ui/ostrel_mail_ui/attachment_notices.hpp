#pragma once

// The notices that end the attachment flows of the mail module: why the policy refuses a file,
// and whether it was saved; each flow's notices replace each other under one key.

#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_mail_ui::source {

// The key under which the notices of one attachment's flow replace each other, so that
// "Loading …" gives way to how the flow ended.
std::string attachment_notice_key(std::string_view attachment_id);

// Takes the notice listed under `key` out of the window's list; nothing for an empty key.
void withdraw_notice(const ui_kit::widgets::WindowHandle& window, std::string_view key);

// The reason's text in the current language; empty without a reason.
std::string attachment_policy_reason(std::optional<ostrel_core::attachment_policy::Reason> reason);

// `reason_only`: a warning with the reason alone (a file that may be saved but not opened);
// otherwise an error "“name”: not permitted by your organization." followed by the reason.
ui_kit::widgets::Notification
attachment_policy_notice(std::string_view name, bool reason_only,
                         std::optional<ostrel_core::attachment_policy::Reason> reason);

} // namespace ostrel_mail_ui::source

namespace ostrel_mail_ui::reading {

// "Saved “name”" as a success, or "“name” could not be saved." as an error.
ui_kit::widgets::Notification attachment_saved_notice(bool saved, std::string_view name);

} // namespace ostrel_mail_ui::reading
