#include <ostrel/link_status/link_codes.hpp>
#include <type_traits>
#include <variant>

namespace ostrel::link_status {

std::vector<SourceEvent> engine_link_codes(const ostrel_jmap::sync::Status& status) {
    namespace ls = ostrel_jmap::sync::link_state;
    namespace st = ostrel_jmap::sync::status;
    using Kind = ostrel_jmap::sync::Activity::Kind;
    return std::visit(
        [](const auto& value) -> std::vector<SourceEvent> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ls::Connected> || std::is_same_v<T, ls::Syncing>)
                return {SourceEvent::plain(mail_source, EventKind::Connected)};
            else if constexpr (std::is_same_v<T, ls::Connecting>)
                return {};
            else if constexpr (std::is_same_v<T, ls::Offline>)
                return {SourceEvent::plain(mail_source, EventKind::Disconnected)};
            else if constexpr (std::is_same_v<T, ls::SignInRequired>)
                return {SourceEvent::plain(mail_source, EventKind::SignIn)};
            else if constexpr (std::is_same_v<T, ls::NotConfigured>)
                return {SourceEvent::set_state(mail_source, state::failed_other)};
            else if constexpr (std::is_same_v<T, ls::Failed>)
                return {SourceEvent::set_state(mail_source, state::failed)};
            else if constexpr (std::is_same_v<T, st::ActivityChanged>) {
                const auto& activity = value.activity;
                if (activity.kind == Kind::Idle)
                    return {SourceEvent::plain(mail_source, EventKind::ProgressEnd)};
                // Connecting, working and sending are the tracker's progress kinds 0, 1 and 2.
                const auto kind = static_cast<std::int32_t>(activity.kind) - 1;
                return {SourceEvent::progress(
                    mail_source, Progress{kind, static_cast<std::int32_t>(activity.count)})};
            } else {
                static_assert(std::is_same_v<T, st::LastSync>);
                return {SourceEvent::synced(mail_source, value.at.seconds)};
            }
        },
        status);
}

std::vector<SourceEvent> calendar_link_codes(std::uint8_t status) {
    switch (status) {
    case 1:
        return {SourceEvent::plain(calendar_source, EventKind::Connected),
                SourceEvent::plain(calendar_source, EventKind::ProgressEnd)};
    case 2:
        return {SourceEvent::plain(calendar_source, EventKind::Disconnected)};
    case 3:
        return {SourceEvent::plain(calendar_source, EventKind::SignIn)};
    default:
        return {SourceEvent::progress(calendar_source, Progress{0, 0})};
    }
}

} // namespace ostrel::link_status
