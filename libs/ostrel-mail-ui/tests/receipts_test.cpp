// Read receipts: how a request is answered by the setting when its body is shown (asked in the
// notice, declined unasked, or sent unasked only when it plainly comes from the sender), never
// for mail in Junk; and what the notice's two buttons do.

#include <QTest>
#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::make_module;
using ostrel_mail_ui::list::ReadReceipts;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleEvent;
using ostrel_mail_ui::module::ReceiptAnswered;
using testing::ElementsAre;
using testing::IsEmpty;
using ModuleHandle = ui_kit::Handle<MailModule>;

// The real store, with what is asked of it about receipts written down.
class Receipts final : public mail_ui_test::HeldBodies {
public:
    using HeldBodies::HeldBodies;

    // One attempt to send a receipt, whether or not the store accepted it.
    struct Sent {
        std::string id;
        cs::ReceiptMode mode;
        std::string subject;
    };
    // Both logs are mutable because the overrides that fill them are const, as the tests hand this
    // store on through a pointer to a const store.
    mutable std::vector<Sent> sent;
    mutable std::vector<std::string> answered;

    cs::R<void> send_receipt(const cs::MessageId& id, cs::ReceiptMode mode,
                             const cs::ReceiptText& text) const override {
        // Written down before the call is forwarded, so a refused send is logged too. The notice
        // test relies on this: it wants one entry in sent even when the server takes no receipts.
        sent.push_back({id.str(), mode, text.subject});
        return HeldBodies::send_receipt(id, mode, text);
    }
    void set_receipt_answered(const cs::MessageId& id) const override {
        // Logs only an answer given without a receipt. A successful send also leaves the message
        // answered, but this list stays empty then, so the tests can tell declining from sending.
        answered.push_back(id.str());
        HeldBodies::set_receipt_answered(id);
    }
};

// ForeignAddress: to another address of the return path's domain than the return path itself.
enum class Request { Plausible, BccOnly, ForeignDomain, ForeignAddress };

// Anna's Inbox and Junk; the message "r" from Carla, in `folder`, asks for a receipt as
// `request` says. The server takes receipts when `receipts` is set.
std::shared_ptr<cs::Store> mail(const char* folder, Request request, bool receipts = true) {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(module_fixture::folder("a/inbox", cs::FolderRole::Inbox, "Inbox"));
    store->insert_folder(module_fixture::folder("a/junk", cs::FolderRole::Junk, "Junk"));
    cs::AccountLimits limits;
    limits.read_receipts = receipts;
    store->set_limits(limits);
    // Two messages with the same request, so a test can answer "r" and check that "s" still asks.
    for (const char* id : {"r", "s"}) {
        cs::Message m = module_fixture::message(id, folder, 1'800'000'000);
        m.subject = std::string("Angebot ") + id;
        // For BccOnly the To line names a team address in place of the account's own, so nothing
        // in the message shows that it was meant for Anna.
        m.to = {{request == Request::BccOnly ? "team@example.org" : "anna@example.org", "Anna"}};
        cs::MessageBody body;
        body.text = "Bitte bestätigen";
        body.return_path = "carla@example.org";
        // The return path is Carla's address in each case, and only the receipt address moves: to
        // another domain for ForeignDomain, to another mailbox of the same domain for
        // ForeignAddress. The other two requests use the return path itself, so BccOnly is
        // implausible through its recipient alone.
        body.receipt_to =
            ostrel_core::Address{request == Request::ForeignDomain    ? "track@mailing.example"
                                 : request == Request::ForeignAddress ? "tracker@example.org"
                                                                      : "carla@example.org",
                                 std::nullopt};
        store->insert_message(m, body);
    }
    return store;
}

void select(const ModuleHandle& module, const char* id) {
    module.read().message_list().update(
        [&](ml::MessageListState& list, auto& ctx) { list.select_id(id, ctx); });
    // Work queued by the selection has to run before the caller looks at the module, or it would
    // still see the state from before.
    kit::testing::run_pending();
}

// The pane offers the receipt for the shown message: read from the list's row, as the pane reads
// it, so an answer the list was not read again after would still be offered.
bool offered(const MailModule& m) {
    // Needs a loaded list and a selected message, since both optionals are dereferenced without a
    // check.
    const auto row = std::ranges::find_if(
        *m.rows(), [&](const cs::SharedMessage& r) { return r->id == *m.selected_message(); });
    if (row == m.rows()->end())
        return false;
    const cs::Message& message = **row;
    const auto state = ostrel_mail_ui::reading::reading_state(
        message, m.shown_body(), ostrel_mail_ui::reading::folder_role(*m.source(), message.folder));
    // Two things can withdraw the offer: the verdict for the row, which turns 0 once the row is
    // marked answered, and the module's own note that the notice for this message has been dealt
    // with.
    return state.offer_receipt == 1 && !m.notice_handled(message.id, MailModule::kReceiptNotice);
}

// Keeps the receipt answers in the order they were sent and drops the other module events, so a
// test can compare the exact sequence and notice a double answer.
std::vector<ReceiptAnswered> answers(std::vector<MailModuleEvent> events) {
    std::vector<ReceiptAnswered> out;
    for (const MailModuleEvent& e : events)
        if (const auto* a = std::get_if<ReceiptAnswered>(&e.value))
            out.push_back(*a);
    return out;
}

class ReceiptSetting : public testing::Test {
protected:
    // The tests compare English texts such as "Read: Angebot r", so the language must be fixed
    // before a module is made.
    void SetUp() override { module_fixture::use_language("en"); }
};

// Three settings, four requests and two folders make 24 cases. Each gets its own store and module,
// so an answer in one cannot mark the message in another.
TEST_F(ReceiptSetting, TheSettingAnswersARequestOnlyWhereItMay) {
    enum class Outcome { Notice, Sent, Declined, Nothing };
    struct Case {
        ReadReceipts setting;
        Request request;
        const char* folder;
        Outcome outcome;
    };
    std::vector<Case> cases;
    for (ReadReceipts setting : {ReadReceipts::Ask, ReadReceipts::Never, ReadReceipts::Always})
        for (Request request : {Request::Plausible, Request::BccOnly, Request::ForeignDomain,
                                Request::ForeignAddress}) {
            // Ask and Never treat all requests alike; only Always looks at plausibility, and falls
            // back to the notice when it is lacking. Always with ForeignDomain in the Inbox
            // therefore ends as Notice, and with Plausible as Sent.
            const Outcome inbox = setting == ReadReceipts::Ask     ? Outcome::Notice
                                  : setting == ReadReceipts::Never ? Outcome::Declined
                                  : request == Request::Plausible  ? Outcome::Sent
                                                                   : Outcome::Notice;
            cases.push_back({setting, request, "a/inbox", inbox});
            cases.push_back({setting, request, "a/junk", Outcome::Nothing});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << int(c.setting) << ", request "
                                        << int(c.request) << ", " << c.folder);
        auto source = std::make_shared<Receipts>(mail(c.folder, c.request));
        ostrel_mail_ui::list::DisplaySettings display;
        display.read_receipts = c.setting;
        ModuleHandle module = make_module(source, display);
        std::vector<MailModuleEvent> events;
        // Subscribed before the folder and the message are selected, because the automatic answer
        // is given during the selection and its event would otherwise be missed.
        auto subscription = ui_kit::subscribe<MailModuleEvent>(
            module, [&](const MailModuleEvent& e) { events.push_back(e); });
        module.update([&](MailModule& m, MailModule::Ctx& ctx) {
            m.select_folder(cs::FolderId(c.folder), {}, ctx);
        });
        kit::testing::run_pending();
        select(module, "r");
        // Without a shown body no request would be answered, and the Nothing cases would pass for
        // the wrong reason.
        ASSERT_TRUE(module.read().shown_body());

        const bool answered_in_source = source->message(cs::MessageId("r"))->receipt_answered;
        switch (c.outcome) {
        // The request stays open: neither the store nor a listener may hear of an answer until the
        // user gives one.
        case Outcome::Notice:
            EXPECT_TRUE(offered(module.read()));
            EXPECT_FALSE(answered_in_source);
            EXPECT_THAT(source->answered, IsEmpty());
            EXPECT_THAT(answers(events), IsEmpty());
            EXPECT_TRUE(source->sent.empty()) << "an implausible request is never sent unasked";
            break;
        // The receipt goes out in Automatic mode, which sets it apart from one sent with the
        // button. The subject is the message's own with "Read: " in front.
        case Outcome::Sent:
            EXPECT_FALSE(offered(module.read()));
            ASSERT_EQ(source->sent.size(), 1u);
            EXPECT_EQ(source->sent[0].id, "r");
            EXPECT_EQ(source->sent[0].mode, cs::ReceiptMode::Automatic);
            EXPECT_EQ(source->sent[0].subject, "Read: Angebot r");
            EXPECT_THAT(source->answered, IsEmpty());
            EXPECT_THAT(answers(events), ElementsAre(ReceiptAnswered{cs::MessageId("r"), true}));
            break;
        // Declining marks the message in the store and sends nothing; the event carries false to
        // say that no receipt went out.
        case Outcome::Declined:
            EXPECT_FALSE(offered(module.read()));
            EXPECT_TRUE(source->sent.empty());
            EXPECT_THAT(source->answered, ElementsAre("r"));
            EXPECT_THAT(answers(events), ElementsAre(ReceiptAnswered{cs::MessageId("r"), false}));
            break;
        // Junk differs from Declined: the message is not marked as answered either, so the request
        // is left untouched under all three settings.
        case Outcome::Nothing:
            EXPECT_FALSE(offered(module.read()));
            EXPECT_FALSE(answered_in_source);
            EXPECT_TRUE(source->sent.empty());
            EXPECT_THAT(source->answered, IsEmpty());
            EXPECT_THAT(answers(events), IsEmpty());
            break;
        }
    }
}

// "Always" with a server that refuses receipts: the notice is shown instead; a body that arrives
// after the selection is answered when it comes, not before.
TEST_F(ReceiptSetting, TheAutomaticAnswerWaitsForTheBodyAndARefusedSendLeavesTheNotice) {
    struct Case {
        ReadReceipts setting;
        bool server_takes_receipts;
        bool answered;
    };
    // Never with a server that takes no receipts still ends as answered, because declining sends
    // nothing. Always with that server is the one case left open.
    for (const Case c :
         {Case{ReadReceipts::Always, true, true}, Case{ReadReceipts::Never, false, true},
          Case{ReadReceipts::Always, false, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "setting " << int(c.setting) << ", receipts " << c.server_takes_receipts);
        auto source = std::make_shared<Receipts>(
            mail("a/inbox", Request::Plausible, c.server_takes_receipts));
        // Holds back the body of "r", so the selection shows a message whose request cannot be
        // read yet.
        source->pending.insert("r");
        ostrel_mail_ui::list::DisplaySettings display;
        display.read_receipts = c.setting;
        ModuleHandle module = make_module(source, display);
        kit::testing::run_pending();
        select(module, "r");
        EXPECT_FALSE(module.read().shown_body());
        EXPECT_TRUE(source->sent.empty());
        EXPECT_THAT(source->answered, IsEmpty());

        // The body is released first and the pane refreshed after it; in the other order the
        // refresh would find the body still held back.
        source->pending.clear();
        module.update([](MailModule& m, MailModule::Ctx& ctx) { m.refresh_reading_pane({}, ctx); });
        kit::testing::run_pending();
        ASSERT_TRUE(module.read().shown_body());
        EXPECT_EQ(source->message(cs::MessageId("r"))->receipt_answered, c.answered);
        // The offer must be the exact opposite of the answer: a refused automatic send leaves the
        // notice, an accepted one or a decline removes it.
        EXPECT_EQ(offered(module.read()), !c.answered);
    }
}

// The notice's buttons in the pane of a window.
class ReceiptNotice : public ReceiptSetting {
protected:
    // Also called by hand at the end of each loop pass, and once more by the test framework after
    // the last one. The check for an open window makes that repeated call harmless.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }
    void show(std::shared_ptr<const cs::MailStore> source) {
        module = make_module(std::move(source));
        window = kit::open_window({}, [&](kit::Root& r) {
            // The window's root is caught while its content is built, as the helpers below search
            // from it. It belongs to the window now open, and each call of show replaces it.
            root = &r;
            return new ostrel_mail_ui::module::MailModuleView(*module);
        });
        window.window()->resize(1300, 760);
        kit::testing::run_pending();
        // Subscribed after the window has settled, so seen holds what selecting and pressing cause
        // and not what opening the window may send.
        events = ui_kit::subscribe<MailModuleEvent>(
            *module, [this](const MailModuleEvent& e) { seen.push_back(e); });
    }
    // A notice may exist but be hidden, so finding the element is not enough.
    bool shown(const char* id) const {
        auto* w = kit::testing::find(root, ui_kit::ElementId(id));
        return w != nullptr && w->isVisible();
    }
    std::string notice_text() const {
        auto* message =
            kit::testing::find(kit::testing::find(root, ui_kit::ElementId("notice-receipt")),
                               ui_kit::ElementId("notice-message"));
        if (message == nullptr)
            return "<missing>";
        // The accessible name comes first, and the text property is used only when that name is
        // empty.
        return (message->accessibleName().isEmpty() ? message->property("text").toString()
                                                    : message->accessibleName())
            .toStdString();
    }
    void press(const char* id) {
        // The button is looked up inside the receipt notice, so an element with the same id
        // elsewhere in the window is not clicked. A failed ASSERT here ends only this helper; the
        // calling test goes on.
        auto* bar = kit::testing::find(root, ui_kit::ElementId("notice-receipt"));
        ASSERT_NE(bar, nullptr);
        auto* button = kit::testing::find(bar, ui_kit::ElementId(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        kit::testing::run_pending();
    }

    // Empty until show makes a module for the store of the current case.
    std::optional<ModuleHandle> module;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    ui_kit::Subscription events;
    std::vector<MailModuleEvent> seen;
};

TEST_F(ReceiptNotice, SendAndDeclineAnswerTheShownMessageOnly) {
    struct Case {
        const char* button;
        bool server_takes_receipts;
        // Also tells whether the request is still open: the store must have the message answered
        // exactly when the notice goes away.
        bool notice_stays;
        // The flag expected in the ReceiptAnswered event, not whether a send was tried. In the
        // first case a send is tried and refused, the event says false, and the message stays
        // unanswered.
        bool sent;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"receipt-send",
         false,
         true,
         false,
         {"The server cannot send read receipts. The request stays open."}},
        {"receipt-send", true, false, true, {}},
        {"receipt-decline", true, false, false, {}},
        {"receipt-decline", false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << ", receipts " << c.server_takes_receipts);
        // The list outlives a pass of the loop, so events of the previous case must go before the
        // counts below can hold.
        seen.clear();
        auto source = std::make_shared<Receipts>(
            mail("a/inbox", Request::Plausible, c.server_takes_receipts));
        show(source);
        select(*module, "r");
        ASSERT_TRUE(shown("notice-receipt"));
        press(c.button);

        EXPECT_EQ(shown("notice-receipt"), c.notice_stays);
        EXPECT_EQ(source->message(cs::MessageId("r"))->receipt_answered, !c.notice_stays);
        // Only the decline button marks the message through set_receipt_answered; sending leaves
        // this log empty, whether it succeeds or not.
        EXPECT_EQ(source->answered.size(), std::string(c.button) == "receipt-decline" ? 1u : 0u);
        if (std::string(c.button) == "receipt-send") {
            // One attempt is wanted even from the server that refuses, and in Manual mode because
            // the user pressed the button.
            ASSERT_EQ(source->sent.size(), 1u);
            EXPECT_EQ(source->sent[0].mode, cs::ReceiptMode::Manual);
        } else {
            EXPECT_TRUE(source->sent.empty());
        }
        EXPECT_THAT(answers(seen), ElementsAre(ReceiptAnswered{cs::MessageId("r"), c.sent}));
        auto& notices = root->notifications();
        if (!c.notices.empty()) {
            // Must hold before the first id is read below; with no notification there would be no
            // element 0.
            ASSERT_EQ(notices.ids().size(), 1u);
            EXPECT_EQ(notices.find(notices.ids()[0])->kind, kit::NotificationKind::Warning);
        }
        // Compared for the cases without notices too, so an unexpected message to the user fails
        // them.
        EXPECT_EQ(module_fixture::take_notice_texts(notices), c.notices);

        // The other message still asks; the answered one does not again.
        select(*module, "s");
        EXPECT_TRUE(shown("notice-receipt"));
        // Going to "s" and back makes the pane judge "r" anew, so the notice must not return after
        // an answer and must still be there after a refused send.
        select(*module, "r");
        EXPECT_EQ(shown("notice-receipt"), c.notice_stays);
        // Closes this window before the next pass opens its own and overwrites the handle.
        TearDown();
    }
}

// The notice says where the receipt would go: the request's address, which need not be the
// sender's.
TEST_F(ReceiptNotice, TheNoticeNamesTheAddressTheReceiptGoesTo) {
    for (const Request request : {Request::Plausible, Request::ForeignAddress}) {
        const std::string address =
            request == Request::Plausible ? "carla@example.org" : "tracker@example.org";
        SCOPED_TRACE(address);
        // No display settings are passed, and the default ones leave the request to the notice.
        show(std::make_shared<Receipts>(mail("a/inbox", request)));
        select(*module, "r");
        ASSERT_TRUE(shown("notice-receipt"));
        // Looks for the address alone, so the wording around it may change without breaking the
        // test. In the ForeignAddress pass the sender's own address would not match.
        EXPECT_THAT(notice_text(), testing::HasSubstr(address));
        TearDown();
    }
}

} // namespace
