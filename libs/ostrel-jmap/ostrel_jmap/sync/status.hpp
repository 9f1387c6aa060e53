#pragma once

// What the mail engine reports while it runs: the connection state, the current activity, the
// status values its observers receive, the events its listeners receive, and the outcome of one
// step of the sync worker.

#include <cstdint>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/mail/frame.hpp>
#include <ostrel_jmap/model/operations.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <variant>
#include <vector>

namespace ostrel_jmap::sync {

using ostrel_core::store::Instant;

namespace link_state {
struct Connected {
    bool operator==(const Connected&) const = default;
};
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct Syncing {
    bool operator==(const Syncing&) const = default;
};
struct Offline {
    Instant since;
    bool operator==(const Offline&) const = default;
};
struct SignInRequired {
    bool operator==(const SignInRequired&) const = default;
};
struct NotConfigured {
    bool operator==(const NotConfigured&) const = default;
};
struct Failed {
    bool operator==(const Failed&) const = default;
};
} // namespace link_state

// The index is the state's value: 0 Connected … 6 Failed.
using LinkState = std::variant<link_state::Connected, link_state::Connecting, link_state::Syncing,
                               link_state::Offline, link_state::SignInRequired,
                               link_state::NotConfigured, link_state::Failed>;

struct Activity {
    enum class Kind : std::uint32_t { Idle, Connecting, Working, Sending };
    Kind kind = Kind::Idle;
    std::uint32_t count = 0; // queued sends; only meaningful for Sending
    friend bool operator==(const Activity& a, const Activity& b) {
        return a.kind == b.kind && (a.kind != Kind::Sending || a.count == b.count);
    }
};

namespace status {
struct ActivityChanged {
    Activity activity;
    bool operator==(const ActivityChanged&) const = default;
};
struct LastSync {
    Instant at;
    bool operator==(const LastSync&) const = default;
};
} // namespace status

// The index is the status value: the seven link states, 7 ActivityChanged, 8 LastSync.
using Status =
    std::variant<link_state::Connected, link_state::Connecting, link_state::Syncing,
                 link_state::Offline, link_state::SignInRequired, link_state::NotConfigured,
                 link_state::Failed, status::ActivityChanged, status::LastSync>;

Status status_of(const LinkState& state);

// New messages of one folder, in the order they were seen.
struct FolderGroup {
    model::Folder folder;
    std::vector<model::Message> messages;
    bool operator==(const FolderGroup&) const = default;
};

namespace engine_event {
struct FoldersChanged {
    bool operator==(const FoldersChanged&) const = default;
};
struct MessagesChanged {
    bool operator==(const MessagesChanged&) const = default;
};
struct BodyReady {
    model::Id message;
    bool operator==(const BodyReady&) const = default;
};
struct AttachmentReady {
    std::string attachment;
    model::Id message;
    bool operator==(const AttachmentReady&) const = default;
};
struct OperationFailed {
    model::Problem problem;
    bool operator==(const OperationFailed&) const = default;
};
struct MessageSent {
    model::Id message;
    bool operator==(const MessageSent&) const = default;
};
struct SendFailed {
    model::Id message;
    model::Problem problem;
    bool operator==(const SendFailed&) const = default;
};
struct NewMail {
    FolderGroup group;
    bool operator==(const NewMail&) const = default;
};
struct LinkStateChanged {
    LinkState state;
    bool operator==(const LinkStateChanged&) const = default;
};
struct ExtrasChanged {
    bool operator==(const ExtrasChanged&) const = default;
};
} // namespace engine_event

using EngineEvent = std::variant<engine_event::FoldersChanged, engine_event::MessagesChanged,
                                 engine_event::BodyReady, engine_event::AttachmentReady,
                                 engine_event::OperationFailed, engine_event::MessageSent,
                                 engine_event::SendFailed, engine_event::NewMail,
                                 engine_event::LinkStateChanged, engine_event::ExtrasChanged>;

namespace step {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Continue {
    bool operator==(const Continue&) const = default;
};
struct PassDone {
    bool operator==(const PassDone&) const = default;
};
struct Pause {
    bool operator==(const Pause&) const = default;
};
} // namespace step

// What one step of the worker did: a failure, nothing to do, one piece of work (look again at
// once), a whole incremental pass, or background work (look again after a short pause).
using StepOutcome =
    std::variant<mail::api::MailError, step::Idle, step::Continue, step::PassDone, step::Pause>;

} // namespace ostrel_jmap::sync
