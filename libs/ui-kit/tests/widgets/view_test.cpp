#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

struct Form {
    std::string name;
};

// One text field, kept across syncs; its text follows the entity.
class FormView final : public w::View<Form> {
public:
    explicit FormView(ui_kit::Handle<Form> form) : View(std::move(form)) { new QVBoxLayout(this); }
    int syncs = 0;

protected:
    void sync() override {
        ++syncs;
        auto* field = findChild<QLineEdit*>("name-field");
        if (!field) {
            field = new QLineEdit(this);
            field->setObjectName("name-field");
            layout()->addWidget(field);
        }
        QSignalBlocker block(field);
        if (field->text().toStdString() != entity().read().name)
            field->setText(QString::fromStdString(entity().read().name));
    }
};

TEST(View, NotifiesCoalesceIntoOneSyncAndTheFocusedChildKeepsItsFocus) {
    auto& app = ui_kit::App::current();
    auto form = app.make<Form>();
    FormView* view = nullptr;
    auto window = w::open_window({}, [&](w::Root&) { return view = new FormView(form); });
    w::testing::run_pending();
    ASSERT_EQ(view->syncs, 1);
    auto* field = w::testing::find(view, ui_kit::ElementId("name-field"));
    ASSERT_NE(field, nullptr);
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    for (const char* name : {"A", "An", "Ann"})
        form.update([&](Form& f, ui_kit::UpdateContext<Form>& ctx) {
            f.name = name;
            ctx.notify();
        });
    EXPECT_EQ(view->syncs, 1); // nothing inside the updates
    w::testing::run_pending();
    EXPECT_EQ(view->syncs, 2);
    EXPECT_EQ(w::testing::find(view, ui_kit::ElementId("name-field")), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(static_cast<QLineEdit*>(field)->text(), "Ann");
    window.window()->close();
}

TEST(Window, UpdateOfAClosedWindowIsWindowGone) {
    auto window = w::open_window({"velkMail", 200, 100});
    bool closed = false;
    ASSERT_TRUE(window.on_closed([&] { closed = true; }));
    int asked = 0;
    ASSERT_TRUE(window.on_should_close([&] { return ++asked > 1; }));
    window.window()->close(); // refused
    EXPECT_TRUE(window.is_open());
    EXPECT_FALSE(closed);
    window.window()->close();
    EXPECT_TRUE(closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(window.set_title("x"), std::unexpected(w::WindowGone{}));
}

} // namespace
