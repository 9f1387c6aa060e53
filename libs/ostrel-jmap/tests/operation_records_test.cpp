// Operations, send states, problems, receipts.

#include "model_samples.hpp"

#include <gtest/gtest.h>

namespace m = ostrel_jmap::model;
namespace op = ostrel_jmap::model::message_op;
namespace fop = ostrel_jmap::model::folder_op;
namespace err = ostrel_jmap::model::mail_error;
using samples::keys;
using samples::parse;

namespace {

std::vector<m::Problem> all_problems() {
    return {err::UnknownMessage{"acc/e1"},
            err::UnknownFolder{"acc/mb1"},
            err::UnknownAccount{"acc"},
            err::MissingFolder{"acc", m::FolderRole::Sent},
            err::NotSendable{m::send_problem::NoRecipient{}},
            err::NotSendable{m::send_problem::InvalidRecipients{
                {m::Address{"x", "X"}, m::Address{"y@", std::nullopt}}}},
            err::NotSendable{m::send_problem::TooLarge{10485760}},
            err::Offline{},
            err::Rejected{},
            err::Unsupported{},
            err::InvalidFolderName{},
            err::FolderExists{},
            err::ProtectedFolder{"acc/mb1"},
            err::InvalidMove{},
            err::SenderNotAllowed{}};
}

std::vector<m::FolderOp> all_folder_ops() {
    return {fop::Create{"acc/~o1", m::Id("acc/mb1"), "Neu"},
            fop::Create{"acc/~o2", std::nullopt, "Oben"},
            fop::Rename{"acc/mb2", "Umbenannt"},
            fop::Move{"acc/mb2", m::Id("acc/mb3")},
            fop::Move{"acc/mb2", std::nullopt},
            fop::Delete{{"acc/mb2", "acc/mb4"}, m::Id("acc/trash")},
            fop::Delete{{}, std::nullopt},
            fop::MarkRead{"acc/mb1"},
            fop::Empty{"acc/trash"}};
}

std::vector<m::MessageOp> all_message_ops() {
    const m::Instant now{1718810565, 42};
    std::vector<m::MessageOp> ops = {
        op::SetUnread{"acc/e1", true},
        op::SetFlagged{"acc/e1", false},
        op::SetCategories{"acc/e1", {"Rot", "Grün"}, {"Blau"}},
        op::SetReceiptAnswered{"acc/e1"},
        op::SendReceipt{"acc/e1", m::ReceiptMode::Automatic, {"Gelesen: x", "Ihre Nachricht"}},
        op::CancelScheduled{"acc/e2", "acc/drafts", now},
        op::Move{"acc/e1", "acc/inbox", "acc/archive"},
        op::Delete{"acc/e1"},
        op::SaveDraft{"acc/~3", samples::draft(), m::Id("acc/e7"), "acc/drafts", now},
        op::SaveDraft{"acc/~4", m::Draft{}, std::nullopt, "acc/drafts", {0, 0}},
        op::Copy{"acc/e1/~5", "acc/e1", "acc/mb2"},
        op::Send{"acc/~6", samples::draft(), std::nullopt, "acc/drafts", "acc/sent", now},
    };
    for (const auto& f : all_folder_ops()) {
        ops.push_back(op::Folder{f});
    }
    return ops;
}

template <class T> void expect_round_trip(const T& value) {
    const m::Json j = m::to_json_map(value);
    EXPECT_EQ(m::from_json_map<T>(j), value) << j.dump();
    EXPECT_EQ(m::from_json_text<T>(m::to_json_text(value)), value) << j.dump();
    const auto names = keys(j);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "art") << j.dump();
}

std::optional<m::MessageOp> read_op(std::string_view text) {
    return m::from_json_map<m::MessageOp>(parse(text));
}

} // namespace

TEST(OperationRoundTrip, EveryProblemReadsBackWithArtLast) {
    for (const auto& p : all_problems()) {
        expect_round_trip(p);
    }
}

TEST(OperationRoundTrip, EverySendStateReadsBack) {
    expect_round_trip(m::SendState(m::send_state::Sending{}));
    expect_round_trip(m::SendState(m::send_state::Scheduled{{1718810565, 5}}));
    for (const auto& p : all_problems()) {
        expect_round_trip(m::SendState(m::send_state::Failed{p}));
    }
}

TEST(OperationRoundTrip, EveryRecipientProblemReadsBack) {
    expect_round_trip(m::RecipientProblem(m::send_problem::NoRecipient{}));
    expect_round_trip(m::RecipientProblem(m::send_problem::InvalidRecipients{}));
    expect_round_trip(m::RecipientProblem(m::send_problem::TooLarge{18446744073709551615ull}));
}

TEST(OperationRoundTrip, EveryFolderAndMessageOperationReadsBack) {
    for (const auto& f : all_folder_ops()) {
        expect_round_trip(f);
    }
    for (const auto& o : all_message_ops()) {
        expect_round_trip(o);
    }
}

TEST(OperationRoundTrip, ReceiptText) {
    const m::ReceiptText t{"S", "B"};
    EXPECT_EQ(m::from_json_map<m::ReceiptText>(m::to_json_map(t)), t);
    EXPECT_EQ(keys(m::to_json_map(t)), (std::vector<std::string>{"subject", "body"}));
    EXPECT_FALSE(m::from_json_map<m::ReceiptText>(parse(R"({"subject": "S"})")));
    EXPECT_FALSE(m::from_json_map<m::ReceiptText>(parse(R"({"subject": "S", "body": 1})")));
}

TEST(WrittenForm, FieldsInOrderThenArt) {
    using V = std::vector<std::string>;
    auto k = [](const auto& v) { return keys(m::to_json_map(v)); };
    EXPECT_EQ(k(m::Problem(err::MissingFolder{"acc", m::FolderRole::Trash})),
              (V{"account", "role", "art"}));
    EXPECT_EQ(k(m::Problem(err::Offline{})), (V{"art"}));
    EXPECT_EQ(k(m::Problem(err::NotSendable{})), (V{"problem", "art"}));
    EXPECT_EQ(k(m::SendState(m::send_state::Failed{})), (V{"error", "art"}));
    EXPECT_EQ(k(m::SendState(m::send_state::Scheduled{})), (V{"at", "art"}));
    EXPECT_EQ(k(m::FolderOp(fop::Create{})), (V{"folder", "parent", "name", "art"}));
    EXPECT_EQ(k(m::FolderOp(fop::Rename{})), (V{"folder", "name", "art"}));
    EXPECT_EQ(k(m::FolderOp(fop::Move{})), (V{"folder", "parent", "art"}));
    EXPECT_EQ(k(m::FolderOp(fop::Delete{})), (V{"folders", "trash", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::SetCategories{})), (V{"message", "add", "remove", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::SendReceipt{})), (V{"message", "sending", "text", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::CancelScheduled{})), (V{"message", "drafts", "at", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::Move{})), (V{"message", "from", "to", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::SaveDraft{})),
              (V{"message", "draft", "replaces", "drafts", "now", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::Copy{})), (V{"message", "source", "target", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::Folder{})), (V{"write", "art"}));
    EXPECT_EQ(k(m::MessageOp(op::Send{})),
              (V{"message", "draft", "replaces", "drafts", "sent", "now", "art"}));
    EXPECT_EQ(m::to_json_text(m::Problem(err::MissingFolder{"acc", m::FolderRole::Trash})),
              R"({"account":"acc","role":{"art":"Trash"},"art":"MissingFolder"})");
    EXPECT_EQ(m::to_json_text(m::MessageOp(op::SetUnread{"acc/e1", true})),
              R"({"message":"acc/e1","unread":true,"art":"SetUnread"})");
}

TEST(VariantOrder, StoredNumbering) {
    EXPECT_EQ(m::MessageOp(op::CancelScheduled{}).index(), 5u);
    EXPECT_EQ(m::MessageOp(op::SaveDraft{}).index(), 8u);
    EXPECT_EQ(m::MessageOp(op::Send{}).index(), 11u);
    EXPECT_EQ(m::message_op_name(op::Folder{}), "Folder");
    EXPECT_EQ(m::problem_name(err::SenderNotAllowed{}), "SenderNotAllowed");
}

// ---- edge cases ----

TEST(ProblemReader, EdgeCases) {
    EXPECT_EQ(m::from_json_map<m::Problem>(parse(R"({"art": "Offline", "extra": 1})")),
              m::Problem(err::Offline{}));
    EXPECT_FALSE(
        m::from_json_map<m::Problem>(parse(R"({"account": "a", "art": "MissingFolder"})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(
        parse(R"({"account": "a", "role": {"art": "trash"}, "art": "MissingFolder"})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(parse(R"({"art": "offline"})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(parse(R"({"art": 5})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(parse(R"({})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(parse(R"({"art": "UnknownMessage"})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(parse(R"({"message": 1, "art": "UnknownMessage"})")));
    EXPECT_FALSE(m::from_json_map<m::Problem>(parse(R"({"art": "NotSendable"})")));
    EXPECT_FALSE(
        m::from_json_map<m::Problem>(parse(R"({"problem": "NoRecipient", "art": "NotSendable"})")));
}

TEST(SendStateReader, EdgeCases) {
    EXPECT_FALSE(
        m::from_json_map<m::SendState>(parse(R"({"error": {"art": "Kaputt"}, "art": "Failed"})")));
    EXPECT_FALSE(m::from_json_map<m::SendState>(parse(R"({"error": null, "art": "Failed"})")));
    EXPECT_FALSE(m::from_json_map<m::SendState>(parse(R"({"art": "Scheduled"})")));
    EXPECT_FALSE(m::from_json_map<m::SendState>(parse(R"({"at": "bald", "art": "Scheduled"})")));
    EXPECT_EQ(m::from_json_map<m::SendState>(
                  parse(R"({"at": "2024-06-19T17:22:45+02:00", "art": "Scheduled"})")),
              m::SendState(m::send_state::Scheduled{{1718810565, 0}}));
    EXPECT_FALSE(m::from_json_text<m::SendState>(R"("Sending")"));
    EXPECT_EQ(m::from_json_text<m::SendState>(R"({"art":"Sending"})"),
              m::SendState(m::send_state::Sending{}));
}

TEST(RecipientProblemReader, EdgeCases) {
    EXPECT_EQ(m::from_json_map<m::RecipientProblem>(parse(R"({"art": "InvalidRecipients"})")),
              m::RecipientProblem(m::send_problem::InvalidRecipients{}));
    EXPECT_FALSE(
        m::from_json_map<m::RecipientProblem>(parse(R"({"limit": -1, "art": "TooLarge"})")));
    EXPECT_FALSE(
        m::from_json_map<m::RecipientProblem>(parse(R"({"limit": 1.5, "art": "TooLarge"})")));
    EXPECT_FALSE(m::from_json_map<m::RecipientProblem>(parse(R"({"art": "TooLarge"})")));
    EXPECT_FALSE(m::from_json_map<m::RecipientProblem>(
        parse(R"({"addresses": [{"name": "x"}], "art": "InvalidRecipients"})")));
}

TEST(FolderOpReader, EdgeCases) {
    EXPECT_EQ(m::from_json_map<m::FolderOp>(parse(R"({"art": "Delete"})")),
              m::FolderOp(fop::Delete{}));
    EXPECT_EQ(m::from_json_map<m::FolderOp>(
                  parse(R"({"folder": "a/~o1", "parent": null, "name": "N", "art": "Create"})")),
              m::FolderOp(fop::Create{"a/~o1", std::nullopt, "N"}));
    EXPECT_FALSE(m::from_json_map<m::FolderOp>(parse(R"({"folder": "a/1", "art": "Rename"})")));
    EXPECT_FALSE(
        m::from_json_map<m::FolderOp>(parse(R"({"folder": "a/1", "parent": 5, "art": "Move"})")));
    EXPECT_FALSE(m::from_json_map<m::FolderOp>(parse(R"({"folders": ["a", 1], "art": "Delete"})")));
    EXPECT_FALSE(
        m::from_json_map<m::FolderOp>(parse(R"({"folders": [], "trash": 1, "art": "Delete"})")));
    EXPECT_FALSE(m::from_json_map<m::FolderOp>(parse(R"({"art": "MarkRead"})")));
    EXPECT_FALSE(m::from_json_map<m::FolderOp>(parse(R"({"folder": 3, "art": "Empty"})")));
}

TEST(MessageOpReader, SetUnread) {
    EXPECT_EQ(read_op(R"({"message": "a/1", "art": "SetUnread"})"),
              m::MessageOp(op::SetUnread{"a/1", false}));
    EXPECT_FALSE(read_op(R"({"message": "a/1", "unread": "yes", "art": "SetUnread"})"));
    EXPECT_FALSE(read_op(R"({"unread": true, "art": "SetUnread"})"));
    EXPECT_FALSE(read_op(R"({"message": 7, "unread": true, "art": "SetUnread"})"));
}

TEST(MessageOpReader, SetCategories) {
    EXPECT_EQ(read_op(R"({"message": "a/1", "art": "SetCategories"})"),
              m::MessageOp(op::SetCategories{"a/1", {}, {}}));
    EXPECT_FALSE(read_op(R"({"message": "a/1", "add": ["x", 2], "art": "SetCategories"})"));
}

TEST(MessageOpReader, SendReceipt) {
    EXPECT_EQ(read_op(R"({"message": "a/1", "sending": {"art": "Manual"}, "art": "SendReceipt"})"),
              m::MessageOp(op::SendReceipt{"a/1", m::ReceiptMode::Manual, {}}));
    EXPECT_FALSE(read_op(R"({"message": "a/1", "art": "SendReceipt"})"));
    EXPECT_FALSE(
        read_op(R"({"message": "a/1", "sending": {"art": "manual"}, "art": "SendReceipt"})"));
    EXPECT_FALSE(read_op(R"({"message": "a/1", "sending": "Manual", "art": "SendReceipt"})"));
    EXPECT_FALSE(read_op(
        R"({"message": "a/1", "sending": {"art": "Manual"}, "text": {"subject": "s"}, "art": "SendReceipt"})"));
}

TEST(MessageOpReader, SaveDraftAndSend) {
    m::Json j = m::to_json_map(m::MessageOp(
        op::SaveDraft{"a/~1", samples::draft(), m::Id("a/7"), "a/drafts", {1718810565, 0}}));
    j["replaces"] = nullptr;
    const auto no_replaces = m::from_json_map<m::MessageOp>(j);
    ASSERT_TRUE(no_replaces);
    EXPECT_EQ(std::get<op::SaveDraft>(*no_replaces).replaces, std::nullopt);
    m::Json bad = j;
    bad["replaces"] = 3;
    EXPECT_FALSE(m::from_json_map<m::MessageOp>(bad));
    bad = j;
    bad.erase("now");
    EXPECT_FALSE(m::from_json_map<m::MessageOp>(bad));
    bad = j;
    bad["now"] = "tomorrow";
    EXPECT_FALSE(m::from_json_map<m::MessageOp>(bad));
    bad = j;
    bad["draft"].erase("relation");
    EXPECT_FALSE(m::from_json_map<m::MessageOp>(bad));
    bad = j;
    bad.erase("drafts");
    EXPECT_FALSE(m::from_json_map<m::MessageOp>(bad));

    m::Json send = m::to_json_map(m::MessageOp(
        op::Send{"a/~1", samples::draft(), std::nullopt, "a/drafts", "a/sent", {1, 0}}));
    send.erase("sent");
    EXPECT_FALSE(m::from_json_map<m::MessageOp>(send));
}

TEST(MessageOpReader, CancelScheduledAndFolder) {
    EXPECT_FALSE(read_op(R"({"message": "a/1", "drafts": "a/d", "art": "CancelScheduled"})"));
    EXPECT_FALSE(
        read_op(R"({"message": "a/1", "drafts": "a/d", "at": "x", "art": "CancelScheduled"})"));
    EXPECT_FALSE(read_op(R"({"art": "Folder"})"));
    EXPECT_FALSE(read_op(R"({"write": {"art": "Explode"}, "art": "Folder"})"));
    EXPECT_EQ(read_op(R"({"write": {"folder": "a/1", "art": "MarkRead"}, "art": "Folder"})"),
              m::MessageOp(op::Folder{fop::MarkRead{"a/1"}}));
    EXPECT_FALSE(read_op(R"({"message": "a/1", "art": "Unknown"})"));
    EXPECT_FALSE(read_op(R"({"message": "a/1"})"));
}
