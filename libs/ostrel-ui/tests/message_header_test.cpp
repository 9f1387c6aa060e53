#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/message_header/message_header.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <theme_setting.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::message_header::MessageHeader;
using ostrel_ui::message_header::MessageHeaderWidget;
using ostrel_ui::text_line::TextLine;

class MessageHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { kit::install_assets(nullptr); }

    MessageHeaderWidget* show(const MessageHeader& value, int width,
                              Qt::LayoutDirection direction = Qt::LeftToRight) {
        root = std::make_unique<kit::Root>();
        root->setLayoutDirection(direction);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* header = value.render();
        layout->addWidget(header);
        layout->addStretch();
        root->set_content(content);
        root->resize(width, 400);
        root->show();
        kit::testing::run_pending();
        return header;
    }
    template <class W = QWidget> W* part(const char* id) {
        return qobject_cast<W*>(kit::testing::find(root.get(), ui_kit::ElementId(id)));
    }
    QRect in(QWidget* top, QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); }

    std::unique_ptr<kit::Root> root;
};

MessageHeader sample() {
    MessageHeader h;
    h.subject = "Quartalsbericht";
    h.sender_name = "Anna Berger";
    h.sender_address = "anna@example.org";
    h.recipients = {{"An", "Jonas Keller <jonas@example.org>"}, {"Cc", "team@example.org"}};
    h.date = "Mo., 14. Dez. 2026, 09:30";
    return h;
}

TEST_F(MessageHeaderTest, NarrowWrapsTheRightColumnUnderASenderColumnOfAtLeast260) {
    MessageHeader value = sample();
    struct Case {
        int width;
        bool wrapped;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    } cases[] = {
        {900, false}, {420, true}, {300, true}, {240, true}, {900, false, Qt::RightToLeft}};
    for (const auto& c : cases) {
        auto* reply = new QWidget;
        reply->setObjectName("reply");
        reply->setFixedSize(120, 32);
        value.actions = {reply};
        show(value, c.width, c.direction);
        EXPECT_EQ(part("reply"), reply);
        auto* sender = part("message-header-sender-column");
        auto* right = part("message-header-right");
        auto* header = part("message-header");
        QRect s = in(header, sender), r = in(header, right);
        // At least 260 px where the header has them, and never wider than the header.
        EXPECT_GE(s.width(), std::min(260, header->width() - 52)) << c.width;
        EXPECT_LE(s.right(), header->width() - 1) << c.width;
        if (c.wrapped) {
            EXPECT_GE(r.top(), s.bottom()) << c.width;
        } else if (c.direction == Qt::RightToLeft) {
            EXPECT_EQ(r.top(), s.top());
            EXPECT_EQ(r.left(), 0);
            EXPECT_EQ(s.left() - r.right() - 1, 12);
            EXPECT_EQ(in(header, part("message-header-avatar")).right(), header->width() - 1);
        } else {
            EXPECT_EQ(r.top(), s.top()) << c.width;
            EXPECT_EQ(r.right(), header->width() - 1) << c.width;
            EXPECT_EQ(r.left() - s.right() - 1, 12) << c.width;
        }
    }
}

// Where the sender's whole line does not fit beside the right column, the right column goes
// under it instead of the name being cut; where it fits, all stays on one line.
TEST_F(MessageHeaderTest, TheRightColumnGoesUnderRatherThanTheSendersNameBeingCut) {
    MessageHeader value = sample();
    value.sender_name = "Bernd Krause";
    value.sender_address = "bernd.krause@example.org";
    for (const int width : {1000, 560}) {
        SCOPED_TRACE(width);
        auto* reply = new QWidget;
        reply->setObjectName("reply");
        reply->setFixedSize(220, 32);
        value.actions = {reply};
        show(value, width);
        auto* name = part<TextLine>("message-header-sender-name");
        auto* address = part<TextLine>("message-header-sender-address");
        ASSERT_TRUE(name && address);
        EXPECT_EQ(name->shown_text(), "Bernd Krause");
        EXPECT_EQ(address->shown_text(), "<bernd.krause@example.org>");
        auto* header = part("message-header");
        const QRect s = in(header, part("message-header-sender-column"));
        const QRect r = in(header, part("message-header-right"));
        if (width == 1000)
            EXPECT_EQ(r.top(), s.top());
        else
            EXPECT_GE(r.top(), s.bottom());
    }
}

// However narrow the pane and however large the text (a 2x screen gives a pane half as many
// logical pixels), the sender's line lies inside the header and its address ends with the whole
// domain: the name gives way first, then the end of the address's local part.
TEST_F(MessageHeaderTest, TheSendersDomainIsShownWholeAtEveryWidthAndScale) {
    MessageHeader value = sample();
    value.sender_name = "Bob Bewerbungsschreiber";
    value.sender_address = "bob.builder@example.com";
    for (double rem : {16.0, 20.0}) {
        ostrel_ui::theme_setting::set_rem(rem);
        for (const int width : {1000, 640, 450, 360, 300}) {
            SCOPED_TRACE(std::to_string(width) + " px at rem " + std::to_string(int(rem)));
            auto* reply = new QWidget;
            reply->setObjectName("reply");
            reply->setFixedSize(180, 32);
            value.actions = {reply};
            show(value, width);
            auto* header = part("message-header");
            auto* name = part<TextLine>("message-header-sender-name");
            auto* address = part<TextLine>("message-header-sender-address");
            ASSERT_TRUE(header && name && address);
            EXPECT_LE(header->width(), width);
            const QString shown = address->shown_text();
            EXPECT_TRUE(shown.startsWith("<")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith("@example.com>")) << shown.toStdString();
            // Not clipped: the address's box holds its text and lies inside the header.
            EXPECT_EQ(shown, address->text());
            const QRect box = in(header, address);
            EXPECT_GE(box.width(),
                      int(QFontMetricsF(address->text_font()).horizontalAdvance(shown)));
            EXPECT_GE(box.left(), 0);
            EXPECT_LE(box.right(), header->width() - 1);
            EXPECT_FALSE(box.intersects(in(header, name)));
            if (width >= 640) {
                EXPECT_EQ(shown.toStdString(), "<bob.builder@example.com>");
            }
        }
    }
    ostrel_ui::theme_setting::set_rem(16);
}

// A subject of any length shows its start on at most three lines, the last one cut with an
// ellipsis; a subject that fits is shown whole.
TEST_F(MessageHeaderTest, AHugeSubjectShowsItsStartOnThreeLinesCut) {
    std::string huge;
    while (huge.size() < (1u << 20))
        huge += "Quartalsbericht Entwurf ";
    struct Case {
        std::string subject;
        bool cut;
    } cases[] = {{huge, true}, {"Quartalsbericht", false}, {std::string(1u << 20, 'x'), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.substr(0, 20));
        MessageHeader value = sample();
        value.subject = c.subject;
        show(value, 600);
        auto* subject = part<TextLine>("message-header-subject");
        ASSERT_NE(subject, nullptr);
        const int line = subject->minimumSizeHint().height();
        const QString shown = subject->shown_text();
        EXPECT_TRUE(QString::fromStdString(c.subject).startsWith(shown.chopped(c.cut ? 1 : 0)));
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut);
        if (c.cut) {
            EXPECT_LE(subject->height(), 3 * line + 3);
            EXPECT_GE(subject->height(), 3 * line - 3);
            EXPECT_LT(shown.size(), 1000);
        } else {
            EXPECT_EQ(shown.toStdString(), c.subject);
            EXPECT_LE(subject->height(), line + 1);
        }
        EXPECT_LE(subject->sizeHint().width(), 3 * 2000 * 40);
    }
}

TEST_F(MessageHeaderTest, TheSenderMenuNeedsAnAddress) {
    struct Case {
        bool address, menu, opens;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        MessageHeader value = sample();
        if (!c.address)
            value.sender_address.reset();
        int built = 0;
        if (c.menu)
            value.sender_menu = [&built](kit::Menu& m) {
                ++built;
                m.item(kit::MenuItem("Kopieren"));
            };
        auto* header = show(value, 800);
        EXPECT_EQ(header->has_sender_menu(), c.opens);
        EXPECT_EQ(part("message-header-sender-address")->isVisible(), c.address);
        auto* line = part("message-header-sender");
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                line->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(line, &event);
        EXPECT_EQ(built, c.opens ? 1 : 0);
        for (auto* popup : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(popup))
                popup->close();
        kit::testing::run_pending();
    }
}

TEST_F(MessageHeaderTest, LongRecipientsAreCutAndEmptyListsLeaveNoRowOrGap) {
    MessageHeader value = sample();
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "person" + std::to_string(i) + "@example.org, ";
    value.recipients = {{"An", many}};
    auto* header = show(value, 640);
    auto* text = part<TextLine>("message-header-recipient-value");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->shown_text().endsWith(QChar(0x2026)));
    EXPECT_EQ(text->height(), text->sizeHint().height());
    EXPECT_FALSE(part("message-header-badges")->isVisible());
    auto* main = part("message-header-main");
    EXPECT_EQ(in(header, main).bottom(), header->height() - 1);

    auto* badge = new QWidget;
    badge->setFixedSize(60, 20);
    value.badges = {badge};
    value.recipients.clear();
    header->apply(value);
    kit::testing::run_pending();
    EXPECT_TRUE(part("message-header-badges")->isVisible());
    EXPECT_FALSE(part("message-header-recipients")->isVisible());
    EXPECT_EQ(in(header, part("message-header-badges")).top() - in(header, main).bottom() - 1, 8);

    value.badges.clear();
    QPointer<QWidget> gone = badge;
    header->apply(value);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(part("message-header-badges")->isVisible());
}

TEST_F(MessageHeaderTest, AnElementHandedInElsewhereOrPassedOnByTheOwnerStays) {
    MessageHeader value = sample();
    QPointer<QWidget> reply = new QWidget;
    reply->setFixedSize(40, 20);
    QPointer<QWidget> flag = new QWidget;
    flag->setFixedSize(20, 20);
    value.actions = {reply.data(), flag.data()};
    auto* header = show(value, 800);

    // The reply button goes to the aside; the flag into a badge the owner builds around it.
    auto* badge = new QWidget;
    new QVBoxLayout(badge);
    badge->layout()->addWidget(flag);
    value.actions.clear();
    value.aside = {reply.data()};
    value.badges = {badge};
    header->apply(value);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(reply.isNull());
    ASSERT_FALSE(flag.isNull());
    EXPECT_TRUE(reply->isVisible());
    EXPECT_TRUE(part("message-header-actions")->isAncestorOf(reply));
    EXPECT_EQ(flag->parentWidget(), badge);
    EXPECT_TRUE(flag->isVisible());
    EXPECT_TRUE(part("message-header-badges")->isVisible());
}

} // namespace
