// The module's list of open compose sessions: which session a message brings back, and taking
// one out.

#include <gtest/gtest.h>
#include <ostrel_mail_ui/session_list.hpp>
#include <vector>

namespace {

namespace sessions = ostrel_mail_ui::sessions;
using ostrel_core::store::MessageId;
using sessions::SessionEntry;
using sessions::SessionKind;

// A response is found through the message it answers, so only `source` is set and `draft` keeps
// its default.
SessionEntry response(std::uint64_t key, const char* source) {
    SessionEntry e;
    e.key = key;
    e.kind = SessionKind::Response;
    e.source = MessageId(source);
    return e;
}

// The counterpart of response(): the session is found through the draft it was opened from, and
// `source` keeps its default.
SessionEntry opened_draft(std::uint64_t key, const char* draft) {
    SessionEntry e;
    e.key = key;
    e.kind = SessionKind::OpenedDraft;
    e.draft = MessageId(draft);
    return e;
}

SessionEntry new_message(std::uint64_t key) {
    SessionEntry e;
    e.key = key;
    return e;
}

// Keeps the order of the list, so one comparison checks both which entries are left and how they
// are arranged.
std::vector<std::uint64_t> keys(const std::vector<SessionEntry>& list) {
    std::vector<std::uint64_t> out;
    for (const SessionEntry& e : list)
        out.push_back(e.key);
    return out;
}

} // namespace

TEST(SessionList, AMessageBringsBackItsDraftBeforeAnyReplyAndTheEarliestReply) {
    // Keys equal positions here. For "m2" the reply with key 3 comes first in the list, yet the
    // draft with key 4 must be found, so taking the first match of either kind is not enough.
    const std::vector<SessionEntry> list = {new_message(0),        response(1, "m1"),
                                            response(2, "m1"),     response(3, "m2"),
                                            opened_draft(4, "m2"), opened_draft(5, "m3")};
    struct Case {
        const char* id;
        std::optional<std::uint64_t> key;
    };
    const Case cases[] = {
        {"m1", 1}, // two replies to one message: the one opened first
        {"m2", 4}, // an opened draft wins over an earlier reply with that id
        {"m3", 5}, {"m4", std::nullopt}, {"", std::nullopt}, // a new message answers nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(sessions::find_session(list, MessageId(c.id)), c.key) << c.id;
    EXPECT_EQ(sessions::find_session({}, MessageId("m1")), std::nullopt);
}

TEST(SessionList, RemovingTakesOutOneEntryAndKeepsTheOrder) {
    std::vector<SessionEntry> list = {new_message(0), response(1, "m1"), opened_draft(2, "d"),
                                      new_message(3)};
    // The list is changed in place and the entry handed back, so its draft and kind can still be
    // read after it has left the list.
    const auto removed = sessions::remove_session(list, 2);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->key, 2u);
    EXPECT_EQ(removed->draft, MessageId("d"));
    EXPECT_EQ(removed->kind, SessionKind::OpenedDraft);
    EXPECT_EQ(keys(list), (std::vector<std::uint64_t>{0, 1, 3}));

    // The list still has an entry at position 2, the one with key 3. Getting nothing back shows
    // that entries are looked up by key and not by position, and a failed removal leaves the list
    // as it was.
    EXPECT_EQ(sessions::remove_session(list, 2), std::nullopt);
    EXPECT_EQ(sessions::remove_session(list, 7), std::nullopt);
    EXPECT_EQ(keys(list), (std::vector<std::uint64_t>{0, 1, 3}));
    EXPECT_EQ(sessions::find_session(list, MessageId("d")), std::nullopt);
    // 0 is an ordinary key and not a mark for "none".
    sessions::remove_session(list, 0);
    EXPECT_EQ(keys(list), (std::vector<std::uint64_t>{1, 3}));
}
