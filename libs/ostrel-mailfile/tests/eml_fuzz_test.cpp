// Fuzz driver for the .eml reader: any bytes end in records or a read error, in time linear in
// their size, and every record keeps the limits: texts within the text limit and valid UTF-8,
// nested records below their parents, attachment sizes equal to their bytes.
#include "test_util.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace ostrel_mailfile;
using namespace ostrel_mailfile::testing;

namespace {

// Returns void because the fatal ASSERT macros need it. They end only this function, so they stand
// where a later line would otherwise index or dereference something that is not there.
void check(const ParsedFile& file, const ReadLimits& limits) {
    ASSERT_FALSE(file.records.empty());
    // Allows one record above the limit, so the check does not depend on whether the file's own
    // record is counted.
    EXPECT_LE(file.records.size(), limits.max_records + 1);
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const FileRecord& r = file.records[i];
        // Record 0 is the file itself and the only one without a parent. Since each parent has a
        // lower index than its child, the records form a tree without cycles.
        EXPECT_EQ(r.parent.has_value(), i > 0);
        if (r.parent) {
            EXPECT_LT(*r.parent, i);
        }
        EXPECT_LE(r.body.text.size(), limits.max_text);
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.body.text));
        EXPECT_TRUE(ostrel_core::text::is_valid_utf8(r.message.subject));
        if (r.body.html) {
            EXPECT_LE(r.body.html->size(), limits.max_text);
        }
        for (const auto& a : r.body.attachments) {
            // Each listed attachment must have its bytes in the same record, and a name even when
            // the input gave none.
            const auto bytes = data_of(r, a.id);
            ASSERT_TRUE(bytes) << a.id;
            EXPECT_EQ(bytes->size(), a.size);
            EXPECT_FALSE(a.name.empty());
        }
        // The links must agree in both directions: the record that an attachment id leads to names
        // this record as its parent.
        for (const auto& [id, index] : r.nested) {
            ASSERT_LT(index, file.records.size());
            EXPECT_EQ(file.records[index].parent, i);
        }
    }
}

} // namespace

TEST(EmlFuzz, EveryInputReadsInLinearTime) {
    fuzz::Options options;
    options.inputs = 10'000;
    // Pieces of syntax the reader has to tell apart: line ends, header names, boundaries, transfer
    // encodings, encoded words (one pair splits a two-byte character) and UTF-7. The last two are
    // a lead byte without its successor and a byte that never occurs in UTF-8.
    options.tokens = {"\r\n",
                      "\n\n",
                      ": ",
                      "Subject: ",
                      "From: ",
                      "Content-Type: multipart/mixed; boundary=b\r\n",
                      "Content-Type: message/rfc822\r\n",
                      "Content-Type: text/html\r\n",
                      "Content-Transfer-Encoding: base64\r\n",
                      "Content-Transfer-Encoding: quoted-printable\r\n",
                      "Content-Disposition: attachment; filename*=utf-8''%C3%A4\r\n",
                      "Content-ID: <x>\r\n",
                      "\r\n--b\r\n",
                      "\r\n--b--\r\n",
                      "=?UTF-8?B?w7w=?=",
                      "=?UTF-8?Q?=C3=BC?=",
                      "=?UTF-8?Q?=C3?= =?UTF-8?Q?=BC?=",
                      "+AOQ-",
                      "\"",
                      "<",
                      ">",
                      ";",
                      "\xC3",
                      "\xFF"};
    // Openers with their closers, for multiparts, attached messages, address comments and address
    // groups. An attached message has no closing mark of its own, hence the empty string.
    options.nesting = {{"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n", "\r\n--b--"},
                       {"Content-Type: message/rfc822\r\n\r\nSubject: x\r\n", ""},
                       {"(", ")"},
                       {"g:", ";"}};
    std::vector<std::string> corpus;
    std::string groups = "Subject: Gruppen\r\nTo: ";
    for (int i = 0; i < 80; ++i) {
        groups += "g:";
    }
    // Eighty groups are opened and none is closed. The Cc comment holds an escaped parenthesis, so
    // only the second one closes it.
    corpus.push_back(groups + "a@example.org\r\nCc: (c\\)) b@example.org\r\n\r\nx\r\n");
    for (const char* name :
         {"alternative.eml", "related.eml", "names.eml", "nameless.eml", "smime_signed.eml",
          "pgp_signed.eml", "shift_jis.eml", "two_nested.eml", "html_only.eml"}) {
        corpus.push_back(read_fixture(std::string("eml/") + name));
        // An empty fixture would quietly weaken the corpus.
        ASSERT_FALSE(corpus.back().empty()) << name;
    }
    // Forms senders write that GMime alone reads wrong.
    corpus.push_back("Subject: =?UTF-8?Q?Gr=C3?= =?utf-8*de?B?vMOfZQ?=\r\n"
                     "From: . <p@example.org>\r\nTo: a..b@example.org, =?UTF-8?Q?J?= j@example.org"
                     "\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                     "Content-Type: text; charset=utf-7\r\n\r\nA +AOQ- B +A- C\r\n--b\r\n"
                     "Content-Type: message/rfc822\r\n\r\nohne Kopf\r\n--b\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\nYSxiCjEsMg\r\n--b--\r\n");
    // A From of one encoded word and no address; 8-bit local parts beside 8-bit names.
    corpus.push_back("Subject: s\r\nFrom: =?koi8-r?B?6dfBzg==?=\r\n"
                     "To: \"J\xF6rg\" <j\xF6rg@example.org>, \xE4@example.org\r\n\r\nx\r\n");
    // Small limits let short inputs reach the code that cuts texts and stops making records.
    ReadLimits limits;
    limits.max_text = 4096;
    limits.max_records = 20;
    EXPECT_TRUE(fuzz::run(corpus, options, [&](std::string_view in) {
        // A read error is a valid outcome; only files that were accepted have records to check.
        const auto file = read_message_file(as_bytes(in), limits);
        if (file) {
            check(*file, limits);
        }
    }));
}
