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

    // Not noexcept on purpose: the standard tables then keep each key's hash beside it, so a
    // look-up compares hashes before texts and never hashes the keys it walks past again.
    std::size_t operator()(std::string_view text) const;
    std::size_t operator()(const ostrel_core::SharedString& text) const {
        return (*this)(text.view());
    }
    // (message id, attachment id) keys.
    std::size_t
    operator()(const std::pair<ostrel_core::SharedString, std::string>& key) const;

private:
    std::uint64_t k0_ = 0;
    std::uint64_t k1_ = 0;
};

} // namespace ostrel_jmap::sync
