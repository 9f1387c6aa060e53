// The contact editor over a contacts handle whose sync thread talks to the in-process JMAP
// contacts server through the real client: a contact made in the editor arrives as a card that
// reads back equal, and after the server changed it the editor opens with the server's values.
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_people_ui/contact_editor.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <test_support/eventually.hpp>
#include <thread>
#include <ui_kit/app.hpp>

namespace {

namespace st = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;
namespace ed = ostrel_people_ui::editor;
using contacts_test_server::ClientRemote;
using contacts_test_server::FakeContactsServer;
using ed::ContactEditor;
using ed::FieldKey;
using ed::KeyTag;
using st::Json;
using namespace std::chrono_literals;

// The editor under test and the sync thread share one contacts handle; the server runs in the same
// process. The thread member has to be joined before the fixture is destroyed, since destroying a
// joinable std::thread ends the program.
struct EditorSync : ::testing::Test {
    FakeContactsServer server;
    // Starts without accounts, so address books appear only once the sync thread has brought them.
    std::shared_ptr<st::ContactsHandle> handle =
        std::make_shared<st::ContactsHandle>(std::vector<st::ContactsAccount>{}, false);
    std::thread thread;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ed::PeopleSettings settings;

    void SetUp() override {
        ostrel_people_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
        ostrel_i18n::FormatSettings format;
        // The German locale decides how the birthday is read and shown, here as 31.05.1984.
        format.locale = "de-DE";
        settings = ed::PeopleSettings::from_format_settings(format);
        st::SyncSetup setup;
        // Far longer than the 20 s waits, so after the start it is request_sync that brings on the
        // rounds the test needs.
        setup.interval = 1h;
        setup.shared = handle->shared();
        setup.remote = std::make_unique<ClientRemote>(server.session_url());
        // The setup owns its remote through a unique_ptr and can only be moved. The lambda is
        // mutable because it moves the setup on into run_sync.
        thread =
            std::thread([setup = std::move(setup)]() mutable { st::run_sync(std::move(setup)); });
    }
    void TearDown() override {
        // shutdown comes first: join waits for run_sync to return and would otherwise block. The
        // joinable check covers a SetUp that stopped before the thread was started.
        handle->shutdown();
        if (thread.joinable())
            thread.join();
    }
    std::uint64_t rounds() {
        return handle->shared()->with_state([](st::ContactsState& s) { return s.round; });
    }
    std::vector<Json> server_cards() {
        // The lock is held until the cards have been copied into the result, so the caller can use
        // them without it.
        auto l = server.lock();
        return server.cards("A");
    }
    // What a user typing into the input does to its entity.
    static void type(const ed::Input& input, std::string text) {
        // Sets the text, emits the change event and notifies, so those who listen for events and
        // those who observe the state both learn of it.
        input.update([&](ui_kit::widgets::TextInputState& s, auto& ctx) {
            s.text = text;
            ctx.emit(ui_kit::widgets::TextInputEvent{ui_kit::widgets::TextChanged{text}});
            ctx.notify();
        });
    }
    static void type(const ui_kit::Handle<ContactEditor>& editor, FieldKey key, std::string text) {
        // A key finds an input only while its row exists; {Email, 1}, for example, needs
        // add_email_row first.
        const auto input = editor.read().find_input(key);
        ASSERT_TRUE(input.has_value());
        type(*input, std::move(text));
    }
};

TEST_F(EditorSync, AContactMadeInTheEditorArrivesAndTheServersChangeOpensInTheEditor) {
    // A new contact needs a book as its target, and the handle has none before the first sync
    // result.
    ASSERT_TRUE(test_support::eventually([&] { return !handle->address_books().empty(); }, 20s));
    const std::string book = handle->address_books().front().key;
    auto editor = ContactEditor::create(*app, handle, settings,
                                        ostrel_people_ui::module::target::New{book}, {});
    std::vector<ed::EditorEvent> events;
    auto sub = ui_kit::subscribe<ed::EditorEvent>(
        editor, [&](const ed::EditorEvent& e) { events.push_back(e); });
    type(editor, {KeyTag::Given, 0}, "Anna");
    type(editor, {KeyTag::Family, 0}, "Berg");
    type(editor, {KeyTag::Email, 0}, "anna@berg.de");
    editor.update([](ContactEditor& e, auto& ctx) { e.add_email_row(ctx); });
    type(editor, {KeyTag::Email, 1}, "anna.privat@berg.de");
    type(editor, {KeyTag::Phone, 0}, "+49 170 1234567");
    type(editor, {KeyTag::Street, 0}, "Hauptstraße 1");
    type(editor, {KeyTag::PostalCode, 0}, "10115");
    type(editor, {KeyTag::City, 0}, "Berlin");
    type(editor, {KeyTag::Country, 0}, "Deutschland");
    type(editor, {KeyTag::Birthday, 0}, "31.05.1984");
    editor.update([](ContactEditor& e, auto& ctx) { e.save(ctx); });
    ASSERT_EQ(events.size(), 1u);
    // Copied out of the event, because its key is used again after the sync. Another event than
    // Saved would throw here.
    const fields::ContactEntry made = std::get<ed::EditorEvent::Saved>(events[0].value).contact;

    // The kinds were never chosen and come from the editor: the first address is Work, the second
    // Private, the phone Mobile. The typed country "Deutschland" is stored as "DE".
    fields::Contact want;
    want.given = "Anna";
    want.family = "Berg";
    want.emails = {{"anna@berg.de", fields::EmailKind::Work},
                   {"anna.privat@berg.de", fields::EmailKind::Private}};
    want.phones = {{"+49 170 1234567", fields::PhoneKind::Mobile}};
    want.addresses = {{"Hauptstraße 1", "10115", "Berlin", "", "DE", fields::AddressKind::Work}};
    want.birthday =
        fields::Birthday{std::chrono::year{1984}, std::chrono::month{5}, std::chrono::day{31}};
    EXPECT_EQ(made.to_contact(), want);

    handle->request_sync();
    ASSERT_TRUE(test_support::eventually([&] { return server_cards().size() == 1; }, 20s));
    fields::Contact arrived = ostrel_jmap_contacts::mapping::contact_from_card(server_cards()[0]);
    // Takes the name order out of the comparison; the other fields have to survive the way to a
    // card and back.
    arrived.name_order = want.name_order;
    EXPECT_EQ(arrived, want);

    // Another client changes the card; after the next round the editor opens with its values.
    {
        auto l = server.lock();
        Json card = server.cards("A")[0];
        // Replaces this one property and leaves the rest of the card, so birthday, country and
        // addresses can be checked again below. The lock ends with the block, before the next
        // round is asked for.
        card["organizations"] = Json::object({{"o1", Json::object({{"name", "Berg & Co"}})}});
        server.put_card("A", card);
    }
    // A round already running when the card changed may end without it: wait for the change
    // itself, asking for another round whenever one ended without it.
    auto before = rounds();
    handle->request_sync();
    ASSERT_TRUE(test_support::eventually(
        [&] {
            const auto now = handle->contact(made.key);
            if (now && now->to_contact().company == "Berg & Co")
                return true;
            // If `before` is 3 and a running round ends as 4 without the change, `before` becomes
            // 4 and one more round is requested. Comparing first avoids a request at each poll.
            if (rounds() > before) {
                before = rounds();
                handle->request_sync();
            }
            return false;
        },
        20s));
    const auto current = handle->contact(made.key);
    ASSERT_TRUE(current.has_value());
    auto again = ContactEditor::create(*app, handle, settings,
                                       ostrel_people_ui::module::target::Existing{made.key},
                                       current->to_contact());
    EXPECT_EQ(again.read().find_input({KeyTag::Company, 0})->read().text, "Berg & Co");
    EXPECT_EQ(again.read().find_input({KeyTag::Birthday, 0})->read().text, "31.05.1984");
    // The stored code "DE" opens as the country's name in the current language.
    EXPECT_EQ(again.read().find_input({KeyTag::Country, 0})->read().text, "Deutschland");
    EXPECT_EQ(again.read().email_rows().size(), 2u);
}

} // namespace
