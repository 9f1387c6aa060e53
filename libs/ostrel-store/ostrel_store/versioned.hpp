// One of our own SQLite files whose schema is built by a fixed list of migrations and counted in
// `user_version`: the document store and the mail cache are both such files.
//
// This is the one place that opens such a file (directories 0700, file 0600, the connection
// settings, the migrations), tells a damaged file from a failure that may pass, and sets a
// damaged file aside. A file whose schema holds anything our migrations did not create (a
// trigger, a view in place of a table, a table of another program) is damage: it is set aside
// and none of its SQL runs.
#pragma once

#include "ostrel_store/sqlite.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_store::versioned {

// Appended to the bytes of a file's path for its set-aside copy ("postfach.sqlite.verworfen");
// part of the stored format: users and later versions find the old file under this name.
inline constexpr std::string_view kSetAsideSuffix = ".verworfen";

// The failure kinds every versioned file shares. A file with kinds of its own (the mail cache)
// keeps these and adds its own beside them.
struct Error {
    struct Io {
        std::string message;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct Sqlite {
        std::string message;
        int code = 0;        // SQLite's extended result code (kMismatch when not from SQLite)
        bool damage = false; // the file's content is unusable (wrong value types, foreign
                             // schema, failed migration), whatever the code
        friend bool operator==(const Sqlite&, const Sqlite&) = default;
    };
    struct TooNew {
        std::uint32_t found = 0;
        std::uint32_t supported = 0;
        friend bool operator==(const TooNew&, const TooNew&) = default;
    };
    struct Closed {
        friend bool operator==(const Closed&, const Closed&) = default;
    };
    std::variant<Io, Sqlite, TooNew, Closed> value;

    // Not a database, corrupt, too new, foreign, or a migration failed: only such a file may be
    // set aside.
    bool is_damage() const;
    // Busy, locked, full, read-only, I/O and the like: may pass; never a reason to set aside.
    bool is_transient() const;
    // One value of a write was refused (too big, a constraint): the file is sound, and the
    // rest of the write can go in without that value. Neither damage nor transient.
    bool is_refusal() const;
    std::string message() const;

    static Error from(const sqlite::Error& e, bool damage = false);
    friend bool operator==(const Error&, const Error&) = default;
};

// The error in words (its message).
std::string to_string(const Error& e);

template <class T> using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// A failure after the file was opened: one that does not pass means the content does not fit.
Error content_error(const sqlite::Error& e);
// A failure of one value of a write: a refusal of that value is not damage of the file.
Error write_error(const sqlite::Error& e);
// The content is unusable, for a reason of ours (`message`).
Error damage(std::string message);

struct Options {
    std::chrono::milliseconds busy_timeout{5000};
};

// What a file is made of: migration `i + 1` is `migrations[i]`; `what` names the file in
// messages ("document store"); `probe`, when given, is a query run last that must succeed
// (the check that the file's tables can be read).
struct Schema {
    std::span<const std::string_view> migrations;
    std::string_view what;
    std::string_view probe = {};
};

// The path of the set-aside copy of `path`.
std::filesystem::path set_aside_path(const std::filesystem::path& path);

// Sets a file aside: removes an older set-aside copy, moves the file to its set-aside path
// (deleting it when the move fails) and removes its "-wal" and "-shm" files. Every failure is
// ignored; the next open reports whatever still goes wrong.
void discard_file(const std::filesystem::path& path);

// Opens and prepares one connection: creates the directories (0700) and the file (0600), sets
// WAL, synchronous NORMAL and secure_delete, checks that the file's schema is what its version's
// migrations made, and runs the missing migrations, each in its own transaction.
// Errors: Io (directories), Sqlite (damage or passing), TooNew.
Result<sqlite::Connection> open_connection(const std::filesystem::path& path, const Schema& schema,
                                           const Options& options = {});

// `open_connection`; when that fails with damage, the file is set aside and opened once more
// (`set_aside` then says so). A failure that may pass leaves the file alone.
Result<sqlite::Connection> open_or_replace(const std::filesystem::path& path, const Schema& schema,
                                           const Options& options = {}, bool* set_aside = nullptr);

// Reads a text column; another type or invalid UTF-8 is damage.
Result<std::string> read_text(const sqlite::Statement& st, int column);

// One entry of a file's own copy of its schema. Its statement is compared too: a column made of
// an expression or a check in a table of the right name would run the file's SQL as well.
struct SchemaObject {
    std::string type; // table, index, view, trigger
    std::string name;
    std::string table;
    std::optional<std::string> sql; // the statement as stored; none for SQLite's own indexes
    friend auto operator<=>(const SchemaObject&, const SchemaObject&) = default;
};

// Checks a connection's schema again whenever another connection changed it since the last
// check (one "PRAGMA schema_version" when nothing changed). Call it inside the transaction of a
// read or write, before touching a table. One per connection: `seed` it with a connection that
// `open_connection` just gave (its schema is then known to be ours), `forget` it when the
// connection goes.
class SchemaGuard {
public:
    SchemaGuard(std::vector<std::string_view> migrations, std::string_view what);
    void seed(sqlite::Connection& c);
    Status check(sqlite::Connection& c);
    // True when the file's `name` is exactly the table our migrations make, so that reading it
    // runs no SQL of the file's own, even when other parts of the schema are foreign.
    bool own_table(sqlite::Connection& c, std::string_view name);
    void forget();

private:
    // What the file must hold: seeded, or made in memory from the migrations.
    Result<const std::vector<SchemaObject>*> expected();

    std::vector<std::string_view> migrations_;
    std::string_view what_;
    std::int64_t cookie_ = -1;
    std::optional<std::vector<SchemaObject>> objects_; // what the file must hold
};

} // namespace ostrel_store::versioned
