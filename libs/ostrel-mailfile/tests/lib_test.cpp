/*
 * Checks the library from the file name to the opened store, mostly with messages built in memory
 * and otherwise with .eml fixtures. Text goes through read_text, which gives either a file with a
 * list of records or a typed error. Record 0 is the file's own message, and nested messages follow
 * with their parent's index. The same record ids must then work in the store, and the same indexes
 * in write_eml. The smaller tests pin the limits and text rules that reading relies on.
 */
#include "test_util.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_mailfile/lib.hpp>
#include <string>

namespace ostrel_mailfile {
namespace {

using namespace ostrel_mailfile::testing;
namespace store = ostrel_core::store;

TEST(MessageFileNameTest, Table) {
    // Case does not matter, but the extension must be the very end of the name: "a.eml.txt" and
    // "x.eml " with its trailing space are refused. A bare ".msg" counts, while "eml" without the
    // dot does not.
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"Mail.EML", true},   {".msg", true}, {"NACHRICHT.MsG", true}, {"a.emlx", false},
        {"a.eml.txt", false}, {"eml", false}, {"a.ml", false},         {"x.eml ", false},
        {"a.b.msg", true},    {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_message_file_name(c.name), c.expected) << c.name;
    }
}

TEST(ReadMessageFileTest, SizeLimits) {
    EXPECT_EQ(read_text("").error(), ReadError(read_error::Empty{}));
    const ReadLimits limits;
    // Exactly the limit is read; one byte more is refused, shown as 151 MB against 150 MB.
    std::string big = "Subject: big\r\n\r\n";
    // resize counts the header lines too, so the whole file, not just its body, is exactly at the
    // limit.
    big.resize(limits.max_file, 'a');
    const auto accepted = read_text(big);
    ASSERT_TRUE(accepted);
    // An accepted file can still have its body cut, so the body has a lower limit than the file.
    EXPECT_TRUE(accepted->records[0].body.truncated);
    big.push_back('a');
    const auto refused = read_text(big);
    ASSERT_FALSE(refused);
    const auto* too_large = std::get_if<read_error::TooLarge>(&refused.error());
    ASSERT_NE(too_large, nullptr);
    // 150 * 1024 * 1024 is 157,286,400. The one byte above it is rounded up to 151, so the message
    // never shows a size equal to the limit it broke.
    EXPECT_EQ(too_large->size, 157'286'401U);
    EXPECT_EQ(too_large->limit, 157'286'400U);
    EXPECT_EQ(too_large->size_mib(), 151U);
    EXPECT_EQ(too_large->limit_mib(), 150U);
}

TEST(ReadMessageFileTest, ContentDecidesTheReader) {
    // Seven bytes of the signature are too short for it and read as .eml.
    EXPECT_EQ(read_text("\xD0\xCF\x11\xE0\xA1\xB1\x1A").error(),
              ReadError(read_error::NotAMessage{}));
    const auto eml = read_text("Subject: x\r\n\r\nbody");
    ASSERT_TRUE(eml);
    EXPECT_FALSE(eml->is_msg);
}

TEST(ReadContextTest, NewRecordsAndBudget) {
    ReadLimits limits;
    limits.max_total = 10;
    ReadContext context(limits);
    // new_record returns the index of the record it adds. The id is built from that index, and the
    // parent is the index passed in, or none for the outermost message.
    EXPECT_EQ(context.new_record(std::nullopt), 0U);
    EXPECT_EQ(context.new_record(0), 1U);
    const FileRecord& r = context.records[1];
    EXPECT_EQ(r.parent, 0U);
    EXPECT_EQ(r.message.id, "file1");
    EXPECT_EQ(r.message.folder, "file-folder");
    EXPECT_EQ(r.message.from, (Address{"", std::nullopt}));
    EXPECT_EQ(r.message.importance, store::Importance::Normal);
    EXPECT_EQ(r.message.date, store::Instant{});
    EXPECT_EQ(r.body, store::MessageBody{});
    // Reaching the limit of 10 exactly is still allowed; the next single byte is not.
    EXPECT_TRUE(context.charge(10));
    EXPECT_FALSE(context.charge(1));
    EXPECT_FALSE(context.charge(UINT64_MAX)); // saturates instead of wrapping
    // A refused charge still counts: the total stays at the maximum afterwards.
    EXPECT_EQ(context.total(), UINT64_MAX);
}

TEST(PreviewTest, Rules) {
    EXPECT_EQ(preview_text("  a\n\n b\tc "), "a b c");
    std::string umlauts;
    for (int i = 0; i < 200; ++i) {
        umlauts += "\xC3\xA4";
    }
    // The input is 200 characters of two bytes each. The 280 bytes kept are 140 whole characters.
    EXPECT_EQ(preview_text(umlauts).size(), 280U);
    // Without a name the address takes the name's place, and the second field holds an empty
    // string, which differs from the nullopt of a new record.
    EXPECT_EQ(named_address("", "a@b"), (Address{"a@b", std::string()}));
}

TEST(CutTextTest, NeverSplitsACharacter) {
    std::string s = "a\xC3\xA4";
    // Byte 2 falls inside the two-byte character, so the cut moves back to byte 1. The result
    // tells whether anything was removed.
    EXPECT_TRUE(cut_text(s, 2));
    EXPECT_EQ(s, "a");
    s = "a\xC3\xA4";
    EXPECT_FALSE(cut_text(s, 3));
    EXPECT_EQ(s, "a\xC3\xA4");
}

TEST(OpenInStoreTest, TwoNestedMessages) {
    const auto file = read_text(read_fixture("eml/two_nested.eml"));
    ASSERT_TRUE(file);
    const auto s = open_in_store(*file, "Datei");
    const auto accounts = s->accounts();
    ASSERT_EQ(accounts.size(), 1U);
    EXPECT_EQ(accounts[0].id, "file");
    EXPECT_EQ(accounts[0].name, "Datei");
    const auto folders = s->folders(store::AccountId("file"));
    ASSERT_EQ(folders.size(), 1U);
    EXPECT_EQ(folders[0].id, "file-folder");
    EXPECT_EQ(folders[0].role, store::FolderRole::Inbox);
    std::vector<std::string> ids;
    for (const auto& m : s->folder_messages(store::FolderId("file-folder"))) {
        ids.push_back(m.id.str());
    }
    // Sorted because the order of the folder's messages is not what this test checks.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"file0", "file1", "file2"}));
    for (const FileRecord& r : file->records) {
        // Bodies and attachments are looked up by the ids the reader gave, so the store must keep
        // those ids unchanged.
        EXPECT_EQ(s->body(r.message.id), r.body);
        for (const auto& [id, bytes] : r.attachment_data) {
            const auto data = s->attachment_data(r.message.id, id);
            const auto* ready = std::get_if<store::attachment_data::Ready>(&data);
            ASSERT_NE(ready, nullptr) << r.message.id.str() << " " << id;
            EXPECT_EQ(ready->bytes, bytes); // shared, not copied
        }
    }
    // The second nested message belongs to the outer one, not to the nested message before it.
    EXPECT_EQ(file->records[2].parent, 0U);
    EXPECT_EQ(file->records[1].body.attachments.size(), 1U);
    EXPECT_EQ(data_of(file->records[2], "a0"), "Daten 2");
}

TEST(WriteEmlTest, RecordZeroIsTheFileAndOthersAreRendered) {
    const std::string raw = read_fixture("eml/bare_lf.eml");
    // The fixture must have bare line feeds only. Otherwise the next comparison could not show
    // that record 0 comes back byte for byte, without its line ends being rewritten.
    ASSERT_EQ(raw.find('\r'), std::string::npos);
    const auto file = read_text(raw);
    ASSERT_TRUE(file);
    EXPECT_EQ(as_string(*write_eml(*file, 0)), raw);
    EXPECT_EQ(write_eml(*file, 1), std::nullopt);

    const auto nested = read_text(read_fixture("eml/two_nested.eml"));
    ASSERT_TRUE(nested);
    const auto second = write_eml(*nested, 2);
    ASSERT_TRUE(second);
    // A nested record is rendered anew, with CRLF line ends.
    EXPECT_THAT(as_string(*second), ::testing::HasSubstr("Subject: Innen 2\r\n"));
}

} // namespace
} // namespace ostrel_mailfile
