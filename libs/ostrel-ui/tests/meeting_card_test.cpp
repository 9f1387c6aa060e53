#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/meeting_card/meeting_card.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::meeting_card::MeetingCard;
using ostrel_ui::meeting_card::MeetingCardWidget;
using ostrel_ui::text_line::TextLine;

class MeetingCardTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { kit::install_assets(nullptr); }

    MeetingCardWidget* show(const MeetingCard& value, int width) {
        root = std::make_unique<kit::Root>();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* card = value.render();
        layout->addWidget(card);
        layout->addStretch();
        root->set_content(content);
        root->resize(width, 300);
        root->show();
        kit::testing::run_pending();
        return card;
    }
    template <class W = QWidget> W* part(const char* id) {
        return qobject_cast<W*>(kit::testing::find(root.get(), ui_kit::ElementId(id)));
    }
    QRect in(QWidget* top, QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); }

    std::unique_ptr<kit::Root> root;
};

MeetingCard meeting() {
    return MeetingCard(ui_kit::ElementId("event-meeting"), "Online-Besprechung",
                       "https://meet.example.org/r/abc-defg-hij");
}

TEST_F(MeetingCardTest, NarrowMovesTheJoinButtonBelowTheBody) {
    struct Case {
        int width;
        bool join, below;
    } cases[] = {{600, true, false}, {300, true, true}, {600, false, false}};
    for (const auto& c : cases) {
        MeetingCard value = meeting();
        if (c.join)
            value.with_join("Teilnehmen", [] {});
        auto* card = show(value, c.width);
        auto* body = part("meeting-body");
        auto* join = part<kit::Button>("meeting-join");
        EXPECT_GE(body->width(), 200) << c.width;
        EXPECT_EQ(join->isVisible(), c.join);
        if (!c.join) {
            EXPECT_EQ(in(card, body).left(), 12);
            EXPECT_EQ(in(card, body).right(), card->width() - 13);
            continue;
        }
        EXPECT_EQ(join->height(), 32);
        QRect b = in(card, body), j = in(card, join);
        if (c.below) {
            EXPECT_GE(j.top(), b.bottom()) << c.width;
            EXPECT_EQ(j.left(), 12) << c.width;
        } else {
            EXPECT_EQ(j.left() - b.right() - 1, 12) << c.width;
            EXPECT_EQ(j.right(), card->width() - 13) << c.width;
        }
    }
}

TEST_F(MeetingCardTest, TextsAndTheAccessibleLabel) {
    struct Case {
        std::string subtitle;
        std::optional<std::string> note;
        const char* label;
    } cases[] = {
        {"", std::nullopt, "Online-Besprechung: "},
        {std::string(300, 'x'), "Gäste ohne Konto sind ausgeschaltet", "Online-Besprechung: "},
    };
    for (const auto& c : cases) {
        MeetingCard value = meeting();
        value.subtitle = c.subtitle;
        if (c.note)
            value.with_note(*c.note);
        auto* card = show(value, 500);
        auto* accessible = QAccessible::queryAccessibleInterface(card);
        EXPECT_EQ(accessible->role(), QAccessible::Grouping);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.label + c.subtitle);
        EXPECT_EQ(part("meeting-note")->isVisible(), c.note.has_value());
        auto* subtitle = part<TextLine>("meeting-subtitle");
        EXPECT_EQ(subtitle->height(), subtitle->sizeHint().height());
        EXPECT_EQ(subtitle->shown_text().endsWith(QChar(0x2026)), !c.subtitle.empty());
    }
}

TEST_F(MeetingCardTest, ALongTitleWrapsAndJoinCallsTheHandler) {
    int joined = 0;
    MeetingCard value = meeting();
    value.title = "Wöchentliche Abstimmung der Projektgruppe zum neuen Kalender und Adressbuch";
    value.with_join("Teilnehmen", [&] { ++joined; });
    show(value, 420);
    auto* title = part<TextLine>("meeting-title");
    EXPECT_GT(title->height(), title->sizeHint().height());
    QTest::mouseClick(part("meeting-join"), Qt::LeftButton);
    EXPECT_EQ(joined, 1);
}

} // namespace
