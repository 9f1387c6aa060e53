// Saving several messages into one folder: distinct file names against the batch and the
// folder's contents, and the notice of how many were saved.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/save_names.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ostrel_mail_ui::module::MessageFileEntry;
using ostrel_mail_ui::module::messages_saved_notice;
using ostrel_mail_ui::module::unique_message_file_names;
using ui_kit::widgets::NotificationKind;

// A fresh directory, removed with everything in it at the end of the test.
class Folder {
public:
    Folder() {
        // mkdtemp replaces the six X in this buffer with the characters of the new directory's
        // name, so `pattern` must be writable and afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "ostrel-save-names.XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        // EXPECT, since the ASSERT macros cannot be used in a constructor.
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~Folder() {
        // The overload with an error code does not throw for file system errors; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return path_; }
    // Only the name matters to these tests. The temporary stream is closed at the end of the
    // statement, so the file is complete on return.
    void file(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

private:
    fs::path path_;
};

// A failed ASSERT leaves only this function; the calling test records the failure and carries on.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

TEST(SaveNames, DistinctWithinTheBatch) {
    // Nothing is ever created in this folder, so every number in the results comes from the batch
    // alone.
    const Folder empty;
    struct Case {
        const char* name;
        std::vector<MessageFileEntry> entries;
        std::vector<std::string> names;
    };
    // Names are given in entry order, and each takes the first free number from 2 upwards.
    // "ANGEBOT" collides with "Angebot" and "Angebot (2)", so it becomes "ANGEBOT (3)" in its own
    // spelling. When "Bericht (2)" comes first, the next "Bericht" is still free, and the one
    // after skips the taken 2 and gets 3.
    const std::vector<Case> cases = {
        {"one message", {{"2026-11-10", "Angebot"}}, {"2026-11-10 Angebot.eml"}},
        {"same day and subject, and the same in other letter case",
         {{"2026-11-10", "Angebot"},
          {"2026-11-10", "Angebot"},
          {"2026-11-10", "ANGEBOT"},
          {"2026-11-11", "Angebot"}},
         {"2026-11-10 Angebot.eml", "2026-11-10 Angebot (2).eml", "2026-11-10 ANGEBOT (3).eml",
          "2026-11-11 Angebot.eml"}},
        {"blank subjects take the default name",
         {{"2026-11-10", ""}, {"2026-11-10", " \t "}, {"2026-11-10", "Message"}},
         {"2026-11-10 Message.eml", "2026-11-10 Message (2).eml", "2026-11-10 Message (3).eml"}},
        {"a numbered subject does not confuse the numbering",
         {{"2026-11-10", "Bericht (2)"},
          {"2026-11-10", "Bericht"},
          {"2026-11-10", "Bericht"},
          {"2026-11-10", "Bericht"}},
         {"2026-11-10 Bericht (2).eml", "2026-11-10 Bericht.eml", "2026-11-10 Bericht (3).eml",
          "2026-11-10 Bericht (4).eml"}},
        {"unsafe characters are made safe before comparing",
         {{"2026-11-10", "a/b"}, {"2026-11-10", "a\\b"}},
         {"2026-11-10 a_b.eml", "2026-11-10 a_b (2).eml"}},
        {"a name whose only dot is its first character has no extension",
         {{"", ".eml"}, {"", ".eml"}, {"", ".eml"}},
         {".eml", ".eml (2)", ".eml (3)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unique_message_file_names(c.entries, "Message", empty.path()), c.names) << c.name;
    EXPECT_TRUE(unique_message_file_names({}, "Message", empty.path()).empty());
}

TEST(SaveNames, DistinctFromWhatTheFolderHolds) {
    const Folder folder;
    folder.file("2026-11-10 Angebot.eml");
    // A directory takes a name just as a file does. The gap at 2 and 3 shows that numbers are
    // tested one by one.
    fs::create_directory(folder.path() / "2026-11-10 Angebot (4).eml");
    // The link's target does not exist. fs::exists follows links and would call the name free, so
    // the lookup has to consider the link itself.
    fs::create_symlink(folder.path() / "missing", folder.path() / "2026-11-10 Link.eml");
    // The folder tells letter case apart: a name differing only in case is free there.
    folder.file("2026-11-10 bericht.eml");

    const std::vector<MessageFileEntry> entries = {
        {"2026-11-10", "Angebot"}, {"2026-11-10", "Angebot"}, {"2026-11-10", "Angebot"},
        {"2026-11-10", "Link"},    {"2026-11-10", "Bericht"},
    };
    // The three "Angebot" entries get 2, 3 and 5: the plain name is a file and 4 is the directory.
    // "Bericht" keeps its plain name beside "bericht" in the folder, although two such names
    // within one batch would collide.
    EXPECT_EQ(unique_message_file_names(entries, "Nachricht", folder.path()),
              (std::vector<std::string>{"2026-11-10 Angebot (2).eml", "2026-11-10 Angebot (3).eml",
                                        "2026-11-10 Angebot (5).eml", "2026-11-10 Link (2).eml",
                                        "2026-11-10 Bericht.eml"}));
}

TEST(SaveNames, NoticeOfTheSavedCountInBothLanguages) {
    struct Case {
        std::uint64_t saved;
        std::uint64_t total;
        NotificationKind kind;
        const char* english;
        const char* german;
    };
    // Success requires that all were saved; otherwise the notice is a warning whose failed count
    // is the difference, as in 5 - 3 = 2. The singular is used only in the success text: the
    // warning says "of 1 messages".
    const std::vector<Case> cases = {
        {1, 1, NotificationKind::Success, "1 message saved", "1 Nachricht gespeichert"},
        {4, 4, NotificationKind::Success, "4 messages saved", "4 Nachrichten gespeichert"},
        {3, 5, NotificationKind::Warning, "Saved 3 of 5 messages, 2 failed.",
         "3 von 5 Nachrichten gespeichert, 2 nicht."},
        {0, 1, NotificationKind::Warning, "Saved 0 of 1 messages, 1 failed.",
         "0 von 1 Nachrichten gespeichert, 1 nicht."},
    };
    // The language is global state, so German is still set when this test ends; a test that
    // depends on the language has to set it itself.
    for (const char* language : {"en", "de"}) {
        use_language(language);
        for (const Case& c : cases) {
            const ui_kit::widgets::Notification notice = messages_saved_notice(c.saved, c.total);
            EXPECT_EQ(notice.kind, c.kind) << c.saved << " of " << c.total;
            // The std::string makes this a comparison of contents; two plain char pointers would
            // be compared by address.
            EXPECT_EQ(notice.text, std::string(language) == "en" ? c.english : c.german);
        }
    }
}

} // namespace
