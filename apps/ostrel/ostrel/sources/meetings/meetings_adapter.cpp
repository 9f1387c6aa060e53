/*
 * Keeps the meeting service's address in a cache and builds a client from it for each operation.
 * refresh_if_due fills the cache from a detached thread; the constructor and is_available call it,
 * while the four meeting operations only read the cache and fail with NotAvailable when it is
 * empty. The callbacks, cache, flag and epoch sit behind shared pointers, because the thread may
 * outlive the adapter.
 */
#include "ostrel/sources/meetings/meetings_adapter.hpp"

#include <ostrel_core/check.hpp>
#include <ostrel_core/meeting.hpp>
#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace ostrel::sources::meetings {

MeetingsAdapter::MeetingsAdapter(SessionFunction session, AddressFunction address,
                                 std::optional<GenerationFunction> generation, Now now)
    : session_(std::make_shared<const SessionFunction>(std::move(session))),
      address_(std::make_shared<const AddressFunction>(std::move(address))),
      cache_(std::make_shared<AddressCache>()),
      refreshing_(std::make_shared<std::atomic<bool>>(false)),
      epoch_(std::make_shared<std::atomic<std::uint64_t>>(0)), generation_(std::move(generation)),
      now_(std::make_shared<const Now>(std::move(now))) {
    // Recorded before the first refresh; otherwise a generation other than 0 would look like a
    // sign-in change there.
    if (generation_)
        last_generation_ = (*generation_)();
    refresh_if_due();
}

void MeetingsAdapter::refresh_if_due() {
    if (generation_) {
        const std::uint64_t current = (*generation_)();
        // The exchange lets one caller handle a change. When the generation goes from 4 to 5, the
        // first caller gets 4 back and empties the cache; a second one gets 5 and goes on.
        if (last_generation_.exchange(current) != current) {
            // Under the cache's lock, so that a lookup for the old sign-in stores nothing after.
            std::lock_guard lock(cache_->mutex);
            // Marks a running lookup as outdated: one started at epoch 2 finds 3 when it finishes
            // and discards its address.
            ++*epoch_;
            cache_->address.reset();
            cache_->fetched_at.reset();
        }
    }
    bool due = false;
    {
        std::lock_guard lock(cache_->mutex);
        // Rounded down to whole seconds, so an age of 3599.9 s counts as 3599 and is not yet due,
        // while 3600 s is. A missing time is due at once.
        due = !cache_->fetched_at || std::chrono::floor<std::chrono::seconds>(
                                         (*now_)() - *cache_->fetched_at) > kAddressLifetime;
    }
    // The order matters: the flag is taken only when a lookup is due, so a call that starts no
    // thread never leaves it set. If it was already set, another lookup is running.
    if (!due || refreshing_->exchange(true))
        return;
    try {
        // Copies the shared pointers and not `this`. The epoch is read here, on the caller's
        // thread, before the lookup can begin.
        std::thread([address = address_, cache = cache_, refreshing = refreshing_, epoch = epoch_,
                     now = now_, started = epoch_->load()] {
            // A stack overflow in the lookup must still reach the crash handler.
            (void)ostrel_core::thread_name::ensure_signal_stack();
            auto found = (*address)();
            {
                std::lock_guard lock(cache->mutex);
                if (epoch->load() == started) {
                    cache->address = std::move(found);
                    // Set even when no address was found, so an empty answer also lasts the full
                    // lifetime before the next lookup.
                    cache->fetched_at = (*now)();
                }
            }
            // Cleared after the store, so whoever sees the flag down finds the result in the
            // cache. If the result was discarded, the time is still empty and the next refresh
            // starts again.
            refreshing->store(false);
        }).detach();
    } catch (const std::system_error&) {
        ostrel_core::check::fail("failed to spawn thread");
    }
}

// Does not wait for the lookup it may start: it is false until the first address arrives, and an
// expired address still counts while its replacement is fetched.
bool MeetingsAdapter::is_available() {
    refresh_if_due();
    return cached_address().has_value();
}

bool MeetingsAdapter::is_meeting_link(std::string_view link) const {
    auto address = cached_address();
    return address && ostrel_core::meeting::is_meeting_link(link, *address);
}

// Returns a copy made under the lock, so callers can use the address while a lookup replaces it.
std::optional<std::string> MeetingsAdapter::cached_address() const {
    std::lock_guard lock(cache_->mutex);
    return cache_->address;
}

void MeetingsAdapter::forget_address() {
    std::lock_guard lock(cache_->mutex);
    cache_->address.reset();
    // The time has to go too: with only the address cleared, no lookup would be due until the old
    // time ran out.
    cache_->fetched_at.reset();
}

// Checks the address first, so the session is not asked for tokens when there is no service to
// call. Any session error becomes SignIn.
jm::MeetingResult<jm::MeetingsClient> MeetingsAdapter::client() {
    auto address = cached_address();
    if (!address)
        return std::unexpected(jm::MeetingError{jm::MeetingError::NotAvailable{}});
    auto account = (*session_)();
    if (!account)
        return std::unexpected(jm::MeetingError{jm::MeetingError::SignIn{}});
    return jm::MeetingsClient(account->transport, account->tokens, *address);
}

jm::MeetingResult<jm::Meeting> MeetingsAdapter::create_meeting(const jm::MeetingRequest& request) {
    auto c = client();
    if (!c)
        return std::unexpected(c.error());
    return forget_address_on_refusal(c->create_meeting(request));
}

jm::MeetingResult<jm::Meeting> MeetingsAdapter::update_meeting(const jm::MeetingRequest& request) {
    auto c = client();
    if (!c)
        return std::unexpected(c.error());
    return forget_address_on_refusal(c->update_meeting(request));
}

jm::MeetingResult<std::optional<jm::Meeting>> MeetingsAdapter::get_meeting(std::string_view id) {
    auto c = client();
    if (!c)
        return std::unexpected(c.error());
    // Passed on as it is: a refusal while reading or deleting leaves the cached address in place.
    return c->get_meeting(id);
}

jm::MeetingResult<void> MeetingsAdapter::delete_meeting(std::string_view id) {
    auto c = client();
    if (!c)
        return std::unexpected(c.error());
    return c->delete_meeting(id);
}

MeetingsAdapter::AddressFunction development_address() {
    return [] { return ostrel_jmap::sign_in::https_env("OSTREL_MEETINGS"); };
}

std::unique_ptr<MeetingsAdapter>
make_meetings_adapter(std::shared_ptr<ostrel_jmap::sign_in::SignInShared> sign_in,
                      bool development) {
    MeetingsAdapter::SessionFunction session = [sign_in] {
        return ostrel_jmap::sign_in::make_token_source(*sign_in);
    };
    // With no generation function, a sign-in change does not empty the cache in this mode.
    if (development)
        return std::make_unique<MeetingsAdapter>(std::move(session), development_address(),
                                                 std::nullopt);
    // Each callback shares ownership of the sign-in state, so a lookup still running after the
    // adapter is gone can use it.
    MeetingsAdapter::AddressFunction address = [sign_in] { return sign_in->meetings_base(); };
    MeetingsAdapter::GenerationFunction generation = [sign_in] { return sign_in->generation(); };
    return std::make_unique<MeetingsAdapter>(std::move(session), std::move(address),
                                             std::move(generation));
}

} // namespace ostrel::sources::meetings
