// The sender marks, the "External" badge and the sender warning: texts and icons per verdict and
// finding, the marks drawn in their colours at scale 1 and 2, and the popovers their buttons
// open, in an offscreen window.

#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/sender_marks.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace finding = ostrel_core::sender_risk::finding;
using ostrel_core::sender_risk::LookalikeKind;
using ostrel_core::sender_risk::SenderRisk;
using ostrel_mail_ui::reading::ReadingState;
using ostrel_ui::icons::AppIcon;
using namespace ostrel_mail_ui;

// The numbers as the cases below use them: auth 1 is verified and 2 is failed; signature 1 is
// valid, 2 is invalid and 3 is signed but not verified. A 0 gives no mark. The other fields keep
// their defaults.
ReadingState state(std::uint8_t auth, std::uint8_t signature) {
    ReadingState s;
    s.auth = auth;
    s.signature = signature;
    return s;
}

// Widgets shown in a root of their own, so that popovers have their layer.
struct Shown {
    std::unique_ptr<kit::Root> root = std::make_unique<kit::Root>();
    QWidget* row = new QWidget;

    // addWidget() makes the row the parent of each widget, so a caller must not delete the widgets
    // it passed in.
    explicit Shown(const std::vector<QWidget*>& widgets) {
        auto* layout = new QHBoxLayout(row);
        for (QWidget* w : widgets)
            layout->addWidget(w);
        // The stretch takes up the spare width. Without it the widgets would share the 640 pixels
        // among themselves, and their positions would say little about the order in the row.
        layout->addStretch(1);
        root->set_content(row);
        root->resize(640, 320);
        root->show();
        // Positions and sizes are read and clicks are sent right after construction, so the
        // pending layout work has to be done first.
        kit::testing::run_pending();
    }
};

// The search starts at the root and not at the row, because popovers live in the root's layer. The
// result is null when no overlay has this object name.
kit::Overlay* popover(const Shown& shown, const char* id) {
    return shown.root->findChild<kit::Overlay*>(id);
}

// Lines hidden inside `w` are left out. Visibility is judged relative to `w`, so the result does
// not depend on whether the window around it is shown.
std::vector<std::string> texts_in(QWidget* w) {
    std::vector<std::string> out;
    for (auto* line : w->findChildren<ostrel_ui::text_line::TextLine*>())
        if (line->isVisibleTo(w))
            out.push_back(line->text().toStdString());
    return out;
}

// Whether some pixel is drawn in `ink` over `background`: an edge pixel of a thin stroke is a
// blend of the two, so each channel must lie the same fraction (at least half) of the way.
bool has_pixel_near(const QImage& image, const QColor& ink) {
    // The blend is measured against the theme's background, so the grabbed widget has to be drawn
    // over that colour for the fractions to mean anything.
    const QColor bg = kit::theme_color("background");
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int p[3] = {c.red(), c.green(), c.blue()};
            const int b[3] = {bg.red(), bg.green(), bg.blue()};
            const int w[3] = {ink.red(), ink.green(), ink.blue()};
            // The smallest and the largest fraction seen over the channels. They start at the
            // opposite ends so that the first measured channel sets both.
            double lo = 1, hi = 0;
            bool fits = true;
            for (int k = 0; k < 3 && fits; ++k) {
                // Where ink and background are close, the fraction is mostly rounding noise: with
                // a distance of 10, one colour step already shifts it by 0.1. Such a channel only
                // has to stay within the distance plus 12, here 22 of the background.
                if (std::abs(w[k] - b[k]) < 40) {
                    fits = std::abs(p[k] - b[k]) <= std::abs(w[k] - b[k]) + 12;
                    continue;
                }
                // 0 is pure background and 1 is pure ink. With background 255, ink 55 and pixel
                // 155 this is -100 / -200 = 0.5. The signs cancel, so light ink on a dark theme
                // works the same way. The casts keep the division from being cut to an integer.
                const double a = double(p[k] - b[k]) / double(w[k] - b[k]);
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
            // Fractions of 0.60, 0.65 and 0.68 pass, as they lie 0.08 apart. Fractions of 0.5, 0.6
            // and 0.7 do not: a spread of 0.2 means the pixel is a blend of some other colour.
            if (fits && lo >= 0.5 && hi - lo < 0.12)
                return true;
        }
    return false;
}

class SenderMarks : public testing::Test {
protected:
    // Set before each test, because a test may switch the language and leave it switched.
    void SetUp() override { module_fixture::use_language("en"); }
};

TEST_F(SenderMarks, VerificationTextsPerVerdict) {
    struct Mark {
        const char* label;
        bool warning;
        AppIcon icon;
    };
    // One pair of verdicts and the marks expected for it, in order: sender verification first,
    // then the signature.
    struct Case {
        std::uint8_t auth;
        std::uint8_t signature;
        std::vector<Mark> marks;
    };
    const std::vector<Case> cases = {
        {0, 0, {}},
        {1,
         1,
         {{"Sender verified", false, AppIcon::ShieldCheck},
          {"Digitally signed", false, AppIcon::BadgeCheck}}},
        {2, 0, {{"Sender not verified", true, AppIcon::ShieldX}}},
        {0, 2, {{"Invalid signature", true, AppIcon::BadgeOff}}},
        {0, 3, {{"Digitally signed (not verified)", false, AppIcon::InfoHexagon}}},
        {2,
         3,
         {{"Sender not verified", true, AppIcon::ShieldX},
          {"Digitally signed (not verified)", false, AppIcon::InfoHexagon}}},
    };
    for (const Case& c : cases) {
        const auto items = reading::verification_texts(state(c.auth, c.signature));
        // Stops the test on a different count, since the loop below indexes the expected marks
        // with the same i.
        ASSERT_EQ(items.size(), c.marks.size()) << int(c.auth) << "/" << int(c.signature);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].label, c.marks[i].label);
            EXPECT_EQ(items[i].warning, c.marks[i].warning) << items[i].label;
            EXPECT_EQ(items[i].icon, c.marks[i].icon) << items[i].label;
            // Only the presence of the detail is checked here. The popover test compares one
            // detail word for word.
            EXPECT_FALSE(items[i].detail.empty()) << items[i].label;
        }
    }
    // The product's name is filled into the unverified signature's detail.
    EXPECT_EQ(reading::verification_texts(state(0, 3))[0].detail.find("{"), std::string::npos);
    // The switch takes effect on the next call, so the texts are looked up each time and not kept
    // from the English calls above.
    module_fixture::use_language("de");
    EXPECT_EQ(reading::verification_texts(state(1, 2))[0].label, "Absender bestätigt");
    EXPECT_EQ(reading::verification_texts(state(1, 2))[1].label, "Signatur ungültig");
}

TEST_F(SenderMarks, MarksAreDrawnInOrderInTheirColoursAtBothScales) {
    const SenderRisk none;
    // A verified sender together with an invalid signature gives one mark in each of the two
    // colours, which the pixel checks below rely on.
    Shown shown(reading::sender_badges(state(1, 2), none, true));
    auto* first = kit::testing::find(shown.row, ui_kit::ElementId("sender-mark-button", 0));
    auto* second = kit::testing::find(shown.row, ui_kit::ElementId("sender-mark-button", 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* shield = static_cast<kit::Button*>(first);
    auto* rosette = static_cast<kit::Button*>(second);
    EXPECT_EQ(shield->icon_path(), "icons/tabler/outline/shield-check.svg");
    EXPECT_EQ(rosette->icon_path(), "icons/tabler/outline/rosette-discount-check-off.svg");
    // Both buttons sit in the same row, so their geometries share one coordinate system and can be
    // compared directly.
    EXPECT_LT(shield->geometry().right(), rosette->geometry().left()) << "shield, then rosette";
    EXPECT_EQ(shield->toolTip().toStdString(), "Sender verified");
    EXPECT_EQ(rosette->toolTip().toStdString(), "Invalid signature");

    // The two inks to tell apart: the warning colour for the invalid signature and the muted one
    // for the verified sender. Each mark is tested for its own colour and for the absence of the
    // other, so swapped colours fail too.
    const QColor warning = kit::theme_color("warning.background");
    const QColor secondary = kit::theme_color("muted.foreground");
    for (const double scale : {1.0, 2.0}) {
        const QImage invalid = kit::testing::grab(rosette, scale);
        const QImage verified = kit::testing::grab(shield, scale);
        // The image is measured in device pixels: a button 20 wide gives an image 40 wide at scale
        // 2.
        EXPECT_EQ(invalid.width(), int(rosette->width() * scale));
        EXPECT_TRUE(has_pixel_near(invalid, warning)) << "invalid signature, scale " << scale;
        EXPECT_FALSE(has_pixel_near(invalid, secondary)) << "scale " << scale;
        EXPECT_TRUE(has_pixel_near(verified, secondary)) << "verified, scale " << scale;
        EXPECT_FALSE(has_pixel_near(verified, warning)) << "scale " << scale;
    }
}

TEST_F(SenderMarks, AMarkOpensAndClosesItsExplanation) {
    // A failed verification without a signature gives a single mark. The index 0 appears in the id
    // of the button and in the id of its popover.
    Shown shown(reading::sender_badges(state(2, 0), SenderRisk{}, true));
    auto* button = kit::testing::find(shown.row, ui_kit::ElementId("sender-mark-button", 0));
    ASSERT_NE(button, nullptr);
    kit::Overlay* pop = popover(shown, "sender-mark-0");
    ASSERT_NE(pop, nullptr);
    // The popover already exists before the first click and is merely closed, which is why the
    // same pointer can be used through both clicks.
    EXPECT_FALSE(pop->is_open());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(pop->is_open());
    EXPECT_TRUE(pop->isVisible());
    // The label comes first and the detail second, both from the verification texts.
    EXPECT_EQ(texts_in(pop),
              (std::vector<std::string>{
                  "Sender not verified",
                  "Verifying the sender's domain failed. The message may be forged."}));
    EXPECT_LE(pop->width(), 320 + 2) << "at most 320 px wide, plus its border";
    // The button's own geometry is relative to its row. Mapping it to the root gives the
    // coordinates in which the popover is placed.
    const QRect anchor(button->mapTo(shown.root.get(), QPoint(0, 0)), button->size());
    EXPECT_GE(pop->geometry().top(), anchor.bottom()) << "below its mark";
    // The button toggles: a second click on the same mark closes what the first one opened.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(pop->is_open());
}

TEST_F(SenderMarks, TheBadgeRowKeepsItsMarksAndOpenPopoverUntilTheyChange) {
    auto* row = new reading::SenderBadgeRow;
    // Applied before the row is shown. Both verdicts are 1, so index 0 is the verified mark and
    // index 1 the signature mark.
    row->apply(state(1, 1), SenderRisk{}, true);
    Shown shown({row});
    auto* mark = kit::testing::find(row, ui_kit::ElementId("sender-mark-button", 1));
    ASSERT_NE(mark, nullptr);
    QTest::mouseClick(mark, Qt::LeftButton);
    ASSERT_NE(popover(shown, "sender-mark-1"), nullptr);
    EXPECT_TRUE(popover(shown, "sender-mark-1")->is_open());

    row->apply(state(1, 1), SenderRisk{}, true);
    // Comparing the pointers shows that the button itself was kept. An equal replacement would
    // pass a test by id, but it would take the open popover away from the reader.
    EXPECT_EQ(kit::testing::find(row, ui_kit::ElementId("sender-mark-button", 1)), mark);
    EXPECT_TRUE(popover(shown, "sender-mark-1")->is_open()) << "the same marks again";

    // The body's arrival turns up a look-alike sender: the verified mark goes.
    row->apply(state(1, 1),
               SenderRisk{finding::Domain{"frima.de", "firma.de", LookalikeKind::Swap}, true, true},
               true);
    // Lets pending work finish, so that the searches below see the row in its new state.
    kit::testing::run_pending();
    // Of two marks only the signature mark is left, and it moves from index 1 to index 0. The icon
    // check below confirms which of them stayed.
    EXPECT_EQ(kit::testing::find(row, ui_kit::ElementId("sender-mark-button", 1)), nullptr);
    auto* first = kit::testing::find(row, ui_kit::ElementId("sender-mark-button", 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<kit::Button*>(first)->icon_path(),
              "icons/tabler/outline/rosette-discount-check.svg");
    // The badge needs both the external flag of the finding's result and the setting, and both are
    // true in this call.
    EXPECT_NE(kit::testing::find(row, ui_kit::ElementId("sender-external-button")), nullptr);

    row->apply(state(0, 0), SenderRisk{}, true);
    EXPECT_FALSE(row->isVisibleTo(shown.root.get())) << "no badges: no row";
}

TEST_F(SenderMarks, AFindingHidesTheVerifiedMarkAndTheExternalBadgeNeedsTheSetting) {
    // An external sender with a finding, and below it an external one without. Comparing the two
    // separates what the finding changes from what the external flag changes.
    const SenderRisk lookalike{finding::Domain{"frima.de", "firma.de", LookalikeKind::Swap}, true,
                               true};
    const SenderRisk external_only{std::nullopt, true, false};
    struct Case {
        const char* what;
        ReadingState state;
        SenderRisk check;
        bool mark_external;
        // The object names of the badges in the order in which they are returned.
        std::vector<std::string> ids;
    };
    // With a look-alike, auth 1 and no signature nothing is left but the external badge. With auth
    // 2 the mark stays, because a finding hides a positive verdict only and not a failed one.
    const std::vector<Case> cases = {
        {"look-alike: no verified mark, the signature mark moves to index 0",
         state(1, 1),
         lookalike,
         false,
         {"sender-mark-button-0"}},
        {"look-alike, marked external", state(1, 0), lookalike, true, {"sender-external-button"}},
        {"external with the setting",
         state(1, 0),
         external_only,
         true,
         {"sender-mark-button-0", "sender-external-button"}},
        {"external without the setting",
         state(1, 0),
         external_only,
         false,
         {"sender-mark-button-0"}},
        {"a failed check is still shown with a finding",
         state(2, 0),
         lookalike,
         false,
         {"sender-mark-button-0"}},
    };
    for (const Case& c : cases) {
        std::vector<QWidget*> badges = reading::sender_badges(c.state, c.check, c.mark_external);
        std::vector<std::string> ids;
        for (QWidget* w : badges)
            ids.push_back(w->objectName().toStdString());
        EXPECT_EQ(ids, c.ids) << c.what;
        // The id at index 0 does not tell which mark holds it, so the icon is checked too. Only
        // the first case gets here: it has a verified sender, a finding and a mark at the front.
        // The emptiness test has to come before badges[0].
        if (c.state.auth == 1 && c.check.finding && !badges.empty() &&
            badges[0]->objectName() == "sender-mark-button-0") {
            EXPECT_NE(static_cast<kit::Button*>(badges[0])->icon_path(),
                      "icons/tabler/outline/shield-check.svg")
                << c.what;
        }
        // These badges are not put into a window as in the other tests, so nothing else would free
        // them.
        for (QWidget* w : badges)
            delete w;
    }
}

TEST_F(SenderMarks, WarningTextsPerFinding) {
    struct Case {
        const char* what;
        ostrel_core::sender_risk::SenderFinding finding;
        // The expected beginning of the message. An empty string stands for a message that must be
        // empty.
        std::string message;
        std::string explanation_start;
        AppIcon icon;
    };
    // The flag at the end of a name finding picks the wording: true speaks of an external address
    // and the organisation, false of a different address and the contacts. A domain finding
    // without a similar domain gets the text on mixed alphabets, whatever its kind.
    const std::vector<Case> cases = {
        {"look-alike domain", finding::Domain{"frima.de", "firma.de", LookalikeKind::Swap},
         "Caution: the sender's domain frima.de looks like firma.de but is a different one.",
         "Fraudsters register domains that look confusingly similar to well-known ones",
         AppIcon::Warning},
        {"mixed script",
         finding::Domain{"p\xD0\xB0ypal.example", std::nullopt, LookalikeKind::MixedScript},
         "Caution: the sender's domain p\xD0\xB0ypal.example mixes letters from different "
         "alphabets. "
         "This is used to imitate well-known names.",
         "Fraudsters register domains that look confusingly similar to well-known ones",
         AppIcon::Warning},
        {"no similar domain named: the mixed-script text",
         finding::Domain{"x.example", std::nullopt, LookalikeKind::Homoglyph},
         "Caution: the sender's domain x.example mixes letters",
         "Fraudsters register domains that look confusingly similar to well-known ones",
         AppIcon::Warning},
        {"a colleague's name",
         finding::Name{"Anna Berg", "anna@mail.example", "anna.berg@firma.de", true},
         "Caution: the sender calls themselves \u201cAnna Berg\u201d but writes from an external "
         "address (anna@mail.example). In your organization, Anna Berg has the address "
         "anna.berg@firma.de.",
         "Fraudsters like to pose as colleagues or business partners", AppIcon::Warning},
        {"a contact's name",
         finding::Name{"Anna Berg", "anna@mail.example", "anna@privat.example", false},
         "Caution: the sender calls themselves \u201cAnna Berg\u201d but writes from a different "
         "address (anna@mail.example). In your contacts, Anna Berg has the address "
         "anna@privat.example.",
         "Fraudsters like to pose as colleagues or business partners", AppIcon::Warning},
        {"spoofed: the text needs the address", finding::Spoofed{"firma.de"}, "",
         "Mail from your organization is delivered internally.", AppIcon::ShieldX},
    };
    for (const Case& c : cases) {
        const sender_warning::WhyText why = sender_warning::why_text(c.finding);
        // Every text starts with an empty string, so the prefix test alone would accept any
        // message for the spoofed case. The second condition requires both to be empty or neither.
        EXPECT_TRUE(why.message.starts_with(c.message) &&
                    (c.message.empty() == why.message.empty()))
            << c.what << ": " << why.message;
        EXPECT_TRUE(why.explanation.starts_with(c.explanation_start)) << c.what;
        EXPECT_EQ(why.icon, c.icon) << c.what;

        // The same address is passed for each finding, although only the spoofed text shows it.
        // The other messages must equal the one from why_text().
        const auto bar = sender_warning::warning_notice(c.finding, "chef@firma.de");
        EXPECT_EQ(bar.id.str(), "notice-sender-warning");
        EXPECT_EQ(bar.kind, ostrel_ui::notice_bar::NoticeKind::Warning);
        EXPECT_EQ(bar.icon, std::optional<AppIcon>(c.icon));
        // Stops here on a different count, because actions[0] is read next.
        ASSERT_EQ(bar.actions.size(), 1u);
        EXPECT_EQ(bar.actions[0].id.str(), "sender-warning-why-button");
        EXPECT_EQ(bar.actions[0].icon, std::optional<AppIcon>(AppIcon::Info));
        if (!c.message.empty()) {
            EXPECT_EQ(bar.message, why.message) << c.what;
        }
    }
    // why_text() gets only the finding, which holds the domain but not the full address. The
    // notice has the address and so builds this message itself.
    const auto spoofed =
        sender_warning::warning_notice(finding::Spoofed{"firma.de"}, "chef@firma.de");
    EXPECT_EQ(spoofed.message, "Caution: this message claims to be internal (chef@firma.de) but "
                               "came from outside, and your mail server could not verify the "
                               "sender.");
}

TEST_F(SenderMarks, TheWarningsButtonAndTheExternalBadgeOpenTheirExplanations) {
    const finding::Name name{"Anna Berg", "anna@mail.example", "anna.berg@firma.de", true};
    auto* notice = sender_warning::render_warning_notice(name, "anna@mail.example");
    auto* external = sender_warning::external_notice();
    // Both widgets share one root, so each popover has to be found by its own id.
    Shown shown({notice, external});
    EXPECT_EQ(notice->objectName().toStdString(), "notice-sender-warning");

    auto* why = kit::testing::find(notice, ui_kit::ElementId("sender-warning-why-button"));
    ASSERT_NE(why, nullptr);
    QTest::mouseClick(why, Qt::LeftButton);
    kit::Overlay* why_pop = popover(shown, "sender-warning-why");
    ASSERT_NE(why_pop, nullptr);
    EXPECT_TRUE(why_pop->is_open());
    // The popover holds the explanation alone. The message already stands in the notice the button
    // belongs to.
    EXPECT_EQ(texts_in(why_pop),
              std::vector<std::string>{sender_warning::why_text(name).explanation});

    EXPECT_EQ(external->objectName().toStdString(), "sender-external-button");
    EXPECT_EQ(static_cast<kit::Button*>(external)->icon_path(), "icons/tabler/outline/world.svg");
    EXPECT_EQ(static_cast<kit::Button*>(external)->text().toStdString(), "External");
    QTest::mouseClick(external, Qt::LeftButton);
    kit::Overlay* ext_pop = popover(shown, "sender-external");
    ASSERT_NE(ext_pop, nullptr);
    EXPECT_TRUE(ext_pop->is_open());
    const auto texts = texts_in(ext_pop);
    // Guards the two index accesses below. Unlike the popover of the warning, this one has a
    // heading above its explanation.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "External");
    EXPECT_TRUE(texts[1].starts_with("This message comes from outside your organization."));
}

} // namespace
