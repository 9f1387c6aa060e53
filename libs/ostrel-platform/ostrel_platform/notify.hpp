// Desktop notifications through the freedesktop notification service on the session bus. A
// newer notification with the same key replaces the older one; clicks and dismissals come back
// as events. Every call goes to the thread "ostrel-notifications", one at a time in the order
// made, each with a 5 s time-out; its outcome reaches the caller on the main thread.
#pragma once

#include "ostrel_platform/limit.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_platform::notify {

struct NotifierConfig {
    std::string desktop_entry = "hovrin"; // also the icon name when no icon path is given
    std::string application_name = "velkMail";
    std::optional<std::string> icon_path;

    bool operator==(const NotifierConfig&) const = default;
};

struct Notification {
    std::string title;
    std::string body;
    std::string key; // a new notification with the same key replaces the previous one
    std::vector<std::pair<std::string, std::string>> actions; // (id, label): extra buttons
    std::uint8_t urgency = 0;                                 // 0 normal, 1 critical
    std::uint8_t kind = 0; // 0 new mail, 2 send failure, 1 and 3 reminders

    bool operator==(const Notification&) const = default;
};

namespace notify_event {
struct Activated {
    std::string key;
    std::optional<std::string> action; // none: the notification itself was clicked
    bool operator==(const Activated&) const = default;
};
struct Dismissed {
    std::string key;
    bool operator==(const Dismissed&) const = default;
};
} // namespace notify_event

using NotifyEvent = std::variant<notify_event::Activated, notify_event::Dismissed>;
// Called on the thread "ostrel-notifications".
using EventSink = std::shared_ptr<const std::function<void(const NotifyEvent&)>>;

namespace notify_error {
struct Unavailable {
    PlatformLimit limit = PlatformLimit::NoSessionBus;
    bool operator==(const Unavailable&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
} // namespace notify_error

using NotifyError = std::variant<notify_error::Unavailable, notify_error::Failed>;

// Available, or the reason why not.
using Availability = std::expected<void, PlatformLimit>;
using ProbeDone = std::function<void(Availability)>;
using ShowDone = std::function<void(std::expected<std::uint32_t, NotifyError>)>; // the id
using CloseDone = std::function<void(std::expected<void, NotifyError>)>;

// What the desktop hub holds. Called on the main thread, which needs a running Qt event loop
// for the outcomes; a callback may be empty.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void probe(ProbeDone done) = 0;
    virtual void show(Notification notification, ShowDone done) = 0;
    virtual void close(std::string key, CloseDone done) = 0;
};

class Notifier {
public:
    // Makes no bus call; the first operation connects, once for the notifier's life.
    static std::unique_ptr<DesktopNotifier> create(NotifierConfig config, EventSink sink);
};

} // namespace ostrel_platform::notify
