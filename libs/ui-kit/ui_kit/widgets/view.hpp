// A view: a retained QWidget bound to one entity. The entity's notifies (and theme changes) are
// coalesced into one `sync()` on the next turn of the event loop; `sync()` brings the child
// widgets to the entity's state, keeping those that exist (focus, scroll and input state stay).
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <ui_kit/app.hpp>

namespace ui_kit::widgets {

template <class T> class View : public QWidget {
public:
    explicit View(Handle<T> entity, QWidget* parent = nullptr)
        : QWidget(parent), entity_(std::move(entity)) {
        changed_ = observe(entity_, [this] { schedule_sync(); });
        theme_ = observe(App::current().theme_mode(), [this] { schedule_sync(); });
        schedule_sync();
    }

    const Handle<T>& entity() const { return entity_; }

protected:
    // Reads the entity and reconciles the children. Setters that would emit Qt signals run under
    // QSignalBlocker here.
    virtual void sync() = 0;

    void schedule_sync() {
        if (sync_pending_)
            return;
        sync_pending_ = true;
        // Queued on this widget: dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                sync_pending_ = false;
                App::current().assert_main_thread();
                sync();
            },
            Qt::QueuedConnection);
    }

private:
    Handle<T> entity_;
    Subscription changed_;
    Subscription theme_;
    bool sync_pending_ = false;
};

} // namespace ui_kit::widgets
