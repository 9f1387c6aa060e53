/*
 * Builds each text by passing named arguments to one Fluent message, so word order, punctuation
 * and plural forms stay in the resources and not in the code. The mail keys come from what
 * register_resources adds, so it has to run before they can be looked up. Texts with several cases
 * choose the key first, from a variant's alternative, a count, a flag or a role. Apart from the
 * once flag there is no state here, and a key or variable renamed in this code must be renamed in
 * both languages.
 */
#include "ostrel_mail_ui/texts.hpp"

#include <array>
#include <limits>
#include <mutex>
#include <type_traits>

namespace ostrel_mail_ui::texts {
namespace {

using ostrel_i18n::Args;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;

// Makes an owned string for an argument list. The conversion from a view to std::string is
// explicit in the standard library, so it has to be spelled out somewhere.
std::string s(std::string_view text) {
    return std::string(text);
}

// Depends on a template parameter, so the static_assert in a visitor's last branch fires only when
// that branch is instantiated, that is when a variant gains an alternative that no branch handles.
// The build then stops instead of the text going missing.
template <class> inline constexpr bool always_false = false;

} // namespace

void register_resources() {
    static std::once_flag once;
    // Simultaneous first calls are covered too: one thread runs the lambda while the others wait
    // until both languages are in.
    std::call_once(once, [] {
        for (const char* language : {"de", "en"})
            ostrel_i18n::add_resources(language, resource_text(language));
    });
}

std::string compose_problem_text(const ostrel_core::store::SendProblem& problem) {
    namespace sp = ostrel_core::store::send_problem;
    // std::visit needs the same return type for every alternative, so the visitor names
    // std::string itself.
    return std::visit(
        [](const auto& p) -> std::string {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, sp::NoRecipient>) {
                return tr("mail-compose-problem-no-recipient");
            } else if constexpr (std::is_same_v<P, sp::InvalidRecipients>) {
                // Only a list of exactly one address is quoted, so front() is never called on an
                // empty list; any other size goes into the counted text.
                if (p.addresses.size() == 1)
                    return tr_args("mail-compose-problem-invalid-recipient",
                                   {{"address", p.addresses.front().email}});
                return tr_args("mail-compose-problem-invalid-recipients",
                               {{"count", count_arg(p.addresses.size())}});
            } else if constexpr (std::is_same_v<P, sp::TooLarge>) {
                // Rounded up, so the number shown is never below what the server refuses.
                const std::uint64_t megabytes = p.limit / 1'000'000 + (p.limit % 1'000'000 != 0);
                // For example, a limit of 25'500'000 bytes gives 25 + 1 = 26, while 25'000'000
                // gives exactly 25. Adding the remainder test after the division cannot overflow,
                // as adding 999'999 before it could.
                return tr_args("mail-compose-problem-too-large",
                               {{"megabytes", count_arg(megabytes)}});
            } else {
                static_assert(always_false<P>);
            }
        },
        problem);
}

// The four builders below share this list, so each of their messages may use whichever of the
// variables its language needs.
Args relative_args(const list::RelativeDateTime& when) {
    return {
        {"day", s(when.day)}, {"weekday", when.weekday}, {"date", when.date}, {"time", when.time}};
}

std::string after_hours_text(const list::RelativeDateTime& when) {
    return tr_args("mail-compose-after-hours", relative_args(when));
}

std::string send_later_at_text(const list::RelativeDateTime& when) {
    return tr_args("mail-compose-send-later-at", relative_args(when));
}

std::string scheduled_notice_text(const list::RelativeDateTime& when) {
    return tr_args("mail-scheduled-notice", relative_args(when));
}

std::string delivery_scheduled_text(const list::RelativeDateTime& when) {
    return tr_args("mail-delivery-scheduled", relative_args(when));
}

std::string date_header_text(std::string_view weekday, std::string_view date,
                             std::string_view time) {
    return tr_args("mail-date-header",
                   {{"weekday", s(weekday)}, {"date", s(date)}, {"time", s(time)}});
}

std::string weekday_and_date_text(std::string_view weekday, std::string_view date) {
    return tr_args("mail-weekday-and-date", {{"weekday", s(weekday)}, {"date", s(date)}});
}

std::string weekday_time_text(std::string_view weekday, std::string_view time) {
    return tr_args("mail-date-weekday-time", {{"weekday", s(weekday)}, {"time", s(time)}});
}

std::string long_date_text(std::string_view date, std::string_view time) {
    return tr_args("mail-date-long", {{"date", s(date)}, {"time", s(time)}});
}

std::string copied_notice_text(std::uint64_t count, std::string_view folder) {
    return tr_args("mail-notice-copied", {{"count", count_arg(count)}, {"folder", s(folder)}});
}

// For example, (3, 0) reports 3 trashed, (0, 2) reports 2 deleted for good, and (3, 2) uses the
// mixed text with a total of 5, of which 2 are gone forever. (0, 0) would take the first text with
// a count of 0; delete_notice returns early in that case.
std::string deleted_notice_text(std::uint64_t to_trash, std::uint64_t for_good) {
    if (for_good == 0)
        return tr_args("mail-notice-trashed", {{"count", count_arg(to_trash)}});
    if (to_trash == 0)
        return tr_args("mail-notice-deleted-forever", {{"count", count_arg(for_good)}});
    // The total stops at the largest value instead of wrapping round to a small one. Comparing
    // against max - for_good cannot underflow, so the sum is computed only when it fits.
    const std::uint64_t total = to_trash > std::numeric_limits<std::uint64_t>::max() - for_good
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : to_trash + for_good;
    return tr_args("mail-notice-deleted-mixed",
                   {{"count", count_arg(total)}, {"forever", count_arg(for_good)}});
}

std::string empty_question_text(std::string_view folder, std::uint64_t count) {
    return tr_args("mail-folder-empty-question",
                   {{"folder", s(folder)}, {"count", count_arg(count)}});
}

// The flag changes only the key; both messages receive the same two variables.
std::string storage_text(std::string_view used, std::string_view limit, bool nearly_full) {
    return tr_args(nearly_full ? "mail-account-storage-full" : "mail-account-storage",
                   {{"used", s(used)}, {"limit", s(limit)}});
}

std::string delivery_failed_text(std::string_view reason) {
    return tr_args("mail-delivery-failed", {{"reason", s(reason)}});
}

std::string image_refused_text(std::string_view size, std::string_view limit) {
    return tr_args("mail-compose-image-refused", {{"size", s(size)}, {"limit", s(limit)}});
}

// The core maps a reason to its key, so no list of reasons has to be kept in step here, but each
// key it returns needs a message in the resources.
std::string policy_reason_text(ostrel_core::attachment_policy::Reason reason) {
    return tr(ostrel_core::attachment_policy::message_key(reason));
}

// Sizes are turned into text by the caller's formatter, which keeps display settings out of this
// function. It is called for the two size refusals and not for a policy one, so those two need a
// non-empty std::function; an empty one throws std::bad_function_call.
std::string attachment_rejected_text(const AttachmentRejection& rejection,
                                     const SizeFormatter& format_size) {
    namespace ar = attachment_rejection;
    return std::visit(
        [&](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ar::ByPolicy>) {
                // The reason is translated on its own first and then inserted as a finished
                // string, so its wording must fit inside the outer message in each language.
                return tr_args("mail-compose-attach-rejected-policy",
                               {{"name", r.name}, {"reason", policy_reason_text(r.reason)}});
            } else if constexpr (std::is_same_v<T, ar::TooLarge>) {
                return tr_args("mail-compose-attach-rejected-too-large",
                               {{"name", r.name},
                                {"size", format_size(r.size)},
                                {"limit", format_size(r.limit)}});
            } else if constexpr (std::is_same_v<T, ar::OverTotal>) {
                return tr_args("mail-compose-attach-rejected-total",
                               {{"name", r.name},
                                {"attached", format_size(r.attached)},
                                {"limit", format_size(r.limit)}});
            } else {
                static_assert(always_false<T>);
            }
        },
        rejection);
}

// The separator between prefix and subject belongs to the message, so it can differ by language.
std::string prefixed_subject(std::string_view prefix, std::string_view subject) {
    return tr_args("mail-compose-prefixed-subject",
                   {{"prefix", s(prefix)}, {"subject", s(subject)}});
}

std::string receipt_body_text(std::string_view to, std::string_view subject, std::string_view sent,
                              std::string_view displayed) {
    return tr_args(
        "mail-receipt-mdn-body",
        {{"to", s(to)}, {"subject", s(subject)}, {"sent", s(sent)}, {"displayed", s(displayed)}});
}

std::string reply_external_text(std::string_view address) {
    return tr_args("mail-compose-reply-external", {{"address", s(address)}});
}

std::string name_warning_text(std::string_view name, std::string_view address,
                              std::string_view known, bool colleague) {
    return tr_args(colleague ? "mail-reading-sender-warning-name-colleague"
                             : "mail-reading-sender-warning-name-contact",
                   {{"name", s(name)}, {"address", s(address)}, {"known", s(known)}});
}

std::string domain_warning_text(std::string_view domain, std::string_view similar) {
    return tr_args("mail-reading-sender-warning-domain",
                   {{"domain", s(domain)}, {"similar", s(similar)}});
}

std::string link_mismatch_text(std::string_view shown, std::string_view actual) {
    return tr_args("mail-reading-link-mismatch", {{"shown", s(shown)}, {"actual", s(actual)}});
}

std::string file_open_failed_text(std::string_view name, std::string_view reason) {
    return tr_args("mail-file-open-failed", {{"name", s(name)}, {"reason", s(reason)}});
}

std::string vacation_scheduled_text(std::string_view start, std::optional<std::string_view> end) {
    // Only the presence of an end is tested, so an empty view would still count as one. Without an
    // end the open text is used, which gets no $end variable.
    if (end)
        return tr_args("mail-vacation-state-scheduled", {{"start", s(start)}, {"end", s(*end)}});
    return tr_args("mail-vacation-state-scheduled-open", {{"start", s(start)}});
}

} // namespace ostrel_mail_ui::texts

namespace ostrel_mail_ui::module {

std::string folder_display_name(std::uint8_t role, std::string_view own_name) {
    // The position in the array is the role number, for example 3 gives "mail-folder-trash", so
    // the order must change together with FolderRole.
    static constexpr std::array<std::string_view, 7> keys = {
        "mail-folder-inbox",   "mail-folder-drafts", "mail-folder-sent",  "mail-folder-trash",
        "mail-folder-archive", "mail-folder-junk",   "mail-folder-outbox"};
    // The bound also protects the array access: a role of 7 or more never reaches it.
    if (role < keys.size())
        return ostrel_i18n::tr(keys[role]);
    return std::string(own_name);
}

} // namespace ostrel_mail_ui::module

namespace ostrel_mail_ui::file_window {

std::string window_title(std::string_view subject, std::string_view fallback) {
    // The search returns npos for an empty subject as well as for one of white space alone, so
    // both take the fallback. Only these ASCII characters count as blank, and a subject that is
    // kept is not trimmed.
    const bool blank = subject.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
    return ostrel_i18n::tr_args("mail-file-window-title",
                                {{"subject", std::string(blank ? fallback : subject)}});
}

} // namespace ostrel_mail_ui::file_window
