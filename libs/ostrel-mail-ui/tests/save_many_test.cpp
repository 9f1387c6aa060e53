// Saving several messages into a folder through the module: the folder dialog, the names against
// the batch, the folder and files that appear before the write, messages on their way or without
// text, write failures, and the one notice with the counts.

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <module_fixture.hpp>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <relay_store.hpp>
#include <sstream>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace fs = std::filesystem;
namespace kit = ui_kit::widgets;
using ostrel_mail_ui::module::MailModule;
using testing::IsEmpty;

// Noon UTC, so that the day is the same in the zones the tests run in.
constexpr std::int64_t kJan15 = 1'800'014'400; // 2027-01-15
constexpr std::int64_t kJan16 = kJan15 + 86'400;

// A real store whose raw messages can be held back for a number of answers, with a look at every
// query of a message's text before it is answered.
class Source final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Message id to the number of answers that are still Pending.
    mutable std::map<std::string, int> pending;
    mutable std::map<std::string, int> queries;
    std::function<void(const cs::MessageId&)> on_query;

    cs::AttachmentData attachment_data(const cs::MessageId& m, std::string_view a) const override {
        if (a == "@raw-message") {
            ++queries[m.str()];
            if (on_query)
                on_query(m);
            if (auto it = pending.find(m.str()); it != pending.end() && it->second > 0) {
                --it->second;
                return cs::attachment_data::Pending{};
            }
        }
        return RelayStore::attachment_data(m, a);
    }
};

std::string raw_text(const std::string& id) {
    return "Subject: " + id + "\r\n\r\nText " + id + "\r\n";
}

// Anna's Inbox: messages with their subjects and dates; all but "none" have their raw text.
std::shared_ptr<cs::Store> mail() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(module_fixture::folder("a/inbox", cs::FolderRole::Inbox, "Inbox"));
    struct Entry {
        const char* id;
        const char* subject;
        std::int64_t date;
    };
    const Entry entries[] = {{"n1", "Angebot", kJan15}, {"n2", "angebot", kJan15},
                             {"n3", "Bericht", kJan15}, {"n4", "Bericht", kJan15},
                             {"n5", "Notiz", kJan15},   {"n6", "  ", kJan16},
                             {"none", "Leer", kJan15}};
    for (const Entry& e : entries) {
        cs::Message m = module_fixture::message(e.id, "a/inbox", e.date);
        m.subject = e.subject;
        store->insert_message(m, {});
        if (std::string_view(e.id) == "none")
            continue;
        const std::string text = raw_text(e.id);
        store->insert_attachment(
            cs::MessageId(e.id), "@raw-message",
            std::make_shared<std::vector<std::byte>>(
                reinterpret_cast<const std::byte*>(text.data()),
                reinterpret_cast<const std::byte*>(text.data()) + text.size()));
    }
    return store;
}

// The content of files that another program put into the folder.
constexpr const char* kTaken = "belegt";

void put(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Name to content of every entry in the folder (directories as "<dir>"); empty when the folder
// is gone.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory()) {
            out[it->path().filename().string()] = "<dir>";
            continue;
        }
        std::ostringstream content;
        content << std::ifstream(it->path(), std::ios::binary).rdbuf();
        out[it->path().filename().string()] = content.str();
    }
    return out;
}

class SaveMany : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        source = std::make_shared<Source>(mail());
        module.emplace(module_fixture::make_module(source));
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new QWidget;
        });
        kit::testing::run_pending();
        std::string made = (fs::temp_directory_path() / "ostrel-save-many.XXXXXX").string();
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        folder = made;
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::vector<QFileDialog*> dialogs() const {
        const QList<QFileDialog*> found =
            window.window()->findChildren<QFileDialog*>("folder-dialog");
        return {found.begin(), found.end()};
    }
    // Starts the save of `ids` and returns its dialog.
    QFileDialog* start(const std::vector<const char*>& ids) {
        std::vector<cs::MessageId> list;
        for (const char* id : ids)
            list.emplace_back(id);
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            m.save_messages_to_folder(list, window, ctx);
        });
        kit::testing::run_pending();
        const auto shown = dialogs();
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? nullptr : shown.back();
    }
    // Picks `folder` in the dialog as the user would, and waits for the notice.
    bool pick_and_wait(QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(folder.string()));
        // QDialog's public slot runs the file dialog's own accept.
        static_cast<QDialog*>(dialog)->accept();
        return test_support::eventually([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            kit::testing::run_pending();
            return !root->notifications().ids().empty();
        });
    }
    // The one notice as (kind, text); the list is emptied.
    std::pair<kit::NotificationKind, std::string> take_notice() {
        auto& notices = root->notifications();
        EXPECT_EQ(notices.ids().size(), 1u);
        if (notices.ids().empty())
            return {kit::NotificationKind::Info, ""};
        const kit::Notification* n = notices.find(notices.ids().back());
        auto out = std::pair{n->kind, n->text};
        notices.clear();
        return out;
    }

    std::shared_ptr<Source> source;
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    fs::path folder;
};

// A name is taken by one chosen before in the batch (ASCII case ignored), by an entry of the
// folder, and by a file that appears after the names were chosen; a blank subject is "Message".
TEST_F(SaveMany, NamesAvoidTheBatchTheFolderAndFilesCreatedMeanwhile) {
    put(folder / "2027-01-15 Bericht.eml", "schon da");
    source->on_query = [&](const cs::MessageId& id) {
        if (id.str() == "n5" && source->queries["n5"] == 1)
            put(folder / "2027-01-15 Notiz.eml", "von anderswo");
    };
    QFileDialog* dialog = start({"n1", "n2", "n3", "n4", "n5", "n6"});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pick_and_wait(dialog));
    EXPECT_EQ(take_notice(),
              std::pair(kit::NotificationKind::Success, std::string("6 messages saved")));
    const std::map<std::string, std::string> expected = {
        {"2027-01-15 Angebot.eml", raw_text("n1")},
        {"2027-01-15 angebot (2).eml", raw_text("n2")},
        {"2027-01-15 Bericht.eml", "schon da"},
        {"2027-01-15 Bericht (2).eml", raw_text("n3")},
        {"2027-01-15 Bericht (3).eml", raw_text("n4")},
        {"2027-01-15 Notiz.eml", "von anderswo"},
        {"2027-01-15 Notiz (2).eml", raw_text("n5")},
        {"2027-01-16 Message.eml", raw_text("n6")},
    };
    EXPECT_EQ(listing(folder), expected);
    for (const auto& [name, content] : expected) {
        if (content.starts_with("Subject:")) {
            SCOPED_TRACE(name);
            EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

// Every message saved, or the counts of saved, asked-for and failed ones: messages without text,
// unknown ones, ones on their way (which are asked for again), names taken up to the last
// number, and a folder that vanished.
TEST_F(SaveMany, TheNoticeCountsWhatWasSaved) {
    struct Case {
        const char* name;
        std::vector<const char*> ids;
        std::map<std::string, int> pending;
        // Run at the first query of n1, before the answer.
        std::function<void(const fs::path&)> meanwhile;
        kit::NotificationKind kind;
        std::string text;
        // The files of the folder at the end, those taken meanwhile aside.
        std::map<std::string, std::string> files;
        std::map<std::string, int> queries;
        std::size_t taken = 0; // files that `meanwhile` put there, left untouched
    };
    const auto numbered_up_to = [](int last) {
        return [last](const fs::path& dir) {
            put(dir / "2027-01-15 Angebot.eml", kTaken);
            for (int i = 2; i <= last; ++i)
                put(dir / ("2027-01-15 Angebot (" + std::to_string(i) + ").eml"), kTaken);
        };
    };
    const std::string angebot = "2027-01-15 Angebot.eml";
    const std::string bericht = "2027-01-15 Bericht.eml";
    const std::vector<Case> cases = {
        {"every one",
         {"n1", "n3"},
         {},
         {},
         kit::NotificationKind::Success,
         "2 messages saved",
         {{angebot, raw_text("n1")}, {bericht, raw_text("n3")}},
         {{"n1", 1}, {"n3", 1}}},
        {"one without text",
         {"n1", "none", "n3"},
         {},
         {},
         kit::NotificationKind::Warning,
         "Saved 2 of 3 messages, 1 failed.",
         {{angebot, raw_text("n1")}, {bericht, raw_text("n3")}},
         {{"n1", 1}, {"none", 1}, {"n3", 1}}},
        {"one unknown",
         {"gone", "n1"},
         {},
         {},
         kit::NotificationKind::Warning,
         "Saved 1 of 2 messages, 1 failed.",
         {{angebot, raw_text("n1")}},
         {{"gone", 1}, {"n1", 1}}},
        {"on its way, then there",
         {"n1", "n3"},
         {{"n1", 2}},
         {},
         kit::NotificationKind::Success,
         "2 messages saved",
         {{angebot, raw_text("n1")}, {bericht, raw_text("n3")}},
         {{"n1", 3}, {"n3", 1}}},
        {"on its way, then without text",
         {"none", "n1"},
         {{"none", 2}},
         {},
         kit::NotificationKind::Warning,
         "Saved 1 of 2 messages, 1 failed.",
         {{angebot, raw_text("n1")}},
         {{"none", 3}, {"n1", 1}}},
        {"taken up to 999",
         {"n1"},
         {},
         numbered_up_to(999),
         kit::NotificationKind::Success,
         "1 message saved",
         {{"2027-01-15 Angebot (1000).eml", raw_text("n1")}},
         {{"n1", 1}},
         999},
        {"taken up to 1000",
         {"n1", "n3"},
         {},
         numbered_up_to(1000),
         kit::NotificationKind::Warning,
         "Saved 1 of 2 messages, 1 failed.",
         {{bericht, raw_text("n3")}},
         {{"n1", 1}, {"n3", 1}},
         1000},
        {"the folder vanished",
         {"n1", "n3"},
         {},
         [](const fs::path& dir) { fs::remove_all(dir); },
         kit::NotificationKind::Warning,
         "Saved 0 of 2 messages, 2 failed.",
         {},
         {{"n1", 1}, {"n3", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        source->pending = c.pending;
        source->queries.clear();
        source->on_query = [&](const cs::MessageId& id) {
            if (c.meanwhile && id.str() == "n1" && source->queries["n1"] == 1)
                c.meanwhile(folder);
        };
        QFileDialog* dialog = start(c.ids);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(pick_and_wait(dialog));
        EXPECT_EQ(take_notice(), std::pair(c.kind, c.text));
        std::map<std::string, std::string> files = listing(folder);
        EXPECT_EQ(std::erase_if(files, [](const auto& f) { return f.second == kTaken; }), c.taken);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(source->queries, c.queries);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fs::remove_all(folder);
    }
}

// The dialog picks one directory; cancelled, or answering nothing, it writes nothing and shows
// nothing.
TEST_F(SaveMany, ACancelledDialogDoesNothing) {
    QFileDialog* dialog = start({"n1", "n3"});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), window.window());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    // The closed dialog deletes itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kit::testing::run_pending();
    EXPECT_THAT(dialogs(), IsEmpty());

    dialog = start({"n1"});
    ASSERT_NE(dialog, nullptr);
    Q_EMIT dialog->filesSelected(QStringList());
    dialog->reject();
    // Nothing was started that could still come: no query, no file, no notice.
    QCoreApplication::processEvents();
    kit::testing::run_pending();
    EXPECT_THAT(source->queries, IsEmpty());
    EXPECT_THAT(listing(folder), IsEmpty());
    EXPECT_THAT(module_fixture::take_notice_texts(root->notifications()), IsEmpty());
}

} // namespace
