#include <algorithm>
#include <gtest/gtest.h>
#include <ostrel_core/store.hpp>
#include <string>
#include <vector>

using namespace ostrel_core::store;

namespace {

Message msg(const char* id, std::int64_t s, std::int32_t ns = 0) {
    Message m;
    m.id = id;
    m.date = Instant{s, ns};
    return m;
}

} // namespace

TEST(SharedString, CopiesShareOneBuffer) {
    const Id a = "m1";
    const Id b = a;
    EXPECT_TRUE(a.same_buffer(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, std::string_view("m1"));
    EXPECT_EQ(a, "m1");
    EXPECT_EQ("m1", a);
    EXPECT_EQ(a, std::string("m1"));
    EXPECT_NE(a, "m2");
    EXPECT_LT(a, "m2");
    EXPECT_EQ(Id("m1"), Id(std::string("m1")));
    EXPECT_FALSE(Id("m1").same_buffer(Id("m1")));
    EXPECT_TRUE(Id().empty());
    EXPECT_EQ(Id(""), Id());
    EXPECT_EQ(Id().view(), "");
}

TEST(SharedString, OrdersByteWise) {
    EXPECT_LT(Id("m1"), Id("m10"));
    EXPECT_LT(Id("m10"), Id("m2"));
    EXPECT_LT(Id("z"), Id("\xc3\xa9")); // bytes compare unsigned
    EXPECT_EQ(std::hash<Id>{}(Id("x")), std::hash<std::string_view>{}("x"));
}

TEST(Records, CloneAndEquality) {
    Message m = msg("a", 5);
    m.from = Address{"a@b.c", "A"};
    m.categories = {"Rot"};
    const Message copy = m;
    EXPECT_EQ(copy, m);
    EXPECT_TRUE(copy.id.same_buffer(m.id));
    Message other = m;
    other.flagged = true;
    EXPECT_NE(other, m);
    Attachment att;
    att.inline_ = true;
    EXPECT_NE(att, Attachment{});
    Draft d;
    d.attachments.push_back({"f", "text/plain", 3, attachment_source::File{"/tmp/f"}});
    d.attachments.push_back({"g", "text/plain", 3, attachment_source::Existing{"m", "a1"}});
    EXPECT_EQ(Draft(d), d);
}

TEST(Records, ErrorNumbering) {
    EXPECT_EQ(MailSourceError(mail_error::UnknownMessage{"m"}).index(), 0u);
    EXPECT_EQ(MailSourceError(mail_error::MissingFolder{"a", FolderRole::Trash}).index(), 3u);
    EXPECT_EQ(MailSourceError(mail_error::NotSendable{send_problem::NoRecipient{}}).index(), 4u);
    EXPECT_EQ(MailSourceError(mail_error::Offline{}).index(), 5u);
    EXPECT_EQ(MailSourceError(mail_error::SenderNotAllowed{}).index(), 12u);
    const SendState failed = send_state::Failed{mail_error::Rejected{}};
    EXPECT_EQ(failed.index(), 1u);
    EXPECT_EQ(failed, SendState(send_state::Failed{mail_error::Rejected{}}));
    EXPECT_NE(failed, SendState(send_state::Failed{mail_error::Offline{}}));
    EXPECT_EQ(SendState(send_state::Scheduled{{10, 0}}).index(), 2u);
    EXPECT_EQ(static_cast<int>(FolderRole::Other), 7);
}

TEST(Instant, ComparesSecondsThenNanoseconds) {
    EXPECT_LT((Instant{1, 999'999'999}), (Instant{2, 0}));
    EXPECT_LT((Instant{1, 1}), (Instant{1, 2}));
    EXPECT_LT((Instant{-1, 0}), (Instant{0, 0}));
}

TEST(PreviewText, EmptyAndWhitespace) {
    EXPECT_EQ(preview_text(""), "");
    EXPECT_EQ(preview_text(" \t\n\u00a0\u3000"), "");
}

TEST(PreviewText, CollapsesWhitespace) {
    EXPECT_EQ(preview_text("a\n\n  b\tc"), "a b c");
    EXPECT_EQ(preview_text("  x\u2028\u2029y\u0085z  "), "x y z");
}

TEST(PreviewText, CutsAtCharacters) {
    std::string in;
    for (int i = 0; i < 141; ++i) {
        in += "\u00e9";
    }
    const std::string out = preview_text(in);
    EXPECT_EQ(out.size(), 280u);
    EXPECT_EQ(out, in.substr(0, 280));
}

TEST(CompareMessages, CanonicalOrder) {
    std::vector<Message> list{msg("m2", 10), msg("m1", 10), msg("m10", 10), msg("old", 9),
                              msg("new", 10, 1)};
    std::sort(list.begin(), list.end(), CanonicalOrder{});
    std::vector<std::string> ids;
    for (const auto& m : list) {
        ids.push_back(m.id.str());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "m1", "m10", "m2", "old"}));
    EXPECT_EQ(compare_messages(msg("a", 1), msg("a", 1)), std::strong_ordering::equal);
    EXPECT_EQ(compare_messages(msg("b", 1, 1), msg("a", 1, 0)), std::strong_ordering::less);
}
