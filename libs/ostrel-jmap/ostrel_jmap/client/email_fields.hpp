#pragma once
// Compact member types of the Email content records. A large Email/get answer decodes into
// thousands of part records whose texts are mostly short or absent, and an absent
// std::optional<std::string> still costs 40 bytes.
#include "ostrel_jmap/client/json.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::client {

// An optional UTF-8 text in 16 bytes: up to 15 bytes inline, a longer text in one heap block of
// its own size. Reads like std::optional<std::string>, with a view as its value.
class alignas(8) OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(std::string_view text) { assign(text); }
    OptionalText(const char* text) : OptionalText(std::string_view(text)) {}
    OptionalText(const std::string& text) : OptionalText(std::string_view(text)) {}
    OptionalText(const std::optional<std::string>& text) {
        if (text)
            assign(*text);
    }
    OptionalText(const OptionalText& other) {
        if (other)
            assign(*other);
    }
    OptionalText(OptionalText&& other) noexcept { take(other); }
    OptionalText& operator=(const OptionalText& other) {
        if (this != &other)
            *this = other ? OptionalText(*other) : OptionalText();
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    ~OptionalText() { reset(); }

    bool has_value() const noexcept { return tag_ != kAbsent; }
    explicit operator bool() const noexcept { return has_value(); }
    // Only with a value.
    std::string_view operator*() const noexcept {
        return tag_ == kHeap ? std::string_view(heap_data(), heap_size())
                             : std::string_view(bytes_, tag_);
    }
    std::string value_or(std::string_view fallback) const {
        return std::string(has_value() ? **this : fallback);
    }
    std::optional<std::string> to_optional() const {
        return has_value() ? std::optional<std::string>(std::string(**this)) : std::nullopt;
    }
    void reset() noexcept;

    friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend void PrintTo(const OptionalText& text, std::ostream* out);

private:
    static constexpr std::size_t kInline = 15;
    static constexpr std::uint8_t kHeap = 0x40;
    static constexpr std::uint8_t kAbsent = 0xFF;

    void assign(std::string_view text);
    void take(OptionalText& other) noexcept;
    const char* heap_data() const noexcept;
    std::size_t heap_size() const noexcept;

    // Inline: the text's bytes, `tag_` its length. On the heap: the block's address, then its
    // size in the following seven bytes.
    char bytes_[kInline] = {};
    std::uint8_t tag_ = kAbsent;
};
static_assert(sizeof(OptionalText) == 16);

// An optional value kept on the heap: 8 bytes when absent, for members that most records lack.
// Copies deeply and compares by value, as std::optional does.
template <class T> class OptionalBox {
public:
    OptionalBox() noexcept = default;
    OptionalBox(std::nullopt_t) noexcept {}
    OptionalBox(T value) : value_(std::make_unique<T>(std::move(value))) {}
    OptionalBox(const OptionalBox& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    OptionalBox(OptionalBox&&) noexcept = default;
    OptionalBox& operator=(const OptionalBox& other) {
        if (this != &other)
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    OptionalBox& operator=(OptionalBox&&) noexcept = default;
    ~OptionalBox() = default;

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    // Only with a value.
    T& operator*() noexcept { return *value_; }
    const T& operator*() const noexcept { return *value_; }
    T* operator->() noexcept { return value_.get(); }
    const T* operator->() const noexcept { return value_.get(); }
    // The value, or nothing.
    const T* get() const noexcept { return value_.get(); }
    void reset() noexcept { value_.reset(); }

    friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalBox& a, const T& b) { return a.has_value() && *a == b; }

private:
    std::unique_ptr<T> value_;
};

// A map from text to value kept as one list sorted by key bytes: one block for all entries, for
// the few keywords and body values of every message. Reads like the std::map it replaces.
template <class T> class FlatMap {
public:
    using value_type = std::pair<std::string, T>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    FlatMap() = default;
    FlatMap(std::initializer_list<value_type> entries) {
        for (const auto& entry : entries)
            insert_or_assign(entry.first, entry.second);
    }
    // Takes the entries in any order; of a key given twice the entry that comes last stays.
    explicit FlatMap(std::vector<value_type> entries) : entries_(std::move(entries)) {
        std::stable_sort(
            entries_.begin(), entries_.end(),
            [](const value_type& a, const value_type& b) { return a.first < b.first; });
        auto out = entries_.begin();
        for (auto in = entries_.begin(); in != entries_.end(); ++in) {
            if (std::next(in) != entries_.end() && std::next(in)->first == in->first)
                continue;
            if (out != in)
                *out = std::move(*in);
            ++out;
        }
        entries_.erase(out, entries_.end());
        entries_.shrink_to_fit();
    }

    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const_iterator find(std::string_view key) const {
        const auto at = lower_bound(key);
        return at != entries_.end() && at->first == key ? at : entries_.end();
    }
    // Throws std::out_of_range for a missing key, as std::map::at does.
    const T& at(std::string_view key) const {
        const auto found = find(key);
        if (found == entries_.end())
            throw std::out_of_range("FlatMap::at");
        return found->second;
    }
    // The value under `key`, added as T{} when missing.
    T& operator[](std::string_view key) {
        auto at = entries_.begin() + (lower_bound(key) - entries_.cbegin());
        if (at == entries_.end() || at->first != key)
            at = entries_.emplace(at, std::string(key), T{});
        return at->second;
    }
    void insert_or_assign(std::string_view key, T value) { (*this)[key] = std::move(value); }

    bool operator==(const FlatMap&) const = default;

private:
    const_iterator lower_bound(std::string_view key) const {
        return std::lower_bound(
            entries_.begin(), entries_.end(), key,
            [](const value_type& entry, std::string_view k) { return entry.first < k; });
    }

    std::vector<value_type> entries_;
};

template <> struct json::Reader<OptionalText> {
    // Missing or null: absent.
    static Decoded<OptionalText> read(const Input& in);
};

template <class T> struct json::Reader<OptionalBox<T>> {
    // Missing or null: absent.
    static Decoded<OptionalBox<T>> read(const Input& in) {
        if (in.kind() == Kind::Null)
            return OptionalBox<T>{};
        auto value = Reader<T>::read(in);
        if (!value)
            return std::unexpected(std::move(value.error()));
        return OptionalBox<T>(std::move(*value));
    }
};

template <class T> struct json::Reader<FlatMap<T>> {
    static Decoded<FlatMap<T>> read(const Input& in) {
        if (in.kind() != Kind::Object)
            return std::unexpected(in.invalid_type("a map"));
        std::vector<typename FlatMap<T>::value_type> entries;
        entries.reserve(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            auto value = Reader<T>::read(in.member(i));
            if (!value)
                return std::unexpected(std::move(value.error()));
            entries.emplace_back(std::string(in.key(i)), std::move(*value));
        }
        return FlatMap<T>(std::move(entries));
    }
};

} // namespace ostrel_jmap::client
