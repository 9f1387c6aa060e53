/*
 * Turns Fluent source text into a Resource by recursive descent and decodes the escapes of string
 * literals. Stream holds the read position and a look-ahead, which Parser uses to test what comes
 * next before it commits. parse() loops over the source one entry at a time; below it, patterns,
 * placeables and call arguments recurse into each other. A syntax error is thrown by fail() and
 * caught at the entry it occurred in, so the loop goes on and junk stands in for the broken entry.
 * String literals keep their escapes as written until unescape() is called on them.
 */
#include <algorithm>
#include <limits>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/fluent/syntax.hpp>

namespace ostrel_i18n::fluent {
namespace {

// Lies outside 0 to 255, the range of a byte read as unsigned char, so the end of the source
// cannot be confused with a byte.
constexpr int eof = -1;

// A syntax error inside one entry. It unwinds to the entry loop, which turns the entry into
// junk; it never leaves this file.
struct ParseError {
    std::string code;
    // Texts to insert into the message, such as the missing token, the allowed range or the bad
    // escape, depending on the code. They are also kept in the junk's annotation.
    std::vector<std::string> arguments;
};

// A code passed to fail() needs a branch here, or it gets the generic text at the end.
std::string error_message(const ParseError& e) {
    // A missing argument reads as an empty string, so a code raised without its arguments still
    // gives a message.
    const auto arg = [&](std::size_t i) {
        return i < e.arguments.size() ? e.arguments[i] : std::string();
    };
    const std::string& c = e.code;
    if (c == "E0001")
        return "Generic error";
    if (c == "E0002")
        return "Expected an entry start";
    if (c == "E0003")
        return "Expected token: \"" + arg(0) + "\"";
    if (c == "E0004")
        return "Expected a character from range: \"" + arg(0) + "\"";
    if (c == "E0005")
        return "Expected message \"" + arg(0) + "\" to have a value or attributes";
    if (c == "E0006")
        return "Expected term \"-" + arg(0) + "\" to have a value";
    if (c == "E0008")
        return "The callee has to be an upper-case identifier or a term";
    if (c == "E0009")
        return "The argument name has to be a simple identifier";
    if (c == "E0010")
        return "Expected one of the variants to be marked as default (*)";
    if (c == "E0011")
        return "Expected at least one variant after \"->\"";
    if (c == "E0012")
        return "Expected value";
    if (c == "E0013")
        return "Expected variant key";
    if (c == "E0014")
        return "Expected literal";
    if (c == "E0015")
        return "Only one variant can be marked as default (*)";
    if (c == "E0016")
        return "Message references cannot be used as selectors";
    if (c == "E0017")
        return "Terms cannot be used as selectors";
    if (c == "E0018")
        return "Attributes of messages cannot be used as selectors";
    if (c == "E0019")
        return "Attributes of terms cannot be used as placeables";
    if (c == "E0020")
        return "Unterminated string expression";
    if (c == "E0021")
        return "Positional arguments must not follow named arguments";
    if (c == "E0022")
        return "Named arguments must be unique";
    if (c == "E0025")
        return "Unknown escape sequence: \\" + arg(0) + ".";
    if (c == "E0026")
        return "Invalid Unicode escape sequence: " + arg(0) + ".";
    if (c == "E0027")
        return "Unbalanced closing brace in TextElement.";
    if (c == "E0028")
        return "Expected an inline expression";
    if (c == "E0029")
        return "Expected simple expression as selector";
    if (c == "E0030")
        return "Placeables nested too deeply";
    return "Generic error";
}

// Being noreturn, it can end a function that returns a value, as in get_entry() and get_literal()
// after their last case.
[[noreturn]] void fail(std::string code, std::vector<std::string> args = {}) {
    throw ParseError{std::move(code), std::move(args)};
}

// Identifiers are ASCII. The parameter is an int so that eof and bytes from 128 up can be passed
// and simply fail the test.
bool is_id_start(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_id_char(int c) {
    return is_id_start(c) || is_digit(c) || c == '_' || c == '-';
}
bool is_hex(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The source with a read position and a look-ahead offset; CR LF reads as one "\n".
class Stream {
public:
    explicit Stream(std::string_view s) : s_(s) {}

    std::string_view source() const { return s_; }
    std::size_t index = 0;
    // Distance of the look-ahead from index in bytes, so a CR LF counts two. current() ignores it,
    // while current_peek() and the peek functions work from it; next() and skip_to_peek() set it
    // back to zero.
    std::size_t peek_offset = 0;

    // A CR without a LF comes back as itself and is not a line end.
    int char_at(std::size_t offset) const {
        if (offset >= s_.size())
            return eof;
        if (s_[offset] == '\r' && offset + 1 < s_.size() && s_[offset + 1] == '\n')
            return '\n';
        return static_cast<unsigned char>(s_[offset]);
    }
    int raw_at(std::size_t offset) const {
        return offset < s_.size() ? static_cast<unsigned char>(s_[offset]) : eof;
    }
    int current() const { return char_at(index); }
    int current_peek() const { return char_at(index + peek_offset); }

    // Steps over one byte, or over both bytes of a CR LF, and stays put at the end of the source.
    // The result is the raw byte: when the new position is at a CR LF it is "\r", while current()
    // gives "\n".
    int next() {
        peek_offset = 0;
        if (raw_at(index) == '\r' && raw_at(index + 1) == '\n')
            ++index;
        if (index < s_.size())
            ++index;
        return raw_at(index);
    }
    // Makes the same step as next() with the look-ahead alone; index stays, so reset_peek() can
    // undo it. The result is a raw byte as well.
    int peek() {
        const std::size_t at = index + peek_offset;
        if (raw_at(at) == '\r' && raw_at(at + 1) == '\n')
            ++peek_offset;
        if (index + peek_offset < s_.size())
            ++peek_offset;
        return raw_at(index + peek_offset);
    }
    void reset_peek(std::size_t offset = 0) { peek_offset = offset; }
    void skip_to_peek() {
        index += peek_offset;
        peek_offset = 0;
    }

    // Passes spaces but not tabs. The view covers just the spaces passed by this call, even when
    // the look-ahead had already moved before it.
    std::string_view peek_blank_inline() {
        const std::size_t start = index + peek_offset;
        while (current_peek() == ' ')
            peek();
        return s_.substr(start, index + peek_offset - start);
    }
    std::string_view skip_blank_inline() {
        const auto blank = peek_blank_inline();
        skip_to_peek();
        return blank;
    }
    // The line ends of the blank lines ahead (as "\n" each); the look-ahead stops at the start
    // of the first line that is not blank.
    std::size_t peek_blank_block() {
        std::size_t lines = 0;
        while (true) {
            // Kept so that the indent of the first line with content can be given back;
            // get_pattern() measures that indent afterwards.
            const std::size_t line_start = peek_offset;
            peek_blank_inline();
            if (current_peek() == '\n') {
                ++lines;
                peek();
                continue;
            }
            // Spaces at the very end of the source are passed but do not count as a line.
            if (current_peek() == eof)
                return lines;
            reset_peek(line_start);
            return lines;
        }
    }
    std::size_t skip_blank_block() {
        const auto lines = peek_blank_block();
        skip_to_peek();
        return lines;
    }
    // Passes spaces and line ends alike, for places where the indent carries no meaning, such as
    // inside a placeable or before an attribute.
    void peek_blank() {
        while (current_peek() == ' ' || current_peek() == '\n')
            peek();
    }
    void skip_blank() {
        peek_blank();
        skip_to_peek();
    }
    void expect_char(char c) {
        if (current() == static_cast<unsigned char>(c)) {
            next();
            return;
        }
        fail("E0003", {std::string(1, c)});
    }
    void expect_line_end() {
        // The end of the source counts as a line end, so the last entry needs no newline.
        if (current() == eof)
            return;
        if (current() == '\n') {
            next();
            return;
        }
        fail("E0003", {"\u2424"});
    }

    bool is_identifier_start() const { return is_id_start(current_peek()); }
    // Expects the look-ahead at zero, since it peeks past a "-" from there, and leaves it at zero.
    // It tells "-5" from "-brand".
    bool is_number_start() {
        const int c = current() == '-' ? peek() : current();
        reset_peek();
        return is_digit(c);
    }
    bool is_value_start() const {
        const int c = current_peek();
        return c != '\n' && c != eof;
    }
    // Decides whether the line ahead goes on with a pattern; the look-ahead has to be at the start
    // of that line. A "{" continues at any indent, other text needs at least one space before it.
    // An indented "}", ".", "[" or "*" does not continue, as it can close a select expression or
    // begin an attribute or variant. On true the look-ahead is back at the line's start so the
    // indent can be measured; on false it may stand past the spaces.
    bool is_value_continuation() {
        const std::size_t column1 = peek_offset;
        peek_blank_inline();
        if (current_peek() == '{') {
            reset_peek(column1);
            return true;
        }
        if (peek_offset == column1)
            return false;
        const int c = current_peek();
        if (c != eof && c != '}' && c != '.' && c != '[' && c != '*') {
            reset_peek(column1);
            return true;
        }
        return false;
    }
    // level: 0 "#", 1 "##", 2 "###".
    bool is_next_line_comment(int level) {
        if (current() != '\n')
            return false;
        // The level is the number of "#" less one, so level 1 asks for two. In a "###" line the
        // third one then fails the test on the character behind them, which keeps comments of
        // different levels apart.
        for (int i = 0; i <= level; ++i) {
            if (peek() != '#') {
                reset_peek();
                return false;
            }
        }
        const int c = peek();
        reset_peek();
        // As in the reference parser, a CR LF right after the "#" does not continue the
        // comment (the next line starts a comment of its own).
        return c == ' ' || c == '\n';
    }
    // Accepts "[" and "*[" and restores the look-ahead, so get_variant() can read the mark itself.
    bool is_variant_start() {
        const std::size_t saved = peek_offset;
        if (current_peek() == '*')
            peek();
        const bool yes = current_peek() == '[';
        reset_peek(saved);
        return yes;
    }

    // Moves to the start of the next line that can begin an entry (a letter, "-" or "#").
    void skip_to_next_entry_start(std::size_t junk_start) {
        // Back to the line end before the error, but never before the entry's own start.
        if (index > junk_start) {
            // The failed entry may have read into the next one, as an unclosed placeable does, so
            // the search restarts at the last line end at or before the error.
            const auto nl = s_.rfind('\n', std::min(index, s_.size() - 1));
            if (nl != std::string_view::npos && nl > junk_start)
                index = nl;
        }
        while (current() != eof) {
            if (current() != '\n') {
                next();
                continue;
            }
            // Testing right after a line end keeps a letter inside a line from starting an entry.
            // On an empty CR LF line the raw byte is "\r", which fails the test, and the loop then
            // steps over that line end too.
            const int first = next();
            if (is_id_start(first) || first == '-' || first == '#')
                break;
        }
    }

    std::string take_identifier() {
        if (!is_id_start(current()))
            fail("E0004", {"a-zA-Z"});
        const std::size_t start = index;
        next();
        while (is_id_char(current()))
            next();
        return std::string(s_.substr(start, index - start));
    }

private:
    std::string_view s_;
};

// Text of a pattern before dedenting: a run of text or the line break and indent before a
// continuation line.
struct Indent {
    // Line ends first, then the spaces of the indent; dedent() relies on this order when it cuts
    // from the end.
    std::string value;
};
using RawElement = std::variant<TextElement, Placeable, Indent>;

// Works without backtracking: a choice is made by looking ahead, and what has been consumed is
// given back only in the recovery after an error. The source is viewed, not copied, and has to
// outlive the parser; the Resource holds strings of its own.
class Parser {
public:
    explicit Parser(std::string_view source) : ps_(source) {}

    Resource parse() {
        Resource res;
        ps_.skip_blank_block();
        std::optional<Comment> last_comment;
        while (ps_.current() != eof) {
            Entry entry = entry_or_junk();
            const auto blank_lines = ps_.skip_blank_block();
            // Holds back a "#" comment with no blank line behind it for the entry that follows. At
            // the end of the source nothing follows, and a held comment would be lost when the
            // loop ends, so there it goes to the body like other entries.
            if (const auto* c = std::get_if<Comment>(&entry);
                c && c->level == CommentLevel::Comment && blank_lines == 0 &&
                ps_.current() != eof) {
                // A comment that directly follows another (possible only after "#" CR LF)
                // replaces it, as in the reference parser.
                last_comment = std::move(*c);
                continue;
            }
            // A held comment becomes part of the message or term behind it. Before junk or another
            // comment it goes to the body first, which keeps the order of the source.
            if (last_comment) {
                if (auto* m = std::get_if<Message>(&entry))
                    m->comment = std::move(last_comment->content);
                else if (auto* t = std::get_if<Term>(&entry))
                    t->comment = std::move(last_comment->content);
                else
                    res.body.emplace_back(std::move(*last_comment));
                last_comment.reset();
            }
            res.body.push_back(std::move(entry));
        }
        return res;
    }

private:
    Stream ps_;
    // Number of placeables and call argument lists open at the read position, limited by
    // max_nesting. All recursion of the grammar passes through one of the two, so this bounds the
    // use of the call stack.
    std::size_t depth_ = 0;

    // Counts one level for the lifetime of a scope. The destructor also runs during unwinding, so
    // depth_ is back at zero when the next entry starts after an error.
    struct Nested {
        explicit Nested(std::size_t& d) : depth(d) {
            if (++depth > max_nesting) {
                // The destructor does not run for an object whose constructor throws, so the level
                // is taken back here.
                --depth;
                fail("E0030");
            }
        }
        ~Nested() { --depth; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        std::size_t& depth;
    };

    Entry entry_or_junk() {
        const std::size_t start = ps_.index;
        try {
            Entry entry = get_entry();
            // Belongs inside the try: text left over on the line behind a complete entry turns the
            // whole entry into junk.
            ps_.expect_line_end();
            return entry;
        } catch (ParseError& err) {
            std::size_t error_index = ps_.index;
            ps_.skip_to_next_entry_start(start);
            const std::size_t next_start = ps_.index;
            // Recovery can stop before the error. In "a = {\nb c" the parser reads "b" as a
            // reference and misses the "}" at offset 8, but the next entry starts at "b", offset
            // 6. The offset is then lowered to 6, so it does not point beyond the end of the junk.
            error_index = std::min(error_index, next_start);
            Junk junk;
            // Reaches up to the next entry start, so line ends and blank lines behind the broken
            // entry are part of the junk.
            junk.content = std::string(ps_.source().substr(start, next_start - start));
            Annotation a;
            a.message = error_message(err);
            a.code = std::move(err.code);
            a.arguments = std::move(err.arguments);
            a.offset = error_index;
            junk.annotations.push_back(std::move(a));
            return junk;
        }
    }

    Entry get_entry() {
        if (ps_.current() == '#')
            return get_comment();
        if (ps_.current() == '-')
            return get_term();
        if (ps_.is_identifier_start())
            return get_message();
        fail("E0002");
    }

    Comment get_comment() {
        int level = -1;
        std::string content;
        while (true) {
            int i = -1;
            // The first line sets the level with up to three "#", and later lines take as many as
            // it had. A fourth "#" is left over and fails on the expected space.
            while (ps_.current() == '#' && i < (level == -1 ? 2 : level)) {
                ps_.next();
                ++i;
            }
            if (level == -1)
                level = i;
            // A line may end right after its "#". Otherwise one space is required; it is not part
            // of the content, but further spaces are.
            if (ps_.current() != '\n') {
                ps_.expect_char(' ');
                const std::size_t from = ps_.index;
                while (ps_.current() != '\n' && ps_.current() != eof)
                    ps_.next();
                content.append(ps_.source().substr(from, ps_.index - from));
            }
            if (ps_.is_next_line_comment(level)) {
                content += '\n';
                ps_.next();
            } else {
                break;
            }
        }
        Comment c;
        c.level = level == 0   ? CommentLevel::Comment
                  : level == 1 ? CommentLevel::Group
                               : CommentLevel::Resource;
        c.content = std::move(content);
        return c;
    }

    Message get_message() {
        Message m;
        m.id = ps_.take_identifier();
        ps_.skip_blank_inline();
        ps_.expect_char('=');
        // The value may be missing if at least one attribute follows, so the check has to wait
        // until both are read.
        m.value = maybe_pattern();
        m.attributes = get_attributes();
        if (!m.value && m.attributes.empty())
            fail("E0005", {m.id});
        return m;
    }

    Term get_term() {
        ps_.expect_char('-');
        std::string id = ps_.take_identifier();
        ps_.skip_blank_inline();
        ps_.expect_char('=');
        // Unlike a message, a term needs a value even when it has attributes.
        auto value = maybe_pattern();
        if (!value)
            fail("E0006", {id});
        auto attributes = get_attributes();
        return Term{std::move(id), std::move(*value), std::move(attributes), std::nullopt};
    }

    Attribute get_attribute() {
        ps_.expect_char('.');
        std::string id = ps_.take_identifier();
        ps_.skip_blank_inline();
        ps_.expect_char('=');
        auto value = maybe_pattern();
        if (!value)
            fail("E0012");
        return Attribute{std::move(id), std::move(*value)};
    }

    std::vector<Attribute> get_attributes() {
        std::vector<Attribute> attrs;
        // Only the look-ahead crosses the blank lines. If no "." stands behind them, the line end
        // is still unread, and entry_or_junk() needs it there to close the entry.
        ps_.peek_blank();
        while (ps_.current_peek() == '.') {
            ps_.skip_to_peek();
            attrs.push_back(get_attribute());
            ps_.peek_blank();
        }
        return attrs;
    }

    VariantKey get_variant_key() {
        const int c = ps_.current();
        if (c == eof)
            fail("E0013");
        // A key that starts with a digit or "-" has to be a number, so "[1]" gives a NumberLiteral
        // and "[one]" a name.
        if (is_digit(c) || c == '-')
            return get_number();
        return ps_.take_identifier();
    }

    Variant get_variant(bool has_default) {
        bool is_default = false;
        if (ps_.current() == '*') {
            if (has_default)
                fail("E0015");
            ps_.next();
            is_default = true;
        }
        ps_.expect_char('[');
        ps_.skip_blank();
        VariantKey key = get_variant_key();
        ps_.skip_blank();
        ps_.expect_char(']');
        auto value = maybe_pattern();
        if (!value)
            fail("E0012");
        return Variant{std::move(key), Box<Pattern>(std::move(*value)), is_default};
    }

    // Reads variants until something other than "[" or "*[" comes, normally the closing brace,
    // which is left for get_placeable(). Each variant has to end its line. Exactly one must be the
    // default: a second is rejected in get_variant(), a missing one after the loop.
    std::vector<Variant> get_variants() {
        std::vector<Variant> variants;
        bool has_default = false;
        ps_.skip_blank();
        while (ps_.is_variant_start()) {
            variants.push_back(get_variant(has_default));
            has_default = has_default || variants.back().is_default;
            ps_.expect_line_end();
            ps_.skip_blank();
        }
        if (variants.empty())
            fail("E0011");
        if (!has_default)
            fail("E0010");
        return variants;
    }

    std::string get_digits() {
        const std::size_t start = ps_.index;
        while (is_digit(ps_.current()))
            ps_.next();
        if (ps_.index == start)
            fail("E0004", {"0-9"});
        return std::string(ps_.source().substr(start, ps_.index - start));
    }

    // Keeps the digits as written, so "1.50" stays "1.50" and the number of fraction digits is not
    // lost. A "." needs at least one digit behind it.
    NumberLiteral get_number() {
        std::string value;
        if (ps_.current() == '-') {
            ps_.next();
            value = "-" + get_digits();
        } else {
            value = get_digits();
        }
        if (ps_.current() == '.') {
            ps_.next();
            value += "." + get_digits();
        }
        return NumberLiteral{std::move(value)};
    }

    // An inline pattern starts on the line of its "="; a block pattern on a later indented
    // line, whose indent then counts towards the common indent.
    std::optional<Pattern> maybe_pattern() {
        // In "key = text" the look-ahead stops at the "t" and the pattern is inline. If a line end
        // comes first, the next line that is not blank has to qualify as a continuation. When it
        // does not, index has not moved, and the caller can still look for attributes from there.
        ps_.peek_blank_inline();
        if (ps_.is_value_start()) {
            ps_.skip_to_peek();
            return get_pattern(false);
        }
        ps_.peek_blank_block();
        if (ps_.is_value_continuation()) {
            ps_.skip_to_peek();
            return get_pattern(true);
        }
        return std::nullopt;
    }

    Pattern get_pattern(bool is_block) {
        std::vector<RawElement> elements;
        // The largest value stands for no indented line seen so far, so the first std::min takes
        // that line's indent. An inline first line has no indent to count.
        std::size_t common_indent = std::numeric_limits<std::size_t>::max();
        if (is_block) {
            const auto first_indent = ps_.skip_blank_inline();
            elements.emplace_back(Indent{std::string(first_indent)});
            common_indent = first_indent.size();
        }
        while (ps_.current() != eof) {
            const int c = ps_.current();
            if (c == '\n') {
                // The line end at the read position is counted too, so the result is at least 1,
                // and one empty line in between makes it 2.
                const auto blank_lines = ps_.peek_blank_block();
                if (ps_.is_value_continuation()) {
                    ps_.skip_to_peek();
                    const auto indent = ps_.skip_blank_inline();
                    common_indent = std::min(common_indent, indent.size());
                    std::string value(blank_lines, '\n');
                    value.append(indent);
                    elements.emplace_back(Indent{std::move(value)});
                    continue;
                }
                // The line end is left unread, since the code that closes an entry or a variant
                // expects to find it.
                ps_.reset_peek();
                break;
            }
            if (c == '{') {
                elements.emplace_back(get_placeable());
                continue;
            }
            // The "}" that closes a select expression has to start a line of its own, where the
            // last variant's pattern has already ended. One met within a line of text ends up
            // here.
            if (c == '}')
                fail("E0027");
            elements.emplace_back(get_text_element());
        }
        return dedent(std::move(elements), common_indent);
    }

    // Removes the indent shared by the lines, joins neighbouring texts and trims the end. Take a
    // block pattern with "A" indented by 4 spaces and "B" by 6: common_indent is 4, the first
    // indent vanishes, and the second shrinks from a line end with six spaces to a line end with
    // two, which gives "A\n  B".
    static Pattern dedent(std::vector<RawElement> elements, std::size_t common_indent) {
        Pattern out;
        for (auto& element : elements) {
            if (auto* p = std::get_if<Placeable>(&element)) {
                out.elements.emplace_back(std::move(*p));
                continue;
            }
            std::string text;
            if (auto* indent = std::get_if<Indent>(&element)) {
                // Cutting from the end takes spaces and leaves the line ends, because
                // common_indent is no larger than the number of spaces in any of the indents.
                const std::size_t cut = std::min(common_indent, indent->value.size());
                indent->value.resize(indent->value.size() - cut);
                if (indent->value.empty())
                    continue;
                text = std::move(indent->value);
            } else {
                text = std::move(std::get<TextElement>(element).value);
            }
            // Joins text, line break and text into one element, so no two text elements stand side
            // by side in the result.
            if (!out.elements.empty()) {
                if (auto* prev = std::get_if<TextElement>(&out.elements.back())) {
                    prev->value += text;
                    continue;
                }
            }
            out.elements.emplace_back(TextElement{std::move(text)});
        }
        if (!out.elements.empty()) {
            if (auto* last = std::get_if<TextElement>(&out.elements.back())) {
                auto& v = last->value;
                // Trims just a text at the very end; spaces before a final placeable stay. If
                // nothing is left, removing one element is enough, as an element before it can
                // only be a placeable.
                while (!v.empty() && (v.back() == ' ' || v.back() == '\n' || v.back() == '\r'))
                    v.pop_back();
                if (v.empty())
                    out.elements.pop_back();
            }
        }
        return out;
    }

    TextElement get_text_element() {
        std::string buffer;
        while (true) {
            const int c = ps_.current();
            // Stops before a line end so that get_pattern() can decide whether the next line
            // continues the pattern.
            if (c == eof || c == '{' || c == '}' || c == '\n')
                break;
            buffer += static_cast<char>(c);
            ps_.next();
        }
        return TextElement{std::move(buffer)};
    }

    // Checks an escape and returns it as written, with the backslash put back, since get_string()
    // has already consumed it.
    std::string get_escape_sequence() {
        const int c = ps_.current();
        if (c == '\\' || c == '"') {
            ps_.next();
            return std::string{'\\', static_cast<char>(c)};
        }
        if (c == 'u')
            return get_unicode_escape('u', 4);
        if (c == 'U')
            return get_unicode_escape('U', 6);
        fail("E0025", {c == eof ? std::string("undefined") : std::string(1, static_cast<char>(c))});
    }

    // Checks the count and kind of the digits but not the value: \UFFFFFF passes here, and
    // unescape() replaces it.
    std::string get_unicode_escape(char u, int digits) {
        ps_.expect_char(u);
        std::string sequence;
        for (int i = 0; i < digits; ++i) {
            const int c = ps_.current();
            if (c == eof || !is_hex(c)) {
                std::string shown = std::string("\\") + u + sequence;
                if (c != eof)
                    shown += static_cast<char>(c);
                else
                    shown += "undefined";
                fail("E0026", {shown});
            }
            sequence += static_cast<char>(c);
            ps_.next();
        }
        return std::string("\\") + u + sequence;
    }

    Placeable get_placeable() {
        Nested nested(depth_);
        ps_.expect_char('{');
        ps_.skip_blank();
        Expression expression = get_expression();
        ps_.expect_char('}');
        return Placeable{Box<Expression>(std::move(expression))};
    }

    Expression get_expression() {
        Expression selector = get_inline_expression();
        ps_.skip_blank();
        // A "-" without ">" is no arrow. The expression is returned as it is, and get_placeable()
        // then fails because the "}" is missing.
        if (ps_.current() == '-') {
            if (ps_.peek() != '>') {
                ps_.reset_peek();
                return selector;
            }
            // Strings, numbers, variables, function calls and attributes of terms may be
            // selectors; the other kinds are rejected, with separate codes for a message and for
            // its attribute.
            if (const auto* m = std::get_if<MessageReference>(&selector.value))
                fail(m->attribute ? "E0018" : "E0016");
            if (const auto* t = std::get_if<TermReference>(&selector.value)) {
                if (!t->attribute)
                    fail("E0017");
            } else if (std::holds_alternative<Placeable>(selector.value)) {
                fail("E0029");
            }
            ps_.next();
            ps_.next();
            ps_.skip_blank_inline();
            // The variants have to start on a new line after "->".
            ps_.expect_line_end();
            auto variants = get_variants();
            return Expression{
                SelectExpression{Box<Expression>(std::move(selector)), std::move(variants)}};
        }
        // The reverse of the selector rule: an attribute of a term can be selected on but not
        // shown as text.
        if (const auto* t = std::get_if<TermReference>(&selector.value); t && t->attribute)
            fail("E0019");
        return selector;
    }

    // NUMBER passes and Number does not, as lower-case letters are refused in every position.
    static bool is_function_name(std::string_view id) {
        if (id.empty() || !(id[0] >= 'A' && id[0] <= 'Z'))
            return false;
        return std::all_of(id.begin() + 1, id.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
    }

    Expression get_inline_expression() {
        if (ps_.current() == '{')
            return Expression{get_placeable()};
        // Has to come before the branch for terms, because a negative number starts with "-" too.
        if (ps_.is_number_start())
            return Expression{get_number()};
        if (ps_.current() == '"')
            return Expression{get_string()};
        if (ps_.current() == '$') {
            ps_.next();
            return Expression{VariableReference{ps_.take_identifier()}};
        }
        if (ps_.current() == '-') {
            ps_.next();
            TermReference t;
            t.id = ps_.take_identifier();
            if (ps_.current() == '.') {
                ps_.next();
                t.attribute = ps_.take_identifier();
            }
            // Spaces and line ends may stand before the "(". If there is none, index stays right
            // behind the reference, and the caller skips the blanks.
            ps_.peek_blank();
            if (ps_.current_peek() == '(') {
                ps_.skip_to_peek();
                t.arguments = get_call_arguments();
            }
            return Expression{std::move(t)};
        }
        if (ps_.is_identifier_start()) {
            std::string id = ps_.take_identifier();
            ps_.peek_blank();
            if (ps_.current_peek() == '(') {
                if (!is_function_name(id))
                    fail("E0008");
                ps_.skip_to_peek();
                return Expression{FunctionReference{std::move(id), get_call_arguments()}};
            }
            MessageReference m;
            m.id = std::move(id);
            // Tested at index and not at the look-ahead, so a "." behind a blank does not make an
            // attribute.
            if (ps_.current() == '.') {
                ps_.next();
                m.attribute = ps_.take_identifier();
            }
            return Expression{std::move(m)};
        }
        fail("E0028");
    }

    // A positional argument, or a named one (name: literal).
    std::variant<Expression, NamedArgument> get_call_argument() {
        Expression exp = get_inline_expression();
        ps_.skip_blank();
        if (ps_.current() != ':')
            return exp;
        // A name cannot be told from a message reference until the ":" is seen. In NUMBER($n,
        // digits: 2), "digits" is first read as a MessageReference, and its id then becomes the
        // name of the argument with the literal 2.
        if (auto* m = std::get_if<MessageReference>(&exp.value); m && !m->attribute) {
            ps_.next();
            ps_.skip_blank();
            return NamedArgument{std::move(m->id), get_literal()};
        }
        fail("E0009");
    }

    CallArguments get_call_arguments() {
        Nested nested(depth_);
        CallArguments args;
        ps_.expect_char('(');
        ps_.skip_blank();
        // Tested again after each comma, so a trailing comma before the ")" is allowed.
        while (ps_.current() != ')') {
            auto arg = get_call_argument();
            if (auto* named = std::get_if<NamedArgument>(&arg)) {
                for (const auto& n : args.named)
                    if (n.name == named->name)
                        fail("E0022");
                args.named.push_back(std::move(*named));
            } else if (!args.named.empty()) {
                fail("E0021");
            } else {
                args.positional.push_back(std::move(std::get<Expression>(arg)));
            }
            ps_.skip_blank();
            if (ps_.current() == ',') {
                ps_.next();
                ps_.skip_blank();
                continue;
            }
            break;
        }
        ps_.expect_char(')');
        return args;
    }

    StringLiteral get_string() {
        ps_.expect_char('"');
        std::string value;
        while (true) {
            const int c = ps_.current();
            if (c == eof || c == '"' || c == '\n')
                break;
            // The character is consumed first, so get_escape_sequence() starts behind the
            // backslash and an escaped quote does not end the string.
            ps_.next();
            if (c == '\\')
                value += get_escape_sequence();
            else
                value += static_cast<char>(c);
        }
        // A line end inside the string has its own code; at the end of the source expect_char()
        // reports the missing quote instead.
        if (ps_.current() == '\n')
            fail("E0020");
        ps_.expect_char('"');
        return StringLiteral{std::move(value)};
    }

    // A named argument takes a number or a string, not a variable or another expression.
    Literal get_literal() {
        if (ps_.is_number_start())
            return get_number();
        if (ps_.current() == '"')
            return get_string();
        fail("E0014");
    }
};

} // namespace

// Each junk entry carries the first error of its stretch of source, so this counts broken
// stretches and not every mistake in them.
std::size_t Resource::junk_count() const {
    return static_cast<std::size_t>(std::count_if(
        body.begin(), body.end(), [](const Entry& e) { return std::holds_alternative<Junk>(e); }));
}

Resource parse(std::string_view source) {
    return Parser(source).parse();
}

// Literals from parse() contain well-formed escapes only. In one built by other means, a backslash
// that starts no complete escape is copied as text, and so are the characters of the broken escape
// behind it.
std::string unescape(const StringLiteral& literal) {
    const std::string_view v = literal.value;
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 >= v.size()) {
            out += v[i];
            continue;
        }
        const char k = v[i + 1];
        if (k == '\\' || k == '"') {
            out += k;
            ++i;
            continue;
        }
        const std::size_t digits = k == 'u' ? 4 : k == 'U' ? 6 : 0;
        if (digits == 0 || i + 2 + digits > v.size() ||
            !std::all_of(v.begin() + static_cast<std::ptrdiff_t>(i + 2),
                         v.begin() + static_cast<std::ptrdiff_t>(i + 2 + digits),
                         [](char c) { return is_hex(static_cast<unsigned char>(c)); })) {
            out += v[i];
            continue;
        }
        const auto code =
            static_cast<char32_t>(std::stoul(std::string(v.substr(i + 2, digits)), nullptr, 16));
        // Surrogates (D800 to DFFF) and values above 10FFFF are not characters that UTF-8 can
        // encode, so U+FFFD takes their place.
        const bool valid = code <= 0xD7FF || (code >= 0xE000 && code <= 0x10FFFF);
        ostrel_core::text::append_utf8(out, valid ? code : U'\uFFFD');
        i += 1 + digits;
    }
    return out;
}

} // namespace ostrel_i18n::fluent
