/*
 * Boundary searches borrow an ICU break iterator, point it at the caller's UTF-8 bytes through a
 * UText and turn the int32_t answer back into a byte offset. Attached does the borrowing and
 * closes the UText, so a search lasts as long as one Attached object. The iterators are shared
 * within a thread, so two Attached objects of the same kind must not overlap: the second would
 * re-point the iterator the first is using. The character tests at the end need no iterator and
 * look at one code point at a time.
 */
#include "rte_model/unicode.hpp"

#include <memory>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace rte_model::unicode {
namespace {

enum class Kind { Character, Word };

// Creating a break iterator loads rule data; one per thread and kind is kept and re-pointed at
// each text.
icu::BreakIterator& iterator(Kind kind) {
    thread_local std::unique_ptr<icu::BreakIterator> characters;
    thread_local std::unique_ptr<icu::BreakIterator> words;
    auto& slot = kind == Kind::Character ? characters : words;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(kind == Kind::Character
                       ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                       : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        ostrel_core::check::that(U_SUCCESS(status) && slot, "ICU break iterator unavailable");
    }
    return *slot;
}

// Points the iterator at `text` for the lifetime of this object (the iterator keeps a shallow
// clone of the UText, so the bytes must outlive the use).
class Attached {
public:
    Attached(Kind kind, std::string_view text) : it_(iterator(kind)) {
        // ICU reports boundaries as int32_t, so offsets in a longer text could not be represented.
        ostrel_core::check::that(text.size() <= INT32_MAX, "text too long for ICU");
        UErrorCode status = U_ZERO_ERROR;
        // With nullptr as the first argument ICU allocates the UText itself, which is why the
        // destructor has to close it.
        ut_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        ostrel_core::check::that(U_SUCCESS(status), "utext_openUTF8 failed");
        it_.setText(ut_, status);
        ostrel_core::check::that(U_SUCCESS(status), "BreakIterator::setText failed");
    }
    ~Attached() { utext_close(ut_); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    icu::BreakIterator& operator*() { return it_; }
    icu::BreakIterator* operator->() { return &it_; }

private:
    icu::BreakIterator& it_;
    UText* ut_ = nullptr;
};

} // namespace

std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
    // Past this test offset is below the size, which Attached limits to INT32_MAX, so the cast
    // below cannot overflow.
    if (offset >= text.size()) {
        return text.size();
    }
    Attached it(Kind::Character, text);
    const int32_t next = it->following(static_cast<int32_t>(offset));
    return next == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(next);
}

std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset) {
    if (offset == 0) {
        return 0;
    }
    // An offset beyond the end searches back from the end: "ab" with offset 9 gives 1.
    if (offset > text.size()) {
        offset = text.size();
    }
    Attached it(Kind::Character, text);
    const int32_t previous = it->preceding(static_cast<int32_t>(offset));
    return previous == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(previous);
}

std::vector<Segment> word_segments(std::string_view text) {
    std::vector<Segment> out;
    if (text.empty()) {
        return out;
    }
    Attached it(Kind::Word, text);
    int32_t start = it->first();
    // Each segment starts where the last one ended, so spaces get segments too: "ab cd" gives
    // {0,2}, {2,3}, {3,5}.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
        start = end;
    }
    return out;
}

bool is_alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    // The macro yields one bit for the character's category, and the N mask joins the bits of Nd,
    // Nl and No.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

bool is_uppercase(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_white_space(char32_t c) {
    return ostrel_core::text::is_white_space(c);
}

bool is_alphanumeric(char32_t c) {
    // ASCII letters and digits are answered here without an ICU lookup.
    return (c < 0x80 &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) ||
           is_alphabetic(c) || is_numeric(c);
}

} // namespace rte_model::unicode
