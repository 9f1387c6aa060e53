#include "ostrel/shell/placeholders.hpp"

#include <ostrel/shell/chrome.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <utility>

namespace ostrel::shell::placeholders {

namespace kit = ui_kit::widgets;
namespace sp = ostrel_ui::split_panes;
using sp::PaneDescriptor;
using sp::PaneSpec;
using sp::SplitPanesState;

// ---- calendar, people, tasks ---------------------------------------------------------------

struct ModulePlaceholder::State {
    ModuleKind kind;
    ui_kit::Handle<SplitPanesState> main;
    // Tied to a widget by `module_placeholder_view`.
    kit::FocusHandle focus;
};

namespace {

// The panes the modules themselves will have, so that the sizes remembered now still fit them.
std::vector<PaneDescriptor> main_panes(ModuleKind kind) {
    // Mail has no layout here and ends in the unreachable check below, so callers must not pass
    // it.
    switch (kind) {
    case ModuleKind::Calendar: // side bar, views
        return {{PaneSpec{480, 248, 232, false}, {}}, {PaneSpec{std::nullopt, 0, 320, true}, {}}};
    case ModuleKind::People: // navigation, list, card
        return {{PaneSpec{std::nullopt, 248, 160, false}, {}},
                {PaneSpec{std::nullopt, 340, 240, false}, {}},
                {PaneSpec{std::nullopt, 0, 320, true}, {}}};
    case ModuleKind::Tasks: // side bar, task list, details
        return {{PaneSpec{std::nullopt, 248, 160, false}, {}},
                {PaneSpec{std::nullopt, 0, 300, true}, {}},
                {PaneSpec{std::nullopt, 360, 280, false}, {}}};
    case ModuleKind::Mail:
        break;
    }
    ostrel_core::check::unreachable("no stand-in of the mail module's kind");
}

} // namespace

ui_kit::Handle<ModulePlaceholder> ModulePlaceholder::create(ui_kit::App& app, ModuleKind kind) {
    auto main = app.make<SplitPanesState>(main_panes(kind));
    // The object starts with a null `state`, which is filled in before the handle is returned.
    // Kind, split, focus and view all dereference it without a check, so modules have to be made
    // through this function.
    auto handle = app.make<ModulePlaceholder>();
    handle.update([&](ModulePlaceholder& module, Ctx&) {
        module.state = std::make_shared<State>(State{kind, main, {}});
    });
    return handle;
}

ModuleKind ModulePlaceholder::kind() const {
    return state->kind;
}

const ui_kit::Handle<SplitPanesState>& ModulePlaceholder::main_split() const {
    return state->main;
}

void ModulePlaceholder::focus(const WindowHandle&) const {
    state->focus.focus();
}

void ModulePlaceholder::read_source(Ctx& ctx) {
    ++source_reads_;
    // Observers are told on every call, although only the counter has changed.
    ctx.notify();
}

QWidget* module_placeholder_view(const ui_kit::Handle<ModulePlaceholder>& module, QWidget* parent) {
    // The reference stays valid because the module's shared pointer owns the state and `module` is
    // held by the caller throughout.
    const ModulePlaceholder::State& s = *module.read().state;
    ostrel_ui::welcome_page::WelcomePage page;
    page.title = chrome::module_name(s.kind);
    QWidget* view = page.render(parent);
    // Each render tracks its new widget with the module's one handle.
    s.focus.track(view);
    return view;
}

} // namespace ostrel::shell::placeholders
