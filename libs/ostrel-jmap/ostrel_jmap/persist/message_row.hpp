// Reading the message rows of a load (not part of the interface).
#pragma once

#include <ostrel_core/store.hpp>
#include <string_view>
#include <unordered_map>

namespace ostrel_jmap::persist::sqlite {

// Reads the message rows of one load: each row gives what `decode<Message>` gives, and the rows
// of one folder share one buffer for its id (a cache holds few folders and many messages).
class MessageRows {
public:
    // Reads a row into `out`, a fresh record; false (and `out` partly filled) when the row does
    // not decode.
    bool read(std::string_view json, ostrel_core::store::Message& out);

private:
    // Keys view the buffers of their ids.
    std::unordered_map<std::string_view, ostrel_core::SharedString> folders_;
};

} // namespace ostrel_jmap::persist::sqlite
