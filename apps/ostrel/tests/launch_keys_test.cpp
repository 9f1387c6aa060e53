// The key bindings the launch step installs, as they meet in a compose body: the mail module's
// context "Mail" around the editor's "RichText".

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/texts.hpp>
#include <rich_text/editor_actions.hpp>
#include <string>
#include <tuple>
#include <ui_kit/app.hpp>
#include <ui_kit/dispatcher.hpp>
#include <vector>

namespace {

// Collects the static name of each action type in the tuple. The pointer only carries the type for
// deduction and is not read, so a null pointer will do.
template <class... A> std::vector<std::string> names_of(std::tuple<A...>*) {
    return {std::string(A::name)...};
}

class LaunchKeys : public ::testing::Test {
protected:
    void SetUp() override { ostrel::main::register_texts_and_keys(*app); }

    // Each node handles the actions of its own module, as the mail panes and the editing area do.
    std::vector<ui_kit::DispatchNode> path(const std::vector<std::string>& contexts) {
        const std::vector<std::string> mail = {
            "mail::NewMail",  "mail::FocusSearch", "mail::DeleteSelected", "mail::Reply",
            "mail::ReplyAll", "mail::Forward",     "mail::Send",           "mail::SendReceive"};
        const std::vector<std::string> editor =
            names_of(static_cast<rich_text::EditorActions*>(nullptr));
        std::vector<ui_kit::DispatchNode> nodes;
        for (const std::string& c : contexts) {
            ui_kit::DispatchNode node{c, {}};
            // Contexts such as TextInput and MessageList own no actions here, so their nodes get
            // no handlers and an action has to find one further out.
            const std::vector<std::string>* own = c == "Mail"       ? &mail
                                                  : c == "RichText" ? &editor
                                                                    : nullptr;
            if (own)
                for (const std::string& a : *own)
                    node.handlers.push_back(
                        {a, ui_kit::Phase::Bubble,
                         [this](const ui_kit::ActionValue& v, ui_kit::KeyHandlerContext&) {
                             // Records the name, so a test sees which handlers ran and how often.
                             ran.push_back(v.name());
                         }});
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::vector<std::string> ran;
};

TEST_F(LaunchKeys, InsideTheEditorItsKeysWinAndTheMailKeysItLeavesFreeReachTheModule) {
    struct Row {
        std::vector<std::string> path;
        const char* key;
        std::optional<std::string> action; // nothing: passed on to the focused widget
    };
    // Paths run from the outermost context to the focused one. Both contexts bind ctrl-r: inside
    // RichText it becomes AlignEnd, while with TextInput as the inner context it is the mail
    // module's Reply. The editor leaves ctrl-enter and ctrl-n free, so they reach Mail from inside
    // it.
    const std::vector<Row> rows = {
        {{"Mail", "RichText"}, "ctrl-r", "rich_text::AlignEnd"},
        {{"Mail", "RichText"}, "ctrl-enter", "mail::Send"},
        {{"Mail", "RichText"}, "ctrl-e", "rich_text::AlignCenter"},
        {{"Mail", "RichText"}, "ctrl-n", "mail::NewMail"},
        {{"Mail", "RichText"}, "ctrl-left", std::nullopt},
        {{"Mail", "RichText"}, "escape", std::nullopt},
        // Outside the editor the mail module's binding of the same key acts.
        {{"Mail", "TextInput"}, "ctrl-r", "mail::Reply"},
        {{"Mail", "MessageList"}, "ctrl-e", "mail::FocusSearch"},
        {{"Mail", "TextInput"}, "ctrl-b", std::nullopt},
    };
    for (const Row& row : rows) {
        // Shared by all rows; leftovers from the row before would spoil the comparison.
        ran.clear();
        const auto key = ui_kit::Keystroke::parse(row.key);
        // Ends the test on a key text that cannot be parsed, before the result is dereferenced.
        ASSERT_TRUE(key) << row.key;
        const auto result = ui_kit::dispatch(app->keymap(), path(row.path), *key);
        EXPECT_EQ(result.action, row.action) << row.key << " in " << row.path.back();
        // Comparing the whole list also rules out that both the editor's and the mail module's
        // handlers ran for one key.
        EXPECT_EQ(ran,
                  row.action ? std::vector<std::string>{*row.action} : std::vector<std::string>{})
            << row.key;
    }
}

} // namespace
