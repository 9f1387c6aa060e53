/*
 * Keeps the last working connection in a small JSON file and decides whether it may be used again.
 * find_connection ties the parts together: it reads and parses the file, compares user and origin
 * with the account, and otherwise connects and writes the new result back. Reading treats a
 * missing, oversized or malformed file alike, as no connection, so a bad file only costs a new
 * connect. The two deleting functions judge success by whether the path is gone, not by who
 * removed it.
 */
#include "ostrel/sources/host/connection.hpp"

#include <cerrno>
#include <fcntl.h>
#include <ostrel/main/json_file.hpp>
#include <ostrel_platform/files.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::sources::host {

namespace {

namespace files = ostrel_platform::files;

// The file holds two short texts; anything larger is not one of ours.
constexpr std::uint64_t kMaxConnectionFile = 64 * 1024;

// Changes ASCII letters only and does not depend on the locale; other bytes, such as those of
// UTF-8 text, pass through.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Uses lstat, so a symbolic link whose target is missing still counts as there. An error other
// than ENOENT also counts as there, since absence is not proven.
bool still_there(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

std::optional<Connection> read_connection_file(const std::optional<std::filesystem::path>& dir) {
    if (!dir)
        return std::nullopt;
    // Not blocking, so that a pipe in the file's place cannot hold up the opener.
    auto fd = files::open_fd(*dir / kConnectionFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!fd)
        return std::nullopt;
    // Asks for one byte above the limit so that an oversized file shows itself: 65536 bytes pass,
    // while 65537 are refused instead of being cut off and parsed.
    auto bytes = files::read_up_to(fd->get(), kMaxConnectionFile + 1);
    if (!bytes || bytes->size() > kMaxConnectionFile)
        return std::nullopt;
    return parse_connection(*bytes);
}

std::optional<Connection> parse_connection(std::string_view text) {
    auto parsed = main::parse_json(text);
    if (!parsed || !parsed->value.is_object())
        return std::nullopt;
    const auto& object = parsed->value;
    const auto url = object.find("session_url");
    const auto user = object.find("username");
    if (url == object.end() || user == object.end() || !url->is_string() || !user->is_string())
        return std::nullopt;
    return Connection{url->get<std::string>(), user->get<std::string>()};
}

void write_connection_file(const std::optional<std::filesystem::path>& dir,
                           const Connection& connection) {
    if (!dir)
        return;
    // An empty optional never equals a connection, so a missing or unreadable file goes on to be
    // written.
    if (read_connection_file(dir) == connection)
        return;
    // An ordered object keeps the members in the order written.
    nlohmann::ordered_json object;
    object["session_url"] = connection.session_url;
    object["username"] = connection.username;
    std::string text;
    try {
        // The replace handler puts a substitute character in place of invalid UTF-8, which dump
        // would otherwise answer with an exception.
        text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    (void)main::write_via_temp(*dir / kConnectionFileName, text);
}

std::string url_origin(std::string_view url) {
    const std::size_t sep = url.find("://");
    const std::size_t from = sep == std::string_view::npos ? 0 : sep + 3;
    const std::size_t end = url.find_first_of("/?#", from);
    std::string origin(url.substr(0, end));
    for (char& c : origin)
        c = lower(c);
    return origin;
}

bool connection_fits(const Connection& connection, std::string_view user, std::string_view origin) {
    // An empty user fits nothing, even a file with an empty username. Usernames are compared
    // exactly, origins without regard to ASCII case; a port is part of the origin, so writing it
    // out on one side only makes them differ.
    return !user.empty() && connection.username == user &&
           url_origin(connection.session_url) == url_origin(origin);
}

std::expected<Connection, SourceState>
find_connection(const std::optional<std::filesystem::path>& dir, const SignedInAccount& account,
                const ConnectFunction& connect) {
    if (auto remembered = read_connection_file(dir);
        remembered && connection_fits(*remembered, account.username, account.origin))
        return *remembered;
    auto connected = connect();
    if (!connected)
        return std::unexpected(connected.error());
    write_connection_file(dir, *connected);
    return connected;
}

std::vector<std::filesystem::path>
discard_store_files(const std::optional<std::filesystem::path>& dir, std::string_view store_file) {
    std::vector<std::filesystem::path> left;
    if (!dir)
        return left;
    const std::string name(store_file);
    for (const std::string& file :
         {name, name + "-wal", name + "-shm", std::string(kConnectionFileName)}) {
        const std::filesystem::path path = *dir / file;
        // errno must be tested before still_there runs, because its lstat may overwrite the value
        // that unlink left.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT && still_there(path))
            left.push_back(path);
    }
    return left;
}

bool forget_connection_file(const std::optional<std::filesystem::path>& dir) {
    if (!dir)
        return true;
    const std::filesystem::path path = *dir / kConnectionFileName;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || !still_there(path);
}

} // namespace ostrel::sources::host
