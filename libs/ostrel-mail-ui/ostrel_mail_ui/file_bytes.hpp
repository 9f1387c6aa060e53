#pragma once

// Bytes handed from the source (or the HTML view) to a file write without a copy: the owner
// keeps the buffer alive, the span reads it.

#include <cstddef>
#include <memory>
#include <ostrel_core/store/source.hpp>
#include <span>
#include <string>
#include <string_view>

namespace ostrel_mail_ui {

struct FileBytes {
    std::shared_ptr<const void> owner;
    std::span<const std::byte> data;

    static FileBytes of(ostrel_core::store::SharedBytes bytes) {
        FileBytes out;
        if (bytes)
            out.data = {bytes->data(), bytes->size()};
        out.owner = std::move(bytes);
        return out;
    }
    static FileBytes of(std::shared_ptr<const std::string> bytes) {
        FileBytes out;
        if (bytes)
            out.data = std::as_bytes(std::span<const char>(bytes->data(), bytes->size()));
        out.owner = std::move(bytes);
        return out;
    }

    std::string_view view() const {
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }
    std::span<const std::uint8_t> octets() const {
        return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    }
};

} // namespace ostrel_mail_ui
