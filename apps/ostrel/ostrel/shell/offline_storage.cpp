#include "ostrel/shell/offline_storage.hpp"

#include <array>
#include <ostrel/sources/calendar/opener.hpp>
#include <ostrel/sources/people/contacts_store.hpp>
#include <ostrel/sources/tasks/task_store.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <string>
#include <string_view>
#include <system_error>

namespace ostrel::shell {

std::optional<std::uint64_t> offline_bytes(const std::optional<std::filesystem::path>& dir) {
    if (!dir)
        return std::nullopt;
    // What clearing empties; the mail cache stays, with the outbox in it, so it is not counted.
    const std::array<std::string_view, 3> stores = {sources::calendar::kCacheFileName,
                                                    sources::people::kContactStoreFile,
                                                    sources::tasks::kTaskStoreFile};
    std::uint64_t total = 0;
    for (const std::string_view store : stores) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code error;
            const std::filesystem::path path = *dir / (std::string(store) + suffix);
            // A link or a directory under a store's name is no store.
            if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
                continue;
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            if (!error)
                total += size;
        }
    }
    return total;
}

void reset_module_caches(const ModuleHosts& hosts, const WindowHandle& window, ui_kit::App& app) {
    for (const auto* host : {&hosts.calendar, &hosts.people, &hosts.tasks}) {
        if (!*host)
            continue;
        // A copy: the reset reinstalls nothing, but it may start a load on this host.
        const std::shared_ptr<sources::host::SourceHost::ResetFunction> reset =
            (*host)->read().reset_function();
        if (reset && *reset)
            (*reset)(window, app);
    }
}

bool outbox_holds_mail(const ostrel_mail_ui::module::MailModule& mail) {
    for (const auto& account : mail.accounts_with_folders()) {
        for (const auto& folder : account.folders) {
            if (folder.role == ostrel_core::store::FolderRole::Outbox && folder.total > 0)
                return true;
        }
    }
    return false;
}

} // namespace ostrel::shell
