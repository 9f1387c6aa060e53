#pragma once

// Hashing of the engine's tables: every table hashes its keys with SipHash under a key drawn
// from the system's random source when the table is made, so ids chosen by a server cannot be
// picked to collide.

#include <cstddef>
#include <cstdint>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_jmap::sync {

class SeededHash {
public:
    using is_transparent = void;

    // Draws a fresh key; each table constructed with its own hasher has its own seed.
    SeededHash();

    std::size_t operator()(std::string_view text) const noexcept;
    std::size_t operator()(const ostrel_core::SharedString& text) const noexcept {
        return (*this)(text.view());
    }
    // (message id, attachment id) keys.
    std::size_t
    operator()(const std::pair<ostrel_core::SharedString, std::string>& key) const noexcept;

private:
    std::uint64_t k0_ = 0;
    std::uint64_t k1_ = 0;
};

} // namespace ostrel_jmap::sync
