#include "ostrel_mail_ui/save_names.hpp"

#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace ostrel_mail_ui::module {

namespace text = ostrel_core::text;

namespace {

// Anything at that path counts, a dangling link too, since writing there would follow it. A path
// that cannot be examined counts as free: the write then fails and is reported as failed.
bool exists_in(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(folder / name, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

} // namespace

std::vector<std::string> unique_message_file_names(const std::vector<MessageFileEntry>& entries,
                                                   std::string_view default_name,
                                                   const std::filesystem::path& folder) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    std::unordered_set<std::string> chosen; // ASCII lower case
    // The next number worth trying for a taken name (exactly as written, since the folder may
    // tell case apart): every lower one was taken when last tried, and names only become more
    // taken, so many equal subjects cost linear time.
    std::unordered_map<std::string, std::uint64_t> next_number;
    const auto taken = [&](const std::string& name) {
        return chosen.contains(text::ascii_lower(name)) || exists_in(folder, name);
    };

    for (const MessageFileEntry& entry : entries) {
        const std::string_view subject = text::trim(entry.subject);
        std::string base = entry.date;
        base += ' ';
        base += subject.empty() ? default_name : subject;
        std::string name = ostrel_core::headers::eml_file_name(base, default_name);
        if (taken(name)) {
            const std::size_t dot = name.rfind('.');
            const bool has_extension = dot != std::string::npos && dot != 0;
            const std::string stem = has_extension ? name.substr(0, dot) : name;
            const std::string extension = has_extension ? name.substr(dot) : std::string();
            std::uint64_t& n = next_number.try_emplace(name, 2).first->second;
            for (;; ++n) {
                std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
                if (!taken(candidate)) {
                    name = std::move(candidate);
                    ++n;
                    break;
                }
            }
        }
        chosen.insert(text::ascii_lower(name));
        names.push_back(std::move(name));
    }
    return names;
}

ui_kit::widgets::Notification messages_saved_notice(std::uint64_t saved, std::uint64_t total) {
    using ui_kit::widgets::Notification;
    if (saved == total)
        return Notification::success(
            ostrel_i18n::tr_args("mail-message-saved-many", {{"count", texts::count_arg(saved)}}));
    const std::uint64_t failed = total > saved ? total - saved : 0;
    return Notification::warning(ostrel_i18n::tr_args("mail-message-save-many-failed",
                                                      {{"saved", texts::count_arg(saved)},
                                                       {"total", texts::count_arg(total)},
                                                       {"failed", texts::count_arg(failed)}}));
}

} // namespace ostrel_mail_ui::module
