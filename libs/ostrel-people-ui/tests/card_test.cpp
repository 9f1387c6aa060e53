// The card pane over the real store: which card shows, what the group card lists, and the
// widget's texts, buttons and clicks for writable and read-only contacts, groups and the empty
// state, with pictures in both themes, scales and languages.
#include "people_store.hpp"
#include "qt_app.hpp"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <ostrel_people_ui/card.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace card = ostrel_people_ui::card;
namespace nav = ostrel_people_ui::contact_list::nav;
namespace kit = ui_kit::widgets;
namespace fields = ostrel_jmap_contacts::fields;
using ostrel_people_ui::contact_list::NavEntry;
using ostrel_ui::text_line::TextLine;

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so nothing here may do so.
testing::Environment* const env =
    testing::AddGlobalTestEnvironment(new qt_app::Environment("ostrel_people_ui_card_test"));

// The locale is fixed and does not follow use_language, so formats and home country stay German
// even while the texts are English.
card::PeopleSettings settings() {
    return card::PeopleSettings::from_format_settings(
        ostrel_i18n::FormatSettings::from_locale_tag("de-DE"));
}

// A part that is missing or of another widget type records a failure with its id and comes back as
// null. The test goes on after that, so callers that can stop or substitute a value check the
// pointer themselves.
template <class W = QWidget> W* part(QWidget* root, const char* id) {
    auto* w = qobject_cast<W*>(kit::testing::find(root, ui_kit::ElementId(id)));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// The "?" stands in for a missing line, so the comparison in the test fails instead of a null
// pointer being followed.
std::string text_of(QWidget* root, const char* id) {
    auto* line = part<TextLine>(root, id);
    return line ? line->text().toStdString() : std::string("?");
}

// GoogleTest builds the fixture anew for each test, so each one starts with its own store. The
// language is application state and is therefore set again in SetUp, whatever an earlier test left
// behind.
class CardTest : public testing::Test {
protected:
    void SetUp() override { qt_app::use_language("de"); }
    people_store::Store store;
};

// The selection is looked up first and counts only if it names a contact that exists. Otherwise a
// shown group gives the group card, and anything else the empty state.
TEST_F(CardTest, TheSelectedContactElseTheShownGroupElseTheEmptyState) {
    const std::string anna = store.person(people_store::kOwn, "Anna", "Berg", "anna@berg.de");
    const std::string bernd = store.person(people_store::kOwn, "Bernd", "Both");
    const std::string group = store.group("Kunden", {anna, bernd});
    const std::optional<NavEntry> in_group = NavEntry{nav::Group{group}};
    const std::optional<NavEntry> in_book = NavEntry{nav::Book{people_store::kOwn}};
    struct Case {
        const char* what;
        std::optional<std::string> selected;
        std::optional<NavEntry> nav;
        // 0 is the empty card, 1 the contact card, 2 the group card.
        std::size_t shown; // the variant's index
    };
    // A vanished selection falls through to the group and gives 2. A group's id is not a
    // contact's, and a book has no card of its own, so that pair gives 0.
    const std::vector<Case> cases = {
        {"a selected contact", anna, in_book, 1},
        {"a member selected in a group", anna, in_group, 1},
        {"a group without selection", std::nullopt, in_group, 2},
        {"a vanished selection in a group", std::string("me/gone"), in_group, 2},
        {"a group id as selection", group, in_book, 0},
        {"a book without selection", std::nullopt, in_book, 0},
        {"a vanished group", std::nullopt, NavEntry{nav::Group{"me/gone"}}, 0},
        {"nothing at all", std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(card::card_content(*store, c.selected, c.nav, settings()).index(), c.shown)
            << c.what;
    const auto shown = card::card_content(*store, anna, in_book, settings());
    // A reference into shown, which therefore has to stay alive for the checks below.
    const auto& contact = std::get<card::ContactCard>(shown);
    EXPECT_EQ(contact.id, anna);
    EXPECT_EQ(contact.model.name, "Anna Berg");
    EXPECT_TRUE(contact.writable);
}

// Covers three rules of the group card: deleted members are not listed, long names are shortened,
// and only a member's first address is shown.
TEST_F(CardTest, TheGroupCardListsTheMembersFoundWithTheirFirstAddresses) {
    std::string long_name;
    // 81 characters, one above the limit of 80. Each takes two bytes in UTF-8, so counting bytes
    // would cut in the wrong place.
    for (int i = 0; i < 81; ++i)
        long_name += "ä";
    const std::string anna = store.person(people_store::kOwn, "Anna", "Berg", "anna@berg.de");
    fields::Contact two;
    two.given = long_name;
    // Two addresses, of which only the first may appear on the card.
    two.emails = {{"lang@x.de", fields::EmailKind::Work}, {"zwei@x.de", fields::EmailKind::Other}};
    const std::string lang = store.add(people_store::kOwn, two);
    const std::string bernd = store.person(people_store::kOwn, "Bernd", "Both");
    const std::string group = store.group("Kunden", {bernd, lang, anna});
    // Deleted after the group was made, so the card is built from a group that has already lost a
    // member.
    ASSERT_TRUE(store->delete_contact(anna).has_value()); // leaves the group too
    const auto content =
        card::card_content(*store, std::nullopt, NavEntry{nav::Group{group}}, settings());
    const auto& g = std::get<card::GroupCard>(content);
    std::string shortened;
    // 79 characters, because the ellipsis added below takes the eightieth place.
    for (int i = 0; i < 79; ++i)
        shortened += "ä";
    EXPECT_EQ(g.name, "Kunden");
    // The members found, whatever order the store keeps them in.
    auto members = g.members;
    std::ranges::sort(members, {}, &card::GroupMember::email);
    EXPECT_EQ(members, (std::vector<card::GroupMember>{{"Bernd Both", ""},
                                                       {shortened + "\u2026", "lang@x.de"}}));
    // One member with an address is enough.
    EXPECT_TRUE(g.any_email);

    // The only member has no address, so the group as a whole has none.
    const std::string quiet = store.group("Stille", {bernd});
    const auto none =
        card::card_content(*store, std::nullopt, NavEntry{nav::Group{quiet}}, settings());
    EXPECT_FALSE(std::get<card::GroupCard>(none).any_email);
}

// Stands in for the real actions and notes the name of each one called, in order. The callbacks
// capture this object's address, so it has to outlive the pane that holds them; the tests declare
// it before the pane for that reason.
struct Clicks {
    std::vector<std::string> log;
    card::CardActions actions() {
        const auto note = [this](std::string what) {
            return [this, what] { log.push_back(what); };
        };
        // Matched by position, so this list has to follow the order in CardActions. If two entries
        // changed places, the log would show the wrong name for a click.
        return {note("mail"), note("edit"),       note("delete"),
                note("star"), note("edit-group"), note("delete-group")};
    }
};

// Sends a real mouse click instead of calling the action, so a disabled button swallows it as it
// would for a user. Pending work runs before the return, so the log can be read straight away. The
// ASSERT ends only this helper.
void click(QWidget* root, const char* id) {
    auto* b = part<QAbstractButton>(root, id);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    kit::testing::run_pending();
}

// Shows a read-only contact and then a writable one in the same pane, so it also checks that the
// second card undoes every lock and tooltip the first one set.
TEST_F(CardTest, AReadOnlyContactLocksEditAndDeleteButKeepsTheStar) {
    fields::Contact c;
    c.given = "Tina";
    c.family = "Team";
    c.company = "Acme";
    c.emails = {{"tina@team.de", fields::EmailKind::Work}};
    const std::string tina = store.add(people_store::kTeam, c);
    // The contact has to be in the book before this call, which makes the book read-only for the
    // rest of the test.
    store.close(people_store::kTeam);
    const std::string anna = store.person(people_store::kOwn, "Anna", "Berg");
    // Anna is made a favourite up front for the second half, where the star has to appear pressed.
    ASSERT_TRUE(store->set_favorite(anna, true).has_value());

    Clicks clicks;
    card::CardPane pane;
    pane.set_actions(clicks.actions());
    pane.resize(600, 700);
    pane.show();
    pane.show_content(card::card_content(*store, tina, std::nullopt, settings()));
    kit::testing::run_pending();
    EXPECT_TRUE(part(&pane, "people-contact-card")->isVisible());
    EXPECT_FALSE(part(&pane, "people-card-empty")->isVisible());
    EXPECT_EQ(text_of(&pane, "people-card-name"), "Tina Team");
    EXPECT_EQ(text_of(&pane, "people-card-subtitle"), "Acme");
    EXPECT_TRUE(part(&pane, "people-card-read-only")->isVisible());
    // These four pointers are used again after the next show_content, so the pane has to update
    // its buttons in place and not build new ones.
    auto* edit = part<kit::Button>(&pane, "people-card-edit");
    auto* remove = part<kit::Button>(&pane, "people-card-delete");
    auto* star = part<kit::Button>(&pane, "people-card-favorite");
    auto* mail = part<kit::Button>(&pane, "people-card-mail");
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // The tooltip of a locked button gives the reason instead of describing the action.
    EXPECT_EQ(edit->toolTip().toStdString(), "Dieses Adressbuch ist schreibgeschützt");
    EXPECT_EQ(remove->toolTip().toStdString(), "Dieses Adressbuch ist schreibgeschützt");
    // Being a favourite does not depend on the book being writable; the ribbon's star follows the
    // same rule.
    EXPECT_TRUE(star->isEnabled());
    EXPECT_FALSE(star->selected());
    EXPECT_EQ(star->accessibleName().toStdString(), "Zu den Favoriten hinzufügen");
    EXPECT_EQ(star->size(), QSize(32, 32));
    EXPECT_TRUE(mail->isEnabled());
    click(&pane, "people-card-favorite");
    click(&pane, "people-card-mail");
    click(&pane, "people-card-edit"); // disabled: nothing
    // The third click leaves no entry, which shows that the disabled button never reached its
    // action.
    EXPECT_EQ(clicks.log, (std::vector<std::string>{"star", "mail"}));

    // A writable favourite without an address.
    clicks.log.clear();
    // Anna has neither company nor e-mail address, so the subtitle line is hidden, not just empty,
    // and the mail button is off with its own explanation.
    pane.show_content(card::card_content(*store, anna, std::nullopt, settings()));
    kit::testing::run_pending();
    EXPECT_FALSE(part(&pane, "people-card-read-only")->isVisible());
    EXPECT_FALSE(part(&pane, "people-card-subtitle")->isVisible());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->toolTip().toStdString(), "Kontakt bearbeiten (Eingabe)");
    EXPECT_TRUE(star->selected());
    EXPECT_EQ(star->accessibleName().toStdString(), "Aus den Favoriten entfernen");
    EXPECT_FALSE(mail->isEnabled());
    EXPECT_EQ(mail->toolTip().toStdString(), "Keine E-Mail-Adresse hinterlegt");
    click(&pane, "people-card-edit");
    click(&pane, "people-card-delete");
    EXPECT_EQ(clicks.log, (std::vector<std::string>{"edit", "delete"}));
}

TEST_F(CardTest, SectionsShowTheirItemsAndTheGroupAndEmptyStatesTheirTexts) {
    fields::Contact c;
    // There is no personal name, so the company moves up to the name and the subtitle keeps only
    // title and department.
    c.company = "Acme";
    c.department = "Sales";
    c.job_title = "CEO";
    c.emails = {{"info@acme.de", fields::EmailKind::Work}};
    c.categories = {"VIP", "Kunde"};
    const std::string acme = store.add(people_store::kOwn, c);
    Clicks clicks;
    card::CardPane pane;
    pane.set_actions(clicks.actions());
    pane.resize(600, 700);
    pane.show();
    pane.show_content(card::card_content(*store, acme, std::nullopt, settings()));
    EXPECT_EQ(text_of(&pane, "people-card-name"), "Acme");
    EXPECT_EQ(text_of(&pane, "people-card-subtitle"), "CEO, Sales");
    EXPECT_NE(kit::testing::find(&pane, ui_kit::ElementId("people-card-section-0")), nullptr);
    // Uses find directly because part would record a failure for a missing widget, and here the
    // widget has to be missing. The e-mail section is the only numbered one; the categories have
    // an id of their own.
    EXPECT_EQ(kit::testing::find(&pane, ui_kit::ElementId("people-card-section-1")), nullptr);
    EXPECT_NE(kit::testing::find(&pane, ui_kit::ElementId("people-card-categories")), nullptr);
    // One tag for each category.
    EXPECT_EQ(part(&pane, "people-card-categories")->findChildren<kit::Tag*>().size(), 2);

    const std::string bernd = store.person(people_store::kOwn, "Bernd", "Both");
    // A group of one, so the count below has to use the singular form.
    const std::string group = store.group("Kunden", {bernd});
    pane.show_content(
        card::card_content(*store, std::nullopt, NavEntry{nav::Group{group}}, settings()));
    kit::testing::run_pending();
    EXPECT_TRUE(part(&pane, "people-group-card")->isVisible());
    EXPECT_FALSE(part(&pane, "people-contact-card")->isVisible());
    EXPECT_EQ(text_of(&pane, "people-group-name"), "Kunden");
    EXPECT_EQ(text_of(&pane, "people-group-count"), "1 Kontakt");
    // The only member has no address, so there is nobody to write to.
    EXPECT_FALSE(part(&pane, "people-group-mail")->isEnabled());
    click(&pane, "people-group-edit");
    click(&pane, "people-group-delete");
    // The group's buttons call the group's own actions, not the "edit" and "delete" of the contact
    // card.
    EXPECT_EQ(clicks.log, (std::vector<std::string>{"edit-group", "delete-group"}));

    pane.show_content(card::EmptyCard{});
    kit::testing::run_pending();
    EXPECT_TRUE(part(&pane, "people-card-empty")->isVisible());
    EXPECT_EQ(text_of(&pane, "people-card-empty-title"), "Kein Kontakt ausgewählt");
    // The empty card is already showing, so the contact card is put in between to make the second
    // empty card a real change.
    qt_app::use_language("en");
    pane.show_content(card::ContactCard{}); // a change of content re-reads the texts
    pane.show_content(card::EmptyCard{});
    EXPECT_EQ(text_of(&pane, "people-card-empty-title"), "No contact selected");
}

// Switches the theme mode of the whole application. The notify tells observers of the change, and
// running the pending work lets them react before anything is drawn. The mode outlasts the test,
// so tests that call this go back to light at the end.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    kit::testing::run_pending();
}

// Reads the theme in force at the time of the call, so set_dark has to come first.
QColor theme_color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Logical pixels of `rect` whose colour is far from `background`.
int ink(const QImage& image, QRect rect, QColor background) {
    // The bounds are inclusive because QRect's bottom and right are the last row and column inside
    // it. The three channel differences are added up and must exceed 60: 20 in each channel does
    // not count, 21, 20 and 20 does. This leaves out faint smoothing at the edges of glyphs.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The half steps aim at the middle of a logical pixel, so the same coordinates work
            // for pictures of either scale.
            const QColor c = kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5));
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                60)
                ++count;
        }
    return count;
}

// Draws one full contact in eight combinations of language, theme and scale. The checks look at
// colours and positions, not at a stored picture, so small changes in font drawing do not break
// them.
TEST_F(CardTest, PicturesInBothThemesScalesAndLanguages) {
    fields::Contact c;
    c.given = "Anna";
    c.family = "Berg";
    c.company = "Acme";
    c.job_title = "Buyer";
    c.emails = {{"anna@berg.de", fields::EmailKind::Work}};
    c.phones = {{"0030 123", fields::PhoneKind::Mobile}};
    c.addresses = {{"Ring 2", "1010", "Wien", "", "AT", fields::AddressKind::Work}};
    c.note = "Erste Zeile\n\nDritte";
    c.categories = {"VIP"};
    const std::string anna = store.add(people_store::kOwn, c);
    // The results of mkpath and save are ignored, so the pictures are a by-product and the test
    // does not depend on writing them.
    QDir().mkpath("/work/notes/pshots");
    for (const char* language : {"de", "en"}) {
        qt_app::use_language(language);
        for (bool dark : {false, true}) {
            // Comes before the frame is built, because the frame's palette takes its background
            // colour from the current theme.
            set_dark(dark);
            for (double scale : {1.0, 2.0}) {
                // A background as the card pane draws it.
                QWidget frame;
                frame.setAutoFillBackground(true);
                QPalette palette = frame.palette();
                palette.setColor(QPalette::Window, theme_color("background"));
                frame.setPalette(palette);
                // The frame owns the pane and deletes it at the end of each round.
                auto* pane = new card::CardPane(&frame);
                pane->resize(560, 640);
                frame.resize(560, 640);
                frame.show();
                pane->show_content(card::card_content(*store, anna, std::nullopt, settings()));
                kit::testing::run_pending();
                const QImage image = kit::testing::grab(&frame, scale);
                // The pane keeps its logical size while the picture grows: at scale 2 it measures
                // 1120 by 1280.
                EXPECT_EQ(image.size(), QSize(int(560 * scale), int(640 * scale)));
                image.save(QString("/work/notes/pshots/card-%1-%2-x%3.png")
                               .arg(language)
                               .arg(dark ? "dark" : "light")
                               .arg(int(scale)));
                const QColor background = theme_color("background");
                // Ten pixels from the right and bottom edges, where this contact's card has to
                // leave plain background.
                EXPECT_EQ(kit::testing::pixel(image, QPointF(550, 630)), background);
                // The name is drawn beside the avatar, and the avatar left of it.
                auto* name = part(pane, "people-card-name");
                const QRect name_rect(name->mapTo(&frame, QPoint(0, 0)), name->size());
                // More than 40 differing pixels show that the text was really drawn; an empty
                // label would still have a rectangle.
                EXPECT_GT(ink(image, name_rect, background), 40) << language << dark << scale;
                auto* header = part(pane, "people-card-header");
                // The point lies 36 pixels in from the header's left edge and at half its height.
                // The colour is then read 20 pixels higher, away from the exact centre.
                const QPoint avatar_centre =
                    header->mapTo(&frame, QPoint(36, header->height() / 2));
                EXPECT_NE(kit::testing::pixel(image, avatar_centre + QPoint(0, -20)), background);
                EXPECT_LT(avatar_centre.x(), name_rect.left());
                // Sections lie below the action row, each with its line at the top.
                auto* actions = part(pane, "people-card-actions");
                auto* first = part(pane, "people-card-section-0");
                // Both positions are mapped into the frame, because the two widgets need not share
                // a parent. The section's top may touch the row's bottom but not overlap it.
                EXPECT_GE(first->mapTo(&frame, QPoint(0, 0)).y(),
                          actions->mapTo(&frame, QPoint(0, actions->height())).y());
                // The middle of the section's top edge; the half-pixel step below moves the sample
                // into the middle of its first row.
                const QPoint line = first->mapTo(&frame, QPoint(first->width() / 2, 0));
                const QColor border = theme_color("border");
                const QColor seen = kit::testing::pixel(image, line + QPointF(0.5, 0.5));
                // Red and blue may differ by 12 in total, which allows for slight blending when
                // the line is drawn.
                EXPECT_LE(
                    std::abs(seen.red() - border.red()) + std::abs(seen.blue() - border.blue()), 12)
                    << language << dark << scale;
            }
        }
    }
    // Later tests share the application, so the light theme is put back.
    set_dark(false);
}

// The card pane of a 1000-pixel window leaves about 350 pixels: edit and delete then show their
// icons alone rather than wrap the row, and get their labels back when the pane is wide.
TEST_F(CardTest, TheActionRowsKeepToOneLineAndShowLabelsWhereThereIsRoom) {
    // The group is the navigation entry in both cases. Selecting Anna shows her contact card, and
    // without a selection the same entry shows the group card.
    const std::string anna = store.person(people_store::kOwn, "Anna", "Berg", "anna@berg.de");
    const std::string group = store.group("Kunden", {anna});
    struct Case {
        const char* what;
        std::optional<std::string> selected;
        std::vector<const char*> buttons; // in row order; the last two of the first may drop
        // Edit first, then delete: the checks below pick them by index.
        std::vector<const char*> droppable;
    };
    const std::vector<Case> cases = {
        {"contact",
         anna,
         {"people-card-mail", "people-card-edit", "people-card-delete", "people-card-favorite"},
         {"people-card-edit", "people-card-delete"}},
        {"group",
         std::nullopt,
         {"people-group-mail", "people-group-edit", "people-group-delete"},
         {"people-group-edit", "people-group-delete"}},
    };
    QDir().mkpath("/work/notes/pshots");
    for (const char* language : {"de", "en"}) {
        qt_app::use_language(language);
        for (bool dark : {false, true})
            for (const auto& c : cases) {
                set_dark(dark);
                QWidget frame;
                frame.setAutoFillBackground(true);
                QPalette palette = frame.palette();
                palette.setColor(QPalette::Window, theme_color("background"));
                frame.setPalette(palette);
                // Owned by the frame, which deletes it at the end of the round, so the reference
                // must not be used after that.
                auto& pane = *new card::CardPane(&frame);
                frame.resize(350, 600);
                pane.resize(350, 600);
                frame.show();
                pane.show_content(card::card_content(*store, c.selected,
                                                     NavEntry{nav::Group{group}}, settings()));
                kit::testing::run_pending();
                // The second 350 checks the way back: labels gained at 700 have to go again when
                // the pane shrinks.
                for (const int width : {350, 700, 350}) {
                    SCOPED_TRACE(std::string(language) + " " + c.what + " " +
                                 std::to_string(width));
                    // The pane is not in a layout, so it does not follow the frame and has to be
                    // resized as well. The layout is then settled before anything is measured.
                    frame.resize(width, 600);
                    pane.resize(width, 600);
                    kit::testing::run_pending();
                    // The width is part of the name, so the picture of the second narrow pass
                    // replaces that of the first.
                    kit::testing::grab(&frame).save(
                        QString("/work/notes/pshots/card-actions-%1-%2-%3-%4.png")
                            .arg(language)
                            .arg(dark ? "dark" : "light")
                            .arg(c.what)
                            .arg(width));
                    // The mail button sets the line. The buttons' y values are relative to their
                    // parent, so equal values mean one row.
                    auto* first = part(&pane, c.buttons.front());
                    for (const char* id : c.buttons)
                        EXPECT_EQ(part(&pane, id)->y(), first->y()) << id;
                    // The row is laid out one line high, so nothing waits below it.
                    EXPECT_EQ(first->parentWidget()->height(), first->height());
                    // The expected labels come from the ribbon's keys in the current language, so
                    // card and ribbon have to use the same words.
                    const std::string edit = ostrel_i18n::tr("people-ribbon-edit");
                    const std::string remove = ostrel_i18n::tr("people-ribbon-delete");
                    auto* edit_button = part<kit::Button>(&pane, c.droppable[0]);
                    auto* remove_button = part<kit::Button>(&pane, c.droppable[1]);
                    // 500 only separates the two widths tested here; it is not the width at which
                    // the pane itself switches.
                    if (width < 500) {
                        EXPECT_TRUE(edit_button->icon_only());
                        EXPECT_TRUE(remove_button->icon_only());
                        // Without visible text the label has to live on as the accessible name, or
                        // a screen reader would have nothing to announce.
                        EXPECT_EQ(edit_button->accessibleName().toStdString(), edit);
                        EXPECT_EQ(remove_button->accessibleName().toStdString(), remove);
                    } else {
                        EXPECT_EQ(edit_button->text().toStdString(), edit);
                        EXPECT_EQ(remove_button->text().toStdString(), remove);
                    }
                    // Needed at both widths, and most of all when the icon stands alone.
                    EXPECT_FALSE(edit_button->toolTip().isEmpty());
                    // The mail button keeps its label even in the narrow pane; only edit and
                    // delete may give theirs up.
                    EXPECT_FALSE(part<kit::Button>(&pane, c.buttons.front())->icon_only());
                }
            }
    }
    set_dark(false);
    qt_app::use_language("de");
}

} // namespace
