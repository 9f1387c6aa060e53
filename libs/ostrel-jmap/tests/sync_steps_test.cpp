// The worker's steps and passes against the in-process mail server: incremental changes with
// their new-mail events, the account extras, the out-of-office change, server search,
// attachment downloads, body batches, and an operation that keeps timing out.

#include "../../ostrel-store/tests/store_test_util.hpp"
#include "support/fake_mail_server.hpp"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/sync/worker.hpp>

namespace {

namespace s = ostrel_jmap::sync;
namespace m = ostrel_jmap::model;
namespace api = ostrel_jmap::mail::api;
namespace client = ostrel_jmap::client;
using ostrel_core::SharedString;
using Value = ostrel_jmap::client::json::Value;
using ostrel_test::connection_to_a;
using ostrel_test::email_summary;
using testing::ElementsAre;

// A stored email with a text body and an attachment for each blob id.
Value with_body(Value email, const std::string& text,
                const std::vector<std::string>& attachment_blobs = {}) {
    email["bodyValues"] = Value{{"1", {{"value", text}}}};
    email["textBody"] = Value::array({Value{{"partId", "1"}, {"type", "text/plain"}}});
    email["htmlBody"] = Value::array();
    email["attachments"] = Value::array();
    for (const std::string& blob : attachment_blobs) {
        email["attachments"].push_back(Value{{"blobId", blob},
                                             {"type", "application/pdf"},
                                             {"name", "a.pdf"},
                                             {"size", 5},
                                             {"disposition", "attachment"}});
    }
    return email;
}

SharedString local(const std::string& server_id) {
    return SharedString("A/" + server_id);
}

// Time that moves only when a test moves it.
class ManualClock final : public s::WorkerClock {
public:
    std::chrono::steady_clock::time_point mono{};
    std::chrono::steady_clock::time_point now() override { return mono; }
    s::Instant utc_now() override {
        return s::Instant{
            1'000'000 +
                std::chrono::duration_cast<std::chrono::seconds>(mono.time_since_epoch()).count(),
            0};
    }
    bool wait(client::Handle&, std::chrono::nanoseconds timeout) override {
        mono += std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        return false;
    }
};

// A worker connected to the server's account "A". The events it broadcasts are kept.
struct Synced {
    ostrel_test::FakeMailServer server;
    std::shared_ptr<client::Handle> handle = std::make_shared<client::Handle>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    s::WorkerState w;
    std::vector<s::EngineEvent> events;

    Synced() {
        handle->add_event_listener([this](const s::EngineEvent& e) { events.push_back(e); });
        w.handle = handle;
        w.clock = clock;
        w.connect = [this]() -> api::MailResult<s::Connection> {
            return connection_to_a(server.client());
        };
    }
    Synced(const Synced&) = delete;

    // Runs steps until one finds nothing to do; every outcome must be a success.
    void until_idle() {
        for (int i = 0; i < 50; ++i) {
            s::StepOutcome o = s::run_step(w);
            ASSERT_FALSE(std::holds_alternative<api::MailError>(o))
                << std::get<api::MailError>(o).text;
            if (std::holds_alternative<s::step::Idle>(o)) {
                return;
            }
        }
        FAIL() << "the worker never ran out of work";
    }
    std::vector<std::size_t> event_kinds() const {
        std::vector<std::size_t> kinds;
        for (const s::EngineEvent& e : events) {
            kinds.push_back(e.index());
        }
        return kinds;
    }
    std::optional<m::Message> message(const std::string& server_id) const {
        return handle->read()->message(local(server_id));
    }
    std::vector<Value> calls_since(std::size_t n) const {
        const std::vector<Value> all = server.calls();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
    }
};

std::vector<std::string> names(const std::vector<Value>& calls) {
    std::vector<std::string> out;
    for (const Value& c : calls) {
        out.push_back(c[0].get<std::string>());
    }
    return out;
}

std::vector<std::string> subjects(const s::FolderGroup& group) {
    std::vector<std::string> out;
    for (const m::Message& x : group.messages) {
        out.push_back(x.subject);
    }
    return out;
}

} // namespace

TEST(SyncChanges, ServerChangesArriveWithNewMailGroupedByFolder) {
    Synced t;
    t.server.add_mailbox(Value{{"id", "MW"}, {"name", "Work"}});
    const std::string kept = t.server.add_email(email_summary("kept", "2026-01-01T10:00:00Z"));
    const std::string gone = t.server.add_email(email_summary("gone", "2026-01-01T11:00:00Z"));
    t.until_idle();
    ASSERT_TRUE(t.message(gone));
    t.events.clear();

    t.server.add_email(email_summary("inbox 1", "2026-02-01T10:00:00Z"));
    t.server.add_email(email_summary("work 1", "2026-02-01T11:00:00Z", "MW"));
    t.server.add_email(email_summary("inbox 2", "2026-02-01T12:00:00Z"));
    t.server.update_email(kept, Value{{"keywords/$flagged", true}});
    t.server.remove_email(gone);
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::run_step(t.w, true)));

    EXPECT_TRUE(t.message(kept)->flagged);
    EXPECT_FALSE(t.message(gone));
    EXPECT_EQ(t.handle->read()->folder_messages(local("MI")).size(), 3u);
    // One group per folder, in the order of each folder's first new message.
    std::vector<s::FolderGroup> groups;
    for (const s::EngineEvent& e : t.events) {
        if (const auto* n = std::get_if<s::engine_event::NewMail>(&e)) {
            groups.push_back(n->group);
        }
    }
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].folder.id, local("MI"));
    EXPECT_THAT(subjects(groups[0]), ElementsAre("inbox 1", "inbox 2"));
    EXPECT_EQ(groups[1].folder.id, local("MW"));
    EXPECT_EQ(groups[1].folder.name, "Work");
    EXPECT_THAT(subjects(groups[1]), ElementsAre("work 1"));
    EXPECT_EQ(t.event_kinds().front(), 1u); // MessagesChanged before the NewMail events

    // Before the initial load is done, changes never notify.
    t.events.clear();
    t.w.synced_once = false;
    t.server.add_email(email_summary("quiet", "2026-03-01T10:00:00Z"));
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::apply_changes(t.w)));
    EXPECT_THAT(t.event_kinds(), testing::Contains(1u));
    EXPECT_THAT(t.event_kinds(), testing::Not(testing::Contains(7u))); // no NewMail
    EXPECT_EQ(t.handle->read()->folder_messages(local("MI")).size(), 4u);
}

TEST(SyncChanges, FolderChangesAndLostStatesAreFetchedAfresh) {
    Synced t;
    t.server.add_email(email_summary("one", "2026-01-01T10:00:00Z"));
    t.until_idle();
    t.events.clear();

    t.server.add_mailbox(Value{{"id", "MX"}, {"name", "Extra"}});
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::apply_changes(t.w)));
    EXPECT_THAT(t.event_kinds(), ElementsAre(0u)); // FoldersChanged
    const std::vector<m::FolderEntry> folders = t.handle->read()->folders();
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(),
                            [](const m::FolderEntry& f) { return f.folder.id == local("MX"); }));

    // The server cannot tell what changed: the folders are listed anew, without an error.
    t.events.clear();
    t.server.method_errors["Email/changes"] = "cannotCalculateChanges";
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::apply_changes(t.w)));
    EXPECT_THAT(t.event_kinds(), ElementsAre(1u)); // MessagesChanged
    t.server.method_errors.clear();
    const std::size_t before = t.server.calls().size();
    t.until_idle();
    EXPECT_EQ(t.calls_since(before).at(0)[0], "Email/query");
    EXPECT_EQ(t.handle->read()->folder_messages(local("MI")).size(), 1u);

    // Any other failure of a part ends the pass with it.
    t.server.method_errors["Mailbox/changes"] = "serverFail";
    EXPECT_TRUE(std::holds_alternative<api::MailError>(s::apply_changes(t.w)));
}

TEST(SyncChanges, QueuedOperationsAreReplayedBeforeServerChangesApply) {
    Synced t;
    const std::string first = t.server.add_email(email_summary("first", "2026-01-01T10:00:00Z"));
    t.until_idle();
    ASSERT_TRUE(t.handle->change()->queue_set_flagged(local(first), true).has_value());
    const std::string later = t.server.add_email(email_summary("later", "2026-01-02T10:00:00Z"));

    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::apply_changes(t.w)));
    EXPECT_FALSE(t.message(later));
    // The next pass replays first, then the changes arrive.
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w, true)));
    EXPECT_TRUE(t.handle->read()->state().outbox.empty());
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::run_step(t.w, true)));
    EXPECT_TRUE(t.message(later));
    EXPECT_TRUE(t.message(first)->flagged);
}

TEST(SyncChanges, AtMostFiftyRequestsPerAccountAndPass) {
    Synced t;
    t.until_idle();
    t.server.max_changes = 1;
    for (int i = 0; i < 60; ++i) {
        t.server.add_email(email_summary("m" + std::to_string(i), "2026-01-01T10:00:00Z"));
    }
    std::size_t before = t.server.count("Email/changes");
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::apply_changes(t.w)));
    EXPECT_EQ(t.server.count("Email/changes") - before, 50u);
    EXPECT_EQ(t.handle->read()->folder_messages(local("MI")).size(), 50u);

    before = t.server.count("Email/changes");
    EXPECT_TRUE(std::holds_alternative<s::step::PassDone>(s::apply_changes(t.w)));
    EXPECT_EQ(t.server.count("Email/changes") - before, 10u);
    EXPECT_EQ(t.handle->read()->folder_messages(local("MI")).size(), 60u);
}

TEST(SyncExtras, LoadedOnceThenOnEverySeventyFifthCallAndAgainAfterAFailure) {
    Synced t;
    t.server.quota = Value{{"id", "q1"},        {"resourceType", "octets"}, {"used", 10},
                           {"hardLimit", 1000}, {"scope", "account"},       {"name", "mail"},
                           {"types", {"Mail"}}};
    t.server.vacation = Value{{"id", "singleton"}, {"isEnabled", false}};
    ASSERT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w))); // connects
    const std::vector<std::string> extras = {"Quota/get", "Identity/get", "VacationResponse/get"};

    std::size_t before = t.server.calls().size();
    s::refresh_account_extras(t.w);
    EXPECT_EQ(names(t.calls_since(before)), extras);
    EXPECT_EQ(t.handle->read()->quota(SharedString("A")), (s::Quota{10, 1000}));
    EXPECT_THAT(t.event_kinds(), testing::Contains(9u)); // ExtrasChanged

    before = t.server.calls().size();
    t.events.clear();
    for (int i = 0; i < 74; ++i) {
        s::refresh_account_extras(t.w);
    }
    EXPECT_TRUE(t.calls_since(before).empty());
    s::refresh_account_extras(t.w); // the 75th call
    EXPECT_EQ(names(t.calls_since(before)), extras);
    EXPECT_TRUE(t.events.empty()); // nothing changed

    // A failed quota request: the next call tries again.
    t.server.method_errors["Quota/get"] = "serverFail";
    for (int i = 0; i < 75; ++i) {
        s::refresh_account_extras(t.w);
    }
    EXPECT_FALSE(t.w.extras_loaded);
    t.server.method_errors.clear();
    t.server.quota.value()["used"] = 20;
    before = t.server.calls().size();
    s::refresh_account_extras(t.w);
    EXPECT_EQ(names(t.calls_since(before)), extras);
    EXPECT_TRUE(t.w.extras_loaded);
    EXPECT_EQ(t.handle->read()->quota(SharedString("A")), (s::Quota{20, 1000}));
}

TEST(SyncSteps, AnOutOfOfficeChangeIsSavedOrReportedAsRefused) {
    Synced t;
    t.server.vacation = Value{{"id", "singleton"}, {"isEnabled", false}, {"textBody", ""}};
    t.until_idle();
    s::VacationReply reply;
    reply.enabled = true;
    reply.subject = "Away";
    reply.text = "Back on Monday.";
    ASSERT_TRUE(t.handle->change()->set_vacation(SharedString("A"), reply).has_value());
    t.events.clear();

    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_EQ(t.server.methods().back(), "VacationResponse/set");
    EXPECT_TRUE((*t.server.vacation)["isEnabled"].get<bool>());
    EXPECT_EQ((*t.server.vacation)["textBody"], "Back on Monday.");
    EXPECT_FALSE(t.handle->read()->pending_vacation());
    EXPECT_THAT(t.event_kinds(), ElementsAre(9u)); // ExtrasChanged

    reply.text = "Gone fishing.";
    ASSERT_TRUE(t.handle->change()->set_vacation(SharedString("A"), reply).has_value());
    t.server.method_errors["VacationResponse/set"] = "forbidden";
    t.events.clear();
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[0],
              s::EngineEvent(s::engine_event::OperationFailed{m::mail_error::Rejected{}}));
    EXPECT_EQ(t.events[1], s::EngineEvent(s::engine_event::ExtrasChanged{}));
    EXPECT_EQ((*t.server.vacation)["textBody"], "Back on Monday.");
}

TEST(SyncSteps, AttachmentBytesComeFromTheCacheFileOrTheServer) {
    Synced t;
    t.server.blobs["B-pdf"] = "%PDF-";
    const std::string id = t.server.add_email(
        with_body(email_summary("files", "2026-01-01T10:00:00Z"), "see", {"B-pdf", "B-gone"}));
    const std::string other = t.server.add_email(email_summary("other", "2026-01-01T11:00:00Z"));
    t.until_idle();
    ASSERT_EQ(t.handle->change()->request_body(local(id), true), s::BodyRequest::Queued);
    ASSERT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    ASSERT_TRUE(t.handle->read()->body(local(id)));
    auto attachment = [&](const SharedString& message, std::string_view a) {
        return t.handle->change()->attachment_data(message, a);
    };

    // Downloaded from the server.
    EXPECT_TRUE(attachment(local(id), "B-pdf").queued);
    t.events.clear();
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_EQ(t.events,
              (std::vector<s::EngineEvent>{s::engine_event::AttachmentReady{"B-pdf", local(id)}}));
    const s::AttachmentData data = attachment(local(id), "B-pdf");
    ASSERT_TRUE(std::holds_alternative<s::attachment_state::Ready>(data.state));
    const auto& bytes = *std::get<s::attachment_state::Ready>(data.state).bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "%PDF-");

    // From the cache file when it holds them: no request.
    const std::size_t requests = t.server.transport->sent().size();
    t.w.cached_attachment = [](std::string_view, std::string_view a) {
        return a == "@raw-message" ? std::optional(ostrel_jmap::persist::Bytes(3)) : std::nullopt;
    };
    EXPECT_TRUE(attachment(local(id), "@raw-message").queued);
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_EQ(t.server.transport->sent().size(), requests);
    EXPECT_TRUE(std::holds_alternative<s::attachment_state::Ready>(
        attachment(local(id), "@raw-message").state));
    t.w.cached_attachment = nullptr;

    // Bytes the server cannot deliver fail the step; a message it no longer has is dropped
    // without a failure. Either way the request is gone.
    t.events.clear();
    EXPECT_TRUE(attachment(local(id), "B-gone").queued);
    EXPECT_TRUE(std::holds_alternative<api::MailError>(s::run_step(t.w)));
    t.server.remove_email(other);
    EXPECT_TRUE(attachment(local(other), "@raw-message").queued);
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_FALSE(t.handle->read()->next_attachment_download());
    EXPECT_THAT(t.event_kinds(), testing::Not(testing::Contains(3u))); // no AttachmentReady
}

TEST(SyncSteps, AnAttachedMessageIsNamedByItsSubjectAndAFailedParseFailsNothing) {
    Synced t;
    auto forwarding = [&](const std::string& subject, const std::string& blob) {
        Value email = with_body(email_summary(subject, "2026-01-01T10:00:00Z"), "below");
        email["attachments"].push_back(
            Value{{"blobId", blob}, {"type", "message/rfc822"}, {"size", 40}});
        return t.server.add_email(email);
    };
    t.server.messages_in_blobs["B-fwd"] = Value{{"subject", "Quarterly plan"}};
    t.server.blobs["B-junk"] = "not a message";
    const std::string forwarded = forwarding("fwd", "B-fwd");
    const std::string unparsable = forwarding("bounce", "B-junk");
    const std::string refused = forwarding("later", "B-fwd");
    t.until_idle();
    auto attached_name = [&](const std::string& id) {
        const std::optional<m::MessageBody> body = t.handle->read()->body(local(id));
        return body && body->attachments.size() == 1 ? body->attachments[0].name : "(none)";
    };

    for (const std::string& id : {forwarded, unparsable})
        ASSERT_EQ(t.handle->change()->request_body(local(id), false), s::BodyRequest::Queued);
    const std::size_t before = t.server.calls().size();
    t.until_idle();
    EXPECT_THAT(names(t.calls_since(before)), ElementsAre("Email/get", "Email/parse"));
    EXPECT_EQ(attached_name(forwarded), "Quarterly plan.eml");
    EXPECT_EQ(attached_name(unparsable), "");

    t.server.failing_methods.insert("Email/parse");
    ASSERT_EQ(t.handle->change()->request_body(local(refused), true), s::BodyRequest::Queued);
    t.until_idle();
    EXPECT_EQ(attached_name(refused), "");
}

TEST(SyncSteps, BodyBatchesFollowTheServersLimitAndACutBodyIsFetchedWhole) {
    Synced t;
    t.server.core_capability["maxObjectsInGet"] = 2;
    const std::string long_text(300'000, 'x');
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(t.server.add_email(
            with_body(email_summary("m" + std::to_string(i), "2026-01-01T10:00:00Z"),
                      i == 1 ? long_text : "short " + std::to_string(i))));
    }
    t.until_idle();
    for (const std::string& id : ids) {
        ASSERT_EQ(t.handle->change()->request_body(local(id), false), s::BodyRequest::Queued);
    }
    const std::size_t before = t.server.calls().size();
    t.until_idle();

    // Batches of the server's two, then the cut body alone and whole.
    std::vector<std::size_t> sizes;
    for (const Value& c : t.calls_since(before)) {
        ASSERT_EQ(c[0], "Email/get");
        sizes.push_back(c[1]["ids"].size());
    }
    EXPECT_THAT(sizes, ElementsAre(2u, 1u, 2u, 1u));
    EXPECT_TRUE(t.calls_since(before)[1][1].value("fetchAllBodyValues", false));
    const std::optional<m::MessageBody> whole = t.handle->read()->body(local(ids[1]));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->text.size(), long_text.size());
    EXPECT_FALSE(whole->truncated);
    for (const std::string& id : ids) {
        EXPECT_TRUE(t.handle->read()->body(local(id))) << id;
    }
}

TEST(SyncSteps, SearchResultsAreTakenOnlyWhileNothingIsQueued) {
    Synced t;
    t.server.add_email(email_summary("Budget 2026", "2026-01-01T10:00:00Z"));
    const std::string other = t.server.add_email(email_summary("Lunch", "2026-01-02T10:00:00Z"));
    t.until_idle();
    const s::SearchScope scope = ostrel_core::store::search_scope::Account{SharedString("A")};
    auto hits = [&](const std::string& text) {
        return t.handle->read()->search_hits(scope, text).size();
    };
    EXPECT_TRUE(t.handle->change()->set_search(scope, "budget"));
    t.events.clear();
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_EQ(t.server.calls().back()[0], "Email/get");
    EXPECT_EQ(hits("budget"), 1u);
    EXPECT_THAT(t.event_kinds(), ElementsAre(1u)); // MessagesChanged

    // An operation whose answer is lost stays queued and waits for its next turn, so the
    // search runs meanwhile; its results are dropped and it is asked for again.
    ASSERT_TRUE(t.handle->change()->queue_set_flagged(local(other), true).has_value());
    t.server.lose_answer_of = "Email/set";
    EXPECT_TRUE(std::holds_alternative<api::MailError>(s::run_step(t.w)));
    EXPECT_EQ(t.w.replay_failures, 1u);
    EXPECT_TRUE(t.handle->change()->set_search(scope, "lunch"));
    const std::size_t sets = t.server.count("Email/set");
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w, true)));
    EXPECT_EQ(t.server.count("Email/set"), sets); // not tried again before its time
    EXPECT_EQ(t.server.calls().back()[0], "Email/get");
    EXPECT_EQ(hits("lunch"), 0u);

    t.clock->mono += std::chrono::seconds(4); // the poll period
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_TRUE(t.handle->read()->state().outbox.empty());
    EXPECT_EQ(t.w.replay_failures, 0u);
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_EQ(hits("lunch"), 1u);
}

TEST(SyncSteps, AnUploadThatTimesOutDoesNotHoldUpTheRest) {
    Synced t;
    const std::string id =
        t.server.add_email(with_body(email_summary("read me", "2026-01-01T10:00:00Z"), "the text"));
    t.until_idle();
    const ostrel_store::test::TempDir temp;
    const std::filesystem::path& dir = temp.path;
    std::ofstream(dir / "big.bin") << std::string(5000, 'b');

    m::Draft d;
    d.account = SharedString("A");
    d.to = {m::Address{"carla@example.org", std::nullopt}};
    d.subject = "with file";
    d.text = "see attached";
    d.attachments = {m::DraftAttachment{"big.bin", "application/octet-stream", 5000,
                                        m::attachment_source::File{dir / "big.bin"}}};
    ASSERT_TRUE(t.handle->change()->queue_save_draft(d, m::Instant{1'000'000, 0}).has_value());

    // Each attempt is counted and puts off the next one: a poll period at first, then the
    // back-off of that many failures. Meanwhile the other work goes on.
    const std::vector<std::int64_t> put_off = {4, 4, 8, 16};
    t.server.time_out_uploads = static_cast<int>(put_off.size());
    for (std::uint32_t attempt = 1; attempt <= put_off.size(); ++attempt) {
        const s::StepOutcome o = s::run_step(t.w);
        ASSERT_TRUE(std::holds_alternative<api::MailError>(o));
        EXPECT_EQ(std::get<api::MailError>(o).kind, api::MailError::Kind::Offline);
        EXPECT_EQ(t.w.replay_failures, attempt);
        ASSERT_TRUE(t.w.replay_after);
        EXPECT_EQ(*t.w.replay_after - t.clock->mono, std::chrono::seconds(put_off[attempt - 1]));
        if (attempt == 1) {
            ASSERT_EQ(t.handle->change()->request_body(local(id), true), s::BodyRequest::Queued);
            EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
            EXPECT_TRUE(t.handle->read()->body(local(id)));
            // A due pass neither tries it again nor asks for changes it could not apply.
            const std::size_t requests = t.server.transport->sent().size();
            EXPECT_TRUE(std::holds_alternative<s::step::Idle>(s::run_step(t.w, true)));
            EXPECT_EQ(t.server.transport->sent().size(), requests);
        }
        t.clock->mono = *t.w.replay_after;
    }
    EXPECT_EQ(t.server.uploaded_bodies().size(), put_off.size()); // one upload per attempt
    EXPECT_EQ(t.handle->read()->state().outbox.size(), 1u);

    // Its time has come again, and it goes through.
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_TRUE(t.handle->read()->state().outbox.empty());
    EXPECT_EQ(t.w.replay_failures, 0u);
    EXPECT_FALSE(t.w.replay_after);
    EXPECT_EQ(t.server.uploads, 1);
    ASSERT_EQ(t.server.in_mailbox("MD").size(), 1u);
    EXPECT_EQ(t.server.in_mailbox("MD")[0]["subject"], "with file");
}

TEST(SyncSteps, ADraftFromTheServerKeepsItsInlineImagesWhenSavedAgain) {
    Synced t;
    Value stored =
        with_body(email_summary("plan", "2026-01-01T10:00:00Z", "MD"), "plan", {"B-pdf"});
    stored["keywords"] = Value{{"$draft", true}};
    stored["bodyValues"]["2"] = Value{{"value", R"(<p>plan <img src="cid:logo@x"></p>)"}};
    stored["htmlBody"] = Value::array({Value{{"partId", "2"}, {"type", "text/html"}}});
    stored["attachments"].push_back(Value{{"blobId", "B-logo"},
                                          {"type", "image/png"},
                                          {"name", "logo.png"},
                                          {"size", 4},
                                          {"disposition", "inline"},
                                          {"cid", "<logo@x>"}});
    const std::string id = t.server.add_email(stored);
    t.until_idle();
    ASSERT_EQ(t.handle->change()->request_body(local(id), true), s::BodyRequest::Queued);
    ASSERT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));

    std::optional<m::Draft> draft = t.handle->read()->draft_of(local(id));
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->attachments.size(), 2u);
    EXPECT_EQ(draft->attachments[0].content_id, std::nullopt);
    EXPECT_EQ(draft->attachments[1].content_id, std::optional<std::string>("logo@x"));

    draft->subject = "plan, again";
    draft->draft = local(id);
    ASSERT_TRUE(t.handle->change()->queue_save_draft(*draft, m::Instant{1'000'000, 0}));
    ASSERT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w)));
    EXPECT_TRUE(t.handle->read()->state().outbox.empty());
    EXPECT_EQ(t.server.uploads, 0); // both blobs stay where they are

    const std::vector<Value> drafts = t.server.in_mailbox("MD");
    ASSERT_EQ(drafts.size(), 1u); // the saved version replaced the old one
    const Value& structure = drafts[0]["bodyStructure"];
    ASSERT_EQ(structure["type"], "multipart/mixed");
    const Value& related = structure["subParts"][0]["subParts"][1];
    ASSERT_EQ(related["type"], "multipart/related");
    EXPECT_EQ(related["subParts"][1], (Value{{"type", "image/png"},
                                             {"blobId", "B-logo"},
                                             {"name", "logo.png"},
                                             {"disposition", "inline"},
                                             {"cid", "logo@x"}}));
    EXPECT_EQ(structure["subParts"][1]["blobId"], "B-pdf");
    EXPECT_EQ(structure["subParts"][1]["disposition"], "attachment");
}

TEST(SyncSteps, EachLookDoesTheMostUrgentWorkFirst) {
    Synced t;
    t.server.vacation = Value{{"id", "singleton"}, {"isEnabled", false}};
    t.server.blobs["B-pdf"] = "%PDF-";
    const std::string files = t.server.add_email(
        with_body(email_summary("files", "2026-01-01T10:00:00Z"), "see", {"B-pdf"}));
    const std::string opened =
        t.server.add_email(with_body(email_summary("opened", "2026-01-02T10:00:00Z"), "open me"));
    const std::string later =
        t.server.add_email(with_body(email_summary("later", "2026-01-03T10:00:00Z"), "later"));
    t.until_idle();
    ASSERT_EQ(t.handle->change()->request_body(local(files), true), s::BodyRequest::Queued);
    t.until_idle();

    {
        auto engine = t.handle->change();
        ASSERT_EQ(engine->request_body(local(later), false), s::BodyRequest::Queued);
        EXPECT_TRUE(engine->set_search(ostrel_core::store::search_scope::Account{SharedString("A")},
                                       "later"));
        EXPECT_TRUE(engine->attachment_data(local(files), "B-pdf").queued);
        ASSERT_EQ(engine->request_body(local(opened), true), s::BodyRequest::Queued);
        s::VacationReply away;
        away.enabled = true;
        ASSERT_TRUE(engine->set_vacation(SharedString("A"), away).has_value());
        ASSERT_TRUE(engine->queue_set_flagged(local(files), true).has_value());
    }
    // What each step asked the server first: a method, or a download.
    std::vector<std::string> asked;
    for (int i = 0; i < 6; ++i) {
        const std::size_t before = t.server.transport->sent().size();
        ASSERT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(t.w))) << i;
        const auto request = t.server.transport->sent().at(before);
        if (request.url.starts_with(ostrel_test::FakeMailServer::kDownload)) {
            asked.push_back("download");
            continue;
        }
        ASSERT_EQ(request.url, ostrel_test::FakeMailServer::kApi) << request.body;
        const Value call = Value::parse(request.body)["methodCalls"][0];
        asked.push_back(call[0].get<std::string>() +
                        (call[1].contains("fetchAllBodyValues") ? " whole" : ""));
    }
    EXPECT_THAT(asked, ElementsAre("Email/set", "VacationResponse/set", "Email/get whole",
                                   "download", "Email/get", "Email/query"));
}

// Switched on, the trace writes one line per prefetch request and a closing one when the plan is
// empty; switched off, nothing.
TEST(SyncSteps, ThePrefetchTraceWritesItsLinesOnlyWhenSwitchedOn) {
    for (const bool traced : {false, true}) {
        Synced t;
        t.server.core_capability["maxObjectsInGet"] = 2;
        for (int i = 0; i < 3; ++i) {
            // A line break in a subject cannot start a line of its own.
            t.server.add_email(with_body(email_summary("Gru\nss", "2026-01-01T10:00:00Z"), "text"));
        }
        t.w.persisting = [] { return true; };
        if (traced) {
            // 2.5 s before the clock's first instant.
            t.w.prefetch_trace = s::PrefetchTrace{std::chrono::system_clock::time_point(
                std::chrono::seconds(1'000'000) - std::chrono::milliseconds(2500))};
        }
        testing::internal::CaptureStderr();
        t.until_idle();
        const std::string written = testing::internal::GetCapturedStderr();
        if (!traced) {
            EXPECT_EQ(written, "");
            continue;
        }
        EXPECT_EQ(written, "vorabladen: Anfrage 1 mit 2 Inhalten (Gru\\x0ass), Auswahl 0 µs, "
                           "Anfrage 0 ms, 2.5 s seit Start\n"
                           "vorabladen: Anfrage 2 mit 1 Inhalten (Gru\\x0ass), Auswahl 0 µs, "
                           "Anfrage "
                           "0 ms, 2.5 s seit Start\n"
                           "vorabladen: fertig nach 2 Anfragen, 2.5 s\n");
        EXPECT_FALSE(t.w.prefetch_trace); // switched off with the closing line
    }
}
