// The editor's key map, headless: which keystroke gives which action inside "RichText", that
// nothing else is bound there or outside, and how the actions are built from their names.

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <rich_text/editor_actions.hpp>
#include <set>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/dispatcher.hpp>
#include <vector>

namespace {

// Checks the key map against one table of keystrokes and action names, in both directions. Going
// through the table shows that a listed key gives its action, both as a lookup and through a real
// dispatch with handlers that write down what ran. Going through a full list of keystrokes and
// counting the bindings shows that nothing beyond the table is bound. A new or changed binding
// therefore needs its row here, and the fixed totals of 47 keys and 43 actions have to be kept in
// step.
struct Row {
    const char* keys;
    const char* action;
};

// The bindings as the editor's users know them.
const std::vector<Row> kBindings = {
    {"backspace", "rich_text::Backspace"},
    {"delete", "rich_text::Delete"},
    {"enter", "rich_text::Enter"},
    {"left", "rich_text::Left"},
    {"right", "rich_text::Right"},
    {"up", "rich_text::Up"},
    {"down", "rich_text::Down"},
    {"shift-left", "rich_text::SelectLeft"},
    {"shift-right", "rich_text::SelectRight"},
    {"shift-up", "rich_text::SelectUp"},
    {"shift-down", "rich_text::SelectDown"},
    {"home", "rich_text::Home"},
    {"end", "rich_text::End"},
    {"shift-home", "rich_text::SelectHome"},
    {"shift-end", "rich_text::SelectEnd"},
    {"ctrl-a", "rich_text::SelectAll"},
    {"ctrl-b", "rich_text::ToggleBold"},
    {"ctrl-i", "rich_text::ToggleItalic"},
    {"ctrl-u", "rich_text::ToggleUnderline"},
    {"ctrl-shift-x", "rich_text::ToggleStrike"},
    {"ctrl-]", "rich_text::GrowFont"},
    {"ctrl-[", "rich_text::ShrinkFont"},
    {"ctrl-shift->", "rich_text::GrowFont"},
    {"ctrl-shift-<", "rich_text::ShrinkFont"},
    {"ctrl-z", "rich_text::Undo"},
    {"ctrl-y", "rich_text::Redo"},
    {"ctrl-shift-z", "rich_text::Redo"},
    {"ctrl-c", "rich_text::Copy"},
    {"ctrl-x", "rich_text::Cut"},
    {"ctrl-v", "rich_text::Paste"},
    {"ctrl-shift-v", "rich_text::PastePlain"},
    {"shift-enter", "rich_text::SoftBreak"},
    {"tab", "rich_text::Tab"},
    {"shift-tab", "rich_text::ShiftTab"},
    {"ctrl-shift-l", "rich_text::ToggleBullets"},
    {"ctrl-shift-7", "rich_text::ToggleNumbers"},
    {"ctrl-t", "rich_text::Indent"},
    {"ctrl-shift-t", "rich_text::Outdent"},
    {"ctrl-l", "rich_text::AlignStart"},
    {"ctrl-e", "rich_text::AlignCenter"},
    {"ctrl-r", "rich_text::AlignEnd"},
    {"ctrl-k", "rich_text::InsertLink"},
    {"ctrl-space", "rich_text::ClearFormatting"},
    {"alt-shift-right", "rich_text::GrowImage"},
    {"alt-shift-left", "rich_text::ShrinkImage"},
    {"menu", "rich_text::ShowContextMenu"},
    {"shift-f10", "rich_text::ShowContextMenu"},
};

// Every keystroke the framework can name: each key with each set of modifiers.
std::vector<ui_kit::Keystroke> every_keystroke() {
    // Together 108 keys: 16 named ones, 68 printable characters and 24 function keys. With 16 sets
    // of modifiers that makes 1728 keystrokes.
    std::vector<std::string> keys = {"escape", "enter", "tab",    "backspace", "delete", "insert",
                                     "home",   "end",   "pageup", "pagedown",  "up",     "down",
                                     "left",   "right", "space",  "menu"};
    // Printable ASCII without the space, which has a name above, and without capitals, since a
    // capital is the small letter with shift.
    for (char c = 0x21; c < 0x7f; ++c)
        if (c < 'A' || c > 'Z')
            keys.emplace_back(1, c);
    for (int f = 1; f <= 24; ++f)
        keys.push_back("f" + std::to_string(f));
    std::vector<ui_kit::Keystroke> out;
    for (const std::string& key : keys) {
        // Each bit stands for one modifier, so the numbers 0 to 15 cover the combinations; 5, for
        // example, is ctrl with shift.
        for (int mods = 0; mods < 16; ++mods) {
            ui_kit::Keystroke k;
            k.key = key;
            k.ctrl = mods & 1;
            k.alt = mods & 2;
            k.shift = mods & 4;
            k.super = mods & 8;
            out.push_back(k);
        }
    }
    return out;
}

ui_kit::Keystroke keystroke(const char* text) {
    auto k = ui_kit::Keystroke::parse(text);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A bad text is reported and an empty keystroke goes on in its place.
    EXPECT_TRUE(k) << text;
    return k.value_or(ui_kit::Keystroke{});
}

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override { rich_text::editor::bind_keys(*app); }

    // Bindings of all keystrokes that hold on `path`.
    std::size_t bound_on(const std::vector<std::string>& path) const {
        // Adds up candidates, not keystrokes, so a key bound twice counts as two and shows up as a
        // wrong total.
        std::size_t n = 0;
        for (const auto& k : every_keystroke())
            n += app->keymap().candidates(k, path).size();
        return n;
    }

    // A path whose "RichText" node handles every action of the editor, as the editing area does.
    std::vector<ui_kit::DispatchNode> editor_path(const std::vector<std::string>& contexts) {
        // Nodes keep the order of the contexts, outermost first. Those other than "RichText" get
        // no handlers, so whatever lands in `ran` was handled by the editor's node.
        std::vector<ui_kit::DispatchNode> nodes;
        for (const std::string& c : contexts) {
            ui_kit::DispatchNode node{c, {}};
            if (c == "RichText")
                for (const Row& row : kBindings)
                    node.handlers.push_back(
                        {row.action, ui_kit::Phase::Bubble,
                         [this](const ui_kit::ActionValue& v, ui_kit::KeyHandlerContext&) {
                             // The handlers hold on to the fixture, so the nodes must not outlive
                             // the test.
                             ran.push_back(v.name());
                         }});
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::vector<std::string> ran;
};

TEST_F(EditorKeys, EachKeystrokeInsideAnEditorGivesItsOneAction) {
    // The second path puts the editor inside another context, which must change nothing.
    for (const std::vector<std::string>& path :
         {std::vector<std::string>{"RichText"}, std::vector<std::string>{"Mail", "RichText"}}) {
        for (const Row& row : kBindings) {
            const auto candidates = app->keymap().candidates(keystroke(row.keys), path);
            // A single candidate means that no other binding competes for the key.
            ASSERT_EQ(candidates.size(), 1u) << row.keys;
            EXPECT_EQ(candidates.front()->action.name(), row.action) << row.keys;
            // The list is shared by the rows, so it has to be emptied before each dispatch.
            ran.clear();
            const auto result =
                ui_kit::dispatch(app->keymap(), editor_path(path), keystroke(row.keys));
            EXPECT_EQ(result.action, std::optional<std::string>(row.action)) << row.keys;
            // Redo has two rows and so two handlers on the node, yet one entry is expected:
            // dispatch stops at the first handler that takes the action.
            EXPECT_EQ(ran, std::vector<std::string>{row.action}) << row.keys;
        }
    }
}

TEST_F(EditorKeys, TheEditorBindsFortySevenKeysAndNothingOutsideIt) {
    // The previous test finds one binding for each row, so an equal total leaves no room for an
    // unlisted one.
    EXPECT_EQ(bound_on({"RichText"}), kBindings.size());
    EXPECT_EQ(kBindings.size(), 47u);
    EXPECT_EQ(bound_on({"Mail", "Compose", "RichText"}), kBindings.size());
    // Tries no context at all, other contexts, and "RichTextArea", which merely begins with the
    // editor's name: a context has to match as a whole.
    for (const std::vector<std::string>& outside :
         {std::vector<std::string>{}, std::vector<std::string>{"Mail"},
          std::vector<std::string>{"Mail", "TextInput"}, std::vector<std::string>{"RichTextArea"}})
        EXPECT_EQ(bound_on(outside), 0u) << outside.size();
    // A second call, as a view or another window may make, binds nothing twice.
    rich_text::editor::bind_keys(*app);
    EXPECT_EQ(bound_on({"RichText"}), kBindings.size());
}

TEST_F(EditorKeys, WordMovesDocumentEdgesPagesAndEscapeReachNoEditorAction) {
    // These are near misses of bound keys: "left" is bound but "ctrl-left" is not, and "super-z"
    // shows that an extra or different modifier is no match.
    for (const char* keys :
         {"ctrl-left", "ctrl-right", "ctrl-backspace", "ctrl-delete", "ctrl-home", "ctrl-end",
          "pageup", "pagedown", "escape", "ctrl-shift-left", "super-z"}) {
        ran.clear();
        const auto result =
            ui_kit::dispatch(app->keymap(), editor_path({"Mail", "RichText"}), keystroke(keys));
        // Not consumed means that the keystroke remains available to whoever is outside the
        // editor.
        EXPECT_FALSE(result.consumed()) << keys;
        EXPECT_TRUE(ran.empty()) << keys;
    }
}

TEST_F(EditorKeys, EveryActionIsBuiltByItsNameWhateverArgumentsComeWithIt) {
    std::set<std::string> names;
    // Several keys share an action, so a set is used: GrowFont, ShrinkFont, Redo and
    // ShowContextMenu have two rows each, which turns 47 rows into 43 names.
    for (const Row& row : kBindings)
        names.insert(row.action);
    ASSERT_EQ(names.size(), 43u);
    // Compares with the program's own list of action types, so an action that has no key at all
    // would be noticed.
    EXPECT_EQ(std::tuple_size_v<rich_text::EditorActions>, names.size());
    // The actions carry no data, so null, objects, an array, a string and a number must all be
    // accepted and ignored.
    const std::vector<nlohmann::json> arguments = {nullptr,
                                                   nlohmann::json::object(),
                                                   nlohmann::json{{"step", 3}},
                                                   nlohmann::json::array({1, 2}),
                                                   "text",
                                                   7};
    for (const std::string& name : names) {
        ASSERT_TRUE(app->actions().contains(name)) << name;
        for (const auto& args : arguments) {
            const auto built = app->actions().build(name, args);
            ASSERT_TRUE(built) << name << " " << args.dump();
            EXPECT_EQ(built->name(), name);
        }
    }
    const auto bold = app->actions().build("rich_text::ToggleBold", nlohmann::json{{"x", 1}});
    ASSERT_TRUE(bold);
    EXPECT_NE(bold->get<rich_text::ToggleBold>(), nullptr);
    // Asking for a different action type gives null instead of a wrongly typed value.
    EXPECT_EQ(bold->get<rich_text::ToggleItalic>(), nullptr);
    // Equal to a default one, so the argument "x" left no trace.
    EXPECT_EQ(*bold->get<rich_text::ToggleBold>(), rich_text::ToggleBold{});
    EXPECT_FALSE(app->actions().contains("rich_text::Escape"));
}

} // namespace
