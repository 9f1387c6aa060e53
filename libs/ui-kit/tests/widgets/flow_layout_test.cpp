#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <ui_kit/widgets/flow_layout.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;

class Wide final : public QWidget {
public:
    QSize sizeHint() const override { return {200, 20}; }
};

struct Case {
    const char* name; // of the test case
    const char* what;
    int width;                     // of the container
    std::vector<QSize> items;      // fixed sizes
    std::vector<QPoint> positions; // expected top-left corners, left to right
    int height;                    // expected heightForWidth
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FlowLayoutCases : public ::testing::TestWithParam<Case> {};

TEST_P(FlowLayoutCases, PlacesItemsInLinesCentredOnTheirLine) {
    const Case& c = GetParam();
    QWidget box;
    auto* layout = new w::FlowLayout(&box, 4, 6);
    std::vector<QWidget*> items;
    for (QSize size : c.items) {
        auto* item = new QWidget(&box);
        item->setFixedSize(size);
        layout->addWidget(item);
        items.push_back(item);
    }
    EXPECT_EQ(layout->heightForWidth(c.width), c.height);
    box.resize(c.width, c.height);
    layout->setGeometry(QRect(0, 0, c.width, c.height));
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->pos(), c.positions[i]) << c.what << " item " << i;
}

INSTANTIATE_TEST_SUITE_P(
    FlowLayout, FlowLayoutCases,
    ::testing::Values(
        Case{"OneLine", "all on one line", 200, {{40, 20}, {50, 20}}, {{0, 0}, {44, 0}}, 20},
        Case{"LowerItemCentred",
             "a lower item is centred on its line",
             200,
             {{40, 32}, {50, 20}},
             {{0, 0}, {44, 6}},
             32},
        Case{"Wraps",
             "an item that does not fit starts a line below, after the line spacing",
             100,
             {{40, 20}, {50, 20}, {30, 10}},
             {{0, 0}, {44, 0}, {0, 26}},
             36},
        Case{"ExactlyFull", "exactly full", 94, {{40, 20}, {50, 20}}, {{0, 0}, {44, 0}}, 20},
        Case{"OnePixelShort", "one pixel short", 93, {{40, 20}, {50, 20}}, {{0, 0}, {0, 26}}, 46}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlowLayout, RightToLeftLinesStartAtTheRightEdge) {
    QWidget box;
    box.setLayoutDirection(Qt::RightToLeft);
    auto* layout = new w::FlowLayout(&box, 4, 4);
    auto* a = new QWidget(&box);
    auto* b = new QWidget(&box);
    a->setFixedSize(40, 20);
    b->setFixedSize(50, 20);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->setGeometry(QRect(0, 0, 200, 20));
    EXPECT_EQ(a->geometry(), QRect(160, 0, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(106, 0, 50, 20));
}

TEST(FlowLayout, HiddenItemsTakeNoRoomAndMarginsAreKept) {
    QWidget box;
    auto* layout = new w::FlowLayout(&box, 4, 4);
    layout->setContentsMargins(3, 5, 3, 5);
    auto* a = new QWidget(&box);
    auto* hidden = new QWidget(&box);
    auto* b = new QWidget(&box);
    for (QWidget* item : {a, hidden, b}) {
        item->setFixedSize(40, 20);
        layout->addWidget(item);
    }
    hidden->hide();
    EXPECT_EQ(layout->sizeHint(), QSize(3 + 40 + 4 + 40 + 3, 5 + 20 + 5));
    EXPECT_EQ(layout->heightForWidth(90), 30);
    layout->setGeometry(QRect(0, 0, 90, 30));
    EXPECT_EQ(a->pos(), QPoint(3, 5));
    EXPECT_EQ(b->pos(), QPoint(47, 5));
}

TEST(FlowLayout, AnItemWiderThanTheLineGetsTheLineButNotLessThanItsMinimum) {
    QWidget box;
    auto* layout = new w::FlowLayout(&box, 4, 4);
    auto* wide = new Wide;
    wide->setParent(&box);
    wide->setMinimumSize(30, 20);
    layout->addWidget(wide);
    layout->setGeometry(QRect(0, 0, 80, 20));
    EXPECT_EQ(wide->width(), 80);
    layout->setGeometry(QRect(0, 0, 20, 20));
    EXPECT_EQ(wide->width(), 30);
    EXPECT_EQ(layout->minimumSize(), QSize(30, 20));
}

} // namespace
