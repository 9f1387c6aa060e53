// The .msg fixtures of the tests are real Outlook files: two independent readers, olefile and
// msgconvert, read what the builder writes, and agree with our reader.

#include "msg_builder.hpp"
#include "test_util.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace ostrel_mailfile {
namespace {

using namespace ostrel_mailfile::testing;

// Gives what the command writes to standard output. fgets hands over at most 4095 characters at a
// time, so longer lines are put together from pieces. The exit status is dropped, and a pipe that
// cannot be opened gives the empty text: callers notice a failed tool only by its missing output.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) {
        out += buffer;
    }
    return out;
}

// The process id in the directory name keeps test processes that run at the same time apart. Tests
// within one process use the same path in turn, and TearDown removes it with its files, so that
// none sees the files of another.
class MsgOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ostrel-msg-oracle-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        // The stream is a temporary, destroyed at the end of this statement: the bytes are flushed
        // and the file is closed before another process is given the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path dir_;
};

// The type decides the list a recipient is read into: 1 is To, 2 is Cc. The address stands under
// two tags, 0x3003 with its kind in 0x3002, and 0x39FE.
MsgStorage recipient(std::string_view name, std::string_view address, int type) {
    MsgStorage r;
    r.unicode(0x3001, name)
        .unicode(0x3002, "SMTP")
        .unicode(0x3003, address)
        .unicode(0x39FE, address)
        .long_value(0x0C15, type);
    return r;
}

// A note as Outlook writes one, with the display lists other readers use for the headers.
std::string oracle_note() {
    MsgStorage attachment;
    attachment.unicode(0x3707, "Bericht.pdf")
        .unicode(0x3704, "Bericht.pdf")
        .long_value(0x3705, 1)
        .binary(0x3701, "%PDF-1.4 test")
        .unicode(0x370E, "application/pdf");
    MsgStorage m = root_message();
    m.unicode(0x001A, "IPM.Note")
        .unicode(0x0037, "Angebot Nummer 7")
        .unicode(0x1000, "Hallo Anna,\r\nanbei das Angebot.\r\n")
        .unicode(0x0C1A, "Joerg Krueger")
        .unicode(0x0C1E, "SMTP")
        .unicode(0x0C1F, "joerg@example.org")
        .unicode(0x0E04, "Anna Adler")
        .unicode(0x0E03, "Bert Berg")
        .systime(0x0039, filetime(1772525700))
        .recipient(recipient("Anna Adler", "anna@example.org", 1))
        .recipient(recipient("Bert Berg", "bert@example.org", 2))
        .attachment(attachment);
    return build_msg(m);
}

TEST_F(MsgOracleTest, OlefileListsTheStorages) {
    const auto path = write("note.msg", oracle_note());
    const std::string listing =
        run("/usr/bin/python3 -c \"import olefile, sys; o = olefile.OleFileIO(sys.argv[1]); "
            "[print('/'.join(e)) for e in o.listdir(streams=True, storages=True)]\" " +
            path.string());
    // The script prints one path a line, so the line break added below keeps an entry from
    // matching the start of a longer path. Stream names end in tag and type: 0037001F is the
    // subject, 0x0037, as Unicode text, and 37010102 is the attachment's data as binary.
    for (const char* entry : {"__properties_version1.0", "__substg1.0_0037001F",
                              "__recip_version1.0_#00000000/__substg1.0_39FE001F",
                              "__recip_version1.0_#00000001/__properties_version1.0",
                              "__attach_version1.0_#00000000/__substg1.0_37010102"}) {
        EXPECT_NE(listing.find(std::string(entry) + "\n"), std::string::npos) << entry << " in:\n"
                                                                              << listing;
    }
}

TEST_F(MsgOracleTest, MsgconvertFindsSubjectAndRecipients) {
    const std::string bytes = oracle_note();
    const auto path = write("note.msg", bytes);
    const std::string eml = run("msgconvert --outfile - " + path.string() + " 2>/dev/null");
    // A converter that is not installed also ends here, because run reports no exit status.
    ASSERT_FALSE(eml.empty()) << "msgconvert (libemail-outlook-message-perl) gave nothing";
    const auto converted = read_text(eml);
    ASSERT_TRUE(converted) << eml;
    const auto ours = read_message_file(as_bytes(bytes), ReadLimits{});
    ASSERT_TRUE(ours);
    const auto& a = converted->records[0];
    const auto& b = ours->records[0];
    // Checked against the literal as well as our reader, since two results that are wrong in the
    // same way would still be equal.
    EXPECT_EQ(a.message.subject, "Angebot Nummer 7");
    EXPECT_EQ(a.message.subject, b.message.subject);
    EXPECT_EQ(a.message.to, b.message.to);
    EXPECT_EQ(a.message.cc, b.message.cc);
    EXPECT_EQ(a.message.from.email, b.message.from.email);
    ASSERT_EQ(a.body.attachments.size(), 1U);
    EXPECT_EQ(a.body.attachments[0].name, b.body.attachments[0].name);
    // The bytes are looked up under each record's own id, so the ids themselves need not agree.
    EXPECT_EQ(data_of(a, a.body.attachments[0].id), data_of(b, b.body.attachments[0].id));
}

} // namespace
} // namespace ostrel_mailfile
