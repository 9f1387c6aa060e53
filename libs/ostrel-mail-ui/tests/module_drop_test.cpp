// Files dropped onto the mail module's view from other programs: message files alone open in
// windows of their own, any other drop starts a new message with the files attached, or joins the
// new message already shown. The drag events go through the application as the platform delivers
// them, onto the message list.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <stdlib.h>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace kit = ui_kit::widgets;
using module_fixture::Mail;
using module_fixture::make_module;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Builds a minimal plain-text message with CRLF line ends. Only the subject varies, because the
// tests recognise an opened message window by it: "Angebot" gives the title "Angebot – Message".
std::string eml(const std::string& subject) {
    return "From: Bob <bob@example.com>\r\nTo: Anna <anna@example.org>\r\nSubject: " + subject +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo\r\n";
}

// Each test gets its own temporary folder, mail module and main window. A test calls drop(), then
// waits with settles_on() or new_message_files(), since the effects of a drop may arrive after the
// event has been handled.
class ModuleDrop : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        std::string made = (fs::temp_directory_path() / "ostrel-drop-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the string must be writable, and dir can be set
        // only after this call.
        ASSERT_NE(::mkdtemp(made.data()), nullptr);
        dir = made;
        write("Bericht.eml", eml("Quartalsbericht"));
        // The upper-case extension checks that message files are recognised regardless of case.
        write("ANGEBOT.EML", eml("Angebot"));
        write("plan.pdf", "%PDF-1.4\n%%EOF\n");
        write("leer.eml", "");

        module = make_module(Mail{}.store());
        sessions = ostrel_mail_ui::module_compose::ComposeSessions::install(*module);
        // The callback fills in root and view while the window is being built. Both are plain
        // pointers that the fixture does not own, so they must not be used once TearDown has
        // closed the window.
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            view = new MailModuleView(*module);
            return view;
        });
        window.window()->resize(1300, 760);
        kit::testing::run_pending();
        // Counted once the main window is open, so it is included: two message windows opened by a
        // drop make before + 2.
        before = kit::open_windows().size();
    }
    void TearDown() override {
        // Closes the windows a drop opened as well as the main one, so that none is left to be
        // counted in the next test's baseline.
        for (const kit::WindowHandle& w : kit::open_windows())
            w.window()->close();
        kit::testing::run_pending();
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, so leftovers in the
        // folder do not fail a test.
        fs::remove_all(dir, ignored);
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Turns names within dir into local file URLs, the form in which file managers hand over
    // files. An empty list gives data with no URLs.
    std::unique_ptr<QMimeData> files(const std::vector<std::string>& names) const {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& name : names)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString((dir / name).string())));
        data->setUrls(urls);
        return data;
    }
    // A file manager's drag onto the message list: entered, and dropped when taken.
    bool drop(const std::vector<std::string>& names) {
        // The events keep only a raw pointer to this data, so it has to live until both have been
        // sent.
        const auto data = files(names);
        QWidget* list = view->list();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(20, 20), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        // A refused enter ends the drag, so no drop event follows it here either.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(20, 20), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &drop);
        // Move was offered too, so the result is true only if the view settled on copy. With a
        // move, the source program could delete the user's file.
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    std::vector<std::string> other_titles() const {
        std::vector<std::string> out;
        for (const kit::WindowHandle& w : kit::open_windows())
            if (w.id() != window.id())
                out.push_back(w.window()->windowTitle().toStdString());
        return out;
    }
    // Polls while running the event loop, until both counts match exactly at the same moment. It
    // returns at the first match, so it does not show that nothing further happens later.
    bool settles_on(std::size_t windows, std::size_t notices) {
        return test_support::eventually([&] {
            QCoreApplication::processEvents();
            kit::testing::run_pending();
            return kit::open_windows().size() == windows &&
                   root->notifications().ids().size() == notices;
        });
    }

    // The files attached to the new message, once their checks are done; none without one.
    std::optional<std::vector<std::string>> new_message_files() const {
        // The checks run on the global thread pool. Waiting for it first and then running the
        // pending work lets their results reach the session before the attachments are read.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000));
        kit::testing::run_pending();
        const auto key = sessions->pending_new_message();
        const auto session = key ? sessions->session(*key) : std::nullopt;
        if (!session)
            return std::nullopt;
        std::vector<std::string> out;
        for (const auto& a : session->read().attachments)
            out.push_back(a.name);
        return out;
    }

    fs::path dir;
    // Members are destroyed in reverse order, so the window handle goes before the sessions and
    // the module its view was built on.
    std::optional<ui_kit::Handle<MailModule>> module;
    std::shared_ptr<ostrel_mail_ui::module_compose::ComposeSessions> sessions;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    MailModuleView* view = nullptr;
    std::size_t before = 0;
};

TEST_F(ModuleDrop, MessageFilesAloneOpenInWindowsOfTheirOwn) {
    ASSERT_TRUE(drop({"Bericht.eml", "ANGEBOT.EML"}));
    ASSERT_TRUE(settles_on(before + 2, 0)) << kit::open_windows().size();
    // The titles come from the subjects, not the file names: Bericht.eml shows as
    // "Quartalsbericht". The order in which the windows open is left free.
    EXPECT_THAT(other_titles(),
                UnorderedElementsAre("Quartalsbericht – Message", "Angebot – Message"));
    EXPECT_EQ(new_message_files(), std::nullopt);
}

TEST_F(ModuleDrop, ADroppedPdfStartsANewMessageAndALaterDropJoinsIt) {
    ASSERT_TRUE(drop({"plan.pdf"}));
    EXPECT_EQ(new_message_files(), std::vector<std::string>{"plan.pdf"});
    // The new message appears without a further window, so the count stays at the baseline.
    EXPECT_EQ(kit::open_windows().size(), before);
    const auto first = sessions->pending_new_message();
    // With the new message shown, a message file among the dropped ones is attached too, and a
    // file attached already stays once.
    ASSERT_TRUE(drop({"Bericht.eml", "plan.pdf"}));
    // plan.pdf keeps its first place although it was dropped again after Bericht.eml, which is
    // added behind it.
    EXPECT_EQ(new_message_files(), (std::vector<std::string>{"plan.pdf", "Bericht.eml"}));
    // The same key shows that the second drop joined the existing session and did not replace it
    // with another.
    EXPECT_EQ(sessions->pending_new_message(), first);
    EXPECT_EQ(kit::open_windows().size(), before);
}

TEST_F(ModuleDrop, AnEmptyDragIsNotTaken) {
    EXPECT_FALSE(drop({}));
    kit::testing::run_pending();
    EXPECT_EQ(kit::open_windows().size(), before);
    EXPECT_EQ(new_message_files(), std::nullopt);
    EXPECT_THAT(module_fixture::take_notice_texts(root->notifications()), IsEmpty());
}

TEST_F(ModuleDrop, AMessageFileThatCannotBeReadSaysWhyInTheWindowOfTheDrop) {
    // The drop itself is still taken, as the empty file is only found out afterwards and reported
    // by a notice.
    ASSERT_TRUE(drop({"leer.eml"}));
    // One notice in the main window and no additional window.
    ASSERT_TRUE(settles_on(before, 1));
    EXPECT_THAT(module_fixture::take_notice_texts(root->notifications()),
                testing::ElementsAre("“leer.eml” cannot be opened. The file is empty."));
    EXPECT_THAT(other_titles(), IsEmpty());
}

} // namespace
