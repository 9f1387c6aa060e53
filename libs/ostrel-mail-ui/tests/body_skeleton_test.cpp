// The reading pane's loading state on the virtual clock: a body awaited for 250 ms counts as
// loading slowly, one that comes sooner never does, and a timer started for a message that is no
// longer selected does nothing. The module runs headless here, without a QApplication.

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <relay_store.hpp>
#include <string>
#include <two_sources.hpp>
#include <ui_kit/app.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace ml = ostrel_ui::message_list;
using ostrel_mail_ui::module::MailModule;

// Inbox with m1 and m2; both bodies held back until the test lets them arrive.
std::shared_ptr<mail_ui_test::HeldBodies> held_mail() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(two_sources::folder("a/inbox", cs::FolderRole::Inbox));
    for (const char* id : {"m1", "m2"}) {
        cs::MessageBody body;
        body.text = std::string("Text ") + id;
        store->insert_message(two_sources::message(id, "a/inbox", 1'800'000'000), body);
    }
    auto source = std::make_shared<mail_ui_test::HeldBodies>(store);
    source->pending = {"m1", "m2"};
    return source;
}

class BodySkeleton : public testing::Test {
protected:
    void SetUp() override {
        ostrel_mail_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
        module.emplace(MailModule::create(*app, source, {}));
        app->manual().run_until_idle();
        ASSERT_TRUE(module->read().rows());
        ASSERT_EQ(module->read().rows()->size(), 2u);
    }

    void select(const char* id) {
        module->read().message_list().update(
            [&](ml::MessageListState& list, auto& ctx) { list.select_id(id, ctx); });
        app->manual().run_until_idle();
        ASSERT_EQ(module->read().selected_message(), cs::MessageId(id));
    }
    // Moves the virtual clock to `ms` after the start of the case.
    void advance_to(int ms) {
        ASSERT_GE(ms, clock_);
        app->manual().advance(ms - clock_);
        clock_ = ms;
    }
    void arrive(const char* id) {
        source->pending.erase(id);
        module->update(
            [](MailModule& m, MailModule::Ctx& ctx) { m.refresh_reading_pane({}, ctx); });
        app->manual().run_until_idle();
    }
    bool slow() const { return module->read().slow_load(); }

    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::shared_ptr<mail_ui_test::HeldBodies> source = held_mail();
    std::optional<ui_kit::Handle<MailModule>> module;
    int clock_ = 0;
};

TEST_F(BodySkeleton, ABodyWithin250MsNeverShowsTheSkeletonALaterOneFrom250MsOn) {
    struct Case {
        int arrives_at;
        std::uint8_t load_state;
    };
    for (const Case c : {Case{200, 1}, Case{300, 2}}) {
        SCOPED_TRACE(c.arrives_at);
        // Each case on a fresh message; m1 first, then m2.
        const char* id = c.arrives_at == 200 ? "m1" : "m2";
        select(id);
        const int start = clock_;
        EXPECT_EQ(module->read().load_state(), c.arrives_at == 200 ? 255 : 1);
        advance_to(start + std::min(c.arrives_at, 249));
        EXPECT_FALSE(slow());
        if (c.arrives_at > 250) {
            advance_to(start + 250);
            EXPECT_TRUE(slow());
            advance_to(start + c.arrives_at);
            EXPECT_TRUE(slow());
        }
        arrive(id);
        ASSERT_TRUE(module->read().shown_body());
        EXPECT_EQ(module->read().shown_body()->text, std::string("Text ") + id);
        EXPECT_FALSE(slow()) << "the body is there";
        EXPECT_EQ(module->read().load_state(), c.load_state);
        // No timer left behind brings the skeleton back.
        advance_to(clock_ + 1000);
        EXPECT_FALSE(slow());
    }
}

TEST_F(BodySkeleton, ATimerOfAMessageNoLongerSelectedDoesNothing) {
    select("m1");
    advance_to(100);
    select("m2");
    advance_to(250);
    EXPECT_FALSE(slow()) << "due for m1, which is no longer awaited";
    advance_to(349);
    EXPECT_FALSE(slow());
    advance_to(350);
    EXPECT_TRUE(slow());

    // Back to m1 while both bodies are still away: its wait starts again.
    select("m1");
    EXPECT_FALSE(slow());
    advance_to(599);
    EXPECT_FALSE(slow());
    advance_to(600);
    EXPECT_TRUE(slow());
    arrive("m1");
    EXPECT_FALSE(slow());
    EXPECT_EQ(module->read().load_state(), 2);
}

} // namespace
