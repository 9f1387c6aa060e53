// The senders whose remote pictures load without asking ("Always from this sender"), kept
// between runs in "picture-senders.json" beside the settings: {"version": 1, "senders": [...]}.
#pragma once

#include <filesystem>
#include <optional>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_platform/io.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::wiring {

// "picture-senders.json" in the configuration directory; none without one.
std::optional<std::filesystem::path> picture_senders_path();

// The addresses of the file's text, trimmed, blank and repeated ones (ASCII case ignored) left
// out, the last kMaxPictureSenders (the newest); nothing but an empty list for any other text.
// Written lists keep the newest the same way.
inline constexpr std::size_t kMaxPictureSenders = 10'000;
std::vector<std::string> parse_picture_senders(std::string_view text);
std::string render_picture_senders(const std::vector<std::string>& senders);

// A missing or unreadable file gives none; a damaged one is set aside as the settings are.
std::vector<std::string> load_picture_senders(const std::filesystem::path& path);
ostrel_platform::IoStatus save_picture_senders(const std::filesystem::path& path,
                                               const std::vector<std::string>& senders);

// Hands the module the kept senders, and writes the module's whole list again each time it
// announces a newly trusted sender. A failed write is logged; the module keeps the sender for
// this run.
ui_kit::Subscription
keep_picture_senders(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail,
                     std::filesystem::path path);

} // namespace ostrel::wiring
