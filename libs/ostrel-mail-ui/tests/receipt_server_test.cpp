// A read receipt from the mail module through the engine's source to the in-process JMAP server:
// sent from the notice by hand, and sent unasked when the setting is Always and the request
// plainly comes from the sender. The engine's worker is stepped on the test thread, and its
// events reach the module the way the program's event drain hands them over.

#include "../../ostrel-jmap/tests/support/fake_mail_server.hpp"
#include "engine_steps.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <optional>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/sync/worker.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace s = ostrel_jmap::sync;
namespace api = ostrel_jmap::mail::api;
namespace client = ostrel_jmap::client;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using ostrel_mail_ui::list::ReadReceipts;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleEvent;
using ostrel_mail_ui::module::ReceiptAnswered;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Value = client::json::Value;
using ModuleHandle = ui_kit::Handle<MailModule>;

// The server's account as a session that offers MDN/send, so that receipts go out as MDN
// objects rather than as messages built here.
client::Client receipt_client(const ostrel_test::FakeMailServer& server) {
    constexpr const char* kMdn = "urn:ietf:params:jmap:mdn";
    client::Session session = server.session();
    session.capabilities[kMdn] = Value::object();
    session.accounts["A"].account_capabilities[kMdn] = Value::object();
    return client::Client(session, server.transport,
                          std::make_shared<ostrel_test::CountingTokens>());
}

using engine_steps::Engine;

// Ann's "Quarterly" in the Inbox, to the account's address, asking for a receipt at an address
// of her own domain; the body holds text only.
Value quarterly() {
    Value e = ostrel_test::email_summary("Quarterly", "2026-01-01T10:00:00Z");
    e["to"] = Value::array({Value{{"email", "me@example.com"}}});
    e["bodyValues"] = Value{{"1", {{"value", "Figures attached."}}}};
    e["textBody"] = Value::array({Value{{"partId", "1"}, {"type", "text/plain"}}});
    e["htmlBody"] = Value::array();
    e["attachments"] = Value::array();
    e["header:Disposition-Notification-To:asText"] = " receipts@example.org";
    return e;
}

class ReceiptServer : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        email = server.add_email(quarterly());
        id = cs::MessageId("A/" + email);
        ASSERT_NO_FATAL_FAILURE(engine.until_idle());
    }

    void start(ReadReceipts setting) {
        ostrel_mail_ui::list::DisplaySettings display;
        display.read_receipts = setting;
        module = module_fixture::make_module(source, display);
        kit::testing::run_pending();
        subscription =
            ui_kit::subscribe<MailModuleEvent>(*module, [this](const MailModuleEvent& e) {
                if (const auto* a = std::get_if<ReceiptAnswered>(&e.value))
                    answers.push_back(*a);
            });
        engine.events.clear();
    }

    void select() {
        module->read().message_list().update(
            [&](ml::MessageListState& list, auto& ctx) { list.select_id(id.str(), ctx); });
        kit::testing::run_pending();
    }

    // The worker runs until idle, then the module takes its events as one batch: a batch of
    // body arrivals alone refreshes the reading pane, anything else reads the source again.
    void sync() {
        ASSERT_NO_FATAL_FAILURE(engine.until_idle());
        if (engine.events.empty())
            return;
        const bool bodies_only = std::ranges::all_of(engine.events, [](const s::EngineEvent& e) {
            return std::holds_alternative<s::engine_event::BodyReady>(e);
        });
        engine.events.clear();
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            if (bodies_only)
                m.engine_reading_changed(false, {}, ctx);
            else
                m.engine_data_changed({}, ctx);
        });
        kit::testing::run_pending();
    }

    // The notice's condition for the message as its row in the reloaded list has it.
    int offer_receipt() const {
        const MailModule& m = module->read();
        EXPECT_TRUE(m.rows());
        if (!m.rows())
            return -1;
        for (const cs::SharedMessage& row : *m.rows())
            if (row->id == id)
                return ostrel_mail_ui::reading::reading_state(
                           *row, m.shown_body(),
                           ostrel_mail_ui::reading::folder_role(*m.source(), row->folder))
                    .offer_receipt;
        ADD_FAILURE() << "no row " << id.str();
        return -1;
    }

    ostrel_test::FakeMailServer server;
    Engine engine{[this] { return receipt_client(server); }, 1'800'000'000};
    std::shared_ptr<const cs::MailStore> source =
        std::make_shared<client::EngineMailStore>(engine.handle);
    std::string email;
    cs::MessageId id{""};
    std::optional<ModuleHandle> module;
    ui_kit::Subscription subscription;
    std::vector<ReceiptAnswered> answers;
};

TEST_F(ReceiptServer, TheNoticesSendGoesOutOnceAndTheMessageStaysAnswered) {
    start(ReadReceipts::Ask);
    select();
    ASSERT_EQ(module->read().selected_message(), id);
    EXPECT_FALSE(module->read().shown_body()) << "the body comes from the server";
    ASSERT_NO_FATAL_FAILURE(sync());
    ASSERT_TRUE(module->read().shown_body());
    EXPECT_EQ(offer_receipt(), 1);
    EXPECT_THAT(server.mdns, IsEmpty()) << "asked, never sent unasked";

    const auto press_send = [&] {
        return module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            return m.send_read_receipt(id, true, {}, ctx);
        });
    };
    EXPECT_TRUE(press_send());
    kit::testing::run_pending();
    ASSERT_NO_FATAL_FAILURE(sync());

    ASSERT_EQ(server.mdns.size(), 1u);
    const Value& mdn = server.mdns[0];
    EXPECT_EQ(mdn["forEmailId"], email);
    EXPECT_EQ(mdn.value("subject", ""), "Read: Quarterly");
    EXPECT_THAT(mdn.value("textBody", ""), HasSubstr("Subject: Quarterly"));
    EXPECT_EQ(mdn["disposition"]["sendingMode"], "mdn-sent-manually");
    EXPECT_EQ(mdn["disposition"]["type"], "displayed");
    EXPECT_TRUE(server.emails.at(email)["keywords"].value("$mdnsent", false));
    EXPECT_EQ(offer_receipt(), 0);
    EXPECT_TRUE(module->read().notice_handled(id, MailModule::kReceiptNotice));

    // A second press finds the request answered: nothing more reaches the server.
    EXPECT_TRUE(press_send());
    kit::testing::run_pending();
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(server.mdns.size(), 1u);
    EXPECT_EQ(server.count("MDN/send"), 1u);
    EXPECT_EQ(offer_receipt(), 0);
    EXPECT_THAT(answers, ElementsAre(ReceiptAnswered{id, true}, ReceiptAnswered{id, true}));

    // The answer is the server's: an engine starting afresh sees it.
    Engine fresh([this] { return receipt_client(server); }, 1'800'000'000);
    ASSERT_NO_FATAL_FAILURE(fresh.until_idle());
    const std::optional<ostrel_jmap::model::Message> seen = fresh.handle->read()->message(id);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->receipt_answered);
}

TEST_F(ReceiptServer, AlwaysSendsAPlausibleRequestUnaskedWhenTheBodyArrives) {
    start(ReadReceipts::Always);
    select();
    ASSERT_EQ(module->read().selected_message(), id);
    EXPECT_FALSE(module->read().shown_body());
    EXPECT_THAT(answers, IsEmpty()) << "nothing is answered before the body is there";

    // The body arrives and the answer is queued; the next steps take it to the server.
    ASSERT_NO_FATAL_FAILURE(sync());
    ASSERT_TRUE(module->read().shown_body());
    EXPECT_THAT(answers, ElementsAre(ReceiptAnswered{id, true}));
    ASSERT_NO_FATAL_FAILURE(sync());

    ASSERT_EQ(server.mdns.size(), 1u);
    const Value& mdn = server.mdns[0];
    EXPECT_EQ(mdn["forEmailId"], email);
    EXPECT_EQ(mdn.value("subject", ""), "Read: Quarterly");
    EXPECT_EQ(mdn["disposition"]["sendingMode"], "mdn-sent-automatically");
    EXPECT_EQ(mdn["disposition"]["type"], "displayed");
    EXPECT_TRUE(server.emails.at(email)["keywords"].value("$mdnsent", false));
    EXPECT_EQ(offer_receipt(), 0);
    EXPECT_EQ(server.count("MDN/send"), 1u);
}

// A server that announces MDN/send but refuses its arguments gets the receipt the other way: as
// a message the program builds, imported and submitted.
TEST_F(ReceiptServer, AServerRefusingMdnSendGetsTheReceiptAsASubmittedMessage) {
    server.method_errors["MDN/send"] = "invalidArguments";
    start(ReadReceipts::Ask);
    select();
    ASSERT_NO_FATAL_FAILURE(sync());
    ASSERT_EQ(offer_receipt(), 1);
    EXPECT_TRUE(module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        return m.send_read_receipt(id, true, {}, ctx);
    }));
    kit::testing::run_pending();
    ASSERT_NO_FATAL_FAILURE(sync());

    EXPECT_EQ(server.count("MDN/send"), 1u);
    EXPECT_THAT(server.mdns, IsEmpty());
    EXPECT_EQ(server.count("Email/import"), 1u);
    EXPECT_GE(server.count("EmailSubmission/set"), 1u);
    EXPECT_TRUE(server.emails.at(email)["keywords"].value("$mdnsent", false));
    EXPECT_EQ(offer_receipt(), 0);
}

} // namespace
