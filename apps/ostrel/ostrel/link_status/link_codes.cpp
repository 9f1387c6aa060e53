/*
 * Translates raw status values into link events, with one compile-time branch per alternative of
 * the mail engine's variant and a switch over the calendar's byte. Nothing is remembered between
 * calls; how an event combines with earlier reports is settled by the tracker that applies it.
 */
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
            // Both say just that the link is up. Running work is reported separately, as an
            // ActivityChanged.
            if constexpr (std::is_same_v<T, ls::Connected> || std::is_same_v<T, ls::Syncing>)
                return {link_event::online(ModuleKind::Mail)};
            else if constexpr (std::is_same_v<T, ls::Connecting>)
                return {};
            else if constexpr (std::is_same_v<T, ls::Offline>)
                return {link_event::offline(ModuleKind::Mail)};
            else if constexpr (std::is_same_v<T, ls::SignInRequired>)
                return {link_event::needs_sign_in(ModuleKind::Mail)};
            else if constexpr (std::is_same_v<T, ls::NotConfigured>)
                return {link_event::problem(ModuleKind::Mail, true)};
            else if constexpr (std::is_same_v<T, ls::Failed>)
                return {link_event::problem(ModuleKind::Mail, false)};
            else if constexpr (std::is_same_v<T, st::ActivityChanged>) {
                const auto& activity = value.activity;
                // Idle has to leave here because it has no phase. The subtraction below relies on
                // the order of the kinds: sending, as kind 3, becomes phase 2.
                if (activity.kind == Kind::Idle)
                    return {link_event::activity_ended(ModuleKind::Mail)};
                // Connecting, working and sending are the phases 0, 1 and 2.
                const auto phase = static_cast<Phase>(static_cast<std::int32_t>(activity.kind) - 1);
                return {link_event::activity(ModuleKind::Mail, phase, activity.count)};
            } else {
                // An alternative added to the status variant stops the build here instead of being
                // read as a last sync.
                static_assert(std::is_same_v<T, st::LastSync>);
                return {link_event::synced(ModuleKind::Mail, value.at.seconds)};
            }
        },
        status);
}

std::vector<SourceEvent> calendar_link_codes(std::uint8_t status) {
    switch (status) {
    case 1:
        return {link_event::online(ModuleKind::Calendar),
                link_event::activity_ended(ModuleKind::Calendar)};
    // Offline and sign-in leave running activity in the slot. It stays hidden behind the worse
    // state until byte 1 ends it.
    case 2:
        return {link_event::offline(ModuleKind::Calendar)};
    case 3:
        return {link_event::needs_sign_in(ModuleKind::Calendar)};
    default:
        return {link_event::activity(ModuleKind::Calendar, Phase::Connecting, 0)};
    }
}

} // namespace ostrel::link_status
