// The session fetch that every connect of the program goes through: the mail engine's connect
// callback and the module sources' connects. A failed fetch is logged only when its text
// differs from the last failure any of them logged, so a server that stays down while several
// threads retry is told once, and again only after a fetch came through or the failure changed.
#pragma once

#include <memory>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/http.hpp>
#include <string_view>

namespace ostrel::sources::host {

// Fetches the JMAP session at `session_url` with `tokens`. A failure other than a missing
// sign-in is told in the Warn line "JMAP-Sitzung {url} nicht geladen: {error}" unless that
// line is the last one told; a success forgets it.
ostrel_jmap::client::ClientResult<ostrel_jmap::client::Client>
connect_session(std::string_view session_url,
                std::shared_ptr<ostrel_jmap::http::Transport> transport,
                std::shared_ptr<ostrel_jmap::client::TokenSource> tokens);

// The same memory for a fetch made by the JMAP client itself (the mail engine's connector).
void session_failed(std::string_view session_url, const ostrel_jmap::client::ClientError& error);
void session_fetched();

} // namespace ostrel::sources::host
