#include "scheduler/accessibility.hpp"

#include <QAccessible>
#include <atomic>

namespace scheduler::accessibility {

namespace {

struct Observer final : QAccessible::ActivationObserver {
    std::atomic<bool> on{false};
    void accessibilityActiveChanged(bool active) override { on.store(active); }
};

Observer& observer() {
    // Never freed: Qt keeps the pointer until the process ends.
    static Observer* const instance = [] {
        auto* o = new Observer;
        QAccessible::installActivationObserver(o);
        return o;
    }();
    return *instance;
}

// Installed when the program starts, so that no change before the first view is missed.
[[maybe_unused]] const bool installed = (observer(), true);

} // namespace

bool active() {
    return QAccessible::isActive() || observer().on.load();
}

void send(QAccessibleEvent& event) {
    if (QAccessible::isActive()) {
        QAccessible::updateAccessibility(&event);
        return;
    }
    if (!observer().on.load())
        return;
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(handler);
    if (handler)
        handler(&event);
}

} // namespace scheduler::accessibility
