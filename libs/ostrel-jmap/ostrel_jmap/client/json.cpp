#include "ostrel_jmap/client/json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <ostrel_core/text.hpp>
#include <system_error>
#include <unordered_map>

namespace ostrel_jmap::client::json {

namespace detail {

// One value of a parsed text, 16 bytes: a text may hold millions of values. The elements of an
// array and the members of an object lie side by side in the tree's node list, before the
// container that holds them.
struct Node {
    // Kind (bits 0-2), boolean value (bit 3), an object with a repeated key (bit 4), the key id
    // of an object member (bits 5-31).
    std::uint32_t head = 0;
    std::uint32_t begin = 0; // offset of its first character in the text
    // A number; a string: its offset in the pool (high half) and size; a container: the index
    // of its first child (high half) and its child count.
    std::uint64_t bits = 0;

    Kind kind() const { return static_cast<Kind>(head & 7u); }
    bool boolean() const { return (head & 8u) != 0; }
    bool repeats_a_key() const { return (head & 16u) != 0; }
    std::uint32_t key() const { return head >> 5; }
    std::uint32_t first() const { return static_cast<std::uint32_t>(bits >> 32); }
    std::uint32_t count() const { return static_cast<std::uint32_t>(bits); }
};
static_assert(sizeof(Node) == 16);

inline constexpr std::uint32_t max_keys = 1u << 27;

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};

struct Tree : std::enable_shared_from_this<Tree> {
    std::string_view text; // for the positions of failures; empty once released
    std::string pool;      // every string value, unescaped
    std::vector<Node> nodes;
    std::uint32_t root = 0;
    // The distinct keys by id; the views look into `key_ids`, whose keys do not move.
    std::vector<std::string_view> keys;
    std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>> key_ids;
    // Of each object with a repeated key, by its first child: its members as a parsed value
    // shows them, each key once at the place where it came first, with the value it had last.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> merged;
};

} // namespace detail

namespace {

using detail::Node;
using detail::Tree;

struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
};

std::string located(std::string message, Position at) {
    return fmt::format("{} at line {} column {}", message, at.line, at.column);
}

// The line and column of the character at `offset`.
Position position_of(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const auto last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    return {1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
            offset - line_start + 1};
}

std::string_view pooled(const Tree& tree, std::uint64_t bits) {
    return std::string_view(tree.pool).substr(bits >> 32, bits & 0xFFFFFFFFu);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the UTF-8 sequence a lead byte announces; 0 for a byte that cannot lead.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Upper bounds of what the tree of a text holds: its values (one, and one more for every comma
// and every opening bracket outside strings) and the bytes of its string values (an escape
// never unescapes to more bytes than it spells; keys are kept apart). The node list and the
// string pool are allocated once at these sizes. A text nested deeper than the parser allows
// fails there: it gets no allocation ahead.
struct Sizes {
    std::size_t values = 1;
    std::size_t string_bytes = 0;
};

Sizes sizes_at_most(std::string_view text) {
    Sizes sizes;
    std::size_t depth = 0;
    bool in_string = false;
    std::size_t string_start = 0;
    std::size_t last_string = 0; // the size of the string read last: a key when ':' follows
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
                last_string = i - string_start;
                sizes.string_bytes += last_string;
            }
        } else if (c == '"') {
            in_string = true;
            string_start = i + 1;
        } else if (c == ':') {
            sizes.string_bytes -= std::min(last_string, sizes.string_bytes);
            last_string = 0;
        } else if (c == ',') {
            ++sizes.values;
        } else if (c == '[' || c == '{') {
            ++sizes.values;
            if (++depth > max_depth)
                return {};
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return sizes;
}

class Parser {
public:
    explicit Parser(Tree& tree) : text_(tree.text), pool_(tree.pool), tree_(tree) {}

    bool parse_document() {
        const Sizes sizes = sizes_at_most(text_);
        tree_.nodes.reserve(sizes.values);
        pool_.reserve(sizes.string_bytes);
        Node root;
        if (!parse_value(root))
            return false;
        skip_white_space();
        if (pos_ < text_.size())
            return fail("trailing characters", here());
        tree_.root = static_cast<std::uint32_t>(tree_.nodes.size());
        tree_.nodes.push_back(root);
        return true;
    }

    DecodeError take_error() { return std::move(error_); }

private:
    // The character about to be read, and the last one read (where an early end is reported).
    Position here() const { return {line_, pos_ - line_start_ + 1}; }
    Position last() const { return {line_, pos_ - line_start_}; }

    bool fail(std::string message, Position at) {
        error_.message = located(std::move(message), at);
        return false;
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_white_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                ++pos_;
                ++line_;
                line_start_ = pos_;
            } else {
                break;
            }
        }
    }

    static void set_kind(Node& out, Kind kind) {
        out.head = (out.head & ~7u) | static_cast<std::uint32_t>(kind);
    }

    // Reads a value into `out`, keeping the key id a member already has there.
    bool parse_value(Node& out) {
        skip_white_space();
        if (at_end())
            return fail("EOF while parsing a value", last());
        out.begin = static_cast<std::uint32_t>(pos_);
        switch (peek()) {
        case 'n':
            set_kind(out, Kind::Null);
            return parse_literal("null");
        case 't':
            set_kind(out, Kind::Boolean);
            out.head |= 8u;
            return parse_literal("true");
        case 'f':
            set_kind(out, Kind::Boolean);
            return parse_literal("false");
        case '"': {
            set_kind(out, Kind::String);
            const std::size_t start = pool_.size();
            const bool ok = parse_string(pool_);
            out.bits = (std::uint64_t{start} << 32) | (pool_.size() - start);
            return ok;
        }
        case '[':
            return parse_array(out);
        case '{':
            return parse_object(out);
        default:
            if (peek() == '-' || is_digit(peek()))
                return parse_number(out);
            return fail("expected value", here());
        }
    }

    // Moves the children read since `mark` from the stack into the node list, side by side,
    // and points `out` at them. Each node is moved once, so building stays linear.
    void place_children(Node& out, std::size_t mark) {
        const auto first = static_cast<std::uint32_t>(tree_.nodes.size());
        const auto count = static_cast<std::uint32_t>(stack_.size() - mark);
        tree_.nodes.insert(tree_.nodes.end(), stack_.begin() + static_cast<std::ptrdiff_t>(mark),
                           stack_.end());
        stack_.resize(mark);
        out.bits = (std::uint64_t{first} << 32) | count;
    }

    // Marks an object whose members repeat a key and keeps its members as a parsed value shows
    // them. Linear in the member count: keys are stamped with the object's serial number.
    void note_repeated_keys(Node& object) {
        const std::uint32_t first = object.first();
        const std::uint32_t count = object.count();
        seen_.resize(tree_.keys.size(), 0);
        place_.resize(tree_.keys.size(), 0);
        const std::uint32_t serial = ++serial_;
        bool repeated = false;
        for (std::uint32_t i = 0; i < count && !repeated; ++i) {
            const std::uint32_t key = tree_.nodes[first + i].key();
            repeated = seen_[key] == serial;
            seen_[key] = serial;
        }
        if (!repeated)
            return;
        object.head |= 16u;
        const std::uint32_t again = ++serial_;
        std::vector<std::uint32_t> members;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t key = tree_.nodes[first + i].key();
            if (seen_[key] != again) {
                seen_[key] = again;
                place_[key] = static_cast<std::uint32_t>(members.size());
                members.push_back(first + i);
            } else {
                members[place_[key]] = first + i;
            }
        }
        tree_.merged.emplace(first, std::move(members));
    }

    // The id of the key just read into `key_`.
    std::optional<std::uint32_t> intern_key() {
        if (const auto found = tree_.key_ids.find(std::string_view(key_));
            found != tree_.key_ids.end())
            return found->second;
        if (tree_.keys.size() >= detail::max_keys)
            return std::nullopt;
        const auto id = static_cast<std::uint32_t>(tree_.keys.size());
        const auto [at, added] = tree_.key_ids.emplace(key_, id);
        tree_.keys.push_back(at->first);
        return id;
    }

    bool parse_literal(std::string_view word) {
        for (char expected : word) {
            if (at_end())
                return fail("EOF while parsing a value", last());
            if (peek() != expected)
                return fail("expected ident", here());
            ++pos_;
        }
        return true;
    }

    bool enter(Position at) {
        if (++depth_ > max_depth)
            return fail("recursion limit exceeded", at);
        return true;
    }

    bool parse_array(Node& out) {
        set_kind(out, Kind::Array);
        if (!enter(here()))
            return false;
        ++pos_;
        skip_white_space();
        const std::size_t mark = stack_.size();
        if (!at_end() && peek() == ']') {
            ++pos_;
            --depth_;
            place_children(out, mark);
            return true;
        }
        while (true) {
            Node element;
            if (!parse_value(element))
                return false;
            stack_.push_back(element);
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing a list", last());
            if (peek() == ']') {
                ++pos_;
                --depth_;
                place_children(out, mark);
                return true;
            }
            if (peek() != ',')
                return fail("expected `,` or `]`", here());
            ++pos_;
            skip_white_space();
            if (!at_end() && peek() == ']')
                return fail("trailing comma", here());
        }
    }

    bool parse_object(Node& out) {
        set_kind(out, Kind::Object);
        if (!enter(here()))
            return false;
        ++pos_;
        skip_white_space();
        const std::size_t mark = stack_.size();
        if (!at_end() && peek() == '}') {
            ++pos_;
            --depth_;
            place_children(out, mark);
            return true;
        }
        while (true) {
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object", last());
            if (peek() != '"')
                return fail("key must be a string", here());
            const Position key_at = here();
            key_.clear();
            if (!parse_string(key_))
                return false;
            const auto key = intern_key();
            if (!key)
                return fail("too many distinct keys", key_at);
            Node member;
            member.head = *key << 5;
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object", last());
            if (peek() != ':')
                return fail("expected `:`", here());
            ++pos_;
            if (!parse_value(member))
                return false;
            stack_.push_back(member);
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object", last());
            if (peek() == '}') {
                ++pos_;
                --depth_;
                place_children(out, mark);
                note_repeated_keys(out);
                return true;
            }
            if (peek() != ',')
                return fail("expected `,` or `}`", here());
            ++pos_;
            skip_white_space();
            if (!at_end() && peek() == '}')
                return fail("trailing comma", here());
        }
    }

    bool read_hex4(std::uint32_t& unit) {
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end())
                return fail("EOF while parsing a string", last());
            const int digit = hex_value(peek());
            if (digit < 0)
                return fail("invalid escape", here());
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
            ++pos_;
        }
        return true;
    }

    bool parse_escape(std::string& out) {
        if (at_end())
            return fail("EOF while parsing a string", last());
        const char c = peek();
        ++pos_;
        switch (c) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            --pos_;
            return fail("invalid escape", here());
        }
        std::uint32_t unit = 0;
        if (!read_hex4(unit))
            return false;
        char32_t code = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail("lone leading surrogate in hex escape", last());
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u")
                return fail("unexpected end of hex escape", here());
            pos_ += 2;
            std::uint32_t low = 0;
            if (!read_hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("lone leading surrogate in hex escape", last());
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        ostrel_core::text::append_utf8(out, code);
        return true;
    }

    bool parse_string(std::string& out) {
        ++pos_;
        while (true) {
            if (at_end())
                return fail("EOF while parsing a string", last());
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!parse_escape(out))
                    return false;
            } else if (c < 0x20) {
                return fail("control character (\\u0000-\\u001F) found while parsing a string",
                            here());
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
            } else {
                const std::size_t length = utf8_length(c);
                if (length == 0 || pos_ + length > text_.size() ||
                    !ostrel_core::text::is_valid_utf8(text_.substr(pos_, length)))
                    return fail("invalid unicode code point", here());
                out.append(text_.substr(pos_, length));
                pos_ += length;
            }
        }
    }

    bool read_digits() {
        if (at_end())
            return fail("EOF while parsing a value", last());
        if (!is_digit(peek()))
            return fail("invalid number", here());
        while (!at_end() && is_digit(peek()))
            ++pos_;
        return true;
    }

    bool parse_number(Node& out) {
        const std::size_t start = pos_;
        const Position begin = here();
        const bool negative = peek() == '-';
        if (negative)
            ++pos_;
        if (at_end())
            return fail("EOF while parsing a value", last());
        if (peek() == '0') {
            ++pos_;
            if (!at_end() && is_digit(peek()))
                return fail("invalid number", here());
        } else if (!read_digits()) {
            return false;
        }
        bool integral = true;
        if (!at_end() && peek() == '.') {
            integral = false;
            ++pos_;
            if (!read_digits())
                return false;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-'))
                ++pos_;
            if (!read_digits())
                return false;
        }
        const std::string_view token = text_.substr(start, pos_ - start);
        const char* first = token.data();
        const char* last_char = token.data() + token.size();
        if (integral) {
            if (!negative) {
                std::uint64_t value = 0;
                if (std::from_chars(first, last_char, value).ec == std::errc{}) {
                    set_kind(out, Kind::Unsigned);
                    out.bits = value;
                    return true;
                }
            } else {
                std::int64_t value = 0;
                if (std::from_chars(first, last_char, value).ec == std::errc{}) {
                    set_kind(out, value == 0 ? Kind::Unsigned : Kind::Signed);
                    out.bits = std::bit_cast<std::uint64_t>(value);
                    return true;
                }
            }
        }
        // Fractions, exponents and integers beyond 64 bits are floating-point numbers.
        double value = 0;
        const auto result = std::from_chars(first, last_char, value);
        if (result.ec == std::errc::result_out_of_range) {
            if (overflows(token))
                return fail("number out of range", begin);
            value = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc{}) {
            return fail("invalid number", begin);
        }
        set_kind(out, Kind::Float);
        out.bits = std::bit_cast<std::uint64_t>(value);
        return true;
    }

    // Whether an out-of-range number is too large (rather than too small) for a double.
    static bool overflows(std::string_view token) {
        long long exponent = 0;
        const auto e = token.find_first_of("eE");
        if (e != std::string_view::npos) {
            std::string_view digits = token.substr(e + 1);
            bool minus = false;
            if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
                minus = digits[0] == '-';
                digits.remove_prefix(1);
            }
            for (char c : digits) {
                exponent = exponent * 10 + (c - '0');
                if (exponent > 100000)
                    break;
            }
            if (minus)
                exponent = -exponent;
        }
        const std::string_view mantissa = token.substr(0, e);
        long long magnitude = 0;
        bool seen_nonzero = false;
        bool after_point = false;
        for (char c : mantissa) {
            if (c == '.') {
                after_point = true;
            } else if (is_digit(c)) {
                if (!after_point && (seen_nonzero || c != '0'))
                    ++magnitude;
                else if (after_point && !seen_nonzero && c == '0')
                    --magnitude;
                if (c != '0')
                    seen_nonzero = true;
            }
        }
        return magnitude + exponent > 0;
    }

    std::string_view text_;
    std::string& pool_;
    Tree& tree_;
    std::vector<Node> stack_;          // children of the open containers
    std::string key_;                  // the key being read
    std::vector<std::uint32_t> seen_;  // per key id: the serial of the object that last had it
    std::vector<std::uint32_t> place_; // per key id: its place among an object's merged members
    std::uint32_t serial_ = 0;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    std::size_t depth_ = 0;
    DecodeError error_;
};

// The members of an object as a parsed value shows them (a repeated key once, at its first
// place, with its last value), or the elements of an array: calls `each` with every index.
template <class F> void for_children(const Tree& tree, const Node& node, F&& each) {
    if (node.repeats_a_key()) {
        for (const std::uint32_t at : tree.merged.at(node.first()))
            each(at);
        return;
    }
    for (std::uint32_t i = 0; i < node.count(); ++i)
        each(node.first() + i);
}

Value to_value(const Tree& tree, const Node& node) {
    switch (node.kind()) {
    case Kind::Null:
        return Value(nullptr);
    case Kind::Boolean:
        return Value(node.boolean());
    case Kind::Unsigned:
        return Value(node.bits);
    case Kind::Signed:
        return Value(std::bit_cast<std::int64_t>(node.bits));
    case Kind::Float:
        return Value(std::bit_cast<double>(node.bits));
    case Kind::String:
        return Value(std::string(pooled(tree, node.bits)));
    case Kind::Array: {
        Value array = Value::array();
        auto& elements = array.get_ref<Value::array_t&>();
        elements.reserve(node.count());
        for_children(tree, node,
                     [&](std::uint32_t at) { elements.push_back(to_value(tree, tree.nodes[at])); });
        return array;
    }
    case Kind::Object: {
        Value object = Value::object();
        auto& members =
            static_cast<Value::object_t::Container&>(object.get_ref<Value::object_t&>());
        members.reserve(node.count());
        for_children(tree, node, [&](std::uint32_t at) {
            const Node& member = tree.nodes[at];
            members.emplace_back(std::string(tree.keys[member.key()]), to_value(tree, member));
        });
        return object;
    }
    }
    return Value(nullptr);
}

// ---- positions, worked out again for a failure ----

// The offset of the last character of the value that begins at `begin` in a text that parsed.
std::size_t end_of_value(std::string_view text, std::size_t begin) {
    const char first = text[begin];
    if (first == '"') {
        for (std::size_t i = begin + 1; i < text.size(); ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return i;
        }
        return text.size() - 1;
    }
    if (first == '[' || first == '{') {
        std::size_t depth = 0;
        bool in_string = false;
        for (std::size_t i = begin; i < text.size(); ++i) {
            const char c = text[i];
            if (in_string) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                return i;
            }
        }
        return text.size() - 1;
    }
    std::size_t i = begin;
    while (i + 1 < text.size()) {
        const char c = text[i + 1];
        if (c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            break;
        ++i;
    }
    return i;
}

// The offset of the opening quote of the key of the member whose value begins at `begin`:
// back over white space, the colon and white space to the key's closing quote, then back to
// the first quote that no backslash escapes.
std::size_t key_of_value(std::string_view text, std::size_t begin) {
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = begin;
    while (i > 0 && white(text[i - 1]))
        --i;
    if (i > 0 && text[i - 1] == ':')
        --i;
    while (i > 0 && white(text[i - 1]))
        --i;
    if (i == 0)
        return 0;
    std::size_t close = i - 1; // the closing quote
    for (std::size_t j = close; j > 0; --j) {
        if (text[j - 1] != '"')
            continue;
        std::size_t backslashes = 0;
        while (j - 1 >= backslashes + 1 && text[j - 2 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return j - 1;
    }
    return 0;
}

// Shortest round-trip digits, laid out without exponent for moderate magnitudes and always
// with a decimal point ("7.0", "0.001", "1e300").
std::string format_float(double value) {
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    const int length = static_cast<int>(digits.size());
    const int k = exponent - length + 1; // value = digits * 10^k
    const int kk = length + k;
    std::string out = sign;
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        out += 'e';
        out += std::to_string(kk - 1);
    } else {
        out += digits.substr(0, 1);
        out += '.';
        out += digits.substr(1);
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                out += fmt::format("\\u{{{:x}}}", byte);
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

const Value::object_t& object_of(const Value& value) {
    return value.get_ref<const Value::object_t&>();
}

} // namespace

// ---- Input ---------------------------------------------------------------------------------

Kind Input::kind() const {
    if (node_)
        return node_->kind();
    switch (value_->type()) {
    case Value::value_t::boolean:
        return Kind::Boolean;
    case Value::value_t::number_integer:
        return value_->get<std::int64_t>() < 0 ? Kind::Signed : Kind::Unsigned;
    case Value::value_t::number_unsigned:
        return Kind::Unsigned;
    case Value::value_t::number_float:
        return Kind::Float;
    case Value::value_t::string:
        return Kind::String;
    case Value::value_t::array:
        return Kind::Array;
    case Value::value_t::object:
        return Kind::Object;
    default:
        return Kind::Null;
    }
}

bool Input::boolean() const {
    return node_ ? node_->boolean() : value_->get<bool>();
}

std::uint64_t Input::unsigned_integer() const {
    return node_ ? node_->bits : value_->get<std::uint64_t>();
}

std::int64_t Input::signed_integer() const {
    return node_ ? std::bit_cast<std::int64_t>(node_->bits) : value_->get<std::int64_t>();
}

double Input::floating() const {
    return node_ ? std::bit_cast<double>(node_->bits) : value_->get<double>();
}

std::string_view Input::string() const {
    return node_ ? pooled(*tree_, node_->bits) : value_->get_ref<const std::string&>();
}

std::size_t Input::size() const {
    if (node_) {
        if (node_->kind() != Kind::Array && node_->kind() != Kind::Object)
            return 0;
        if (mode_ == Mode::Parsed && node_->repeats_a_key())
            return tree_->merged.at(node_->first()).size();
        return node_->count();
    }
    return value_->is_array() || value_->is_object() ? value_->size() : 0;
}

const Node& Input::child(std::size_t i) const {
    if (mode_ == Mode::Parsed && node_->repeats_a_key())
        return tree_->nodes[tree_->merged.at(node_->first())[i]];
    return tree_->nodes[node_->first() + i];
}

Input Input::element(std::size_t i) const {
    return node_ ? Input(*tree_, child(i), mode_) : Input((*value_)[i]);
}

std::string_view Input::key(std::size_t i) const {
    if (node_)
        return tree_->keys[child(i).key()];
    return (object_of(*value_).begin() + static_cast<std::ptrdiff_t>(i))->first;
}

Input Input::member(std::size_t i) const {
    return node_ ? Input(*tree_, child(i), mode_)
                 : Input((object_of(*value_).begin() + static_cast<std::ptrdiff_t>(i))->second);
}

Value Input::to_value() const {
    return node_ ? json::to_value(*tree_, *node_) : *value_;
}

Parsed Input::keep() const {
    return Parsed(tree_->shared_from_this(), node_);
}

DecodeError Input::located(std::string message, std::size_t offset) const {
    if (!positions())
        return {std::move(message)};
    return {json::located(std::move(message), position_of(tree_->text, offset))};
}

DecodeError Input::error_here(std::string message) const {
    return located(std::move(message), node_ ? node_->begin : 0);
}

DecodeError Input::error_at_end(std::string message) const {
    return located(std::move(message), positions() ? end_of_value(tree_->text, node_->begin) : 0);
}

DecodeError Input::error_at_key(std::size_t i, std::string message) const {
    return located(std::move(message), positions() ? key_of_value(tree_->text, child(i).begin) : 0);
}

std::string Input::unexpected() const {
    switch (kind()) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
        return fmt::format("integer `{}`", unsigned_integer());
    case Kind::Signed:
        return fmt::format("integer `{}`", signed_integer());
    case Kind::Float:
        return fmt::format("floating point `{}`", format_float(floating()));
    case Kind::String:
        return "string " + debug_quoted(string());
    case Kind::Array:
        return "sequence";
    case Kind::Object:
        return "map";
    }
    return "null";
}

DecodeError Input::invalid_type(std::string_view expected) const {
    return error_here(fmt::format("invalid type: {}, expected {}", unexpected(), expected));
}

// ---- Document ------------------------------------------------------------------------------

Document::Document() : tree_(std::make_shared<Tree>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Decoded<Document> Document::parse(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(DecodeError{"document too large"});
    Document document;
    document.tree_->text = text;
    Parser parser(*document.tree_);
    if (!parser.parse_document())
        return std::unexpected(parser.take_error());
    return document;
}

Input Document::root() const {
    return Input(*tree_, tree_->nodes[tree_->root]);
}

Input Document::envelope() const {
    return Input(*tree_, tree_->nodes[tree_->root], Input::Mode::Envelope);
}

void Document::release_text() {
    tree_->text = {};
}

Decoded<Value> parse(std::string_view text) {
    auto document = Document::parse(text);
    if (!document)
        return std::unexpected(std::move(document.error()));
    return document->root().to_value();
}

// ---- readers -------------------------------------------------------------------------------

std::string length_error(std::size_t found, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", found, expected);
}

Decoded<std::string> Reader<std::string>::read(const Input& in) {
    if (in.kind() != Kind::String)
        return std::unexpected(in.invalid_type("a string"));
    return std::string(in.string());
}

Decoded<bool> Reader<bool>::read(const Input& in) {
    if (in.kind() != Kind::Boolean)
        return std::unexpected(in.invalid_type("a boolean"));
    return in.boolean();
}

Decoded<std::uint64_t> Reader<std::uint64_t>::read(const Input& in) {
    if (in.kind() == Kind::Unsigned)
        return in.unsigned_integer();
    if (in.kind() == Kind::Signed)
        return std::unexpected(in.error_here(
            fmt::format("invalid value: integer `{}`, expected u64", in.signed_integer())));
    return std::unexpected(in.invalid_type("u64"));
}

Decoded<std::uint32_t> Reader<std::uint32_t>::read(const Input& in) {
    if (in.kind() == Kind::Unsigned) {
        const auto value = in.unsigned_integer();
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(
                in.error_here(fmt::format("invalid value: integer `{}`, expected u32", value)));
        return static_cast<std::uint32_t>(value);
    }
    if (in.kind() == Kind::Signed)
        return std::unexpected(in.error_here(
            fmt::format("invalid value: integer `{}`, expected u32", in.signed_integer())));
    return std::unexpected(in.invalid_type("u32"));
}

} // namespace ostrel_jmap::client::json
