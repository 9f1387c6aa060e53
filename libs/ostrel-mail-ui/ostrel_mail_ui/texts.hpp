#pragma once

// The mail module's texts: its two embedded Fluent resources and the small builders that fill
// one message's arguments and look it up in the current language (`ostrel_i18n::tr_args`).
// Builders never join translated pieces themselves; dates, times and sizes arrive formatted,
// counts go in as Fluent numbers so that the resource picks the plural form.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_mail_ui::texts {

// The embedded resource of "de" or "en" ("resources/<language>/mail.ftl"); empty for any other
// code.
std::string_view resource_text(std::string_view language);

// Adds both resources to the localisation layer, once per process (a second call does nothing,
// since the same keys twice would make every later `set_language` fail).
void register_resources();

// An unsigned count as a Fluent number.
using ostrel_i18n::count_arg;

// Why a draft cannot be sent: no recipient; one invalid address (quoted) or a number of them;
// attachments over the server's limit, in megabytes rounded up.
std::string compose_problem_text(const ostrel_core::store::SendProblem& problem);

// `$day`, `$weekday`, `$date` and `$time`, in that order, all strings.
ostrel_i18n::Args relative_args(const list::RelativeDateTime& when);
std::string after_hours_text(const list::RelativeDateTime& when);
std::string send_later_at_text(const list::RelativeDateTime& when);
std::string scheduled_notice_text(const list::RelativeDateTime& when);
std::string delivery_scheduled_text(const list::RelativeDateTime& when);

std::string date_header_text(std::string_view weekday, std::string_view date,
                             std::string_view time);
std::string weekday_and_date_text(std::string_view weekday, std::string_view date);
std::string weekday_time_text(std::string_view weekday, std::string_view time);
std::string long_date_text(std::string_view date, std::string_view time);

std::string copied_notice_text(std::uint64_t count, std::string_view folder);
// `to_trash` messages moved to Deleted Items, `for_good` deleted for good. (Not `forever`: Qt
// defines that as a macro.)
std::string deleted_notice_text(std::uint64_t to_trash, std::uint64_t for_good);
std::string empty_question_text(std::string_view folder, std::uint64_t count);
// `used` and `limit` are formatted sizes.
std::string storage_text(std::string_view used, std::string_view limit, bool nearly_full);
std::string delivery_failed_text(std::string_view reason);
std::string image_refused_text(std::string_view size, std::string_view limit);

// An attachment that compose refused, with the byte sizes of the refusal.
namespace attachment_rejection {
struct ByPolicy {
    std::string name;
    ostrel_core::attachment_policy::Reason reason =
        ostrel_core::attachment_policy::Reason::NotAllowed;
    bool operator==(const ByPolicy&) const = default;
};
struct TooLarge {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t limit = 0;
    bool operator==(const TooLarge&) const = default;
};
struct OverTotal {
    std::string name;
    std::uint64_t attached = 0; // bytes already attached
    std::uint64_t limit = 0;    // total limit
    bool operator==(const OverTotal&) const = default;
};
} // namespace attachment_rejection
using AttachmentRejection =
    std::variant<attachment_rejection::ByPolicy, attachment_rejection::TooLarge,
                 attachment_rejection::OverTotal>;
using SizeFormatter = std::function<std::string(std::uint64_t bytes)>;

std::string policy_reason_text(ostrel_core::attachment_policy::Reason reason);
std::string attachment_rejected_text(const AttachmentRejection& rejection,
                                     const SizeFormatter& format_size);

std::string prefixed_subject(std::string_view prefix, std::string_view subject);
std::string receipt_body_text(std::string_view to, std::string_view subject, std::string_view sent,
                              std::string_view displayed);
std::string reply_external_text(std::string_view address);
std::string name_warning_text(std::string_view name, std::string_view address,
                              std::string_view known, bool colleague);
std::string domain_warning_text(std::string_view domain, std::string_view similar);
std::string link_mismatch_text(std::string_view shown, std::string_view actual);
std::string file_open_failed_text(std::string_view name, std::string_view reason);
// `start` and `end` are formatted dates.
std::string vacation_scheduled_text(std::string_view start, std::optional<std::string_view> end);

} // namespace ostrel_mail_ui::texts

namespace ostrel_mail_ui::module {

// A system folder's name in the current language by its role (the numbers of
// `ostrel_core::store::FolderRole`, 0 inbox … 6 outbox); any other role keeps the folder's own
// name unchanged.
std::string folder_display_name(std::uint8_t role, std::string_view own_name);
inline std::string folder_display_name(ostrel_core::store::FolderRole role,
                                       std::string_view own_name) {
    return folder_display_name(static_cast<std::uint8_t>(role), own_name);
}

} // namespace ostrel_mail_ui::module

namespace ostrel_mail_ui::file_window {

// The opened message file's window title: "mail-file-window-title" with the subject as given
// when it holds anything but white space, else the caller's fallback.
std::string window_title(std::string_view subject, std::string_view fallback);

} // namespace ostrel_mail_ui::file_window
