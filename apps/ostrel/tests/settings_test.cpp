/*
 * Checks the settings record from three sides: rendering and parsing it in memory, editing a list
 * of signatures, and reading, writing and locating the file on disk. Parsing is lenient by
 * section, so the tables compare a section with its default and look at the clean flag separately.
 * The file tests run in a temporary directory that also takes the log, so they can check whether a
 * read or a write logged something.
 */
#include "log_env.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ostrel/main/json_file.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/options/settings.hpp>
#include <sys/stat.h>

namespace {

using namespace ostrel::shell::options;
using ostrel_test::read_file;

// The comparison with this text is exact: two spaces of indentation, the order of the members,
// null for unset options and no newline at the end. A changed default or a moved member therefore
// has to be changed here too.
constexpr const char* kDefaultText = R"({
  "version": 1,
  "general": {
    "language": "system",
    "theme": "system"
  },
  "mail": {
    "mark_read_on_open": true,
    "read_receipts": "ask",
    "suggest_send_later": false,
    "work_start": 480,
    "work_end": 1020,
    "work_days": null,
    "mark_external": true,
    "internal_domains": [],
    "offline_months": 12,
    "trusted_authserv_ids": []
  },
  "calendar": {
    "first_weekday": null,
    "week_numbering": null
  },
  "signatures": {},
  "mapi": {
    "read_access": false,
    "prompt": true,
    "allowed": []
  },
  "offline": {
    "months_ahead": 24
  }
})";

// Unreadable text is recorded as a failure and gives a default Settings, so the calling test goes
// on instead of dereferencing an empty result. The clean flag is dropped here; tests that need it
// call parse_settings themselves.
Settings parsed(std::string_view text) {
    auto read = parse_settings(text);
    EXPECT_TRUE(read.has_value()) << text;
    return read ? read->settings : Settings{};
}

TEST(SettingsWrite, DefaultRecordByteForByte) {
    EXPECT_EQ(render_settings(Settings::defaults()), kDefaultText);
    EXPECT_EQ(parsed(kDefaultText), Settings::defaults());
}

TEST(SettingsWrite, FullRecordRoundTripsInWrittenOrderAndDropsUnknownKeys) {
    Settings s;
    s.general.language = LanguageChoice::De;
    s.mail.work_days = std::vector<std::uint8_t>{1, 2};
    s.mail.internal_domains = {"beispiel.de"};
    s.mail.trusted_authserv_ids = {"mx.beispiel.de"};
    s.calendar.week_numbering = WeekNumbering::FirstDay;
    s.signatures["b"].items.push_back({"gruss", "Grüße", "<p>\"Tab\t\x01\\</p>"});
    s.signatures["b"].default_new = "gruss";
    // "b" is inserted before "a", yet the text must list "a" first: the accounts are written in
    // key order, not in the order they were added.
    s.signatures["a"] = {};
    AllowEntry only_path;
    only_path.path = "/usr/bin/x";
    s.mapi.allowed.push_back(only_path);
    // An entry with nothing set renders as {} and still has to come back as an entry of its own,
    // or the round trip below would lose it.
    s.mapi.allowed.push_back({});
    s.offline.months_ahead.reset();
    const std::string text = render_settings(s);
    EXPECT_NE(text.find(R"("html": "<p>\"Tab\t\u0001\\</p>")"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": \"Grüße\""), std::string::npos);
    EXPECT_NE(text.find("\"allowed\": [\n      {\n        \"path\": \"/usr/bin/x\"\n      },\n"
                        "      {}\n    ]\n  },"),
              std::string::npos)
        << text;
    // An unset member of an allowed entry is left out altogether, whereas the months_ahead that
    // was reset is written as null. The difference matters on reading: a missing months_ahead
    // would come back as 24.
    EXPECT_EQ(text.find("\"account\""), std::string::npos);
    EXPECT_NE(text.find("\"months_ahead\": null"), std::string::npos);
    EXPECT_LT(text.find("\"a\": {"), text.find("\"b\": {"));
    EXPECT_EQ(parsed(text), s);

    // Unknown keys vanish, members come back in the written order.
    EXPECT_EQ(render_settings(parsed(R"({"theme": 1, "offline": {"x": 1}, "version": 1})")),
              kDefaultText);
}

// One bad value costs the whole section it stands in and leaves the other sections alone. In the
// second row mark_read_on_open is a good value, but read_receipts is "sometimes", so the mail
// section goes back to its defaults while calendar and signatures are kept.
TEST(SettingsRead, LenientPerSection) {
    struct Case {
        // The first three tell whether the section ends up as its default. The last is the flag
        // the parser reports: false in the rows where a section or an entry was refused, and for
        // version 2.
        bool mail_default, calendar_default, signatures_empty, clean;
    };
    // Each good section differs from its default, so a section that was kept can be told from one
    // that was reset.
    const std::string good_mail = R"("mail": {"mark_read_on_open": false})";
    const std::string good_cal = R"("calendar": {"first_weekday": 7})";
    const std::string good_sig = R"("signatures": {"a": {"items": [{"id": "s", "name": "S"}]}})";
    // Joins the parts into one object. At the first part the text holds just the opening brace, so
    // its size is 1 and no comma is put in front; from the second part on there is one.
    auto doc = [](std::initializer_list<std::string> parts) {
        std::string out = "{";
        for (const auto& p : parts)
            out += (out.size() > 1 ? "," : "") + p;
        return out + "}";
    };
    // Among the version rows only 2 resets everything; 1.5, "2" and -3 leave the good sections in
    // place and still count as clean. Null for a whole section means its defaults and is clean,
    // but null for mark_read_on_open is refused. In the array form a short list is filled up with
    // defaults, while a third value for calendar is one too many and refuses that section.
    const std::vector<std::pair<std::string, Case>> cases = {
        {doc({good_mail, good_cal, good_sig}), {false, false, false, true}},
        {doc({R"("mail": {"mark_read_on_open": false, "read_receipts": "sometimes"})", good_cal,
              good_sig}),
         {true, false, false, false}},
        {doc({R"("mail": {"mark_read_on_open": null})", good_cal}), {true, false, true, false}},
        {doc({good_mail, R"("calendar": "monday")"}), {false, true, true, false}},
        {doc({good_mail, R"("calendar": {"first_weekday": 300, "week_numbering": "iso"})"}),
         {false, true, true, false}},
        {doc({R"("version": 2)", good_mail, good_cal, good_sig}), {true, true, true, false}},
        {doc({R"("version": 1.5)", good_mail, good_cal, good_sig}), {false, false, false, true}},
        {doc({R"("version": "2")", good_mail, good_cal, good_sig}), {false, false, false, true}},
        {doc({R"("version": -3)", good_mail}), {false, true, true, true}},
        // The array form: values in member order, missing trailing values take defaults.
        {doc({R"("mail": [false])", R"("calendar": [7, null])", good_sig}),
         {false, false, false, true}},
        {doc({R"("calendar": [7, null, 1])", good_mail}), {false, true, true, false}},
        {doc({good_mail, good_cal, R"("signatures": {"a": {}, "b": {"items": [{"name": 5}]}})"}),
         {false, false, true, false}},
        {doc({good_mail, good_cal, R"("signatures": [])"}), {false, false, true, false}},
        {doc({R"("mail": null)", R"("calendar": null)"}), {true, true, true, true}},
        {doc({R"("mail": {"work_start": -1})"}), {true, true, true, false}},
        {doc({R"("mail": {"work_start": 70000})"}), {true, true, true, false}},
        {doc({R"("mail": {"offline_months": 1.5})"}), {true, true, true, false}},
    };
    for (const auto& [text, c] : cases) {
        auto read = parse_settings(text);
        // Stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(read) << text;
        const Settings& s = read->settings;
        EXPECT_EQ(s.mail == MailOptions{}, c.mail_default) << text;
        // Every row that keeps the mail section sets this member to false, so the value has to
        // have come from the text.
        if (!c.mail_default) {
            EXPECT_FALSE(s.mail.mark_read_on_open) << text;
        }
        EXPECT_EQ(s.calendar == CalendarOptions{}, c.calendar_default) << text;
        EXPECT_EQ(s.signatures.empty(), c.signatures_empty) << text;
        EXPECT_EQ(read->clean, c.clean) << text;
        // The record in memory has version 1 whatever the text said, also after 2, 1.5, "2" or -3.
        EXPECT_EQ(s.version, 1u);
    }
    // Leniency ends at the outermost level. Text that is not an object gives no result at all, and
    // neither does empty text or a string with the byte 0xFF, which cannot occur in UTF-8.
    EXPECT_FALSE(parse_settings("[1]"));
    EXPECT_FALSE(parse_settings("null"));
    EXPECT_FALSE(parse_settings(""));
    EXPECT_FALSE(parse_settings("{\"mail\": \"\xff\"}"));
}

// The values here are mostly readable but out of range. They are corrected one by one or in pairs,
// and the rest of the section is not given up for them.
TEST(SettingsRead, Normalisation) {
    auto mail = [](std::string members) { return parsed("{\"mail\": {" + members + "}}").mail; };
    struct Hours {
        const char* members;
        std::uint16_t start, end;
    };
    // A pair is kept when the start lies before the end and the end is at most 1440. Otherwise
    // both go back to 480 and 1020: with 60 and 1441 the start is lost too, although it would be
    // fine alone.
    for (const auto& c : std::vector<Hours>{{R"("work_start": 1000, "work_end": 900)", 480, 1020},
                                            {R"("work_start": 600, "work_end": 600)", 480, 1020},
                                            {R"("work_start": 0, "work_end": 1440)", 0, 1440},
                                            {R"("work_start": 1440, "work_end": 1440)", 480, 1020},
                                            {R"("work_start": 60, "work_end": 1441)", 480, 1020}}) {
        auto m = mail(c.members);
        EXPECT_EQ(m.work_start, c.start) << c.members;
        EXPECT_EQ(m.work_end, c.end) << c.members;
    }
    struct Months {
        int in;
        std::uint32_t out;
    };
    // 0 to 120 are kept. A larger number becomes 0; it is neither cut down to 120 nor replaced by
    // the default of 12.
    for (auto [in, out] : std::vector<Months>{{0, 0}, {1, 1}, {120, 120}, {121, 0}, {5000, 0}})
        EXPECT_EQ(mail(fmt::format("\"offline_months\": {}", in)).offline_months, out) << in;
    using Days = std::vector<std::uint8_t>;
    // Days outside 1 to 7 are dropped, duplicates are merged and the rest is sorted. Of 5, 1, 9,
    // 1, 0, 3 the 9 and the 0 go, one 1 stays, and the result is 1, 3, 5.
    EXPECT_EQ(mail(R"("work_days": [5, 1, 9, 1, 0, 3])").work_days, Days({1, 3, 5}));
    EXPECT_EQ(mail(R"("work_days": [7, 1, 9, 1, 0])").work_days, Days({1, 7}));
    // A list that loses all its entries stays an empty list. It must not turn into null, which is
    // a state of its own.
    EXPECT_EQ(mail(R"("work_days": [8])").work_days, Days{});
    EXPECT_EQ(mail(R"("work_days": null)").work_days, std::nullopt);

    EXPECT_EQ(parsed(R"({"calendar": {"first_weekday": 0}})").calendar.first_weekday, std::nullopt);
    EXPECT_EQ(parsed(R"({"calendar": {"first_weekday": 6}})").calendar.first_weekday, 6);
    // 300 does more than unset the weekday as 0 does: the valid "iso" beside it is lost too,
    // because the section is refused as a whole.
    EXPECT_EQ(parsed(R"({"calendar": {"first_weekday": 300, "week_numbering": "iso"}})").calendar,
              CalendarOptions{});

    const auto set = parsed(R"({"signatures": {"a": {"items": [{"id": "s"}],
        "default_new": "s", "default_reply": "gone"}}})")
                         .signatures.at("a");
    // A default must name the id of an item in the same set. "s" does and is kept; "gone" does not
    // and is cleared.
    EXPECT_EQ(set.default_new, "s");
    EXPECT_EQ(set.default_reply, std::nullopt);

    auto offline = [](const char* text) { return parsed(text).offline.months_ahead; };
    // A missing member takes the default of 24, while an explicit null stays unset. If the two
    // were merged, a choice of null would be undone by the next read.
    EXPECT_EQ(offline(R"({"offline": {}})"), 24u);
    EXPECT_EQ(offline(R"({"offline": {"months_ahead": null}})"), std::nullopt);
}

// Letters are lowered, ä, ö, ü and ß become two letters each, and a run of other characters
// becomes one hyphen, with none at the ends. In "Café & Bar!" the é belongs to such a run, which
// gives "caf-bar". A name with nothing left gives "x".
TEST(Signatures, IdsFromNames) {
    struct Case {
        const char* name;
        const char* id;
    };
    for (const auto& c : std::vector<Case>{{"Büro Team", "buero-team"},
                                           {"Grüße", "gruesse"},
                                           {"STRASSE", "strasse"},
                                           {"Straße", "strasse"},
                                           {"Café & Bar!", "caf-bar"},
                                           {"ÄÖÜ", "aeoeue"},
                                           {"!!", "x"},
                                           {"-", "x"},
                                           {"Привет", "x"},
                                           {"  a1 -- b2  ", "a1-b2"}})
        EXPECT_EQ(signature_id_from_name(c.name), c.id) << c.name;
}

TEST(Signatures, AddRenameSetHtmlRemove) {
    AccountSignatures set;
    EXPECT_EQ(set.add("  Büro Team ", "<p>B</p>"), "buero-team");
    EXPECT_EQ(set.items.at(0).name, "Büro Team");
    // The first signature becomes the default for new messages by itself; the default for replies
    // stays unset until it is chosen.
    EXPECT_EQ(set.default_new, "buero-team");
    EXPECT_EQ(set.default_reply, std::nullopt);

    EXPECT_EQ(set.add("STRASSE", ""), "strasse");
    // Both spellings lead to "strasse", so the later one gets a suffix, and counting starts at 2.
    // The fallback "x" is numbered the same way.
    EXPECT_EQ(set.add("Straße", ""), "strasse-2");
    EXPECT_EQ(set.add("!!", ""), "x");
    EXPECT_EQ(set.add("?", ""), "x-2");
    EXPECT_EQ(set.add("-", ""), "x-3");
    EXPECT_EQ(set.default_new, "buero-team"); // later ones leave it alone

    // Ids compare byte for byte.
    AccountSignatures hand;
    hand.items.push_back({"Team", "Team", ""});
    EXPECT_EQ(hand.add("team", ""), "team");

    // Renaming changes the name and leaves the id, so defaults that refer to the signature by id
    // keep working.
    EXPECT_TRUE(signatures::rename_signature(set.items, "strasse", " Neu "));
    EXPECT_EQ(set.items.at(1).name, "Neu");
    EXPECT_EQ(set.items.at(1).id, "strasse");

    const auto before = set;
    set.remove("nope");
    EXPECT_EQ(set, before);

    // Removing a signature clears a default that names it and leaves the other default as it is.
    // Six were added and two are removed, so four remain.
    set.default_reply = "strasse-2";
    set.remove("strasse-2");
    EXPECT_EQ(set.default_reply, std::nullopt);
    EXPECT_EQ(set.default_new, "buero-team");
    set.remove("buero-team");
    EXPECT_EQ(set.default_new, std::nullopt);
    EXPECT_EQ(set.items.size(), 4u);
    EXPECT_EQ(set.items.front().id, "strasse");
}

// Two items share an id on purpose: only the first one is edited.
std::vector<Signature> signature_fixture() {
    return {{"a", "Alt", "<p>A</p>"}, {"b", "Bee", "<p>B</p>"}, {"b", "Zweites", "<p>2</p>"}};
}

TEST(Signatures, RenameTrimsAndRefusesBlanks) {
    struct Case {
        std::string_view id;
        std::string_view name;
        bool renamed;
        std::string_view a, b, second_b;
    };
    // Trimming also covers the no-break space (C2 A0) and the ideographic space (E3 80 80), but
    // spaces inside a name stay. The literal is split before "Büro" because B is a hex digit and
    // would otherwise be read as part of the escape. A name that is blank after trimming is
    // refused and the old one stays.
    for (const Case& c : std::initializer_list<Case>{
             {"a", " Neu ", true, "Neu", "Bee", "Zweites"},
             {"a",
              "\t\xC2\xA0"
              "Büro Team\xE3\x80\x80\n",
              true, "Büro Team", "Bee", "Zweites"},
             {"a", "Zwei  Worte", true, "Zwei  Worte", "Bee", "Zweites"},
             {"b", "Neu", true, "Alt", "Neu", "Zweites"},
             {"a", "   ", false, "Alt", "Bee", "Zweites"},
             {"a", "\xC2\xA0\t\n", false, "Alt", "Bee", "Zweites"},
             {"a", "", false, "Alt", "Bee", "Zweites"},
             {"A", "Neu", false, "Alt", "Bee", "Zweites"},
             {"nope", "Neu", false, "Alt", "Bee", "Zweites"},
         }) {
        auto items = signature_fixture();
        EXPECT_EQ(signatures::rename_signature(items, c.id, c.name), c.renamed) << c.name;
        EXPECT_EQ(items.at(0).name, c.a) << c.name;
        EXPECT_EQ(items.at(1).name, c.b) << c.name;
        EXPECT_EQ(items.at(2).name, c.second_b) << c.name;
        EXPECT_EQ(items.at(0).id, "a");
    }
    std::vector<Signature> none;
    EXPECT_FALSE(signatures::rename_signature(none, "a", "Neu"));
    EXPECT_TRUE(none.empty());
}

// Unlike a name, the HTML is not trimmed, and empty text is a valid value. The fixture has two
// items with the id "b", and just the one at index 1 may change.
TEST(Signatures, SetHtmlStoresTheTextAsGiven) {
    for (const std::string_view html : {"  <b>x</b> ", "", " "}) {
        auto items = signature_fixture();
        signatures::set_signature_html(items, "b", std::string(html));
        auto expected = signature_fixture();
        expected.at(1).html = html;
        EXPECT_EQ(items, expected) << html;
    }
    auto items = signature_fixture();
    signatures::set_signature_html(items, "nope", "<p>y</p>");
    EXPECT_EQ(items, signature_fixture());
    std::vector<Signature> none;
    signatures::set_signature_html(none, "a", "<p>y</p>");
    EXPECT_TRUE(none.empty());
}

// The settings path lies in a "cfg" directory that does not exist at first. The write tests can
// therefore see it being created, and put has to create it itself.
class SettingsFile : public ::testing::Test {
protected:
    std::filesystem::path path() const { return dir.path() / "cfg" / "settings.json"; }
    void put(const std::string& text) {
        std::filesystem::create_directories(path().parent_path());
        // Binary mode keeps bytes such as FF FE as they are. The stream is a temporary, so the
        // file is closed before the test reads it.
        std::ofstream(path(), std::ios::binary) << text;
    }
    void SetUp() override {
        // The variable has to be set before logging starts, so that the lines land in this test's
        // own directory, where log() looks for them.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
    }
    std::string log() const { return read_file(dir.path() / "logs" / "ostrel.log"); }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
};

TEST_F(SettingsFile, ArrayOrNullFileIsSetAsideWithOneWarnLine) {
    for (const char* text : {"[1, 2]", "null", "{\"mail\": ", "\xff\xfe{}"}) {
        put(text);
        EXPECT_EQ(read_settings_file(path()).settings, Settings::defaults()) << text;
        // The file is moved, not copied: the path is free afterwards and the backup holds the same
        // bytes. Each round replaces the backup of the round before.
        EXPECT_FALSE(std::filesystem::exists(path()));
        EXPECT_EQ(read_file(ostrel::main::with_suffix(path(), ".bak")), text);
    }
    const std::string lines = log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
    EXPECT_NE(lines.find("WARN"), std::string::npos);
    EXPECT_NE(lines.find("ist unlesbar; gesichert als"), std::string::npos);
    EXPECT_NE(lines.find(" (ok), es gelten die Standardwerte\n"), std::string::npos) << lines;
}

TEST_F(SettingsFile, WriteCreatesDirectoriesAndPrivateFileWithoutTemporaryLeft) {
    Settings s;
    s.general.theme = ThemeChoice::Dark;
    ASSERT_TRUE(write_settings(path(), s));
    EXPECT_EQ(read_file(path()), render_settings(s));
    EXPECT_FALSE(std::filesystem::exists(ostrel::main::with_suffix(path(), ".tmp")));
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask removes the file type bits from the mode. Only the owner may read and write the
    // file, and only the owner may enter the directory that the write created.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_settings_file(path()).settings, s);
    EXPECT_TRUE(read_settings_file(path()).clean);
    EXPECT_TRUE(log().empty());
}

TEST_F(SettingsFile, WriteUnderAFileFailsAndKeepsTheTarget) {
    // A plain file stands where the parent directory would have to be, so the directory cannot be
    // created and the write must return an error with a text.
    std::ofstream(dir.path() / "plain") << "x";
    auto written = write_settings(dir.path() / "plain" / "settings.json", Settings{});
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().text.empty());

    // A failing rename (the target is a directory) leaves no temporary file behind.
    std::filesystem::create_directories(path());
    EXPECT_FALSE(write_settings(path(), Settings{}));
    EXPECT_FALSE(std::filesystem::exists(ostrel::main::with_suffix(path(), ".tmp")));
}

// A missing file is a normal start, unlike an unreadable one: there is no log line and no backup.
TEST_F(SettingsFile, MissingFileReadsDefaultsSilently) {
    EXPECT_EQ(read_settings_file(path()).settings, Settings::defaults());
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(std::filesystem::exists(ostrel::main::with_suffix(path(), ".bak")));
}

// The sources are tried in order. OSTREL_SETTINGS wins and is taken as given, even when relative;
// an empty value counts as unset. XDG_CONFIG_HOME counts only when it is absolute, and after it
// comes .config under HOME.
TEST(SettingsPath, FromTheEnvironment) {
    ostrel_test::Env env;
    env.set("OSTREL_SETTINGS", "rel/s.json");
    EXPECT_EQ(settings_path(), std::filesystem::path("rel/s.json"));
    env.set("OSTREL_SETTINGS", "");
    env.set("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(settings_path(), std::filesystem::path("/x/config/hovrin/settings.json"));
    env.set("XDG_CONFIG_HOME", "relative");
    env.set("HOME", "/home/anna");
    EXPECT_EQ(settings_path(), std::filesystem::path("/home/anna/.config/hovrin/settings.json"));
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", "");
    // The password database's home then.
    auto path = settings_path();
    // This home depends on the user who runs the test, so just the file name and the absolute path
    // can be checked.
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "settings.json");
    EXPECT_TRUE(path->is_absolute());
}

} // namespace
