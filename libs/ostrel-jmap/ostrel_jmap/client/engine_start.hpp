#pragma once

// Starting the running mail engine: the handle with its one starting account, the thread
// "ostrel-jmap-sync" that loads the cache file, starts the persistence thread and runs the
// worker until the handle is closed, and the connect callback that fetches a session for the
// worker and starts a fresh push thread for every session it fetched.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/persist/thread.hpp>
#include <ostrel_jmap/sync/worker.hpp>
#include <string>
#include <vector>

namespace ostrel_jmap::client {

struct EngineStart {
    // The engine's accounts until the first session names the real ones.
    std::vector<sync::Account> accounts;
    sync::WorkerConfig config;
    // The cache file; none: nothing is kept between runs.
    std::optional<std::filesystem::path> cache_file;
    std::uint64_t body_budget = 268'435'456;
    std::uint64_t attachment_budget = 268'435'456;
    // The program's log, for the cache's own lines (dropped rows, a file set aside).
    persist::LogSink log;
    // Told what each write stored (the full-text index); may be none.
    std::shared_ptr<persist::ChangeListener> listener;
    // The start of the body-prefetch trace (`prefetch_trace`); none: no trace.
    std::optional<std::chrono::system_clock::time_point> prefetch_trace;
};

// Builds the worker's connect callback for the started handle; none: work from the cache only.
using ConnectFactory = std::function<sync::ConnectCallback(std::weak_ptr<Handle>)>;

// Creates the handle and starts the sync thread, which `Handle::close` ends and joins.
std::shared_ptr<Handle> start_engine(EngineStart start, const ConnectFactory& connect);

// What one connect needs: where the session is, and the account's transport and tokens.
struct SessionAccess {
    std::string session_url;
    std::shared_ptr<http::Transport> transport;
    std::shared_ptr<TokenSource> tokens;
};
using AccessSource = std::function<mail::api::MailResult<SessionAccess>()>;
// Told about each failed session fetch (the program logs it).
using SessionFailure = std::function<void(const std::string& url, const ClientError& error)>;
// Told about each successful one.
using SessionSuccess = std::function<void()>;

// The connect callback over `access`: fetches the session, refuses one without a mail
// account, stops the push thread of the previous session and starts one for the new session
// when its event source can be opened (without, the worker polls). A failed connect leaves the
// running push thread alone; dropping the callback's last copy stops it. The mail client of each
// session trusts the Authentication-Results of `trusted_authserv_ids` (`MailClient`).
sync::ConnectCallback session_connector(AccessSource access, std::weak_ptr<Handle> handle,
                                        SessionFailure failed = {}, SessionSuccess ok = {},
                                        std::vector<std::string> trusted_authserv_ids = {});

} // namespace ostrel_jmap::client
