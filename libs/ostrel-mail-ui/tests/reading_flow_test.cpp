// What selecting a message does beyond the list: the bodies of the rows around it asked for in
// order, the message marked read once, its body shown when it arrives after the selection, and
// a message of another folder revealed with its folder, its row and its body.

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <mutex>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <set>
#include <ui_kit/widgets/testing.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using ModuleHandle = ui_kit::Handle<MailModule>;

// A real store that records what the module asks of it, and keeps the bodies of `pending` back
// until they "arrive".
class Recording final : public mail_ui_test::HeldBodies {
public:
    using HeldBodies::HeldBodies;

    // The overridden methods are const, so the records have to be mutable to be filled from them.
    mutable std::vector<std::vector<std::string>> prefetched;
    mutable std::vector<std::string> marked_read;

    // One call becomes one batch, with the ids in the order asked for. The request is recorded and
    // not passed on, so a test decides through `pending` which bodies are there.
    void request_bodies(cs::Ids ids) const override {
        std::vector<std::string> batch;
        for (const cs::MessageId& id : ids)
            batch.push_back(id.str());
        prefetched.push_back(std::move(batch));
    }
    void set_unread(cs::Ids ids, bool unread) const override {
        for (const cs::MessageId& id : ids)
            if (!unread)
                marked_read.push_back(id.str());
        // Passing the change on is what makes the message read in the store. Without it, selecting
        // the message a second time would find it unread and mark it again.
        HeldBodies::set_unread(ids, unread);
    }
};

// Inbox i0…i5 (i0 newest; i1 and i4 unread), Archive with r0.
std::shared_ptr<cs::Store> mail() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(module_fixture::folder("a/inbox", cs::FolderRole::Inbox, "Inbox"));
    store->insert_folder(module_fixture::folder("a/archive", cs::FolderRole::Archive, "Archive"));
    for (int i = 0; i < 6; ++i) {
        // Each date is one second older than the one before, which puts the rows in the order i0
        // to i5 that the prefetch cases count on.
        cs::Message m =
            module_fixture::message("i" + std::to_string(i), "a/inbox", 1'800'000'000 - i);
        m.unread = i == 1 || i == 4;
        cs::MessageBody body;
        body.text = "Text " + m.id.str();
        store->insert_message(m, body);
    }
    cs::MessageBody archived;
    // This body has HTML and no text, unlike those of the Inbox, so the reveal test can tell whose
    // body is shown.
    archived.html = "<p>Archiviert</p>";
    store->insert_message(module_fixture::message("r0", "a/archive", 1'700'000'000), archived);
    return store;
}

// The selection is changed through the list, as a user would, and the module reacts to it. The
// pending work has to run before a test looks at the result.
void select(const ModuleHandle& module, const char* id) {
    module.read().message_list().update(
        [&](ml::MessageListState& list, auto& ctx) { list.select_id(id, ctx); });
    kit::testing::run_pending();
}

class ReadingFlow : public testing::Test {
protected:
    void SetUp() override { module_fixture::use_language("en"); }
};

// The order alternates outwards from the selection, beginning with the next row: from i2 it is i3,
// i1, i4, i0, i5. At most three rows below and two above are asked for: i0 has five rows below and
// gets three, i5 has five above and gets two. A side that runs out is skipped.
TEST_F(ReadingFlow, TheRowsAroundTheSelectionArePrefetchedNextPreviousAndOnwards) {
    struct Case {
        const char* selected;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"i2", {"i3", "i1", "i4", "i0", "i5"}},
        {"i0", {"i1", "i2", "i3"}},
        {"i5", {"i4", "i3"}},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<Recording>(mail());
        ModuleHandle module = make_module(source);
        kit::testing::run_pending();
        select(module, c.selected);
        ASSERT_EQ(module.read().selected_message(), cs::MessageId(c.selected));
        ASSERT_FALSE(source->prefetched.empty()) << c.selected;
        // The last batch is the one this selection caused; earlier ones may stem from opening the
        // module.
        EXPECT_THAT(source->prefetched.back(), ElementsAreArray(c.asked)) << c.selected;
    }
}

TEST_F(ReadingFlow, AnUnreadMessageIsMarkedReadOnceAndOnlyWithTheSetting) {
    // Source and module are made anew for each setting, so neither the records nor a changed
    // unread flag carry over.
    for (const bool on : {true, false}) {
        auto source = std::make_shared<Recording>(mail());
        ostrel_mail_ui::list::DisplaySettings display;
        display.mark_read_on_open = on;
        ModuleHandle module = make_module(source, display);
        kit::testing::run_pending();
        select(module, "i1");
        select(module, "i2"); // already read
        // This second visit finds i1 read if the first one marked it, so the list of marked
        // messages must still hold a single entry. With the setting off, i1 is unread on both
        // visits and must stay so.
        select(module, "i1"); // read by now
        if (on) {
            EXPECT_THAT(source->marked_read, ElementsAre("i1"));
            EXPECT_FALSE(source->message(cs::MessageId("i1"))->unread);
        } else {
            EXPECT_THAT(source->marked_read, IsEmpty());
            EXPECT_TRUE(source->message(cs::MessageId("i1"))->unread);
        }
    }
}

// While the pane says "2 messages selected" the row under the cursor is not shown, so not read;
// once it is the one selected row again it is.
TEST_F(ReadingFlow, ARowClickedIntoASelectionOfSeveralStaysUnreadUntilItIsShownAlone) {
    struct Case {
        const char* name;
        ml::Click click; // on i1, with i0 selected
    };
    // The second flag stands for shift and the third for ctrl. Both clicks leave i0 and i1
    // selected together, one as a range and one by adding a row.
    const Case cases[] = {
        {"shift+click", ml::Click{true, true, false, 1}},
        {"ctrl+click", ml::Click{true, false, true, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<Recording>(mail());
        ModuleHandle module = make_module(source);
        kit::testing::run_pending();
        // i0 is already read, so selecting it records nothing and the checks below speak of i1
        // alone.
        select(module, "i0");
        const auto click = [&](const char* id, ml::Click how) {
            module.read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
                // Rows are clicked by position, so the id is looked up first. A failed ASSERT
                // leaves this inner lambda, which keeps the empty result from being dereferenced.
                auto rows = list.source->find_rows({id});
                ASSERT_TRUE(rows.front()) << id;
                list.click_row(*rows.front(), how, ctx);
            });
            kit::testing::run_pending();
        };
        click("i1", c.click);
        ASSERT_EQ(module.read().message_list().read().selected_rows().size(), 2u);
        EXPECT_THAT(source->marked_read, IsEmpty());
        EXPECT_TRUE(source->message(cs::MessageId("i1"))->unread);

        // A default Click has no modifier, so the selection shrinks to i1. The message is marked
        // now, although the cursor was on that row before.
        click("i1", ml::Click{});
        ASSERT_EQ(module.read().message_list().read().selected_rows().size(), 1u);
        EXPECT_THAT(source->marked_read, ElementsAre("i1"));
    }
}

TEST_F(ReadingFlow, ABodyThatArrivesAfterTheSelectionIsShownWithoutAnotherClick) {
    auto source = std::make_shared<Recording>(mail());
    // The body is held back before the module exists, so no earlier step can have picked it up.
    source->pending.insert("i3");
    ModuleHandle module = make_module(source);
    kit::testing::run_pending();
    select(module, "i3");
    EXPECT_FALSE(module.read().shown_body());
    // The load state is 255 while the body is awaited and 1 once it is shown.
    EXPECT_EQ(module.read().load_state(), 255);

    // Nothing new yet: still waiting.
    module.update([](MailModule& m, MailModule::Ctx& ctx) { m.refresh_reading_pane({}, ctx); });
    EXPECT_FALSE(module.read().shown_body());

    // Releasing the body tells the module nothing. It is the refresh that asks the source again
    // and finds the body for the message still selected.
    source->pending.clear();
    module.update([](MailModule& m, MailModule::Ctx& ctx) { m.refresh_reading_pane({}, ctx); });
    ASSERT_TRUE(module.read().shown_body());
    EXPECT_EQ(module.read().shown_body()->text, "Text i3");
    // The body has text and no HTML, yet it is shown in the HTML view as well.
    EXPECT_TRUE(module.read().html_view());
    EXPECT_EQ(module.read().load_state(), 1);

    // Another message shows its own body at once; none selected shows none.
    select(module, "i4");
    ASSERT_TRUE(module.read().shown_body());
    EXPECT_EQ(module.read().shown_body()->text, "Text i4");
    module.read().message_list().update(
        [](ml::MessageListState& list, auto& ctx) { list.clear_selection(ctx); });
    kit::testing::run_pending();
    EXPECT_FALSE(module.read().shown_body());
}

TEST_F(ReadingFlow, RevealingAMessageOfAnotherFolderSwitchesTreeListAndPane) {
    auto source = std::make_shared<Recording>(mail());
    ModuleHandle module = make_module(source);
    kit::testing::run_pending();
    // The start in the Inbox is checked first; otherwise the switch to the Archive below would
    // prove nothing.
    ASSERT_EQ(module.read().current_folder()->id, cs::FolderId("a/inbox"));

    bool found = false;
    // reveal_message returns at once whether the message is known, while tree, list and pane are
    // checked after the pending work has run.
    module.update([&](MailModule& m, MailModule::Ctx& ctx) {
        found = m.reveal_message(cs::MessageId("r0"), {}, ctx);
    });
    kit::testing::run_pending();
    ASSERT_TRUE(found);
    const MailModule& m = module.read();
    EXPECT_EQ(m.current_folder()->id, cs::FolderId("a/archive"));
    // The tree's ids carry the prefix "ordner:" before the folder id, so the two cannot be
    // compared directly.
    EXPECT_EQ(m.folder_tree().read().selected_id(), std::optional<std::string>("ordner:a/archive"));
    EXPECT_THAT(m.message_list().read().selected_rows(), ElementsAre("r0"));
    EXPECT_EQ(m.selected_message(), cs::MessageId("r0"));
    ASSERT_TRUE(m.shown_body());
    EXPECT_EQ(m.shown_body()->html, std::optional<std::string>("<p>Archiviert</p>"));

    // An unknown message changes nothing.
    module.update([&](MailModule& mm, MailModule::Ctx& ctx) {
        // `found` is still true from the first call, so the check below shows that this call
        // itself returned false.
        found = mm.reveal_message(cs::MessageId("gone"), {}, ctx);
    });
    EXPECT_FALSE(found);
    EXPECT_EQ(module.read().selected_message(), cs::MessageId("r0"));
}

} // namespace
