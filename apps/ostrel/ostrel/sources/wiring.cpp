/*
 * Gives the calendar, people and task sources one common set of store operations. Small overloads
 * hide how the three stores differ, and ops_of(), written once, packs them into StoreOps. The
 * functions in it look up the running store anew on each call, so the same StoreOps serve one
 * store after another. Apart from that, follow_host_state() turns the states of a source's host
 * into link events.
 */
#include "ostrel/sources/wiring.hpp"

#include <ostrel/link_status/link_codes.hpp>
#include <ostrel/sources/calendar/calendar_load.hpp>
#include <ostrel/sources/people/people_load.hpp>
#include <ostrel/sources/host/pumps.hpp>
#include <ostrel/sources/tasks/task_reset.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>

namespace ostrel::sources {

namespace {

namespace persist = ostrel_jmap_calendar::persist;
namespace task_store = ostrel_caldav_tasks::store;
using ContactsHandle = ostrel_jmap_contacts::state::ContactsHandle;

// Binds the part to the translation, because the feed's values are bare bytes that do not tell
// which part they come from.
link_status::LinkEventPump::Translate reachability(ModuleKind part) {
    return [part](std::uint8_t value) {
        return std::vector<link_status::LinkEvent>{link_status::reachability_events(part, value)};
    };
}

// The running store of each source; none while it runs none.
task_store::TaskStoreHandle* running(tasks::TaskSource& s) {
    // Points into the optional, so the pointer is good only while the source is alive and its
    // store is not reset; callers keep the source locked while they use it.
    return s.running ? &*s.running : nullptr;
}
ContactsHandle* running(people::PeopleSource& s) {
    return s.running.get();
}
persist::CalendarStore* running(calendar::CalendarSource& s) {
    // Null in two cases: nothing is running, or what runs holds no store.
    return s.running ? s.running->store.get() : nullptr;
}

// What each kind of store is asked.
void request_sync(const task_store::TaskStoreHandle& store) {
    store.request_sync();
}
void request_sync(ContactsHandle& store) {
    store.request_sync();
}
void request_sync(persist::CalendarStore& store) {
    store.signal().request();
}

// All three overloads fill the same fields in the same order: the key the store knows the conflict
// by, its title or name, and whether it was deleted.
std::vector<host::Conflict> conflicts_of(const task_store::TaskStoreHandle& store) {
    std::vector<host::Conflict> list;
    for (auto& c : store.conflicts())
        list.push_back({std::move(c.href), std::move(c.title), c.deleted});
    return list;
}
std::vector<host::Conflict> conflicts_of(ContactsHandle& store) {
    std::vector<host::Conflict> list;
    for (auto& c : store.conflicts())
        list.push_back({std::move(c.key), std::move(c.name), c.deleted_on_server});
    return list;
}
std::vector<host::Conflict> conflicts_of(persist::CalendarStore& store) {
    std::vector<host::Conflict> list;
    for (auto& c : store.conflicts())
        list.push_back({std::move(c.id), std::move(c.title), c.deleted});
    return list;
}

// The stores tell their listeners and wake their sync thread themselves; a choice a store
// refuses leaves the conflict standing, and the store reports it again. The task store says
// why it refused (a server copy that cannot be read): that text is shown.
std::optional<std::string> resolve(const task_store::TaskStoreHandle& store, const std::string& id,
                                   bool keep_mine) {
    if (auto done = store.resolve_conflict(id, keep_mine); !done)
        return ostrel_tasks_ui::module::error_text(done.error());
    return std::nullopt;
}
// Gives no text whatever the store does, so ops_of() shows no notice for people.
std::optional<std::string> resolve(ContactsHandle& store, const std::string& id, bool keep_mine) {
    store.resolve_conflict(id, keep_mine);
    return std::nullopt;
}
std::optional<std::string> resolve(persist::CalendarStore& store, const std::string& id,
                                   bool keep_mine) {
    (void)store.resolve_conflict(id, keep_mine);
    return std::nullopt;
}

// The type of the source picks the running() overload, and the store type that returns picks
// request_sync(), conflicts_of() and resolve(). A further kind of source needs an overload of
// each.
template <class Source>
StoreOps ops_of(ModuleKind part, link_status::LinkEventPump::Translate translate,
                std::weak_ptr<Source> source, WindowHandle window = {}) {
    StoreOps ops;
    ops.part = part;
    ops.translate = std::move(translate);
    ops.retry = host::RetryAction(source, [](Source& s) {
        if (auto* store = running(s))
            request_sync(*store);
    });
    // No value means that no store runs; an empty list means that one runs and has no open
    // conflicts.
    ops.conflicts = [source]() -> std::optional<std::vector<host::Conflict>> {
        const auto held = source.lock();
        auto* store = held ? running(*held) : nullptr;
        if (!store)
            return std::nullopt;
        return conflicts_of(*store);
    };
    // Moves the source out of the parameter, so this has to stay after the retry and conflicts
    // functions, which take copies.
    ops.resolver =
        std::make_shared<const std::function<void(const std::string&, host::ConflictChoice)>>(
            [source = std::move(source), window = std::move(window)](const std::string& id,
                                                                     host::ConflictChoice choice) {
                // The user may choose after the store was stopped or replaced. The choice then
                // goes to the store running now, or is dropped if there is none.
                const auto held = source.lock();
                auto* store = held ? running(*held) : nullptr;
                if (!store)
                    return;
                // KeepMine gives true; any other choice counts as taking the server's side.
                if (auto refused = resolve(*store, id, choice == host::ConflictChoice::KeepMine))
                    host::push_notice(window, ui_kit::widgets::Notification::error(*refused));
            });
    return ops;
}

} // namespace

StoreOps task_store_ops(std::weak_ptr<tasks::TaskSource> source, WindowHandle window) {
    return ops_of(ModuleKind::Tasks, reachability(ModuleKind::Tasks), std::move(source),
                  std::move(window));
}

// No window is passed: a people choice never yields a text, so the empty handle is not used for a
// notice. The same holds for the calendar below.
StoreOps people_store_ops(std::weak_ptr<people::PeopleSource> source) {
    return ops_of(ModuleKind::People, reachability(ModuleKind::People), std::move(source));
}

StoreOps calendar_store_ops(std::weak_ptr<calendar::CalendarSource> source) {
    return ops_of(ModuleKind::Calendar, link_status::calendar_link_codes, std::move(source));
}

ui_kit::Subscription follow_host_state(const ui_kit::Handle<host::SourceHost>& host,
                                       ModuleKind part,
                                       ui_kit::Weak<link_status::LinkStatus> link) {
    // The present state is applied first, since the subscription reports only what comes later: a
    // host that has already failed would otherwise go unshown until its next change.
    link_status::apply_link_events(link,
                                   link_status::source_link_events(part, host.read().state()));
    return ui_kit::subscribe<host::SourceState>(
        host, [part, link = std::move(link)](host::SourceState state) {
            link_status::apply_link_events(link, link_status::source_link_events(part, state));
        });
}

} // namespace ostrel::sources
