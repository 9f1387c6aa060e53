/*
 * Parser reads the text once from left to right with a single cursor, collecting blocks and, from
 * the markers, a selection; editor() turns both into an EditorState. print goes the other way and
 * writes one fixed spelling, so text in that spelling comes back unchanged. Selection offsets are
 * bytes of the block's text after escapes are removed, with an image counting as long as its
 * placeholder text. Text that does not fit the grammar is reported by throwing
 * std::invalid_argument with the cursor position.
 */
#pragma once

// A compact text form of documents and selections, so that an editing case is one table row.
//
//   document := block ("|" block)*
//   block    := [kind] [list] [level] [align] ":" item*
//   kind     := "N" | "S" (signature) | "H" (quote header) | "Q" depth        (default N)
//   list     := "B" level (bullets) | "O" level (numbers); level := "L" digits otherwise
//   align    := "c" (center) | "e" (end)
//   item     := [style] '"' text '"' | [style] "@" width "x" height ["/" alt]  (an image)
//             | "^" (caret) | "[" (anchor) | "]" (head)
//   style    := "{" attr ("," attr)* "}";  attr := b i u s | c=RRGGBB | h=RRGGBB | z=points
//               | f=family | l=address
//
// Inside quotes "^", "[" and "]" mark the selection too; a backslash escapes the next byte. The
// printer writes a marker inside the quotes of the text run before it where there is one, and
// leaves out the kind "N" before a list or level.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace doc_text {

namespace doc = rte_model::doc;
namespace state = rte_model::state;

struct Parsed {
    doc::Document document;
    state::Selection selection;
};

// The parsed images share this one buffer, so they can differ in size, alt text and style but not
// in data.
inline doc::ImageBytes shared_test_bytes() {
    static const doc::ImageBytes bytes = doc::make_image_bytes({0x89, 'P', 'N', 'G'});
    return bytes;
}

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    // Reads at least one block, so an empty string is refused for lack of a ":". The two flags
    // live here because anchor and head may stand in different blocks.
    Parsed parse() {
        std::vector<doc::Block> blocks;
        bool anchor_seen = false;
        bool head_seen = false;
        while (true) {
            doc::Block b = block(blocks.size(), anchor_seen, head_seen);
            // Merging runs keeps the block's text as it is, so marker offsets recorded before this
            // still hold.
            b.normalize_runs();
            blocks.push_back(std::move(b));
            if (i_ == s_.size()) {
                break;
            }
            expect('|');
        }
        // A single "[" or "]" gives a collapsed selection at that place; with no marker the
        // selection keeps its default value.
        if (anchor_seen && !head_seen) {
            selection_.head = selection_.anchor;
        } else if (head_seen && !anchor_seen) {
            selection_.anchor = selection_.head;
        }
        return {doc::Document::from_blocks(std::move(blocks)), selection_};
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::invalid_argument(why + " at " + std::to_string(i_) + " in " + std::string(s_));
    }
    // The zero byte stands for the end of the input, so the loops below can test for it in place
    // of checking bounds.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void expect(char c) {
        if (peek() != c) {
            fail(std::string("expected ") + c);
        }
        ++i_;
    }
    // Takes as many digits as follow: in "10x20" the first call stops at "x" with 10.
    unsigned number() {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) {
            fail("expected a number");
        }
        unsigned n = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            n = n * 10 + static_cast<unsigned>(s_[i_++] - '0');
        }
        return n;
    }
    std::uint32_t hex() {
        const std::size_t start = i_;
        while (std::isxdigit(static_cast<unsigned char>(peek()))) {
            ++i_;
        }
        // Without a digit std::stoul itself throws std::invalid_argument, the same type that fail
        // uses.
        return static_cast<std::uint32_t>(
            std::stoul(std::string(s_.substr(start, i_ - start)), nullptr, 16));
    }
    // Ends at a comma or closing brace and knows no escapes, so a font family or link in a test
    // must contain neither.
    std::string word() {
        std::string out;
        while (peek() != ',' && peek() != '}' && peek() != '\0') {
            out += s_[i_++];
        }
        return out;
    }

    // Without an opening brace this gives the default style and leaves the cursor alone. "{}" is
    // refused, as an attribute must follow the brace; style_text accordingly writes no braces for
    // a plain style.
    doc::RunStyle style() {
        doc::RunStyle st;
        if (peek() != '{') {
            return st;
        }
        ++i_;
        while (true) {
            const char a = s_[i_++];
            switch (a) {
            case 'b':
                st.bold = true;
                break;
            case 'i':
                st.italic = true;
                break;
            case 'u':
                st.underline = true;
                break;
            case 's':
                st.strike = true;
                break;
            case 'c':
                expect('=');
                st.color = hex();
                break;
            case 'h':
                expect('=');
                st.highlight = hex();
                break;
            case 'z':
                expect('=');
                st.font_size = static_cast<std::uint16_t>(number());
                break;
            case 'f':
                expect('=');
                st.font_family = word();
                break;
            case 'l':
                expect('=');
                st.link = word();
                break;
            default:
                fail("unknown style attribute");
            }
            if (peek() == '}') {
                ++i_;
                return st;
            }
            expect(',');
        }
    }

    // Records a marker at the given position and tells whether c was one. It does not move the
    // cursor, so the caller steps over the character. A later marker of the same sort replaces an
    // earlier one.
    bool marker(char c, std::size_t block, std::size_t offset, bool& anchor_seen, bool& head_seen) {
        if (c == '^') {
            selection_.anchor = selection_.head = {block, offset};
            anchor_seen = head_seen = true;
        } else if (c == '[') {
            selection_.anchor = {block, offset};
            anchor_seen = true;
        } else if (c == ']') {
            selection_.head = {block, offset};
            head_seen = true;
        } else {
            return false;
        }
        return true;
    }

    // Reads the optional prefixes in their fixed order, then the items, and stops on "|" or the
    // end without consuming it. "Q1O2c:" gives quote depth 1, a numbered list at level 2 and
    // centred alignment.
    doc::Block block(std::size_t index, bool& anchor_seen, bool& head_seen) {
        doc::Block b;
        switch (peek()) {
        case 'N':
            ++i_;
            break;
        case 'S':
            ++i_;
            b.kind = doc::Signature{};
            break;
        case 'H':
            ++i_;
            b.kind = doc::QuoteHeader{};
            break;
        case 'Q':
            ++i_;
            b.kind = doc::Quote{static_cast<std::uint8_t>(number())};
            break;
        default:
            break;
        }
        if (peek() == 'B' || peek() == 'O') {
            b.list = s_[i_++] == 'B' ? doc::ListKind::Bullets : doc::ListKind::Numbers;
            b.level = static_cast<std::uint8_t>(number());
        } else if (peek() == 'L') {
            ++i_;
            b.level = static_cast<std::uint8_t>(number());
        }
        if (peek() == 'c' || peek() == 'e') {
            b.alignment = s_[i_++] == 'c' ? doc::Alignment::Center : doc::Alignment::End;
        }
        expect(':');
        // Bytes of the runs read so far in this block; markers between items are recorded at this
        // offset.
        std::size_t offset = 0;
        while (peek() != '|' && peek() != '\0') {
            if (marker(peek(), index, offset, anchor_seen, head_seen)) {
                ++i_;
                continue;
            }
            // A style belongs to the item right after it, so a marker has to come before the style
            // and not between the two.
            const doc::RunStyle st = style();
            if (peek() == '@') {
                ++i_;
                doc::InlineImage image;
                image.mime_type = "image/png";
                image.data = shared_test_bytes();
                image.width = number();
                expect('x');
                image.height = number();
                if (peek() == '/') {
                    ++i_;
                    // Alt text has no quotes, so it runs up to a character that could begin
                    // another item, a marker or the next block, and cannot contain one.
                    while (peek() != '|' && peek() != '\0' && peek() != '"' && peek() != '{' &&
                           peek() != '@' && peek() != '^' && peek() != '[' && peek() != ']') {
                        image.alt += s_[i_++];
                    }
                }
                doc::Run r = doc::Run::image_run(std::move(image));
                r.style = st;
                // In the block's text the image is as long as its run's placeholder, so a marker
                // after it must count those bytes.
                offset += r.text.size();
                b.runs.push_back(std::move(r));
                continue;
            }
            expect('"');
            std::string text;
            while (peek() != '"') {
                if (peek() == '\0') {
                    fail("unterminated text");
                }
                char c = s_[i_++];
                // Escapes are handled before markers; otherwise "\^" would set the caret and not
                // add the character.
                if (c == '\\') {
                    text += s_[i_++];
                    continue;
                }
                // The offset counts only bytes already stored: in "a\"b^" the caret lands at 3,
                // since the backslash is not text.
                if (marker(c, index, offset + text.size(), anchor_seen, head_seen)) {
                    continue;
                }
                text += c;
            }
            ++i_;
            offset += text.size();
            b.runs.push_back(doc::Run{std::move(text), st, std::nullopt});
        }
        return b;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    state::Selection selection_;
};

inline Parsed parse(std::string_view s) {
    return Parser(s).parse();
}

inline doc::Document document(std::string_view s) {
    return parse(s).document;
}

inline state::EditorState editor(std::string_view s) {
    Parsed p = parse(s);
    // Moving the document out leaves p.selection intact, and the document goes in first because
    // the selection refers to its blocks.
    state::EditorState st(std::move(p.document));
    st.set_selection(p.selection);
    return st;
}

// The attributes come in a fixed order, with colours as lower-case hex of at least six digits. A
// table row has to be spelled the same way to round-trip, for example {b,c=1e1e1e} and not
// {c=1E1E1E,b}.
inline std::string style_text(const doc::RunStyle& st) {
    std::string attrs;
    const auto add = [&](const std::string& a) {
        attrs += attrs.empty() ? "" : ",";
        attrs += a;
    };
    // Enough for the longest colour entry: two characters, eight hex digits and the terminator
    // make 11.
    char buf[16];
    if (st.bold)
        add("b");
    if (st.italic)
        add("i");
    if (st.underline)
        add("u");
    if (st.strike)
        add("s");
    if (st.color) {
        std::snprintf(buf, sizeof buf, "c=%06x", *st.color);
        add(buf);
    }
    if (st.highlight) {
        std::snprintf(buf, sizeof buf, "h=%06x", *st.highlight);
        add(buf);
    }
    if (st.font_size)
        add("z=" + std::to_string(*st.font_size));
    if (st.font_family)
        add("f=" + *st.font_family);
    if (st.link)
        add("l=" + *st.link);
    return attrs.empty() ? "" : "{" + attrs + "}";
}

// Prints blocks with the markers of `selection` (none when absent).
inline std::string print(const doc::Document& d,
                         const std::optional<state::Selection>& selection = std::nullopt) {
    std::string out;
    // Gives the markers that belong at one position, or an empty string. A collapsed selection is
    // written as "^" alone.
    const auto markers_at = [&](std::size_t block, std::size_t offset) {
        std::string m;
        if (!selection) {
            return m;
        }
        const doc::Position p{block, offset};
        if (selection->collapsed()) {
            if (selection->head == p)
                m += '^';
            return m;
        }
        if (selection->anchor == p)
            m += '[';
        if (selection->head == p)
            m += ']';
        return m;
    };
    for (std::size_t bi = 0; bi < d.block_count(); ++bi) {
        const doc::Block& b = d.block(bi);
        if (bi > 0)
            out += '|';
        if (std::holds_alternative<doc::Normal>(b.kind)) {
            if (!b.list && b.level == 0)
                out += 'N'; // "B0:", "L2:" need no kind letter
        }
        else if (std::holds_alternative<doc::Signature>(b.kind))
            out += 'S';
        else if (std::holds_alternative<doc::QuoteHeader>(b.kind))
            out += 'H';
        else
            out += "Q" + std::to_string(std::get<doc::Quote>(b.kind).depth);
        // A list shows its level even when that is 0, while a level without a list is written only
        // above 0, matching what the parser accepts.
        if (b.list) {
            out += b.list == doc::ListKind::Bullets ? 'B' : 'O';
            out += std::to_string(b.level);
        } else if (b.level > 0) {
            out += "L" + std::to_string(b.level);
        }
        if (b.alignment == doc::Alignment::Center)
            out += 'c';
        else if (b.alignment == doc::Alignment::End)
            out += 'e';
        out += ':';
        std::size_t offset = 0;
        bool boundary_printed = false; // the markers at `offset` are already written
        // The end of one run and the start of the next are the same offset, so its markers must be
        // written once. A text run writes them before its closing quote and sets the flag; an
        // image has no quotes to hold them and leaves them to what follows. A bold "ab" and a
        // plain "cd" with the caret at 2 print as {b}"ab^""cd".
        for (const doc::Run& r : b.runs) {
            // Written ahead of the style, because the parser accepts no marker between a style and
            // its item.
            if (r.image && !boundary_printed)
                out += markers_at(bi, offset);
            out += style_text(r.style);
            if (r.image) {
                out += '@' + std::to_string(r.image->width) + 'x' + std::to_string(r.image->height);
                if (!r.image->alt.empty())
                    out += '/' + r.image->alt;
                offset += r.text.size();
                boundary_printed = false;
                continue;
            }
            out += '"';
            for (std::size_t k = 0; k < r.text.size(); ++k) {
                // Byte 0 is skipped when the run before has already written the markers for this
                // offset.
                if (k > 0 || !boundary_printed)
                    out += markers_at(bi, offset + k);
                const char c = r.text[k];
                // Quotes, backslashes and marker characters would be read as syntax; "|" needs no
                // escape, since the parser gives it no meaning inside quotes.
                if (c == '"' || c == '\\' || c == '^' || c == '[' || c == ']')
                    out += '\\';
                out += c;
            }
            offset += r.text.size();
            out += markers_at(bi, offset);
            out += '"';
            boundary_printed = true;
        }
        // Reached by a block without runs, such as "N:^", and by one that ends in an image.
        if (!boundary_printed)
            out += markers_at(bi, offset);
    }
    return out;
}

// The selection is passed along here, so expected text for an editor has to include its markers,
// unlike that for a bare document.
inline std::string print(const state::EditorState& st) {
    return print(st.document(), st.selection());
}

} // namespace doc_text
