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

// Kept small: a text may hold millions of values. Offsets count bytes of the text; strings and
// keys are stored in the tree's pool.
struct Node {
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint32_t begin = 0;      // first character
    std::uint32_t end = 0;        // last character
    std::uint32_t key_at = 0;     // of an object member: the key's opening quote
    std::uint32_t key_offset = 0; // of an object member: its key in the pool
    std::uint32_t key_size = 0;
    std::uint64_t bits = 0;     // the number, or a string's offset (high half) and size in the pool
    std::vector<Node> children; // elements of an array, members of an object in text order
};

struct Tree {
    std::string_view text;
    std::string pool;
    Node root;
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

class Parser {
public:
    explicit Parser(Tree& tree) : text_(tree.text), pool_(tree.pool) {}

    bool parse_document(Node& root) {
        if (!parse_value(root))
            return false;
        skip_white_space();
        if (pos_ < text_.size())
            return fail("trailing characters", here());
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

    bool parse_value(Node& out) {
        skip_white_space();
        if (at_end())
            return fail("EOF while parsing a value", last());
        out.begin = static_cast<std::uint32_t>(pos_);
        bool ok = false;
        switch (peek()) {
        case 'n':
            out.kind = Kind::Null;
            ok = parse_literal("null");
            break;
        case 't':
            out.kind = Kind::Boolean;
            out.boolean = true;
            ok = parse_literal("true");
            break;
        case 'f':
            out.kind = Kind::Boolean;
            ok = parse_literal("false");
            break;
        case '"': {
            out.kind = Kind::String;
            const std::size_t start = pool_.size();
            ok = parse_string(pool_);
            out.bits = (std::uint64_t{start} << 32) | (pool_.size() - start);
            break;
        }
        case '[':
            ok = parse_array(out);
            break;
        case '{':
            ok = parse_object(out);
            break;
        default:
            if (peek() == '-' || is_digit(peek()))
                ok = parse_number(out);
            else
                return fail("expected value", here());
        }
        out.end = static_cast<std::uint32_t>(pos_ - 1);
        return ok;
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
        out.kind = Kind::Array;
        if (!enter(here()))
            return false;
        ++pos_;
        skip_white_space();
        if (!at_end() && peek() == ']') {
            ++pos_;
            --depth_;
            return true;
        }
        while (true) {
            out.children.emplace_back();
            if (!parse_value(out.children.back()))
                return false;
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing a list", last());
            if (peek() == ']') {
                ++pos_;
                --depth_;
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
        out.kind = Kind::Object;
        if (!enter(here()))
            return false;
        ++pos_;
        skip_white_space();
        if (!at_end() && peek() == '}') {
            ++pos_;
            --depth_;
            return true;
        }
        while (true) {
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object", last());
            if (peek() != '"')
                return fail("key must be a string", here());
            auto& member = out.children.emplace_back();
            member.key_at = static_cast<std::uint32_t>(pos_);
            const std::size_t start = pool_.size();
            if (!parse_string(pool_))
                return false;
            member.key_offset = static_cast<std::uint32_t>(start);
            member.key_size = static_cast<std::uint32_t>(pool_.size() - start);
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object", last());
            if (peek() != ':')
                return fail("expected `:`", here());
            ++pos_;
            if (!parse_value(member))
                return false;
            skip_white_space();
            if (at_end())
                return fail("EOF while parsing an object", last());
            if (peek() == '}') {
                ++pos_;
                --depth_;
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
                    out.kind = Kind::Unsigned;
                    out.bits = value;
                    return true;
                }
            } else {
                std::int64_t value = 0;
                if (std::from_chars(first, last_char, value).ec == std::errc{}) {
                    out.kind = value == 0 ? Kind::Unsigned : Kind::Signed;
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
        out.kind = Kind::Float;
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
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    std::size_t depth_ = 0;
    DecodeError error_;
};

Value to_value(const Tree& tree, const Node& node) {
    switch (node.kind) {
    case Kind::Null:
        return Value(nullptr);
    case Kind::Boolean:
        return Value(node.boolean);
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
        elements.reserve(node.children.size());
        for (const auto& element : node.children)
            elements.push_back(to_value(tree, element));
        return array;
    }
    case Kind::Object: {
        // A repeated key keeps the place of its first occurrence and the value of its last.
        // The keys are indexed so that an object with many members is not built in
        // quadratic time.
        Value object = Value::object();
        auto& members =
            static_cast<Value::object_t::Container&>(object.get_ref<Value::object_t&>());
        members.reserve(node.children.size());
        std::unordered_map<std::string_view, std::size_t> index;
        for (const auto& member : node.children) {
            const std::string_view key =
                std::string_view(tree.pool).substr(member.key_offset, member.key_size);
            auto [place, added] = index.try_emplace(key, members.size());
            if (added)
                members.emplace_back(std::string(key), to_value(tree, member));
            else
                members[place->second].second = to_value(tree, member);
        }
        return object;
    }
    }
    return Value(nullptr);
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
        return node_->kind;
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
    return node_ ? node_->boolean : value_->get<bool>();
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
    if (node_)
        return node_->children.size();
    return value_->is_array() || value_->is_object() ? value_->size() : 0;
}

Input Input::element(std::size_t i) const {
    return node_ ? Input(*tree_, node_->children[i]) : Input((*value_)[i]);
}

std::string_view Input::key(std::size_t i) const {
    if (node_) {
        const Node& member = node_->children[i];
        return std::string_view(tree_->pool).substr(member.key_offset, member.key_size);
    }
    return (object_of(*value_).begin() + static_cast<std::ptrdiff_t>(i))->first;
}

Input Input::member(std::size_t i) const {
    return node_ ? Input(*tree_, node_->children[i])
                 : Input((object_of(*value_).begin() + static_cast<std::ptrdiff_t>(i))->second);
}

Value Input::to_value() const {
    return node_ ? json::to_value(*tree_, *node_) : *value_;
}

DecodeError Input::located(std::string message, std::size_t offset) const {
    if (!node_)
        return {std::move(message)};
    return {json::located(std::move(message), position_of(tree_->text, offset))};
}

DecodeError Input::error_here(std::string message) const {
    return located(std::move(message), node_ ? node_->begin : 0);
}

DecodeError Input::error_at_end(std::string message) const {
    return located(std::move(message), node_ ? node_->end : 0);
}

DecodeError Input::error_at_key(std::size_t i, std::string message) const {
    return located(std::move(message), node_ ? node_->children[i].key_at : 0);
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

Document::Document() : tree_(std::make_unique<Tree>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Decoded<Document> Document::parse(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(DecodeError{"document too large"});
    Document document;
    document.tree_->text = text;
    Parser parser(*document.tree_);
    if (!parser.parse_document(document.tree_->root))
        return std::unexpected(parser.take_error());
    return document;
}

Input Document::root() const {
    return Input(*tree_, tree_->root);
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
