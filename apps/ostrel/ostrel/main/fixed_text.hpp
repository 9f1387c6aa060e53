// Text built in a caller's fixed buffer, for the crash path, which must not allocate. Appending
// past the end cuts the text at the last whole UTF-8 character that fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ostrel::main {

class FixedText {
public:
    FixedText(char* buffer, std::size_t capacity) : data_(buffer), capacity_(capacity) {}

    void append(std::string_view s) {
        std::size_t room = capacity_ - size_;
        if (s.size() > room) {
            std::size_t n = room;
            while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80)
                --n;
            s = s.substr(0, n);
        }
        for (char c : s)
            data_[size_++] = c;
    }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    void append_number(std::uint64_t value, int min_width = 0, char pad = '0') {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = n; i < min_width; ++i)
            push_back(pad);
        while (n > 0)
            push_back(digits[--n]);
    }
    void append_hex(std::uint64_t value) {
        append("0x");
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        while (n > 0)
            push_back(digits[--n]);
    }

    std::string_view view() const { return {data_, size_}; }
    // NUL-terminated when it fits; the crash path passes paths built here to the kernel.
    const char* c_str() {
        if (size_ < capacity_)
            data_[size_] = '\0';
        else
            data_[capacity_ - 1] = '\0';
        return data_;
    }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    char* data_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

} // namespace ostrel::main
