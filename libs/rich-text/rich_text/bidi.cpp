/*
 * Computes bidirectional levels for UTF-8 text and uses them to put glyphs and inline units in
 * visual order. Text is decoded to code points, split into paragraphs and resolved to a level per
 * character, which is then spread over the character's bytes because glyph records refer to text
 * by byte index. visual_order turns a list of levels into an order; the glyph and unit placers
 * give it one level per piece and lay the pieces out from left to right. glyph_records turns a
 * line laid out by Qt into the records that the reordering functions take. Nothing is kept between
 * calls.
 */
#include "rich_text/bidi.hpp"

#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <queue>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace rich_text::bidi {

namespace {

// The next character of `text` from `i` (advanced past it); invalid UTF-8 reads as U+FFFD.
UChar32 next_char(std::string_view text, std::size_t& i) {
    // U8_NEXT takes signed 32-bit lengths; a character never spans more than four bytes.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data()) + i;
    std::int32_t length = std::int32_t(std::min<std::size_t>(text.size() - i, 4));
    std::int32_t k = 0;
    UChar32 c;
    U8_NEXT(s, k, length, c);
    // Malformed bytes advance `i` as well, so loops that run while `i` is below the size come to
    // an end. Callers must not pass `i` at the end, since U8_NEXT reads the first byte without
    // checking the length.
    i += std::size_t(k);
    return c < 0 ? 0xFFFD : c;
}

// Explicit right-to-left controls count too, because they raise levels even without a Hebrew or
// Arabic letter. A first-strong isolate needs no entry: it turns right-to-left only through a
// strong letter inside it, which is found by itself.
bool is_rtl_class(UChar32 c) {
    switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
        return true;
    default:
        return false;
    }
}

// UAX #9 rules P1 and X1 to I2 over the characters of a text, paragraph level 0, with ICU's
// property tables. ICU's own ubidi is not used: its bracket pairing keeps every pending opening
// bracket (beyond the algorithm's 63) and scans them at each strong character, so a long text
// with many open brackets takes quadratic time, and ICU 72 misses a few cases of
// BidiCharacterTest.txt. Every step here is linear, apart from sorting the bracket pairs.
using Dir = UCharDirection;

bool is_isolate_initiator(Dir d) {
    return d == U_LEFT_TO_RIGHT_ISOLATE || d == U_RIGHT_TO_LEFT_ISOLATE ||
           d == U_FIRST_STRONG_ISOLATE;
}

// The classes rule X9 takes out. resolve_paragraph leaves them out of the sequences and afterwards
// gives them the level of their predecessor.
bool is_removed(Dir d) {
    return d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING ||
           d == U_LEFT_TO_RIGHT_OVERRIDE || d == U_RIGHT_TO_LEFT_OVERRIDE ||
           d == U_POP_DIRECTIONAL_FORMAT || d == U_BOUNDARY_NEUTRAL;
}

bool is_neutral_or_isolate(Dir d) {
    return d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR || d == U_WHITE_SPACE_NEUTRAL ||
           d == U_OTHER_NEUTRAL || is_isolate_initiator(d) || d == U_POP_DIRECTIONAL_ISOLATE;
}

// The strong direction a resolved type stands for in rules N0 and N1 (numbers count as R), or
// U_OTHER_NEUTRAL.
Dir strong_of(Dir d) {
    if (d == U_LEFT_TO_RIGHT)
        return U_LEFT_TO_RIGHT;
    if (d == U_RIGHT_TO_LEFT || d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER)
        return U_RIGHT_TO_LEFT;
    return U_OTHER_NEUTRAL;
}

Dir direction_of_level(int level) {
    return level % 2 == 1 ? U_RIGHT_TO_LEFT : U_LEFT_TO_RIGHT;
}

// The bracket a closing bracket must meet, with the canonical equivalents of U+2329/U+232A.
UChar32 canonical_bracket(UChar32 c) {
    // With this mapping an opening U+2329 is closed by U+3009 as well as by U+232A.
    if (c == 0x2329)
        return 0x3008;
    if (c == 0x232A)
        return 0x3009;
    return c;
}

// Limit for explicit levels. The implicit rules can still go one higher, from 124 to 126 for a
// number, which fits the 8-bit levels.
constexpr int max_depth = 125;
constexpr std::size_t max_bracket_stack = 63;

// Working data of one paragraph, with indices counted from its start. `chars`, `classes` and
// `levels` are views into the arrays of resolve_levels, so levels written here land directly in
// its result. `classes` keeps the original character classes, while `types` is the copy the rules
// rewrite.
struct Paragraph {
    std::span<const UChar32> chars;
    std::span<const Dir> classes;
    std::vector<Dir> types;
    std::span<std::uint8_t> levels;
    std::vector<std::size_t> matching_pdi;       // npos: none
    std::vector<std::size_t> matching_initiator; // npos: none
    static constexpr std::size_t npos = std::size_t(-1);
};

// BD9: the PDI that closes each isolate initiator.
void match_isolates(Paragraph& p) {
    std::size_t n = p.chars.size();
    p.matching_pdi.assign(n, Paragraph::npos);
    p.matching_initiator.assign(n, Paragraph::npos);
    // A PDI closes the latest initiator still open, and a PDI with none open stays unmatched. With
    // initiators at 0 and 1 and a PDI at 2, the pair is 1 and 2, and 0 has no match.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
        if (is_isolate_initiator(p.classes[i])) {
            open.push_back(i);
        } else if (p.classes[i] == U_POP_DIRECTIONAL_ISOLATE && !open.empty()) {
            p.matching_pdi[open.back()] = i;
            p.matching_initiator[i] = open.back();
            open.pop_back();
        }
    }
}

// X1 to X8: explicit levels and overrides.
void explicit_levels(Paragraph& p) {
    std::size_t n = p.chars.size();
    // P2 and P3 for every FSI at once: the first strong class from each position on, skipping
    // isolates and stopping at the PDI that ends the enclosing one.
    std::vector<Dir> first_strong(n + 1, U_OTHER_NEUTRAL);
    // Running backwards means the entry behind a matching PDI is already filled when an initiator
    // jumps to it, which keeps the scan linear. For FSI, RLI, R, PDI, L, PDI the entry at 1 copies
    // the one at 4, so the outer isolate reads as left-to-right. The extra entry at `n` serves an
    // initiator in last place.
    for (std::size_t i = n; i-- > 0;) {
        Dir d = p.classes[i];
        if (d == U_LEFT_TO_RIGHT)
            first_strong[i] = U_LEFT_TO_RIGHT;
        else if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC)
            first_strong[i] = U_RIGHT_TO_LEFT;
        else if (is_isolate_initiator(d))
            first_strong[i] = p.matching_pdi[i] == Paragraph::npos
                                  ? U_OTHER_NEUTRAL
                                  : first_strong[p.matching_pdi[i] + 1];
        else if (d == U_POP_DIRECTIONAL_ISOLATE || d == U_BLOCK_SEPARATOR)
            first_strong[i] = U_OTHER_NEUTRAL;
        else
            first_strong[i] = first_strong[i + 1];
    }

    // One open embedding, override or isolate. The bottom entry stands for the paragraph itself
    // and is not popped.
    struct Entry {
        std::uint8_t level;
        Dir override; // U_OTHER_NEUTRAL: none
        bool isolate;
    };
    std::vector<Entry> stack;
    stack.reserve(max_depth + 2);
    stack.push_back({0, U_OTHER_NEUTRAL, false});
    int overflow_isolates = 0, overflow_embeddings = 0, valid_isolates = 0;
    auto next_level = [&](bool rtl) {
        // The next odd level above the current one for right-to-left, the next even one for
        // left-to-right: 0 gives 1 or 2, 1 gives 3 or 2.
        int level = stack.back().level;
        return rtl ? (level + 1) | 1 : (level + 2) & ~1;
    };
    for (std::size_t i = 0; i < n; ++i) {
        Dir d = p.classes[i];
        switch (d) {
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_LEFT_TO_RIGHT_OVERRIDE: {
            bool rtl = d == U_RIGHT_TO_LEFT_EMBEDDING || d == U_RIGHT_TO_LEFT_OVERRIDE;
            int level = next_level(rtl);
            // After one embedding has overflowed, later ones do too, even if their level would
            // fit. At level 124 a left-to-right embedding wants 126 and fails, and a right-to-left
            // one inside it is refused although 125 is allowed; otherwise the closing PDFs would
            // pair up wrongly.
            if (level <= max_depth && overflow_isolates == 0 && overflow_embeddings == 0) {
                Dir override = d == U_RIGHT_TO_LEFT_OVERRIDE   ? U_RIGHT_TO_LEFT
                               : d == U_LEFT_TO_RIGHT_OVERRIDE ? U_LEFT_TO_RIGHT
                                                               : U_OTHER_NEUTRAL;
                stack.push_back({std::uint8_t(level), override, false});
            } else if (overflow_isolates == 0) {
                // Counted so that its PDF is taken off here instead of popping a real entry.
                // Inside an overflowed isolate nothing is counted, as PDFs there are ignored.
                ++overflow_embeddings;
            }
            break;
        }
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE: {
            // The initiator belongs to the text around the isolate, so it takes level and override
            // before the new entry is pushed.
            p.levels[i] = stack.back().level;
            if (stack.back().override != U_OTHER_NEUTRAL)
                p.types[i] = stack.back().override;
            // A first-strong isolate without any strong character counts as left-to-right.
            bool rtl = d == U_RIGHT_TO_LEFT_ISOLATE ||
                       (d == U_FIRST_STRONG_ISOLATE && first_strong[i + 1] == U_RIGHT_TO_LEFT);
            int level = next_level(rtl);
            if (level <= max_depth && overflow_isolates == 0 && overflow_embeddings == 0) {
                ++valid_isolates;
                stack.push_back({std::uint8_t(level), U_OTHER_NEUTRAL, true});
            } else {
                ++overflow_isolates;
            }
            break;
        }
        case U_POP_DIRECTIONAL_ISOLATE:
            // An overflowed initiator pushed nothing, so its PDI only lowers the counter.
            if (overflow_isolates > 0) {
                --overflow_isolates;
            } else if (valid_isolates > 0) {
                // Closing an isolate also ends the embeddings left open inside it, both overflowed
                // and stacked. The loop finds an isolate entry because `valid_isolates` equals the
                // number of them on the stack.
                overflow_embeddings = 0;
                while (!stack.back().isolate)
                    stack.pop_back();
                stack.pop_back();
                --valid_isolates;
            }
            // Read after popping, so the PDI gets the same level as its initiator and the two can
            // join in one sequence.
            p.levels[i] = stack.back().level;
            if (stack.back().override != U_OTHER_NEUTRAL)
                p.types[i] = stack.back().override;
            break;
        case U_POP_DIRECTIONAL_FORMAT:
            if (overflow_isolates > 0) {
            } else if (overflow_embeddings > 0) {
                --overflow_embeddings;
            } else if (!stack.back().isolate && stack.size() >= 2) {
                // Reached only when the top entry is an embedding or override: a PDF cannot close
                // an isolate, reach past it or remove the bottom entry.
                stack.pop_back();
            }
            break;
        case U_BLOCK_SEPARATOR:
            // A separator can only be the last character of its paragraph, so the stack needs no
            // reset here.
            p.levels[i] = 0;
            break;
        case U_BOUNDARY_NEUTRAL:
            break;
        default:
            p.levels[i] = stack.back().level;
            if (stack.back().override != U_OTHER_NEUTRAL)
                p.types[i] = stack.back().override;
            break;
        }
    }
}

// W1 to I2 over one isolating run sequence (indices into the paragraph, in order).
void resolve_sequence(Paragraph& p, const std::vector<std::size_t>& seq, Dir sos, Dir eos) {
    std::size_t m = seq.size();
    // All characters of a sequence share one explicit level, read here before the last step
    // overwrites it. `seq` must not be empty. The passes below depend on their order, since each
    // reads the types the earlier ones left.
    int level = p.levels[seq[0]];
    auto t = [&](std::size_t k) -> Dir& { return p.types[seq[k]]; };
    std::vector<bool> was_nsm(m);

    // W1
    for (std::size_t k = 0; k < m; ++k) {
        // Remembered because W1 overwrites the type, and N0 later has to find the marks that
        // followed a bracket. Copying from the left neighbour carries the type along a whole chain
        // of marks.
        was_nsm[k] = t(k) == U_DIR_NON_SPACING_MARK;
        if (!was_nsm[k])
            continue;
        if (k == 0)
            t(k) = sos;
        else if (is_isolate_initiator(t(k - 1)) || t(k - 1) == U_POP_DIRECTIONAL_ISOLATE)
            t(k) = U_OTHER_NEUTRAL;
        else
            t(k) = t(k - 1);
    }
    // W2, W3
    Dir last_strong = sos;
    // A digit after an Arabic letter becomes an Arabic number, while after a Hebrew letter it
    // stays European.
    for (std::size_t k = 0; k < m; ++k) {
        Dir d = t(k);
        if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC)
            last_strong = d;
        else if (d == U_EUROPEAN_NUMBER && last_strong == U_RIGHT_TO_LEFT_ARABIC)
            t(k) = U_ARABIC_NUMBER;
    }
    for (std::size_t k = 0; k < m; ++k)
        if (t(k) == U_RIGHT_TO_LEFT_ARABIC)
            t(k) = U_RIGHT_TO_LEFT;
    // W4
    for (std::size_t k = 1; k + 1 < m; ++k) {
        // A single separator between two digits joins them, as in "1,5". In "1,,5" neither comma
        // has digits on both sides, so both stay separators.
        Dir before = t(k - 1), after = t(k + 1);
        if (t(k) == U_EUROPEAN_NUMBER_SEPARATOR && before == U_EUROPEAN_NUMBER &&
            after == U_EUROPEAN_NUMBER)
            t(k) = U_EUROPEAN_NUMBER;
        else if (t(k) == U_COMMON_NUMBER_SEPARATOR && before == after &&
                 (before == U_EUROPEAN_NUMBER || before == U_ARABIC_NUMBER))
            t(k) = before;
    }
    // W5
    for (std::size_t k = 0; k < m;) {
        if (t(k) != U_EUROPEAN_NUMBER_TERMINATOR) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < m && t(end) == U_EUROPEAN_NUMBER_TERMINATOR)
            ++end;
        // One adjacent European number on either side is enough for the whole stretch, so the
        // signs in "$$5" and "5%" become part of the number.
        bool number =
            (k > 0 && t(k - 1) == U_EUROPEAN_NUMBER) || (end < m && t(end) == U_EUROPEAN_NUMBER);
        if (number)
            for (std::size_t j = k; j < end; ++j)
                t(j) = U_EUROPEAN_NUMBER;
        k = end;
    }
    // W6
    for (std::size_t k = 0; k < m; ++k) {
        // Separators and terminators that did not join a number act as plain neutrals from here
        // on.
        Dir d = t(k);
        if (d == U_EUROPEAN_NUMBER_SEPARATOR || d == U_EUROPEAN_NUMBER_TERMINATOR ||
            d == U_COMMON_NUMBER_SEPARATOR)
            t(k) = U_OTHER_NEUTRAL;
    }
    // W7
    last_strong = sos;
    // Digits in a left-to-right context become L. That keeps the 12 of "abc 12" at level 0, where
    // a number would be raised to 2.
    for (std::size_t k = 0; k < m; ++k) {
        Dir d = t(k);
        if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT)
            last_strong = d;
        else if (d == U_EUROPEAN_NUMBER && last_strong == U_LEFT_TO_RIGHT)
            t(k) = U_LEFT_TO_RIGHT;
    }

    // N0: BD16 pairs with a stack of 63, then each pair in the order of its opening bracket.
    Dir embedding = direction_of_level(level);
    // Opening and closing positions within `seq`, not within the paragraph.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    {
        std::vector<std::pair<UChar32, std::size_t>> openers;
        for (std::size_t k = 0; k < m; ++k) {
            // A bracket whose type an override has already made strong takes no part in pairing.
            if (t(k) != U_OTHER_NEUTRAL)
                continue;
            UChar32 c = p.chars[seq[k]];
            auto kind =
                UBidiPairedBracketType(u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE));
            if (kind == U_BPT_OPEN) {
                // A 64th bracket open at once ends the search; pairs found up to then are still
                // resolved.
                if (openers.size() == max_bracket_stack)
                    break;
                // What is stored is the closing bracket to wait for, so a closer is compared
                // directly.
                openers.push_back({canonical_bracket(u_getBidiPairedBracket(c)), k});
            } else if (kind == U_BPT_CLOSE) {
                UChar32 want = canonical_bracket(c);
                for (std::size_t j = openers.size(); j-- > 0;) {
                    if (openers[j].first != want)
                        continue;
                    pairs.push_back({openers[j].second, k});
                    // Drops the matched opener and the unclosed ones above it: in "([)]" the round
                    // brackets pair up, and the later "]" finds no partner. Pairs are therefore
                    // nested or apart, but do not cross.
                    openers.resize(j);
                    break;
                }
            }
        }
        // Pairs were found in the order of their closing brackets; N0 needs the order of the
        // opening ones.
        std::sort(pairs.begin(), pairs.end());
    }
    if (!pairs.empty()) {
        // Strong types before each position (numbers as R), counted and the nearest one.
        std::vector<std::uint32_t> count_l(m + 1, 0), count_r(m + 1, 0);
        // Entry k describes the positions below k, hence the size of m + 1.
        std::vector<std::size_t> last_strong_at(m + 1, Paragraph::npos);
        for (std::size_t k = 0; k < m; ++k) {
            Dir s = strong_of(t(k));
            // Counting once before any pair is resolved is enough: brackets inside a pair open
            // later, so they are still undecided when that pair's turn comes.
            count_l[k + 1] = count_l[k] + (s == U_LEFT_TO_RIGHT);
            count_r[k + 1] = count_r[k] + (s == U_RIGHT_TO_LEFT);
            last_strong_at[k + 1] = s == U_OTHER_NEUTRAL ? last_strong_at[k] : k;
        }
        std::vector<Dir> before_n0(m);
        for (std::size_t k = 0; k < m; ++k)
            before_n0[k] = strong_of(t(k));
        // Brackets resolved so far: the latest before the current opening bracket, and closing
        // brackets not yet passed.
        std::size_t latest = Paragraph::npos;
        // Direction belonging to `latest`, meaningful once that is set.
        Dir latest_dir = U_OTHER_NEUTRAL;
        std::priority_queue<std::pair<std::size_t, Dir>, std::vector<std::pair<std::size_t, Dir>>,
                            std::greater<>>
            closers;
        // Marks behind a bracket had copied its neutral type in W1, so they must follow it to its
        // new direction.
        auto set_bracket = [&](std::size_t k, Dir d) {
            t(k) = d;
            for (std::size_t j = k + 1; j < m && was_nsm[j]; ++j)
                t(j) = d;
        };
        for (auto [open, close] : pairs) {
            // A resolved closing bracket becomes context only for pairs that open behind it. In
            // "(a (b) c)" the outer closer stays queued while the inner pair is resolved.
            while (!closers.empty() && closers.top().first < open) {
                if (latest == Paragraph::npos || closers.top().first > latest) {
                    latest = closers.top().first;
                    latest_dir = closers.top().second;
                }
                closers.pop();
            }
            Dir opposite = embedding == U_LEFT_TO_RIGHT ? U_RIGHT_TO_LEFT : U_LEFT_TO_RIGHT;
            auto inside = [&](Dir d) {
                const auto& count = d == U_LEFT_TO_RIGHT ? count_l : count_r;
                // Strong types strictly between the brackets: those before `close` minus those up
                // to and including `open`.
                return count[close] - count[open + 1] > 0;
            };
            Dir resolved = U_OTHER_NEUTRAL;
            // A strong type in the embedding direction settles the pair, whatever else it
            // contains.
            if (inside(embedding)) {
                resolved = embedding;
            } else if (inside(opposite)) {
                // With only the opposite direction inside, the text before the pair decides. In a
                // left-to-right paragraph, brackets around a Hebrew word turn right-to-left after
                // Hebrew text and stay left-to-right after Latin text.
                Dir context = sos;
                std::size_t original = last_strong_at[open];
                if (original != Paragraph::npos)
                    context = before_n0[original];
                // A bracket resolved earlier outranks the original strong type if it is nearer to
                // the opening bracket.
                if (latest != Paragraph::npos && (original == Paragraph::npos || latest > original))
                    context = latest_dir;
                resolved = context == opposite ? opposite : embedding;
            }
            // Without strong text inside, the brackets stay neutral and are left to N1 and N2.
            if (resolved == U_OTHER_NEUTRAL)
                continue;
            set_bracket(open, resolved);
            set_bracket(close, resolved);
            // The opening bracket is now the nearest context for pairs nested in this one.
            if (latest == Paragraph::npos || open > latest) {
                latest = open;
                latest_dir = resolved;
            }
            closers.push({close, resolved});
        }
    }

    // N1, N2
    for (std::size_t k = 0; k < m;) {
        if (!is_neutral_or_isolate(t(k))) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < m && is_neutral_or_isolate(t(end)))
            ++end;
        // Neutrals between equal directions take that direction, others the embedding's. At level
        // 0 a space between two Hebrew words becomes R, while one between a Hebrew and a Latin
        // word becomes L.
        Dir before = k == 0 ? sos : strong_of(t(k - 1));
        Dir after = end == m ? eos : strong_of(t(end));
        Dir d = before == after ? before : embedding;
        for (std::size_t j = k; j < end; ++j)
            t(j) = d;
        k = end;
    }
    // I1, I2
    for (std::size_t k = 0; k < m; ++k) {
        Dir d = t(k);
        std::uint8_t& out = p.levels[seq[k]];
        // At an even level R goes up by one and numbers by two, so digits within Hebrew at level 0
        // get 2 and still read left to right. At an odd level L and numbers go up by one. Other
        // types keep the explicit level.
        if (level % 2 == 0) {
            if (d == U_RIGHT_TO_LEFT)
                out = std::uint8_t(level + 1);
            else if (d == U_ARABIC_NUMBER || d == U_EUROPEAN_NUMBER)
                out = std::uint8_t(level + 2);
        } else if (d == U_LEFT_TO_RIGHT || d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER) {
            out = std::uint8_t(level + 1);
        }
    }
}

void resolve_paragraph(Paragraph& p) {
    std::size_t n = p.chars.size();
    p.types.assign(p.classes.begin(), p.classes.end());
    std::fill(p.levels.begin(), p.levels.end(), 0);
    // Comes first because explicit_levels looks up the matching PDIs for first-strong isolates.
    match_isolates(p);
    explicit_levels(p);

    // X9, X10: level runs of the characters that remain, joined across isolates.
    std::vector<std::size_t> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!is_removed(p.classes[i]))
            kept.push_back(i);
    std::vector<std::vector<std::size_t>> sequences;
    std::vector<std::size_t> sequence_of_initiator(n, Paragraph::npos);
    // For a, RLI, b, PDI, c the levels are 0 0 1 0 0 and the runs are {a, RLI}, {b} and {PDI, c}.
    // The last continues the first one's sequence, so c is resolved with a as its context and b is
    // kept apart.
    for (std::size_t r = 0; r < kept.size();) {
        std::size_t end = r;
        while (end < kept.size() && p.levels[kept[end]] == p.levels[kept[r]])
            ++end;
        std::size_t first = kept[r], last = kept[end - 1];
        std::size_t s = Paragraph::npos;
        if (p.classes[first] == U_POP_DIRECTIONAL_ISOLATE &&
            p.matching_initiator[first] != Paragraph::npos)
            s = sequence_of_initiator[p.matching_initiator[first]];
        if (s == Paragraph::npos) {
            s = sequences.size();
            sequences.emplace_back();
        }
        for (std::size_t k = r; k < end; ++k)
            sequences[s].push_back(kept[k]);
        // Only an initiator at the end of its run can be continued by a later run that starts with
        // its PDI.
        if (is_isolate_initiator(p.classes[last]) && p.matching_pdi[last] != Paragraph::npos)
            sequence_of_initiator[last] = s;
        r = end;
    }
    // Position of every kept character in `kept`, for its neighbours outside the sequence.
    std::vector<std::size_t> kept_index(n, Paragraph::npos);
    for (std::size_t k = 0; k < kept.size(); ++k)
        kept_index[kept[k]] = k;
    // The sequences' levels change as they are resolved; sos and eos use the explicit ones.
    std::vector<std::uint8_t> explicit_level(p.levels.begin(), p.levels.end());
    for (const auto& seq : sequences) {
        std::size_t first = seq.front(), last = seq.back();
        int level = explicit_level[first];
        // Neighbours are looked up in `kept`, so removed characters do not influence the
        // sequence's borders.
        std::size_t before = kept_index[first];
        int before_level = before == 0 ? 0 : explicit_level[kept[before - 1]];
        std::size_t after = kept_index[last] + 1;
        // An initiator without a PDI ends its sequence against the paragraph level 0, not against
        // the isolate's content.
        int after_level = after >= kept.size() || is_isolate_initiator(p.classes[last])
                              ? 0
                              : explicit_level[kept[after]];
        // The higher of the two levels at a border sets its direction, so a level 0 sequence next
        // to a level 1 one sees R on that side.
        resolve_sequence(p, seq, direction_of_level(std::max(level, before_level)),
                         direction_of_level(std::max(level, after_level)));
    }
    // Removed characters take the level of the character before them.
    for (std::size_t i = 0; i < n; ++i)
        if (is_removed(p.classes[i]))
            p.levels[i] = i == 0 ? 0 : p.levels[i - 1];
}

// Levels of the characters, paragraph by paragraph (P1: a paragraph separator ends one).
std::vector<std::uint8_t> resolve_levels(const std::vector<UChar32>& chars) {
    std::vector<std::uint8_t> levels(chars.size(), 0);
    std::vector<Dir> classes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        classes[i] = u_charDirection(chars[i]);
    for (std::size_t start = 0; start < chars.size();) {
        std::size_t end = start;
        while (end < chars.size() && classes[end] != U_BLOCK_SEPARATOR)
            ++end;
        // The separator belongs to the paragraph it ends, and a text ending in one gets no empty
        // paragraph after it.
        if (end < chars.size())
            ++end;
        Paragraph p;
        p.chars = std::span(chars).subspan(start, end - start);
        p.classes = std::span<const Dir>(classes).subspan(start, end - start);
        p.levels = std::span(levels).subspan(start, end - start);
        resolve_paragraph(p);
        start = end;
    }
    return levels;
}

// The UTF-16 form of a UTF-8 text and, per UTF-16 unit, the byte where its character starts.
struct Utf16Text {
    std::u16string units;
    std::vector<std::size_t> byte_of_unit;
};

Utf16Text to_utf16(std::string_view text) {
    Utf16Text out;
    // UTF-16 needs no more units than UTF-8 has bytes, so the byte count is an upper bound.
    out.units.reserve(text.size());
    out.byte_of_unit.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        UChar32 c = next_char(text, i);
        char16_t buffer[2];
        std::int32_t n = 0;
        U16_APPEND_UNSAFE(buffer, n, c);
        for (std::int32_t k = 0; k < n; ++k) {
            out.units.push_back(buffer[k]);
            // Both halves of a surrogate pair name the same byte. U+1F600 at byte 0 gives two
            // units with 0, and the next character starts at 4.
            out.byte_of_unit.push_back(start);
        }
    }
    return out;
}

// Neighbouring glyphs of one run that share a level, with the horizontal extent they cover. Pieces
// are mirrored and moved as a whole.
struct Piece {
    std::size_t run = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint8_t level = 0;
    float left = 0;
    float right = 0;
};

} // namespace

bool has_rtl(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (is_rtl_class(next_char(text, i)))
            return true;
    }
    return false;
}

std::vector<std::uint8_t> paragraph_levels(std::string_view text) {
    std::vector<UChar32> chars;
    std::vector<std::size_t> starts;
    chars.reserve(text.size());
    starts.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        chars.push_back(next_char(text, i));
    }
    std::vector<std::uint8_t> char_levels = resolve_levels(chars);
    std::vector<std::uint8_t> levels(text.size(), 0);
    for (std::size_t c = 0; c < chars.size(); ++c) {
        // Every byte of a character carries its level, so a lookup works with any byte index
        // inside it.
        std::size_t end = c + 1 < chars.size() ? starts[c + 1] : text.size();
        std::fill(levels.begin() + std::ptrdiff_t(starts[c]), levels.begin() + std::ptrdiff_t(end),
                  char_levels[c]);
    }
    return levels;
}

std::uint8_t level_at(std::span<const std::uint8_t> levels, std::size_t byte) {
    // Bytes beyond the levels count as left-to-right, which also makes an empty list mean level 0
    // throughout.
    return byte < levels.size() ? levels[byte] : 0;
}

std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels) {
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::uint8_t highest = 0;
    std::optional<std::uint8_t> lowest_odd;
    for (std::uint8_t level : levels) {
        highest = std::max(highest, level);
        if (level % 2 == 1 && (!lowest_odd || level < *lowest_odd))
            lowest_odd = level;
    }
    // Levels that are all even need no reversal, even if some are above 0.
    if (!lowest_odd)
        return order;
    // From the highest level down to the lowest odd one, each stretch at or above the level is
    // reversed. Levels 0 1 2 2 1 0 give 0 1 3 2 4 5 after level 2 and 0 4 2 3 1 5 after level 1,
    // so the two at level 2 end up in reading order again.
    for (int level = highest; level >= *lowest_odd; --level) {
        std::size_t i = 0;
        while (i < order.size()) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < order.size() && levels[order[end]] >= level)
                ++end;
            std::reverse(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end));
            i = end;
        }
    }
    return order;
}

// Expects each run's glyphs from left to right and the runs in the same order along the line. An
// empty result means the line is to be kept as it is, either because nothing has to change or
// because the shaper has already reordered it.
std::optional<std::vector<ReorderedPiece>>
reorder_glyph_runs(std::span<const std::vector<GlyphPosition>> runs,
                   std::span<const std::uint8_t> levels, float width, bool always) {
    std::vector<Piece> pieces;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto& glyphs = runs[r];
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            std::uint8_t level = level_at(levels, glyphs[g].byte_index);
            // A new run starts a new piece even at an equal level; testing `g == 0` first also
            // keeps `back()` from being called on an empty list.
            if (g == 0 || level != pieces.back().level)
                pieces.push_back({r, g, 0, level, glyphs[g].x, 0});
            ++pieces.back().count;
        }
    }
    // A piece reaches to the start of the next one, the last piece to the line's width, so gaps
    // between glyphs stay with the piece on their left.
    for (std::size_t p = 0; p < pieces.size(); ++p)
        pieces[p].right = p + 1 < pieces.size() ? pieces[p + 1].left : width;

    // A lone glyph has nothing to mirror within its piece but may still move with it.
    auto mirrors = [](const Piece& piece) { return piece.level % 2 == 1 && piece.count >= 2; };
    for (const Piece& piece : pieces) {
        if (!mirrors(piece))
            continue;
        const auto& glyphs = runs[piece.run];
        for (std::size_t g = piece.first + 1; g < piece.first + piece.count; ++g) {
            // Falling byte indices would be turned back into logical order by mirroring. Equal
            // ones, from several glyphs of one character, are accepted.
            if (glyphs[g].byte_index < glyphs[g - 1].byte_index)
                return std::nullopt; // the shaper has put this text in visual order already
        }
    }

    std::vector<ReorderedPiece> placed(pieces.size());
    bool mirrored = false;
    bool any_odd = false;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Piece& piece = pieces[p];
        const auto& glyphs = runs[piece.run];
        placed[p].run = piece.run;
        any_odd = any_odd || piece.level % 2 == 1;
        if (mirrors(piece)) {
            mirrored = true;
            // A glyph that reached from x to `next` is reflected within the piece, so its new left
            // edge comes from its old right one. In a piece from 10 to 40, glyphs at 10, 20 and 35
            // come out last first, at 10, 15 and 30.
            for (std::size_t k = piece.count; k-- > 0;) {
                std::size_t g = piece.first + k;
                float next = k + 1 < piece.count ? glyphs[g + 1].x : piece.right;
                placed[p].glyphs.push_back({g, piece.left + piece.right - next});
            }
        } else {
            for (std::size_t g = piece.first; g < piece.first + piece.count; ++g)
                placed[p].glyphs.push_back({g, glyphs[g].x});
        }
    }
    // `always` asks for the order even if the right-to-left pieces are single glyphs. A line
    // without glyphs also returns here, so `pieces.front()` below has an element.
    if (!mirrored && !(always && any_odd))
        return std::nullopt;

    std::vector<std::uint8_t> piece_levels;
    piece_levels.reserve(pieces.size());
    for (const Piece& piece : pieces)
        piece_levels.push_back(piece.level);
    std::vector<ReorderedPiece> out;
    out.reserve(pieces.size());
    float x = pieces.front().left;
    for (std::size_t p : visual_order(piece_levels)) {
        // Mirroring stayed within the piece's extent, so one shift places all its glyphs.
        float shift = x - pieces[p].left;
        for (PlacedGlyph& glyph : placed[p].glyphs)
            glyph.x += shift;
        x += pieces[p].right - pieces[p].left;
        out.push_back(std::move(placed[p]));
    }
    return out;
}

ShapedLine reorder_shaped_line(const ShapedLine& line, std::span<const std::uint8_t> levels,
                               bool always) {
    std::vector<std::vector<GlyphPosition>> runs;
    runs.reserve(line.runs.size());
    for (const ShapedRun& run : line.runs) {
        auto& positions = runs.emplace_back();
        positions.reserve(run.glyphs.size());
        for (const ShapedGlyph& glyph : run.glyphs)
            positions.push_back({glyph.byte_index, glyph.x});
    }
    auto pieces = reorder_glyph_runs(runs, levels, line.width, always);
    // The caller gets an unchanged copy, not an empty line.
    if (!pieces)
        return line;
    ShapedLine out{line.font_size, line.width, line.ascent, line.descent, line.length, {}};
    out.runs.reserve(pieces->size());
    for (const ReorderedPiece& piece : *pieces) {
        const ShapedRun& source = line.runs[piece.run];
        // One run per piece: a source run with mixed levels is split into several runs of the same
        // font.
        ShapedRun& run = out.runs.emplace_back();
        run.font = source.font;
        run.glyphs.reserve(piece.glyphs.size());
        for (const PlacedGlyph& placed : piece.glyphs) {
            // Copying the whole record keeps its other fields; only x depends on the order.
            ShapedGlyph glyph = source.glyphs[placed.glyph];
            glyph.x = placed.x;
            run.glyphs.push_back(glyph);
        }
    }
    return out;
}

ShapedLine reorder_if_rtl(const ShapedLine& line, std::string_view text) {
    // Spares purely left-to-right text the work of resolving levels.
    if (!has_rtl(text))
        return line;
    return reorder_shaped_line(line, paragraph_levels(text), false);
}

ShapedLine glyph_records(const QTextLayout& layout, std::string_view text, float font_size) {
    ShapedLine out;
    out.font_size = font_size;
    out.length = text.size();
    // A layout without lines yields just the font size and text length, with no runs.
    if (layout.lineCount() == 0)
        return out;
    // Further lines of the layout are not read, so the text is expected to be laid out as one
    // line.
    QTextLine line = layout.lineAt(0);
    out.width = float(line.naturalTextWidth());
    out.ascent = float(line.ascent());
    out.descent = float(line.descent());

    // Qt 6.4 has no glyph-to-character map, but it gives the glyphs of a range of characters:
    // each character cluster (between valid cursor positions) names its glyphs by id and x.
    Utf16Text utf16 = to_utf16(text);
    // The smaller length keeps both the cursor queries and the `byte_of_unit` lookups in range if
    // the layout's text differs from `text`.
    int length = int(std::min<std::size_t>(utf16.units.size(), std::size_t(layout.text().size())));
    std::map<std::pair<quint32, long long>, std::size_t> byte_of_glyph;
    // Glyphs are recognised again by id and position; x is rounded to 1/64 so that tiny
    // floating-point differences between the two queries do not matter.
    auto key = [](quint32 id, double x) { return std::pair{id, std::llround(x * 64)}; };
    for (int start = 0; start < length;) {
        // Extends to the next valid cursor position, so a base letter and its combining marks are
        // queried together, and all their glyphs get the byte where the cluster starts.
        int end = start + 1;
        while (end < length && !layout.isValidCursorPosition(end))
            ++end;
        for (const QGlyphRun& glyphs : line.glyphRuns(start, end - start)) {
            QList<quint32> ids = glyphs.glyphIndexes();
            QList<QPointF> positions = glyphs.positions();
            for (qsizetype g = 0; g < ids.size() && g < positions.size(); ++g)
                byte_of_glyph.emplace(key(ids[g], positions[g].x()),
                                      utf16.byte_of_unit[std::size_t(start)]);
        }
        start = end;
    }

    double origin_x = line.x();
    double baseline = line.y() + line.ascent();
    for (const QGlyphRun& glyph_run : line.glyphRuns()) {
        ShapedRun& run = out.runs.emplace_back();
        run.font = glyph_run.rawFont();
        QList<quint32> ids = glyph_run.glyphIndexes();
        QList<QPointF> positions = glyph_run.positions();
        for (qsizetype g = 0; g < ids.size(); ++g) {
            ShapedGlyph glyph;
            glyph.id = ids[g];
            // Positions become relative to the line's left edge and baseline, wherever the layout
            // placed the line.
            glyph.x = float(positions[g].x() - origin_x);
            glyph.y = float(positions[g].y() - baseline);
            auto found = byte_of_glyph.find(key(ids[g], positions[g].x()));
            // A glyph that was not recognised keeps the record's default byte index and emoji
            // flag.
            if (found != byte_of_glyph.end()) {
                glyph.byte_index = found->second;
                // next_char advances its index, so it works on a copy.
                std::size_t i = found->second;
                glyph.is_emoji = u_hasBinaryProperty(next_char(text, i), UCHAR_EMOJI_PRESENTATION);
            }
            run.glyphs.push_back(glyph);
        }
        // Qt lists a right-to-left run's glyphs in logical order at visual positions; records
        // go from left to right.
        if (glyph_run.isRightToLeft())
            std::reverse(run.glyphs.begin(), run.glyphs.end());
    }
    return out;
}

std::vector<UnitPlacement> place_units(std::span<const BidiUnit> units, float start_x) {
    struct Part {
        std::size_t unit;
        bool trailing;
        float width;
    };
    // `parts` and `levels` grow in step. A unit's trailing part is ordered by its own level and
    // may end up apart from the main part.
    std::vector<Part> parts;
    std::vector<std::uint8_t> levels;
    for (std::size_t u = 0; u < units.size(); ++u) {
        parts.push_back({u, false, units[u].main_width});
        levels.push_back(units[u].main_level);
        if (units[u].trailing) {
            parts.push_back({u, true, units[u].trailing->width});
            levels.push_back(units[u].trailing->level);
        }
    }
    std::vector<UnitPlacement> out(units.size());
    float x = start_x;
    // Widths 10, 20 and 30 at levels 0, 1 and 1 from x 0 are visited in the order 0, 2, 1, which
    // puts them at 0, 40 and 10. The result is still indexed by unit, not by visual position.
    for (std::size_t p : visual_order(levels)) {
        UnitPlacement& placement = out[parts[p].unit];
        if (parts[p].trailing) {
            placement.trailing_x = x;
            placement.trailing_placed = true;
        } else {
            placement.main_x = x;
        }
        x += parts[p].width;
    }
    return out;
}

} // namespace rich_text::bidi
