// The mail module entity over the core's store and the engine's source: the folder chosen at
// start and after the current folder vanished, the completion of a failed command, the account
// list kept as one object, meeting requests from the selection and the known addresses.

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <two_sources.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::Mail;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleEvent;
using ostrel_mail_ui::module::MeetingRequest;
using ostrel_mail_ui::module::Participant;
using testing::ElementsAre;
using testing::IsEmpty;

using ModuleHandle = ui_kit::Handle<MailModule>;

// A null row list and an empty one both come back as an empty vector, so a test that expects no
// rows cannot tell the two apart.
std::vector<std::string> row_ids(const MailModule& m) {
    std::vector<std::string> out;
    if (m.rows())
        for (const cs::SharedMessage& r : *m.rows())
            out.push_back(r->id.str());
    return out;
}

// No current folder gives nullopt, not an empty string, so a case can state "nothing chosen" as an
// expected value of its own.
std::optional<std::string> current(const MailModule& m) {
    return m.current_folder() ? std::optional(m.current_folder()->id.str()) : std::nullopt;
}

// Selects rows as clicks on the message list would. The first click replaces the earlier selection
// and the later ones add to it: {"a1", "a2"} leaves both selected, and a following {"a2"} leaves
// a2 alone. The ids are looked up in the list's present source, so the folder that holds them must
// be the current one.
void select_rows(const ModuleHandle& module, std::initializer_list<const char*> ids) {
    module.read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
        bool first = true;
        for (const char* id : ids) {
            auto rows = list.source->find_rows({id});
            // A failed ASSERT returns from the lambda alone. The queue below still runs and the
            // calling test goes on, with the id in the failure message.
            ASSERT_TRUE(rows.front().has_value()) << id;
            list.click_row(*rows.front(), ml::Click{true, false, !first, 1}, ctx);
            first = false;
        }
    });
    // The module learns of the new selection through queued work, so without this run a test would
    // still read the old selected message.
    kit::testing::run_pending();
}

// Runs fn inside a module update and then drains the queue, so that the expectations after it see
// the settled state. Changes made directly on a store are not seen by the module until a call such
// as on_source_changed goes through here.
template <class F> void change(const ModuleHandle& module, F fn) {
    module.update([&](MailModule& m, MailModule::Ctx& ctx) { fn(m, ctx); });
    kit::testing::run_pending();
}

// The base class supplies the source under test by the suite's parameter, and the tests here read
// just what both kinds of source must give alike.
class BothSourcesModule : public two_sources::BothSources {
protected:
    void SetUp() override { module_fixture::use_language("en"); }
};

// Covers the start with no folder asked for. The tree item has the folder's id behind the prefix
// "ordner:", and although the list has rows, none of them is selected by itself.
TEST_P(BothSourcesModule, StartsOnTheFirstInboxWithItsRowsAndItsTreeItemSelected) {
    ModuleHandle module = make_module(source);
    kit::testing::run_pending();
    const MailModule& m = module.read();
    EXPECT_EQ(current(m), "a/inbox");
    EXPECT_THAT(row_ids(m), ElementsAre("a/m1", "a/m2", "a/m3"));
    EXPECT_EQ(m.folder_tree().read().selected_id(), "ordner:a/inbox");
    EXPECT_FALSE(m.selected_message());
    EXPECT_EQ(m.list_title(), "Inbox");
}

// Two refreshes through the same call: the first follows a change of unread marks, the second a
// change of a folder's name. Just the second may build new tree items, and neither may replace the
// account list.
TEST_P(BothSourcesModule, AnEqualAccountListKeepsItsObjectAndCountsAloneKeepTheTreeItems) {
    ModuleHandle module = make_module(source);
    kit::testing::run_pending();
    const auto accounts = module.read().accounts();
    // A count of how often the tree got new items. Comparing it with later values shows a needless
    // rebuild that the tree's content alone would not reveal.
    const auto replacements = module.read().tree_replacements();

    // With these two marked, all three inbox rows are unread, which gives the 3 in both the row
    // count and the status text below.
    source->set_unread(two_sources::ids({"a/m2", "a/m3"}), true);
    change(module, [](MailModule& m, auto& ctx) { m.on_source_changed({}, ctx); });
    EXPECT_EQ(module.read().accounts(), accounts) << "the same list object";
    EXPECT_EQ(module.read().tree_replacements(), replacements);
    EXPECT_EQ(module.read().unread_rows(), 3u);
    EXPECT_EQ(module.read().list_status(), "3 items · 3 unread");

    // The label is part of a tree item, so a rename has to replace the items, and exactly once:
    // replacements + 1. The selection is held by id and therefore survives the replacement.
    ASSERT_TRUE(source->rename_folder(cs::FolderId("a/projekte"), "Kunden").has_value());
    change(module, [](MailModule& m, auto& ctx) { m.on_source_changed({}, ctx); });
    EXPECT_EQ(module.read().accounts(), accounts);
    EXPECT_EQ(module.read().tree_replacements(), replacements + 1);
    EXPECT_EQ(module.read().folder_tree().read().selected_id(), "ordner:a/inbox");
}

// Runs each test of the suite once per source. The name function turns the parameter into a
// readable part of the test's name.
INSTANTIATE_TEST_SUITE_P(Module, BothSourcesModule, testing::Values(false, true),
                         two_sources::source_name);

class ModuleTest : public testing::Test {
protected:
    void SetUp() override { module_fixture::use_language("en"); }
};

// The choice goes by account first and by role second. An account without folders is passed over.
// In the first account that has some, an inbox wins over folders listed before it, and without an
// inbox the first folder is taken, even if a later account does have an inbox.
TEST_F(ModuleTest, TheFirstAccountWithAFolderGivesItsInboxElseItsFirstFolder) {
    struct Case {
        std::vector<cs::Folder> folders;
        std::optional<std::string> chosen;
    };
    using module_fixture::folder;
    // In the second case a/sent is chosen although b/inbox exists, because account a already has
    // folders and the search does not go on to b.
    const std::vector<Case> cases = {
        // a has no folder at all: b's inbox, though it is listed after b's own folder
        {{folder("b/x", cs::FolderRole::Other), folder("b/inbox", cs::FolderRole::Inbox)},
         "b/inbox"},
        // no inbox: the first folder
        {{folder("a/sent", cs::FolderRole::Sent), folder("a/x", cs::FolderRole::Other),
          folder("b/inbox", cs::FolderRole::Inbox)},
         "a/sent"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Mail mail;
        mail.folders = c.folders;
        // The fixture's messages belong to its own folders, which the line above has just
        // replaced, so they are taken out as well.
        mail.messages.clear();
        ModuleHandle module = make_module(mail.store());
        kit::testing::run_pending();
        EXPECT_EQ(current(module.read()), c.chosen);
        if (!c.chosen) {
            // One node per account, no children, nothing selected, an empty list.
            const auto& nodes = module.read().folder_tree().read().nodes();
            // An ASSERT, since the lines below index both nodes. The two accounts are still there
            // when neither has a folder.
            ASSERT_EQ(nodes.size(), 2u);
            EXPECT_EQ(nodes[0].id, "konto:a");
            EXPECT_THAT(nodes[0].children, IsEmpty());
            EXPECT_THAT(nodes[1].children, IsEmpty());
            EXPECT_FALSE(module.read().folder_tree().read().selected_id());
            EXPECT_THAT(row_ids(module.read()), IsEmpty());
            EXPECT_EQ(module.read().list_title(), "");
            EXPECT_EQ(module.read().list_status(), "0 items");
        }
    }
}

// The current folder and the selected message vanish together. The module has to fall back to the
// folder it would choose at the start, and must not keep the id of a message that is no longer
// listed.
TEST_F(ModuleTest, TheCurrentFolderDeletedOnTheServerGivesTheFirstInboxAndAnEmptyPane) {
    auto store = Mail{}.store();
    ModuleHandle module = make_module(store);
    kit::testing::run_pending();
    change(module,
           [](MailModule& m, auto& ctx) { m.select_folder(cs::FolderId("a/projekte"), {}, ctx); });
    // Guards the setup: without the rows of a/projekte on screen the later expectations would pass
    // without testing the fallback.
    ASSERT_THAT(row_ids(module.read()), ElementsAre("p1", "p2"));
    select_rows(module, {"p2"});
    ASSERT_EQ(module.read().selected_message(), cs::MessageId("p2"));

    // The deletion goes straight to the store, as a change from the server would. The module still
    // points at the deleted folder until the next line tells it to read again.
    ASSERT_TRUE(store->delete_folder(cs::FolderId("a/projekte")).has_value());
    change(module, [](MailModule& m, auto& ctx) { m.on_source_changed({}, ctx); });

    const MailModule& m = module.read();
    EXPECT_EQ(current(m), "a/inbox");
    EXPECT_THAT(row_ids(m), ElementsAre("a1", "a2", "a3"));
    // Falling back to the inbox does not select a row there, so both the single selected message
    // and the id list are empty.
    EXPECT_FALSE(m.selected_message());
    EXPECT_THAT(m.selected_message_ids(), IsEmpty());
    EXPECT_EQ(m.folder_tree().read().selected_id(), "ordner:a/inbox");
}

// A command can fail after part of the data has changed, so the failure path must refresh as the
// success path does. The test makes two silent changes first, and the error completion is the only
// thing that can bring them into view.
TEST_F(ModuleTest, AFailedCommandShowsItsErrorAndStillReadsTreeAndListAgain) {
    auto store = Mail{}.store();
    ModuleHandle module = make_module(store);
    // The notice appears in the window handed to finish_operation, so the test needs a real one.
    // Its content plays no part, hence the bare widget.
    kit::WindowHandle window = kit::open_window({}, [](kit::Root&) { return new QWidget; });
    kit::testing::run_pending();
    const auto replacements = module.read().tree_replacements();

    // Changes the module has not been told of, then a command that fails.
    ASSERT_TRUE(store->rename_folder(cs::FolderId("a/projekte"), "Kunden").has_value());
    // Moves a1 out of the current inbox, so a list that was read again shows a2 and a3 alone.
    ASSERT_TRUE(store->move_messages(two_sources::ids({"a1"}), cs::FolderId("a/trash")));
    // No folder has this id, so the rename returns a genuine store error. The same error is used
    // below to work out the expected notice text.
    cs::R<void> failed = store->rename_folder(cs::FolderId("a/gone"), "X");
    ASSERT_FALSE(failed.has_value());
    change(module,
           [&](MailModule& m, auto& ctx) { m.finish_operation(failed.error(), window, ctx); });

    EXPECT_THAT(row_ids(module.read()), ElementsAre("a2", "a3"));
    // The rename alone accounts for the one replacement. A second one would mean that the
    // completion reads the tree twice.
    EXPECT_EQ(module.read().tree_replacements(), replacements + 1);
    const auto& accounts = module.read().folder_tree().read().nodes();
    ASSERT_FALSE(accounts.empty());
    std::vector<std::string> labels;
    for (const auto& node : accounts.front().children)
        labels.push_back(node.label);
    EXPECT_THAT(labels, testing::Contains("Kunden"));
    kit::Notifications& notices = window.window()->root().notifications();
    // Exactly one notice must be there, because the next line takes the first id and uses what it
    // finds without a check.
    ASSERT_EQ(notices.size(), 1u);
    const kit::Notification* notice = notices.find(notices.ids().front());
    EXPECT_EQ(notice->kind, kit::NotificationKind::Error);
    EXPECT_EQ(notice->text, ostrel_mail_ui::source::error_text(failed.error()));
    window.window()->close();
}

// Walks one store through a copy, a move and a folder move in turn. Each step starts from the
// state the one before left, so their order matters.
TEST_F(ModuleTest, DropsOnTheTreeMoveOrCopyMessagesAndMoveFoldersThenShowTheSourceAgain) {
    auto store = Mail{}.store();
    ModuleHandle module = make_module(store);
    kit::WindowHandle window = kit::open_window({}, [](kit::Root&) { return new QWidget; });
    kit::testing::run_pending();
    kit::Notifications& notices = window.window()->root().notifications();
    // Takes the notices out while reading them, so each expectation sees just the texts added
    // since the last call.
    auto texts = [&] { return module_fixture::take_notice_texts(notices); };
    // Messages are dragged by their bare message id, while the folder drag further down carries
    // the id of its tree item, prefix included. The kind string tells the two apart.
    const ostrel_ui::drag::DragItems messages{{"a2"}, "mail-message", ""};

    EXPECT_FALSE(module.read().can_drop_on_folder("ordner:a/inbox", messages)) << "its own folder";
    // An account's item stands for no folder, so messages have nowhere to go there.
    EXPECT_FALSE(module.read().can_drop_on_folder("konto:a", messages));
    ASSERT_TRUE(module.read().can_drop_on_folder("favorit:a/projekte", messages));

    // The dragged message is also the selected one, which lets the move below show where the
    // selection goes when its row leaves the list.
    select_rows(module, {"a2"});
    change(module, [&](MailModule& m, auto& ctx) {
        // The bool chooses between the two: true copies and leaves the row in place, false moves
        // it away.
        m.drop_on_folder("ordner:a/projekte", messages, true, window, ctx);
    });
    EXPECT_THAT(row_ids(module.read()), ElementsAre("a1", "a2", "a3")) << "copied, still here";
    EXPECT_THAT(texts(), ElementsAre("1 message copied to “Projekte”"));

    change(module, [&](MailModule& m, auto& ctx) {
        m.drop_on_folder("ordner:a/projekte", messages, false, window, ctx);
    });
    EXPECT_THAT(row_ids(module.read()), ElementsAre("a1", "a3"));
    EXPECT_THAT(module.read().selected_message_ids(), ElementsAre(cs::MessageId("a3")))
        << "the row below the moved one";
    EXPECT_THAT(texts(), ElementsAre("1 message moved to \"Projekte\""));

    const ostrel_ui::drag::DragItems folder{{"ordner:a/projekte"}, "mail-folder", ""};
    ASSERT_TRUE(module.read().can_drop_on_folder("ordner:a/inbox", folder));
    change(module, [&](MailModule& m, auto& ctx) {
        m.drop_on_folder("ordner:a/inbox", folder, false, window, ctx);
    });
    // The store is asked first, then the tree, so a failure shows whether the command or the
    // refresh after it went wrong.
    EXPECT_EQ(store->folder(cs::FolderId("a/projekte"))->parent, cs::FolderId("a/inbox"));
    const auto& account = module.read().folder_tree().read().nodes().front();
    // Checked before its children are read, since the expectations below hold for the inbox item
    // alone.
    ASSERT_EQ(account.children.front().id, "ordner:a/inbox");
    ASSERT_EQ(account.children.front().children.size(), 1u);
    EXPECT_EQ(account.children.front().children.front().id, "ordner:a/projekte");
    // A folder move reports nothing, unlike the two message drops, because the tree already shows
    // the result.
    EXPECT_THAT(texts(), IsEmpty());
    window.window()->close();
}

// Participants are gathered in the order sender, To, Cc. Addresses are trimmed, blank ones
// dropped, and duplicates found without regard to case, with the first spelling and name kept. Of
// the seven entries here three remain.
TEST_F(ModuleTest, AMeetingRequestAnswersExactlyOneSelectedMessage) {
    Mail mail;
    cs::Message& m = mail.messages[1]; // a2
    m.subject = "Planung";
    m.from = {"Carla@Example.org", "Carla"};
    // Dora loses the spaces around her address, the entry with the blank address is dropped, and
    // the third repeats the sender in lower case, so its name "Wer" is not used.
    m.to = {{"  dora@example.org ", "Dora"}, {"   ", "Niemand"}, {"carla@example.org", "Wer"}};
    // Only emil is new here. He has no name, and the participant keeps it as nullopt instead of
    // repeating the address.
    m.cc = {{"CARLA@example.ORG", std::nullopt},
            {"emil@example.org", std::nullopt},
            {"Dora@example.org", "Dora B."}};
    ModuleHandle module = make_module(mail.store());
    kit::testing::run_pending();
    std::vector<MeetingRequest> requests;
    ui_kit::Subscription events =
        ui_kit::subscribe<MailModuleEvent>(module, [&](const MailModuleEvent& e) {
            // std::get throws if the event holds another alternative, so the test would also fail
            // on an unrelated event sent while it listens.
            requests.push_back(std::get<MeetingRequest>(e.value));
        });
    auto ask = [&] {
        change(module, [](MailModule& mm, auto& ctx) { mm.reply_with_meeting(ctx); });
    };

    ask(); // nothing selected
    // Two selected rows give no request, just as none do, since it would be unclear which message
    // is being answered.
    select_rows(module, {"a1", "a2"});
    ask();
    EXPECT_THAT(requests, IsEmpty());

    select_rows(module, {"a2"});
    ask();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].subject, "Planung");
    EXPECT_THAT(requests[0].participants,
                ElementsAre(Participant{"Carla", "Carla@Example.org"},
                            Participant{"Dora", "dora@example.org"},
                            Participant{std::nullopt, "emil@example.org"}));
}

// First the merging of addresses that differ only in case, then the refresh: an address that
// enters the store later must turn up after on_source_changed.
TEST_F(ModuleTest, KnownAddressesKeepTheFirstOfEachAddressAndAreReadAgainAfterAChange) {
    Mail mail;
    mail.messages[0].to = {{"Dora@example.org", "Dora"}};
    mail.messages[1].cc = {{"dora@EXAMPLE.org", "D."}, {"emil@example.org", std::nullopt}};
    auto store = mail.store();
    ModuleHandle module = make_module(store);
    kit::testing::run_pending();
    std::vector<std::string> first;
    change(module, [&](MailModule& m, auto& ctx) {
        for (const auto& contact : m.known_addresses(ctx))
            first.push_back(contact.address + "|" + contact.name.value_or("-"));
    });
    EXPECT_THAT(first, ElementsAre("carla@example.org|Carla", "Dora@example.org|Dora",
                                   "emil@example.org|-"));

    cs::Draft draft;
    draft.account = cs::AccountId("a");
    // The new address occurs nowhere else in the mail, so it can reach the result only through
    // this draft.
    draft.to = {{"fritz@example.org", std::nullopt}};
    ASSERT_TRUE(store->save_draft(draft, cs::Instant{1'800'000'500, 0}).has_value());
    change(module, [](MailModule& m, auto& ctx) { m.on_source_changed({}, ctx); });
    std::vector<std::string> after;
    change(module, [&](MailModule& m, auto& ctx) {
        for (const auto& contact : m.known_addresses(ctx))
            after.push_back(contact.address);
    });
    EXPECT_THAT(after, testing::Contains("fritz@example.org"));
}

// Covers the round trip of the widths between two runs: the change event, the sizes a listener
// stores, and a second module that is given them back.
TEST_F(ModuleTest, PaneWidthsStartAtTheDefaultsAndComeBackFromTheShellsMemory) {
    ModuleHandle module = make_module(Mail{}.store());
    const auto& panes = module.read().panes();
    // The third pane fills what is left over, so its stored size is 0 and its real width comes
    // from the window.
    EXPECT_THAT(panes.read().sizes(), ElementsAre(260.f, 360.f, 0.f));
    const auto& specs = panes.read().panes();
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].label, "Folder pane width");
    EXPECT_EQ(specs[1].label, "Message list width");
    EXPECT_TRUE(specs[2].spec.fill);
    EXPECT_EQ(specs[0].spec.min, 160.f);
    EXPECT_EQ(specs[1].spec.min, 240.f);
    EXPECT_EQ(specs[2].spec.min, 320.f);

    // What the shell stores on SizesChanged and hands to the next run's module.
    std::vector<float> stored;
    ui_kit::Subscription sizes = ui_kit::subscribe<ostrel_ui::split_panes::SizesChanged>(
        panes, [&](const auto&) { stored = panes.read().sizes(); });
    panes.update([](ostrel_ui::split_panes::SplitPanesState& s, auto& ctx) {
        s.set_sizes({300, 420, 0}, ctx);
    });
    // The event is delivered from the queue, so stored is filled only after this run.
    kit::testing::run_pending();
    EXPECT_THAT(stored, ElementsAre(300.f, 420.f, 0.f));

    ModuleHandle next = make_module(Mail{}.store());
    // Uses restore_sizes on a fresh module, the way back in, where the change above went through
    // set_sizes.
    next.read().panes().update([&](ostrel_ui::split_panes::SplitPanesState& s, auto& ctx) {
        s.restore_sizes(stored, ctx);
    });
    EXPECT_THAT(next.read().panes().read().sizes(), ElementsAre(300.f, 420.f, 0.f));
}

TEST_F(ModuleTest, FavouritesAndExpansionComeFromTheShellAndGoBackSorted) {
    ModuleHandle module = make_module(Mail{}.store());
    kit::testing::run_pending();
    change(module, [](MailModule& m, auto& ctx) {
        // a/gone names no folder in the store. It is still kept among the favourites and handed
        // back, so a folder missing for the moment does not cost the user the entry.
        m.set_favourites({"a/sent", "a/gone"}, ctx);
        m.set_expanded_folders({{"konto:b", false}, {"ordner:a/inbox", true}}, ctx);
    });
    const MailModule& m = module.read();
    EXPECT_THAT(m.favourite_ids(), ElementsAre("a/sent", "a/gone"));
    EXPECT_THAT(m.expanded_folder_entries(),
                ElementsAre(std::pair<std::string, bool>{"konto:b", false},
                            std::pair<std::string, bool>{"ordner:a/inbox", true}));
    const auto& nodes = m.folder_tree().read().nodes();
    ASSERT_FALSE(nodes.empty());
    // The favourites form a group of their own, placed ahead of the accounts.
    EXPECT_EQ(nodes.front().id, "favoriten");
    EXPECT_FALSE(m.folder_tree().read().is_expanded("konto:b"));

    const auto replacements = m.tree_replacements();
    // Setting an equal list again must not rebuild the tree, which would be wasted work each time
    // the shell repeats its stored value.
    change(module, [](MailModule& mm, auto& ctx) { mm.set_favourites({"a/sent", "a/gone"}, ctx); });
    EXPECT_EQ(module.read().tree_replacements(), replacements);
}

// The engine's source over the shared two-source mail, with its handle to let bodies arrive.
struct EngineMail {
    std::shared_ptr<ostrel_jmap::client::Handle> handle =
        std::make_shared<ostrel_jmap::client::Handle>(two_sources::accounts());
    std::shared_ptr<cs::MailStore> source;

    // Fills the engine through its own entry points, one folder list per account and then the
    // messages. No body is stored, so a selected message has to wait for one until body_arrives is
    // called.
    EngineMail() {
        {
            // Lives in a block of its own, so the change is over before the store below is built
            // on the same handle.
            auto engine = handle->change();
            for (const cs::Account& a : two_sources::accounts()) {
                std::vector<ostrel_jmap::model::FolderEntry> entries;
                for (const cs::Folder& f : two_sources::folders())
                    if (f.account == a.id) {
                        ostrel_jmap::model::FolderEntry entry;
                        entry.folder = f;
                        entries.push_back(entry);
                    }
                // Each call takes the folders of one account, which is why the shared list is
                // filtered by account above.
                engine->apply_folder_list(a.id, "s-" + a.id.str(), entries);
            }
            for (const cs::Message& m : two_sources::messages())
                engine->store_server_message(m);
        }
        source = std::make_shared<ostrel_jmap::client::EngineMailStore>(handle);
    }
    // Changes the engine only. The module does not hear of it, so the test has to refresh the
    // reading pane or report a source change afterwards.
    void body_arrives(const char* id) {
        cs::MessageBody body;
        body.text = "Hallo";
        handle->change()->store_loaded_body(cs::MessageId(id), body);
    }
};

// Selecting a message without a body starts a wait of 250 ms, and only when it runs out does the
// load count as slow. The first half lets it run out, the second brings the body in before that.
TEST_F(ModuleTest, ABodyAwaitedFor250MsCountsAsASlowLoadOneThereSoonAsFast) {
    EngineMail mail;
    ModuleHandle module = make_module(mail.source);
    kit::testing::run_pending();
    select_rows(module, {"a/m2"});
    ASSERT_EQ(module.read().selected_message(), cs::MessageId("a/m2"));
    // Right after the selection the wait is still running, so a fast load causes no flicker of a
    // loading display.
    EXPECT_FALSE(module.read().slow_load());
    // The 250 ms wait is a timer of the event loop: run it, bounded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.read().slow_load(); }, 5000));
    mail.body_arrives("a/m2");
    change(module, [](MailModule& m, auto& ctx) { m.refresh_reading_pane({}, ctx); });
    EXPECT_EQ(module.read().load_state(), 2);
    EXPECT_FALSE(module.read().slow_load());

    // No event loop wait comes between this selection and the body's arrival, which keeps the
    // second load inside the 250 ms.
    select_rows(module, {"a/m3"});
    mail.body_arrives("a/m3");
    change(module, [](MailModule& m, auto& ctx) { m.on_source_changed({}, ctx); });
    EXPECT_EQ(module.read().load_state(), 1);
    EXPECT_FALSE(module.read().slow_load()) << "never the loading state";
}

} // namespace
