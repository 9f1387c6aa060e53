// The remembered connection of the calendar, contacts and tasks sources: "pim-verbindung.json"
// in the connection directory spares later starts the connect round-trip. It is only trusted
// for the user who is signed in and for the server the saved sign-in points at; otherwise the
// token would go to a stale server.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostrel/sources/host/source_host.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::sources::host {

struct Connection {
    std::string session_url;
    std::string username;
    friend bool operator==(const Connection&, const Connection&) = default;
};

inline constexpr std::string_view kConnectionFileName = "pim-verbindung.json";

// The two texts of a connection file's content; none when it is not a JSON object with both
// string members.
std::optional<Connection> parse_connection(std::string_view text);

// The two texts of the file in `dir`; none without a directory, or when the file is missing,
// unreadable, not JSON or lacks either string member. Unknown members are ignored.
std::optional<Connection> read_connection_file(const std::optional<std::filesystem::path>& dir);

// Writes {"session_url":…,"username":…} whole, creating `dir` with its parents, unless the file
// already holds the same two texts (then it is not touched). Failures are ignored; without a
// directory nothing happens.
void write_connection_file(const std::optional<std::filesystem::path>& dir,
                           const Connection& connection);

// Scheme and authority of `url`, lower-cased: "https://mail.example.org".
std::string url_origin(std::string_view url);

// Whether a remembered connection belongs to the signed-in `user` on the sign-in's `origin`.
bool connection_fits(const Connection& connection, std::string_view user, std::string_view origin);

// What a connection must fit: the signed-in user and the origin of the saved sign-in.
struct SignedInAccount {
    std::string username;
    std::string origin;
};

using ConnectFunction = std::function<std::expected<Connection, SourceState>()>;

// The openers' first steps: the remembered connection when it fits `account`; otherwise
// `connect`, whose result is remembered. A failure of `connect` is its failure kind.
std::expected<Connection, SourceState>
find_connection(const std::optional<std::filesystem::path>& dir, const SignedInAccount& account,
                const ConnectFunction& connect);

// Deletes `store_file`, its "-wal" and "-shm" companions and the connection file in `dir`; a
// file that is missing or cannot be deleted is skipped. Returns the paths that still exist
// afterwards (a directory in a file's place, a read-only directory), so that a caller can name
// them; empty when everything is gone.
std::vector<std::filesystem::path>
discard_store_files(const std::optional<std::filesystem::path>& dir, std::string_view store_file);

// Deletes the connection file in `dir`, at sign-out. False when it is still there afterwards.
bool forget_connection_file(const std::optional<std::filesystem::path>& dir);

} // namespace ostrel::sources::host
