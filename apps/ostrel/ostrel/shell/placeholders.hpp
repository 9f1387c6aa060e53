// A stand-in of the calendar, people or tasks module, with the panes the module has. It offers
// the calls the shell's wiring makes into a module and nothing more: the welcome page with the
// module's name.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell::placeholders {

using ui_kit::widgets::WindowHandle;

// Calendar, people or tasks: the welcome page with the module's name.
class ModulePlaceholder {
public:
    using Ctx = ui_kit::UpdateContext<ModulePlaceholder>;

    static ui_kit::Handle<ModulePlaceholder> create(ui_kit::App& app, ModuleKind kind);

    ModuleKind kind() const;
    // "main.calendar", "main.people", "main.tasks".
    const ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>& main_split() const;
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

} // namespace ostrel::shell::placeholders
