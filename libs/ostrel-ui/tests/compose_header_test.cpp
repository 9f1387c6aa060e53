#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/compose_header/compose_header.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/recipient_field/state.hpp>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::compose_header::ComposeHeader;
using ostrel_ui::compose_header::ComposeHeaderAction;
using ostrel_ui::compose_header::ComposeHeaderWidget;
using ostrel_ui::icons::AppIcon;

class ComposeHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { kit::install_assets(nullptr); }

    ComposeHeaderWidget* show(const ComposeHeader& value, int width = 700) {
        root = std::make_unique<kit::Root>();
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
    // The vertical middle of the label of the row that holds `control`, and of `w`, in the
    // header.
    double label_middle(QWidget* control) {
        QWidget* row = control;
        while (row && row->objectName() != "compose-header-row")
            row = row->parentWidget();
        EXPECT_NE(row, nullptr);
        return row ? middle(row->findChild<QWidget*>("compose-header-label")) : 0;
    }
    double middle(QWidget* w) {
        const QRect r = in(part("compose-header"), w);
        return r.top() + r.height() / 2.0;
    }

    std::unique_ptr<kit::Root> root;
};

QWidget* control(const char* name, int height) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setMinimumHeight(height);
    return w;
}

ComposeHeaderAction action(const char* id, const char* label, std::function<void()> fn = {}) {
    return ComposeHeaderAction{AppIcon::Paperclip, ui_kit::ElementId(id), label, std::nullopt,
                               std::move(fn)};
}

TEST_F(ComposeHeaderTest, EveryControlStarts72PxIntoTheFieldColumn) {
    struct Case {
        bool leading;
        int column_left; // in the header
    } cases[] = {{false, 12}, {true, 12 + 40 + 12}};
    for (const auto& c : cases) {
        ComposeHeader value;
        value.fields = {{"Von", control("from", 32)},
                        {"An", control("to", 56)},
                        {"Blindkopie an", control("bcc", 32)},
                        {"Betreff", control("subject", 32)}};
        if (c.leading) {
            auto* avatar = new kit::Avatar;
            avatar->set_diameter(40);
            value.leading = avatar;
        }
        auto* header = show(value);
        auto* column = header->field_column();
        EXPECT_EQ(in(header, column).left(), c.column_left);
        for (const char* id : {"from", "to", "bcc", "subject"}) {
            QRect box = in(column, part(id));
            EXPECT_EQ(box.left(), 72) << id;
            EXPECT_EQ(box.right(), column->width() - 1) << id;
        }
        EXPECT_LT(in(header, part("to")).bottom(), in(header, part("bcc")).top() - 7);
        EXPECT_FALSE(part("compose-header-actions")->isVisible());
        EXPECT_EQ(in(header, part("compose-header-main")).top(), 0);
    }
}

TEST_F(ComposeHeaderTest, ActionsSitAtTheEndAndOnlyAHandlerActs) {
    int sent = 0;
    ComposeHeader value;
    value.actions = {action("compose-attach", "Anhängen"),
                     action("compose-send", "Senden", [&] { ++sent; })};
    value.fields = {{"An", control("to", 32)}};
    auto* header = show(value);
    auto* attach = part<kit::Button>("compose-attach");
    auto* send = part<kit::Button>("compose-send");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(in(header, send).right(), header->width() - 9);
    EXPECT_EQ(in(header, send).left() - in(header, attach).right() - 1, 4);
    EXPECT_EQ(in(header, attach).top(), 8);
    EXPECT_EQ(send->height(), 24);
    QTest::mouseClick(attach, Qt::LeftButton);
    EXPECT_EQ(sent, 0);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(sent, 1);

    // A new value keeps the button by id and the control by pointer; a dropped control goes.
    QWidget* to = part("to");
    QPointer<QWidget> cc = control("cc", 32);
    value.fields = {{"Cc", cc}, {"An", to}};
    header->apply(value);
    value.fields = {{"An", to}};
    header->apply(value);
    kit::testing::run_pending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cc.isNull());
    EXPECT_EQ(part("to"), to);
    EXPECT_EQ(part<kit::Button>("compose-send"), send);
}

} // namespace

namespace {

TEST_F(ComposeHeaderTest, AControlOfItsOwnWidthStaysAtTheStart) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* select = new QWidget;
        select->setObjectName("from");
        select->setFixedSize(150, 32);
        ComposeHeader value;
        value.fields = {{"Von", select}};
        auto* header = show(value);
        header->setLayoutDirection(direction);
        kit::testing::run_pending();
        QWidget* column = header->field_column();
        QRect box = in(column, select);
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(box.left(), 72);
        else
            EXPECT_EQ(box.right(), column->width() - 73);
    }
}

// Recipient fields fill their rows and push the rows below when they wrap; their labels stay on
// the first line.
TEST_F(ComposeHeaderTest, RecipientFieldsFillTheirRowsAndPushTheRowsBelowWhenTheyWrap) {
    namespace rf = ostrel_ui::recipient_field;
    auto& app = ui_kit::App::current();
    auto to = rf::RecipientFieldState::create(app);
    auto cc = rf::RecipientFieldState::create(app);
    ComposeHeader value;
    auto* to_field = new rf::RecipientField(to);
    auto* cc_field = new rf::RecipientField(cc);
    auto* subject = control("subject", 32);
    // One line, as a text input is.
    subject->setFixedHeight(32);
    value.fields = {{"An", to_field}, {"Cc", cc_field}, {"Betreff", subject}};
    auto* header = show(value, 520);
    QWidget* column = header->field_column();
    for (QWidget* field : {(QWidget*)to_field, (QWidget*)cc_field, subject}) {
        EXPECT_EQ(in(column, field).left(), 72);
        EXPECT_EQ(in(column, field).right(), column->width() - 1);
    }
    int subject_top = in(column, subject).top();
    // Each label sits level with its field's line.
    EXPECT_NEAR(label_middle(to_field), middle(to_field->box()), 1.0);
    EXPECT_NEAR(label_middle(to_field), middle(to_field->input()), 1.0);
    EXPECT_NEAR(label_middle(subject), middle(subject), 1.0);
    std::vector<rf::Recipient> many;
    for (int i = 0; i < 8; ++i)
        many.push_back({"person" + std::to_string(i) + "@example.org", std::nullopt});
    to.update([&](rf::RecipientFieldState& s, auto& ctx) { s.add_recipients(many, ctx); });
    kit::testing::run_pending();
    kit::testing::run_pending();
    EXPECT_EQ(to_field->chips().size(), 8u);
    EXPECT_GT(in(column, subject).top(), subject_top);
    // Wrapped, the label stays on the first line of chips.
    EXPECT_GT(to_field->chips().back()->y(), to_field->chips().front()->y());
    EXPECT_NEAR(label_middle(to_field), middle(to_field->chips().front()), 1.0);
    EXPECT_NEAR(label_middle(subject), middle(subject), 1.0);
    EXPECT_EQ(in(column, cc_field).top() - in(column, to_field).bottom() - 1, 8);
    EXPECT_EQ(in(column, subject).left(), 72);
}

} // namespace
