// The appointment window's way to the meeting service. The service's address is found by a
// network lookup after sign-in, so it is kept in a small cache that a background thread fills
// at most once an hour; the cache is emptied when the sign-in changes and when the service
// refuses a new or changed meeting, so that the next use looks the address up again.
//
// Every operation runs on the caller's thread. The cache lock is held only to read or write the
// cached values, never across a network call; at most one lookup runs at a time, and a lookup
// that started before a sign-in change does not store its result.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/meetings.hpp>
#include <ostrel_jmap/sign_in.hpp>
#include <string>
#include <string_view>

namespace ostrel::sources::meetings {

namespace jm = ostrel_jmap::meetings;

using Clock = std::chrono::steady_clock;

// A lookup is due once more than this many whole seconds have passed since the last one.
inline constexpr std::chrono::seconds kAddressLifetime{3599};

struct AddressCache {
    std::mutex mutex;
    std::optional<std::string> address;
    std::optional<Clock::time_point> fetched_at;
};

class MeetingsAdapter {
public:
    // The transport and token source of the saved sign-in.
    using SessionFunction = std::function<
        std::expected<ostrel_jmap::sign_in::AccountConnection, ostrel_jmap::client::AuthError>()>;
    // The meeting service's address; blocking.
    using AddressFunction = std::function<std::optional<std::string>()>;
    // The sign-in state's generation.
    using GenerationFunction = std::function<std::uint64_t()>;
    using Now = std::function<Clock::time_point()>;

    // Starts the first lookup at once.
    MeetingsAdapter(SessionFunction session, AddressFunction address,
                    std::optional<GenerationFunction> generation, Now now = &Clock::now);
    MeetingsAdapter(const MeetingsAdapter&) = delete;
    MeetingsAdapter& operator=(const MeetingsAdapter&) = delete;

    // Whether an address is cached, after starting a lookup when one is due.
    bool is_available();
    bool is_meeting_link(std::string_view link) const;
    jm::MeetingResult<jm::Meeting> create_meeting(const jm::MeetingRequest& request);
    jm::MeetingResult<jm::Meeting> update_meeting(const jm::MeetingRequest& request);
    jm::MeetingResult<std::optional<jm::Meeting>> get_meeting(std::string_view id);
    jm::MeetingResult<void> delete_meeting(std::string_view id);

    // Empties the cache when the service refused with NotAvailable; the result goes on as it is.
    template <class T> jm::MeetingResult<T> forget_address_on_refusal(jm::MeetingResult<T> result) {
        if (!result && result.error().template is<jm::MeetingError::NotAvailable>())
            forget_address();
        return result;
    }

    // Empties the cache when the sign-in changed, then starts a lookup when one is due and none
    // is running.
    void refresh_if_due();

    // Whether a lookup thread runs.
    bool refreshing() const { return refreshing_->load(); }

private:
    std::optional<std::string> cached_address() const;
    void forget_address();
    jm::MeetingResult<jm::MeetingsClient> client();

    const std::shared_ptr<const SessionFunction> session_;
    const std::shared_ptr<const AddressFunction> address_;
    const std::shared_ptr<AddressCache> cache_;
    const std::shared_ptr<std::atomic<bool>> refreshing_;
    const std::shared_ptr<std::atomic<std::uint64_t>> epoch_;
    const std::optional<GenerationFunction> generation_;
    std::atomic<std::uint64_t> last_generation_{0};
    const std::shared_ptr<const Now> now_;
};

// In the development data mode the service is only `OSTREL_MEETINGS`, when it is an "https://"
// URL.
MeetingsAdapter::AddressFunction development_address();

// The adapter of the mail-store start: tokens of the saved sign-in; the service of the signed-in
// address's endpoints, followed across sign-in changes, or in the development data mode only
// `development_address`.
std::unique_ptr<MeetingsAdapter>
make_meetings_adapter(std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in,
                      bool development);

} // namespace ostrel::sources::meetings
