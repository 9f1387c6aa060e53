// The message use cases over both mail sources: delete, archive and move of a selection, the
// next selection, the list rows, emptying a folder; and the file, domain and index helpers.

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <relay_store.hpp>
#include <test_support/expected.hpp>
#include <two_sources.hpp>
#include <unistd.h>

namespace {

namespace cs = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;
namespace uc = ostrel_mail_ui::usecases;
using test_support::FailsWith;
using test_support::HoldsValue;
using testing::ElementsAre;
using testing::IsEmpty;
using two_sources::BothSources;
using two_sources::ids;
using two_sources::texts;

// The inbox as a list would show it, newest first. The commands take it as the visible rows, and
// the expected next selections depend on this order.
const std::vector<cs::MessageId> kInboxRows = ids({"a/m1", "a/m2", "a/m3"});

// The counterpart of two_sources::texts for a shared list, whose elements are pointers to
// messages.
std::vector<std::string> row_ids(const cs::SharedList& rows) {
    std::vector<std::string> out;
    for (const cs::SharedMessage& m : *rows) {
        out.push_back(m->id.str());
    }
    return out;
}

// A real source that cannot empty a folder in one step; everything else goes to it.
class NoEmptying final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;

    // This error makes empty_folder_messages fall back to deleting the messages singly.
    cs::R<void> empty_folder(const cs::FolderId&) const override {
        return std::unexpected(e::Unsupported{});
    }
};

// Each TEST_P below runs twice, first on the memory store (false) and then on the engine (true).
INSTANTIATE_TEST_SUITE_P(UseCases, BothSources, testing::Values(false, true),
                         two_sources::source_name);

} // namespace

// The search starts at the lowest removed row, not at the first one or the one named last. It
// takes the row below, or else the nearest remaining row above.
TEST(NextSelection, FavoursTheRowBelowTheRemovedBlockElseTheOneAbove) {
    struct Case {
        std::vector<cs::MessageId> visible;
        std::vector<cs::MessageId> removed;
        // No value means that nothing is to be selected, because no removed id was visible or no
        // row remains.
        std::optional<std::string> next;
    };
    const auto abcd = ids({"a", "b", "c", "d"});
    // Removing b and d starts at d: nothing lies below it and c is still there, so c is next,
    // whichever order the two are named in. The unknown x is ignored, so a with x gives b, while x
    // alone gives no selection.
    const std::vector<Case> cases = {
        {abcd, ids({"b"}), "c"},
        {abcd, ids({"d"}), "c"},
        {abcd, ids({"b", "d"}), "c"},
        {abcd, ids({"d", "b"}), "c"},
        {abcd, ids({"a", "b", "c", "d"}), std::nullopt},
        {abcd, ids({"x"}), std::nullopt},
        {abcd, ids({"a", "x"}), "b"},
        {abcd, {}, std::nullopt},
        {{}, ids({"a"}), std::nullopt},
        {ids({"a", "b"}), ids({"a"}), "b"},
        {ids({"a", "b"}), ids({"b"}), "a"},
        {abcd, ids({"b", "c", "d"}), "a"},
    };
    for (const Case& c : cases) {
        const std::optional<cs::MessageId> next = uc::next_selection(c.visible, c.removed);
        EXPECT_EQ(next ? std::optional<std::string>(next->str()) : std::nullopt, c.next)
            << "removed " << testing::PrintToString(c.removed.size()) << " first "
            << (c.removed.empty() ? "" : c.removed.front().str());
    }
}

TEST_P(BothSources, DeleteMovesToTheTrashAndDeletesWhatLiesThereForGood) {
    const auto selected = ids({"a/t1", "a/m2"});
    const uc::CommandOutcome out =
        uc::delete_messages(*source, ids({"a/t1", "a/m1", "a/m2", "a/m3"}), selected);
    EXPECT_THAT(out.failures, IsEmpty());
    // The first count holds the messages moved to the trash, here a/m2, and the second those
    // deleted for good, here a/t1.
    EXPECT_EQ(out.first_count, 1u);
    EXPECT_EQ(out.second_count, 1u);
    // Stops the test here when empty, since the next line dereferences the value.
    ASSERT_TRUE(out.next_selection);
    // a/m1 also remains, but the lowest removed row is a/m2, so the row below that one is chosen.
    EXPECT_EQ(*out.next_selection, "a/m3");
    EXPECT_FALSE(source->message(cs::MessageId("a/t1")));
    EXPECT_EQ(source->message(cs::MessageId("a/m2"))->folder, "a/trash");
}

// The two failing ids come before the good one, which shows that a failure doesn't end the loop:
// a/m3 still reaches the trash. The message b/m1 exists, but its account has no trash folder.
TEST_P(BothSources, DeleteTriesEveryMessageAndListsTheFailuresInOrder) {
    const uc::CommandOutcome out =
        uc::delete_messages(*source, kInboxRows, ids({"zz", "b/m1", "a/m3"}));
    EXPECT_THAT(out.failures,
                ElementsAre(cs::MailSourceError(e::UnknownMessage{cs::MessageId("zz")}),
                            cs::MailSourceError(
                                e::MissingFolder{cs::AccountId("b"), cs::FolderRole::Trash})));
    EXPECT_EQ(out.first_count, 1u);
    EXPECT_EQ(out.second_count, 0u);
    // Only a/m3 left the list. It was the last row, so the selection goes up to a/m2.
    EXPECT_EQ(out.next_selection, cs::MessageId("a/m2"));
}

TEST_P(BothSources, ArchiveSkipsWhatIsArchivedAndFailsWithoutAnArchiveFolder) {
    const auto visible = ids({"a/r1", "b/m1"});
    const uc::CommandOutcome skipped = uc::archive_messages(*source, visible, ids({"a/r1"}));
    // A skipped message is neither a success nor a failure. There is no next selection either,
    // although b/m1 stands below it, because the row stays where it is.
    EXPECT_EQ(skipped, uc::CommandOutcome{});
    EXPECT_EQ(source->message(cs::MessageId("a/r1"))->folder, "a/archive");

    const uc::CommandOutcome missing = uc::archive_messages(*source, visible, ids({"b/m1"}));
    EXPECT_THAT(missing.failures, ElementsAre(cs::MailSourceError(e::MissingFolder{
                                      cs::AccountId("b"), cs::FolderRole::Archive})));
    EXPECT_EQ(missing.first_count, 0u);
    // The failed message keeps its row, so the selection has no reason to move.
    EXPECT_FALSE(missing.next_selection);

    const uc::CommandOutcome done =
        uc::archive_messages(*source, kInboxRows, ids({"a/m1", "zz", "a/m2"}));
    EXPECT_EQ(done.first_count, 2u);
    EXPECT_EQ(done.second_count, 0u);
    EXPECT_THAT(done.failures,
                ElementsAre(cs::MailSourceError(e::UnknownMessage{cs::MessageId("zz")})));
    // The unknown id between the two good ones counts for nothing here; the lowest removed row is
    // a/m2 and a/m3 follows it.
    EXPECT_EQ(done.next_selection, cs::MessageId("a/m3"));
    // Sorted by message date and not by time of arrival: 500, 400, then 150 for the message that
    // was there before.
    EXPECT_THAT(texts(source->folder_messages(cs::FolderId("a/archive"))),
                ElementsAre("a/m1", "a/m2", "a/r1"));
}

TEST_P(BothSources, MoveSkipsWhatAlreadyLiesInTheTarget) {
    const uc::CommandOutcome same =
        uc::move_messages(*source, kInboxRows, ids({"a/m1", "a/m2"}), cs::FolderId("a/inbox"));
    // Moving into the folder that already holds the messages equals an empty outcome: no counts,
    // no failures, no next selection.
    EXPECT_EQ(same, uc::CommandOutcome{});
    EXPECT_THAT(texts(source->folder_messages(cs::FolderId("a/inbox"))),
                ElementsAre("a/m1", "a/m2", "a/m3"));

    const uc::CommandOutcome moved = uc::move_messages(
        *source, kInboxRows, ids({"a/m2", "a/m3", "gone"}), cs::FolderId("a/projekte/q1"));
    EXPECT_EQ(moved.first_count, 2u);
    EXPECT_THAT(moved.failures,
                ElementsAre(cs::MailSourceError(e::UnknownMessage{cs::MessageId("gone")})));
    // a/m3 was the last row and a/m2 went with it, so the nearest remaining row above is a/m1.
    EXPECT_EQ(moved.next_selection, cs::MessageId("a/m1"));
    EXPECT_THAT(texts(source->folder_messages(cs::FolderId("a/projekte/q1"))),
                ElementsAre("a/m2", "a/m3", "a/q1"));
}

TEST_P(BothSources, FolderRowsListTheFolderOrTheSearchThenFilter) {
    const cs::Folder inbox = *source->folder(cs::FolderId("a/inbox"));
    struct Case {
        // Search text, then whether the search reaches beyond the given folder, then the filter
        // applied to the result.
        uc::ListQuery query;
        std::vector<std::string> rows;
    };
    // Blank text is no search, so the inbox is listed even with the wide flag set. "q1" occurs in
    // no inbox message and finds a/q1 only with that flag; a leading space makes no difference.
    // "Betreff" matches all three inbox subjects, and the filter then leaves a/m1.
    const std::vector<Case> cases = {
        {{"", false, uc::ListFilter::All}, {"a/m1", "a/m2", "a/m3"}},
        {{"   ", true, uc::ListFilter::All}, {"a/m1", "a/m2", "a/m3"}},
        {{"", false, uc::ListFilter::Unread}, {"a/m1"}},
        {{"", false, uc::ListFilter::Flagged}, {"a/m2"}},
        {{"", false, uc::ListFilter::HasAttachment}, {"a/m3"}},
        {{"", false, uc::ListFilter::HighImportance}, {"a/m3"}},
        {{"q1", false, uc::ListFilter::All}, {}},
        {{"q1", true, uc::ListFilter::All}, {"a/q1"}},
        {{" q1", true, uc::ListFilter::All}, {"a/q1"}},
        {{"Betreff", false, uc::ListFilter::Unread}, {"a/m1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_ids(uc::folder_rows(*source, inbox, c.query)), c.rows)
            << "search '" << c.query.search_text << "'";
    }
}

TEST_P(BothSources, EmptyingAFolderAnswersHowManyItHeld) {
    EXPECT_THAT(uc::empty_folder_messages(*source, cs::FolderId("a/trash")),
                HoldsValue(std::uint64_t{1}));
    EXPECT_THAT(source->folder_messages(cs::FolderId("a/trash")), IsEmpty());
    // An unknown folder is an error, distinct from a count of zero.
    EXPECT_THAT(uc::empty_folder_messages(*source, cs::FolderId("nowhere")),
                FailsWith(cs::MailSourceError(e::UnknownFolder{cs::FolderId("nowhere")})));
}

TEST_P(BothSources, WithoutEmptyingInOneStepTheMessagesAreDeletedForGoodOneByOne) {
    // The wrapper passes other calls to the same source, so the checks below can read the results
    // from the source directly.
    const NoEmptying refusing(source);
    EXPECT_THAT(uc::empty_folder_messages(refusing, cs::FolderId("a/inbox")),
                HoldsValue(std::uint64_t{3}));
    EXPECT_THAT(source->folder_messages(cs::FolderId("a/inbox")), IsEmpty());
    // The trash still holds its one old message, which shows that the three from the inbox were
    // deleted outright and not moved there.
    EXPECT_THAT(texts(source->folder_messages(cs::FolderId("a/trash"))), ElementsAre("a/t1"));
    EXPECT_THAT(uc::empty_folder_messages(refusing, cs::FolderId("a/archive")),
                HoldsValue(std::uint64_t{1}));
}

TEST_P(BothSources, NoticesOfTheThreeCommandsInBothLanguages) {
    // The texts have to be registered before a notice can be formatted in either language.
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    // a/t1 isn't among the visible rows and is deleted all the same; the visible list matters only
    // for the next selection.
    const uc::CommandOutcome deleted =
        uc::delete_messages(*source, kInboxRows, ids({"a/t1", "a/m1", "a/m2"}));
    // The total is the sum of both counts: two moved to the trash and one deleted for good.
    EXPECT_EQ(uc::delete_notice(deleted), "3 messages deleted, 1 of them permanently");
    const uc::CommandOutcome archived = uc::archive_messages(*source, kInboxRows, ids({"a/m3"}));
    EXPECT_EQ(uc::archive_notice(archived), "1 message moved to \"Archive\"");
    // The message is already in the archive, so the second run moves nothing and there is no
    // notice to show.
    EXPECT_EQ(uc::archive_notice(uc::archive_messages(*source, kInboxRows, ids({"a/m3"}))),
              std::nullopt);
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    // The outcome holds counts and no text, so the same object reads in the language set at the
    // time of the call.
    EXPECT_EQ(uc::archive_notice(archived), "1 Nachricht nach „Archiv“ verschoben");
    const uc::CommandOutcome moved =
        uc::move_messages(*source, {}, ids({"a/m1", "a/m2"}), cs::FolderId("a/projekte"));
    EXPECT_EQ(uc::move_notice(moved, "Projekte"), "2 Nachrichten nach „Projekte“ verschoben");
    EXPECT_EQ(uc::move_notice(uc::CommandOutcome{}, "Projekte"), std::nullopt);
    EXPECT_EQ(uc::delete_notice(uc::CommandOutcome{}), std::nullopt);
    // The fields are failures, first count, second count and next selection. With nothing moved to
    // the trash, the notice has a wording of its own instead of "0 moved".
    EXPECT_EQ(uc::delete_notice(uc::CommandOutcome{{}, 0, 2, {}}),
              "2 Nachrichten endgültig gelöscht");
}

TEST(MimeTypes, ByTheLowerCasedTextAfterTheLastDot) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("use-cases-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        std::string name;
        std::string type;
    };
    // Only the last part counts, so "quellen.tar.gz" is looked up as "gz" and gets the general
    // type. ".csv" counts as an extension here, whereas std::filesystem::path::extension() would
    // return nothing for it.
    const std::vector<Case> cases = {
        {"Bericht.PDF", "application/pdf"},
        {"quellen.tar.gz", "application/octet-stream"},
        {"ende.", "application/octet-stream"},
        {"LIESMICH", "application/octet-stream"},
        {".csv", "text/csv"},
        {"Foto.JPEG", "image/jpeg"},
        {"plan.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"notiz.md", "text/plain"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so all five bytes are in the
        // file before its size is read.
        std::ofstream(dir / c.name) << "12345";
        const std::optional<uc::FileAttachment> entry = uc::attachment_from_file(dir / c.name);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(*entry, (uc::FileAttachment{c.name, c.type, dir / c.name, 5})) << c.name;
    }
    // A directory yields no attachment, just as a missing file does.
    EXPECT_FALSE(uc::attachment_from_file(dir));
    EXPECT_FALSE(uc::attachment_from_file(dir / "fehlt.pdf"));
    std::filesystem::remove_all(dir);
    // Takes the extension without its dot.
    EXPECT_EQ(uc::mime_type_for_extension("ics"), "text/calendar");
    EXPECT_EQ(uc::mime_type_for_extension(""), "application/octet-stream");
}

TEST(KnownDomains, OwnDomainsThenInternalOnesEachOnce) {
    // An address without "@" adds nothing. Internal entries lose surrounding spaces, leading "@"
    // signs and a trailing dot, so " @@firma.de " and "firma.de." become one entry, and those left
    // empty are dropped. Comparison ignores case, and own domains come first.
    EXPECT_THAT(uc::known_domains({"anna@Example.org", "ohne-domain", "bert@example.org"},
                                  {" @@firma.de ", "firma.de.", "  ", "@", "example.org"}),
                ElementsAre("example.org", "firma.de"));
}

TEST(FileMessageIndex, TheNumberOfAFileIdBelowTheCount) {
    // Zero is both a valid index and the answer for whatever can't be used. One plus sign is
    // accepted, but a minus, a second plus or trailing text isn't. The last number exceeds 64 bits
    // and also gives 0 instead of wrapping round.
    const std::vector<std::pair<std::optional<std::string_view>, std::uint64_t>> cases = {
        {"file1", 1},
        {"file+1", 1},
        {"file0", 0},
        {"file2", 0},
        {"file", 0},
        {"file1a", 0},
        {"file-1", 0},
        {"file++1", 0},
        {"x1", 0},
        {std::nullopt, 0},
        {"file99999999999999999999", 0},
    };
    for (const auto& [id, index] : cases) {
        // With a count of 2 the valid indexes are 0 and 1, so "file2" is the first one out of
        // range.
        EXPECT_EQ(uc::file_message_index(id, 2), index) << id.value_or("(none)");
    }
}

TEST(Notifications, InformationAndErrorKinds) {
    EXPECT_EQ(uc::info_notification("Hallo").kind, ui_kit::widgets::NotificationKind::Info);
    EXPECT_EQ(uc::error_notification("Fehler").kind, ui_kit::widgets::NotificationKind::Error);
    // The text is passed on unchanged; the two helpers differ in the kind they set.
    EXPECT_EQ(uc::error_notification("Fehler").text, "Fehler");
}
