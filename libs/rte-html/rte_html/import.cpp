/*
 * Reads HTML into a document in three steps: cut out the clipboard fragment, collect the tokens in
 * a list, and replay that list through `ImportState`. The state keeps a stack of open elements
 * with inherited styles, gathers runs, and turns them into a block whenever a paragraph ends. A
 * root marker anywhere in the tokens selects a mode for the program's own output, in which spaces
 * count literally and only text inside the root is read. Other HTML gets white space collapsing,
 * presentational attributes and a trim of empty blocks at both ends.
 */
#include "rte_html/import.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostrel_core/text.hpp>
#include <rte_model/doc/image.hpp>
#include <rte_model/links.hpp>
#include <unordered_map>

namespace rte_html::import {
namespace {

namespace doc = rte_model::doc;
namespace text = ostrel_core::text;

constexpr std::string_view line_separator = doc::line_separator;
constexpr std::string_view no_break_space = "\xC2\xA0";
constexpr std::string_view horizontal_rule = "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94"; // ———

template <std::size_t N> bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Elements whose start tag or closing end tag ends the paragraph.
bool is_block(std::string_view name) {
    static constexpr std::string_view names[] = {
        "address", "article", "aside", "blockquote", "body",       "caption", "center",  "dd",
        "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure",  "footer",  "form",
        "h1",      "h2",      "h3",    "h4",         "h5",         "h6",      "header",  "html",
        "li",      "main",    "nav",   "ol",         "p",          "pre",     "section", "table",
        "tbody",   "tfoot",   "thead", "tr",         "ul"};
    return is_one_of(name, names);
}

bool is_list(std::string_view name) {
    return name == "ul" || name == "ol" || name == "dir" || name == "menu";
}

// Elements whose content never becomes text.
bool hides_content(std::string_view name) {
    static constexpr std::string_view names[] = {
        "svg",    "head",   "math",    "style",    "title",    "script",   "iframe",
        "object", "select", "noembed", "template", "noscript", "noframes", "textarea"};
    return is_one_of(name, names);
}

// Void elements that carry nothing the document can hold.
bool is_ignored(std::string_view name) {
    static constexpr std::string_view names[] = {
        "area", "base", "link", "meta", "embed", "input", "param", "col", "source", "track", "wbr"};
    return is_one_of(name, names);
}

// Media types compare without regard to ASCII case.
bool is_image_type(std::string_view mime_type) {
    for (std::string_view type :
         {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp"}) {
        if (text::ascii_iequals(mime_type, type)) {
            return true;
        }
    }
    return false;
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

const std::string* attribute(const html_tokens::StartTag& tag, std::string_view name) {
    for (const html_tokens::Attribute& a : tag.attributes) {
        if (a.name == name) {
            return &a.value;
        }
    }
    return nullptr;
}

// The value must be exactly "doc"; the signature and quote-header markers do not make a root.
bool marks_root(const html_tokens::StartTag& tag) {
    const std::string* marker = attribute(tag, "data-ostrel");
    return marker != nullptr && *marker == "doc";
}

// An image size attribute: trimmed, a trailing "px" removed, an unsigned decimal.
std::optional<std::uint32_t> dimension(const std::string* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string_view v = trim_ascii(*value);
    // "120px" gives 120. A value that does not parse or exceeds 32 bits counts like a missing
    // attribute.
    if (v.ends_with("px")) {
        v.remove_suffix(2);
    }
    const auto n = parse_unsigned(v);
    if (!n || *n > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*n);
}

// side × round(other × side / natural_side), the other side at least 1.
std::uint32_t scaled(std::uint32_t other, std::uint32_t side, std::uint32_t natural_side) {
    const double v = std::round(static_cast<double>(other) * side / natural_side);
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(std::min(v, 4294967295.0)), 1);
}

// True for empty text as well. next_char moves `i` forward, which is what ends the loop.
bool only_white_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!text::is_white_space(text::next_char(s, i))) {
            return false;
        }
    }
    return true;
}

// Stores the tokenizer's events as tokens. The start tag handler also steers the tokenizer: its
// return value decides how the text after the tag is read.
class TokenList final : public html_tokens::Sink {
public:
    explicit TokenList(std::vector<Token>& out) : out_(out) {}

    html_tokens::TextState start_tag(const html_tokens::StartTag& tag) override {
        out_.emplace_back(tag);
        const std::string_view n = tag.name;
        // In these elements "<" does not start ordinary markup. With the plain Data state, a tag
        // written inside a script would become a real element.
        if (n == "script") {
            return html_tokens::TextState::ScriptData;
        }
        if (n == "style" || n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes" ||
            n == "noscript") {
            return html_tokens::TextState::Rawtext;
        }
        if (n == "title" || n == "textarea") {
            return html_tokens::TextState::Rcdata;
        }
        if (n == "plaintext") {
            return html_tokens::TextState::Plaintext;
        }
        return html_tokens::TextState::Data;
    }

    void end_tag(std::string_view name) override { out_.emplace_back(EndTag{std::string(name)}); }

    void characters(std::string_view data) override {
        if (!out_.empty()) {
            // Neighbouring pieces of text merge into one token, so a multi-byte sequence delivered
            // in two pieces can still be matched as a whole.
            if (auto* t = std::get_if<Text>(&out_.back())) {
                t->text += data;
                return;
            }
        }
        out_.emplace_back(Text{std::string(data)});
    }

private:
    std::vector<Token>& out_;
};

// A run of the paragraph being built. An image run carries the object replacement character as its
// text, so the image takes up a place in the block's text.
struct PendingRun {
    std::string text;
    InlineStyle style;
    std::optional<doc::InlineImage> image;
};

// Consumes the tokens in order. The paragraph being built lives in runs_ and pending_space_ and
// takes its block properties from top() at the moment it ends. Hence end_paragraph() has to run
// before the stack changes. take_blocks() moves the result out and belongs at the very end.
class ImportState {
public:
    ImportState(const ImportOptions& options, const ImageResolver& resolver, bool own,
                std::size_t input_size)
        : options_(options), resolver_(resolver), own_(own),
          // The model gives every run its own copy of its link. Our own HTML writes the link
          // of every run, so this never bites there; in foreign HTML one long address over
          // many runs could otherwise make the document far larger than the input.
          link_budget_(4 * input_size + (1u << 20)) {}

    void walk_node(const html_tokens::StartTag& tag);
    void end_tag(std::string_view name);
    void characters(std::string_view data);
    void end_paragraph(bool forced);
    void append_text(std::string_view data, const InlineStyle& style);

    std::vector<doc::Block> take_blocks() { return std::move(blocks_); }

private:
    // The reference points into stack_, so it must not be used after a push or pop.
    const ElementStyle& top() const { return stack_.empty() ? base_ : stack_.back(); }

    // Text inside `style` reaches the document.
    bool readable(const ElementStyle& style) const {
        return !style.hidden && (!own_ || style.in_root);
    }

    bool ends_with_break() const {
        return !runs_.empty() && !runs_.back().image &&
               std::string_view(runs_.back().text).ends_with(line_separator);
    }

    // Writes the pending space where a space is visible: not at the start of the paragraph and
    // not after a line break.
    void write_pending_space() {
        if (pending_space_ && !runs_.empty() && !ends_with_break()) {
            const InlineStyle style = *pending_space_;
            append_text(" ", style);
        }
        pending_space_.reset();
    }

    // Removes the entries from `index` upwards and keeps open_count_ in step; end_tag() relies on
    // those counts.
    void pop_to(std::size_t index) {
        while (stack_.size() > index) {
            --open_count_[stack_.back().name];
            stack_.pop_back();
        }
    }

    void image(const html_tokens::StartTag& tag);
    void collapse_white_space(std::string_view data, const InlineStyle& style);

    const ImportOptions& options_;
    const ImageResolver& resolver_;
    // True for the program's own output, decided before the first token is replayed.
    const bool own_;
    // Bytes of link addresses that may still be given to new runs.
    std::size_t link_budget_;
    const ElementStyle base_;
    std::vector<ElementStyle> stack_;
    // Number of stack entries per element name. A stray end tag is recognised by it without
    // searching the stack.
    std::unordered_map<std::string, std::size_t> open_count_;
    std::vector<PendingRun> runs_;
    std::vector<doc::Block> blocks_;
    // White space seen but not yet written, with the style of the place where it began. In "a <b>
    // b</b>" the single space that remains is therefore not bold.
    std::optional<InlineStyle> pending_space_;
};

// Extends the last run if the style is equal, otherwise starts a new one. Image runs are never
// extended.
void ImportState::append_text(std::string_view data, const InlineStyle& style) {
    if (data.empty()) {
        return;
    }
    const auto join = [&](const InlineStyle& s) {
        if (!runs_.empty() && !runs_.back().image && runs_.back().style == s) {
            runs_.back().text += data;
            return true;
        }
        return false;
    };
    if (join(style)) {
        return;
    }
    // When the address no longer fits the budget, the text stays and only the link goes. Joining
    // an existing run costs nothing, which is why join() is tried first.
    if (style.link && style.link->size() > link_budget_) {
        InlineStyle plain = style;
        plain.link.reset();
        if (!join(plain)) {
            runs_.push_back(PendingRun{std::string(data), std::move(plain), std::nullopt});
        }
        return;
    }
    if (style.link) {
        link_budget_ -= style.link->size();
    }
    runs_.push_back(PendingRun{std::string(data), style, std::nullopt});
}

// Closes the current paragraph as a block. Without runs nothing is written unless `forced` is set,
// which the preformatted text needs for its blank lines.
void ImportState::end_paragraph(bool forced) {
    // Collapsible white space at the end of a paragraph is not visible, so it is dropped.
    pending_space_.reset();
    if (runs_.empty() && !forced) {
        return;
    }
    const ElementStyle& t = top();
    doc::Block b;
    // Quote depth wins over the section: a signature inside a blockquote becomes a quote.
    if (t.quote_depth != 0) {
        b.kind = doc::Quote{t.quote_depth};
    } else {
        b.kind = t.section;
    }
    b.alignment = t.alignment;
    // The export writes one more "<br>" after a final soft break; a lone break at the end of a
    // paragraph is not kept.
    if (ends_with_break()) {
        runs_.back().text.resize(runs_.back().text.size() - line_separator.size());
    }
    b.runs.reserve(runs_.size());
    for (PendingRun& r : runs_) {
        doc::Run run;
        run.text = std::move(r.text);
        run.style = r.style.run_style();
        run.image = std::move(r.image);
        b.runs.push_back(std::move(run));
    }
    runs_.clear();
    b.normalize_runs();
    // In foreign HTML a paragraph such as "<p>&nbsp;</p>" serves as a blank line. It stays as a
    // block without runs, which import_html_with() can recognise when it trims the ends.
    if (!own_ && only_white_space(b.text())) {
        b.runs.clear();
    }

    // list_depth counts from 1 and levels from 0, so text in the outermost list has depth 0.
    const std::uint32_t depth = t.list_depth == 0 ? 0 : t.list_depth - 1;
    // The indices are stack positions. An item counts only if it lies inside the innermost list:
    // with ul at 0, li at 1 and another ul at 2, text directly in the inner ul has list 2 and item
    // 1 and is not in an item.
    const bool in_item =
        t.item != ElementStyle::none && (t.list == ElementStyle::none || t.list < t.item);
    // The marker belongs to the first paragraph of an item. The flag is cleared on the item's own
    // stack entry, so paragraphs ended in nested elements use it up too. An item outside a list
    // gets a bullet.
    if (in_item && stack_[t.item].first_paragraph) {
        stack_[t.item].first_paragraph = false;
        b.list = t.list_kind.value_or(doc::ListKind::Bullets);
        b.level = static_cast<std::uint8_t>(std::min<std::uint32_t>(depth, 8));
    } else if (in_item) {
        // Further paragraphs of the item have no marker and sit one level deeper, in line with the
        // item's text: depth 0 gives level 1. Capping at 7 before adding keeps the maximum at 8.
        b.level = static_cast<std::uint8_t>(std::min<std::uint32_t>(depth, 7) + 1);
    } else {
        b.level = std::min<std::uint8_t>(t.indent, 8);
    }
    blocks_.push_back(std::move(b));
}

// Turns each stretch of white space into at most one space, written only once visible text
// follows. pending_space_ outlives the call, so white space on both sides of a tag also becomes
// one space: "a \n b" gives "a b".
void ImportState::collapse_white_space(std::string_view data, const InlineStyle& style) {
    std::string gathered;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            append_text(gathered, style);
            gathered.clear();
            if (!pending_space_) {
                pending_space_ = style;
            }
            continue;
        }
        if (pending_space_) {
            append_text(gathered, style);
            gathered.clear();
            write_pending_space();
        }
        // A no-break space becomes an ordinary space but counts as text, so "a&nbsp;&nbsp;b" keeps
        // both spaces.
        if (data.substr(i).starts_with(no_break_space)) {
            gathered += ' ';
            i += no_break_space.size() - 1;
        } else {
            gathered += c;
        }
    }
    append_text(gathered, style);
}

void ImportState::characters(std::string_view data) {
    const ElementStyle& t = top();
    if (!readable(t)) {
        return;
    }
    if (own_) {
        // Runs of spaces arrive as "&nbsp;"; a real no-break space has a marker of its own.
        std::string s;
        s.reserve(data.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data.substr(i).starts_with(no_break_space)) {
                s += ' ';
                i += no_break_space.size() - 1;
            } else {
                s += data[i];
            }
        }
        // Nothing is collapsed: the export writes no white space for layout, so "a &nbsp;b" comes
        // back with its two spaces.
        append_text(s, t.run);
        return;
    }
    // Each line of preformatted text is a paragraph of its own. "a\n\nb" ends "a", ends an empty
    // paragraph, and leaves "b" open for whatever follows.
    if (t.preformatted) {
        const InlineStyle style = t.run;
        std::size_t start = 0;
        while (true) {
            const std::size_t lf = data.find('\n', start);
            std::string_view line = data.substr(start, lf == data.npos ? data.npos : lf - start);
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            append_text(line, style);
            if (lf == data.npos) {
                break;
            }
            end_paragraph(true);
            start = lf + 1;
        }
        return;
    }
    const InlineStyle style = t.run;
    collapse_white_space(data, style);
}

void ImportState::end_tag(std::string_view name) {
    const auto count = open_count_.find(std::string(name));
    // An end tag without an open element is ignored. Past this point a match exists, so the search
    // below cannot run off the bottom of the stack.
    if (count == open_count_.end() || count->second == 0) {
        return;
    }
    std::size_t match = stack_.size() - 1;
    bool block = is_block(name);
    while (stack_[match].name != name) {
        // Elements left open above the match close with it. If one of them is a block, the
        // paragraph ends even for an inline tag: in "<b><p>x</b>" the "</b>" ends it.
        block = block || is_block(stack_[match].name);
        --match;
    }
    if (block) {
        // Comes before pop_to(), because the block takes its list, quote and alignment from the
        // elements about to be removed.
        end_paragraph(false);
    }
    pop_to(match);
}

// Handles a start tag. Void elements act at once and return without being pushed, since no end tag
// would ever remove them. Other elements push a copy of the parent's style with their own changes.
void ImportState::walk_node(const html_tokens::StartTag& tag) {
    const std::string_view name = tag.name;
    // A body left without "</head>" would otherwise be read as part of the hidden head.
    if (name == "body" && open_count_["head"] > 0) {
        std::size_t head = stack_.size() - 1;
        while (stack_[head].name != "head") {
            --head;
        }
        pop_to(head);
    }
    if (is_block(name)) {
        // Text gathered so far belongs to the parent, so it is ended before the new element goes
        // on the stack.
        end_paragraph(false);
    }
    const ElementStyle& parent = top();
    if (name == "br") {
        if (readable(parent)) {
            // White space before a line break is not visible.
            pending_space_.reset();
            const InlineStyle style = parent.run;
            append_text(line_separator, style);
        }
        return;
    }
    if (name == "hr") {
        // Foreign rules become a paragraph of three dashes. The export writes no "hr", so in own
        // documents it is skipped.
        if (!own_ && !parent.hidden) {
            end_paragraph(false);
            append_text(horizontal_rule, InlineStyle{});
            end_paragraph(false);
        }
        return;
    }
    if (name == "img") {
        if (readable(parent)) {
            image(tag);
        }
        return;
    }
    if (is_ignored(name)) {
        return;
    }

    // Inheritance works by this copy: run style, list and item positions, quote depth and section
    // all carry over. The fields reset below belong to one element alone.
    ElementStyle s = parent;
    s.first_paragraph = false;
    s.indent = 0;
    s.name = tag.name;
    const bool root = marks_root(tag);
    s.in_root = parent.in_root || root;
    s.hidden = parent.hidden || hides_content(name) || attribute(tag, "hidden") != nullptr;
    const std::size_t index = stack_.size();

    if (name == "a") {
        const std::string* href = attribute(tag, "href");
        const std::string_view address = href != nullptr ? trim_ascii(*href) : std::string_view();
        if (rte_model::links::has_link_scheme(address)) {
            s.run.link = std::make_shared<const std::string>(address);
        } else {
            // A nested anchor without a usable address also ends the link inherited from outside.
            s.run.link.reset();
        }
    } else if (name == "b" || name == "strong") {
        s.run.bold = true;
    } else if (name == "i" || name == "em") {
        s.run.italic = true;
    } else if (name == "u" || name == "ins") {
        s.run.underline = true;
    } else if (name == "s" || name == "strike" || name == "del") {
        s.run.strike = true;
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        // Foreign headings survive as bold text only.
        s.run.bold = s.run.bold || !own_;
    } else if (is_list(name)) {
        ++s.list_depth;
        s.list_kind = name == "ol" ? doc::ListKind::Numbers : doc::ListKind::Bullets;
        s.list = index;
    } else if (name == "li") {
        s.first_paragraph = true;
        // Position this element will have on the stack; end_paragraph() finds the item's
        // first_paragraph flag through it.
        s.item = index;
    } else if (name == "pre") {
        s.preformatted = true;
    } else if (name == "blockquote") {
        // Stops at 255. Wrapping round to 0 would turn the deepest quotes into ordinary
        // paragraphs.
        s.quote_depth = static_cast<std::uint8_t>(std::min(s.quote_depth + 1, 255));
    } else if (name == "font") {
        if (!own_) {
            apply_font_attributes(s, tag.attributes);
        }
    } else if (name == "mark") {
        if (!own_) {
            s.run.highlight = 0xFFFF00;
        }
    } else if (name == "center") {
        if (!own_) {
            s.alignment = doc::Alignment::Center;
        }
    }

    // The export writes an alignment only if it is not Start. Without this reset, an item nested
    // in a centred item would inherit the centring. The style attribute is applied afterwards and
    // can set it again.
    if (own_) {
        if (name == "p" || name == "li") {
            s.alignment = doc::Alignment::Start;
        }
    } else if (const std::string* align = attribute(tag, "align")) {
        if (const auto a = parse_alignment(*align)) {
            s.alignment = *a;
        }
    }
    // The root's style holds the document's default font, size and colour. Applied here, it would
    // turn those defaults into formatting of every run.
    if (!root) {
        if (const std::string* style = attribute(tag, "style")) {
            apply_style_attribute(s, name, *style, own_);
        }
    }

    if (const std::string* marker = attribute(tag, "data-ostrel")) {
        if (*marker == "signature") {
            s.section = doc::Signature{};
        } else if (*marker == "quote-header") {
            s.section = doc::QuoteHeader{};
        }
    }
    if (const std::string* special = attribute(tag, "data-ostrel-c")) {
        if (*special == "tab" || *special == "nbsp") {
            if (readable(s)) {
                // The character is written before the element is hidden, because hidden elements
                // are not readable. The filler inside, such as the spaces shown for a tab, is then
                // skipped.
                write_pending_space();
                append_text(*special == "tab" ? std::string_view("\t") : no_break_space, s.run);
            }
            // What the element holds only shows the character.
            s.hidden = true;
        }
    }
    // A tab separates the cell from text already in the row: "<td>a</td><td>b</td>" gives "a",
    // tab, "b". White space between the cells is dropped, and at the start of a paragraph no tab
    // is written.
    if ((name == "td" || name == "th") && !own_ && !s.hidden && !runs_.empty()) {
        pending_space_.reset();
        append_text("\t", InlineStyle{});
    }

    // Limits the stack. An element beyond the limit is not pushed, so its text takes the style of
    // the deepest entry.
    if (stack_.size() < max_element_depth) {
        // Counted before the push, which moves the name out of `s`.
        ++open_count_[s.name];
        stack_.push_back(std::move(s));
    }
}

// Tries to get image bytes from the source and adds an image run if they can be identified;
// otherwise text takes the image's place.
void ImportState::image(const html_tokens::StartTag& tag) {
    const std::string* alt_attr = attribute(tag, "alt");
    const std::string_view alt_value = alt_attr != nullptr ? *alt_attr : std::string_view();
    const std::string alt(own_ ? alt_value : trim_ascii(alt_value));
    const std::string* src_attr = attribute(tag, "src");
    const std::string_view src = src_attr != nullptr ? trim_ascii(*src_attr) : std::string_view();

    doc::ImageBytes bytes;
    if (starts_with_ascii_ci(src, "cid:")) {
        std::string_view id = src.substr(4);
        // Removes angle brackets around the id, so "<x>" and "x" ask the resolver for the same
        // image.
        while (id.starts_with('<')) {
            id.remove_prefix(1);
        }
        while (id.ends_with('>')) {
            id.remove_suffix(1);
        }
        if (auto resolved = resolver_.image_for_content_id(id)) {
            bytes = std::move(resolved->data);
        }
    } else if (src.size() >= 11 && starts_with_ascii_ci(src, "data:image/")) {
        const std::string_view rest = src.substr(5);
        const std::size_t comma = rest.find(',');
        if (comma != rest.npos) {
            const std::string_view header = rest.substr(0, comma);
            // Only the last parameter has to be "base64"; others may stand before it. Data URIs in
            // any other encoding yield no bytes.
            const std::size_t semicolon = header.rfind(';');
            if (semicolon != header.npos &&
                text::ascii_iequals(trim_ascii(header.substr(semicolon + 1)), "base64")) {
                if (auto decoded = decode_base64(rest.substr(comma + 1))) {
                    bytes = doc::make_image_bytes(std::move(*decoded));
                }
            }
        }
    }
    // Any other source, "http:" and "https:" among them, is never fetched.

    std::optional<std::string_view> type;
    std::optional<doc::ImageSize> natural;
    if (bytes) {
        // Type and size are read from the bytes. The type named in a data URI is not used.
        type = doc::image_mime_type(*bytes);
        natural = doc::image_dimensions(*bytes);
    }
    if (type && natural) {
        doc::InlineImage img;
        img.mime_type = std::string(*type);
        if (own_) {
            // Any received mail can claim to be our own: only a type we could have written.
            const std::string* written = attribute(tag, "data-ostrel-type");
            if (written != nullptr && is_image_type(*written)) {
                img.mime_type = text::ascii_lower(*written);
            }
        }
        img.alt = alt;
        img.data = std::move(bytes);
        const auto width = dimension(attribute(tag, "width"));
        const auto height = dimension(attribute(tag, "height"));
        const std::uint32_t w0 = natural->width;
        const std::uint32_t h0 = natural->height;
        // Both sizes are taken as written. A width alone never enlarges: 300 on a 1200×900 image
        // gives 300×225, and 2000 gives the natural size. In all other cases, a lone height
        // included, the width is limited to 600, here 600×450.
        if (width && height) {
            img.width = *width;
            img.height = *height;
        } else if (width) {
            img.width = *width >= w0 ? w0 : *width;
            img.height = *width >= w0 ? h0 : scaled(h0, *width, w0);
        } else {
            img.width = w0 <= 600 ? w0 : 600;
            img.height = w0 <= 600 ? h0 : scaled(h0, 600, w0);
        }
        write_pending_space();
        runs_.push_back(
            PendingRun{std::string(doc::object_replacement), InlineStyle{}, std::move(img)});
        return;
    }
    if (own_ && alt.empty()) {
        return;
    }
    // Alternative text appears in brackets, otherwise the placeholder from the options. If that is
    // empty too, nothing is written and the pending space keeps waiting.
    const std::string replacement = !alt.empty() ? "[" + alt + "]" : options_.image_placeholder;
    if (!replacement.empty()) {
        write_pending_space();
        const InlineStyle style = top().run;
        append_text(replacement, style);
    }
}

bool own_document_tokens(const std::vector<Token>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
        const auto* tag = std::get_if<html_tokens::StartTag>(&t);
        return tag != nullptr && marks_root(*tag);
    });
}

} // namespace

// Returns a view into `html`, cut from the first start marker to the last end marker after it, or
// to the end if there is none. Without a start marker, a clipboard header beginning with
// "Version:" is skipped up to the first "<"; if there is no "<", the result is empty.
std::string_view strip_fragment_markers(std::string_view html) {
    constexpr std::string_view start = "<!--StartFragment-->";
    constexpr std::string_view end = "<!--EndFragment-->";
    if (const std::size_t s = html.find(start); s != html.npos) {
        std::string_view rest = html.substr(s + start.size());
        if (const std::size_t e = rest.rfind(end); e != rest.npos) {
            rest = rest.substr(0, e);
        }
        return rest;
    }
    if (html.starts_with("Version:")) {
        const std::size_t lt = html.find('<');
        return lt == html.npos ? std::string_view() : html.substr(lt);
    }
    return html;
}

std::vector<Token> tokenize(std::string_view html) {
    std::vector<Token> tokens;
    TokenList sink(tokens);
    html_tokens::tokenize(html, sink);
    return tokens;
}

// Strips and tokenizes exactly as the import does, so both give the same answer for the same
// input.
bool is_own_document(std::string_view html) {
    return own_document_tokens(tokenize(strip_fragment_markers(html)));
}

doc::Document import_html(std::string_view html, const ImportOptions& options) {
    static const NullImageResolver none;
    return import_html_with(html, options, none);
}

doc::Document import_html_with(std::string_view html, const ImportOptions& options,
                               const ImageResolver& resolver) {
    const std::string_view part = strip_fragment_markers(html);
    // All tokens are collected first because the root marker may come after other content, and the
    // mode has to be known before the first token is handled.
    const std::vector<Token> tokens = tokenize(part);
    const bool own = own_document_tokens(tokens);
    ImportState state(options, resolver, own, part.size());
    for (const Token& t : tokens) {
        if (const auto* tag = std::get_if<html_tokens::StartTag>(&t)) {
            state.walk_node(*tag);
        } else if (const auto* end = std::get_if<EndTag>(&t)) {
            state.end_tag(end->name);
        } else {
            state.characters(std::get<Text>(t).text);
        }
    }
    // The last paragraph may have no end tag. Elements still open supply its properties.
    state.end_paragraph(false);
    std::vector<doc::Block> blocks = state.take_blocks();
    // Removes empty blocks at both ends and keeps those in between: empty, "a", empty, "b", empty
    // becomes "a", empty, "b". In own documents blank paragraphs are content and stay.
    if (!own) {
        const auto empty = [](const doc::Block& b) { return b.runs.empty(); };
        const auto first = std::find_if_not(blocks.begin(), blocks.end(), empty);
        const auto last = std::find_if_not(blocks.rbegin(), blocks.rend(), empty).base();
        // If no block has runs, `first` is the end and `last` the beginning, so the range would be
        // reversed.
        if (first >= last) {
            blocks.clear();
        } else {
            blocks = std::vector<doc::Block>(std::make_move_iterator(first),
                                             std::make_move_iterator(last));
        }
    }
    return doc::Document::from_blocks(std::move(blocks));
}

} // namespace rte_html::import
