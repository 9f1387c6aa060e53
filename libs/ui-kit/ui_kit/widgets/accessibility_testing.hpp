#pragma once

// An assistive technology listening in a window test: while a recorder lives, every event a
// widget sends is kept with what it is about, and whether its object is of the class Qt gives
// that type (a plain event of a type with its own class is a fault). Qt sends events only while
// its platform bridge is active: the test runs with an accessibility bus (atspi-run-test) and
// waits for `QAccessible::isActive()` first.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <algorithm>
#include <vector>

namespace ui_kit::widgets::testing {

struct AccessibleEventRecord {
    QAccessible::Event type;
    bool proper_class = false;
    int child = -1;
    QString name;             // of the object the event is about, or its child
    QAccessible::Role role{}; // likewise
    QAccessible::State changed{};
};

inline bool has_proper_class(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::ValueChanged:
        return dynamic_cast<QAccessibleValueChangeEvent*>(event) != nullptr;
    case QAccessible::StateChanged:
        return dynamic_cast<QAccessibleStateChangeEvent*>(event) != nullptr;
    case QAccessible::TextCaretMoved:
        return dynamic_cast<QAccessibleTextCursorEvent*>(event) != nullptr;
    case QAccessible::TextSelectionChanged:
        return dynamic_cast<QAccessibleTextSelectionEvent*>(event) != nullptr;
    case QAccessible::TextInserted:
        return dynamic_cast<QAccessibleTextInsertEvent*>(event) != nullptr;
    case QAccessible::TextRemoved:
        return dynamic_cast<QAccessibleTextRemoveEvent*>(event) != nullptr;
    case QAccessible::TextUpdated:
        return dynamic_cast<QAccessibleTextUpdateEvent*>(event) != nullptr;
    case QAccessible::TableModelChanged:
        return dynamic_cast<QAccessibleTableModelChangeEvent*>(event) != nullptr;
    default:
        return true;
    }
}

class AccessibleEventRecorder {
public:
    AccessibleEventRecorder() {
        sink() = &events;
        QAccessible::installUpdateHandler(&record);
    }
    ~AccessibleEventRecorder() {
        QAccessible::installUpdateHandler(nullptr);
        sink() = nullptr;
    }
    AccessibleEventRecorder(const AccessibleEventRecorder&) = delete;
    AccessibleEventRecorder& operator=(const AccessibleEventRecorder&) = delete;

    std::vector<AccessibleEventRecord> events;

    void clear() { events.clear(); }
    std::vector<AccessibleEventRecord> of(QAccessible::Event type) const {
        std::vector<AccessibleEventRecord> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                     [type](const AccessibleEventRecord& r) { return r.type == type; });
        return out;
    }
    bool all_proper() const {
        return std::all_of(events.begin(), events.end(),
                           [](const AccessibleEventRecord& r) { return r.proper_class; });
    }

private:
    static std::vector<AccessibleEventRecord>*& sink() {
        static std::vector<AccessibleEventRecord>* events = nullptr;
        return events;
    }
    static void record(QAccessibleEvent* event) {
        if (!sink())
            return;
        AccessibleEventRecord r{event->type(), has_proper_class(event), event->child(), {}, {}, {}};
        if (QAccessibleInterface* target = event->accessibleInterface()) {
            r.name = target->text(QAccessible::Name);
            r.role = target->role();
        }
        if (event->type() == QAccessible::StateChanged)
            if (auto* change = dynamic_cast<QAccessibleStateChangeEvent*>(event))
                r.changed = change->changedStates();
        sink()->push_back(r);
    }
};

} // namespace ui_kit::widgets::testing
