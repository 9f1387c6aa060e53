/*
 * Fetches a session and reports the outcome to a process-wide memory of the last logged failure.
 * connect_session calls session_failed or session_fetched itself; code that fetches by other means
 * must call them in the same way, or the memory goes stale.
 */
#include "ostrel/sources/host/session.hpp"

#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <ostrel/main/log.hpp>
#include <string>
#include <utility>

namespace ostrel::sources::host {

namespace {

namespace client = ostrel_jmap::client;

struct LastFailure {
    std::mutex mutex;
    std::optional<std::string> line;
};

// A local static is created on first use, and the language makes that safe when several threads
// arrive together.
LastFailure& last_failure() {
    static LastFailure last;
    return last;
}

} // namespace

void session_failed(std::string_view session_url, const client::ClientError& error) {
    // Waiting for a sign-in is a state the program shows, not a failure.
    if (const auto* auth = error.get<client::ClientError::Auth>();
        auth && auth->error.kind == client::AuthError::Kind::SignInRequired)
        return;
    std::string line =
        fmt::format("JMAP-Sitzung {} nicht geladen: {}", session_url, client::to_string(error));
    LastFailure& last = last_failure();
    // Held across comparison, logging and storing, so two threads failing with the same text log
    // it once. An empty memory equals no line, so the first failure is logged.
    std::lock_guard lock(last.mutex);
    if (last.line == line)
        return;
    main::log(main::LogLevel::Warn, std::string_view(line));
    last.line = std::move(line);
}

void session_fetched() {
    LastFailure& last = last_failure();
    std::lock_guard lock(last.mutex);
    last.line.reset();
}

client::ClientResult<client::Client>
connect_session(std::string_view session_url,
                std::shared_ptr<ostrel_jmap::http::Transport> transport,
                std::shared_ptr<client::TokenSource> tokens) {
    auto fetched =
        client::Client::fetch_session(std::move(transport), std::move(tokens), session_url);
    if (fetched)
        session_fetched();
    else
        session_failed(session_url, fetched.error());
    return fetched;
}

} // namespace ostrel::sources::host
