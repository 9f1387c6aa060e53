// The mail source as the mail module sees it: the error texts in both languages, and the
// interface's edge cases on the in-memory store and on the source over the engine alike.

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <test_support/expected.hpp>
#include <two_sources.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;
namespace src = ostrel_mail_ui::source;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;
using two_sources::BothSources;

// The texts are registered before the language is set, so that set_language can find them.
// ASSERT_TRUE in a helper ends only the helper, not the calling test.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

// Runs every BothSources test twice, with false for the in-memory store and true for the source
// over the engine. An expectation in such a test therefore has to hold for both, or ask GetParam()
// first.
INSTANTIATE_TEST_SUITE_P(MailSource, BothSources, testing::Values(false, true),
                         two_sources::source_name);

} // namespace

// The aliases are the core's types, so an engine error reaches the text builder unchanged.
static_assert(std::is_same_v<src::MailSourceError, cs::MailSourceError>);
// These are checked by the compiler: an alias that became a type of its own would stop the build
// here.
static_assert(std::is_same_v<src::MailBackend, cs::MailStore>);
static_assert(std::is_same_v<src::FolderPermissions, cs::FolderActions>);
static_assert(std::is_same_v<src::SourceState, cs::LinkState>);

TEST(ErrorText, EveryVariantInBothLanguages) {
    struct Case {
        src::MailSourceError error;
        std::string en;
        std::string de;
    };
    // The ids in the errors (m, f, a) do not appear in the sentences; the two MissingFolder rows
    // show that the role does, under its name in the current language. An empty German text means
    // that the row is not checked in German.
    const std::vector<Case> cases = {
        {e::UnknownMessage{cs::MessageId("m")}, "This message no longer exists.",
         "Die Nachricht gibt es nicht mehr."},
        {e::UnknownFolder{cs::FolderId("f")}, "This folder no longer exists.",
         "Den Ordner gibt es nicht mehr."},
        {e::UnknownAccount{cs::AccountId("a")}, "This account no longer exists.",
         "Das Konto gibt es nicht mehr."},
        {e::MissingFolder{cs::AccountId("a"), cs::FolderRole::Archive},
         "The account has no \"Archive\" folder.", "Dem Konto fehlt der Ordner „Archiv“."},
        {e::MissingFolder{cs::AccountId("a"), cs::FolderRole::Sent},
         "The account has no \"Sent Items\" folder.",
         "Dem Konto fehlt der Ordner „Gesendete Elemente“."},
        {e::NotSendable{cs::send_problem::NoRecipient{}}, "Enter at least one recipient.", ""},
        {e::Offline{}, "The server cannot be reached. The change was undone.",
         "Der Server ist nicht erreichbar. Die Änderung wurde zurückgenommen."},
        {e::Rejected{}, "The server rejected the change. It was undone.",
         "Der Server hat die Änderung abgelehnt. Sie wurde zurückgenommen."},
        {e::Unsupported{}, "This is not possible with this mailbox yet.",
         "Das geht mit diesem Postfach noch nicht."},
        {e::InvalidFolderName{}, "This folder name is not allowed.",
         "Dieser Ordnername ist nicht zulässig."},
        {e::FolderExists{}, "A folder with this name already exists here.",
         "Hier gibt es schon einen Ordner mit diesem Namen."},
        {e::ProtectedFolder{cs::FolderId("f")}, "This folder cannot be changed.",
         "Dieser Ordner lässt sich nicht ändern."},
        {e::InvalidMove{}, "The folder cannot be moved there.",
         "Der Ordner lässt sich dorthin nicht verschieben."},
        {e::SenderNotAllowed{},
         "You don't have permission to send from this address. Choose another address under "
         "“From”, or ask your administrator for “Send as” permission.",
         "Sie haben keine Berechtigung, von dieser Adresse zu senden. Wählen Sie unter „Von“ eine "
         "andere Adresse, oder bitten Sie Ihre Administration um die Berechtigung „Senden als“."},
    };
    // error_text gets the error alone and takes the language from the process-wide setting, so the
    // table is gone through once per language.
    use_language("en");
    for (const Case& c : cases) {
        // The index is the error's place in the variant and helps to find the failing row; the two
        // MissingFolder rows share theirs.
        EXPECT_EQ(src::error_text(c.error), c.en) << c.error.index();
    }
    use_language("de");
    for (const Case& c : cases) {
        if (!c.de.empty()) {
            EXPECT_EQ(src::error_text(c.error), c.de) << c.error.index();
        }
    }
}

TEST_P(BothSources, TrashMessageDeletesWhatLiesInTheTrashForGood) {
    // The value tells which of the two things happened: true for deleted for good, false for moved
    // to the trash. a/t1 already lies there and is gone afterwards; a/q1 does not, and can still
    // be read under its old id with a/trash as its folder.
    EXPECT_THAT(source->trash_message(cs::MessageId("a/t1")), HoldsValue(true));
    EXPECT_FALSE(source->message(cs::MessageId("a/t1")));
    EXPECT_THAT(source->trash_message(cs::MessageId("a/q1")), HoldsValue(false));
    EXPECT_EQ(source->message(cs::MessageId("a/q1"))->folder, "a/trash");
}

TEST_P(BothSources, RoleFolderErrorsCarryTheAccountAndRole) {
    // Account b has neither a trash nor an archive, so both calls fail, each naming the role it
    // looked for. The error text needs that role to name the folder.
    EXPECT_THAT(source->trash_message(cs::MessageId("b/m1")),
                FailsWith(cs::MailSourceError(
                    e::MissingFolder{cs::AccountId("b"), cs::FolderRole::Trash})));
    EXPECT_THAT(source->archive_message(cs::MessageId("b/m1")),
                FailsWith(cs::MailSourceError(
                    e::MissingFolder{cs::AccountId("b"), cs::FolderRole::Archive})));
    // An unknown message is reported as such and not as a missing folder: without the message
    // there is no account whose archive could be looked for.
    EXPECT_THAT(source->archive_message(cs::MessageId("nirgends")),
                FailsWith(cs::MailSourceError(e::UnknownMessage{cs::MessageId("nirgends")})));
    // The failed calls must leave the message where it was.
    EXPECT_EQ(source->message(cs::MessageId("b/m1"))->folder, "b/inbox");
}

TEST_P(BothSources, DefaultsAndUnknownFolders) {
    if (!GetParam()) { // the engine reports its link
        EXPECT_EQ(source->link_state(), src::SourceState(cs::link_state::Ready{}));
    }
    EXPECT_TRUE(source->can_copy());
    // Asking about an unknown folder is not an error. The answer is the default value, the same as
    // a FolderPermissions nobody has filled in.
    EXPECT_EQ(source->folder_actions(cs::FolderId("unbekannt")), src::FolderPermissions{});
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte/q1"))->parent, cs::FolderId("a/projekte"));
    EXPECT_EQ(source->folder_with_role(cs::AccountId("a"), cs::FolderRole::Trash)->id, "a/trash");
    EXPECT_FALSE(source->folder_with_role(cs::AccountId("b"), cs::FolderRole::Trash));
}

TEST(MemorySource, FolderByIdAndRoleTakeTheFirstInOrder) {
    cs::Store store;
    // The accounts go in first, in their own order, because that order decides below which of two
    // equal folder ids is found.
    for (const cs::Account& a : two_sources::accounts()) {
        store.insert_account(a);
    }
    // The same folder id in both accounts, inserted for the second account first.
    cs::Folder second = two_sources::folder("b/gemeinsam", cs::FolderRole::Other);
    // The id is overwritten after the folder is built, so the two folders differ in their account
    // but not in their id.
    second.id = cs::FolderId("gemeinsam");
    cs::Folder first = two_sources::folder("a/gemeinsam", cs::FolderRole::Other);
    first.id = cs::FolderId("gemeinsam");
    store.insert_folder(second);
    store.insert_folder(first);
    store.insert_folder(two_sources::folder("a/alt", cs::FolderRole::Archive));
    store.insert_folder(two_sources::folder("a/neu", cs::FolderRole::Archive));
    // b's folder was inserted first, yet a's is found: the order of the accounts counts, not that
    // of the insertions.
    EXPECT_EQ(store.folder(cs::FolderId("gemeinsam"))->account, "a");
    EXPECT_EQ(store.folder_with_role(cs::AccountId("a"), cs::FolderRole::Archive)->id, "a/alt");
}

TEST_P(BothSources, AFolderMovesToTheTopLevelButNotBelowItsOwnDescendant) {
    // q1 lies in projekte. Moving projekte below q1 would make each the other's ancestor and cut
    // both off from the top level; moving a folder into itself does the same in one step.
    EXPECT_THAT(source->move_folder(cs::FolderId("a/projekte"), cs::FolderId("a/projekte/q1")),
                FailsWith(cs::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(source->move_folder(cs::FolderId("a/projekte"), cs::FolderId("a/projekte")),
                FailsWith(cs::MailSourceError(e::InvalidMove{})));
    // Checked before the move that succeeds: the two refused ones must not have touched the tree.
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte/q1"))->parent, cs::FolderId("a/projekte"));
    // No target folder means the top level. The folder then has no parent to tell its account, so
    // the account is checked separately.
    EXPECT_THAT(source->move_folder(cs::FolderId("a/projekte/q1"), std::nullopt), HasValue());
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte/q1"))->parent, std::nullopt);
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte/q1"))->account, "a");
}

namespace {

TEST(AttachmentFileName, OnlyTheLastComponentWithoutWhatCouldMisleadOrBreakAPath) {
    use_language("en");
    // Slash and backslash both separate, so only what follows the last one is kept. In a:b*?.txt
    // each forbidden character becomes an underscore: a_b__.txt. U+202E, which reverses the
    // writing direction, is dropped without a replacement; with it the name would be displayed as
    // if it ended in pdf. Spaces and dots at both ends go, and when nothing is left the translated
    // word for an attachment stands in.
    const std::pair<const char*, const char*> cases[] = {
        {"../../docs/report.pdf", "report.pdf"},
        {"C:\\Temp\\a:b*?.txt", "a_b__.txt"},
        {"  . .  ", "Attachment"},
        {"", "Attachment"},
        {"a\u202Efdp.exe", "afdp.exe"},
        {".profile", "profile"},
        {"  Rechnung März.pdf. ", "Rechnung März.pdf"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(src::attachment_file_name(name), expected) << name;
    // 304 characters are cut to 120, and the cut is made in the stem: 116 times a and then .pdf.
    // Losing the ending would change how the file is opened. The limit counts characters, not
    // bytes.
    const std::string long_name = std::string(300, 'a') + ".pdf";
    const std::string cut = src::attachment_file_name(long_name);
    EXPECT_EQ(ostrel_core::text::char_count(cut), 120U);
    EXPECT_TRUE(cut.ends_with(".pdf"));
    use_language("de");
    EXPECT_EQ(src::attachment_file_name("///"), "Anhang");
}

TEST(DownloadDirectory, DownloadsInTheHomeWhenThereElseTheHome) {
    // mkdtemp writes the final name over the six X, so it needs a string of our own that may be
    // changed.
    std::string made = (std::filesystem::temp_directory_path() / "ostrel-dl-XXXXXX").string();
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const std::filesystem::path home = made;
    // Copies the value, because the pointer from getenv may not outlive the next setenv. nullopt
    // keeps "not set" apart from "set to nothing", so that put can restore either.
    const auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto put = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const auto profile = saved("USERPROFILE");
    const auto old_home = saved("HOME");
    // USERPROFILE goes before HOME, as the end of the test shows. It is removed first, or a value
    // from the machine would decide the first two checks.
    put("USERPROFILE", std::nullopt);
    put("HOME", home.string());
    EXPECT_EQ(src::download_directory(), home);
    std::filesystem::create_directory(home / "Downloads");
    EXPECT_EQ(src::download_directory(), home / "Downloads");
    std::filesystem::create_directory(home / "profile");
    put("USERPROFILE", (home / "profile").string());
    // profile has no Downloads folder of its own, and the one in HOME is not used instead: only
    // the chosen home is looked into.
    EXPECT_EQ(src::download_directory(), home / "profile");
    // The checks above are EXPECTs, so this point is reached even when one fails, and later tests
    // see the old environment. The directory is deleted once HOME no longer names it.
    put("USERPROFILE", profile);
    put("HOME", old_home);
    std::filesystem::remove_all(home);
}

} // namespace
