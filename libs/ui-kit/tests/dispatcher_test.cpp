#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/dispatcher.hpp>
#include <vector>

namespace {

struct Reply {
    static constexpr std::string_view name = "mail::Reply";
};
struct Send {
    static constexpr std::string_view name = "mail::Send";
};
struct AlignEnd {
    static constexpr std::string_view name = "rich_text::AlignEnd";
};
struct DeleteContact {
    static constexpr std::string_view name = "people::DeleteContact";
};
struct Delete {
    static constexpr std::string_view name = "mail::Delete";
};
struct Open {
    static constexpr std::string_view name = "mail::OpenFolder";
    std::string folder;
    static std::optional<Open> from_json(const nlohmann::json& j) {
        if (!j.is_string())
            return std::nullopt;
        return Open{j.get<std::string>()};
    }
};

TEST(Keystroke, ParsesWrittenFormsAndRefusesBrokenOnes) {
    struct Case {
        const char* text;
        std::optional<std::string> canonical;
    };
    const Case cases[] = {
        {"ctrl-shift-a", "ctrl-shift-a"},
        {"shift-ctrl-a", "ctrl-shift-a"},
        {"shift-f10", "shift-f10"},
        {"escape", "escape"},
        {"ctrl-shift-7", "ctrl-shift-7"},
        // A shifted symbol is its key with shift, as key events name it.
        {"ctrl-shift->", "ctrl-shift-."},
        {"ctrl-shift-<", "ctrl-shift-,"},
        {"shift-?", "shift-/"},
        {"ctrl->", "ctrl->"},
        {"ctrl--", "ctrl--"},
        {"super-menu", "super-menu"},
        {"ctrl-A", std::nullopt},
        {"ctrl-ctrl-a", std::nullopt},
        {"hyper-a", std::nullopt},
        {"f25", std::nullopt},
        {"ctrl-", std::nullopt},
        {"", std::nullopt},
        {"ctrl-escapee", std::nullopt},
    };
    for (const auto& c : cases) {
        auto k = ui_kit::Keystroke::parse(c.text);
        EXPECT_EQ(k ? std::optional(k->to_string()) : std::nullopt, c.canonical) << c.text;
    }
}

TEST(ContextPredicate, HoldsWhereTheInnerNameLiesBelowTheOuter) {
    auto p = *ui_kit::ContextPredicate::parse("Mail > TextInput");
    EXPECT_EQ(p.match({"Mail", "Reading", "TextInput"}), 2);
    EXPECT_EQ(p.match({"TextInput", "Mail"}), std::nullopt);
    EXPECT_EQ(p.match({"People", "TextInput"}), std::nullopt);
    EXPECT_EQ(ui_kit::ContextPredicate::parse("Mail")->match({"Mail", "Mail"}), 1);
    EXPECT_EQ(ui_kit::ContextPredicate::parse("")->match({}), -1);
    EXPECT_FALSE(ui_kit::ContextPredicate::parse("Mail >"));
    EXPECT_FALSE(ui_kit::ContextPredicate::parse("Mail List"));
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& actions = app->actions();
        actions.add<Reply>();
        actions.add<Send>();
        actions.add<AlignEnd>();
        actions.add<DeleteContact>();
        actions.add<Delete>();
        actions.add<Open>();
        // Two libraries' batches, as their bind_keys register them.
        app->keymap().bind({{"ctrl-r", "Mail", "mail::Reply", "dropped"},
                            {"delete", "MessageList", "mail::Delete"},
                            {"ctrl-enter", "Compose", "mail::Send"},
                            {"ctrl-r", "", "mail::Reply"}});
        app->keymap().bind({{"ctrl-r", "RichText", "rich_text::AlignEnd"},
                            {"delete", "GroupedList", "people::DeleteContact"}});
    }

    // A node per context; every node handles every action it is asked for unless `only` names
    // the actions it handles.
    std::vector<ui_kit::DispatchNode> path(std::vector<std::string> contexts,
                                           std::vector<std::string> only = {}) {
        std::vector<ui_kit::DispatchNode> nodes;
        for (auto& c : contexts) {
            ui_kit::DispatchNode node{c, {}};
            for (const char* a : {"mail::Reply", "mail::Send", "rich_text::AlignEnd",
                                  "people::DeleteContact", "mail::Delete"}) {
                if (!only.empty() && std::find(only.begin(), only.end(), a) == only.end())
                    continue;
                // Handlers sit where a module would put them: on the node of its context.
                bool owner = (c == "Mail" && std::string(a).starts_with("mail::")) ||
                             (c == "RichText" && std::string(a).starts_with("rich_text::")) ||
                             (c == "GroupedList" && std::string(a).starts_with("people::")) ||
                             (c == "Compose");
                if (owner)
                    node.handlers.push_back(
                        {a, ui_kit::Phase::Bubble,
                         [this, a](const ui_kit::ActionValue&, ui_kit::KeyHandlerContext&) {
                             ran.push_back(a);
                         }});
            }
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::vector<std::string> ran;
};

TEST_F(DispatcherTest, TheDesignTable) {
    struct Row {
        std::vector<std::string> path;
        std::vector<std::string> only;
        const char* key;
        std::optional<std::string> result; // nothing: passed on to the focus widget
    };
    const Row rows[] = {
        {{"Mail", "RichText"}, {}, "ctrl-r", "rich_text::AlignEnd"},
        {{"Mail", "TextInput"}, {}, "ctrl-r", "mail::Reply"},
        {{"Mail", "TextInput"}, {}, "delete", std::nullopt},
        {{"People", "GroupedList"}, {}, "delete", "people::DeleteContact"},
        {{"Compose", "TextInput"}, {"mail::Send"}, "ctrl-r", std::nullopt},
    };
    for (const auto& row : rows) {
        ran.clear();
        auto result = ui_kit::dispatch(app->keymap(), path(row.path, row.only),
                                       *ui_kit::Keystroke::parse(row.key));
        EXPECT_EQ(result.action, row.result) << row.key;
        EXPECT_EQ(ran.size(), row.result ? 1u : 0u) << row.key;
    }
}

TEST_F(DispatcherTest, CaptureRunsFromTheRootAndPropagateHandsTheKeyOn) {
    std::vector<std::string> order;
    std::vector<ui_kit::DispatchNode> nodes{
        {"Mail",
         {{"mail::Reply", ui_kit::Phase::Capture,
           [&](const ui_kit::ActionValue&, ui_kit::KeyHandlerContext& ctx) {
               order.push_back("mail capture");
               ctx.propagate();
           }},
          {"mail::Reply", ui_kit::Phase::Bubble,
           [&](const ui_kit::ActionValue&, ui_kit::KeyHandlerContext&) {
               order.push_back("mail bubble");
           }}}},
        {"TextInput",
         {{"mail::Reply", ui_kit::Phase::Bubble,
           [&](const ui_kit::ActionValue&, ui_kit::KeyHandlerContext& ctx) {
               order.push_back("input bubble");
               ctx.propagate();
           }}}},
    };
    auto result = ui_kit::dispatch(app->keymap(), nodes, *ui_kit::Keystroke::parse("ctrl-r"));
    EXPECT_EQ(result.action, "mail::Reply");
    EXPECT_EQ(order, (std::vector<std::string>{"mail capture", "input bubble", "mail bubble"}));
}

TEST_F(DispatcherTest, ActionsWithArgumentsAreBuiltFromTheBindingsJson) {
    app->keymap().bind({{"ctrl-1", "Mail", "mail::OpenFolder", "inbox"}});
    std::string opened;
    std::vector<ui_kit::DispatchNode> nodes{
        {"Mail",
         {{"mail::OpenFolder", ui_kit::Phase::Bubble,
           [&](const ui_kit::ActionValue& a, ui_kit::KeyHandlerContext&) {
               opened = a.get<Open>()->folder;
           }}}}};
    ui_kit::dispatch(app->keymap(), nodes, *ui_kit::Keystroke::parse("ctrl-1"));
    EXPECT_EQ(opened, "inbox");
}

// A handler that binds keys, as a view built on first use does, moves the keymap's bindings
// while the dispatch still reads the candidates after it.
TEST_F(DispatcherTest, AHandlerThatBindsKeysLeavesTheDispatchWhole) {
    std::vector<std::string> order;
    const auto bind_many = [&] {
        std::vector<ui_kit::KeyBinding> batch;
        for (int i = 0; i < 200; ++i)
            batch.push_back({"f" + std::to_string(i % 12 + 1), "Pane" + std::to_string(i),
                             "mail::Send"});
        app->keymap().bind(batch);
    };
    std::vector<ui_kit::DispatchNode> nodes{
        {"Mail",
         {{"mail::Reply", ui_kit::Phase::Bubble,
           [&](const ui_kit::ActionValue& a, ui_kit::KeyHandlerContext&) {
               order.push_back("mail " + a.name());
           }}}},
        {"RichText",
         {{"rich_text::AlignEnd", ui_kit::Phase::Bubble,
           [&](const ui_kit::ActionValue& a, ui_kit::KeyHandlerContext& ctx) {
               bind_many();
               order.push_back("rich text " + a.name());
               ctx.propagate();
           }}}},
    };
    const auto result =
        ui_kit::dispatch(app->keymap(), nodes, *ui_kit::Keystroke::parse("ctrl-r"));
    EXPECT_EQ(result.action, "mail::Reply");
    EXPECT_EQ(order, (std::vector<std::string>{"rich text rich_text::AlignEnd", "mail mail::Reply"}));

    nodes[1].handlers.front().fn = [&](const ui_kit::ActionValue&, ui_kit::KeyHandlerContext&) {
        bind_many();
    };
    EXPECT_EQ(ui_kit::dispatch(app->keymap(), nodes, *ui_kit::Keystroke::parse("ctrl-r")).action,
              "rich_text::AlignEnd");
}

using DispatcherDeathTest = DispatcherTest;

TEST_F(DispatcherDeathTest, BindingThatDoesNotParseIsFatal) {
    EXPECT_DEATH(app->keymap().bind({{"ctrl-shift", "Mail", "mail::Reply"}}), "keystroke");
    EXPECT_DEATH(app->keymap().bind({{"ctrl-r", "Mail >", "mail::Reply"}}), "context");
    EXPECT_DEATH(app->keymap().bind({{"ctrl-r", "Mail", "mail::Forward"}}), "unknown action");
    EXPECT_DEATH(app->keymap().bind({{"ctrl-2", "Mail", "mail::OpenFolder", 7}}), "arguments");
}

} // namespace
