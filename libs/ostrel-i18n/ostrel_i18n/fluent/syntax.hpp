#pragma once

// The Fluent (FTL 1.0) syntax tree and its parser. The parser reads a whole resource: valid
// entries become messages, terms and comments; an entry with a syntax error becomes a junk
// entry holding its source text up to the next line that can start an entry, so one bad entry
// never hides the ones after it. Time is linear in the size of the source, and placeables
// nest at most `max_nesting` deep (deeper ones are junk).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_i18n::fluent {

// An owned value on the heap with value semantics (copies deeply, compares the values), so the
// recursive records below stay plain records.
template <class T> class Box {
public:
    Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other)
            ptr_ = std::make_unique<T>(*other.ptr_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    const T& operator*() const { return *ptr_; }
    const T* operator->() const { return ptr_.get(); }
    T& operator*() { return *ptr_; }
    T* operator->() { return ptr_.get(); }
    bool operator==(const Box& other) const { return *ptr_ == *other.ptr_; }

private:
    std::unique_ptr<T> ptr_;
};

struct Expression;
struct Pattern;

// The literal as written, escape sequences kept (`unescape` decodes them).
struct StringLiteral {
    std::string value;
    bool operator==(const StringLiteral&) const = default;
};

// The number as written ("-1", "3.50").
struct NumberLiteral {
    std::string value;
    bool operator==(const NumberLiteral&) const = default;
};

using Literal = std::variant<StringLiteral, NumberLiteral>;

struct NamedArgument {
    std::string name;
    Literal value;
    bool operator==(const NamedArgument&) const = default;
};

struct CallArguments {
    std::vector<Expression> positional;
    std::vector<NamedArgument> named;
    bool operator==(const CallArguments&) const;
};

struct MessageReference {
    std::string id;
    std::optional<std::string> attribute;
    bool operator==(const MessageReference&) const = default;
};

// `id` without the leading "-".
struct TermReference {
    std::string id;
    std::optional<std::string> attribute;
    std::optional<CallArguments> arguments;
    bool operator==(const TermReference&) const = default;
};

struct VariableReference {
    std::string id;
    bool operator==(const VariableReference&) const = default;
};

struct FunctionReference {
    std::string id;
    CallArguments arguments;
    bool operator==(const FunctionReference&) const = default;
};

using VariantKey = std::variant<std::string, NumberLiteral>; // identifier or number

struct Variant {
    VariantKey key;
    Box<Pattern> value;
    bool is_default = false;
    bool operator==(const Variant&) const = default;
};

struct SelectExpression {
    Box<Expression> selector;
    std::vector<Variant> variants; // exactly one is the default
    bool operator==(const SelectExpression&) const = default;
};

struct Placeable {
    Box<Expression> expression;
    bool operator==(const Placeable&) const = default;
};

struct Expression {
    std::variant<StringLiteral, NumberLiteral, MessageReference, TermReference, VariableReference,
                 FunctionReference, SelectExpression, Placeable>
        value;
    bool operator==(const Expression&) const = default;
};

struct TextElement {
    std::string value;
    bool operator==(const TextElement&) const = default;
};

using PatternElement = std::variant<TextElement, Placeable>;

// Dedented, line ends as "\n", trailing blank text removed; never empty.
struct Pattern {
    std::vector<PatternElement> elements;
    bool operator==(const Pattern&) const = default;
};

inline bool CallArguments::operator==(const CallArguments& other) const {
    return positional == other.positional && named == other.named;
}

struct Attribute {
    std::string id;
    Pattern value;
    bool operator==(const Attribute&) const = default;
};

// A "#" comment directly above a message or term belongs to it.
struct Message {
    std::string id;
    std::optional<Pattern> value; // absent only when there are attributes
    std::vector<Attribute> attributes;
    std::optional<std::string> comment;
    bool operator==(const Message&) const = default;
};

// `id` without the leading "-".
struct Term {
    std::string id;
    Pattern value;
    std::vector<Attribute> attributes;
    std::optional<std::string> comment;
    bool operator==(const Term&) const = default;
};

enum class CommentLevel { Comment, Group, Resource }; // "#", "##", "###"

struct Comment {
    CommentLevel level = CommentLevel::Comment;
    std::string content;
    bool operator==(const Comment&) const = default;
};

// Why an entry became junk: the Fluent error code ("E0003"), its arguments and message, and the
// byte offset in the source where the error was found.
struct Annotation {
    std::string code;
    std::vector<std::string> arguments;
    std::string message;
    std::size_t offset = 0;
    bool operator==(const Annotation&) const = default;
};

struct Junk {
    std::string content; // the source text, line ends as written
    std::vector<Annotation> annotations;
    bool operator==(const Junk&) const = default;
};

using Entry = std::variant<Message, Term, Comment, Junk>;

struct Resource {
    std::vector<Entry> body;
    bool operator==(const Resource&) const = default;

    // The syntax errors of the resource: one per junk entry.
    std::size_t junk_count() const;
};

inline constexpr std::size_t max_nesting = 32;

// Never fails: what does not parse is junk.
Resource parse(std::string_view source);

// The value of a string literal: \\ and \" unescaped, \uXXXX and \UXXXXXX decoded (a
// surrogate or a value above U+10FFFF becomes U+FFFD).
std::string unescape(const StringLiteral& literal);

} // namespace ostrel_i18n::fluent
