// The attachment strip and its actions in the real pane: each chip shows the policy's verdict
// by its icon, label and tooltip before any click, and its menu offers only what the verdict
// allows; "Open" refuses by name and again by content, tells of bytes on their way and of bytes
// that cannot come, hands a file to the desktop or a message file to a window of its own; "Save
// as …" parks a save whose bytes are on their way and opens the dialog once they came.

#include <QFileDialog>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/attachments.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <relay_store.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace fs = std::filesystem;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using testing::ElementsAre;
using testing::IsEmpty;

cs::SharedBytes bytes_of(std::string_view text) {
    const auto* b = reinterpret_cast<const std::byte*>(text.data());
    return std::make_shared<const std::vector<std::byte>>(b, b + text.size());
}

cs::Attachment attachment(std::string id, std::string name, std::uint64_t size) {
    cs::Attachment a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.mime_type = "application/octet-stream";
    a.size = size;
    return a;
}

constexpr std::string_view kPdf = "%PDF-1.4\n%%EOF\n";
constexpr std::string_view kInner = "From: Bert <bert@example.org>\r\nTo: anna@example.org\r\n"
                                    "Subject: Innen\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\n"
                                    "\r\nDer innere Text\r\n";
constexpr std::string_view kElf = "\x7f"
                                  "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00";
// Text to the policy, which reads its opening words; a page to a desktop that sniffs further.
constexpr std::string_view kNotes = "Notes from the meeting on Monday, in brief:\n"
                                    "<html><body><script>alert(1)</script></body></html>\n";

cs::Attachment typed(std::string id, std::string name, std::string type, std::uint64_t size) {
    cs::Attachment a = attachment(std::move(id), std::move(name), size);
    a.mime_type = std::move(type);
    return a;
}

// m1 carries one attachment of each verdict and two message files; m2 a disguised program.
std::shared_ptr<mail_ui_test::LateAttachments> mail() {
    auto store = module_fixture::Mail{}.store();
    cs::MessageBody body;
    body.text = "Anbei";
    body.attachments = {attachment("readme", "README", 2048),
                        attachment("zip", "archiv.zip", 3'000'000),
                        attachment("pdf", "bericht.pdf", kPdf.size()),
                        attachment("eml", "report.EML", kInner.size()),
                        attachment("txt", "report.eml.txt", kInner.size())};
    store->insert_message(module_fixture::message("m1", "a/inbox", 1'800'000'900), body);
    store->insert_attachment(cs::MessageId("m1"), "pdf", bytes_of(kPdf));
    store->insert_attachment(cs::MessageId("m1"), "eml", bytes_of(kInner));
    store->insert_attachment(cs::MessageId("m1"), "txt", bytes_of(kInner));
    store->insert_attachment(cs::MessageId("m1"), "zip", bytes_of("PK\x03\x04"));
    store->insert_attachment(cs::MessageId("m1"), "@raw-message", bytes_of(kInner));
    cs::MessageBody disguised;
    disguised.text = "Rechnung";
    disguised.attachments = {attachment("fake", "rechnung.pdf", kElf.size())};
    store->insert_message(module_fixture::message("m2", "a/inbox", 1'800'000'800), disguised);
    store->insert_attachment(cs::MessageId("m2"), "fake", bytes_of(kElf));
    // m3: names that say something else than they seem to, and parts without a name.
    cs::MessageBody tricky;
    tricky.text = "Siehe Anhang";
    tricky.attachments = {
        attachment("trail", "notes.txt\u3000.\u3000.", kNotes.size()),
        attachment("upper", "Notes.TXT", kNotes.size()),
        attachment("rlo", "invoice\u202Etxt.exe", kElf.size()),
        typed("fwd", "", "message/rfc822", kInner.size()),
        typed("blob", "", "application/octet-stream", 3),
    };
    store->insert_message(module_fixture::message("m3", "a/inbox", 1'800'000'700), tricky);
    store->insert_attachment(cs::MessageId("m3"), "trail", bytes_of(kNotes));
    store->insert_attachment(cs::MessageId("m3"), "upper", bytes_of(kNotes));
    store->insert_attachment(cs::MessageId("m3"), "rlo", bytes_of(kElf));
    store->insert_attachment(cs::MessageId("m3"), "fwd", bytes_of(kInner));
    return std::make_shared<mail_ui_test::LateAttachments>(store);
}

struct MenuRow {
    std::string text; // "---" for a separator
    bool enabled = false;
    bool operator==(const MenuRow&) const = default;
};

class Attachments : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        std::string made = (fs::temp_directory_path() / "ostrel-chips-XXXXXX").string();
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        runtime = made;
        ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        module = make_module(source);
        module->update([this](MailModule& m, MailModule::Ctx&) {
            m.set_file_opener([this](const fs::path& path) {
                opened.push_back(path);
                return true;
            });
        });
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new ostrel_mail_ui::module::MailModuleView(*module);
        });
        window.window()->resize(1400, 800);
        windows_before = kit::open_windows().size();
        kit::testing::run_pending();
    }
    void TearDown() override {
        for (const kit::WindowHandle& w : kit::open_windows())
            if (w.is_open())
                w.window()->close();
        kit::testing::run_pending();
        fs::remove_all(runtime);
    }

    void select(const char* id) {
        module->read().message_list().update(
            [&](ml::MessageListState& list, auto& ctx) { list.select_id(id, ctx); });
        kit::testing::run_pending();
        ASSERT_EQ(module->read().selected_message(), cs::MessageId(id));
    }
    kit::Button* chip(int i) const {
        return qobject_cast<kit::Button*>(kit::testing::find(
            root, ui_kit::ElementId(QString("attachment-%1").arg(i).toStdString())));
    }
    const cs::Attachment& listed(int i) const {
        return module->read().shown_body()->attachments.at(static_cast<std::size_t>(i));
    }
    std::vector<MenuRow> menu_of(const cs::Attachment& a) const {
        kit::Menu menu;
        ostrel_mail_ui::reading::attachment_policy_actions(
            ostrel_mail_ui::reading::attachment_chip(*module, cs::MessageId("m1"), a).entry, menu,
            window);
        std::vector<MenuRow> rows;
        for (const kit::MenuEntry& e : menu.entries()) {
            if (std::holds_alternative<kit::MenuSeparator>(e))
                rows.push_back({"---", false});
            else if (const auto* item = std::get_if<kit::MenuItem>(&e))
                rows.push_back({item->label, !item->disabled});
        }
        return rows;
    }
    void open(const char* message, const cs::Attachment& a) {
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            m.open_attachment(cs::MessageId(message), a, window, ctx);
        });
        kit::testing::run_pending();
    }
    // The notices once `count` are there (waiting on background jobs and timers).
    std::vector<std::string> notices(std::size_t count) {
        auto& list = root->notifications();
        EXPECT_TRUE(test_support::eventually([&] {
            QCoreApplication::processEvents();
            kit::testing::run_pending();
            return list.ids().size() >= count;
        })) << "expected "
            << count << " notices";
        return module_fixture::take_notice_texts(list);
    }
    // The notices listed now, left in place.
    std::vector<std::string> texts_now() const {
        std::vector<std::string> out;
        for (auto id : root->notifications().ids())
            out.push_back(root->notifications().find(id)->text);
        return out;
    }
    // The notices once they read `expected` (or what they read when the wait ran out).
    std::vector<std::string> settled(const std::vector<std::string>& expected) {
        (void)test_support::eventually([&] {
            QCoreApplication::processEvents();
            kit::testing::run_pending();
            return texts_now() == expected;
        });
        return module_fixture::take_notice_texts(root->notifications());
    }
    std::vector<QFileDialog*> dialogs() const {
        const QList<QFileDialog*> found =
            window.window()->findChildren<QFileDialog*>("save-dialog");
        return {found.begin(), found.end()};
    }

    std::shared_ptr<mail_ui_test::LateAttachments> source = mail();
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    std::size_t windows_before = 0;
    std::vector<fs::path> opened;
    fs::path runtime;
};

TEST_F(Attachments, EachChipShowsItsVerdictAndItsMenuOffersOnlyWhatItAllows) {
    select("m1");
    const std::string blocked = "Not permitted by your organization";
    const std::string no_extension = "The file name has no extension; its type is unclear.";
    const std::string save_only = "Your organization only permits saving files of this type.";
    struct Case {
        int index;
        std::string label;
        std::string icon;
        std::string tooltip;
        std::vector<MenuRow> menu;
    };
    const std::vector<Case> cases = {
        {0,
         "README · 2\u00a0KB · " + blocked,
         "icons/tabler/outline/lock.svg",
         no_extension,
         {{blocked, false},
          {"---", false},
          {"Open", false},
          {"Save as …", false},
          {"---", false},
          {no_extension, false}}},
        {1,
         "archiv.zip · 2.9\u00a0MB",
         "icons/tabler/outline/alert-triangle.svg",
         save_only,
         {{"Open", false}, {"Save as …", true}, {"---", false}, {save_only, false}}},
        {2,
         "bericht.pdf · 15\u00a0B",
         "icons/tabler/outline/paperclip.svg",
         "Open or save",
         {{"Open", true}, {"Save as …", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kit::Button* button = chip(c.index);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->text().toStdString(), c.label);
        EXPECT_EQ(button->icon_path(), c.icon);
        EXPECT_EQ(button->toolTip().toStdString(), c.tooltip);
        EXPECT_EQ(menu_of(listed(c.index)), c.menu);
        // The chip sits in its own area, which opens the same menu as a context menu.
        EXPECT_EQ(button->parentWidget()->objectName(), QString("attachment-area-%1").arg(c.index));
    }

    // A new policy redraws the chips of the shown message.
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        auto rules = ostrel_core::attachment_policy::AttachmentPolicy::built_in();
        rules.allowed.erase("pdf");
        m.set_attachment_policy(rules, ctx);
    });
    kit::testing::run_pending();
    ASSERT_NE(chip(2), nullptr);
    EXPECT_EQ(chip(2)->icon_path(), "icons/tabler/outline/lock.svg");
    module->update([](MailModule& m, MailModule::Ctx& ctx) {
        m.set_attachment_policy(ostrel_core::attachment_policy::AttachmentPolicy::built_in(), ctx);
    });
    kit::testing::run_pending();

    // The button opens the menu under itself.
    chip(2)->click();
    kit::testing::run_pending();
    auto* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "dropdown-menu:attachment-2");
    popup->close();
    kit::testing::run_pending();
}

TEST_F(Attachments, OpenRefusesByNameAndByContentAndTellsOfMissingBytes) {
    select("m1");
    // Blocked by name: an error naming the file with the reason; save-only: the reason alone.
    open("m1", listed(0));
    open("m1", listed(1));
    EXPECT_THAT(notices(2),
                ElementsAre("“README”: not permitted by your organization. The file name has no "
                            "extension; its type is unclear.",
                            "Your organization only permits saving files of this type."));
    // A program dressed as a PDF is refused once its bytes are read.
    open("m2", attachment("fake", "rechnung.pdf", kElf.size()));
    const std::vector<std::string> disguised = notices(1);
    ASSERT_EQ(disguised.size(), 1u);
    EXPECT_THAT(disguised[0], testing::StartsWith("“rechnung.pdf”: not permitted"));
    // On its way, then absent: the loading notice gives way to the answer.
    source->pending_for["pdf"] = 1;
    source->absent_after = {"pdf"};
    open("m1", listed(2));
    EXPECT_THAT(texts_now(), ElementsAre("Loading “bericht.pdf” …"));
    EXPECT_THAT(settled({"There is no data for this attachment."}),
                ElementsAre("There is no data for this attachment."));
    EXPECT_TRUE(opened.empty());
    // On its way, then there: the file opens and the notice ends with the wait.
    source->absent_after.clear();
    source->pending_for["pdf"] = 1;
    open("m1", listed(2));
    EXPECT_THAT(texts_now(), ElementsAre("Loading “bericht.pdf” …"));
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return !opened.empty();
    }));
    EXPECT_THAT(texts_now(), IsEmpty());
}

TEST_F(Attachments, AMessageFileOpensItsOwnWindowAnyOtherFileGoesToTheDesktop) {
    select("m1");
    open("m1", listed(4)); // report.eml.txt: a text file
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return !opened.empty();
    }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].filename(), "report.eml.txt");
    EXPECT_EQ(kit::open_windows().size(), windows_before);

    open("m1", listed(3)); // report.EML: a message file
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return kit::open_windows().size() == windows_before + 1;
    }));
    EXPECT_EQ(opened.size(), 1u) << "a message file is not handed to the desktop";
    bool titled = false;
    for (const kit::WindowHandle& w : kit::open_windows())
        titled = titled || w.window()->windowTitle() == "Innen – Message";
    EXPECT_TRUE(titled);
}

TEST_F(Attachments, ChipsShowTheNameThePolicyJudgesAndNamelessPartsGetOne) {
    select("m3");
    struct Case {
        int index;
        std::string label;
        std::string icon;
    };
    const std::vector<Case> cases = {
        // Opened it would be written under a name other than the one judged.
        {0, "notes.txt\u3000.\u3000 · 96\u00a0B · Not permitted by your organization",
         "icons/tabler/outline/lock.svg"},
        {1, "Notes.TXT · 96\u00a0B", "icons/tabler/outline/paperclip.svg"},
        // The direction override that would show "exe.txt" is gone; the program is blocked.
        {2,
         "invoicetxt.exe · " + std::to_string(kElf.size()) +
             "\u00a0B · Not permitted by your organization",
         "icons/tabler/outline/lock.svg"},
        {3, "Message.eml · " + std::to_string(kInner.size()) + "\u00a0B",
         "icons/tabler/outline/paperclip.svg"},
        {4, "Attachment 5 · 3\u00a0B · Not permitted by your organization",
         "icons/tabler/outline/lock.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kit::Button* button = chip(c.index);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), c.label);
        EXPECT_EQ(button->icon_path(), c.icon);
    }
}

TEST_F(Attachments, TheNameJudgedIsTheNameWrittenAndItsTypeComesFromThatName) {
    select("m3");
    // Trailing ideographic blanks and dots: refused before anything is written.
    open("m3", listed(0));
    EXPECT_THAT(texts_now(), ElementsAre(testing::StartsWith("“notes.txt\u3000.\u3000”: not "
                                                             "permitted")));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(ostrel_mail_ui::source::prepare_attachment_for_opening(
                     ostrel_core::attachment_policy::AttachmentPolicy::built_in(),
                     "notes.txt\u3000.\u3000.", ostrel_mail_ui::FileBytes::of(bytes_of(kNotes)))
                     .has_value());

    // Written as "<stem>.<judged extension>", and that name's type is text whatever it holds.
    open("m3", listed(1));
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return !opened.empty();
    }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].filename(), "Notes.txt");
    EXPECT_EQ(ostrel_mail_ui::source::content_type_of_name(opened[0]), "text/plain");
    EXPECT_EQ(ostrel_mail_ui::source::content_type_of_name("a/Bericht.pdf"), "application/pdf");
}

TEST_F(Attachments, AnAttachedMessageWithoutANameOpensInItsWindow) {
    select("m3");
    // As its chip hands it on.
    open("m3", ostrel_mail_ui::source::named_attachment(listed(3), 3));
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return kit::open_windows().size() == windows_before + 1;
    })) << testing::PrintToString(texts_now());
    bool titled = false;
    for (const kit::WindowHandle& w : kit::open_windows())
        titled = titled || w.window()->windowTitle() == "Innen – Message";
    EXPECT_TRUE(titled);
    EXPECT_TRUE(opened.empty());
}

TEST_F(Attachments, ASaveWaitsForBytesOnTheirWayAndALaterOneReplacesIt) {
    select("m1");
    source->pending_for["pdf"] = 1'000;
    source->pending_for["zip"] = 1'000;
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.save_attachment(cs::MessageId("m1"), listed(2), window, ctx);
        m.save_attachment(cs::MessageId("m1"), listed(1), window, ctx);
    });
    // Only the parked save's notice stays.
    EXPECT_THAT(texts_now(), ElementsAre("Loading “archiv.zip” …"));
    ASSERT_TRUE(module->read().pending_attachment());
    EXPECT_EQ(module->read().pending_attachment()->attachment.id, "zip");
    EXPECT_THAT(dialogs(), IsEmpty());

    // Still on its way at a change of the source: it keeps waiting.
    module->update([&](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed(window, ctx); });
    kit::testing::run_pending();
    EXPECT_THAT(dialogs(), IsEmpty());
    // There now: the dialog offers its name.
    source->pending_for.clear();
    module->update([&](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed(window, ctx); });
    kit::testing::run_pending();
    const auto shown = dialogs();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0]->selectedFiles().size(), 1);
    EXPECT_TRUE(shown[0]->selectedFiles()[0].endsWith("/archiv.zip"));
    EXPECT_FALSE(module->read().pending_attachment());
    // The dialog answers the wait.
    EXPECT_THAT(texts_now(), IsEmpty());
    shown[0]->reject();
    kit::testing::run_pending();

    // The whole message: its subject as the name; absent text says the message cannot be saved.
    source->absent_after = {"@raw-message"};
    source->pending_for["@raw-message"] = 0;
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.save_message_as_file(cs::MessageId("m1"), window, ctx);
    });
    EXPECT_THAT(notices(1), ElementsAre("This message cannot be saved as a file."));
    source->absent_after.clear();
    source->pending_for["@raw-message"] = 1;
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.save_message_as_file(cs::MessageId("m1"), window, ctx);
    });
    EXPECT_THAT(notices(1), ElementsAre("Loading “Betreff m1.eml” …"));

    // The list's menu saves the selected message through the dialog, under its subject.
    source->pending_for.clear();
    kit::Menu menu(window.window());
    module->read().message_menu(menu, window);
    const kit::MenuItem* save = nullptr;
    for (const kit::MenuEntry& e : menu.entries())
        if (const auto* item = std::get_if<kit::MenuItem>(&e); item && item->label == "Save as …")
            save = item;
    ASSERT_NE(save, nullptr);
    ASSERT_FALSE(save->disabled);
    save->on_choose();
    kit::testing::run_pending();
    const auto message_dialogs = dialogs();
    ASSERT_EQ(message_dialogs.size(), 1u);
    ASSERT_EQ(message_dialogs[0]->selectedFiles().size(), 1);
    EXPECT_TRUE(message_dialogs[0]->selectedFiles()[0].endsWith("/Betreff m1.eml"))
        << message_dialogs[0]->selectedFiles()[0].toStdString();
    message_dialogs[0]->reject();
    kit::testing::run_pending();
}

} // namespace
