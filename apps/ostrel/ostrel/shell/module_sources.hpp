// The calendar, people and task sources of the main window: opened when the shell is built,
// each behind its source host, and wired to the link status and to the module that shows it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/host/connection.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/http.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel_tasks_ui::module {
class TasksModule;
}
namespace ostrel::sources::tasks {
class TaskProxy;
}
namespace ostrel_people_ui::module {
class PeopleModule;
}
namespace ostrel::sources::people {
class PeopleProxy;
}

namespace ostrel_calendar_ui::module {
class CalendarModule;
}
namespace ostrel::sources::calendar {
class CalendarProxy;
}

namespace ostrel::shell {

using ui_kit::widgets::WindowHandle;

// What the three sources share: the signed-in user's session access and where they keep their
// files.
struct ModuleSourceInputs {
    // Connects to the JMAP server; shared by the three openers.
    sources::host::ConnectFunction connect;
    std::shared_ptr<ostrel_jmap::client::TokenSource> tokens;
    std::shared_ptr<ostrel_jmap::http::Transport> transport;
    // Where the tasks' CalDAV server is; its origin is used.
    std::string tasks_server;
    sources::host::SignedInAccount account;
    // Where the caches and "pim-verbindung.json" live; none when caching is off.
    std::optional<std::filesystem::path> cache_dir;
};

// The hosts of the three modules, for their views.
struct ModuleHosts {
    std::optional<ui_kit::Handle<sources::host::SourceHost>> calendar;
    std::optional<ui_kit::Handle<sources::host::SourceHost>> people;
    std::optional<ui_kit::Handle<sources::host::SourceHost>> tasks;
};

// The opened sources; they run as long as this lives.
class ModuleSources {
public:
    struct Parts;

    ModuleSources(std::shared_ptr<Parts> parts, std::vector<ui_kit::Subscription> follows);
    ModuleSources(ModuleSources&&) noexcept;
    ModuleSources& operator=(ModuleSources&&) noexcept;
    ~ModuleSources();

    ModuleHosts hosts() const;
    // Sign-out: the remembered connection belongs to the user who goes, so it goes too; the
    // caches stay with their stores, which refuse another user's file.
    void forget_connection() const;
    // Where the stores keep their files; none when caching is off.
    const std::optional<std::filesystem::path>& cache_dir() const;
    // Whether a running calendar, contacts or tasks store holds local changes not yet sent. A
    // store that is not running is not asked.
    bool unsent() const;

private:
    std::shared_ptr<Parts> parts_;
    std::vector<ui_kit::Subscription> follows_;
};

struct ModuleTargets {
    ui_kit::Handle<link_status::LinkStatus> link;
    ui_kit::Handle<ostrel_calendar_ui::module::CalendarModule> calendar;
    // The calendar data the calendar module reads; each opened calendar source attaches its
    // store to it.
    std::shared_ptr<sources::calendar::CalendarProxy> calendar_proxy;
    ui_kit::Handle<ostrel_people_ui::module::PeopleModule> people;
    // The contacts the people module reads; each opened people source attaches its store to it.
    std::shared_ptr<sources::people::PeopleProxy> people_proxy;
    ui_kit::Handle<ostrel_tasks_ui::module::TasksModule> tasks;
    // The store the tasks module reads; each opened task source attaches its store to it.
    std::shared_ptr<sources::tasks::TaskProxy> task_proxy;
    // The hosts the sources open on; a missing one is made by its opener.
    ModuleHosts hosts;
};

// The three hosts of a shell that reaches a server; they outlive the sources opened on them, so
// the module views stay across sign-out and a new sign-in. Each shows SignIn until a source
// opens on it.
ModuleHosts make_module_hosts(ui_kit::App& app);

// Sign-out: each host forgets its source and shows SignIn.
void sign_out_hosts(const ModuleHosts& hosts);
// A new sign-in: each host with a source loads it again.
void reload_hosts(const ModuleHosts& hosts, const WindowHandle& window);
// The link status's retry: each host with a source that is neither ready nor loading loads it
// again at once.
void retry_hosts(const ModuleHosts& hosts, const WindowHandle& window);

// Main thread. Each host is Connecting on return, its first load running.
ModuleSources open_module_sources(ModuleSourceInputs inputs, const ModuleTargets& targets,
                                  const WindowHandle& window, ui_kit::App& app);

} // namespace ostrel::shell
