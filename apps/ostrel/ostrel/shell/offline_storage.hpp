// The options' offline rows in the running program: how much the stores in the cache directory
// hold, clearing them through each module's reset, and whether clearing would take changes the
// server lacks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostrel/shell/module_sources.hpp>
#include <ui_kit/app.hpp>

namespace ostrel_mail_ui::module {
class MailModule;
}

namespace ostrel::shell {

// The bytes of the offline stores in `dir` that clearing empties: the calendar's, the contacts'
// and the tasks', each with its "-wal" and "-shm" companions (the mail cache, which holds the
// outbox, stays and does not count); files that are missing count 0. None without a directory.
// Asks the file system for sizes only.
std::optional<std::uint64_t> offline_bytes(const std::optional<std::filesystem::path>& dir);

// Runs the reset of each host that has a source installed.
void reset_module_caches(const ModuleHosts& hosts, const WindowHandle& window, ui_kit::App& app);

// Whether an outbox of the mail module holds a message.
bool outbox_holds_mail(const ostrel_mail_ui::module::MailModule& mail);

} // namespace ostrel::shell
