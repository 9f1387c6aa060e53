/*
 * Shared helpers for the reader and writer tests: they load fixtures, convert between strings and
 * byte containers, and look up attachment data.
 */
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostrel_mailfile/lib.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mailfile::testing {

// The stream state is not checked, so a file that cannot be opened gives an empty string.
inline std::string read_fixture(const std::string& relative) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A view without a copy: the text must outlive the span.
inline std::span<const std::byte> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

inline std::string as_string(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A null pointer reads as an empty string.
inline std::string as_string(const SharedBytes& bytes) {
    return bytes ? as_string(*bytes) : std::string();
}

inline Read<ParsedFile> read_text(std::string_view text, const ReadLimits& limits = {}) {
    return read_message_file(as_bytes(text), limits);
}

// The bytes stored for an attachment id of a record, or none.
inline std::optional<std::string> data_of(const FileRecord& record, std::string_view id) {
    // The first match wins. An id stored with null bytes gives an empty string, not "none".
    for (const auto& [key, bytes] : record.attachment_data) {
        if (key == id) {
            return as_string(bytes);
        }
    }
    return std::nullopt;
}

} // namespace ostrel_mailfile::testing
