// The contacts sync thread (state.hpp): rounds of connect, account list, sending the queue, pull
// per account and principals, between waits for the interval or a sync request. The state mutex is
// held only for the short steps between remote calls, and events go out with no lock held.

#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/persist.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <thread>

namespace ostrel_jmap_contacts::state {
namespace {

using remote::RemoteError;

class Loop {
public:
    explicit Loop(SyncSetup setup) : s_(std::move(setup)) {}

    void run() {
        load_cache();
        while (!s_.shared->stop) {
            if (cache_ != persist::CacheStart::Unavailable)
                round();
            if (s_.shared->stop)
                break;
            s_.shared->signal.wait(s_.interval);
            if (cache_ == persist::CacheStart::Unavailable)
                load_cache();
        }
        if (const auto writer = s_.shared->writer())
            writer->shutdown();
    }

private:
    template <class F> decltype(auto) locked(F&& f) {
        return s_.shared->with_state([&](ContactsState& st) -> decltype(auto) {
            struct Save {
                ContactsState& st;
                Shared& shared;
                ~Save() { save_if_dirty(st, shared); }
            } save{st, *s_.shared};
            return std::forward<F>(f)(st);
        });
    }

    void notify(ContactsEvent event) { s_.shared->listeners.notify(event); }

    void load_cache() {
        if (!s_.cache_path) {
            cache_ = persist::CacheStart::Off;
            return;
        }
        cache_ = persist::start(s_.shared, *s_.cache_path, s_.store_options);
        if (cache_ != persist::CacheStart::Applied)
            return;
        notify({ContactsEvent::Changed{}});
        const bool conflicts = locked([](ContactsState& st) { return !st.conflicts.empty(); });
        if (conflicts)
            notify({ContactsEvent::Conflicts{}});
    }

    void offline() {
        if (online_) {
            online_ = false;
            notify({ContactsEvent::Connection{false}});
        }
    }

    void round() {
        if (!s_.remote->connect()) {
            offline();
            return;
        }
        const bool known = locked([](ContactsState& st) { return st.accounts_known; });
        if (!known) {
            auto list = s_.remote->contact_accounts();
            const bool changed =
                locked([&](ContactsState& st) { return st.apply_accounts(std::move(list)); });
            if (changed)
                notify({ContactsEvent::Changed{}});
        }
        const auto sent = send_pending(*s_.shared, *s_.remote);
        switch (sent.end) {
        case SendEnd::Done:
        case SendEnd::Held:
            break;
        case SendEnd::Offline:
            // Only the pass itself can have shown the server answering.
            if (settle_refusals(*s_.shared, *s_.remote, sent, false)) {
                locked([](ContactsState& st) { (void)st.prepared(); });
                notify({ContactsEvent::Changed{}});
            }
            offline();
            return;
        case SendEnd::Stopped:
            return;
        }
        if (!pull())
            return;
        changed_ |= sent.changed; // a taken-back edit shows like changed server data
        changed_ |= settle_refusals(*s_.shared, *s_.remote, sent, answered_);
        const auto r = locked([](ContactsState& st) { return st.round++; });
        if (r % 20 == 0) {
            auto principals = s_.remote->get_principals();
            if (!principals && principals.error().is<RemoteError::Transport>()) {
                offline();
                return;
            }
            if (principals)
                changed_ |= locked(
                    [&](ContactsState& st) { return st.apply_principals(std::move(*principals)); });
        }
        if (changed_) {
            locked([](ContactsState& st) { (void)st.prepared(); });
            notify({ContactsEvent::Changed{}});
        }
        if (!online_) {
            online_ = true;
            notify({ContactsEvent::Connection{true}});
        }
    }

    // False when the round ended offline.
    bool pull() {
        changed_ = false;
        answered_ = false;
        std::vector<std::string> ids;
        locked([&](ContactsState& st) {
            for (const auto& a : st.accounts)
                ids.push_back(a.id);
        });
        for (const auto& account : ids) {
            auto books = s_.remote->get_address_books(account);
            if (!books && books.error().is<RemoteError::Transport>()) {
                offline();
                return false;
            }
            answered_ = true;
            if (!books)
                continue;
            changed_ |=
                locked([&](ContactsState& st) { return st.apply_address_books(account, *books); });
            const auto since = locked([&](ContactsState& st) -> std::optional<std::string> {
                const auto it = st.states.find(account);
                if (it == st.states.end())
                    return std::nullopt;
                return it->second;
            });
            if (since) {
                auto changes = s_.remote->card_changes(account, *since);
                if (changes) {
                    changed_ |= locked([&](ContactsState& st) {
                        return st.apply_card_changes(account, std::move(*changes));
                    });
                    continue;
                }
                if (changes.error().is<RemoteError::Transport>()) {
                    offline();
                    return false;
                }
            }
            auto all = s_.remote->get_all_cards(account);
            if (!all) {
                if (all.error().is<RemoteError::Transport>()) {
                    offline();
                    return false;
                }
                continue;
            }
            changed_ |= locked([&](ContactsState& st) {
                return st.apply_all_cards(account, std::move(all->state), std::move(all->list));
            });
        }
        return true;
    }

    SyncSetup s_;
    persist::CacheStart cache_ = persist::CacheStart::Off;
    bool online_ = true;
    bool changed_ = false;
    bool answered_ = false; // the pull got an answer that was no failed request
};

} // namespace

void run_sync(SyncSetup setup) {
    Loop(std::move(setup)).run();
}

void spawn_sync(std::shared_ptr<Shared> shared, std::unique_ptr<remote::ContactsRemote> remote,
                std::chrono::nanoseconds interval,
                std::optional<std::filesystem::path> cache_path) {
    SyncSetup setup{std::move(cache_path), interval, std::move(shared), std::move(remote), {}};
    try {
        std::thread([setup = std::move(setup)]() mutable {
            ostrel_core::thread_name::set("ostrel-contacts-sync");
            run_sync(std::move(setup));
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the handle stays usable, nothing is synchronised or saved in this run.
    }
}

} // namespace ostrel_jmap_contacts::state
