// Helpers shared by the mail cache's readers and writers (not part of the interface).
#pragma once

#include <optional>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/model/json.hpp>
#include <ostrel_jmap/persist/backend.hpp>
#include <ostrel_store/sqlite.hpp>
#include <ostrel_store/versioned.hpp>
#include <string>
#include <string_view>

namespace ostrel_jmap::persist::sqlite {

// A failure after the file was opened that is not transient: the content does not fit.
inline StoreError content_error(const ostrel_store::sqlite::Error& e) {
    return StoreError::from(ostrel_store::versioned::content_error(e));
}

// A text column: another type or invalid UTF-8 is a `Sqlite` error (damage).
inline Result<std::string> read_text(const ostrel_store::sqlite::Statement& st, int column) {
    auto t = ostrel_store::versioned::read_text(st, column);
    if (!t)
        return std::unexpected(StoreError::from(t.error()));
    return std::move(*t);
}

template <class T> std::optional<T> decode(std::string_view json) {
    return model::from_json_text<T>(json);
}
// Message rows, the bulk of a load, are read without a JSON tree: same answer, one pass.
template <> std::optional<ostrel_core::store::Message> decode(std::string_view json);

template <class T> std::string encode(const T& record) {
    return model::to_json_text(record);
}

} // namespace ostrel_jmap::persist::sqlite
