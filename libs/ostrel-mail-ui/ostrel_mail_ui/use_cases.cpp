/*
 * Carries out the mail list's actions against a MailBackend and keeps no state between calls.
 * Delete, archive and move work through the selection one id at a time, gather counts and errors
 * in a CommandOutcome and let next_selection pick the row to select afterwards; the notice
 * functions later turn the counts into text. Listing takes its rows from a search or from the
 * folder and then applies the filter. The remaining functions prepare values for other parts of
 * the module, such as attachments, known domains and a message index.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <ostrel_core/check.hpp>
#include <ostrel_core/sender_risk.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace ostrel_mail_ui::usecases {
namespace {

namespace store = ostrel_core::store;
using store::FolderRole;

// The selected ids without those `skip` names, in order.
template <class Skip> std::vector<MessageId> without(Ids selected, Skip skip) {
    std::vector<MessageId> out;
    out.reserve(selected.size());
    for (const MessageId& id : selected) {
        if (!skip(id)) {
            out.push_back(id);
        }
    }
    return out;
}

// Runs `command` once per id; a success counts in `first_count` and is removed from the list.
template <class Command>
CommandOutcome run_each(Ids visible, const std::vector<MessageId>& ids, Command command) {
    // A failure does not end the loop: if the second of three ids fails, first_count is 2,
    // failures holds one error, and the first and third ids count as removed. A failed message is
    // treated as still listed, so it may become the next selection.
    CommandOutcome outcome;
    std::vector<MessageId> removed;
    for (const MessageId& id : ids) {
        if (auto done = command(id); done) {
            ++outcome.first_count;
            removed.push_back(id);
        } else {
            outcome.failures.push_back(std::move(done.error()));
        }
    }
    outcome.next_selection = next_selection(visible, removed);
    return outcome;
}

} // namespace

bool filter_keeps(ListFilter filter, const store::Message& m) {
    // There is no default case, so a compiler that checks switches can point out a new filter
    // without a case.
    switch (filter) {
    case ListFilter::All:
        return true;
    case ListFilter::Unread:
        return m.unread;
    case ListFilter::Flagged:
        return m.flagged;
    case ListFilter::HasAttachment:
        return m.has_attachment;
    case ListFilter::HighImportance:
        return m.importance == store::Importance::High;
    }
    return true; // a byte outside the five filters filters nothing
}

// Prefers the nearest remaining row below the last removed one, then the nearest above it. With
// rows A B C D E, removing B and D selects E, while removing D and E selects C. The result is
// empty when either list is empty, when no removed id is visible, or when no row remains.
std::optional<MessageId> next_selection(Ids visible, Ids removed) {
    if (visible.empty() || removed.empty()) {
        return std::nullopt;
    }
    // The set makes each membership test cheap, so the scans do not compare every row with every
    // removed id.
    const std::unordered_set<MessageId> gone(removed.begin(), removed.end());
    std::size_t last = visible.size();
    // Here last is one past the row being tested, so 0 can stand for "none found" without an
    // unsigned index going below zero. The upward loop further down counts the same way.
    while (last > 0 && !gone.contains(visible[last - 1])) {
        --last;
    }
    if (last == 0) {
        return std::nullopt;
    }
    --last; // the last removed visible row
    for (std::size_t i = last + 1; i < visible.size(); ++i) {
        if (!gone.contains(visible[i])) {
            return visible[i];
        }
    }
    for (std::size_t i = last; i > 0; --i) {
        if (!gone.contains(visible[i - 1])) {
            return visible[i - 1];
        }
    }
    return std::nullopt;
}

CommandOutcome delete_messages(const MailBackend& source, Ids visible, Ids selected) {
    CommandOutcome outcome;
    std::vector<MessageId> removed;
    for (const MessageId& id : selected) {
        auto done = source.trash_message(id);
        if (!done) {
            outcome.failures.push_back(std::move(done.error()));
            continue;
        }
        // On success the value tells the two kinds of deletion apart: true goes to second_count,
        // which delete_notice reports as deleted for good, and false to first_count, reported as
        // trashed. The conditional yields the counter itself, so the increment changes the
        // outcome.
        ++(*done ? outcome.second_count : outcome.first_count);
        removed.push_back(id);
    }
    outcome.next_selection = next_selection(visible, removed);
    return outcome;
}

CommandOutcome archive_messages(const MailBackend& source, Ids visible, Ids selected) {
    // A message or folder that cannot be found does not count as archived, so its id still goes to
    // the backend, whose answer decides between success and failure.
    const auto archived = [&](const MessageId& id) {
        const std::optional<store::Message> m = source.message(id);
        if (!m) {
            return false;
        }
        const std::optional<store::Folder> home = source.folder(m->folder);
        return home && home->role == FolderRole::Archive;
    };
    // The selection is filtered completely before the first archive call. Skipped ids are neither
    // successes nor failures, so a selection that is already archived gives an empty outcome, with
    // no notice and no next selection.
    return run_each(visible, without(selected, archived),
                    [&](const MessageId& id) { return source.archive_message(id); });
}

CommandOutcome move_messages(const MailBackend& source, Ids visible, Ids selected,
                             const FolderId& target) {
    const auto already_there = [&](const MessageId& id) {
        const std::optional<store::Message> m = source.message(id);
        return m && m->folder == target;
    };
    // Each call gets a range of just one id, so every message has its own success or error and one
    // failure does not hide the others.
    return run_each(visible, without(selected, already_there),
                    [&](const MessageId& id) { return source.move_messages(Ids(&id, 1), target); });
}

std::optional<std::string> delete_notice(const CommandOutcome& outcome) {
    if (outcome.first_count == 0 && outcome.second_count == 0) {
        return std::nullopt;
    }
    return texts::deleted_notice_text(outcome.first_count, outcome.second_count);
}

std::optional<std::string> archive_notice(const CommandOutcome& outcome) {
    // Archiving is worded as a move, with the same key that folder_display_name uses for the
    // archive role.
    return move_notice(outcome, ostrel_i18n::tr("mail-folder-archive"));
}

std::optional<std::string> move_notice(const CommandOutcome& outcome, std::string_view folder) {
    if (outcome.first_count == 0) {
        return std::nullopt;
    }
    return ostrel_i18n::tr_args(
        "mail-notice-moved",
        {{"count", texts::count_arg(outcome.first_count)}, {"folder", std::string(folder)}});
}

store::SharedList folder_rows(const MailBackend& source, const store::Folder& current,
                              const ListQuery& query) {
    store::SharedList rows;
    // White space alone counts as no search. Trimming serves only this test; the search receives
    // the text as typed.
    if (!ostrel_core::text::trim(query.search_text).empty()) {
        const store::SearchScope scope =
            query.all_folders ? store::SearchScope(store::search_scope::Account{current.account})
                              : store::SearchScope(store::search_scope::Folder{current.id});
        rows = std::make_shared<const std::vector<store::SharedMessage>>(
            source.search_shared(scope, query.search_text));
    } else {
        rows = source.message_list(current.id);
        // The filter loop dereferences rows, so a null listing becomes an empty one here; callers
        // therefore never receive null.
        if (!rows) {
            rows = std::make_shared<const std::vector<store::SharedMessage>>();
        }
    }
    // Without a filter the shared list is handed on as it is. Otherwise a new vector is filled,
    // because the list may have other holders and must not change.
    if (query.filter == ListFilter::All) {
        return rows;
    }
    auto kept = std::make_shared<std::vector<store::SharedMessage>>();
    for (const store::SharedMessage& m : *rows) {
        if (filter_keeps(query.filter, *m)) {
            kept->push_back(m);
        }
    }
    return kept;
}

std::expected<std::uint64_t, MailSourceError> empty_folder_messages(const MailBackend& source,
                                                                    const FolderId& folder) {
    // Read before emptying, because the count comes from this list and the fallback below needs
    // its ids.
    const std::vector<store::Message> held = source.folder_messages(folder);
    auto emptied = source.empty_folder(folder);
    if (emptied) {
        return held.size();
    }
    // Only Unsupported leads to deleting one by one; any other error goes back to the caller with
    // no further attempt.
    if (!std::holds_alternative<store::mail_error::Unsupported>(emptied.error())) {
        return std::unexpected(std::move(emptied.error()));
    }
    for (const store::Message& m : held) {
        // The first failure ends the work: earlier messages stay deleted, and the caller gets the
        // error without a count.
        if (auto done = source.delete_messages(Ids(&m.id, 1)); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return held.size();
}

std::string_view mime_type_for_extension(std::string_view extension) {
    // Keys are compared exactly, so the extension must come in lower case and without its dot. The
    // size must match the entries: a larger number would leave empty pairs, which would match a
    // file without an extension and give it an empty type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kTypes{{
        {"md", "text/plain"},
        {"txt", "text/plain"},
        {"log", "text/plain"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"csv", "text/csv"},
        {"ics", "text/calendar"},
        {"vcf", "text/vcard"},
        {"eml", "message/rfc822"},
        {"pdf", "application/pdf"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
    }};
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::optional<FileAttachment> attachment_from_file(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overloads report failure without throwing. status follows symbolic links, so
    // a link to a regular file is accepted while a directory is not.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status) || !path.has_filename()) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The file can disappear between the two queries, so the size needs its own check.
    if (error) {
        return std::nullopt;
    }
    // Lossy decoding may change a name that is not valid UTF-8; the path in the result stays as
    // given.
    std::string name = ostrel_core::text::encode_utf8(
        ostrel_core::text::decode_utf8_lossy(path.filename().native()));
    std::string extension;
    // The last dot decides: "a.tar.GZ" gives "gz". No dot, or a dot at the end, leaves the
    // extension empty, which maps to the general binary type.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        extension = ostrel_core::text::ascii_lower(std::string_view(name).substr(dot + 1));
    }
    std::string type(mime_type_for_extension(extension));
    return FileAttachment{std::move(name), std::move(type), path, static_cast<std::uint64_t>(size)};
}

std::vector<std::string> known_domains(const std::vector<std::string>& own_addresses,
                                       const std::vector<std::string>& internal_domains) {
    std::vector<std::string> out;
    const auto keep = [&](std::string domain) {
        // Drops empty domains and repeats while keeping the order of first appearance, own
        // addresses before the configured entries.
        if (!domain.empty() && std::find(out.begin(), out.end(), domain) == out.end()) {
            out.push_back(std::move(domain));
        }
    };
    for (const std::string& address : own_addresses) {
        keep(ostrel_core::sender_risk::sender_domain(address));
    }
    for (const std::string& entry : internal_domains) {
        // Entries may be written with surrounding space or a leading "@", so " @corp " is reduced
        // to "corp" before normalising. An entry that cannot be normalised is left out.
        std::string_view domain = ostrel_core::text::trim(entry);
        while (domain.starts_with('@')) {
            domain.remove_prefix(1);
        }
        if (std::optional<std::string> normal =
                ostrel_core::sender_risk::normalize_domain(domain)) {
            keep(std::move(*normal));
        }
    }
    return out;
}

// With five messages, "file3" and "file+3" give 3, while "file7", "file3x", "file" and no
// selection give 0. With no messages the result is also 0, so the caller must check the count
// before using it as an index.
std::uint64_t file_message_index(std::optional<std::string_view> selected,
                                 std::uint64_t message_count) {
    if (!selected || !selected->starts_with("file")) {
        return 0;
    }
    std::string_view digits = selected->substr(4);
    // std::from_chars accepts no plus sign, so one is removed here; a second one makes the parse
    // fail.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return 0;
    }
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // from_chars also succeeds when it stops at a later non-digit, so the end is compared as well;
    // a number too large for 64 bits shows up in error.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    return index < message_count ? index : 0;
}

ui_kit::widgets::Notification info_notification(std::string text) {
    return ui_kit::widgets::Notification::info(std::move(text));
}

ui_kit::widgets::Notification error_notification(std::string text) {
    return ui_kit::widgets::Notification::error(std::move(text));
}

} // namespace ostrel_mail_ui::usecases
