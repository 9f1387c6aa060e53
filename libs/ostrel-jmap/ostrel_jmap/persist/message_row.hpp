// Reading the message rows of a load (not part of the interface).
#pragma once

#include <mutex>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel_jmap::persist::sqlite {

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

// What reading a row gave: a record, a row checked but not made into one, or a row that does
// not decode.
enum class RowRead { Made, Checked, Bad };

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
    // `read` for a row of `folder`; a row of another folder is checked as `read` checks it and
    // appended to `packed` (Checked), leaving `out` untouched. `unpack` makes its record.
    RowRead read_in(std::string_view json, ostrel_core::store::Message& out,
                    std::string_view folder, std::string& packed);
    // Makes the record of one row that `read_in` packed into `out`, a fresh record.
    void unpack(std::string_view packed, ostrel_core::store::Message& out);

private:
    ostrel_core::SharedString folder_id(std::string_view folder);

    FolderIds* shared_ = nullptr;
    // Keys view the buffers of their ids.
    std::unordered_map<std::string_view, ostrel_core::SharedString> folders_;
};

} // namespace ostrel_jmap::persist::sqlite
