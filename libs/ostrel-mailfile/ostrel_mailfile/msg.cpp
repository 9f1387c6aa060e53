#include <ostrel_mailfile/msg.hpp>

namespace ostrel_mailfile::msg {

Read<std::size_t> open_msg(std::span<const std::byte>, ReadContext&, std::optional<std::size_t>,
                           std::uint64_t) {
    return std::unexpected(read_error::NotAMessage{});
}

} // namespace ostrel_mailfile::msg
