#pragma once

// Saving several messages into one folder: a distinct file name for each message, and the
// notice that reports how many were saved.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <ui_kit/widgets/notifications.hpp>
#include <vector>

namespace ostrel_mail_ui::module {

// One message to save: its date as the flow formats it ("%Y-%m-%d") and its subject.
struct MessageFileEntry {
    std::string date;
    std::string subject;
    bool operator==(const MessageFileEntry&) const = default;
};

// One safe ".eml" name per entry, in order: "<date> <subject>" (the default name for a blank
// subject). A name already chosen in this batch (ASCII case ignored) or present in `folder`
// becomes "<stem> (2)<extension>", "(3)" and so on, whichever is free first.
std::vector<std::string> unique_message_file_names(const std::vector<MessageFileEntry>& entries,
                                                   std::string_view default_name,
                                                   const std::filesystem::path& folder);

// Success "mail-message-saved-many" when every message was saved, otherwise a warning
// "mail-message-save-many-failed" with the saved, asked-for and failed counts.
ui_kit::widgets::Notification messages_saved_notice(std::uint64_t saved, std::uint64_t total);

} // namespace ostrel_mail_ui::module
