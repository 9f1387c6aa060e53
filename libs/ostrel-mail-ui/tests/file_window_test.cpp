// Message files in windows of their own, on the offscreen platform: a failed read is one notice
// in the asking window and no window; a read file opens a centred 980 × 760 window titled after
// its message, whose own module shows attached messages in place with "Back" to the enclosing
// one, saves the shown message as .eml, and answers what an in-memory store cannot do with
// "unsupported". Grabs of the window, light and dark, English and German, into
// OSTREL_MAIL_SCREENSHOTS when it is set.

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <large_screen.hpp>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/file_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/reading_pane.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <string>
#include <sys/resource.h>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace fw = ostrel_mail_ui::file_window;
namespace kit = ui_kit::widgets;
namespace mf = ostrel_mailfile;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using testing::ElementsAre;
using testing::IsEmpty;

// An outer message with an attached message that has one of its own, and a spreadsheet beside.
std::string nested_eml(std::string_view outer_subject = "Außen") {
    return "From: Anna Berg <anna@example.org>\r\n"
           "To: bert@example.org\r\n"
           "Subject: " +
           std::string(outer_subject) +
           "\r\n"
           "Date: Wed, 11 Mar 2026 10:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
           "\r\n"
           "--outer\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n"
           "Der äußere Text.\r\n"
           "--outer\r\n"
           "Content-Type: text/csv\r\n"
           "Content-Disposition: attachment; filename=\"zahlen.csv\"\r\n"
           "\r\n"
           "a;b\r\n"
           "--outer\r\n"
           "Content-Type: message/rfc822\r\n"
           "Content-Disposition: attachment; filename=\"innen.eml\"\r\n"
           "\r\n"
           "From: Carl <carl@example.org>\r\n"
           "Subject: Innen\r\n"
           "Date: Wed, 11 Mar 2026 09:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"inner\"\r\n"
           "\r\n"
           "--inner\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n"
           "Der innere Text.\r\n"
           "--inner\r\n"
           "Content-Type: message/rfc822\r\n"
           "Content-Disposition: attachment; filename=\"ganz-innen.eml\"\r\n"
           "\r\n"
           "From: Dora <dora@example.org>\r\n"
           "Subject: Ganz innen\r\n"
           "Date: Wed, 11 Mar 2026 08:00:00 +0000\r\n"
           "\r\n"
           "Der innerste Text.\r\n"
           "--inner--\r\n"
           "--outer--\r\n";
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::byte> as_bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// The peak resident memory of this process so far.
std::uint64_t peak_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

class FileWindows : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        std::string made =
            (std::filesystem::temp_directory_path() / "ostrel-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        dir = made;
        module = make_module(module_fixture::Mail{}.store());
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new MailModuleView(*module);
        });
        kit::testing::run_pending();
    }
    void TearDown() override {
        for (const kit::WindowHandle& w : kit::open_windows())
            w.window()->close();
        kit::testing::run_pending();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        const std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file of `size` bytes that takes no room on disk.
    std::filesystem::path sparse(const std::string& name, std::uintmax_t size) const {
        const std::filesystem::path path = write(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    }

    // The windows besides the asking one.
    std::vector<kit::WindowHandle> file_windows() const {
        std::vector<kit::WindowHandle> out;
        for (const kit::WindowHandle& w : kit::open_windows())
            if (w.id() != window.id())
                out.push_back(w);
        return out;
    }
    static fw::FileWindow* view_of(const kit::WindowHandle& w) {
        return dynamic_cast<fw::FileWindow*>(
            kit::testing::find(w.window(), ui_kit::ElementId("file-window")));
    }
    std::vector<std::string> notices() {
        return module_fixture::take_notice_texts(root->notifications());
    }

    void open(const std::vector<std::filesystem::path>& paths) {
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            fw::open_message_files(paths, m, window, ctx);
        });
    }
    // Waits until `count` windows have opened or a notice has come into the asking window;
    // generous, since a file at the size limit is read and parsed whole first.
    bool settle(std::size_t count) {
        return test_support::eventually(
            [&] {
                QCoreApplication::processEvents();
                kit::testing::run_pending();
                return file_windows().size() >= count || !root->notifications().ids().empty();
            },
            std::chrono::minutes(2));
    }
    // Opens one file and returns its window's view.
    fw::FileWindow* open_one(const std::filesystem::path& path) {
        open({path});
        if (!settle(1) || file_windows().size() != 1) {
            ADD_FAILURE() << "no window for " << path
                          << "; notices: " << testing::PrintToString(notices());
            return nullptr;
        }
        kit::testing::run_pending();
        return view_of(file_windows().front());
    }

    static std::string title(const fw::FileWindow* view) {
        return view->window()->windowTitle().toStdString();
    }
    static std::string shown_subject(const fw::FileWindow* view) {
        return view->file()->records[view->current_index()].message.subject;
    }
    static bool back_shown(const fw::FileWindow* view) {
        auto* back =
            kit::testing::find(const_cast<fw::FileWindow*>(view), ui_kit::ElementId("file-back"));
        return back != nullptr && back->isVisible();
    }
    static void click(fw::FileWindow* view, const char* id) {
        auto* button = qobject_cast<kit::Button*>(kit::testing::find(view, ui_kit::ElementId(id)));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        button->click();
        kit::testing::run_pending();
    }
    // "Open" on the shown message's attachment named `name`, as the reading pane does it.
    static void open_attachment(fw::FileWindow* view, const std::string& name) {
        const ui_kit::Handle<MailModule>& m = view->entity();
        ASSERT_TRUE(m.read().shown_body());
        const auto& attachments = m.read().shown_body()->attachments;
        const auto at = std::ranges::find_if(
            attachments, [&](const cs::Attachment& a) { return a.name == name; });
        ASSERT_NE(at, attachments.end()) << name;
        const cs::Attachment attachment = *at;
        const cs::MessageId id = *m.read().selected_message();
        const auto w = kit::WindowHandle::of(view);
        m.update([&](MailModule& mm, MailModule::Ctx& ctx) {
            mm.open_attachment(id, attachment, w, ctx);
        });
        kit::testing::run_pending();
    }
    // "Save as .eml …" through its dialog to `target`; the bytes written, once they are.
    std::optional<std::string> save_as_eml(fw::FileWindow* view, const std::string& target,
                                           std::string* offered = nullptr) {
        click(view, "file-save-eml");
        const QList<QFileDialog*> dialogs =
            view->window()->findChildren<QFileDialog*>("save-dialog");
        if (dialogs.size() != 1) {
            ADD_FAILURE() << dialogs.size() << " save dialogs";
            return std::nullopt;
        }
        if (offered && dialogs[0]->selectedFiles().size() == 1)
            *offered =
                std::filesystem::path(dialogs[0]->selectedFiles()[0].toStdString()).filename();
        const std::filesystem::path path = dir / target;
        Q_EMIT dialogs[0]->fileSelected(QString::fromStdString(path.string()));
        dialogs[0]->reject();
        auto& file_notices = kit::Root::of(view)->notifications();
        if (!test_support::eventually([&] {
                QCoreApplication::processEvents();
                kit::testing::run_pending();
                return !file_notices.ids().empty();
            })) {
            ADD_FAILURE() << "no notice after saving " << target;
            return std::nullopt;
        }
        file_notices.clear();
        if (!std::filesystem::exists(path))
            return std::nullopt;
        return slurp(path);
    }

    std::filesystem::path dir;
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
};

// Every failed read is one error notice in the asking window, and no window opens.
TEST_F(FileWindows, AFailedReadIsOneNoticeAndNoWindow) {
    module_fixture::use_language("de");
    const std::filesystem::path folder = dir / "ordner.eml";
    std::filesystem::create_directory(folder);
    struct Case {
        std::filesystem::path path;
        const char* notice;
    };
    const Case cases[] = {
        {write("leer.eml", ""), "„leer.eml“ lässt sich nicht öffnen. Die Datei ist leer."},
        {sparse("riesig.eml", 157'286'401),
         "„riesig.eml“ lässt sich nicht öffnen. Die Datei ist mit 151 MB zu groß zum Öffnen "
         "(höchstens 150 MB)."},
        // At the limit the file is read, and found to hold no message.
        {sparse("genau.eml", 157'286'400),
         "„genau.eml“ lässt sich nicht öffnen. Die Datei enthält keine Nachricht, die sich lesen "
         "lässt (weder .eml noch .msg)."},
        {write("kaputt.msg",
               std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x7f')),
         "„kaputt.msg“ lässt sich nicht öffnen. Die Outlook-Datei ist beschädigt oder "
         "unvollständig."},
        {folder, "„ordner.eml“ lässt sich nicht öffnen. Die Datei lässt sich nicht lesen."},
        {dir / "fehlt.eml",
         "„fehlt.eml“ lässt sich nicht öffnen. Die Datei lässt sich nicht lesen."},
    };
    for (const Case& c : cases) {
        open({c.path});
        ASSERT_TRUE(settle(1)) << c.path;
        EXPECT_THAT(notices(), ElementsAre(c.notice)) << c.path;
        EXPECT_THAT(file_windows(), IsEmpty()) << c.path;
    }
}

// The size limit is checked on the metadata: a file over it is refused without being read.
TEST_F(FileWindows, AFileOverTheLimitIsNotRead) {
    const std::filesystem::path path = sparse("riesig.eml", 157'286'401);
    const std::uint64_t before = peak_bytes();
    const fw::ReadResult result = fw::read_path(path, fw::MessageFileLimits{});
    ASSERT_FALSE(result);
    const auto* error = std::get_if<mf::ReadError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::get<mf::read_error::TooLarge>(*error),
              (mf::read_error::TooLarge{157'286'401, 157'286'400}));
    // Reading the file would have held its 150 MiB at least once.
    EXPECT_LT(peak_bytes() - before, 64u << 20);
}

TEST_F(FileWindows, ReasonsOfTheOtherErrors) {
    struct Case {
        fw::OpenError error;
        const char* text;
    };
    const Case cases[] = {
        {mf::ReadError(mf::read_error::NotAMailItem{"IPM.Contact"}),
         "The Outlook file does not contain a message but another item (IPM.Contact)."},
        {mf::ReadError(mf::read_error::TooMuch{}),
         "The message contains too much data in total (deeply nested or inflated) and is not "
         "opened."},
        // Sizes in MiB: up for the file, down for the limit.
        {mf::ReadError(mf::read_error::TooLarge{1'048'577, 2'097'151}),
         "The file is too large to open at 2 MB (at most 1 MB)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::open_error_text(c.error), c.text);
}

// The window is titled after its message's subject, or after the file when the subject is blank.
TEST_F(FileWindows, TheTitleIsTheSubjectOrTheFileName) {
    struct Case {
        const char* subject;
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {"  Angebot ", "angebot.eml", "Angebot – Message"},
        {"   ", "ohne-betreff.eml", "ohne-betreff.eml – Message"},
    };
    for (const Case& c : cases) {
        fw::FileWindow* view = open_one(write(c.file, nested_eml(c.subject)));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(title(view), c.title);
        EXPECT_EQ(view->file_name(), c.file);
        // The notice names the file; its one line may be cut short, its tooltip is not.
        QWidget* notice = kit::testing::find(view, ui_kit::ElementId("file-notice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->toolTip().toStdString(),
                  "Opened from the file “" + std::string(c.file) +
                      "”. The message is not in your mailbox; replying and forwarding start a "
                      "new message.");
        view->window()->close();
        kit::testing::run_pending();
    }
}

TEST_F(FileWindows, AFileNameAndSubjectThatLookLikeMarkupShowAsWritten) {
    // A file name holds no "/" and at most 255 bytes.
    std::string file = "<b>Chef <chef@example.com>";
    for (int i = 0; i < 8; ++i)
        file += "<table><tr><td>";
    file += ".eml";
    fw::FileWindow* view = open_one(write(file, nested_eml(kit::testing::hostile_text())));
    ASSERT_NE(view, nullptr);
    QWidget* notice = kit::testing::find(view, ui_kit::ElementId("file-notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(kit::testing::shown_hover_text(notice->toolTip())
                    .contains(QString::fromStdString("“" + file + "”")));
    for (const char* marker : {"<b>", "<table>"})
        EXPECT_EQ(kit::testing::markup_guesses(view->window(), marker), std::vector<std::string>())
            << marker;
    view->window()->close();
    kit::testing::run_pending();
}

// "Open" on an attached message shows it in the same window, with "Back" to the one enclosing
// it; the title follows the shown message.
TEST_F(FileWindows, AttachedMessagesOpenInPlaceAndBackReturns) {
    fw::FileWindow* view = open_one(write("kette.eml", nested_eml()));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->file()->records.size(), 3u);
    EXPECT_EQ(shown_subject(view), "Außen");
    EXPECT_FALSE(back_shown(view));
    EXPECT_EQ(view->reading_pane()->face(), ostrel_mail_ui::reading::Face::Message);

    struct Step {
        const char* attachment; // opened; none: "Back"
        const char* subject;
        bool back;
    };
    const Step steps[] = {
        {"innen.eml", "Innen", true},
        {"ganz-innen.eml", "Ganz innen", true},
        {nullptr, "Innen", true},
        {nullptr, "Außen", false},
    };
    for (const Step& s : steps) {
        if (s.attachment)
            open_attachment(view, s.attachment);
        else
            click(view, "file-back");
        EXPECT_EQ(shown_subject(view), s.subject);
        EXPECT_EQ(title(view), std::string(s.subject) + " – Message");
        EXPECT_EQ(back_shown(view), s.back) << s.subject;
        EXPECT_EQ(view->reading_pane()->face(), ostrel_mail_ui::reading::Face::Message);
    }
    // Nothing else opened, and no notice anywhere.
    EXPECT_EQ(file_windows().size(), 1u);
    EXPECT_THAT(module_fixture::take_notice_texts(kit::Root::of(view)->notifications()), IsEmpty());
}

// "Save as .eml …" of an .eml file's own message writes the file's bytes as they were; of an
// attached message, that message written anew and named after its own subject; of an Outlook
// file, a newly written .eml.
TEST_F(FileWindows, SaveAsEmlWritesTheShownMessage) {
    const std::string original = nested_eml();
    fw::FileWindow* view = open_one(write("kette.eml", original));
    ASSERT_NE(view, nullptr);
    std::string offered;
    EXPECT_EQ(save_as_eml(view, "aussen.eml", &offered), original);
    EXPECT_EQ(offered, "Außen.eml");

    open_attachment(view, "innen.eml");
    ASSERT_EQ(shown_subject(view), "Innen");
    const std::optional<std::string> inner = save_as_eml(view, "innen-gespeichert.eml", &offered);
    EXPECT_EQ(offered, "Innen.eml");
    ASSERT_TRUE(inner);
    const auto reread = mf::read_message_file(as_bytes(*inner), {});
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->records[0].message.subject, "Innen");
    EXPECT_EQ(reread->records[0].message.from.email, "carl@example.org");
    // Its own attached message goes with it.
    ASSERT_EQ(reread->records.size(), 2u);
    EXPECT_EQ(reread->records[1].message.subject, "Ganz innen");
    view->window()->close();
    kit::testing::run_pending();

    // Written with libgsf's compound-file writer as the message-file library's tests build
    // theirs: an IPM.Note with subject, plain body, sender, date and one recipient; msgconvert
    // reads it as well.
    const std::string msg = slurp(std::filesystem::path(OSTREL_TEST_DATA) / "angebot.msg");
    ASSERT_FALSE(msg.empty());
    view = open_one(write("angebot.msg", msg));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(title(view), "Angebot Büromöbel – Message");
    const std::optional<std::string> eml = save_as_eml(view, "angebot.eml", &offered);
    EXPECT_EQ(offered, "Angebot Büromöbel.eml");
    ASSERT_TRUE(eml);
    EXPECT_FALSE(mf::has_cfb_signature(as_bytes(*eml)));
    const auto fresh = mf::read_message_file(as_bytes(*eml), {});
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->is_msg);
    EXPECT_EQ(fresh->records[0].message.subject, "Angebot Büromöbel");
    EXPECT_EQ(fresh->records[0].message.from.email, "joerg@example.org");
    EXPECT_NE(fresh->records[0].body.text.find("anbei das Angebot."), std::string::npos);
}

// The in-memory store behind the window cannot send again or turn a message into a draft, and
// is always connected.
TEST_F(FileWindows, TheWindowsModuleAnswersUnsupportedAndIsReady) {
    fw::FileWindow* view = open_one(write("kette.eml", nested_eml()));
    ASSERT_NE(view, nullptr);
    const ui_kit::Handle<MailModule>& m = view->entity();
    EXPECT_TRUE(std::holds_alternative<cs::link_state::Ready>(m.read().source()->link_state()));
    const cs::MessageId id = *m.read().selected_message();
    const auto w = kit::WindowHandle::of(view);
    m.update([&](MailModule& mm, MailModule::Ctx& ctx) {
        mm.retry_delivery(id, w, ctx);
        mm.edit_failed_delivery(id, w, ctx);
    });
    kit::testing::run_pending();
    const std::string unsupported = "This is not possible with this mailbox yet.";
    EXPECT_THAT(module_fixture::take_notice_texts(kit::Root::of(view)->notifications()),
                ElementsAre(unsupported, unsupported));
    EXPECT_TRUE(std::holds_alternative<cs::link_state::Ready>(m.read().source()->link_state()));
    // The message is still the one shown, and the asking window heard nothing.
    EXPECT_EQ(m.read().selected_message(), id);
    EXPECT_THAT(notices(), IsEmpty());
}

// The window's keys, sent to its focus widget (the message's body): Escape and Ctrl+W close
// it; Ctrl+R, Ctrl+Shift+R and Ctrl+F hand the asking window a response of that kind to the
// shown message.
TEST_F(FileWindows, TheWindowsKeysCloseItAndAnswerTheShownMessage) {
    static const bool keys = [] {
        ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
        return true;
    }();
    (void)keys;
    std::vector<ostrel_mail_ui::module::FileResponse> responses;
    module->update([&](MailModule& m, MailModule::Ctx&) {
        ostrel_mail_ui::module::ComposeStarter starter;
        starter.respond_from_file = [&](ostrel_mail_ui::module::FileResponse r) {
            responses.push_back(std::move(r));
        };
        m.set_compose_starter(std::move(starter));
    });
    using Kind = ostrel_mail_ui::module::ResponseKind;
    struct Row {
        const char* key;
        std::optional<Kind> response; // none: the key closes the window
    };
    const Row rows[] = {
        {"escape", std::nullopt},
        {"ctrl-w", std::nullopt},
        {"ctrl-r", Kind::Reply},
        {"ctrl-shift-r", Kind::ReplyAll},
        {"ctrl-f", Kind::Forward},
    };
    const std::filesystem::path path = write("kette.eml", nested_eml());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        responses.clear();
        fw::FileWindow* view = open_one(path);
        ASSERT_NE(view, nullptr);
        // The inner message is shown: the response is to it, not to the file's first message.
        open_attachment(view, "innen.eml");
        ASSERT_EQ(shown_subject(view), "Innen");
        QWidget* focus = view->window()->focusWidget();
        ASSERT_NE(focus, nullptr) << "the window opened without a focus widget";
        ASSERT_TRUE(view->isAncestorOf(focus)) << focus->objectName().toStdString();
        const kit::WindowHandle opened = kit::WindowHandle::of(view);
        kit::testing::press(focus, row.key);
        if (!row.response) {
            EXPECT_TRUE(test_support::eventually([&] {
                QCoreApplication::processEvents();
                kit::testing::run_pending();
                return !opened.is_open();
            }));
            EXPECT_THAT(responses, IsEmpty());
            continue;
        }
        EXPECT_TRUE(test_support::eventually([&] {
            QCoreApplication::processEvents();
            kit::testing::run_pending();
            return !responses.empty();
        }));
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].kind, *row.response);
        EXPECT_EQ(responses[0].message.subject, "Innen");
        EXPECT_NE(responses[0].quoted.find("Der innere Text."), std::string::npos)
            << responses[0].quoted;
        EXPECT_TRUE(opened.is_open()) << "answering does not close the window";
        opened.window()->close();
        kit::testing::run_pending();
    }
}

// The window owns its module: closing it lets the module go.
TEST_F(FileWindows, ClosingTheWindowEndsItsModule) {
    fw::FileWindow* view = open_one(write("kette.eml", nested_eml()));
    ASSERT_NE(view, nullptr);
    const ui_kit::Weak<MailModule> weak = view->entity().downgrade();
    view->window()->close();
    ASSERT_TRUE(test_support::eventually([&] {
        QCoreApplication::processEvents();
        kit::testing::run_pending();
        return weak.expired();
    }));
    EXPECT_THAT(file_windows(), IsEmpty());
}

// A result for a window that has closed in the meantime is dropped: no notice, no window.
TEST_F(FileWindows, AResultForAClosedWindowIsDropped) {
    const kit::WindowHandle asking = kit::open_window({});
    asking.window()->close();
    kit::testing::run_pending();
    ASSERT_FALSE(asking.is_open());
    const std::string eml = nested_eml();
    const fw::ReadResult results[] = {fw::read_bytes({}, {}), fw::read_bytes(as_bytes(eml), {})};
    ASSERT_FALSE(results[0]);
    ASSERT_TRUE(results[1]);
    for (const fw::ReadResult& result : results)
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            fw::show_opened_file(m, "kette.eml", result, asking, ctx);
        });
    kit::testing::run_pending();
    EXPECT_THAT(file_windows(), IsEmpty());
    EXPECT_THAT(notices(), IsEmpty());
}

// Dropped files: each message file opens its own window, 980 × 760 and centred on the screen;
// other files are left alone.
TEST_F(FileWindows, TwoDroppedFilesOpenTwoCentredWindows) {
    const std::vector<std::filesystem::path> paths = {write("eins.eml", nested_eml("Eins")),
                                                      write("zwei.EML", nested_eml("Zwei")),
                                                      write("notiz.txt", "keine Nachricht")};
    module->update(
        [&](MailModule& m, MailModule::Ctx& ctx) { m.open_message_files(paths, window, ctx); });
    ASSERT_TRUE(settle(2));
    kit::testing::run_pending();
    const std::vector<kit::WindowHandle> opened = file_windows();
    ASSERT_EQ(opened.size(), 2u);
    std::vector<std::string> titles;
    for (const kit::WindowHandle& w : opened) {
        titles.push_back(w.window()->windowTitle().toStdString());
        EXPECT_EQ(w.window()->size(), QSize(980, 760));
        const QRect screen = w.window()->screen()->availableGeometry();
        // Centred with its frame once the platform has framed it.
        const auto centred = [&] {
            QCoreApplication::processEvents();
            const QRect frame = w.window()->frameGeometry();
            const QPoint off = frame.center() - screen.center();
            return frame != w.window()->geometry() && screen.contains(frame) &&
                   std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
        };
        EXPECT_TRUE(test_support::eventually(centred))
            << w.window()->frameGeometry().x() << "," << w.window()->frameGeometry().y();
        EXPECT_EQ(w.window()->size(), QSize(980, 760));
    }
    std::ranges::sort(titles);
    EXPECT_THAT(titles, ElementsAre("Eins – Message", "Zwei – Message"));
    EXPECT_THAT(notices(), IsEmpty());
}

// Pictures to look at: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST_F(FileWindows, Screenshots) {
    const char* out = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    if (!out)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    const auto theme = [](ui_kit::ThemeMode::Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    };
    const std::filesystem::path path = write("Angebot mit langem Dateinamen.eml", nested_eml());
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            module_fixture::use_language(language);
            theme(choice);
            fw::FileWindow* view = open_one(path);
            ASSERT_NE(view, nullptr);
            const auto laid_out = [&] {
                return test_support::eventually([&] {
                    QCoreApplication::processEvents();
                    kit::testing::run_pending();
                    const auto& html = view->entity().read().html_view();
                    return html && !html->read().strips().empty() &&
                           html->read().requested_strips().empty();
                });
            };
            const std::string mode = choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light";
            const auto grab = [&](const std::string& stage) {
                const std::string name =
                    std::string(out) + "/file-window-" + stage + language + "-" + mode + ".png";
                EXPECT_TRUE(kit::testing::grab(view->window()).save(QString::fromStdString(name)));
            };
            ASSERT_TRUE(laid_out());
            grab("");
            open_attachment(view, "innen.eml");
            ASSERT_TRUE(laid_out());
            grab("inner-");
            view->window()->close();
            kit::testing::run_pending();
        }
    }
    theme(ui_kit::ThemeMode::Choice::Light);
}

} // namespace
