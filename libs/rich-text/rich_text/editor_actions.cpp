#include "rich_text/editor_actions.hpp"

#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace rich_text::editor {
namespace {

template <class... A> void add_actions(ui_kit::App& app, std::tuple<A...>*) {
    (app.actions().add<A>(), ...);
}

} // namespace

void bind_keys(ui_kit::App& app) {
    // The registered actions mark the keys as bound on this app.
    if (app.actions().contains(Left::name))
        return;
    add_actions(app, static_cast<EditorActions*>(nullptr));
    const std::string context(kKeyContext);
    const auto bind = [&](const char* keys, std::string_view action) {
        return ui_kit::KeyBinding{keys, context, std::string(action)};
    };
    app.keymap().bind({
        bind("backspace", Backspace::name),
        bind("delete", Delete::name),
        bind("enter", Enter::name),
        bind("left", Left::name),
        bind("right", Right::name),
        bind("up", Up::name),
        bind("down", Down::name),
        bind("shift-left", SelectLeft::name),
        bind("shift-right", SelectRight::name),
        bind("shift-up", SelectUp::name),
        bind("shift-down", SelectDown::name),
        bind("home", Home::name),
        bind("end", End::name),
        bind("shift-home", SelectHome::name),
        bind("shift-end", SelectEnd::name),
        bind("ctrl-a", SelectAll::name),
        bind("ctrl-b", ToggleBold::name),
        bind("ctrl-i", ToggleItalic::name),
        bind("ctrl-u", ToggleUnderline::name),
        bind("ctrl-shift-x", ToggleStrike::name),
        bind("ctrl-]", GrowFont::name),
        bind("ctrl-[", ShrinkFont::name),
        bind("ctrl-shift->", GrowFont::name),
        bind("ctrl-shift-<", ShrinkFont::name),
        bind("ctrl-z", Undo::name),
        bind("ctrl-y", Redo::name),
        bind("ctrl-shift-z", Redo::name),
        bind("ctrl-c", Copy::name),
        bind("ctrl-x", Cut::name),
        bind("ctrl-v", Paste::name),
        bind("ctrl-shift-v", PastePlain::name),
        bind("shift-enter", SoftBreak::name),
        bind("tab", Tab::name),
        bind("shift-tab", ShiftTab::name),
        bind("ctrl-shift-l", ToggleBullets::name),
        bind("ctrl-shift-7", ToggleNumbers::name),
        bind("ctrl-t", Indent::name),
        bind("ctrl-shift-t", Outdent::name),
        bind("ctrl-l", AlignStart::name),
        bind("ctrl-e", AlignCenter::name),
        bind("ctrl-r", AlignEnd::name),
        bind("ctrl-k", InsertLink::name),
        bind("ctrl-space", ClearFormatting::name),
        bind("alt-shift-right", GrowImage::name),
        bind("alt-shift-left", ShrinkImage::name),
        bind("menu", ShowContextMenu::name),
        bind("shift-f10", ShowContextMenu::name),
    });
}

} // namespace rich_text::editor
