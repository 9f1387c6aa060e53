// The signatures section in a window, driven by clicks and keys as a user would: new signatures
// and the template, the name field, the editor's text stored as HTML, the defaults and their
// marks, deleting with its question, and what leaves "settings.json" untouched.
#include "../log_env.hpp"
#include "language_fixture.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_ui/managed_list/managed_list.hpp>
#include <ostrel_ui/managed_list/managed_row.hpp>
#include <rich_text/editor_view.hpp>
#include <string>
#include <sys/stat.h>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <vector>

namespace ostrel::shell::options {
namespace {

namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::managed_list;
using ostrel_test::read_file;
using signatures::SignaturePage;

// The first value is the id under which the settings keep the account's signatures, the second the
// text in the account select. The second account has no display name, so its text is the bare
// address.
const AccountListItem anna{"anna", "Anna Berg <anna@example.org>", "Anna Berg", "anna@example.org"};
const AccountListItem team{"team", "team@example.org", "", "team@example.org"};

// One row of the list as compared in the tests. `detail` holds the marks for the defaults and is
// nullopt for a signature that is no default.
struct Shown {
    std::string name;
    std::optional<std::string> detail;
    bool selected = false;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of `Shown`.
// A selected row with a mark prints as "Büro [Neu] *", one without as "Privat [-]".
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.name << " [" << s.detail.value_or("-") << "]" << (s.selected ? " *" : "");
}

class SignaturePageView : public ::testing::Test {
public:
    // The default argument is what lets TEST_F build the fixture; most of the texts expected below
    // are therefore German.
    explicit SignaturePageView(const char* language = "de") : language_(language) {}

    // The page in a window as the shell shows it: rendered again whenever the settings or the
    // page notify.
    void open(AccountList accounts, const std::string& stored = "") {
        // The file has to be there before the store loads from its path. With an empty `stored`
        // none is written, and the page starts without signatures.
        if (!stored.empty())
            std::ofstream(path(), std::ios::binary) << stored;
        store = ui_kit::App::current().make<SettingsStore>(
            SettingsStore::load_from(path(), ostrel_i18n::FormatSettings::from_locale_tag("de")));
        page = SignaturePage::create(ui_kit::App::current(), *store);
        // Done before anything observes the page, so this update does not call `render` while
        // `view` is still null.
        page->update([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
            p.set_accounts(std::move(accounts), ctx);
        });
        // The builder only makes an empty view; its content comes from the first `render` below.
        window = kit::open_window({"velkMail", 1000, 900}, [this](kit::Root&) {
            view = new OptionsView;
            return view;
        });
        // Registered only now because `render` uses `view`, which exists once the window's builder
        // has run.
        observers.push_back(ui_kit::observe(*store, [this] { render(); }));
        observers.push_back(ui_kit::observe(*page, [this] { render(); }));
        // The first render is called by hand, since nothing has notified since the observers were
        // added.
        render();
        settle();
    }
    ~SignaturePageView() override {
        // The observers hold `this` and would render into a view that is about to go, so they end
        // before anything is closed.
        observers.clear();
        // Closing one popup can make another the active one, so this goes on until none is left. A
        // test that stopped with an open menu thus does not pass it on to the next.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        kit::testing::run_pending();
        // A test may have ended before `open` made a window, or with it already closed.
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }

    // Needs `open` to have run, as the store and the page are dereferenced unchecked. The inputs
    // are put together anew each time, so the view always gets the present settings.
    void render() {
        OptionsInputs in;
        in.settings = &store->read();
        in.store = store->downgrade();
        in.section = "signatures";
        in.signature_page = *page;
        view->apply(in);
    }
    static void settle() { kit::testing::run_pending(); }

    std::filesystem::path path() const { return dir.path() / "settings.json"; }
    // Has nanoseconds, so two writes within the same second can be told apart. If the file does
    // not exist, the zeroed struct gives a time of 0.
    timespec mtime() const {
        struct stat st {};
        ::stat(path().c_str(), &st);
        return st.st_mtim;
    }
    QWidget* find(const char* id) const {
        return kit::testing::find(window.window(), ui_kit::ElementId(id));
    }
    // A missing id and a widget of another type both give null here. The failure is only recorded,
    // because ASSERT_* cannot be used in a function that returns a value.
    template <class W> W* get(const char* id) const {
        auto* widget = qobject_cast<W*>(find(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // False for a missing widget as well as for a hidden one, so a test need not know which of the
    // two the page uses.
    bool shown(const char* id) const {
        QWidget* w = find(id);
        return w != nullptr && w->isVisibleTo(window.window());
    }
    std::vector<Shown> list() const {
        std::vector<Shown> out;
        auto* box = get<ml::ManagedListWidget>("opt-sig-list");
        // A hidden list counts as empty, whatever rows it still holds.
        if (box == nullptr || !box->isVisibleTo(window.window()))
            return out;
        for (const ml::ManagedRowWidget* row : box->rows())
            out.push_back({row->row().item.name, row->row().item.detail, row->row().item.selected});
        return out;
    }
    // `at` throws for an account without an entry, so call this only once signatures were loaded
    // or made for it. The reference leads into the live settings: copy a value that is to be
    // compared after a later change.
    const AccountSignatures& stored(const std::string& account = "anna") const {
        return store->read().settings.signatures.at(account);
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Signature& s : stored().items)
            out.push_back(s.id);
        return out;
    }
    // A failed ASSERT_* leaves only this helper; the calling test goes on.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisibleTo(window.window()));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void click_row(std::size_t index) {
        auto* box = get<ml::ManagedListWidget>("opt-sig-list");
        ASSERT_NE(box, nullptr);
        ASSERT_LT(index, box->rows().size());
        // The name part is what takes the click.
        QWidget* row = box->rows()[index];
        // A quarter across and half down: in a row 400 wide and 40 high this is (100, 20).
        const QPoint at(row->width() / 4, row->height() / 2);
        QWidget* part = row->childAt(at);
        ASSERT_NE(part, nullptr);
        // The event goes straight to the widget named here, not to whatever lies under the
        // pointer, so the child is passed and the point converted to its coordinates.
        QTest::mouseClick(part, Qt::LeftButton, {}, part->mapFrom(row, at));
        settle();
    }
    // Opens the select `id` and picks its entry at `index`.
    void choose(const char* id, std::size_t index) {
        click(find(id));
        // An open menu is the application's active popup, so it is taken from there and not looked
        // up by id. `index` counts its entries from 0.
        auto* popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr) << id;
        QAction* action = popup->entry_actions().at(index);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
        settle();
    }
    // Typed character by character, as a keyboard does it (also letters outside ASCII).
    static void type(QWidget* widget, const QString& text) {
        // Goes by UTF-16 units. A character that needs two of them, such as an emoji, would arrive
        // as two halves, so keep to texts without such characters.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        settle();
    }
    // Null while no dialog is open, which is how the tests tell whether the question was asked.
    kit::Dialog* prompt() const { return window.window()->root().findChild<kit::Dialog*>(); }
    kit::TextInput* name_input() const { return get<kit::TextInput>("opt-sig-name"); }
    rich_text::editor::RichTextEditorView* editor() const {
        // The id belongs to the field around the editor; the view that takes keys and focus is a
        // child of it.
        QWidget* field = find("opt-sig-editor");
        return field ? field->findChild<rich_text::editor::RichTextEditorView*>() : nullptr;
    }

    // The order counts: the language is set before anything is made that reads texts, and the
    // directory outlives the store that was loaded from it.
    ostrel::fixtures::Language language_;
    ostrel_test::TempDir dir;
    // The store and the page are optional because they come into being only in `open`, after the
    // test has chosen accounts and file content.
    std::optional<ui_kit::Handle<SettingsStore>> store;
    std::optional<ui_kit::Handle<SignaturePage>> page;
    kit::WindowHandle window;
    OptionsView* view = nullptr;
    std::vector<ui_kit::Subscription> observers;
};

// Only "default_new" is given, so the first signature starts with the mark "Neu", and the select
// for replies starts at "Keine".
constexpr const char* two_signatures = R"({"version": 1, "signatures": {"anna": {
    "items": [{"id": "buero", "name": "Büro", "html": "<p>Anna Berg</p>"},
              {"id": "privat", "name": "Privat", "html": "<p>Gruß</p>"}],
    "default_new": "buero"}}})";

TEST_F(SignaturePageView, NewSignatureTwiceCountsTheNameAndFocusesIt) {
    open({anna});
    EXPECT_EQ(get<QLabel>("opt-sig-note")->text().toStdString(), "Noch keine Signatur");
    EXPECT_FALSE(shown("opt-sig-default-new"));
    // With a single account there is nothing to choose, so its select stays away.
    EXPECT_FALSE(shown("opt-sig-account"));
    EXPECT_EQ(get<kit::Button>("opt-sig-new")->text().toStdString(), "Neue Signatur");

    click(find("opt-sig-new"));
    // The first signature becomes the default for new mail by itself, but not for replies. The
    // second one, below, gets no mark and leaves the first one's in place.
    EXPECT_EQ(list(), (std::vector<Shown>{{"Signatur", "Neu", true}}));
    EXPECT_EQ(window.window()->focusWidget(), name_input());
    EXPECT_EQ(name_input()->text().toStdString(), "Signatur");
    EXPECT_FALSE(shown("opt-sig-note"));
    EXPECT_TRUE(shown("opt-sig-ribbon"));
    EXPECT_TRUE(shown("opt-sig-default-new"));
    EXPECT_TRUE(shown("opt-sig-default-reply"));

    click(find("opt-sig-new"));
    EXPECT_EQ(list(),
              (std::vector<Shown>{{"Signatur", "Neu", false}, {"Signatur 2", std::nullopt, true}}));
    // The ids come from the names in lower case, with the space turned into a hyphen.
    EXPECT_EQ(ids(), (std::vector<std::string>{"signatur", "signatur-2"}));
    EXPECT_EQ(window.window()->focusWidget(), name_input());
    EXPECT_EQ(name_input()->text().toStdString(), "Signatur 2");
    // Reads the file itself, which shows that the new signature was saved and not just held in
    // memory.
    EXPECT_NE(read_file(path()).find("\"signatur-2\""), std::string::npos);
}

TEST_F(SignaturePageView, TheTemplateKeepsItsNameAndFocusesTheEditor) {
    open({anna});
    EXPECT_EQ(get<kit::Button>("opt-sig-template")->text().toStdString(), "Vorlage verwenden");
    click(find("opt-sig-template"));
    EXPECT_EQ(list(), (std::vector<Shown>{{"Standard", "Neu", true}}));
    EXPECT_EQ(window.window()->focusWidget(), editor());
    const std::string html = stored().items.at(0).html;
    EXPECT_NE(html.find("Viele Grüße"), std::string::npos);
    EXPECT_NE(html.find("Anna Berg"), std::string::npos);
    // The editor shows the body it was made with.
    EXPECT_EQ(page->read().editor().read().state.document(),
              ostrel_mail_ui::signatures::signature_document(html));

    // With a signature the button has gone; the page makes the second one the same way.
    EXPECT_FALSE(shown("opt-sig-template"));
    // `true` asks for the template. Two signatures may both be called "Standard", but their ids
    // must differ, so the second becomes "standard-2".
    page->update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.create_signature(true, ctx); });
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"standard", "standard-2"}));
    EXPECT_EQ(list().at(1).name, "Standard");
}

TEST_F(SignaturePageView, LoadingAndSwitchingWriteNothing) {
    open({anna, team}, two_signatures);
    const std::string before = read_file(path());
    // Equal content alone would miss a file written again with the same bytes, so the time of the
    // last change is compared too.
    const timespec stamp = mtime();
    EXPECT_EQ(list(), (std::vector<Shown>{{"Büro", "Neu", true}, {"Privat", std::nullopt, false}}));
    EXPECT_EQ(name_input()->text().toStdString(), "Büro");

    click_row(1);
    EXPECT_EQ(page->read().selected(), "privat");
    EXPECT_EQ(name_input()->text().toStdString(), "Privat");
    EXPECT_EQ(list().at(1).selected, true);
    click_row(0);
    EXPECT_EQ(name_input()->text().toStdString(), "Büro");

    // The other account has none: the sentence, the two buttons, an empty name and editor.
    EXPECT_EQ(get<kit::Button>("opt-sig-account")->text().toStdString(),
              "Anna Berg <anna@example.org>");
    choose("opt-sig-account", 1);
    EXPECT_EQ(page->read().account(), "team");
    EXPECT_TRUE(shown("opt-sig-note"));
    EXPECT_TRUE(shown("opt-sig-template"));
    EXPECT_TRUE(shown("opt-sig-new"));
    EXPECT_FALSE(shown("opt-sig-name"));
    EXPECT_FALSE(shown("opt-sig-default-new"));
    // The name field is not shown here, so the page's own state is read instead.
    EXPECT_EQ(page->read().name(), "");
    EXPECT_EQ(page->read().editor().read().state.document(), rte_model::doc::Document());
    choose("opt-sig-account", 0);
    EXPECT_EQ(name_input()->text().toStdString(), "Büro");

    EXPECT_EQ(read_file(path()), before);
    const timespec after = mtime();
    EXPECT_EQ(after.tv_sec, stamp.tv_sec);
    EXPECT_EQ(after.tv_nsec, stamp.tv_nsec);
}

TEST_F(SignaturePageView, TheNameIsStoredTrimmedAndABlankOneNever) {
    open({anna}, two_signatures);
    click_row(1);
    kit::TextInput* input = name_input();
    input->setFocus();
    // Everything is selected first, so the typed text replaces "Privat" and is not added to it.
    input->selectAll();
    type(input, QStringLiteral(" Büro "));
    // The id stays "privat" although the name has changed, since the defaults refer to the id. The
    // name may be the same as another signature's.
    EXPECT_EQ(stored().items.at(1), (Signature{"privat", "Büro", "<p>Gruß</p>"}));
    // The field keeps what was typed, spaces and all.
    EXPECT_EQ(input->text().toStdString(), " Büro ");
    EXPECT_EQ(list().at(1).name, "Büro");

    // Emptied by Backspace: the last name that was not blank stays stored.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(input, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(input->text().toStdString(), "");
    EXPECT_EQ(stored().items.at(1).name, "B");
    EXPECT_EQ(list().at(1).name, "B");
    QTest::keyClicks(input, "Zuhause");
    settle();
    EXPECT_EQ(stored().items.at(1), (Signature{"privat", "Zuhause", "<p>Gruß</p>"}));
}

TEST_F(SignaturePageView, TextTypedIntoTheEditorIsStoredAsHtml) {
    open({anna}, two_signatures);
    auto* view = editor();
    ASSERT_NE(view, nullptr);
    page->read().editor().read().focus(window.window());
    settle();
    ASSERT_EQ(window.window()->focusWidget(), view);
    // The caret opens at the start.
    type(view, QStringLiteral("Grüße, "));
    settle();
    const std::string html = stored().items.at(0).html;
    // Found in one piece, so the typed words and the old text stand together without markup
    // between them.
    EXPECT_NE(html.find("Grüße, Anna Berg"), std::string::npos) << html;
    // A leading tag shows that HTML is stored and not the bare text.
    EXPECT_EQ(html.front(), '<');
    // What is stored opens as what was typed.
    EXPECT_EQ(ostrel_mail_ui::signatures::signature_document(html),
              page->read().editor().read().state.document());
    // The other signature was not touched.
    EXPECT_EQ(stored().items.at(1).html, "<p>Gruß</p>");
}

TEST_F(SignaturePageView, DefaultForBothShowsBothMarks) {
    open({anna}, two_signatures);
    EXPECT_EQ(get<kit::Button>("opt-sig-default-new")->text().toStdString(), "Büro");
    EXPECT_EQ(get<kit::Button>("opt-sig-default-reply")->text().toStdString(), "Keine");
    // Entries: "Keine", then the signatures in their order.
    choose("opt-sig-default-new", 2);
    choose("opt-sig-default-reply", 2);
    EXPECT_EQ(stored().default_new, "privat");
    EXPECT_EQ(stored().default_reply, "privat");
    EXPECT_EQ(list().at(1).detail, "Neu · Antwort");
    EXPECT_EQ(list().at(0).detail, std::nullopt);

    choose("opt-sig-default-new", 0);
    // "Keine" is stored as no value, not as an empty id.
    EXPECT_EQ(stored().default_new, std::nullopt);
    EXPECT_EQ(get<kit::Button>("opt-sig-default-new")->text().toStdString(), "Keine");
    EXPECT_EQ(list().at(1).detail, "Antwort");
}

TEST_F(SignaturePageView, DeletingAsksAndTheFirstRemainingOneFollows) {
    open({anna}, two_signatures);
    // A copy, not a reference, so that it still holds the old state when it is compared after
    // Cancel.
    const Settings before = store->read().settings;
    click(find("opt-sig-delete"));
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(prompt()->findChild<QLabel*>("opt-sig-delete-question")->text().toStdString(),
              "„Büro“ wird gelöscht. Das lässt sich nicht rückgängig machen.");
    click(prompt()->cancel_button());
    EXPECT_EQ(store->read().settings, before);

    click(find("opt-sig-delete"));
    ASSERT_NE(prompt(), nullptr);
    click(prompt()->ok_button());
    EXPECT_EQ(ids(), std::vector<std::string>{"privat"});
    // The deleted signature was the default for new mail. That default is cleared and does not
    // pass to the one that remains, although the selection does.
    EXPECT_EQ(stored().default_new, std::nullopt);
    EXPECT_EQ(list(), (std::vector<Shown>{{"Privat", std::nullopt, true}}));
    EXPECT_EQ(name_input()->text().toStdString(), "Privat");

    // The last one gone: the empty page, no default selects.
    click(find("opt-sig-delete"));
    click(prompt()->ok_button());
    // `ids` reads the account's entry with `at`, so the entry itself must remain, with an empty
    // list.
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(shown("opt-sig-note"));
    EXPECT_TRUE(shown("opt-sig-template"));
    EXPECT_FALSE(shown("opt-sig-list"));
    EXPECT_FALSE(shown("opt-sig-default-new"));
    EXPECT_FALSE(shown("opt-sig-delete"));
}

TEST_F(SignaturePageView, WithoutAccountOnlyTheSentence) {
    open({});
    EXPECT_EQ(get<QLabel>("opt-sig-note")->text().toStdString(), "Kein Konto angemeldet");
    for (const char* id : {"opt-sig-new", "opt-sig-template", "opt-sig-list", "opt-sig-ribbon",
                           "opt-sig-account", "opt-sig-default-new"})
        EXPECT_FALSE(shown(id)) << id;
}

// The page in German and English, light and dark.
TEST(SignaturePageShots, ThePage) {
    // Without the variable the test is skipped, so a normal run writes no pictures.
    const char* dir = std::getenv("OSTREL_APP_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_APP_SCREENSHOTS to a directory";
    auto& app = ui_kit::App::current();
    for (const char* language : {"de", "en"}) {
        // A fixture made by hand inside a plain TEST. GoogleTest leaves `TestBody` pure virtual,
        // so it needs an empty body here. Each language gets its own fixture, since the language
        // is set in the constructor.
        struct Fixture : SignaturePageView {
            explicit Fixture(const char* l) : SignaturePageView(l) {}
            void TestBody() override {}
        } f(language);
        f.open({anna, team}, two_signatures);
        // The account with signatures, then the one without.
        for (const std::string account : {"anna", "team"}) {
            f.page->update(
                [&](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_account(account, ctx); });
            for (auto choice :
                 {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
                // The mode belongs to the app, not to the page, and the field is set directly, so
                // the notify is needed to tell those who observe it.
                app.theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                    m.choice = choice;
                    ctx.notify();
                });
                SignaturePageView::settle();
                SignaturePageView::settle();
                // The second account in English and dark gives "sigpage-empty-en-dark.png". Two
                // languages, two accounts and two modes make eight files.
                const std::string name =
                    std::string(dir) + "/sigpage-" + (account == "team" ? "empty-" : "") +
                    language + "-" +
                    (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
                // The directory has to exist already; a picture that cannot be saved fails the
                // test.
                EXPECT_TRUE(
                    kit::testing::grab(f.window.window(), 1).save(QString::fromStdString(name)));
            }
        }
    }
    // The app outlives this test and the loop ends in dark mode, so without this the tests that
    // follow would run dark.
    app.theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
} // namespace ostrel::shell::options
