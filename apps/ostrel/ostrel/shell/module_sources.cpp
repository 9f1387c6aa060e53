#include "ostrel/shell/module_sources.hpp"

#include <ostrel/main/log.hpp>
#include <ostrel/shell/suggestions.hpp>
#include <ostrel/sources/calendar/calendar_source_open.hpp>
#include <ostrel/sources/people/people_source_open.hpp>
#include <ostrel/sources/tasks/task_source_open.hpp>
#include <ostrel/sources/wiring.hpp>
#include <ostrel_calendar_ui/module.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>

namespace ostrel::shell {

namespace {

using ostrel_calendar_ui::module::CalendarModule;
using ostrel_people_ui::module::PeopleModule;
using ostrel_tasks_ui::module::TasksModule;
using sources::ChannelsFunction;

sources::ModuleTarget<CalendarModule> target_of(const ui_kit::Handle<CalendarModule>& module,
                                                const WindowHandle& window) {
    return {module.downgrade(), window,
            [](CalendarModule& m, CalendarModule::Ctx& ctx, const WindowHandle&) {
                m.on_source_changed(ctx);
            }};
}

std::function<void()> reload_of(const ui_kit::Handle<CalendarModule>& module) {
    return [weak = module.downgrade()] {
        if (const auto m = weak.upgrade())
            m->update(
                [](CalendarModule& c, CalendarModule::Ctx& ctx) { c.on_source_changed(ctx); });
    };
}

sources::ModuleTarget<TasksModule> target_of(const ui_kit::Handle<TasksModule>& module,
                                             const WindowHandle& window) {
    return {module.downgrade(), window,
            [](TasksModule& m, TasksModule::Ctx& ctx, const WindowHandle&) { m.reload_list(ctx); }};
}

std::function<void()> reload_of(const ui_kit::Handle<TasksModule>& module) {
    return [weak = module.downgrade()] {
        if (const auto m = weak.upgrade())
            m->update([](TasksModule& t, TasksModule::Ctx& ctx) { t.reload_list(ctx); });
    };
}

sources::ModuleTarget<PeopleModule> target_of(const ui_kit::Handle<PeopleModule>& module,
                                              const WindowHandle& window) {
    return {module.downgrade(), window,
            [](PeopleModule& m, PeopleModule::Ctx& ctx, const WindowHandle&) { m.reload(ctx); }};
}

std::function<void()> reload_of(const ui_kit::Handle<PeopleModule>& module) {
    return [weak = module.downgrade()] {
        if (const auto m = weak.upgrade())
            m->update([](PeopleModule& p, PeopleModule::Ctx& ctx) { p.reload(ctx); });
    };
}

// The wiring needs the source, which its opening creates; the load steps call the channels
// function only at a later turn of the loop, once it is set.
struct LateChannels {
    std::shared_ptr<ChannelsFunction> cell = std::make_shared<ChannelsFunction>();

    ChannelsFunction forward() const {
        return [cell = cell] { return (*cell)(); };
    }
};

} // namespace

struct ModuleSources::Parts {
    std::optional<std::filesystem::path> dir;
    std::optional<sources::calendar::OpenedCalendarSource> calendar;
    std::optional<sources::people::OpenedPeopleSource> people;
    std::optional<sources::tasks::OpenedTaskSource> tasks;
};

ModuleSources::ModuleSources(std::shared_ptr<Parts> parts,
                             std::vector<ui_kit::Subscription> follows)
    : parts_(std::move(parts)), follows_(std::move(follows)) {}
ModuleSources::ModuleSources(ModuleSources&&) noexcept = default;
ModuleSources& ModuleSources::operator=(ModuleSources&&) noexcept = default;
ModuleSources::~ModuleSources() = default;

ModuleHosts ModuleSources::hosts() const {
    ModuleHosts hosts;
    if (!parts_)
        return hosts;
    if (parts_->calendar)
        hosts.calendar = parts_->calendar->host;
    if (parts_->people)
        hosts.people = parts_->people->host;
    if (parts_->tasks)
        hosts.tasks = parts_->tasks->host;
    return hosts;
}

void ModuleSources::forget_connection() const {
    if (parts_ && !sources::host::forget_connection_file(parts_->dir))
        main::log(main::LogLevel::Warn, "Verbindungsdatei nicht gelöscht: {}",
                  (*parts_->dir / sources::host::kConnectionFileName).string());
}

const std::optional<std::filesystem::path>& ModuleSources::cache_dir() const {
    static const std::optional<std::filesystem::path> none;
    return parts_ ? parts_->dir : none;
}

bool ModuleSources::unsent() const {
    if (!parts_)
        return false;
    if (parts_->calendar && parts_->calendar->source && parts_->calendar->source->running &&
        parts_->calendar->source->running->store &&
        !parts_->calendar->source->running->store->lock()->queue().empty())
        return true;
    if (parts_->tasks && parts_->tasks->source && parts_->tasks->source->running &&
        !parts_->tasks->source->running->shared().lock().view().queue.empty())
        return true;
    if (parts_->people && parts_->people->source && parts_->people->source->running) {
        return parts_->people->source->running->shared()->read_state(
            [](const ostrel_jmap_contacts::state::ContactsState& s) { return !s.queue.empty(); });
    }
    return false;
}

ModuleHosts make_module_hosts(ui_kit::App& app) {
    ModuleHosts hosts{app.make<sources::host::SourceHost>(), app.make<sources::host::SourceHost>(),
                      app.make<sources::host::SourceHost>()};
    sign_out_hosts(hosts);
    return hosts;
}

namespace {
template <class F> void each_host(const ModuleHosts& hosts, F&& fn) {
    for (const auto* host : {&hosts.calendar, &hosts.people, &hosts.tasks}) {
        if (*host)
            (*host)->update(fn);
    }
}
} // namespace

void sign_out_hosts(const ModuleHosts& hosts) {
    each_host(hosts, [](sources::host::SourceHost& h, sources::host::SourceHost::Ctx& ctx) {
        h.reset_signed_out(ctx);
    });
}

void reload_hosts(const ModuleHosts& hosts, const WindowHandle& window) {
    each_host(hosts, [&](sources::host::SourceHost& h, sources::host::SourceHost::Ctx& ctx) {
        h.start_load(window, ctx);
    });
}

void retry_hosts(const ModuleHosts& hosts, const WindowHandle& window) {
    using sources::host::SourceState;
    each_host(hosts, [&](sources::host::SourceHost& h, sources::host::SourceHost::Ctx& ctx) {
        if (h.state() != SourceState::Ready && h.state() != SourceState::Connecting)
            h.start_load(window, ctx);
    });
}

ModuleSources open_module_sources(ModuleSourceInputs inputs, const ModuleTargets& targets,
                                  const WindowHandle& window, ui_kit::App& app) {
    auto parts = std::make_shared<ModuleSources::Parts>();
    parts->dir = inputs.cache_dir;
    std::vector<ui_kit::Subscription> follows;
    const auto link = targets.link.downgrade();

    LateChannels calendar_channels;
    sources::calendar::CalendarSourceInputs calendar{
        .host = targets.hosts.calendar,
        .link = link,
        .connect = inputs.connect,
        .tokens = inputs.tokens,
        .transport = inputs.transport,
        .connection_dir = inputs.cache_dir,
        .account = inputs.account,
        .channels = calendar_channels.forward(),
        .reload = reload_of(targets.calendar),
        .proxy = targets.calendar_proxy,
    };
    parts->calendar = sources::calendar::open_calendar_source(std::move(calendar), window, app);
    *calendar_channels.cell = sources::calendar::wire_calendar_store(
        parts->calendar->source, link, target_of(targets.calendar, window));
    follows.push_back(
        sources::follow_host_state(parts->calendar->host, ModuleKind::Calendar, link));

    LateChannels people_channels;
    sources::people::PeopleSourceInputs people{
        .host = targets.hosts.people,
        .link = link,
        .connect = inputs.connect,
        .tokens = inputs.tokens,
        .transport = inputs.transport,
        .connection_dir = inputs.cache_dir,
        .account = inputs.account,
        .family_first = false,
        .channels = people_channels.forward(),
        .reload = reload_of(targets.people),
        .proxy = targets.people_proxy,
    };
    parts->people = sources::people::open_people_source(std::move(people), window, app);
    *people_channels.cell = sources::people::wire_people_store(parts->people->source, link,
                                                               target_of(targets.people, window));
    follows.push_back(sources::follow_host_state(parts->people->host, ModuleKind::People, link));
    // The appointment window's attendee field asks the address book through the calendar.
    parts->calendar->proxy->set_suggestions(attendee_suggestions(parts->people->proxy));

    LateChannels task_channels;
    sources::tasks::TaskSourceInputs tasks{
        .host = targets.hosts.tasks,
        .link = link,
        .connect = inputs.connect,
        .server_base = inputs.tasks_server,
        .tokens = inputs.tokens,
        .connection_dir = inputs.cache_dir,
        .account = inputs.account,
        .channels = task_channels.forward(),
        .reload = reload_of(targets.tasks),
        .proxy = targets.task_proxy,
    };
    parts->tasks = sources::tasks::open_task_source(std::move(tasks), window, app);
    *task_channels.cell = sources::tasks::wire_task_store(parts->tasks->source, link,
                                                          target_of(targets.tasks, window));
    follows.push_back(sources::follow_host_state(parts->tasks->host, ModuleKind::Tasks, link));

    return ModuleSources(std::move(parts), std::move(follows));
}

} // namespace ostrel::shell
