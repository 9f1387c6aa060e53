/*
 * Checks which action a keystroke leads to, given the chain of contexts around the focus, and that
 * the mail module's actions and texts are registered. The fixture registers them on its test app
 * before each test and builds the chain by hand as dispatch nodes, whose handlers append the
 * action's name to a list in the fixture. A test passes the app's keymap, such a chain and a
 * parsed key to the dispatcher, then compares the reported action with the names the handlers
 * recorded.
 */
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/dispatcher.hpp>
#include <vector>

namespace {

namespace mail = ostrel_mail_ui::mail;

// Used twice: the "Mail" node gets a handler for each name, and the registry test builds each one
// without data. An action that needs data, or that another node handles, does not belong here.
const std::vector<std::string> kActions = {
    "mail::NewMail",  "mail::FocusSearch", "mail::DeleteSelected", "mail::Reply",
    "mail::ReplyAll", "mail::Forward",     "mail::Send",           "mail::SendReceive"};

class MailKeys : public ::testing::Test {
protected:
    void SetUp() override { ostrel_mail_ui::register_texts_and_keys(*app); }

    // The module's panes: the "Mail" node handles the eight actions, as the module does; the
    // nodes below it (message list, text field) handle none.
    std::vector<ui_kit::DispatchNode> path(const std::vector<std::string>& contexts) {
        std::vector<ui_kit::DispatchNode> nodes;
        for (const std::string& c : contexts) {
            // A context not named below keeps an empty handler list, so an action from
            // "MessageList" has to bubble out to "Mail" to be recorded.
            ui_kit::DispatchNode node{c, {}};
            if (c == "Mail") {
                for (const std::string& a : kActions)
                    node.handlers.push_back(
                        {a, ui_kit::Phase::Bubble,
                         [this](const ui_kit::ActionValue& v, ui_kit::KeyHandlerContext&) {
                             // The name comes from the value the handler receives, not from the
                             // loop variable, so the test sees what was really dispatched. The
                             // handler captures the fixture, so the nodes must not outlive it.
                             ran.push_back(v.name());
                         }});
            }
            if (c == "Compose")
                for (const char* a : {"mail::FocusNextRegion", "mail::FocusPreviousRegion"})
                    node.handlers.push_back(
                        {a, ui_kit::Phase::Bubble,
                         [this](const ui_kit::ActionValue& v, ui_kit::KeyHandlerContext&) {
                             ran.push_back(v.name());
                         }});
            if (c == "MessageWindow")
                node.handlers.push_back(
                    {"mail::CloseWindow", ui_kit::Phase::Bubble,
                     [this](const ui_kit::ActionValue& v, ui_kit::KeyHandlerContext&) {
                         ran.push_back(v.name());
                     }});
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    // Grows across dispatches within a test; clear it before checking the next one.
    std::vector<std::string> ran;
};

TEST_F(MailKeys, TheEightBindingsActWhereTheFocusIsAndDeleteOnlyInTheMessageList) {
    struct Row {
        std::vector<std::string> path;
        const char* key;
        std::optional<std::string> action; // nothing: passed on to the focused widget
    };
    // Contexts run from the outermost to the focused one. The "delete" rows show that a handler
    // alone is not enough: "Mail" handles the deletion in all three, yet it runs only with
    // "MessageList" in the path.
    const std::vector<Row> rows = {
        {{"Mail", "MessageList"}, "delete", "mail::DeleteSelected"},
        {{"Mail", "TextInput"}, "delete", std::nullopt},
        {{"Mail"}, "delete", std::nullopt},
        {{"Mail", "TextInput"}, "ctrl-n", "mail::NewMail"},
        {{"Mail", "MessageList"}, "ctrl-r", "mail::Reply"},
        {{"Mail"}, "ctrl-shift-r", "mail::ReplyAll"},
        {{"Mail", "TextInput"}, "ctrl-f", "mail::Forward"},
        {{"Mail", "TextInput"}, "ctrl-enter", "mail::Send"},
        {{"Mail", "MessageList"}, "ctrl-e", "mail::FocusSearch"},
        {{"Mail", "TextInput"}, "f9", "mail::SendReceive"},
        // A message window closes on Escape and Ctrl+W; the module's panes keep Escape.
        {{"MessageWindow", "Mail"}, "escape", "mail::CloseWindow"},
        {{"MessageWindow", "Mail", "TextInput"}, "ctrl-w", "mail::CloseWindow"},
        {{"MessageWindow", "Mail"}, "ctrl-r", "mail::Reply"},
        {{"Mail"}, "escape", std::nullopt},
        {{"Mail", "MessageList"}, "ctrl-w", std::nullopt},
        // A compose form moves between its regions; elsewhere F6 is left alone.
        {{"Mail", "Compose", "TextInput"}, "f6", "mail::FocusNextRegion"},
        {{"Mail", "Compose", "RichText"}, "shift-f6", "mail::FocusPreviousRegion"},
        {{"Mail", "Compose"}, "f6", "mail::FocusNextRegion"},
        {{"Mail", "MessageList"}, "f6", std::nullopt},
        {{"Mail", "TextInput"}, "shift-f6", std::nullopt},
        // Outside the mail module none of them acts.
        {{"Calendar", "TextInput"}, "ctrl-n", std::nullopt},
        {{"People", "MessageList"}, "ctrl-r", std::nullopt},
    };
    for (const Row& row : rows) {
        ran.clear();
        const auto key = ui_kit::Keystroke::parse(row.key);
        // Stops the test here, since the empty optional would be dereferenced below.
        ASSERT_TRUE(key) << row.key;
        const auto result = ui_kit::dispatch(app->keymap(), path(row.path), *key);
        EXPECT_EQ(result.action, row.action) << row.key << " in " << row.path.back();
        // The dispatcher's report and the handlers' record are checked apart. Comparing with a
        // list of one name also catches a handler that runs twice.
        if (row.action)
            EXPECT_EQ(ran, std::vector<std::string>{*row.action}) << row.key;
        else
            EXPECT_TRUE(ran.empty()) << row.key;
    }
}

TEST_F(MailKeys, TheEightActionsAreRegisteredByTheirFullNamesAndBuiltWithoutData) {
    for (const std::string& name : kActions) {
        ASSERT_TRUE(app->actions().contains(name)) << name;
        const auto built = app->actions().build(name, nullptr);
        ASSERT_TRUE(built) << name;
        EXPECT_EQ(built->name(), name);
    }
    // A matching name is not enough: the built value must also hold the concrete type mail::Send.
    EXPECT_TRUE(app->actions().build("mail::Send", nullptr)->get<mail::Send>());
    for (const char* name :
         {"mail::CloseWindow", "mail::FocusNextRegion", "mail::FocusPreviousRegion"})
        EXPECT_TRUE(app->actions().contains(name)) << name;
    // Names match as a whole; this one is a mere prefix of "mail::DeleteSelected".
    EXPECT_FALSE(app->actions().contains("mail::Delete"));
}

TEST_F(MailKeys, TheTextsAreRegisteredOnceEvenWhenALaterAppRegistersItsKeys) {
    // SetUp has already registered everything on the first app, so the call below is the second in
    // this process.
    app.reset();
    app = ui_kit::App::for_tests();
    ostrel_mail_ui::register_texts_and_keys(*app);
    // The same keys twice would make the language unusable.
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(ostrel_i18n::tr("mail-ribbon-new-mail-tip"), "Neue E-Mail (Strg+N)");
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    EXPECT_EQ(ostrel_i18n::tr("mail-ribbon-delete-tip"), "Delete (Del)");
    // The second app has a keymap of its own, so its keys must be bound even though the texts were
    // already there.
    const auto key = ui_kit::Keystroke::parse("ctrl-f");
    ASSERT_TRUE(key);
    EXPECT_EQ(ui_kit::dispatch(app->keymap(), path({"Mail"}), *key).action, "mail::Forward");
}

} // namespace
