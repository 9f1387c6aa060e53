/*
 * Turns the shell entity's state into the widgets of the main window. The constructor lays out the
 * fixed frame, and `sync` then reads the shell and brings each part of that frame up to date:
 * title, title bar, test bar, the one body `Shell::body` picks, status bar and notices. The
 * options, sign-in page, backstage, ribbon, rail and modules are built when first shown; after
 * that they are kept and given fresh values. User actions travel the other way, through callbacks
 * that hold weak handles and call the shell's handlers, so the view itself decides little.
 */
#include "ostrel/shell/shell_view.hpp"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <ostrel/main/build_info.hpp>
#include <ostrel/shell/handlers.hpp>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel/shell/window_title.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_ui/app_launcher/app_launcher.hpp>
#include <ostrel_ui/app_title_bar/app_title_bar.hpp>
#include <ostrel_ui/backstage/backstage.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/nav_rail/nav_rail.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <utility>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::detail::bare;

// In rem, so the text follows the kit's scale: with a rem of 16 pixels it comes to 14.
constexpr double kTextRem = 0.875;

// A box that grows in both directions and clips what it holds.
QWidget* growing(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->setMinimumSize(0, 0);
    return box;
}

// Looks at the front label alone: with a blank first label and "Ann" second, the result is none,
// not "Ann". The label is returned untrimmed; trimming serves only the test.
std::optional<std::string> first_label(const std::vector<std::string>& labels) {
    if (labels.empty() || ostrel_core::text::trim(labels.front()).empty())
        return std::nullopt;
    return labels.front();
}

} // namespace

// Nests the frame from the top down: title bar, then a column with the test bar above the stack of
// bodies, then the status bar. The normal body is the one page made here, with a row that leaves
// room for the ribbon above it and the rail to the left of the module area.
ShellView::ShellView(ui_kit::Handle<Shell> shell, WindowHandle window, QWidget* parent)
    : View<Shell>(std::move(shell), parent), window_(std::move(window)) {
    setObjectName("shell");
    auto* root = bare(new QVBoxLayout(this), 0);

    // Only the brand is known at this point; `sync_title_bar` applies the launcher, centre element
    // and avatar to this same widget later.
    title_bar_ =
        ostrel_ui::app_title_bar::AppTitleBar(std::string(main::build_info().brand)).render(this);
    root->addWidget(title_bar_);

    auto* column = growing(this);
    auto* column_layout = bare(new QVBoxLayout(column), 0);
    test_bar_ = new chrome::TestModeBar(column);
    test_bar_->hide();
    column_layout->addWidget(test_bar_);
    bodies_ = growing(column);
    body_stack_ = new QStackedLayout(bodies_);
    body_stack_->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the bodies all the height that the test bar does not take.
    column_layout->addWidget(bodies_, 1);
    root->addWidget(column, 1);

    status_bar_ = new chrome::StatusBar(this);
    status_bar_->hide();
    root->addWidget(status_bar_);
    // The status bar changes its place and visibility outside `sync` too, for example when the
    // window is resized, so the notices' inset follows its events.
    status_bar_->installEventFilter(this);

    normal_ = growing(bodies_);
    normal_->setObjectName("shell-normal");
    auto* normal_layout = bare(new QVBoxLayout(normal_), 0);
    auto* row = growing(normal_);
    auto* row_layout = bare(new QHBoxLayout(row), 0);
    row_layout->setAlignment(Qt::AlignTop);
    module_area_ = growing(row);
    module_area_->setObjectName("module-area");
    module_stack_ = new QStackedLayout(module_area_);
    module_stack_->setContentsMargins(0, 0, 0, 0);
    row_layout->addWidget(module_area_, 1);
    normal_layout->addWidget(row, 1);
    // The first page added to a stacked layout becomes its current one, so `body` has a widget to
    // return even before the first `sync`.
    body_stack_->addWidget(normal_);
}

// Only observes: the event goes on to the base class in every case, so the status bar still
// handles its own moves and resizes.
bool ShellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == status_bar_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            keep_notices_above_status();
            break;
        default:
            break;
        }
    }
    return View<Shell>::eventFilter(watched, event);
}

// Does nothing while the view is not inside a kit root, which can be the case for events that
// arrive early.
void ShellView::keep_notices_above_status() {
    kit::Root* root = kit::Root::of(this);
    if (!root)
        return;
    // The inset is the distance from the root's bottom edge up to the status bar's top: with a
    // root 800 high and the bar's top at 776, notices stay 24 pixels up. A hidden bar gives 0.
    // `isVisibleTo` also answers for a window not yet shown, where `isVisible` would be false.
    const int inset = status_bar_->isVisibleTo(root)
                          ? root->height() - status_bar_->mapTo(root, QPoint(0, 0)).y()
                          : 0;
    root->notifications().set_bottom_inset(inset);
}

QWidget* ShellView::body() const {
    return body_stack_->currentWidget();
}

// Null until the normal body has been shown once. Afterwards it stays the last module shown, or
// the placeholder for a missing one, even while another body covers it.
QWidget* ShellView::module_widget() const {
    return module_stack_->currentWidget();
}

void ShellView::sync() {
    QFont text = font();
    // Adding 0.5 before the cast rounds to the nearest whole pixel: 13.6 becomes 14, where the
    // cast alone would give 13.
    text.setPixelSize(static_cast<int>(kit::Metrics::px(kTextRem) + 0.5));
    setFont(text);

    const Shell& shell = entity().read();
    sync_title(shell);
    sync_title_bar(shell);
    sync_test_mode(shell);
    switch (shell.body()) {
    case Body::Options:
        show_options(shell);
        break;
    case Body::SignIn:
        show_sign_in(shell);
        break;
    case Body::Backstage:
        show_backstage(shell);
        break;
    case Body::Normal:
        show_normal(shell);
        break;
    }
    sync_status(shell);
    sync_notice_scope(shell);
}

void ShellView::sync_notice_scope(const Shell& shell) {
    kit::Root* root = kit::Root::of(this);
    if (!root)
        return;
    // A module's notices wait while another module or the sign-in page is shown; the options
    // and the backstage are the whole program's and show them all.
    std::string scope;
    switch (shell.body()) {
    case Body::Normal:
        scope = std::string(module_kind_name(shell.module));
        break;
    case Body::SignIn:
        scope = "sign-in";
        break;
    case Body::Options:
    case Body::Backstage:
        break;
    }
    root->notifications().show_scope(std::move(scope));
}

void ShellView::sync_title(const Shell& shell) {
    std::string title = window_title(shell.title_place());
    // Runs on every sync, so an unchanged title must stop here; otherwise each render would set
    // the window title and update the entity again.
    if (title == shell.last_window_title)
        return;
    (void)window_.set_title(title);
    // Stored without `ctx.notify()`: nothing drawn depends on it, and a notification from within a
    // render would ask for another one.
    entity().update([&](Shell& s, Shell::Ctx&) { s.last_window_title = std::move(title); });
}

void ShellView::sync_title_bar(const Shell& shell) {
    // The bar is described from scratch on each sync. While signed out nothing but the brand is
    // filled in, so no launcher, module element or avatar is carried over from the last session.
    ostrel_ui::app_title_bar::AppTitleBar bar(std::string(main::build_info().brand));
    std::string key_context;
    if (!shell.signed_out()) {
        if (shell.launcher) {
            // The callback owns its copy of the shared opener, because it can run long after the
            // `shell` reference of this sync has ended.
            auto opener = shell.opener;
            auto value = shell.launcher->read().render([opener](const std::string& address) {
                if (opener)
                    opener->open_url(address);
            });
            if (value) {
                if (launcher_)
                    launcher_->apply(*value);
                else
                    launcher_ = value->render();
                bar.leading = launcher_.data();
            }
        }
        if (const auto it = shell.actions.find(shell.module);
            it != shell.actions.end() && it->second.title_element)
            bar.center = it->second.title_element();
        // The shown module's keys act in the bar as well: its context reaches only the bar's
        // elements, the handlers of each module are installed once. Behind the backstage or the
        // options the module is hidden, and its keys stay away.
        if (const auto it = shell.actions.find(shell.module);
            it != shell.actions.end() && it->second.take_keys && shell.body() == Body::Normal) {
            // `insert` reports true only the first time a module is seen. Going from mail to
            // calendar and back therefore calls `take_keys` twice in all, not three times, and no
            // key handler is installed double.
            if (title_keys_.insert(shell.module).second)
                it->second.take_keys(title_bar_);
            key_context = it->second.key_context;
        }
        if (const auto label = first_label(shell.account_labels)) {
            if (!avatar_)
                avatar_ = new kit::Avatar();
            avatar_->set_name(chrome::avatar_name(*label));
            kit::set_hover_text(avatar_, QString::fromStdString(*label));
            bar.end_item(avatar_.data());
        }
    }
    // Set on every sync, also when no module supplied a context, so that the keys of the module
    // shown before do not stay active in the bar.
    kit::set_key_context(title_bar_, key_context);
    title_bar_->apply(bar);
}

void ShellView::sync_test_mode(const Shell& shell) {
    if (!shell.test_mode) {
        test_bar_->hide();
        return;
    }
    std::function<void()> open_sink;
    // The sink's address is copied into a shared string for the callback, since the test mode it
    // came from may be replaced before the click.
    if (const auto& sink = shell.test_mode->sink)
        open_sink = open_test_mode_sink(std::make_shared<const std::string>(*sink), shell.opener);
    test_bar_->apply(shell.test_mode->note, shell.test_mode->sink.has_value(),
                     std::move(open_sink));
    test_bar_->show();
}

void ShellView::sync_status(const Shell& shell) {
    // The order of the tests matters: the later ones read through `link_status`, and the code
    // below dereferences its view.
    if (shell.signed_out() || !shell.link_status || !shell.link_status->read().view()) {
        status_bar_->hide();
        return;
    }
    const auto& view = *shell.link_status->read().view();
    const options::SettingsStore* settings = shell.settings ? &shell.settings->read() : nullptr;
    // The click holds a weak handle, so the bar does not keep the link status alive, and a click
    // after it is gone does nothing.
    status_bar_->apply(chrome::indicator(view, chrome::last_sync_text(view, settings)),
                       [link = shell.link_status->downgrade()] {
                           if (const auto handle = link.upgrade())
                               handle->read().click();
                       });
    status_bar_->show();
}

void ShellView::show_options(const Shell& shell) {
    const auto weak = entity().downgrade();
    options::OptionsInputs in;
    in.settings = shell.settings ? &shell.settings->read() : nullptr;
    if (shell.settings)
        in.store = shell.settings->downgrade();
    in.theme = shell.theme_choice;
    in.offline_lock = shell.offline_lock;
    in.offline_size = shell.offline_size;
    in.offline_unsent = shell.offline_unsent;
    // Goes through the handler rather than calling `clear_offline` directly, so that the notice
    // appears and the shown size is rendered again.
    in.on_clear_offline = [weak](const WindowHandle& window) {
        offline_cleared_action(weak, window);
    };
    in.signed_out = shell.signed_out();
    in.hub = shell.hub;
    // The open section and the page states live in the shell, not in the widget; without them the
    // inputs keep their defaults.
    if (shell.options) {
        in.section = shell.options->section;
        in.signature_page = shell.options->signature_page;
        in.work_page = shell.options->work_page;
        in.mapi_page = shell.options->mapi_page;
    }
    in.on_back = [weak](const WindowHandle& window) { close_options(weak, window); };
    in.on_section = [weak](const std::string& section) {
        if (const auto handle = weak.upgrade()) {
            handle->update([&](Shell& s, Shell::Ctx& ctx) {
                // Choosing the section already open changes nothing and causes no render.
                if (s.options && s.options->section != section) {
                    s.options->section = section;
                    ctx.notify();
                }
            });
        }
    };
    in.on_theme = [weak](ThemeChoice choice, const WindowHandle&) { choose_theme(weak, choice); };
    if (!options_) {
        options_ = new options::OptionsView(bodies_);
        body_stack_->addWidget(options_);
    }
    options_->apply(in);
    show_body(options_);
}

void ShellView::show_sign_in(const Shell& shell) {
    const auto weak = entity().downgrade();
    // The panel is made once and reused, so what it holds survives later syncs and visits to other
    // bodies.
    if (!sign_in_panel_ && shell.sign_in_view)
        sign_in_panel_ = shell.sign_in_view(nullptr);
    auto page = chrome::sign_in_page(
        sign_in_panel_.data(), shell.settings.has_value(),
        [weak](const WindowHandle& window) { open_options(weak, window); },
        [weak](const WindowHandle& window) {
            // After the click's own update has ended.
            QPointer<kit::Window> target(window.window());
            if (!target)
                return;
            // The window is the call's context object: if it is destroyed before the event loop
            // gets to the queued call, Qt drops the call.
            QMetaObject::invokeMethod(
                target.data(), [weak, window] { about_command_click(weak, window); },
                Qt::QueuedConnection);
        });
    if (sign_in_) {
        sign_in_->apply(page);
    } else {
        sign_in_ = page.render(bodies_);
        body_stack_->addWidget(sign_in_);
    }
    show_body(sign_in_);
}

void ShellView::show_backstage(const Shell& shell) {
    const auto weak = entity().downgrade();
    chrome::BackstageInputs in;
    // The extra entries depend on the status provider: without one they are not asked for, even
    // when `backstage_entries` is set.
    if (shell.status_provider) {
        in.cards = shell.status_provider();
        if (shell.backstage_entries)
            in.entries = shell.backstage_entries();
    }
    in.account_labels = shell.account_labels;
    in.has_settings = shell.settings.has_value();
    in.can_sign_out = static_cast<bool>(shell.mail_host_action);
    in.on_back = [weak](const WindowHandle& window) { close_backstage(weak, window); };
    in.on_options = [weak](const WindowHandle& window) { open_options(weak, window); };
    in.on_sign_out = [weak](const WindowHandle& window) { sign_out_click(weak, window); };
    auto value = backstage_page_.backstage(std::move(in));
    if (backstage_) {
        backstage_->apply(value);
    } else {
        backstage_ = value.render(bodies_);
        body_stack_->addWidget(backstage_);
    }
    show_body(backstage_);
}

void ShellView::show_normal(const Shell& shell) {
    const auto weak = entity().downgrade();
    chrome::RibbonInputs in;
    // Relies on `RibbonTab` numbering the tabs in ribbon order, the same numbers
    // `select_ribbon_tab` takes back: Home goes out as 1 and a click on it returns 1.
    in.tab = static_cast<std::uint8_t>(shell.tab);
    if (const auto it = shell.views.find(shell.module);
        it != shell.views.end() && it->second.ribbon)
        in.module_groups = it->second.ribbon(window_);
    in.theme = shell.theme_choice;
    if (shell.platform && shell.platform->help_commands)
        in.help_commands = shell.platform->help_commands();
    in.on_tab = [weak](std::size_t tab, const WindowHandle& window) {
        select_ribbon_tab(weak, tab, window);
    };
    in.on_theme = [weak](ThemeChoice choice, const WindowHandle&) { choose_theme(weak, choice); };
    in.on_about = [weak](const WindowHandle& window) { about_command_click(weak, window); };
    const auto ribbon = chrome::shell_ribbon(in);
    if (ribbon_) {
        ribbon_->apply(ribbon);
    } else {
        ribbon_ = ribbon.render(normal_);
        // Index 0 puts the ribbon above the row the constructor already added; appended, it would
        // land below the module. The cast holds as long as the constructor gives `normal_` a
        // vertical layout.
        static_cast<QVBoxLayout*>(normal_->layout())->insertWidget(0, ribbon_);
    }

    const auto rail =
        chrome::shell_rail(shell.module, [weak](ModuleKind module, const WindowHandle& window) {
            select_module(weak, module, window);
        });
    if (rail_) {
        rail_->apply(rail);
    } else {
        rail_ = rail.render(module_area_->parentWidget());
        // The row is not kept as a member and is reached as the module area's parent. Index 0
        // places the rail to the left of the modules.
        static_cast<QHBoxLayout*>(module_area_->parentWidget()->layout())->insertWidget(0, rail_);
    }
    // The module comes before the body: when `show_body` looks for a widget to focus, the right
    // module must already be the visible one.
    show_module(shell);
    show_body(normal_);
}

void ShellView::show_module(const Shell& shell) {
    QWidget* shown = nullptr;
    if (const auto it = shell.views.find(shell.module);
        it != shell.views.end() && it->second.make_widget) {
        // Creates an empty entry on a first visit. If `make_widget` returns null the entry stays
        // empty, the placeholder is shown, and the next sync asks again.
        auto& made = modules_[shell.module];
        if (!made) {
            made = it->second.make_widget(module_area_);
            if (made)
                module_stack_->addWidget(made);
        }
        shown = made.data();
    }
    if (!shown) {
        if (!missing_) {
            missing_ = chrome::module_missing(module_area_);
            module_stack_->addWidget(missing_);
        }
        shown = missing_.data();
    }
    if (module_stack_->currentWidget() != shown)
        module_stack_->setCurrentWidget(shown);
}

void ShellView::show_body(QWidget* body) {
    QWidget* before = body_stack_->currentWidget();
    // A sync that keeps the same body leaves the focus alone, so a render while the user types
    // does not move it.
    if (before == body)
        return;
    // Read before the switch, because hiding the old page can itself move the focus.
    QWidget* focused = QApplication::focusWidget();
    const bool focus_leaves =
        focused != nullptr && before != nullptr && before->isAncestorOf(focused);
    body_stack_->setCurrentWidget(body);
    // A hidden widget keeps the focus Qt gave it and would take the keys typed into the page now
    // shown; the page's first stop takes it instead (a module focuses itself once it is back).
    if (focus_leaves) {
        // The focus chain is a ring through the whole window, so the walk also meets widgets
        // outside the page and ends when it is back at `body`. If nothing suits, no focus is set.
        for (QWidget* w = body->nextInFocusChain(); w != body; w = w->nextInFocusChain()) {
            // Tests the tab bit, not equality: `StrongFocus` contains it and passes, while
            // `ClickFocus` does not.
            if (body->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) != 0) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

} // namespace ostrel::shell
