// The options view in a window, rendered again whenever the settings or the signature page
// notify, as the shell does: its frame, the theme select, the signature section's rows and the
// deletion prompt with its question in both languages.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace ostrel::shell::options {
namespace {

namespace kit = ui_kit::widgets;
using signatures::SignaturePage;

// Only "anna" is given signatures by the fixture. "team" has none, which the test of the empty
// signature section relies on.
AccountList accounts() {
    return {{"anna", "Anna <anna@example.org>", "Anna", "anna@example.org"},
            {"team", "team@example.org", "", "team@example.org"}};
}

// The members from with_settings to section are the input of the next render, and the vectors
// after them record what the view reports. The view's callbacks only record, so a click changes
// nothing shown until a test changes a member and renders, or until the store or the page
// notifies.
class OptionsViewTest : public ::testing::Test {
protected:
    OptionsViewTest() {
        store.update([](SettingsStore& s, SettingsStore::Context& ctx) {
            AccountSignatures set;
            // The ids are derived from the names and are used by the deletion tests: "buero",
            // "er-sagte-hallo-gut" and "privat". The second name contains straight and curly
            // quotes and a dash, to show that the prompt leaves them alone.
            set.add("Büro", "<p>1</p>");
            set.add(R"(Er sagte "Hallo" – „gut“)", "<p>2</p>");
            set.add("Privat", "");
            s.replace_account_signatures(ctx, "anna", set);
        });
        page.update(
            [](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_accounts(accounts(), ctx); });
        window = kit::open_window({"velkMail", 960, 640}, [this](kit::Root&) {
            // The window takes the view as its content; the fixture keeps a plain pointer for
            // render() and for the test that deletes it.
            view = new OptionsView;
            return view;
        });
        // Registered only after the window is open, because render() uses the view that is created
        // there.
        observers.push_back(ui_kit::observe(store, [this] { render(); }));
        observers.push_back(ui_kit::observe(page, [this] { render(); }));
        // The observers fire on later changes only, so the first picture has to be rendered by
        // hand.
        render();
    }
    // The observers go first, so that nothing done during the teardown can render into a view that
    // is going away. The language is shared by the whole process and one test leaves it at "de",
    // so it is put back to English.
    ~OptionsViewTest() override {
        observers.clear();
        (void)ostrel_i18n::set_language("en");
        // Popups can be stacked. Closing the active one makes the one below it active, so the loop
        // goes on until none is left.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        kit::testing::run_pending();
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }

    void render() {
        OptionsInputs in;
        // A null pointer stands for settings that are not there yet. Otherwise it points into the
        // store and is handed to apply() at once, before the store can change.
        in.settings = with_settings ? &store.read() : nullptr;
        in.theme = theme;
        in.signed_out = signed_out;
        in.section = section;
        in.signature_page = page;
        in.on_back = [this](const kit::WindowHandle& w) { backs.push_back(w.id()); };
        in.on_section = [this](const std::string& key) { sections.push_back(key); };
        in.on_theme = [this](ThemeChoice choice, const kit::WindowHandle& w) {
            themes.push_back(choice);
            backs_of_theme.push_back(w.id());
        };
        view->apply(in);
    }

    QWidget* find(const std::string& id) const {
        return kit::testing::find(window.window(), ui_kit::ElementId(id));
    }
    // A missing or wrongly typed widget is reported with its id, but the null pointer is still
    // returned, since an ASSERT cannot be used in a function that returns a value. Callers that
    // use the result directly depend on the widget being there.
    template <class W> W* get(const std::string& id) const {
        auto* widget = qobject_cast<W*>(find(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // The section entries of the navigation, by their titles.
    std::vector<std::string> navigation() const {
        std::vector<std::string> out;
        // Entries are numbered from 0 without gaps, so the first index not found ends the list.
        // The number becomes part of the id: index 3 is "settings-section-3".
        for (std::size_t i = 0;; ++i) {
            QWidget* entry =
                kit::testing::find(window.window(), ui_kit::ElementId("settings-section", i));
            if (!entry)
                return out;
            out.push_back(entry->accessibleName().toStdString());
        }
    }
    // The labels of the shown section's rows.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        // Stops at the first row that is missing or hidden, so rows left over from another state
        // are not counted. isVisibleTo() asks about the row relative to the window and does not
        // need the window itself to be on screen.
        for (std::size_t i = 0;; ++i) {
            QWidget* row =
                kit::testing::find(window.window(), ui_kit::ElementId("settings-row", i));
            if (!row || !row->isVisibleTo(window.window()))
                return out;
            out.push_back(row->findChild<QLabel*>("settings-row-label")->text().toStdString());
        }
    }
    std::string shown_title() const { return get<QLabel>("settings-title")->text().toStdString(); }
    // Gives an empty string both when the note does not exist and when it is hidden, so a test can
    // compare with "" in either case.
    std::string note() const {
        auto* label = qobject_cast<QLabel*>(find("opt-sig-note"));
        return label && label->isVisibleTo(window.window()) ? label->text().toStdString() : "";
    }
    // Null when no prompt is open, which the tests use to check that it is gone.
    kit::Dialog* prompt() const { return window.window()->root().findChild<kit::Dialog*>(); }
    // Reads the store, not the view, in stored order. at() throws if the account has no entry.
    std::vector<std::string> signature_ids() const {
        std::vector<std::string> out;
        for (const Signature& s : store.read().settings.signatures.at("anna").items)
            out.push_back(s.id);
        return out;
    }
    // The ASSERT leaves only this helper when the widget is null; the test itself goes on. The
    // pending work is run so that the effects of the click are there on return.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        kit::testing::run_pending();
    }
    // Sets the section directly, because a click on the navigation is only recorded here.
    void show_signatures() {
        section = "signatures";
        render();
        settle();
    }
    // Qt shows widgets added to a shown layout on the next turn of the event loop.
    static void settle() { kit::testing::run_pending(); }

    // Without a path the store has no file behind it, so each test starts from defaults. The page
    // is created from the store and must therefore be declared after it.
    ui_kit::Handle<SettingsStore> store = ui_kit::App::current().make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    ui_kit::Handle<SignaturePage> page = SignaturePage::create(ui_kit::App::current(), store);
    kit::WindowHandle window;
    OptionsView* view = nullptr;
    std::vector<ui_kit::Subscription> observers;

    // Each test gets a new fixture, so these defaults hold at the start of every one.
    bool with_settings = true;
    ThemeChoice theme = ThemeChoice::System;
    bool signed_out = false;
    std::string section = "general";
    std::vector<std::uint64_t> backs;
    std::vector<std::string> sections;
    std::vector<ThemeChoice> themes;
    std::vector<std::uint64_t> backs_of_theme;
};

TEST_F(OptionsViewTest, WithoutSettingsTheViewIsEmptyBackButtonIncluded) {
    ASSERT_NE(find("opt-back"), nullptr);
    // Only the fixture's flag changes; the store stays as it is, so the same settings come back
    // when the flag is set again.
    with_settings = false;
    render();
    EXPECT_EQ(find("opt-back"), nullptr);
    EXPECT_EQ(find("opt-theme"), nullptr);
    EXPECT_TRUE(navigation().empty());

    with_settings = true;
    render();
    ASSERT_NE(find("opt-back"), nullptr);
    EXPECT_TRUE(find("opt-back")->isVisible());
    EXPECT_EQ(navigation(),
              (std::vector<std::string>{"General", "Mail", "Calendar", "Signatures"}));
}

TEST_F(OptionsViewTest, HeaderNavigationAndBack) {
    auto* back = get<kit::Button>("opt-back");
    EXPECT_EQ(back->text(), "Back");
    EXPECT_EQ(back->icon_path(), "icons/tabler/outline/arrow-left.svg");
    EXPECT_EQ(get<QLabel>("opt-title")->text(), "Options");
    EXPECT_EQ(shown_title(), "General");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Language", "Theme"}));

    // The entries are General, Mail, Calendar and Signatures, so number 3 is the signature
    // section, reported by its key.
    click(find("settings-section-3"));
    EXPECT_EQ(sections, std::vector<std::string>{"signatures"});
    // The view shows what it is given, not what was clicked.
    EXPECT_EQ(shown_title(), "General");
    show_signatures();
    EXPECT_EQ(shown_title(), "Signatures");

    // The button was looked up before the section changed. Using the same pointer here also
    // requires that a render keeps it.
    click(back);
    EXPECT_EQ(backs, std::vector<std::uint64_t>{window.id()});

    // Right to left the header starts at the right edge and the arrow points there.
    window.window()->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_EQ(back->icon_path(), "icons/tabler/outline/arrow-right.svg");
    auto* title = get<QLabel>("opt-title");
    // The point at the title's full width is just past its right edge. With the - 1 the button may
    // start exactly there: for a title ending at 700, a button at 700 passes and one at 699 fails.
    EXPECT_GT(back->mapTo(window.window(), QPoint(0, 0)).x(),
              title->mapTo(window.window(), QPoint(title->width(), 0)).x() - 1);
    window.window()->setLayoutDirection(Qt::LeftToRight);
    settle();
    EXPECT_EQ(back->icon_path(), "icons/tabler/outline/arrow-left.svg");

    // Signed out only the general section is left, whatever was selected.
    signed_out = true;
    render();
    EXPECT_EQ(navigation(), std::vector<std::string>{"General"});
    EXPECT_EQ(shown_title(), "General");
    EXPECT_EQ(find("opt-sig-delete"), nullptr);
    signed_out = false;
    render();
    settle();
    EXPECT_EQ(navigation(),
              (std::vector<std::string>{"General", "Mail", "Calendar", "Signatures"}));
    // The three signature rows are back without selecting the section again, so the fallback did
    // not change the selection.
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(OptionsViewTest, TheThemeSelectShowsTheThemeAndHandsOnThePick) {
    auto* button = get<kit::Button>("opt-theme");
    EXPECT_EQ(button->text(), "Use system setting");
    click(button);
    // The menu is a window of its own and not a child of the options window, so it is taken from
    // the application. The cast gives null if some other popup is active.
    auto* popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->entry_actions().size(), 3u);
    EXPECT_EQ(popup->entry_actions()[2]->text(), "Dark");
    // The first entry is the system setting, which matches the fixture's default theme.
    EXPECT_TRUE(popup->entry_actions()[0]->isChecked());
    QAction* dark = popup->entry_actions()[2];
    // Clicks the popup at the place of the entry instead of triggering the action, so the way
    // through the mouse handling is covered.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(dark).center());
    kit::testing::run_pending();
    EXPECT_EQ(themes, std::vector<ThemeChoice>{ThemeChoice::Dark});
    EXPECT_EQ(backs_of_theme, std::vector<std::uint64_t>{window.id()});

    // The next render keeps the button, and with it the focus.
    button->setFocus();
    theme = ThemeChoice::Dark;
    render();
    // Comparing pointers shows that the button was updated in place. A new button with the same
    // text would have lost the focus.
    EXPECT_EQ(get<kit::Button>("opt-theme"), button);
    EXPECT_EQ(button->text(), "Dark");
    EXPECT_EQ(window.window()->focusWidget(), button);
}

TEST_F(OptionsViewTest, SignatureRowsOrTheSentenceInTheirPlace) {
    show_signatures();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Account", "Default for new messages",
                                                "Default for replies and forwards"}));
    EXPECT_TRUE(get<kit::Button>("opt-sig-delete")->isVisible());
    EXPECT_EQ(note(), "");

    // No render() is needed: the page notifies and the fixture's observer renders. Widgets that
    // appear or go still need the settle() that follows.
    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_account("team", ctx); });
    settle();
    EXPECT_EQ(rows(), std::vector<std::string>{"Account"});
    // The button still exists and is only hidden, because get() would report a missing one.
    EXPECT_FALSE(get<kit::Button>("opt-sig-delete")->isVisibleTo(window.window()));
    EXPECT_EQ(note(), "No signature yet");

    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_accounts({}, ctx); });
    settle();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(note(), "No account signed in");

    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.set_accounts(accounts(), ctx); });
    settle();
    // Three rows mean that "anna" is selected again; with "team" there would be only the account
    // row.
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(note(), "");
}

TEST_F(OptionsViewTest, ThePromptQuotesTheNameUnchangedInEitherLanguage) {
    struct Case {
        const char* language;
        // Index into signature_ids(): 0 is "Büro", 1 is the name with quotes inside.
        std::size_t row;
        std::string title, question, ok, cancel;
    };
    const std::vector<Case> cases{
        {"en", 0, "Delete signature", "“Büro” will be deleted. This cannot be undone.", "Delete",
         "Cancel"},
        {"en", 1, "Delete signature",
         R"(“Er sagte "Hallo" – „gut“” will be deleted. This cannot be undone.)", "Delete",
         "Cancel"},
        {"de", 0, "Signatur löschen",
         "„Büro“ wird gelöscht. Das lässt sich nicht rückgängig machen.", "Löschen", "Abbrechen"},
        {"de", 1, "Signatur löschen",
         R"(„Er sagte "Hallo" – „gut““ wird gelöscht. Das lässt sich nicht rückgängig machen.)",
         "Löschen", "Abbrechen"},
    };
    show_signatures();
    // A copy, not a reference, so that it still holds the old state when it is compared after each
    // cancelled prompt.
    const Settings before = store.read().settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.row));
        // The language must change before the render, since nothing else here makes the view fetch
        // its texts again.
        ASSERT_TRUE(ostrel_i18n::set_language(c.language));
        render();
        page.update([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
            // Selecting by id from the store keeps the cases independent of how ids are made.
            // Cancelling deletes nothing, so the indexes stay right for all four cases.
            p.select(signature_ids().at(c.row), ctx);
        });
        settle();
        click(find("opt-sig-delete"));
        kit::Dialog* dialog = prompt();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>("dialog-title")->text().toStdString(), c.title);
        EXPECT_EQ(dialog->findChild<QLabel*>("opt-sig-delete-question")->text().toStdString(),
                  c.question);
        EXPECT_EQ(dialog->ok_button()->text().toStdString(), c.ok);
        EXPECT_EQ(dialog->cancel_button()->text().toStdString(), c.cancel);

        // Cancel changes nothing, and the prompt goes.
        click(dialog->cancel_button());
        EXPECT_EQ(store.read().settings, before);
        EXPECT_EQ(prompt(), nullptr);
    }
}

TEST_F(OptionsViewTest, DeleteRemovesTheSignatureAndThePageSelectsAgain) {
    show_signatures();
    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.select("buero", ctx); });
    click(find("opt-sig-delete"));
    ASSERT_NE(prompt(), nullptr);
    click(prompt()->ok_button());
    EXPECT_EQ(signature_ids(), (std::vector<std::string>{"er-sagte-hallo-gut", "privat"}));
    // The first signature was selected and deleted, so the selection moves to the one that is now
    // first. Without a valid selection the next deletion would have no target.
    EXPECT_EQ(page.read().selected(), "er-sagte-hallo-gut");
    EXPECT_EQ(prompt(), nullptr);

    page.update([](SignaturePage& p, SignaturePage::Ctx& ctx) { p.select("privat", ctx); });
    settle();
    // After "privat" is deleted only one signature is left, and it is the one the next prompt asks
    // about.
    click(find("opt-sig-delete"));
    click(prompt()->ok_button());
    EXPECT_EQ(signature_ids(), std::vector<std::string>{"er-sagte-hallo-gut"});

    // A view that goes with its prompt open takes the prompt along.
    click(find("opt-sig-delete"));
    ASSERT_NE(prompt(), nullptr);
    // The pointer and the observers are cleared before any event runs, so no render can reach the
    // deleted view.
    delete view;
    view = nullptr;
    observers.clear();
    // Objects given to deleteLater() are destroyed only when this event is delivered, so it is
    // sent explicitly before looking for the prompt.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompt(), nullptr);
    EXPECT_EQ(signature_ids(), std::vector<std::string>{"er-sagte-hallo-gut"});
}

TEST_F(OptionsViewTest, ClosingTheOptionsFirstLeavesThePromptWithoutEffect) {
    show_signatures();
    const Settings before = store.read().settings;
    click(find("opt-sig-delete"));
    // The guarded pointer turns null if the dialog is destroyed, so the checks below accept both a
    // deleted and a merely hidden prompt.
    QPointer<kit::Dialog> dialog = prompt();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());

    view->hide();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    // If the dialog survives hidden, its button is clicked from code, which works without it being
    // on screen. Even then the signature must stay.
    if (dialog)
        dialog->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ(store.read().settings, before);
    EXPECT_EQ(prompt(), nullptr);

    // Shown again, the options ask anew.
    view->show();
    click(find("opt-sig-delete"));
    ASSERT_NE(prompt(), nullptr);
    click(prompt()->ok_button());
    // One of the three signatures is gone, so the prompt opened after showing the view again does
    // take effect.
    EXPECT_EQ(signature_ids().size(), 2u);
}

} // namespace
} // namespace ostrel::shell::options
