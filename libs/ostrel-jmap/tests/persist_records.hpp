// Records and helpers of the mail cache tests.
#pragma once

#include "../../ostrel-store/tests/store_test_util.hpp"

#include <algorithm>
#include <ostrel_jmap/persist/sqlite.hpp>
#include <ostrel_jmap/sync/records.hpp>

namespace persist_test {

using namespace ostrel_jmap;
using namespace ostrel_jmap::persist;
using ostrel_core::store::Account;
using ostrel_core::store::Address;
using ostrel_core::store::Draft;
using ostrel_core::store::Message;
using ostrel_core::store::MessageBody;
using ostrel_core::store::SendState;
using ostrel_store::test::mode_of;
using ostrel_store::test::read_all;
using ostrel_store::test::sqlite3_cli;
using ostrel_store::test::TempDir;
using ostrel_store::test::write_all;

inline Message message(std::string id, std::int64_t date = 1700000000) {
    Message m;
    m.id = id;
    m.folder = "a/inbox";
    m.subject = "Betreff " + id;
    m.from.email = "x@example.org";
    m.date.seconds = date;
    return m;
}

// Whether the writer escapes a character of the text by its code point: a control character
// without a short escape.
inline bool has_code_point_escape(std::string_view s) {
    return std::ranges::any_of(s, [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\b' && c != '\f' && c != '\n' &&
               c != '\r' && c != '\t';
    });
}

// The same for any text of a message.
inline bool has_code_point_escape(const Message& m) {
    const auto address = [](const Address& a) {
        return has_code_point_escape(a.email) || (a.name && has_code_point_escape(*a.name));
    };
    return has_code_point_escape(m.id.view()) || has_code_point_escape(m.folder.view()) ||
           address(m.from) || std::ranges::any_of(m.to, address) ||
           std::ranges::any_of(m.cc, address) || has_code_point_escape(m.subject) ||
           has_code_point_escape(m.preview) ||
           std::ranges::any_of(m.categories,
                               [](const std::string& c) { return has_code_point_escape(c); });
}

inline MessageBody body(std::string text) {
    MessageBody b;
    b.text = std::move(text);
    return b;
}

inline Draft draft(std::string subject) {
    Draft d;
    d.account = "a";
    d.subject = std::move(subject);
    return d;
}

inline sync::OutboxEntry outbox_entry(std::string message_id) {
    sync::OutboxEntry e;
    e.write = model::message_op::SetUnread{message_id, true};
    return e;
}

inline Account account(std::string id) {
    Account a;
    a.id = id;
    a.name = "Konto " + id;
    a.email = id + "@example.org";
    return a;
}

inline model::FolderEntry folder(std::string id) {
    model::FolderEntry f;
    f.folder.id = id;
    f.folder.account = "a";
    f.folder.name = id;
    return f;
}

inline std::shared_ptr<sqlite::Sqlite> open_cache(const std::filesystem::path& path,
                                                  std::uint64_t body_budget = 1 << 28,
                                                  std::uint64_t attachment_budget = 1 << 28,
                                                  sqlite::Options options = {}) {
    auto s = sqlite::Sqlite::open(path, body_budget, attachment_budget, options);
    if (!s)
        return nullptr;
    return *s;
}

inline Bytes bytes(std::string_view s) {
    Bytes b;
    for (char c : s)
        b.push_back(static_cast<std::byte>(c));
    return b;
}

// One trimmed line per row of the sqlite3 tool's output.
inline std::string q(const std::filesystem::path& db, const std::string& sql) {
    return sqlite3_cli(db, sql);
}

} // namespace persist_test
