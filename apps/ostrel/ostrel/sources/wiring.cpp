#include "ostrel/sources/wiring.hpp"

#include <ostrel/link_status/link_codes.hpp>
#include <ostrel/sources/calendar/calendar_load.hpp>
#include <ostrel/sources/people/people_load.hpp>
#include <ostrel/sources/tasks/task_reset.hpp>

namespace ostrel::sources {

namespace {

// A resolver that hands the choice to `resolve(source, id, keep_mine)`.
template <class Source, class Resolve>
host::Resolver source_resolver(std::weak_ptr<Source> source, Resolve resolve) {
    return std::make_shared<const std::function<void(const std::string&, host::ConflictChoice)>>(
        [source = std::move(source), resolve = std::move(resolve)](const std::string& id,
                                                                   host::ConflictChoice choice) {
            if (const auto held = source.lock())
                resolve(*held, id, choice == host::ConflictChoice::KeepMine);
        });
}

link_status::LinkEventPump::Translate reachability(ModuleKind part) {
    return [part](std::uint8_t value) {
        return std::vector<link_status::LinkEvent>{link_status::reachability_events(part, value)};
    };
}

} // namespace

StoreOps task_store_ops(std::weak_ptr<tasks::TaskSource> source) {
    StoreOps ops;
    ops.part = ModuleKind::Tasks;
    ops.translate = reachability(ModuleKind::Tasks);
    ops.retry = host::RetryAction(source, [](tasks::TaskSource& s) {
        if (s.running)
            s.running->request_sync();
    });
    ops.conflicts = [source]() -> std::optional<std::vector<host::Conflict>> {
        const auto held = source.lock();
        if (!held || !held->running)
            return std::nullopt;
        std::vector<host::Conflict> list;
        for (auto& c : held->running->conflicts())
            list.push_back({std::move(c.href), std::move(c.title), c.deleted});
        return list;
    };
    ops.resolver = source_resolver(std::move(source),
                                   [](tasks::TaskSource& s, const std::string& id, bool keep_mine) {
                                       // A refused choice leaves the conflict standing; the store
                                       // reports it again.
                                       if (s.running)
                                           (void)s.running->resolve_conflict(id, keep_mine);
                                   });
    return ops;
}

StoreOps people_store_ops(std::weak_ptr<people::PeopleSource> source) {
    StoreOps ops;
    ops.part = ModuleKind::People;
    ops.translate = reachability(ModuleKind::People);
    ops.retry = host::RetryAction(source, [](people::PeopleSource& s) {
        if (s.running)
            s.running->request_sync();
    });
    ops.conflicts = [source]() -> std::optional<std::vector<host::Conflict>> {
        const auto held = source.lock();
        if (!held || !held->running)
            return std::nullopt;
        std::vector<host::Conflict> list;
        for (auto& c : held->running->conflicts())
            list.push_back({std::move(c.key), std::move(c.name), c.deleted_on_server});
        return list;
    };
    ops.resolver = source_resolver(
        std::move(source), [](people::PeopleSource& s, const std::string& id, bool keep_mine) {
            if (s.running)
                s.running->resolve_conflict(id, keep_mine);
        });
    return ops;
}

StoreOps calendar_store_ops(std::weak_ptr<calendar::CalendarSource> source) {
    StoreOps ops;
    ops.part = ModuleKind::Calendar;
    ops.translate = [](std::uint8_t status) { return link_status::calendar_link_codes(status); };
    ops.retry = host::RetryAction(source, [](calendar::CalendarSource& s) {
        if (s.running && s.running->store)
            s.running->store->signal().request();
    });
    ops.conflicts = [source]() -> std::optional<std::vector<host::Conflict>> {
        const auto held = source.lock();
        if (!held || !held->running || !held->running->store)
            return std::nullopt;
        std::vector<host::Conflict> list;
        for (auto& c : held->running->store->conflicts())
            list.push_back({std::move(c.id), std::move(c.title), c.deleted});
        return list;
    };
    ops.resolver = source_resolver(
        std::move(source), [](calendar::CalendarSource& s, const std::string& id, bool keep_mine) {
            if (s.running && s.running->store)
                (void)s.running->store->resolve_conflict(id, keep_mine);
        });
    return ops;
}

ui_kit::Subscription follow_host_state(const ui_kit::Handle<host::SourceHost>& host,
                                       ModuleKind part,
                                       ui_kit::Weak<link_status::LinkStatus> link) {
    link_status::apply_link_events(link,
                                   link_status::source_link_events(part, host.read().state()));
    return ui_kit::subscribe<host::SourceState>(
        host, [part, link = std::move(link)](host::SourceState state) {
            link_status::apply_link_events(link, link_status::source_link_events(part, state));
        });
}

} // namespace ostrel::sources
