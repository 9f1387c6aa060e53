#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/client/event_source.hpp>
#include <ostrel_jmap/mail/frame.hpp>
#include <system_error>
#include <thread>

namespace ostrel_jmap::client {

namespace {

// The body of "ostrel-jmap-sync": the cache first, then the worker, then a last write.
void run_sync_thread(std::shared_ptr<Handle> handle, EngineStart start,
                     sync::ConnectCallback connect) {
    std::shared_ptr<persist::Backend> backend;
    if (start.cache_file) {
        backend = persist::Persistence::open_cache(*start.cache_file, start.body_budget,
                                                   start.attachment_budget);
        if (!backend && start.log) {
            start.log(2, "Mail-Cache " + start.cache_file->string() +
                             " nicht geöffnet; die Post bleibt nur im Speicher");
        }
    }
    auto persistence =
        std::make_shared<persist::Persistence>(handle, std::move(backend), std::move(start.log));
    if (start.listener) {
        persistence->set_listener(std::move(start.listener));
    }
    // The starting account is a placeholder: which cached accounts stay is decided once the
    // session names the real ones.
    persistence->start(false);

    sync::WorkerState worker;
    worker.handle = handle;
    worker.connect = std::move(connect);
    worker.config = start.config;
    if (start.prefetch_trace) {
        worker.prefetch_trace = sync::PrefetchTrace{*start.prefetch_trace};
    }
    std::weak_ptr<persist::Persistence> weak = persistence;
    worker.persisting = [weak] {
        auto p = weak.lock();
        return p && p->enabled();
    };
    worker.cached_attachment = [weak](std::string_view message, std::string_view attachment) {
        auto p = weak.lock();
        return p ? p->cached_attachment(message, attachment) : std::nullopt;
    };
    sync::run_worker(std::move(worker));
    persistence->stop();
}

// The stop flag of the connector's running push thread. The callback's copies share one; when
// the last goes, the flag is raised, so a dropped connector leaves no push thread behind.
class PushSlot {
public:
    PushSlot() = default;
    PushSlot(const PushSlot&) = delete;
    PushSlot& operator=(const PushSlot&) = delete;
    ~PushSlot() { stop(); }

    void stop() {
        if (flag_) {
            flag_->raise();
            flag_.reset();
        }
    }
    void hold(push::StopFlag flag) { flag_ = std::move(flag); }

private:
    std::optional<push::StopFlag> flag_;
};

} // namespace

std::shared_ptr<Handle> start_engine(EngineStart start, const ConnectFactory& connect) {
    auto handle = std::make_shared<Handle>(start.accounts);
    sync::ConnectCallback callback = connect ? connect(handle) : sync::ConnectCallback{};
    try {
        handle->adopt_sync_thread(std::thread(
            [handle, start = std::move(start), callback = std::move(callback)]() mutable {
                ostrel_core::thread_name::set("ostrel-jmap-sync");
                run_sync_thread(std::move(handle), std::move(start), std::move(callback));
            }));
    } catch (const std::system_error&) {
        std::fputs("Thread für den Abgleich\n", stderr);
        std::abort();
    }
    return handle;
}

sync::ConnectCallback session_connector(AccessSource access, std::weak_ptr<Handle> handle,
                                        SessionFailure failed, SessionSuccess ok,
                                        std::vector<std::string> trusted_authserv_ids) {
    // Only the sync thread calls it; the flag of the running push thread lives with it.
    auto slot = std::make_shared<PushSlot>();
    return [access = std::move(access), handle = std::move(handle), failed = std::move(failed),
            ok = std::move(ok), slot, trusted = std::move(trusted_authserv_ids)]()
               -> mail::api::MailResult<sync::Connection> {
        mail::api::MailResult<SessionAccess> got = access();
        if (!got) {
            return std::unexpected(got.error());
        }
        ClientResult<Client> fetched =
            Client::fetch_session(got->transport, got->tokens, got->session_url);
        if (!fetched) {
            if (failed) {
                failed(got->session_url, fetched.error());
            }
            return std::unexpected(mail::api::classify_error(fetched.error()));
        }
        if (ok) {
            ok();
        }
        std::vector<sync::Account> accounts;
        for (const MailAccount& a : fetched->mail_accounts()) {
            accounts.push_back(sync::Account{a.name, a.address, sync::Id(*a.id)});
        }
        if (accounts.empty()) {
            return std::unexpected(
                mail::api::classify_error(ClientError{ClientError::NoMailAccount{}}));
        }
        slot->stop();
        if (auto events = open_event_source(*fetched, push::PushParams::defaults())) {
            std::weak_ptr<push::SyncSignals> signals = handle.lock();
            slot->hold(push::start_push_thread(std::move(*events), std::move(signals)));
        }
        return sync::Connection{
            std::make_shared<mail::api::MailClient>(std::move(*fetched), trusted),
            std::move(accounts)};
    };
}

} // namespace ostrel_jmap::client
