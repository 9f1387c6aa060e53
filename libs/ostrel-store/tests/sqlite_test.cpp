/*
 * Tests the SQLite wrapper that offers connections, prepared statements and transactions, using
 * real files in a temporary directory per test. Calls hand back either a value or an error, so a
 * result is checked before it is used. Several tests provoke a real SQLite failure and check
 * whether the error counts as damage, as busy or as transient. The last one reads the protective
 * settings of a connection through its raw handle.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <ostrel_store/sqlite.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace ostrel_store::sqlite;

namespace {
// The tests declare this first, so it is destroyed last, when the connections to files inside the
// directory are already closed.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/ostrel-sqlite-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Only the permission bits are returned. For a path that does not exist the zeroed struct gives 0,
// which matches none of the modes expected here.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}
} // namespace

TEST(Sqlite, OpenCreatesPrivateFileAndRoundTripsValues) {
    TempDir dir;
    const auto path = dir.path / "a" / "b" / "x.sqlite";
    ASSERT_TRUE(create_private_directories(path.parent_path()));
    EXPECT_EQ(mode_of(dir.path / "a"), 0700u);
    EXPECT_EQ(mode_of(dir.path / "a" / "b"), 0700u);
    auto c = Connection::open(path);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(mode_of(path), 0600u);
    ASSERT_TRUE(c->exec("CREATE TABLE t(a, b, c, d)"));
    {
        auto st = c->prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
        ASSERT_TRUE(st);
        ASSERT_TRUE(st->bind_text(1, "h\xc3\xa4llo"));
        // The length is given explicitly because the data starts with a zero byte, at which a
        // plain C string would end.
        ASSERT_TRUE(st->bind_blob(2, std::string_view("\0\1\2", 3)));
        // The value does not fit in 32 bits, so a narrowing on the way in or out would change it.
        ASSERT_TRUE(st->bind_int64(3, -(std::int64_t(1) << 40)));
        ASSERT_TRUE(st->bind_null(4));
        ASSERT_TRUE(st->run());
        // The reset makes the statement ready to run again. The second row differs in its blob,
        // which is now empty.
        ASSERT_TRUE(st->reset());
        ASSERT_TRUE(st->bind_blob(2, std::string_view()));
        ASSERT_TRUE(st->run());
    }
    auto st = c->prepare("SELECT a, b, c, d FROM t ORDER BY rowid");
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->column_text(0), "h\xc3\xa4llo");
    EXPECT_EQ(*st->column_blob(1), std::string("\0\1\2", 3));
    EXPECT_EQ(*st->column_int64(2), -(std::int64_t(1) << 40));
    EXPECT_TRUE(st->column_is_null(3));
    EXPECT_FALSE(*st->column_optional_text(3));
    // Parameters count from 1 and columns from 0, so this is the integer. Asking for it as text is
    // an error, where SQLite itself would convert it silently.
    auto wrong = st->column_text(2);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, kMismatch);
    ASSERT_TRUE(*st->step());
    // An empty blob has to stay a blob of length zero and must not turn into NULL.
    EXPECT_EQ(st->column_type(1), ColumnType::Blob);
    EXPECT_EQ(*st->column_blob(1), "");
    EXPECT_FALSE(*st->step());
}

TEST(Sqlite, FileColonNameIsAPlainPath) {
    TempDir dir;
    const auto cwd = fs::current_path();
    // The name has to begin with "file:", so it must be relative, and the test moves into the
    // directory for it.
    fs::current_path(dir.path);
    {
        // Read as a URI, this name would mean a read-only x.sqlite, and creating the table would
        // fail.
        auto c = Connection::open("file:x.sqlite?mode=ro");
        ASSERT_TRUE(c) << c.error().message;
        ASSERT_TRUE(c->exec("CREATE TABLE t(a)"));
    }
    EXPECT_TRUE(fs::exists(dir.path / "file:x.sqlite?mode=ro"));
    // The working directory belongs to the whole process, so it is put back before the temporary
    // directory is deleted.
    fs::current_path(cwd);
}

TEST(Sqlite, NotADatabaseIsDamage) {
    TempDir dir;
    const auto path = dir.path / "junk.sqlite";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("this is certainly not an SQLite database file, just some text of enough length "
                   "to fill a header and more.",
                   f);
        std::fclose(f);
    }
    auto c = Connection::open(path);
    // SQLite does not read the header until the file is first used, so opening succeeds and the
    // query below is the first to notice.
    ASSERT_TRUE(c);
    auto r = c->query_int64("PRAGMA user_version");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().primary(), SQLITE_NOTADB);
    EXPECT_TRUE(r.error().is_damage());
    EXPECT_FALSE(r.error().is_transient());
}

TEST(Sqlite, HeldWriteLockIsBusyNotDamage) {
    TempDir dir;
    const auto path = dir.path / "x.sqlite";
    auto a = Connection::open(path);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(a)"));
    auto b = Connection::open(path, {.busy_timeout = std::chrono::milliseconds(50)});
    ASSERT_TRUE(b);
    ASSERT_TRUE(a->exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));
    // Beginning succeeds although the other connection holds the write lock, because the lock is
    // not requested until the first insert. Callers must therefore expect the busy error from a
    // statement inside the transaction.
    auto tx = Transaction::begin(*b);
    ASSERT_TRUE(tx);
    auto r = b->exec("INSERT INTO t VALUES (2)");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_busy());
    EXPECT_TRUE(r.error().is_transient());
    EXPECT_FALSE(r.error().is_damage());
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    TempDir dir;
    auto c = Connection::open(dir.path / "x.sqlite");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->exec("CREATE TABLE t(a)"));
    {
        auto tx = Transaction::begin(*c);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(c->exec("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(c->in_transaction());
    }
    // Leaving the block without a commit rolled the insert back, so an early return cannot leave a
    // transaction open.
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(*c->query_int64("SELECT COUNT(*) FROM t"), 0);
    {
        auto tx = Transaction::begin(*c);
        ASSERT_TRUE(c->exec("INSERT INTO t VALUES (1)"));
        ASSERT_TRUE(tx->commit());
    }
    EXPECT_EQ(*c->query_int64("SELECT COUNT(*) FROM t"), 1);
}

TEST(Sqlite, ErrorsCarryCodeAndMessage) {
    TempDir dir;
    auto c = Connection::open(dir.path / "x.sqlite");
    ASSERT_TRUE(c);
    auto r = c->exec("SELECT * FROM missing");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().primary(), SQLITE_ERROR);
    EXPECT_NE(r.error().message.find("missing"), std::string::npos);
    ASSERT_TRUE(c->exec("CREATE TABLE u(a TEXT PRIMARY KEY)"));
    ASSERT_TRUE(c->exec("INSERT INTO u VALUES ('x')"));
    auto st = c->prepare("INSERT INTO u VALUES ('x')");
    auto s = st->run();
    ASSERT_FALSE(s);
    // The code field holds SQLite's extended code, which names the kind of constraint. The primary
    // method used above gives the general class.
    EXPECT_EQ(s.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST(Sqlite, EmptyTextAndBlobAreBoundAsValuesNotNull) {
    TempDir dir;
    auto c = Connection::open(dir.path / "x.sqlite");
    ASSERT_TRUE(c);
    auto st = c->prepare("SELECT typeof(?1), typeof(?2)");
    ASSERT_TRUE(st);
    // A default string_view has a null data pointer, and SQLite binds NULL when it is passed one.
    // The wrapper has to handle this case so that empty text remains text.
    ASSERT_TRUE(st->bind_text(1, std::string_view()));
    ASSERT_TRUE(st->bind_blob(2, std::string_view()));
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->column_text(0), "text");
    EXPECT_EQ(*st->column_text(1), "blob");
}

// SQL kept in a file reaches no further than its own tables: every connection, also the one in
// memory, is defensive and trusts no schema.
TEST(Sqlite, EveryConnectionIsDefensiveAndTrustsNoSchema) {
    TempDir dir;
    auto file = Connection::open(dir.path / "x.sqlite");
    ASSERT_TRUE(file);
    auto memory = Connection::open_memory();
    ASSERT_TRUE(memory);
    for (Connection* c : {&*file, &*memory}) {
        // Both start at -1, a value neither check accepts, so a query that fills in nothing cannot
        // pass.
        int defensive = -1;
        int trusted = -1;
        // Passing -1 as the new value leaves the setting unchanged and only reports it.
        sqlite3_db_config(c->handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        sqlite3_db_config(c->handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
        EXPECT_EQ(defensive, 1);
        EXPECT_EQ(trusted, 0);
        EXPECT_EQ(*c->query_int64("PRAGMA trusted_schema"), 0);
        // A defensive connection cannot write the schema, even when asked to allow it.
        ASSERT_TRUE(c->exec("CREATE TABLE t(a); PRAGMA writable_schema = ON"));
        EXPECT_FALSE(c->exec("UPDATE sqlite_schema SET sql = 'CREATE TABLE t(b)'"));
    }
    // A view in the file cannot call a function with side effects.
    ASSERT_TRUE(file->exec("CREATE VIEW v AS SELECT load_extension('x') AS a"));
    // Creating the view is allowed. The refusal comes as soon as a query on it is prepared, before
    // any row is fetched.
    auto st = file->prepare("SELECT a FROM v");
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find("unsafe use of load_extension"), std::string::npos)
        << st.error().message;
}
