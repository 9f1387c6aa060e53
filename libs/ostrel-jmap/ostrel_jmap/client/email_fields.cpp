#include "ostrel_jmap/client/email_fields.hpp"

#include <cstring>
#include <ostream>

namespace ostrel_jmap::client {

void OptionalText::assign(std::string_view text) {
    if (text.size() <= kInline) {
        std::memcpy(bytes_, text.data(), text.size());
        tag_ = static_cast<std::uint8_t>(text.size());
        return;
    }
    char* block = new char[text.size()];
    std::memcpy(block, text.data(), text.size());
    std::memcpy(bytes_, &block, sizeof block);
    std::uint64_t size = text.size();
    for (std::size_t i = sizeof block; i < kInline; ++i, size >>= 8)
        bytes_[i] = static_cast<char>(size & 0xFFu);
    tag_ = kHeap;
}

void OptionalText::take(OptionalText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, kInline);
    tag_ = other.tag_;
    other.tag_ = kAbsent;
}

void OptionalText::reset() noexcept {
    if (tag_ == kHeap)
        delete[] heap_data();
    tag_ = kAbsent;
}

const char* OptionalText::heap_data() const noexcept {
    const char* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
}

std::size_t OptionalText::heap_size() const noexcept {
    std::uint64_t size = 0;
    for (std::size_t i = kInline; i > sizeof(char*); --i)
        size = (size << 8) | static_cast<unsigned char>(bytes_[i - 1]);
    return static_cast<std::size_t>(size);
}

void PrintTo(const OptionalText& text, std::ostream* out) {
    if (text)
        *out << '"' << *text << '"';
    else
        *out << "nullopt";
}

json::Decoded<OptionalText> json::Reader<OptionalText>::read(const Input& in) {
    if (in.kind() == Kind::Null)
        return OptionalText{};
    if (in.kind() != Kind::String)
        return std::unexpected(in.invalid_type("a string"));
    return OptionalText(in.string());
}

} // namespace ostrel_jmap::client
