#include <QAccessible>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using namespace ostrel_ui::account_card;

QColor theme_color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

class AccountCardTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { kit::install_assets(nullptr); }

    AccountCardWidget* show(const AccountCard& value, int width = 800) {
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

    std::unique_ptr<kit::Root> root;
};

AccountCard card(std::string name, std::string address) {
    return AccountCard(ui_kit::ElementId("account-0"), std::move(name), std::move(address));
}

TEST_F(AccountCardTest, StorageFractionFillsItsShareOfTheBarInTheWarnColour) {
    struct Case {
        float fraction;
        bool warn;
        double filled; // share of the bar's width
    } cases[] = {{1.3f, false, 1.0}, {-0.2f, false, 0.0}, {0.5f, true, 0.5}};
    for (const auto& c : cases) {
        AccountCard value = card("Anna Berger", "anna@example.org");
        value.storage = AccountStorage{"3,1 GB von 5 GB", c.fraction, c.warn};
        show(value);
        auto* bar = part("account-storage-bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->width(), 280);
        QImage image = kit::testing::grab(bar);
        QColor fill = theme_color(c.warn ? "warning.background" : "primary.background");
        QColor track = theme_color("secondary.background");
        double y = bar->height() / 2.0;
        // Away from the rounded ends and the cut, where edges blend.
        for (double share : {0.1, 0.3, 0.7, 0.9}) {
            QColor expected = share < c.filled ? fill : track;
            EXPECT_EQ(kit::testing::pixel(image, {bar->width() * share, y}).rgb(), expected.rgb())
                << c.fraction << " at " << share;
        }
        EXPECT_EQ(part("account-storage-icon")->isVisible(), c.warn) << c.fraction;
        auto* icon = part<kit::Icon>("account-storage-icon");
        EXPECT_EQ(icon->path(), "icons/tabler/outline/alert-triangle.svg");
        auto* group = QAccessible::queryAccessibleInterface(part("account-storage"));
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), "3,1 GB von 5 GB");
    }
}

TEST_F(AccountCardTest, AddressLineAndInitialsFollowTheName) {
    struct Case {
        std::string name, address;
        bool address_shown;
        const char* initials;
    } cases[] = {
        {"Anna Berger", "anna@example.org", true, "AB"},
        {"anna@example.org", "anna@example.org", false, "A"},
        {"Anna Berger", "", false, "AB"},
        {"  Jonas   von Keller ", "jonas@example.org", true, "JK"},
        {"Anna Berger", "Anna  Berger", true, "AB"},
    };
    for (const auto& c : cases) {
        show(card(c.name, c.address));
        EXPECT_EQ(part("account-address")->isVisible(), c.address_shown) << c.name;
        EXPECT_EQ(part<kit::Avatar>("account-avatar")->initials(), c.initials) << c.name;
        EXPECT_EQ(part<ostrel_ui::text_line::TextLine>("account-name")->text().toStdString(),
                  c.name);
        EXPECT_FALSE(part("account-badge")->isVisible());
        EXPECT_FALSE(part("account-status")->isVisible());
        EXPECT_FALSE(part("account-storage")->isVisible());
    }
    EXPECT_EQ(initials_name("  Jonas \t von\n Keller "), "Jonas von Keller");
}

TEST_F(AccountCardTest, StatusToneColoursTheIconAndTheCardStaysWithin640) {
    struct Case {
        AccountStatusTone tone;
        const char* color;
    } cases[] = {{AccountStatusTone::Success, "success.background"},
                 {AccountStatusTone::Muted, "muted.foreground"},
                 {AccountStatusTone::Warning, "warning.background"}};
    for (const auto& c : cases) {
        AccountCard value = card("Anna Berger", "anna@example.org");
        value.badge = "Standard";
        value.status = AccountStatus{"Verbunden", ostrel_ui::icons::AppIcon::CircleCheck, c.tone};
        auto* widget = show(value, 1000);
        EXPECT_EQ(widget->width(), 640);
        EXPECT_EQ(widget->objectName(), "account-0");
        EXPECT_TRUE(part("account-badge")->isVisible());
        auto* icon = part("account-status")->findChild<kit::Icon*>();
        EXPECT_EQ(icon->current_color().rgb(), theme_color(c.color).rgb());
    }
}

} // namespace
