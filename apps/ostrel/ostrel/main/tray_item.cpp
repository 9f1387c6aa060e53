/*
 * Registers the tray item, keeps its handle and the unread count in one function-local state, and
 * brings the item's commands from the tray's thread to the main thread. A command passes from the
 * sink to the forwarder, which queues it on the application object, and there the matching action
 * runs. The handle arrives some time after the start, so a count set earlier is stored and applied
 * on arrival. When the application is about to quit, forwarding stops first and the handle is
 * dropped after it.
 */
#include "ostrel/main/tray_item.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel/main/log.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_platform/tray.hpp>

namespace ostrel::main {
namespace {

namespace tray = ostrel_platform::tray;

// Commands arrive on the tray's thread; they run on the main thread while the application
// object lives.
struct Forwarder {
    std::mutex mutex;
    QPointer<QObject> target;

    // The lock covers both the test and the queueing, so the quit handler cannot clear `target`
    // between them. Once it is null, `fn` is dropped unrun.
    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (target)
            QMetaObject::invokeMethod(target.data(), std::move(fn), Qt::QueuedConnection);
    }
};

struct TrayState {
    std::optional<tray::TrayHandle> handle;
    std::uint64_t unread = 0;
};

TrayState& state() {
    static TrayState s;
    return s;
}

std::string title_for(std::uint64_t unread) {
    // With 0 the title is the bare name; with 3 it is the translated text with `count` set to 3.
    if (unread == 0)
        return "velkMail";
    return ostrel_i18n::tr_args("platform-tray-unread",
                                {{"count", static_cast<std::int64_t>(unread)}});
}

} // namespace

std::function<void()>& compose_hook() {
    static std::function<void()> hook;
    return hook;
}

void start_tray_item(TrayActions actions) {
    register_texts();
    auto forwarder = std::make_shared<Forwarder>();
    forwarder->target = QCoreApplication::instance();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [forwarder] {
        {
            // The inner scope gives the lock back before the handle is reset, so a command waiting
            // in `post` can finish while the item is taken down.
            std::lock_guard lock(forwarder->mutex);
            forwarder->target = nullptr;
        }
        state().handle.reset();
    });
    auto shared = std::make_shared<TrayActions>(std::move(actions));
    auto sink = std::make_shared<const std::function<void(tray::TrayCommand)>>(
        [forwarder, shared](tray::TrayCommand command) {
            forwarder->post([shared, command] {
                // The reference points into `shared`, which the queued callable keeps alive. Any
                // command other than Open and Compose counts as quit, and an empty action is
                // skipped.
                const auto& fn = command == tray::TrayCommand::Open      ? shared->open
                                 : command == tray::TrayCommand::Compose ? shared->compose
                                                                         : shared->quit;
                if (fn)
                    fn();
            });
        });
    tray::TrayModel model{title_for(0), ostrel_i18n::tr("platform-tray-open"),
                          ostrel_i18n::tr("platform-tray-compose"),
                          ostrel_i18n::tr("platform-tray-quit"), std::move(sink)};
    tray::spawn_tray(std::move(model), [](std::expected<tray::TrayHandle, tray::TrayError> r) {
        if (!r) {
            log(LogLevel::Warn, "{}", r.error().fmt());
            return;
        }
        log(LogLevel::Info, "Symbol im Infobereich angemeldet");
        state().handle.emplace(std::move(*r));
        // The model was built with the title for 0. If 5 was set before the handle came, that call
        // only stored it; this one sends 5 to the item.
        if (state().unread != 0)
            set_tray_unread(state().unread);
    });
}

void set_tray_unread(std::uint64_t count) {
    state().unread = count;
    if (!state().handle)
        return;
    if (auto r = state().handle->update(count, title_for(count)); !r)
        log(LogLevel::Warn, "{}", r.error().fmt());
}

} // namespace ostrel::main
