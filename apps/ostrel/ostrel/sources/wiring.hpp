// The window's side of the calendar, people and task sources. Each store a source attaches
// gets two new channels: its link feed goes to the link status (replacing the previous store's
// feed) and its module events to a pump that refreshes the module, shows the notice of a
// refused write and puts the store's open conflicts before the user. The link status also gets
// the part's retry action, which asks the running store for a sync. The sources hand the
// channels function to their load steps, which call it on the main thread right before they
// listen to the new store.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostrel/link_status/feed.hpp>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/host/conflicts.hpp>
#include <ostrel/sources/host/events.hpp>
#include <ostrel/sources/host/pumps.hpp>
#include <ostrel/sources/host/retry_action.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ui_kit/entity.hpp>
#include <utility>
#include <vector>

namespace ostrel::sources {

namespace tasks {
struct TaskSource;
}
namespace people {
struct PeopleSource;
}
namespace calendar {
struct CalendarSource;
}

using host::WindowHandle;
using shell::ModuleKind;

// The two sending ends a load step listens to its store with.
using Channels = std::pair<host::EventSink, host::EventSender>;
using ChannelsFunction = std::function<Channels()>;

// What the wiring needs of one kind of store; each reaches the store through its source
// weakly and gives nothing once no store runs.
struct StoreOps {
    ModuleKind part = ModuleKind::Tasks;
    // The link feed's values as the part's link events.
    link_status::LinkEventPump::Translate translate;
    host::RetryAction retry;
    std::function<std::optional<std::vector<host::Conflict>>()> conflicts;
    host::Resolver resolver;
};

// A refused choice of a task conflict is told in `window`.
StoreOps task_store_ops(std::weak_ptr<tasks::TaskSource> source, WindowHandle window = {});
StoreOps people_store_ops(std::weak_ptr<people::PeopleSource> source);
StoreOps calendar_store_ops(std::weak_ptr<calendar::CalendarSource> source);

// The module that shows a source's store and how it reads the store again.
template <class Module> struct ModuleTarget {
    ui_kit::Weak<Module> module;
    WindowHandle window;
    std::function<void(Module&, ui_kit::UpdateContext<Module>&, const WindowHandle&)> refresh;
};

// The channels function of one source. Main thread, like every call of the result.
template <class Module>
ChannelsFunction wire_store(StoreOps ops, ui_kit::Weak<link_status::LinkStatus> link,
                            ModuleTarget<Module> target) {
    auto feed = std::make_shared<std::optional<link_status::LinkEventPump>>();
    return [ops = std::move(ops), link = std::move(link), target = std::move(target),
            feed]() -> Channels {
        auto [sink, stream] = host::event_channel();
        auto [sender, receiver] = host::EventChannel::unbounded();
        // The previous store's feed ends here; that store is stopped by the attach.
        feed->reset();
        if (const auto status = link.upgrade()) {
            feed->emplace(link_status::link_event_pump(*status, std::move(stream), ops.translate));
            status->update([&](link_status::LinkStatus& s, link_status::LinkStatus::Context&) {
                s.set_retry_action(ops.part, [retry = ops.retry] { retry.call(); });
            });
        }
        // The load step reads the store once it is attached, so the pump starts without a
        // refresh of its own.
        host::event_pump(ops.part, std::move(receiver), target.module, target.window,
                         host::ModuleEvents<Module>{target.refresh, ops.conflicts, ops.resolver});
        return {std::move(sink), std::move(sender)};
    };
}

namespace tasks {
template <class Module>
ChannelsFunction wire_task_store(std::weak_ptr<TaskSource> source,
                                 ui_kit::Weak<link_status::LinkStatus> link,
                                 ModuleTarget<Module> target) {
    auto ops = task_store_ops(std::move(source), target.window);
    return wire_store(std::move(ops), std::move(link), std::move(target));
}
} // namespace tasks

namespace people {
template <class Module>
ChannelsFunction wire_people_store(std::weak_ptr<PeopleSource> source,
                                   ui_kit::Weak<link_status::LinkStatus> link,
                                   ModuleTarget<Module> target) {
    return wire_store(people_store_ops(std::move(source)), std::move(link), std::move(target));
}
} // namespace people

namespace calendar {
template <class Module>
ChannelsFunction wire_calendar_store(std::weak_ptr<CalendarSource> source,
                                     ui_kit::Weak<link_status::LinkStatus> link,
                                     ModuleTarget<Module> target) {
    return wire_store(calendar_store_ops(std::move(source)), std::move(link), std::move(target));
}
} // namespace calendar

// The host's states as the part's link events: the present one at once, then each it takes.
ui_kit::Subscription follow_host_state(const ui_kit::Handle<host::SourceHost>& host,
                                       ModuleKind part, ui_kit::Weak<link_status::LinkStatus> link);

} // namespace ostrel::sources
