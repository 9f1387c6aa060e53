// The modules' stand-ins until the mail, calendar, people and tasks modules take their slots.
// They offer the calls the shell's wiring makes into a module and nothing more: the mail one
// shows the mail source's folders with their unread counts in the navigation tree, rebuilt
// whenever the engine reports new data; the other three show the welcome page with their name.
#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostrel/shell/account_list.hpp>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel/shell/module_sources.hpp>
#include <ostrel/shell/module_views.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell::placeholders {

using ui_kit::widgets::WindowHandle;

// The favourite and expanded folders changed by the user.
struct FoldersChanged {
    bool operator==(const FoldersChanged&) const = default;
};

class MailPlaceholder {
public:
    using Ctx = ui_kit::UpdateContext<MailPlaceholder>;

    // Reads the accounts and folders at once.
    static ui_kit::Handle<MailPlaceholder>
    create(ui_kit::App& app, std::shared_ptr<const ostrel_core::store::MailSource> source);

    // The engine's batches (jmap_source::mail_event_drain).
    void engine_operation_failed(const ostrel_core::store::MailSourceError& error,
                                 const WindowHandle& window, Ctx& ctx);
    void engine_message_sent(const WindowHandle& window, Ctx& ctx);
    void engine_reading_changed(bool bodies_only, const WindowHandle& window, Ctx& ctx);
    // Reads the accounts and folders again and notifies when anything differs.
    void engine_data_changed(const WindowHandle& window, Ctx& ctx);

    // "Name <address>", or the address alone, per account; one with neither is left out.
    std::vector<std::string> account_labels() const;
    AccountList account_list() const;
    // One card per account of the labels (name, address, storage when the source knows the quota).
    std::vector<ostrel_ui::account_card::AccountCard> source_status() const;
    // The selected folder's name.
    std::optional<std::string> place() const;

    // "main.mail": the folder pane and the rest.
    const ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>& split() const;

    // The remembered folders; each is applied only when given.
    void restore_folders(std::optional<std::vector<std::string>> favorites,
                         std::optional<std::map<std::string, bool>> expanded, Ctx& ctx);
    const std::vector<std::string>& favorites() const;
    const std::map<std::string, bool>& expanded() const;

    // The home tab's groups (none while there is nothing to act on).
    std::vector<ostrel_ui::ribbon::RibbonGroup> ribbon(const WindowHandle& window) const;
    void focus(const WindowHandle& window) const;

    struct State;
    std::shared_ptr<State> state; // the folder tree's state, the split, what was read
};

// The retained widget of the mail stand-in.
QWidget* mail_placeholder_view(const ui_kit::Handle<MailPlaceholder>& mail, QWidget* parent);

// Calendar, people or tasks: the welcome page with the module's name.
class ModulePlaceholder {
public:
    using Ctx = ui_kit::UpdateContext<ModulePlaceholder>;

    static ui_kit::Handle<ModulePlaceholder> create(ui_kit::App& app, ModuleKind kind);

    ModuleKind kind() const;
    // "main.calendar", "main.people", "main.tasks".
    const ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>& main_split() const;
    // Calendar only: "event.calendar", the split inside the appointment view.
    const std::optional<ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>>&
    event_split() const;
    void focus(const WindowHandle& window) const;

    // The module's source has new data or a new store: the real module reads it again. The
    // stand-in only counts how often it was asked to.
    void read_source(Ctx& ctx);
    std::uint64_t source_reads() const { return source_reads_; }

    struct State;
    std::shared_ptr<State> state;

private:
    std::uint64_t source_reads_ = 0;
};

QWidget* module_placeholder_view(const ui_kit::Handle<ModulePlaceholder>& module, QWidget* parent);

// Fills one view and one action entry per module kind, Mail to Tasks. A module with a source
// host is shown inside the host's view, which shows it only while its source is ready.
void install_module_views(ModuleViews& views, ModuleActionMap& actions,
                          const ui_kit::Handle<MailPlaceholder>& mail,
                          const ui_kit::Handle<ModulePlaceholder>& calendar,
                          const ui_kit::Handle<ModulePlaceholder>& people,
                          const ui_kit::Handle<ModulePlaceholder>& tasks,
                          const ModuleHosts& hosts = {});

} // namespace ostrel::shell::placeholders
