/*
 * Builds the main window's shell and carries out the changes of state it goes through afterwards.
 * Shell::create first makes the link status, the modules and the proxies they read from, then
 * fills the shell in one update, and last attaches the close handler, the hub and the memory of
 * the chosen module. The shell keeps the subscriptions that tie these parts together, and the
 * callbacks written here hold the shell weakly. What the window shows is not stored: Shell::body
 * works it out from the sign-in state and the backstage and options flags. The free functions at
 * the end are the click handlers, which change those flags in an update of the shell. Work that
 * can call back into the shell, such as clearing caches or signing out, runs after that update has
 * ended.
 */
#include "ostrel/shell/shell.hpp"

#include <QMetaObject>
#include <chrono>
#include <cstdlib>
#include <ostrel/browser_source/mail_host.hpp>
#include <ostrel/jmap_source/mail_events.hpp>
#include <ostrel/main/build_info.hpp>
#include <ostrel/main/crash_notice.hpp>
#include <ostrel/main/launch.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/sign_in_reactions.hpp>
#include <ostrel/settings_follow/follow.hpp>
#include <ostrel/shell/about.hpp>
#include <ostrel/shell/address_lookup.hpp>
#include <ostrel/shell/callbacks.hpp>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/chrome.hpp>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/shell/offline_storage.hpp>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel/shell/people_slot.hpp>
#include <ostrel/shell/suggestions.hpp>
#include <ostrel/shell/tasks_slot.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/clear.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel/sources/tasks/task_proxy.hpp>
#include <ostrel/ui_memory/bindings.hpp>
#include <ostrel/wiring/invitation_bar.hpp>
#include <ostrel/wiring/meeting_request.hpp>
#include <ostrel/wiring/picture_senders.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <utility>

namespace ostrel::shell {

// The shell's private members for its construction.
struct ShellParts {
    static std::vector<ui_kit::Subscription>& subscriptions(Shell& shell) {
        return shell.subscriptions_;
    }
    static std::optional<link_status::EngineFollower>& engine_follower(Shell& shell) {
        return shell.engine_follower_;
    }
    static std::optional<ModuleSources>& module_sources(Shell& shell) {
        return shell.module_sources_;
    }
    static std::optional<std::string>& sources_account(Shell& shell) {
        return shell.sources_account_;
    }
    static ModuleHosts& module_hosts(Shell& shell) { return shell.module_hosts_; }
    // Const access for the offline callbacks, which only read the shell and so never need an
    // update.
    static const std::optional<ModuleSources>& sources_of(const Shell& shell) {
        return shell.module_sources_;
    }
    static std::function<std::optional<ModuleSourceInputs>()>& open_sources(Shell& shell) {
        return shell.open_sources_;
    }
    // The follower the category load hands its list to; the mail module's display settings are
    // then made afresh from the settings and that list.
    static void follow_categories(Shell& shell, ui_kit::App& app,
                                  const ui_kit::Handle<options::SettingsStore>& settings,
                                  const ui_kit::Handle<mail_slot::MailModule>& mail,
                                  std::shared_ptr<settings_follow::MailHostState> host,
                                  settings_follow::CategoryFetch fetch) {
        // The target's callbacks hold the mail module weakly, so a category or policy load that
        // ends after the module is gone changes nothing.
        settings_follow::MailTarget target;
        // The settings handed in are ignored on purpose of the shared path: apply_mail_display
        // builds them anew from the store and the host's categories, so a finished load and a
        // changed setting give the same result.
        target.set_display_settings = [settings = settings.downgrade(), mail = mail.downgrade(),
                                       host](const settings_follow::DisplaySettings&) {
            apply_mail_display(settings, mail, host);
        };
        target.set_attachment_policy =
            [mail = mail.downgrade()](const ostrel_core::attachment_policy::AttachmentPolicy& p) {
                if (const auto module = mail.upgrade())
                    module->update([&](mail_slot::MailModule& m, mail_slot::MailModule::Ctx& ctx) {
                        m.set_attachment_policy(p, ctx);
                    });
            };
        // The shell owns the target and MailFollow gets a weak handle to it, so the target must be
        // stored before it is downgraded below.
        shell.mail_target_ = app.make<settings_follow::MailTarget>(std::move(target));
        shell.mail_follow_ = settings_follow::MailFollow{.host = std::move(host),
                                                         .settings = settings.downgrade(),
                                                         .mail = shell.mail_target_->downgrade()};
        // May be an empty function when only an attachment policy is fetched;
        // Shell::load_categories tests for that before it uses it.
        shell.category_fetch_ = std::move(fetch);
    }
    // The display settings of the settings as they stand, with the categories of `host`.
    static void apply_mail_display(const ui_kit::Weak<options::SettingsStore>& settings,
                                   const ui_kit::Weak<mail_slot::MailModule>& mail,
                                   const std::shared_ptr<settings_follow::MailHostState>& host) {
        const auto store = settings.upgrade();
        const auto module = mail.upgrade();
        if (!store || !module)
            return;
        // A null host means no categories. The settings observer in create passes one when neither
        // a category nor an attachment policy fetch was given.
        auto display = mail_slot::display_settings(
            *store, host ? settings_follow::display_categories(*host) : nullptr);
        module->update([&](mail_slot::MailModule& m, mail_slot::MailModule::Ctx& ctx) {
            m.set_display_settings(std::move(display), ctx);
        });
    }
};

namespace {

using namespace std::chrono_literals;

// The engine's pass runs every 4 s; mail counts as stale only well beyond that.
constexpr auto kMailStaleAfter = std::chrono::seconds(60);

// Space around the value is trimmed before the comparison, so " about " counts as well. The null
// test has to come first, since an unset variable gives a null pointer.
bool show_about_requested() {
    const char* value = std::getenv("OSTREL_SHOW");
    return value != nullptr && ostrel_core::text::trim(value) == "about";
}

// Every change of `entity` renders the shell again.
template <class T>
ui_kit::Subscription rerender_on(const ui_kit::Handle<T>& entity, ui_kit::Weak<Shell> shell) {
    // The callback must hold the shell weakly: the shell keeps the subscription, and a strong
    // handle inside it would keep the shell alive through its own member.
    return ui_kit::observe(entity, [shell = std::move(shell)] {
        if (const auto handle = shell.upgrade())
            handle->update([](Shell&, Shell::Ctx& ctx) { ctx.notify(); });
    });
}

// Runs `fn(shell, ctx)` in an update of the shell while it exists.
template <class F> void with_shell(const ui_kit::Weak<Shell>& shell, F&& fn) {
    // When the shell is gone `fn` is skipped without a sign of it. Callers that want a result out
    // of `fn` therefore give their variables a default first, as sign_out_click does with
    // `can_sign_out`.
    if (const auto handle = shell.upgrade())
        handle->update(std::forward<F>(fn));
}

// The engine's report as a connection state; none for the activity and sync-time reports.
std::optional<ostrel_jmap::sync::LinkState> link_state_of(const ostrel_jmap::sync::Status& report) {
    // The lambda names its return type because its two branches return different types, a
    // LinkState and nullopt.
    return std::visit(
        [](const auto& r) -> std::optional<ostrel_jmap::sync::LinkState> {
            using T = std::decay_t<decltype(r)>;
            // Decided at compile time for each alternative of the report: one that a LinkState can
            // be constructed from is converted, the others give nullopt. An alternative added to
            // Status is sorted by its type alone, without a change here.
            if constexpr (std::is_constructible_v<ostrel_jmap::sync::LinkState, T>)
                return ostrel_jmap::sync::LinkState(r);
            else
                return std::nullopt;
        },
        report);
}

// The link status's click: a needed sign-in shows the panel again, anything else retries, the
// hosts of the calendar, people and tasks among them.
link_status::LinkStatus::ClickHandler
click_action(const ui_kit::Weak<link_status::LinkStatus>& status,
             std::optional<ui_kit::Weak<browser_source::MailHost>> host, ModuleHosts hosts,
             WindowHandle window) {
    // `window` is copied here and not moved, because the handler returned at the end needs it too.
    auto retry = [parts = link_click_action(status), hosts = std::move(hosts),
                  window](std::uint8_t state) {
        parts(state);
        retry_hosts(hosts, window);
    };
    // Without a mail host there is no panel to bring back, so a needed sign-in is retried like any
    // other state.
    if (!host)
        return retry;
    return [retry = std::move(retry), host = std::move(*host),
            window = std::move(window)](std::uint8_t state) {
        // The state arrives as a plain number, hence the cast. For SignInRequired nothing is
        // retried; the mail host starts the sign-in again instead.
        if (state != static_cast<std::uint8_t>(link_status::LinkState::SignInRequired))
            return retry(state);
        if (const auto h = host.upgrade())
            h->update([&](browser_source::MailHost& m, browser_source::MailHost::Ctx& ctx) {
                m.sign_in_again(window, ctx);
            });
    };
}

} // namespace

Shell::~Shell() = default;

// The order of the tests is the order of precedence. The options cover even the sign-in page, so
// they can be used while signed out. The backstage is tested after the sign-in and stays hidden
// behind it, even with its flag set. With both flags set the options win.
Body Shell::body() const {
    if (options_open)
        return Body::Options;
    if (signed_out())
        return Body::SignIn;
    if (backstage_open)
        return Body::Backstage;
    return Body::Normal;
}

// The module's own place is used when it has one to give; a missing callback and an empty answer
// both fall back to the module's name. Signed out there is no place at all, even while the options
// are open.
std::optional<std::string> Shell::title_place() const {
    if (signed_out())
        return std::nullopt;
    if (const auto it = actions.find(module); it != actions.end() && it->second.place) {
        if (auto place = it->second.place())
            return place;
    }
    return chrome::module_name(module);
}

// The focus is given late: after the current update, and then after two more turns of the event
// loop. The callback used is that of the module active at the time of the call, while whether the
// shell shows a module is tested only just before the focus is given. Callers can thus call this
// freely, also when they have just opened the backstage.
void Shell::focus_active_module(const WindowHandle& window, Ctx& ctx) const {
    const auto it = actions.find(module);
    if (it == actions.end() || !it->second.focus)
        return;
    // Copied, because the map belongs to the shell and the callback runs after this method has
    // returned.
    auto focus = it->second.focus;
    ctx.defer([focus = std::move(focus), window, weak = ctx.weak()](Shell&, Ctx&) {
        (void)window.update([&](ui_kit::widgets::Window& w) {
            // Two turns: the view's sync that shows the module may be posted later in this turn.
            QPointer<ui_kit::widgets::Window> target(&w);
            // Both queued calls name the window as their context object, so Qt drops them if the
            // window is destroyed before their turn.
            QMetaObject::invokeMethod(
                &w,
                [target, focus, window, weak] {
                    QMetaObject::invokeMethod(
                        target.data(),
                        [focus, window, weak] {
                            // Behind the backstage or the options the module is hidden, and a
                            // hidden widget would take the keys typed into the page shown.
                            const auto shell = weak.upgrade();
                            if (shell && shell->read().body() == Body::Normal)
                                focus(window);
                        },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        });
    });
}

// Does nothing without `about`; about_command_click then shows a notification instead. The
// platform's line is optional and asked for at each opening.
void Shell::show_about(const WindowHandle& window) const {
    if (!about)
        return;
    std::optional<std::string> running_on;
    if (platform && platform->running_on)
        running_on = platform->running_on();
    (void)window.update([&](ui_kit::widgets::Window& w) {
        (void)about::show_about(&w.root(), about, std::move(running_on), opener);
    });
}

// Ties the subscription to the life of the shell. Entries are only appended, here and in create,
// so there is no way to end one early.
void Shell::keep(ui_kit::Subscription subscription) {
    subscriptions_.push_back(std::move(subscription));
}

// Only a shell that was signed out changes. A repeated report is ignored and so cannot close a
// page the user has opened since, and a shell in NoSignInView stays as it is.
void Shell::mark_signed_in(const WindowHandle& window, Ctx& ctx) {
    if (sign_in != SignInState::SignedOut)
        return;
    sign_in = SignInState::SignedIn;
    backstage_open = false;
    options_open = false;
    tab = RibbonTab::Home;
    ctx.notify();
    // Comes after the flags are cleared: the queued focus is skipped unless body() is Normal by
    // then.
    focus_active_module(window, ctx);
}

// Only a shell that was signed in changes. Clearing options_open matters here, as the options come
// before the sign-in page in body() and would go on covering it. The sources are not touched;
// sign_out_sources stops them.
void Shell::mark_signed_out(Ctx& ctx) {
    if (sign_in != SignInState::SignedIn)
        return;
    sign_in = SignInState::SignedOut;
    backstage_open = false;
    options_open = false;
    tab = RibbonTab::Home;
    ctx.notify();
}

// Opens the sources of the signed-in account, or reloads the hosts if there is nothing to open.
// Without running sources the inputs are asked for in any case; with running ones only when
// `fresh` is set. For example, with sources running for "a", fresh inputs for "a" lead to the
// reload, while fresh inputs for "b" replace the sources and return. If no inputs come back, the
// running sources stay and the hosts are reloaded.
void Shell::connect_sources(bool fresh, const WindowHandle& window, ui_kit::App& app) {
    if (!open_sources_ || !link_status || !calendar || !people || !tasks)
        return;
    if (fresh || !module_sources_) {
        if (auto inputs = open_sources_()) {
            // The same account keeps its running stores; another one's go.
            if (!module_sources_ || sources_account_ != inputs->account.username) {
                // The old stores are destroyed before the new ones open, so the two accounts never
                // feed the same proxies at once.
                module_sources_.reset();
                // Has to be read before `inputs` is moved from in the next statement.
                sources_account_ = inputs->account.username;
                module_sources_.emplace(
                    open_module_sources(std::move(*inputs),
                                        {*link_status, *calendar, calendar_proxy, *people,
                                         people_proxy, *tasks, task_proxy, module_hosts_},
                                        window, app));
                // Newly opened sources skip the reload below, which is for the cases where nothing
                // was opened.
                return;
            }
        }
    }
    reload_hosts(module_hosts_, window);
}

// ShellParts::follow_categories sets `mail_follow_`, so without a settings store or a fetch
// function this does nothing. The result is kept in a member, and a later call replaces it.
void Shell::load_categories() {
    if (!mail_follow_ || !category_fetch_)
        return;
    category_load_ = settings_follow::load_categories(*mail_follow_, category_fetch_);
}

// Uses the same MailFollow as the categories. That is why create sets it up even when only the
// attachment policy can be fetched.
void Shell::load_attachment_policy() {
    if (!mail_follow_ || !policy_fetch_)
        return;
    policy_load_ = settings_follow::load_attachment_policy(*mail_follow_, policy_fetch_);
}

// The order matters: the stores go first, then the hosts are signed out, and only then do the
// pages reload, so that they read proxies that no longer have stores. With `module_sources_`
// empty, the next connect_sources opens stores again, even for the same account and without
// `fresh`.
void Shell::sign_out_sources() {
    module_sources_.reset();
    sources_account_.reset();
    sign_out_hosts(module_hosts_);
    // The stopped stores are gone from the proxies; the pages show them empty.
    if (people)
        people->update([](people_slot::PeopleModule& m, auto& ctx) { m.reload(ctx); });
    if (tasks)
        tasks->update([](tasks_slot::TasksModule& m, auto& ctx) { m.reload_list(ctx); });
}

// The mail observer in create calls this on each change of the mail module, so equal labels return
// before the notify.
void Shell::set_account_labels(std::vector<std::string> labels, Ctx& ctx) {
    if (labels == account_labels)
        return;
    account_labels = std::move(labels);
    ctx.notify();
}

// With a settings store the choice goes through it. Without one it is written straight to the
// app's theme mode, which then has to notify its own observers; the notify at the end is for the
// shell alone.
void Shell::set_theme(ThemeChoice choice, Ctx& ctx) {
    theme_choice = choice;
    if (settings) {
        settings_follow::choose_theme(ctx.app(), *settings, choice);
    } else {
        ctx.app().theme_mode().update([choice](ui_kit::ThemeMode& mode, auto& mode_ctx) {
            mode.choice = settings_follow::theme_choice_of(choice);
            mode_ctx.notify();
        });
    }
    ctx.notify();
}

namespace {
// The offline rows follow the sources of whoever is signed in: their cache directory, their
// stores' unsent changes, their resets.
void wire_offline(Shell& s, const ui_kit::Weak<Shell>& weak,
                  const ui_kit::Weak<mail_slot::MailModule>& mail, const ModuleHosts& hosts) {
    s.offline_lock = options::OfflineFree{};
    // These callbacks look the sources up through the shell at each call and do not capture them,
    // because connect_sources and sign_out_sources replace and drop them while the callbacks live
    // on.
    s.offline_size = [weak]() -> std::optional<std::uint64_t> {
        const auto shell = weak.upgrade();
        if (!shell)
            return std::nullopt;
        // A reference into the shell, valid because `shell` keeps the entity alive until the
        // callback returns.
        const auto& sources = ShellParts::sources_of(shell->read());
        return sources ? offline_bytes(sources->cache_dir()) : std::nullopt;
    };
    s.offline_unsent = [weak] {
        const auto shell = weak.upgrade();
        if (!shell)
            return false;
        const auto& sources = ShellParts::sources_of(shell->read());
        return sources && sources->unsent();
    };
    // Copies `offline_unsent`, so it must be set after it. Signing out also counts mail waiting in
    // the outbox, which the plain offline check leaves out. The outbox is asked first, and the
    // stores only if it holds nothing.
    s.sign_out_unsent = [stores = s.offline_unsent, mail] {
        if (const auto module = mail.upgrade(); module && outbox_holds_mail(module->read()))
            return true;
        return stores();
    };
    // Works on its own copy of the hosts and takes the app at the time of the call, so it can run
    // without the shell, outside its update.
    s.clear_offline = [hosts](const WindowHandle& window) {
        reset_module_caches(hosts, window, ui_kit::App::current());
    };
}
} // namespace

// Takes the inputs by value and moves parts out of them on the way, so an input must not be read
// again after the step that moves it. `inputs.module_sources`, for one, is called for the first
// opening and moved into the shell only later, for connect_sources to use.
ui_kit::Handle<Shell> Shell::create(ShellInputs inputs, const WindowHandle& window,
                                    ui_kit::App& app) {
    // Made before everything else, since the engine follower, the module sources and the click
    // handler all need it.
    auto link = link_status::LinkStatus::create(app);
    // Without module sources the hosts stay empty, and the same empty value is passed on to the
    // click handler and the modules' install calls.
    const ModuleHosts hosts = inputs.module_sources ? make_module_hosts(app) : ModuleHosts{};
    std::optional<link_status::EngineFollower> follower;
    if (inputs.engine) {
        link.update([&](link_status::LinkStatus& status, auto&) {
            status.set_stale_after(kMailStaleAfter);
            // Holds the engine weakly, so the link status does not keep it alive; once the engine
            // is gone a retry does nothing.
            status.set_retry_action(ModuleKind::Mail, [engine = std::weak_ptr(inputs.engine)] {
                if (const auto handle = engine.lock())
                    handle->retry_now();
            });
        });
        link_status::EngineFollower::Tap tap;
        if (inputs.mail_host) {
            tap = [host = inputs.mail_host->downgrade(),
                   window](const ostrel_jmap::sync::Status& report) {
                // Activity and sync-time reports give nullopt and end here, so the mail host hears
                // of connection states only.
                const auto state = link_state_of(report);
                const auto h = host.upgrade();
                if (!state || !h)
                    return;
                h->update([&](browser_source::MailHost& m, browser_source::MailHost::Ctx& ctx) {
                    m.on_link_state(*state, window, ctx);
                });
            };
        }
        // Waits in a local until there is a shell to own it; the update further down moves it
        // there.
        follower.emplace(link_status::follow_engine(link, *inputs.engine, std::move(tap)));
    }

    // These first settings have no categories yet. If categories are fetched, load_categories
    // brings them in later through the mail target.
    auto mail =
        mail_slot::create(app, inputs.mail_source, mail_slot::display_settings(inputs.settings));
    // Notices of the tree's and the list's own events go to this window.
    mail.update(
        [&](mail_slot::MailModule& m, mail_slot::MailModule::Ctx&) { m.set_window(window); });
    open_mail_files_with(mail, inputs.opener);
    if (inputs.search_index)
        inputs.search_index(mail);

    // The hub fills it once it runs; until then desktop events are dropped.
    auto hub = std::make_shared<std::optional<HubNotify>>();
    if (inputs.engine) {
        // The sink and the hub share the slot `hub`. It is passed on as `notify` in the HubRequest
        // near the end of create, so events may arrive here long before anything is in it.
        auto sink = desktop_event_sink(hub);
        jmap_source::MailDrainOptions drain;
        // Only adapts the signature: the sink needs the event and neither the window nor the app.
        drain.batch_listener = std::make_shared<jmap_source::BatchListener>(
            [sink](const DesktopEvent& event, ui_kit::widgets::Window&, ui_kit::App&) {
                sink(event);
            });
        jmap_source::mail_event_drain(jmap_source::listen_to_engine(*inputs.engine),
                                      mail.downgrade(), window, std::move(drain));
    }

    // Each of these modules is built on a proxy that has no stores yet. open_module_sources gets
    // the proxies and the account's inputs later, so signing in or changing the account does not
    // mean building the pages again.
    auto calendar_proxy = std::make_shared<sources::calendar::CalendarProxy>();
    auto calendar =
        calendar_slot::create(app, calendar_proxy, calendar_slot::week_config(inputs.settings));
    auto people_proxy = std::make_shared<sources::people::PeopleProxy>();
    auto people =
        people_slot::create(app, people_proxy, people_slot::people_settings(inputs.settings));
    // The compose fields offer the address book, the addresses written to and the directory.
    auto correspondents = known_correspondents(inputs.mail_source);
    if (inputs.engine)
        correspondents->follow(*inputs.engine);
    // Built over the proxies and not over loaded contacts, since the stores are opened only
    // further down.
    mail.update([&](mail_slot::MailModule& m, mail_slot::MailModule::Ctx&) {
        m.set_contact_suggestions(
            compose_suggestions(correspondents, people_proxy, calendar_proxy));
    });
    auto task_proxy = std::make_shared<sources::tasks::TaskProxy>();
    auto tasks = tasks_slot::create(app, task_proxy, tasks_slot::date_context(inputs.settings));
    // Strangers using a contact's or a colleague's name are flagged.
    install_address_lookup(mail, people_proxy, calendar_proxy);

    std::optional<ModuleSources> sources;
    std::optional<std::string> sources_account;
    // The first opening; connect_sources repeats the same step later. If no inputs come back, both
    // locals stay empty and connect_sources can open the sources afterwards.
    if (inputs.module_sources) {
        if (auto opened = inputs.module_sources()) {
            // Taken before the inputs are moved from. connect_sources compares this name to tell
            // the same account from another one.
            sources_account = opened->account.username;
            sources.emplace(open_module_sources(
                std::move(*opened),
                {link, calendar, calendar_proxy, people, people_proxy, tasks, task_proxy, hosts},
                window, app));
        }
    }

    main::log(main::LogLevel::Info, "Module gebaut ({} ms)", main::millis_since_start());

    // A reference into `inputs`, which lives until create returns. The close handler outlives that
    // and so captures a copy.
    const auto& memory = inputs.ui_memory;
    // Collected here because the shell that will own them does not exist yet; they move into its
    // subscriptions near the end of the update.
    std::vector<ui_kit::Subscription> bindings;
    bindings.push_back(ui_memory::bind_split_panes(memory, "main.mail", mail.read().panes()));
    bindings.push_back(
        ui_memory::bind_split_panes(memory, "main.calendar", calendar.read().sidebar_panes()));
    bindings.push_back(ui_memory::bind_split_panes(memory, "event.calendar",
                                                   calendar.read().availability_panes()));
    bindings.push_back(ui_memory::bind_split_panes(memory, "main.people", people.read().panes()));
    bindings.push_back(
        ui_memory::bind_split_panes(memory, "main.tasks", tasks.read().main_split()));
    bindings.push_back(ui_memory::bind_mail_folders(memory, mail));

    std::optional<ui_kit::Weak<browser_source::MailHost>> weak_host;
    if (inputs.mail_host)
        weak_host = inputs.mail_host->downgrade();
    // Set only now, as the handler needs the mail host and the module hosts. It holds the link
    // status weakly: the link status owns the handler, and a strong handle would keep it alive
    // through itself.
    link.update([&](link_status::LinkStatus& status, auto&) {
        status.set_click_handler(click_action(link.downgrade(), weak_host, hosts, window));
    });

    // Made first and filled in the update below, so that the callbacks set up there can already
    // hold `weak`.
    auto shell = app.make<Shell>();
    const auto weak = shell.downgrade();
    shell.update([&](Shell& s, Ctx& ctx) {
        s.settings = inputs.settings;
        s.options = std::make_shared<options::OptionsState>();
        // These pages work on the settings store. Without one they stay empty, and the tests
        // further down skip their subscriptions; `options` itself is set in either case, which the
        // mail observer relies on.
        if (inputs.settings) {
            s.options->signature_page =
                options::signatures::SignaturePage::create(app, *inputs.settings);
            s.options->work_page =
                options::worktime::WorkTimePage::create(app, *inputs.settings);
            s.options->mapi_page = app.make<options::mapi::MapiPage>(*inputs.settings);
        }
        s.about = inputs.about;
        s.opener = inputs.opener;
        if (inputs.launcher_loader) {
            auto launcher = launcher::Launcher::create(app, inputs.launcher_loader, window);
            // The portal's list needs a signed-in user: with a mail host the launcher waits for
            // its sign-in, unless a saved one has signed in already.
            if (!inputs.mail_host || inputs.mail_host->read().signed_in())
                launcher.update(
                    [](launcher::Launcher& l, launcher::Launcher::Ctx& lctx) { l.enable(lctx); });
            s.launcher = launcher;
        }
        s.link_status = link;

        auto& subscriptions = ShellParts::subscriptions(s);
        ShellParts::engine_follower(s) = std::move(follower);
        ui_memory::follow_window(window, memory);
        mail_slot::install(s.views, s.actions, mail);
        calendar_slot::install(s.views, s.actions, calendar, hosts.calendar);
        people_slot::install(s.views, s.actions, people, hosts.people);
        tasks_slot::install(s.views, s.actions, tasks, hosts.tasks);
        // The sources and their account name go in together: connect_sources decides by the name
        // whether the running sources can stay.
        ShellParts::module_sources(s) = std::move(sources);
        ShellParts::sources_account(s) = std::move(sources_account);
        ShellParts::module_hosts(s) = hosts;
        ShellParts::open_sources(s) = std::move(inputs.module_sources);
        // Tests the shell's member, because the input has just been moved from.
        if (ShellParts::open_sources(s))
            wire_offline(s, weak, mail.downgrade(), hosts);

        // Set directly for the start, as the update ends with a notify anyway; the observer below
        // takes care of later changes.
        s.account_labels = mail_slot::account_labels(mail.read());
        options::set_account(*s.options, mail_slot::account_list(mail.read()));
        s.status_provider = shell::status_provider(mail);
        s.backstage_entries = shell::backstage_entries(mail, s.portal, s.opener);
        subscriptions.push_back(ui_kit::observe(mail, [weak, mail_weak = mail.downgrade()] {
            const auto module = mail_weak.upgrade();
            if (!module)
                return;
            with_shell(weak, [&](Shell& state, Ctx& shell_ctx) {
                state.set_account_labels(mail_slot::account_labels(module->read()), shell_ctx);
                options::set_account(*state.options, mail_slot::account_list(module->read()));
                // Notifies even when the labels are the same, because the shell also shows mail
                // state that is not in them, such as what the status provider reads.
                shell_ctx.notify();
            });
        }));
        subscriptions.push_back(rerender_on(calendar, weak));
        // The Home tab's people and task commands follow the selection.
        subscriptions.push_back(rerender_on(people, weak));
        subscriptions.push_back(ui_kit::subscribe<
                                ostrel_people_ui::module::
                                    PeopleEvent>(people, [weak, mail_weak = mail.downgrade(),
                                                          window](const ostrel_people_ui::module::
                                                                      PeopleEvent& event) {
            // Of the people module's events only SendMail is handled here; others are left alone.
            const auto* send =
                std::get_if<ostrel_people_ui::module::PeopleEvent::SendMail>(&event.value);
            if (!send)
                return;
            std::vector<ostrel_mail_ui::module::Participant> to;
            // An empty name is passed on as no name: a recipient with the name "" becomes a
            // participant with nullopt and the address.
            for (const auto& r : send->recipients)
                to.push_back({r.name.empty() ? std::nullopt : std::optional(r.name), r.address});
            send_mail_from_people(weak, mail_weak, to, window);
        }));
        subscriptions.push_back(ui_kit::subscribe<ostrel_mail_ui::module::MailModuleEvent>(
            mail, [weak](const ostrel_mail_ui::module::MailModuleEvent& event) {
                // Asking for an account's signatures opens the options at that section with the
                // account chosen.
                if (const auto* manage =
                        std::get_if<ostrel_mail_ui::module::ManageSignatures>(&event.value))
                    open_signatures(weak, std::string(manage->account.view()));
            }));
        // A shown invitation gets the calendar's bar; "Show in calendar" opens the calendar.
        for (auto& followed : wiring::follow_invitations(
                 mail, calendar, [weak](const WindowHandle& w) {
                     select_module(weak, ModuleKind::Calendar, w);
                 }))
            subscriptions.push_back(std::move(followed));
        // "Reply with meeting" opens the calendar's new meeting for the message.
        subscriptions.push_back(wiring::follow_meeting_requests(mail, calendar));
        if (inputs.picture_senders)
            subscriptions.push_back(
                wiring::keep_picture_senders(mail, std::move(*inputs.picture_senders)));
        subscriptions.push_back(rerender_on(tasks, weak));
        subscriptions.push_back(rerender_on(link, weak));
        if (s.launcher)
            subscriptions.push_back(rerender_on(*s.launcher, weak));
        if (s.settings) {
            subscriptions.push_back(rerender_on(*s.settings, weak));
            // A changed week or clock setting reaches the mail dates; equal settings do nothing.
            std::shared_ptr<settings_follow::MailHostState> host;
            // One host state serves both loads and the settings observer below, so a changed
            // setting keeps the categories that were loaded. It stays null if neither fetch was
            // given.
            if (inputs.categories || inputs.attachment_policy) {
                host = std::make_shared<settings_follow::MailHostState>();
                // Set before load_categories runs further down, which works on this same state.
                // Without a current language "en" is used.
                host->language_tag = ostrel_i18n::current_language().value_or("en");
                ShellParts::follow_categories(s, app, *s.settings, mail, host,
                                              std::move(inputs.categories));
                s.policy_fetch_ = std::move(inputs.attachment_policy);
            }
            // The observer holds the store and the module weakly, since the shell owns the
            // subscription and may outlast neither being needed; `host` is shared, so it sees
            // categories that arrive later.
            subscriptions.push_back(ui_kit::observe(
                *s.settings, [settings = s.settings->downgrade(), mail = mail.downgrade(), host] {
                    ShellParts::apply_mail_display(settings, mail, host);
                }));
            // The calendar's week, working days and working time.
            subscriptions.push_back(ui_kit::observe(
                *s.settings,
                [settings = s.settings->downgrade(), calendar = calendar.downgrade()] {
                    const auto store = settings.upgrade();
                    const auto module = calendar.upgrade();
                    if (!store || !module)
                        return;
                    module->update([&](calendar_slot::CalendarModule& m, auto& ctx) {
                        m.set_week(calendar_slot::week_config(*store), ctx);
                    });
                }));
            // The same for the tasks page's week and working days.
            subscriptions.push_back(ui_kit::observe(
                *s.settings, [settings = s.settings->downgrade(), tasks = tasks.downgrade()] {
                    const auto store = settings.upgrade();
                    const auto module = tasks.upgrade();
                    if (!store || !module)
                        return;
                    module->update([&](tasks_slot::TasksModule& m, auto& ctx) {
                        m.set_dates(tasks_slot::date_context(*store), ctx);
                    });
                }));
        }
        if (s.options->signature_page)
            subscriptions.push_back(rerender_on(*s.options->signature_page, weak));
        if (s.options->work_page)
            subscriptions.push_back(rerender_on(*s.options->work_page, weak));
        if (s.options->mapi_page)
            subscriptions.push_back(rerender_on(*s.options->mapi_page, weak));

        s.sign_in_view = std::move(inputs.sign_in_view);
        if (inputs.mail_host) {
            const auto& host = *inputs.mail_host;
            // A view from the inputs wins over the mail host's own panel.
            if (!s.sign_in_view)
                s.sign_in_view = [panel = host.read().panel()](QWidget* parent) {
                    return sign_in::sign_in_panel_view(panel, parent);
                };
            // sign_out_click takes the presence of this action as the sign that signing out is
            // possible, so without a mail host it stops there.
            s.mail_host_action = browser_source::sign_out_action(host.downgrade());
            subscriptions.push_back(ui_kit::subscribe<sign_in::SignInEvent>(
                host, [weak, window](const sign_in::SignInEvent& event) {
                    main::on_sign_in_event(weak, event, window);
                }));
        }
        // Has to follow the lines above, which settle whether there is a view. No view gives
        // NoSignInView, a state that neither mark_signed_in nor mark_signed_out leaves. A view
        // with a mail host that is already signed in starts as SignedIn. A view without a mail
        // host, or with one not signed in yet, starts as SignedOut.
        s.sign_in = !s.sign_in_view ? SignInState::NoSignInView
                    : inputs.mail_host && inputs.mail_host->read().signed_in()
                        ? SignInState::SignedIn
                        : SignInState::SignedOut;
        // What the start applied: `OSTREL_THEME` first, else the stored theme.
        switch (app.theme_mode().read().choice) {
        case ui_kit::ThemeMode::Choice::Light:
            s.theme_choice = ThemeChoice::Light;
            break;
        case ui_kit::ThemeMode::Choice::Dark:
            s.theme_choice = ThemeChoice::Dark;
            break;
        case ui_kit::ThemeMode::Choice::System:
            s.theme_choice = ThemeChoice::System;
            break;
        }

        s.mail = mail;
        s.calendar = calendar;
        s.calendar_proxy = calendar_proxy;
        s.people = people;
        s.people_proxy = people_proxy;
        s.tasks = tasks;
        s.task_proxy = task_proxy;
        for (auto& binding : bindings)
            subscriptions.push_back(std::move(binding));

        // Both depend on what the settings block above stored and do nothing without it.
        s.load_categories();
        s.load_attachment_policy();

        // Must be set before the focus call below, which looks this module up among the actions
        // installed above.
        s.module = inputs.initial_module;
        s.tab = RibbonTab::Home;
        s.backstage_open = false;
        s.options_open = false;
        ctx.notify();
        s.focus_active_module(window, ctx);
    });

    (void)window.on_should_close(
        [weak, memory = inputs.ui_memory, window, mail_weak = mail.downgrade()] {
            // A shell that is gone lets the window close. Otherwise close_requested decides, and
            // when it says no it has already minimized the window. Open messages are saved only
            // when the window really closes; behind a minimized window they simply stay open.
            const auto handle = weak.upgrade();
            const bool closes = !handle || close_requested(handle->read(), memory.read(), window);
            // The program ends with its main window: no message being written is lost.
            if (const auto module = closes ? mail_weak.upgrade() : std::nullopt) {
                const auto save = module->read().compose_starter().save_open_sessions;
                if (save)
                    save();
            }
            return closes;
        });

    if (inputs.start_hub) {
        // One set of hooks shared by the actions below, which can run long after create has
        // returned.
        const auto hooks = std::make_shared<const MailHubHooks>(mail_hub_hooks(mail));
        inputs.start_hub(HubRequest{
            .shell = weak,
            .window = window,
            .new_mail = hub_new_mail_action(weak, hooks),
            .compose = hub_compose_action(weak, hooks),
            .open_files = hub_open_files_action(hooks),
            .notify = hub,
        });
    }

    (void)main::announce_last_crash(window, inputs.opener);

    if (show_about_requested()) {
        (void)window.on_next_frame([weak, window] {
            if (const auto handle = weak.upgrade())
                handle->read().show_about(window);
        });
    }

    // A separate update, because the binding is made from the finished shell, after the one above
    // has set its first module.
    shell.update([&](Shell& s, Ctx&) {
        ShellParts::subscriptions(s).push_back(ui_memory::follow_shell_module(shell, memory));
    });
    return shell;
}

// Mail is the answer both when no name was stored and when the stored name is not that of a
// module.
ModuleKind remembered_module(const std::optional<std::string>& name) {
    if (name) {
        if (const auto kind = module_kind_from_name(*name))
            return *kind;
    }
    return ModuleKind::Mail;
}

// ---- handlers ---------------------------------------------------------------------------------

void choose_theme(const ui_kit::Weak<Shell>& shell, ThemeChoice choice) {
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) { s.set_theme(choice, ctx); });
}

// Leaves `options_open` alone: with the options open they stay in front, and the focus call then
// ends without effect. Choosing the module already shown still closes the backstage and returns to
// the Home tab.
void select_module(const ui_kit::Weak<Shell>& shell, ModuleKind module,
                   const WindowHandle& window) {
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        s.module = module;
        s.backstage_open = false;
        s.tab = RibbonTab::Home;
        ctx.notify();
        s.focus_active_module(window, ctx);
    });
}

// The File tab never becomes the current tab; it opens the backstage, and closing that shows the
// tab that was there before. An index beyond Help changes nothing, which keeps the cast inside the
// known tabs. After File the focus call has no effect, since body() is no longer Normal.
void select_ribbon_tab(const ui_kit::Weak<Shell>& shell, std::size_t index,
                       const WindowHandle& window) {
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        if (index == static_cast<std::size_t>(RibbonTab::File))
            s.backstage_open = true;
        else if (index <= static_cast<std::size_t>(RibbonTab::Help))
            s.tab = static_cast<RibbonTab>(index);
        ctx.notify();
        s.focus_active_module(window, ctx);
    });
}

// The tab and the module were not changed by opening the backstage, so clearing the flag is enough
// to return to them.
void close_backstage(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        s.backstage_open = false;
        ctx.notify();
        s.focus_active_module(window, ctx);
    });
}

// Starts on the general section each time, wherever the options were left. Nothing is focused, as
// the module is hidden behind them.
void open_options(const ui_kit::Weak<Shell>& shell, const WindowHandle&) {
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        s.backstage_open = false;
        s.options_open = true;
        if (s.options)
            s.options->section = "general";
        ctx.notify();
    });
}

// What appears next is up to body(): the module, or the sign-in page if the shell is signed out.
// The backstage does not come back, because opening the options has cleared its flag.
void close_options(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        s.options_open = false;
        ctx.notify();
        s.focus_active_module(window, ctx);
    });
}

void open_signatures(const ui_kit::Weak<Shell>& shell, const std::string& account) {
    // Carries the page out of the shell's update. The shell observes this page, so the account is
    // set once the update is over. The page is missing without a settings store; then the section
    // opens and no account is chosen.
    std::optional<ui_kit::Handle<options::signatures::SignaturePage>> page;
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        s.backstage_open = false;
        s.options_open = true;
        if (s.options) {
            s.options->section = "signatures";
            page = s.options->signature_page;
        }
        ctx.notify();
    });
    if (page)
        page->update([&](options::signatures::SignaturePage& p,
                         options::signatures::SignaturePage::Ctx& ctx) { p.set_account(account, ctx); });
}

void offline_cleared_action(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    std::function<void(const WindowHandle&)> clear;
    // Copied out of the shell, so that no handle to it is held while the clearing runs.
    if (const auto handle = shell.upgrade())
        clear = handle->read().clear_offline;
    // Outside the shell's update: clearing resets module entities the shell observes.
    if (clear)
        clear(window);
    (void)window.update([](ui_kit::widgets::Window& w) {
        // The resets' own notices take this entry's place as each ends.
        w.root().notifications().push(
            ui_kit::widgets::Notification::success(ostrel_i18n::tr("options-offline-cleared"))
                .with_key(std::string(sources::kClearNoticeKey)));
    });
    // The offline size and the unsent changes are read through callbacks that announce no change
    // themselves, so the shell has to be rendered again here.
    with_shell(shell, [](Shell&, Shell::Ctx& ctx) { ctx.notify(); });
}

namespace {
// Signs out, and the account's offline copies go with it, as the mail cache does: the calendar,
// contacts and tasks stores and the attachment copies handed to other programs.
void sign_out_now(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    // Both functions are copied out in the update and called after it. If `action` stays empty,
    // because the shell is gone or has no mail host, nothing is cleared either: offline copies go
    // only together with a sign-out.
    MailHostAction action;
    std::function<void(const WindowHandle&)> clear;
    with_shell(shell, [&](Shell& s, Shell::Ctx&) {
        action = s.mail_host_action;
        if (!action)
            return;
        // Done while the shell still holds the sources, before the clearing and the sign-out
        // itself.
        if (const auto& sources = ShellParts::module_sources(s))
            sources->forget_connection();
        clear = s.clear_offline;
    });
    if (!action)
        return;
    // Outside the shell's update: clearing resets module entities the shell observes.
    if (clear)
        clear(window);
    main::drop_handoff_copies();
    // After the update: the mail host may report back to the shell at once.
    action(window);
}
} // namespace

// The backstage closes in any case, also when signing out is not possible or the user cancels the
// question.
void sign_out_click(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    bool can_sign_out = false;
    std::function<bool()> unsent;
    with_shell(shell, [&](Shell& s, Shell::Ctx& ctx) {
        s.backstage_open = false;
        can_sign_out = bool(s.mail_host_action);
        // Copied to be called after the update, as it reads the shell through its own weak handle.
        unsent = s.sign_out_unsent;
        ctx.notify();
    });
    if (!can_sign_out)
        return;
    // Changes the server lacks would go with the offline copies: ask, and cancelling keeps
    // both them and the sign-in. Without a window to ask in, nothing goes.
    if (unsent && unsent()) {
        if (!window.is_open())
            return;
        (void)ostrel_ui::confirm_dialog::open_confirm(
            window.window(),
            {ostrel_i18n::tr("shell-sign-out-unsent-title"),
             ostrel_i18n::tr("shell-sign-out-unsent-question"),
             ostrel_i18n::tr("shell-sign-out-anyway"), ostrel_i18n::tr("options-cancel")},
            "shell-sign-out-unsent-question", [shell, window] { sign_out_now(shell, window); });
        // From here the sign-out is up to the confirm callback. sign_out_now looks the action up
        // again when it runs, since the shell may have changed or gone while the question was
        // open.
        return;
    }
    sign_out_now(shell, window);
}

void about_command_click(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    const auto handle = shell.upgrade();
    if (!handle)
        return;
    // Valid only as long as `handle` lives, which is until this function returns.
    const Shell& s = handle->read();
    if (s.about) {
        s.show_about(window);
        return;
    }
    std::optional<std::string> running_on;
    if (s.platform && s.platform->running_on)
        running_on = s.platform->running_on();
    (void)window.update([&](ui_kit::widgets::Window& w) {
        w.root().notifications().push(
            ui_kit::widgets::Notification::info(about_notification_text(running_on)));
    });
}

// With a platform text the result is the translated version line, a line break and that text;
// without one it is the version line alone.
std::string about_notification_text(const std::optional<std::string>& running_on) {
    std::string text = ostrel_i18n::tr_args("shell-help-about-text",
                                            {{"version", std::string(main::build_info().version)}});
    // The platform record's text is already the whole line.
    if (running_on)
        text += "\n" + *running_on;
    return text;
}

// Marks the shell as quitting, then runs the quit callbacks and closes the window in a later turn.
// The flag has to be set before the close, because close_requested would otherwise minimize the
// window in background mode.
void quit(const ui_kit::Weak<Shell>& shell, const WindowHandle& window) {
    std::vector<QuitCallback> callbacks;
    bool first = false;
    // `first` is true only for the call that turns the flag on. It stays false for a shell that is
    // gone, so that case ends at the test below too. The callbacks are copied because they run
    // outside this update.
    with_shell(shell, [&](Shell& s, Shell::Ctx&) {
        first = !s.quitting;
        s.quitting = true;
        callbacks = s.quit_callbacks;
    });
    // A second Quit before the window went has nothing left to do.
    if (!first)
        return;
    (void)window.update([&](ui_kit::widgets::Window& w) {
        // Queued so that the click which asked to quit can return before its window closes. The
        // window is the context object, so the call is dropped if the window is destroyed first.
        QMetaObject::invokeMethod(
            &w,
            [window, callbacks = std::move(callbacks)] {
                // The callbacks run in the order of the list, and all of them before the window is
                // asked to close.
                for (const auto& fn : callbacks)
                    fn(window);
                (void)window.update([](ui_kit::widgets::Window& shown) { shown.close(); });
            },
            Qt::QueuedConnection);
    });
}

// Answers whether the window may close, and minimizes it when the answer is no. With background
// mode on and no quit under way it minimizes and returns false; after quit() the same call returns
// true, and so it does whenever background mode is off.
bool close_requested(const Shell& shell, const ui_memory::UiMemory& memory,
                     const WindowHandle& window) {
    if (shell.quitting || !memory.state.platform.background)
        return true;
    (void)window.update([](ui_kit::widgets::Window& w) { w.showMinimized(); });
    return false;
}

} // namespace ostrel::shell
