// The mail module at 1280 × 800 as a user meets it, in German and English, light and dark: the
// reading pane with a forwarded message and category chips, a short new message, the same with
// sixty lines typed, and a reply to a long message. Each state is checked for what spoils it (a
// nameless or cut chip, parts lying over each other, text outside its window, a label beside
// the line of its field, a caret out of sight), and grabbed into OSTREL_MAIL_SCREENSHOTS when
// that names a directory.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace mc = ostrel_mail_ui::module_compose;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using Choice = ui_kit::ThemeMode::Choice;

std::shared_ptr<cs::Store> mailbox() {
    module_fixture::Mail mail;
    auto store = mail.store();
    store->insert_identity({"Anna", "anna@example.org", cs::Id("i-anna"), cs::AccountId("a")});

    cs::Message forwarded = module_fixture::message("fw", "a/inbox", 1'800'000'900);
    forwarded.from = {"bernd.krause@example.org", "Bernd Krause"};
    forwarded.to = {{"anna@example.org", "Anna Berg"}};
    forwarded.subject = "Fwd: Lieferung am Freitag";
    forwarded.categories = {"projekt", "kunde", "offen"};
    forwarded.has_attachment = true;
    cs::MessageBody body;
    body.text = "Siehe unten.\n\nBernd";
    body.sender_auth.dmarc = cs::AuthResult::Pass;
    // Forwarded whole: a message part without a file name of its own.
    body.attachments = {{"att-fw", "", "message/rfc822", std::nullopt, 1843, false},
                        {"att-pdf", "lieferschein.pdf", "application/pdf", std::nullopt, 48'213,
                         false}};
    store->insert_message(forwarded, body);

    cs::Message minutes = module_fixture::message("long", "a/inbox", 1'800'000'800);
    minutes.from = {"carla@example.org", "Carla Kunde"};
    minutes.to = {{"anna@example.org", "Anna Berg"}};
    minutes.subject = "Protokoll der Sitzung";
    cs::MessageBody long_body;
    for (int i = 1; i <= 80; ++i)
        long_body.text += "Punkt " + std::to_string(i) + ": besprochen und beschlossen.\n";
    store->insert_message(minutes, long_body);
    return store;
}

ostrel_mail_ui::list::DisplaySettings display() {
    ostrel_mail_ui::list::DisplaySettings d;
    d.categories = std::make_shared<const std::vector<ostrel_mail_ui::categories::Category>>(
        std::vector<ostrel_mail_ui::categories::Category>{
            {"projekt", "Projekt Alpha", 4}, {"kunde", "Kunde", 1}, {"offen", "Offen", 6}});
    return d;
}

QRect in_window(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

class MailScreens : public testing::Test {
protected:
    void SetUp() override {
        static const bool keys = [] {
            ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
            rich_text::editor::bind_keys(ui_kit::App::current());
            return true;
        }();
        (void)keys;
    }
    void TearDown() override {
        close();
        theme(Choice::Light);
        module_fixture::use_language("en");
    }

    static void theme(Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    }
    void open(const char* language, Choice choice) {
        module_fixture::use_language(language);
        theme(choice);
        module = module_fixture::make_module(mailbox(), display());
        sessions = mc::ComposeSessions::install(*module);
        window = kit::open_window({"velkMail", 1280, 800},
                                  [&](kit::Root&) { return new MailModuleView(*module); });
        window.window()->resize(1280, 800);
        settle();
    }
    void close() {
        for (const kit::WindowHandle& w : kit::open_windows())
            w.window()->close();
        kit::testing::run_pending();
        sessions.reset();
        module.reset();
    }
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            kit::testing::run_pending();
        }
    }
    void select(const char* id) {
        module->read().message_list().update(
            [&](ostrel_ui::message_list::MessageListState& list, auto& ctx) {
                list.select_id(id, ctx);
            });
        settle();
    }
    // The shown one of the widgets with this id (a session left keeps its hidden view).
    QWidget* shown(const char* id) const {
        for (QWidget* w : window.window()->findChildren<QWidget*>(QString::fromUtf8(id)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The body is drawn once its strips are painted.
    bool body_drawn(const char* text) {
        return test_support::eventually([&] {
            settle();
            const auto& html = module->read().html_view();
            if (!html)
                return false;
            std::string laid_out;
            for (const auto& block : html->read().layout().blocks)
                laid_out += block.text;
            return laid_out.find(text) != std::string::npos && !html->read().strips().empty() &&
                   html->read().requested_strips().empty();
        });
    }
    void save(const std::string& name) const {
        const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
        if (dir == nullptr)
            return;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(kit::testing::grab(window.window(), 1)
                        .save(QString::fromStdString(std::string(dir) + "/" + name + ".png")))
            << name;
    }
    // The widget lies whole inside the window.
    void inside(const char* id) const {
        QWidget* w = shown(id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_TRUE(window.window()->rect().contains(in_window(w))) << id;
    }

    // Each label of the compose header is level with its control's first line: for the To
    // field its first chip, else the typed text; the others their control.
    void to_on_its_line(ostrel_ui::recipient_field::RecipientField* to, const char* when) const {
        SCOPED_TRACE(when);
        const auto middle = [](const QRect& r) { return r.top() + r.height() / 2.0; };
        int rows = 0;
        for (QWidget* row : window.window()->findChildren<QWidget*>("compose-header-row")) {
            if (!row->isVisible())
                continue;
            QWidget* label = row->findChild<QWidget*>("compose-header-label");
            QWidget* box = row->findChild<QWidget*>("compose-header-control");
            ASSERT_TRUE(label != nullptr && box != nullptr);
            QRect first = in_window(box);
            if (box->isAncestorOf(to))
                first = to->chips().empty() ? in_window(to->input()) : in_window(to->chips()[0]);
            EXPECT_NEAR(middle(in_window(label)), middle(first), 1.0)
                << "the label beside " << box->objectName().toStdString() << " at "
                << first.top() << "+" << first.height() << " is not on its line";
            ++rows;
        }
        EXPECT_GE(rows, 2);
        // Chips and typed text on one line share its middle.
        const QRect input = in_window(to->input());
        for (QWidget* chip : to->chips()) {
            const QRect at = in_window(chip);
            if (at.intersects(QRect(at.left(), input.top(), 1, input.height()))) {
                EXPECT_NEAR(middle(at), middle(input), 1.0);
            }
        }
        // One line sits in the middle of its box.
        if (to->box()->height() == to->box()->minimumHeight()) {
            EXPECT_NEAR(middle(input), middle(in_window(to->box())), 1.0);
        }
    }

    std::optional<ui_kit::Handle<MailModule>> module;
    std::shared_ptr<mc::ComposeSessions> sessions;
    kit::WindowHandle window;
};

TEST_F(MailScreens, ReadingAForwardedMessageAndComposingShortAndLong) {
    for (const char* language : {"de", "en"}) {
        for (const Choice choice : {Choice::Light, Choice::Dark}) {
            const std::string tag =
                std::string(language) + (choice == Choice::Dark ? "-dark" : "-light");
            SCOPED_TRACE(tag);
            open(language, choice);

            // The forwarded message: a chip named as a message file, beside the PDF's; the three
            // categories as chips of the header, none cut and none over another.
            select("fw");
            ASSERT_TRUE(body_drawn("Siehe unten."));
            QWidget* categories = shown("reading-categories");
            ASSERT_NE(categories, nullptr);
            std::vector<QRect> chips;
            for (QWidget* chip : categories->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (chip->isVisible()) {
                    EXPECT_GE(chip->width(), chip->sizeHint().width()) << "a cut category chip";
                    for (const QRect& other : chips)
                        EXPECT_FALSE(other.intersects(in_window(chip)));
                    chips.push_back(in_window(chip));
                }
            EXPECT_EQ(chips.size(), 3u);
            auto* message_chip = qobject_cast<QAbstractButton*>(shown("attachment-0"));
            ASSERT_NE(message_chip, nullptr);
            EXPECT_TRUE(message_chip->text().contains(".eml")) << message_chip->text().toStdString();
            auto* pdf_chip = shown("attachment-1");
            ASSERT_NE(pdf_chip, nullptr);
            EXPECT_FALSE(in_window(message_chip).intersects(in_window(pdf_chip)));
            // The sender's name whole: the right column makes way under it.
            auto* name = qobject_cast<ostrel_ui::text_line::TextLine*>(
                shown("message-header-sender-name"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->shown_text().toStdString(), "Bernd Krause");
            inside("reading-categories");
            inside("attachment-1");
            save("reading-forwarded-" + tag);

            // A short new message with a recipient typed.
            module->read().compose_starter().new_message(window);
            settle();
            auto* to = qobject_cast<ostrel_ui::recipient_field::RecipientField*>(
                shown("compose-to"));
            ASSERT_NE(to, nullptr);
            // The To line: the typed text and the first line of chips sit level with the label,
            // empty, beside a chip, and once the chips wrap onto further lines.
            window.window()->activateWindow();
            const auto focus = [&](QWidget* w) {
                w->setFocus(Qt::TabFocusReason);
                return test_support::eventually([&] {
                    settle();
                    return w->hasFocus();
                });
            };
            ASSERT_TRUE(focus(to->input()));
            to_on_its_line(to, "empty");
            // A recipient, and a name typed that the address book completes.
            QTest::keyClicks(to->input(), "bernd.krause@example.org, carl");
            settle();
            ASSERT_EQ(to->chips().size(), 1u);
            to_on_its_line(to, "a chip and typed text");
            kit::testing::press(to->input(), "down");
            kit::testing::press(to->input(), "enter");
            settle();
            ASSERT_EQ(to->chips().size(), 2u) << "the suggestion was not taken";
            auto* subject = qobject_cast<QLineEdit*>(shown("compose-subject"));
            ASSERT_NE(subject, nullptr);
            ASSERT_TRUE(focus(subject));
            QTest::keyClicks(subject, "Lieferung am Freitag");
            settle();
            EXPECT_FALSE(in_window(to).intersects(in_window(subject)));
            inside("compose-to");
            inside("compose-editor-scroll");
            // The message's commands keep their places in the ribbon before the formatting's,
            // without their labels if the room is short.
            for (const char* id : {"inline-attach", "inline-signature", "inline-importance-high"})
                inside(id);
            save("compose-short-" + tag);

            // Chips enough to wrap onto further lines: the label stays on the first.
            const int one_line = to->box()->height();
            ASSERT_TRUE(focus(to->input()));
            QTest::keyClicks(to->input(),
                             "a@b.example, c@d.example, e@f.example, g@h.example, i@j.example, ");
            settle();
            EXPECT_GT(to->box()->height(), one_line) << "the chips did not wrap";
            to_on_its_line(to, "wrapped");
            EXPECT_FALSE(in_window(to).intersects(in_window(subject)));

            // Sixty lines typed into its body: the body scrolls and the caret's line stays in
            // sight.
            auto* editor =
                qobject_cast<rich_text::editor::RichTextEditorView*>(shown("compose-editor"));
            auto* body = qobject_cast<QScrollArea*>(shown("compose-editor-scroll"));
            ASSERT_TRUE(editor != nullptr && body != nullptr);
            ASSERT_TRUE(focus(editor)) << "the body takes no focus";
            for (int i = 1; i <= 60; ++i) {
                QTest::keyClicks(editor, QString("Zeile %1 der Lieferung").arg(i));
                if (i < 60)
                    kit::testing::press(editor, "enter");
            }
            EXPECT_TRUE(test_support::eventually([&] {
                settle();
                const auto& e = editor->entity().read();
                if (!e.layout)
                    return false;
                const auto caret =
                    rich_text::layout::caret_rect(*e.layout, e.state.selection().head);
                const QRect line(editor->mapTo(body->viewport(), QPoint(0, int(caret.y))),
                                 QSize(2, int(caret.height)));
                return body->verticalScrollBar()->value() > 0 &&
                       body->viewport()->rect().contains(line);
            })) << "the caret's line is out of sight";
            inside("compose-editor-scroll");
            save("compose-long-" + tag);

            // A reply to a long message: the quote runs past the window, the body scrolls.
            select("long");
            module->update([&](MailModule& m, MailModule::Ctx& ctx) {
                (void)m.respond(ostrel_mail_ui::module::ResponseKind::Reply, window, ctx);
            });
            QScrollArea* scroll = nullptr;
            ASSERT_TRUE(test_support::eventually([&] {
                settle();
                scroll = qobject_cast<QScrollArea*>(shown("compose-editor-scroll"));
                return scroll != nullptr;
            })) << "the reply is not shown";
            EXPECT_TRUE(test_support::eventually([&] {
                settle();
                return scroll->verticalScrollBar()->maximum() > 0;
            })) << "the long quote does not scroll";
            inside("compose-editor-scroll");
            save("compose-reply-long-" + tag);
            close();
        }
    }
}

} // namespace
