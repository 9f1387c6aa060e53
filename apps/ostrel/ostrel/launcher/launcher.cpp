/*
 * Keeps the list of portal applications current and turns it into the launcher menu. The hourly
 * task, the window's activation and a switch to on all end in load, which runs the loader on a
 * detached thread and gets the result back through a channel. finish_load takes the result into
 * the state if its generation is still the current one, and render builds the menu from that state
 * and the start address. Each load has its own InFlight record, which is removed when its channel
 * ends.
 */
#include "ostrel/launcher/launcher.hpp"

#include <QEvent>
#include <QObject>
#include <algorithm>
#include <ostrel/main/log.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_i18n/translator.hpp>
#include <system_error>
#include <thread>
#include <ui_kit/widgets/menu.hpp>
#include <utility>
#include <variant>

namespace ostrel::launcher {

namespace portal = ostrel_core::portal;
namespace icons = ostrel_ui::icons;
namespace kit = ui_kit::widgets;

// One running load. The records are held by pointer, so the receiver keeps its address while the
// vector grows or shrinks. Members are destroyed in reverse order, so the drain goes before the
// receiver it reads from.
struct Launcher::InFlight {
    std::uint64_t id;
    ui_kit::Receiver<LoadResult> receiver;
    ui_kit::Task drain;
};

namespace {

constexpr std::pair<std::string_view, icons::AppIcon> kIcons[] = {
    {"tabler:key", icons::AppIcon::Key},           {"tabler:mail", icons::AppIcon::Mail},
    {"tabler:video", icons::AppIcon::Video},       {"tabler:folder", icons::AppIcon::Folder},
    {"tabler:flask-2", icons::AppIcon::Lab},       {"tabler:messages", icons::AppIcon::Chat},
    {"tabler:building", icons::AppIcon::Building}, {"tabler:file-text", icons::AppIcon::FileText},
};

// An error that is not Malformed must be Unavailable, or std::get throws. With a status of 503 the
// reason is HttpStatus{503}; without a status no HTTP answer is on record and the reason is
// Transport.
portal::LoadFailure failure_of(const services::ServiceError& error) {
    if (error.is<services::ServiceError::Malformed>())
        return portal::load_failure::Malformed{};
    const auto& status = std::get<services::ServiceError::Unavailable>(error.value).status;
    if (status)
        return portal::load_failure::Unavailable{portal::reason::HttpStatus{*status}};
    return portal::load_failure::Unavailable{portal::reason::Transport{}};
}

// Hears the window's activation changes for as long as the launcher lives.
class ActivationFilter final : public QObject {
public:
    ActivationFilter(kit::Window& window, ui_kit::Weak<Launcher> launcher)
        : QObject(&window), launcher_(std::move(launcher)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::WindowActivate && type != QEvent::WindowDeactivate)
            return QObject::eventFilter(watched, event);
        auto launcher = launcher_.upgrade();
        if (!launcher) {
            // The filter is running at this point, so its deletion waits for the event loop.
            // Returning false lets the window handle the event as usual.
            deleteLater();
            return false;
        }
        launcher->update([&](Launcher& l, Launcher::Ctx& ctx) {
            l.window_activation(type == QEvent::WindowActivate, ctx);
        });
        return false;
    }

private:
    ui_kit::Weak<Launcher> launcher_;
};

} // namespace

icons::AppIcon icon_for(std::string_view name) {
    for (const auto& [text, icon] : kIcons) {
        if (name == text)
            return icon;
    }
    return icons::AppIcon::Apps;
}

std::vector<portal::PortalApp> portal_apps(const std::vector<services::PortalApp>& apps) {
    std::vector<portal::PortalApp> out;
    out.reserve(apps.size());
    // The fields are filled by position, so this order must match the declaration of
    // portal::PortalApp.
    for (const services::PortalApp& app : apps)
        out.push_back({app.id, app.product_name, app.label, app.icon, app.url, app.hint,
                       app.is_tool, app.status});
    return out;
}

// A status text takes the place of the subtitle. The start page gets the dashboard icon whatever
// icon its entry names, and the last field tells whether the row has an address to open.
ostrel_ui::app_launcher::LauncherEntry row_of(const portal::LauncherEntry& entry) {
    return {entry.title, entry.status.value_or(entry.subtitle),
            entry.is_start ? icons::AppIcon::Dashboard : icon_for(entry.icon),
            entry.url.has_value()};
}

Launcher::Launcher(std::shared_ptr<const Loader> loader) : loader_(std::move(loader)) {
    ostrel_core::check::that(loader_ != nullptr, "a launcher needs a loader");
}

ui_kit::Handle<Launcher> Launcher::create(ui_kit::App& app, std::shared_ptr<const Loader> loader,
                                          const kit::WindowHandle& window) {
    auto handle = app.make<Launcher>(std::move(loader));
    handle.update([&](Launcher& l, Ctx& ctx) {
        // The timer keeps running while the launcher is off; load itself then returns without
        // doing anything.
        l.refresh_ = ctx.spawn_every(static_cast<int>(kRefreshInterval.count()),
                                     [](Launcher& s, Ctx& inner) { s.load(inner); });
    });
    (void)window.update([&](kit::Window& w) { new ActivationFilter(w, handle.downgrade()); });
    return handle;
}

// Clearing the loading flag lets a new load start while an old one still runs. Say a load began in
// generation 1: off makes it 2, on makes it 3 and starts a second load. The first result still
// carries 1 and is dropped without touching the flag of the second.
void Launcher::switch_to(bool on, Ctx& ctx) {
    enabled_ = on;
    ++generation_;
    loading_ = false;
    loaded_at_.reset();
    if (on) {
        load(ctx);
        return;
    }
    state_.list.reset();
    state_.failure.reset();
    ctx.notify();
}

void Launcher::set_enabled(bool on, Ctx& ctx) {
    if (on != enabled_)
        switch_to(on, ctx);
}

void Launcher::enable(Ctx& ctx) {
    if (!enabled_)
        switch_to(true, ctx);
}

// Needs no load, because entries builds the start page's row from the address on each call.
void Launcher::set_start_address(std::optional<std::string> address, Ctx& ctx) {
    if (address == start_address_)
        return;
    start_address_ = std::move(address);
    ctx.notify();
}

void Launcher::load(Ctx& ctx) {
    if (!enabled_ || loading_)
        return;
    loading_ = true;
    auto [sender, receiver] = ui_kit::Channel<LoadResult>::bounded(1);
    try {
        // The thread holds its own reference to the loader and the sender and never touches the
        // launcher, so it may outlive it.
        std::thread([loader = loader_, sender = std::move(sender)]() mutable {
            // A stack overflow in the load must still reach the crash handler.
            (void)ostrel_core::thread_name::ensure_signal_stack();
            sender.try_send((*loader)());
        }).detach();
    } catch (const std::system_error&) {
        ostrel_core::check::fail("failed to spawn thread");
    }
    // The strong handle serves only to bind the drain and goes at the end of this call. The
    // callbacks take weak ones, since the launcher owns the records that hold them.
    auto self = ctx.weak().upgrade();
    ostrel_core::check::that(self.has_value(), "a load of a launcher that is gone");
    // The id finds the record to remove, the generation decides whether the result counts. Two
    // loads can be under way after a quick off and on, so one number could not do both.
    const std::uint64_t id = ++last_load_id_;
    const std::uint64_t generation = generation_;
    auto flight = std::make_unique<InFlight>(InFlight{id, std::move(receiver), {}});
    flight->drain = flight->receiver.drain_on(
        *self,
        [w = ctx.weak(), generation](std::vector<LoadResult>&& batch) {
            if (auto h = w.upgrade())
                h->update([&](Launcher& l, Ctx& inner) {
                    l.finish_load(generation, std::move(batch.front()), inner);
                });
        },
        [w = ctx.weak(), id] {
            if (auto h = w.upgrade())
                h->update([id](Launcher& l, Ctx&) { l.forget_load(id); });
        });
    in_flight_.push_back(std::move(flight));
}

void Launcher::forget_load(std::uint64_t id) {
    std::erase_if(in_flight_, [id](const std::unique_ptr<InFlight>& f) { return f->id == id; });
}

void Launcher::finish_load(std::uint64_t generation, LoadResult result, Ctx& ctx) {
    // Leaves before the loading flag is cleared, because that flag now belongs to the current
    // generation.
    if (generation != generation_)
        return;
    loading_ = false;
    // Set for a failed load too, so a return to the window soon after a failure does not load
    // again.
    loaded_at_ = ctx.app().now();
    if (result) {
        // The start page is left out here and added by entries, so the stored list does not depend
        // on the address.
        const auto applied =
            state_.apply(portal::launcher_entries(std::nullopt, portal_apps(*result)));
        if (std::get<portal::ListApplied>(applied).changed)
            ctx.notify();
        return;
    }
    if (std::holds_alternative<portal::LoadFailure>(state_.apply(failure_of(result.error()))))
        main::log(main::LogLevel::Warn, "Anwendungsliste nicht geladen: {}",
                  services::to_string(result.error()));
}

void Launcher::window_activation(bool active, Ctx& ctx) {
    if (!active)
        return;
    // After a load at 1,000 ms, an activation at 300,999 ms does nothing and one at 301,000 ms
    // loads. Without a finished load since the last switch, it loads at once.
    if (!loaded_at_ || ctx.app().now() - *loaded_at_ >= kReactivationAge)
        load(ctx);
}

std::vector<portal::LauncherEntry> Launcher::entries() const {
    auto rows = portal::launcher_entries(start_address_, std::nullopt);
    if (state_.list)
        rows.insert(rows.end(), state_.list->begin(), state_.list->end());
    return rows;
}

std::optional<ostrel_ui::app_launcher::AppLauncher> Launcher::render(OpenLink open) const {
    if (!enabled_)
        return std::nullopt;
    std::vector<ostrel_ui::app_launcher::LauncherEntry> rows;
    // Shared: every row's handler holds the list.
    auto urls = std::make_shared<std::vector<std::optional<std::string>>>();
    // Both vectors grow together, entries without an address included, so the index the menu
    // reports finds the right address.
    for (const portal::LauncherEntry& entry : entries()) {
        rows.push_back(row_of(entry));
        urls->push_back(entry.url);
    }
    ostrel_ui::app_launcher::AppLauncher launcher;
    launcher.label = ostrel_i18n::tr("shell-launcher-label");
    launcher.menu = ostrel_ui::app_launcher::launcher_menu(
        std::move(rows),
        ostrel_ui::app_launcher::IndexHandler([open = std::move(open), urls](std::size_t i) {
            // A row without an address, or an empty handler, makes the click do nothing.
            if ((*urls)[i] && open)
                open(*(*urls)[i]);
        }),
        ostrel_i18n::tr("shell-launcher-empty"));
    return launcher;
}

} // namespace ostrel::launcher
