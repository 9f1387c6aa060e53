#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostrel_core/sender_risk/punycode.hpp>
#include <ostrel_core/text.hpp>
#include <utility>
#include <vector>

namespace ostrel_core::sender_risk::punycode {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / num_points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) {
        return kTMin;
    }
    if (k >= bias + kTMax) {
        return kTMax;
    }
    return k - bias;
}

std::optional<std::uint32_t> digit_value(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0') + 26;
    }
    return std::nullopt;
}

char digit_char(std::uint32_t d) {
    return d < 26 ? static_cast<char>('a' + d) : static_cast<char>('0' + (d - 26));
}

// Marked positions of a sequence, counted in ranges and found by rank (a Fenwick tree).
class PositionCounts {
public:
    // All positions unmarked, or all marked.
    PositionCounts(std::uint32_t size, bool marked) : tree_(static_cast<std::size_t>(size) + 1, 0) {
        if (marked) {
            for (std::size_t i = 1; i < tree_.size(); ++i) {
                tree_[i] += 1;
                if (const std::size_t up = i + (i & (~i + 1)); up < tree_.size()) {
                    tree_[up] += tree_[i];
                }
            }
        }
    }

    void mark(std::uint32_t position) { change(position, 1); }
    void unmark(std::uint32_t position) { change(position, ~std::uint32_t{0}); }

    // Marked positions in [from, to).
    std::uint32_t between(std::uint32_t from, std::uint32_t to) const {
        return to > from ? before(to) - before(from) : 0;
    }

    // The position of the marked position with `rank` marked ones before it; it must exist.
    std::uint32_t nth(std::uint32_t rank) const {
        std::size_t at = 0;
        std::size_t step = 1;
        while (step * 2 < tree_.size()) {
            step *= 2;
        }
        for (; step > 0; step /= 2) {
            if (at + step < tree_.size() && tree_[at + step] <= rank) {
                at += step;
                rank -= tree_[at];
            }
        }
        return static_cast<std::uint32_t>(at);
    }

private:
    // Unsigned wrap-around turns the addition of ~0 into a subtraction of one.
    void change(std::uint32_t position, std::uint32_t delta) {
        for (std::size_t i = static_cast<std::size_t>(position) + 1; i < tree_.size();
             i += i & (~i + 1)) {
            tree_[i] += delta;
        }
    }

    std::uint32_t before(std::uint32_t end) const {
        std::uint32_t sum = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i];
        }
        return sum;
    }

    std::vector<std::uint32_t> tree_;
};

} // namespace

std::optional<std::string> decode(std::string_view input) {
    std::u32string basic;
    std::string_view deltas = input;
    if (const auto dash = input.rfind('-'); dash != std::string_view::npos) {
        for (char c : input.substr(0, dash)) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return std::nullopt;
            }
            basic.push_back(static_cast<unsigned char>(c));
        }
        deltas = input.substr(dash + 1);
    }

    // Each decoded code point with the index it is inserted at.
    std::vector<std::pair<char32_t, std::uint32_t>> inserted;
    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    std::size_t pos = 0;
    while (pos < deltas.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (pos >= deltas.size()) {
                return std::nullopt;
            }
            const auto digit = digit_value(deltas[pos++]);
            if (!digit) {
                return std::nullopt;
            }
            if (*digit > (kMax - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > kMax / (kBase - t)) {
                return std::nullopt;
            }
            w *= kBase - t;
            if (k > kMax - kBase) {
                return std::nullopt;
            }
        }
        if (basic.size() + inserted.size() >= kMax) {
            return std::nullopt;
        }
        const auto len = static_cast<std::uint32_t>(basic.size() + inserted.size()) + 1;
        bias = adapt(i - old_i, len, old_i == 0);
        if (i / len > kMax - n) {
            return std::nullopt;
        }
        n += i / len;
        i %= len;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) {
            return std::nullopt;
        }
        inserted.emplace_back(static_cast<char32_t>(n), i);
        ++i;
    }

    // Inserting into the middle of the text one by one costs the square of a long label's
    // length. Placed from the last insertion back, each code point takes the free slot of its
    // index among those the later ones left; the basic code points fill the rest in order.
    const auto size = static_cast<std::uint32_t>(basic.size() + inserted.size());
    std::u32string output(size, U'\0');
    std::vector<bool> taken(size, false);
    PositionCounts free_slots(size, true);
    for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) {
        const std::uint32_t slot = free_slots.nth(it->second);
        output[slot] = it->first;
        taken[slot] = true;
        free_slots.unmark(slot);
    }
    std::size_t next_basic = 0;
    for (std::uint32_t slot = 0; slot < size; ++slot) {
        if (!taken[slot]) {
            output[slot] = basic[next_basic++];
        }
    }
    return ::ostrel_core::text::encode_utf8(output);
}

std::optional<std::string> encode(std::string_view label) {
    const auto decoded = ::ostrel_core::text::decode_utf8(label);
    if (!decoded || decoded->size() >= kMax) {
        return std::nullopt;
    }
    const std::u32string& input = *decoded;
    const auto total = static_cast<std::uint32_t>(input.size());

    std::string output;
    std::uint32_t basic = 0;
    // The non-basic code points with their positions, in the order the encoder takes them.
    std::vector<std::pair<char32_t, std::uint32_t>> pending;
    PositionCounts handled(total, false);
    for (std::uint32_t p = 0; p < total; ++p) {
        if (input[p] < 0x80) {
            output.push_back(static_cast<char>(input[p]));
            handled.mark(p);
            ++basic;
        } else {
            pending.emplace_back(input[p], p);
        }
    }
    if (basic > 0) {
        output.push_back('-');
    }
    std::sort(pending.begin(), pending.end());

    // RFC 3492 sweeps the whole input once per distinct code point; counting the handled code
    // points between two occurrences instead gives the same deltas without the square of a long
    // label's length.
    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    std::uint32_t h = basic;
    auto add_to_delta = [&](std::uint32_t count) {
        if (count > kMax - delta) {
            return false;
        }
        delta += count;
        return true;
    };
    for (std::size_t group = 0; group < pending.size();) {
        const std::uint32_t m = pending[group].first;
        if (m - n > (kMax - delta) / (h + 1)) {
            return std::nullopt;
        }
        delta += (m - n) * (h + 1);
        n = m;
        std::size_t group_end = group;
        std::uint32_t from = 0;
        for (; group_end < pending.size() && pending[group_end].first == m; ++group_end) {
            const std::uint32_t at = pending[group_end].second;
            if (!add_to_delta(handled.between(from, at))) {
                return std::nullopt;
            }
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) {
                    break;
                }
                output.push_back(digit_char(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            output.push_back(digit_char(q));
            bias = adapt(delta, h + 1, h == basic);
            delta = 0;
            ++h;
            from = at + 1;
        }
        if (!add_to_delta(handled.between(from, total))) {
            return std::nullopt;
        }
        for (std::size_t j = group; j < group_end; ++j) {
            handled.mark(pending[j].second);
        }
        if (delta == kMax || n == kMax) {
            return std::nullopt;
        }
        ++delta;
        ++n;
        group = group_end;
    }
    return output;
}

} // namespace ostrel_core::sender_risk::punycode
