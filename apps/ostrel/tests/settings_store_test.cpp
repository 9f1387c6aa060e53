/*
 * Checks the settings store against a real file in a temporary directory: which changes reach the
 * disk, which ones notify observers, and what happens to a file that could not be read cleanly.
 * Changes go through the store's update with its context, and the tests then compare the record in
 * memory, the bytes or stamp of the file, and the log. Opening another store on the same path
 * stands for the next start of the program.
 */
#include "log_env.hpp"

#include <gtest/gtest.h>
#include <ostrel/main/json_file.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <sys/stat.h>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>

namespace {

using namespace ostrel::shell::options;
using ostrel_test::read_file;
using Ctx = SettingsStore::Context;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
    }
    // The cfg directory does not exist at first, so a first write has to create it. put makes it
    // for tests that begin with an existing file.
    std::filesystem::path path() const { return dir.path() / "cfg" / "settings.json"; }
    std::filesystem::path backup() const { return ostrel::main::with_suffix(path(), ".bak"); }
    void put(const std::string& text) {
        std::filesystem::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << text;
    }
    std::string log() const { return read_file(dir.path() / "logs" / "ostrel.log"); }

    ui_kit::Handle<SettingsStore> open_store() {
        return app->make<SettingsStore>(
            SettingsStore::load_from(path(), ostrel_i18n::FormatSettings::from_locale_tag("de")));
    }
    template <class F> void change(ui_kit::Handle<SettingsStore>& store, F f) {
        store.update([&](SettingsStore& s, Ctx& ctx) { f(s, ctx); });
    }
    // Inode and modification time together tell whether the file was written at all. Comparing
    // content would miss a write of the same bytes.
    struct FileStamp {
        ino_t inode = 0;
        timespec mtime{};
        bool operator==(const FileStamp& o) const {
            return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec &&
                   mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };
    FileStamp stamp() const {
        struct stat st {};
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(::stat(path().c_str(), &st), 0);
        return {st.st_ino, st.st_mtim};
    }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST_F(SettingsStoreTest, OnlyRealChangesWriteAndNotify) {
    auto store = open_store();
    int notified = 0;
    auto sub = ui_kit::observe(store, [&] { ++notified; });

    // true is already the default, so this changes nothing: no notification and not even a file.
    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_flag(ctx, Flag::MarkReadOnOpen, true); });
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(std::filesystem::exists(path()));

    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_flag(ctx, Flag::MarkExternal, false); });
    EXPECT_EQ(notified, 1);
    const auto first = stamp();
    EXPECT_EQ(read_file(path()), render_settings(store.read().settings));

    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_flag(ctx, Flag::MarkExternal, false); });
    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::System); });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(stamp(), first);

    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_work_hours(ctx, 1000, 900); });
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(stamp() == first);
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(ostrel::main::with_suffix(path(), ".tmp")));
    EXPECT_TRUE(log().empty());

    // Stored unchanged; the next start corrects the pair.
    EXPECT_NE(read_file(path()).find("\"work_start\": 1000"), std::string::npos);
    auto next = open_store();
    // 900 looks usable on its own, but start and end are judged as a pair, so 1000 and 900 both
    // give way to 480 and 1020. mark_external in the same section keeps its stored value.
    EXPECT_EQ(next.read().settings.mail.work_start, 480);
    EXPECT_EQ(next.read().settings.mail.work_end, 1020);
    EXPECT_FALSE(next.read().settings.mail.mark_external);
}

TEST_F(SettingsStoreTest, EveryOperationReachesTheFile) {
    auto store = open_store();
    // Ids come from the name at the time of adding, Privat giving privat, and stay fixed: after
    // the rename to Zuhause the later calls still use privat. Toggling day 2 on when it is already
    // there leaves {1, 2, 3} without a duplicate.
    change(store, [](SettingsStore& s, Ctx& ctx) {
        s.set_flag(ctx, Flag::SuggestSendLater, true);
        s.set_flag(ctx, Flag::MapiReadAccess, true);
        s.set_flag(ctx, Flag::MapiPrompt, false);
        s.set_theme(ctx, ThemeChoice::Dark);
        s.set_work_days(ctx, toggle_work_day({1, 2, 3}, 2, true));
        s.set_mapi_account(ctx, "anna");
        AccountSignatures set;
        set.add("Büro Team", "<p>1</p>");
        set.add("Privat", "<p>2</p>");
        s.replace_account_signatures(ctx, "acc", set);
        s.rename_signature(ctx, "acc", "privat", "Zuhause");
        s.set_signature_html(ctx, "acc", "privat", "<p>3</p>");
        s.set_default_signature(ctx, "acc", DefaultSignature::Reply, "privat");
        s.update(ctx, [](Settings& all) { all.mail.offline_months = 6; });
    });
    const Settings& s = store.read().settings;
    EXPECT_EQ(s.mail.work_days, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.signatures.at("acc").items.at(1).name, "Zuhause");
    EXPECT_EQ(s.signatures.at("acc").default_reply, "privat");
    auto reread = open_store();
    EXPECT_EQ(reread.read().settings, s);

    // Removing the reply default clears only that one.
    change(store, [](SettingsStore& st, Ctx& ctx) { st.remove_signature(ctx, "acc", "privat"); });
    EXPECT_EQ(store.read().settings.signatures.at("acc").default_reply, std::nullopt);
    // Büro Team became buero-team. No call here sets default_new by name, yet it has a value, and
    // removing the other signature leaves it alone.
    EXPECT_EQ(store.read().settings.signatures.at("acc").default_new, "buero-team");
    EXPECT_EQ(open_store().read().settings, store.read().settings);
}

TEST_F(SettingsStoreTest, SignatureOperationOnUnknownAccountCreatesAnEmptyEntry) {
    auto store = open_store();
    int notified = 0;
    auto sub = ui_kit::observe(store, [&] { ++notified; });
    // Nothing is removed, but the missing account is created on the way, and that counts as a real
    // change.
    change(store, [](SettingsStore& s, Ctx& ctx) { s.remove_signature(ctx, "neu", "x"); });
    EXPECT_EQ(notified, 1);
    // The search text includes line breaks and indentation, so it also pins the layout and shows
    // that absent defaults are written as null.
    EXPECT_NE(read_file(path()).find(R"("neu": {
      "items": [],
      "default_new": null,
      "default_reply": null
    })"),
              std::string::npos);
}

TEST_F(SettingsStoreTest, RefusedRenameWritesNothingAndIsReported) {
    auto store = open_store();
    change(store, [](SettingsStore& s, Ctx& ctx) {
        AccountSignatures set;
        set.add("Büro", "<p>1</p>");
        s.replace_account_signatures(ctx, "acc", set);
    });
    // Taken after the set-up write, and the observer is added after it too, so only the later
    // calls are measured.
    const auto written = stamp();
    int notified = 0;
    auto sub = ui_kit::observe(store, [&] { ++notified; });

    bool renamed = true;
    // White space alone trims to nothing and is refused; the next call fails for another reason,
    // an id that does not exist.
    change(store, [&](SettingsStore& s, Ctx& ctx) {
        renamed = s.rename_signature(ctx, "acc", "buero", " \t ");
    });
    EXPECT_FALSE(renamed);
    change(store, [&](SettingsStore& s, Ctx& ctx) {
        renamed = s.rename_signature(ctx, "acc", "nope", "Neu");
    });
    EXPECT_FALSE(renamed);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(stamp(), written);

    // The name is trimmed, but the id stays buero; it is not derived again as buero-team.
    change(store, [&](SettingsStore& s, Ctx& ctx) {
        renamed = s.rename_signature(ctx, "acc", "buero", "  Büro Team ");
    });
    EXPECT_TRUE(renamed);
    EXPECT_EQ(notified, 1);
    change(store,
           [](SettingsStore& s, Ctx& ctx) { s.set_signature_html(ctx, "acc", "buero", ""); });
    EXPECT_EQ(notified, 2);
    const auto reread = open_store();
    const Signature& item = reread.read().settings.signatures.at("acc").items.at(0);
    EXPECT_EQ(item, (Signature{"buero", "Büro Team", ""}));
}

TEST_F(SettingsStoreTest, FailedWriteStillNotifiesAndLogsOneWarnLine) {
    // A file where the directory should be: fails for root as well.
    std::ofstream(dir.path() / "cfg") << "x";
    auto store = open_store();
    int notified = 0;
    auto sub = ui_kit::observe(store, [&] { ++notified; });
    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::Light); });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(store.read().settings.general.theme, ThemeChoice::Light);
    // Exactly one line in total, so opening the store on the blocked path logged nothing either.
    const std::string lines = log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find("WARN  Einstellungen konnten nicht gespeichert werden: "),
              std::string::npos)
        << lines;
}

TEST_F(SettingsStoreTest, UncleanFileIsKeptAsBackupBeforeTheFirstWrite) {
    // Both texts are valid JSON. The first carries version 2, the second a string where the
    // calendar section should be an object.
    const std::string newer = R"({"version": 2, "mail": {"offline_months": 3}})";
    const std::string bad_section = R"({"mail": {"offline_months": 3}, "calendar": "x"})";
    for (const std::string& text : {newer, bad_section}) {
        std::filesystem::remove(backup());
        put(text);
        auto store = open_store();
        EXPECT_EQ(read_file(path()), text); // left in place while nothing changes
        EXPECT_FALSE(std::filesystem::exists(backup()));
        change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::Dark); });
        EXPECT_EQ(read_file(backup()), text);
        EXPECT_EQ(read_file(path()), render_settings(store.read().settings));
        // Only the first write keeps a copy.
        change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::Light); });
        EXPECT_EQ(read_file(backup()), text);
    }
    // A clean file is replaced without a copy.
    std::filesystem::remove(backup());
    // Opens the file that the last store in the loop wrote, which is clean by now.
    auto store = open_store();
    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::Dark); });
    EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(SettingsStoreTest, DamagedFileSetAsideIsNotOverwrittenByTheFirstWrite) {
    // Valid JSON, but an array at the top where the sections are expected in an object.
    put("[1]");
    auto store = open_store();
    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::Dark); });
    EXPECT_EQ(read_file(backup()), "[1]");
    EXPECT_EQ(read_file(path()), render_settings(store.read().settings));
}

TEST_F(SettingsStoreTest, LoadTakesThePathFromTheEnvironment) {
    // Missing sections and a missing version do not make a file unclean, so keep_before_write is
    // false further down.
    put(R"({"general": {"theme": "dark"}})");
    env.set("OSTREL_SETTINGS", path().string());
    auto store = app->make<SettingsStore>(SettingsStore::load());
    EXPECT_EQ(store.read().path, path());
    EXPECT_EQ(store.read().settings.general.theme, ThemeChoice::Dark);
    EXPECT_FALSE(store.read().keep_before_write);
    // No formats are passed in here, so load has to find them itself; the value depends on the
    // machine, hence only a check that there is one.
    EXPECT_FALSE(store.read().system_formats.locale.empty());
}

TEST_F(SettingsStoreTest, WithoutPathWorksInMemory) {
    auto store = app->make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    int notified = 0;
    auto sub = ui_kit::observe(store, [&] { ++notified; });
    change(store, [](SettingsStore& s, Ctx& ctx) { s.set_theme(ctx, ThemeChoice::Dark); });
    EXPECT_EQ(notified, 1);
    // Having no path is not a failed write, so there is no warning, unlike with a blocked
    // directory.
    EXPECT_TRUE(log().empty());
}

TEST(ToggleWorkDay, RemovesThenAddsAndSorts) {
    using Days = std::vector<std::uint8_t>;
    // Removing first prevents duplicates: {1, 2, 5} becomes {1, 5}, then {1, 5, 2}, then sorted
    // {1, 2, 5}. The order is plain numeric and takes no account of the first weekday.
    EXPECT_EQ(toggle_work_day({1, 2, 5}, 2, true), Days({1, 2, 5}));
    EXPECT_EQ(toggle_work_day({5, 1}, 3, true), Days({1, 3, 5}));
    EXPECT_EQ(toggle_work_day({1, 2, 5}, 2, false), Days({1, 5}));
    EXPECT_EQ(toggle_work_day({}, 7, false), Days{});
}

} // namespace
