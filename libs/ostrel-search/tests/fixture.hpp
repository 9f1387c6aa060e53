#pragma once

// A temporary Xapian database and message records for the search tests.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_search/document.hpp>
#include <ostrel_search/schema.hpp>
#include <string>
#include <xapian.h>

namespace fixture {

inline ostrel_core::store::Message message(std::string id, std::string subject,
                                           std::int64_t date = 1'700'000'000) {
    ostrel_core::store::Message m;
    m.id = id;
    m.folder = "inbox";
    m.subject = std::move(subject);
    m.from = {"anna@example.org", "Anna Berg"};
    m.date = {date, 0};
    return m;
}

inline std::optional<ostrel_search::document::BodyText> body(std::string text) {
    return ostrel_search::document::BodyText{std::move(text), {}};
}

class TempDb {
public:
    TempDb() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-search-XXXXXX");
        dir_ = ::mkdtemp(tmpl.data());
        db_ = Xapian::WritableDatabase((dir_ / "db").string(), Xapian::DB_CREATE_OR_OVERWRITE);
    }
    ~TempDb() {
        db_.close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDb(const TempDb&) = delete;
    TempDb& operator=(const TempDb&) = delete;

    void add(const ostrel_core::store::Message& m,
             const std::optional<ostrel_search::document::BodyText>& body = std::nullopt) {
        db_.replace_document(ostrel_search::schema::id_term(m.id.view()),
                             ostrel_search::document::build_document(fields, m, body));
    }
    Xapian::WritableDatabase& db() {
        db_.commit();
        return db_;
    }

    // The database as a reader sees it, on a handle of its own.
    Xapian::Database reader() {
        db();
        return Xapian::Database((dir_ / "db").string());
    }

    ostrel_search::schema::Fields fields = ostrel_search::schema::build_schema().fields;

private:
    std::filesystem::path dir_;
    Xapian::WritableDatabase db_;
};

} // namespace fixture
