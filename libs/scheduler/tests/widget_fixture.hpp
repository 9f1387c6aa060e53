// The widget tests' application (offscreen unless the environment names another platform, the
// built-in theme whatever the desktop's, DejaVu Sans), switching the theme, and theme colours.
// Included once per test program.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace scheduler_test {

class QtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "scheduler_test";
        static char* argv[] = {name, nullptr};
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<ui_kit::widgets::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<ui_kit::widgets::Application> application_;
};

inline testing::Environment* const qt_environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

inline void set_appearance(ui_kit::Appearance appearance) {
    // Notified, so that Qt's palette and the views follow as they do in the program.
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = appearance == ui_kit::Appearance::Dark ? ui_kit::ThemeMode::Choice::Dark
                                                          : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    ui_kit::widgets::testing::run_pending();
}

inline QColor role(const char* name) {
    return ui_kit::widgets::qcolor(ui_kit::App::current().theme().color(name));
}

// Assistive technology listening while it lives: every event's type, the name of what it is
// about and whether it is of the class its type asks for (a plain QAccessibleEvent only where
// the type has no subclass of its own).
class AccessibleEvents {
public:
    struct Seen {
        QAccessible::Event type;
        std::string name;
        bool proper_class;
    };

    AccessibleEvents() {
        seen().clear();
        QAccessible::setActive(true);
        previous_ = QAccessible::installUpdateHandler(&record);
    }
    ~AccessibleEvents() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(false);
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    const std::vector<Seen>& events() const { return seen(); }
    std::vector<std::string> names_of(QAccessible::Event type) const {
        std::vector<std::string> out;
        for (const Seen& s : seen())
            if (s.type == type)
                out.push_back(s.name);
        return out;
    }
    void clear() { seen().clear(); }

private:
    static std::vector<Seen>& seen() {
        static std::vector<Seen> events;
        return events;
    }
    static void record(QAccessibleEvent* event) {
        bool proper = true;
        switch (event->type()) {
        case QAccessible::ValueChanged:
            proper = dynamic_cast<QAccessibleValueChangeEvent*>(event) != nullptr;
            break;
        case QAccessible::StateChanged:
            proper = dynamic_cast<QAccessibleStateChangeEvent*>(event) != nullptr;
            break;
        case QAccessible::TableModelChanged:
            proper = dynamic_cast<QAccessibleTableModelChangeEvent*>(event) != nullptr;
            break;
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            proper = dynamic_cast<QAccessibleTextCursorEvent*>(event) != nullptr;
            break;
        default:
            proper = typeid(*event) == typeid(QAccessibleEvent);
            break;
        }
        QAccessibleInterface* about = event->accessibleInterface();
        seen().push_back({event->type(),
                          about ? about->text(QAccessible::Name).toStdString() : std::string(),
                          proper});
    }

    QAccessible::UpdateHandler previous_ = nullptr;
};

} // namespace scheduler_test
