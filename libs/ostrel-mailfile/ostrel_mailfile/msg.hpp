#pragma once

// The Outlook .msg reader (Compound File Binary).

#include <cstdint>
#include <optional>
#include <ostrel_mailfile/lib.hpp>
#include <span>

namespace ostrel_mailfile::msg {

// The index of the file's root message record. Until the Outlook reader exists, compound files
// are not read: `NotAMessage`.
Read<std::size_t> open_msg(std::span<const std::byte> bytes, ReadContext& context,
                           std::optional<std::size_t> parent, std::uint64_t depth);

} // namespace ostrel_mailfile::msg
