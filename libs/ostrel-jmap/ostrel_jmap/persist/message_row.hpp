// Reading the message rows of a load (not part of the interface).
#pragma once

#include <mutex>
#include <optional>
#include <ostrel_core/store.hpp>
#include <string_view>
#include <unordered_map>

namespace ostrel_jmap::persist::sqlite {

// A row in the very form the writer gives it, read in one pass without a parser's document;
// nothing for a text in any other form, which `decode<Message>` then reads through the document
// (and for a row that does not read). Rows the writer wrote take this way unless a text holds a
// control character that it escapes by code point.
std::optional<ostrel_core::store::Message> decode_written(std::string_view json);

// The folder ids of one load, for readers on several threads: every row of a folder gets the
// same buffer whichever thread read it.
class FolderIds {
public:
    ostrel_core::SharedString get(std::string_view folder);

private:
    std::mutex mutex_;
    // Keys view the buffers of their ids.
    std::unordered_map<std::string_view, ostrel_core::SharedString> ids_;
};

// Reads the message rows of one load: each row gives what `decode<Message>` gives, and the rows
// of one folder share one buffer for its id (a cache holds few folders and many messages).
class MessageRows {
public:
    MessageRows() = default;
    // Folder ids come from `shared`, which must outlive the reader.
    explicit MessageRows(FolderIds& shared) : shared_(&shared) {}

    // Reads a row into `out`, a fresh record; false (and `out` partly filled) when the row does
    // not decode.
    bool read(std::string_view json, ostrel_core::store::Message& out);

private:
    FolderIds* shared_ = nullptr;
    // Keys view the buffers of their ids.
    std::unordered_map<std::string_view, ostrel_core::SharedString> folders_;
};

} // namespace ostrel_jmap::persist::sqlite
