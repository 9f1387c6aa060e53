#pragma once
// The one set of decoding rules for every JSON record that crosses the wire.
//
// Records are read either from a text (whole HTTP bodies, stored texts: positions in the
// failure texts, duplicate record keys refused, nesting limited) or from an already parsed
// value (method-response arguments). Both paths share the record readers below; a record is
// described once by a `RecordLayout` and its field types decide the field kinds:
//
//   std::string                     string (missing: empty; null: failure)
//   std::optional<std::string>      optional string (missing or null: absent)
//   bool                            boolean (missing: false)
//   std::uint64_t / std::uint32_t   unsigned integers (missing: 0)
//   std::vector<T>                  list of T (missing: empty)
//   std::map<std::string, T>        map from string to T, ordered by key bytes (missing: empty)
//   std::optional<...>              absent when missing or null
//   Value                           parsed JSON value, kept unchanged
//   a record with a RecordLayout    nested record (object or positional array)
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::client::json {

// A parsed JSON value: objects keep their keys in text order.
using Value = nlohmann::ordered_json;

struct DecodeError {
    std::string message;
    bool operator==(const DecodeError&) const = default;
};

template <class T> using Decoded = std::expected<T, DecodeError>;

// Arrays and objects nest at most this deep in a text; one level more fails the text.
inline constexpr std::size_t max_depth = 127;

enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Signed, Float, String, Array, Object };

namespace detail {
struct Node;
struct Tree;
} // namespace detail

class Parsed;

// A value being decoded: a node of a parsed text (with positions) or a parsed value.
class Input {
public:
    // How a node of a parsed text reads.
    enum class Mode : std::uint8_t {
        Text,     // failures carry positions; every member is seen, a repeated key too
        Envelope, // as Text, and a method response keeps its arguments in the tree
        Parsed,   // as a parsed value: no positions, a repeated key once with its last value
    };

    explicit Input(const Value& value) : value_(&value) {}
    Input(const detail::Tree& tree, const detail::Node& node, Mode mode = Mode::Text)
        : tree_(&tree), node_(&node), mode_(mode) {}

    Kind kind() const;
    bool boolean() const;
    std::uint64_t unsigned_integer() const;
    std::int64_t signed_integer() const;
    double floating() const;
    std::string_view string() const;

    // Elements of an array, members of an object (in text order).
    std::size_t size() const;
    Input element(std::size_t i) const;
    std::string_view key(std::size_t i) const;
    Input member(std::size_t i) const;

    Value to_value() const;

    // In Envelope mode: the value left in its tree, shared with it (see MethodResponse).
    bool keeps_tree() const { return node_ && mode_ == Mode::Envelope; }
    Parsed keep() const;

    // Failures located at this value's first character, at its closing bracket, or at the key
    // of member i; without position on the parsed-value path.
    DecodeError error_here(std::string message) const;
    DecodeError error_at_end(std::string message) const;
    DecodeError error_at_key(std::size_t i, std::string message) const;

    // The found value as the failure texts name it: "null", "integer `7`", "map" ...
    std::string unexpected() const;
    DecodeError invalid_type(std::string_view expected) const;

private:
    DecodeError located(std::string message, std::size_t offset) const;
    bool positions() const { return node_ && mode_ != Mode::Parsed; }
    // The children as this mode shows them: the i-th element or member.
    const detail::Node& child(std::size_t i) const;

    const detail::Tree* tree_ = nullptr;
    const detail::Node* node_ = nullptr;
    const Value* value_ = nullptr;
    Mode mode_ = Mode::Text;
};

// A parsed text. Owns the tree its inputs point into; refers to the text, which must outlive
// it, for the positions of failures. The tree is a flat list of small nodes that refer to the
// unescaped strings, kept once; a parsed text holds about one and a half times its size.
class Document {
public:
    static Decoded<Document> parse(std::string_view text);
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();
    Input root() const;
    // The root in Envelope mode: method responses read from it keep their arguments here.
    Input envelope() const;
    // Forgets the text: the kept arguments are read without positions and never need it.
    void release_text();

private:
    Document();
    std::shared_ptr<detail::Tree> tree_;
};

// A value left in the tree of a parsed text, shared with it: method-response arguments that the
// typed decoders read without a copy into a parsed value. Reads as a parsed value does (no
// positions in failures, a repeated key once with its last value).
class Parsed {
public:
    Parsed() = default;
    explicit operator bool() const { return node_ != nullptr; }
    Input input() const { return Input(*tree_, *node_, Input::Mode::Parsed); }
    Value to_value() const { return input().to_value(); }

private:
    friend class Input;
    Parsed(std::shared_ptr<const detail::Tree> tree, const detail::Node* node)
        : tree_(std::move(tree)), node_(node) {}
    std::shared_ptr<const detail::Tree> tree_;
    const detail::Node* node_ = nullptr;
};

// Reads a whole text into a parsed value under the text rules.
Decoded<Value> parse(std::string_view text);

// ---- field readers -------------------------------------------------------------------------

template <class T> struct Reader;

template <class R> struct FieldLayout {
    std::string_view key;
    bool required = false;
    std::function<std::optional<DecodeError>(const Input&, R&)> read;
};

// `name` is the record's name in failure texts ("Email" gives "struct Email").
template <class R> struct RecordLayout {
    std::string name;
    std::vector<FieldLayout<R>> fields;
};

// Records specialise this with `static const RecordLayout<R>& layout();`.
template <class R> struct Record;

template <class R>
concept DescribedRecord = requires {
    Record<R>::layout();
};

// A field read by its own reader, a callable from Input to Decoded<T>.
template <class R, class T, class F>
FieldLayout<R> field(std::string_view key, T R::*member, F reader) {
    return {key, false, [member, reader](const Input& in, R& record) -> std::optional<DecodeError> {
                auto value = reader(in);
                if (!value)
                    return std::move(value.error());
                record.*member = std::move(*value);
                return std::nullopt;
            }};
}

// A field read by the rule of its type.
template <class R, class T> FieldLayout<R> field(std::string_view key, T R::*member) {
    return field(key, member, [](const Input& in) { return Reader<T>::read(in); });
}

template <class R, class T> FieldLayout<R> required(std::string_view key, T R::*member) {
    auto layout = field(key, member);
    layout.required = true;
    return layout;
}

std::string length_error(std::size_t found, std::string_view expected);

template <class R> Decoded<R> decode_record(const Input& in, const RecordLayout<R>& layout) {
    R record{};
    const auto& fields = layout.fields;
    if (in.kind() == Kind::Object) {
        std::vector<bool> seen(fields.size(), false);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const auto key = in.key(i);
            for (std::size_t f = 0; f < fields.size(); ++f) {
                if (fields[f].key != key)
                    continue;
                if (seen[f])
                    return std::unexpected(
                        in.error_at_key(i, "duplicate field `" + std::string(key) + "`"));
                seen[f] = true;
                if (auto failure = fields[f].read(in.member(i), record))
                    return std::unexpected(std::move(*failure));
                break;
            }
        }
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (fields[f].required && !seen[f])
                return std::unexpected(
                    in.error_at_end("missing field `" + std::string(fields[f].key) + "`"));
        return record;
    }
    if (in.kind() == Kind::Array) {
        const std::size_t count = in.size();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f < count) {
                if (auto failure = fields[f].read(in.element(f), record))
                    return std::unexpected(std::move(*failure));
            } else if (fields[f].required) {
                const auto element_word = fields.size() == 1 ? " element" : " elements";
                return std::unexpected(in.error_at_end(
                    length_error(count, "struct " + layout.name + " with " +
                                            std::to_string(fields.size()) + element_word)));
            }
        }
        if (count > fields.size())
            return std::unexpected(in.element(fields.size())
                                       .error_here(length_error(count, "fewer elements in array")));
        return record;
    }
    return std::unexpected(in.invalid_type("struct " + layout.name));
}

template <> struct Reader<std::string> { static Decoded<std::string> read(const Input& in); };
template <> struct Reader<bool> { static Decoded<bool> read(const Input& in); };
template <> struct Reader<std::uint64_t> { static Decoded<std::uint64_t> read(const Input& in); };
template <> struct Reader<std::uint32_t> { static Decoded<std::uint32_t> read(const Input& in); };
template <> struct Reader<Value> {
    static Decoded<Value> read(const Input& in) { return in.to_value(); }
};

template <class T> struct Reader<std::optional<T>> {
    static Decoded<std::optional<T>> read(const Input& in) {
        if (in.kind() == Kind::Null)
            return std::optional<T>{};
        auto value = Reader<T>::read(in);
        if (!value)
            return std::unexpected(std::move(value.error()));
        return std::optional<T>{std::move(*value)};
    }
};

template <class T> struct Reader<std::vector<T>> {
    static Decoded<std::vector<T>> read(const Input& in) {
        if (in.kind() != Kind::Array)
            return std::unexpected(in.invalid_type("a sequence"));
        std::vector<T> list;
        list.reserve(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            auto element = Reader<T>::read(in.element(i));
            if (!element)
                return std::unexpected(std::move(element.error()));
            list.push_back(std::move(*element));
        }
        return list;
    }
};

template <class T> struct Reader<std::map<std::string, T>> {
    static Decoded<std::map<std::string, T>> read(const Input& in) {
        if (in.kind() != Kind::Object)
            return std::unexpected(in.invalid_type("a map"));
        std::map<std::string, T> map;
        for (std::size_t i = 0; i < in.size(); ++i) {
            auto value = Reader<T>::read(in.member(i));
            if (!value)
                return std::unexpected(std::move(value.error()));
            // A key given twice keeps the value that comes last.
            map.insert_or_assign(std::string(in.key(i)), std::move(*value));
        }
        return map;
    }
};

template <DescribedRecord R> struct Reader<R> {
    static Decoded<R> read(const Input& in) { return decode_record(in, Record<R>::layout()); }
};

// ---- entry points --------------------------------------------------------------------------

// Decodes a record (or any readable type) from a parsed value.
template <class T> Decoded<T> from_value(const Value& value) {
    return Reader<T>::read(Input(value));
}

// Decodes a record from a whole text: white space around it, nothing else after it.
template <class T> Decoded<T> from_text(std::string_view text) {
    auto document = Document::parse(text);
    if (!document)
        return std::unexpected(std::move(document.error()));
    return Reader<T>::read(document->root());
}

} // namespace ostrel_jmap::client::json
