#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <html_view/view/container.hpp>
#include <html_view/view/hints.hpp>
#include <html_view/view/table_widths.hpp>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <litehtml/el_anchor.h>
#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace html_view::view {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

namespace hint_values {

std::optional<std::string> dimension(std::string_view value, bool nonzero) {
    std::string_view v = value;
    while (!v.empty() && is_space(v.front()))
        v.remove_prefix(1);
    std::size_t end = 0;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9')
        ++end;
    if (end == 0)
        return std::nullopt;
    std::size_t digits_end = end;
    if (end < v.size() && v[end] == '.') {
        std::size_t fraction = end + 1;
        while (fraction < v.size() && v[fraction] >= '0' && v[fraction] <= '9')
            ++fraction;
        if (fraction > end + 1)
            digits_end = fraction;
        end = fraction;
    }
    double number = 0;
    const auto [stop, ec] = std::from_chars(v.data(), v.data() + digits_end, number);
    if (ec != std::errc() || stop != v.data() + digits_end || (nonzero && number == 0))
        return std::nullopt;
    std::string text(v.substr(0, digits_end));
    return end < v.size() && v[end] == '%' ? text + "%" : text + "px";
}

std::optional<long> non_negative_integer(std::string_view value) {
    std::string_view v = value;
    while (!v.empty() && is_space(v.front()))
        v.remove_prefix(1);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    std::size_t end = 0;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9' && end < 9)
        ++end;
    if (end == 0)
        return std::nullopt;
    long number = 0;
    std::from_chars(v.data(), v.data() + end, number);
    return number;
}

std::optional<std::string> colour(std::string_view value) {
    std::string_view v = trim(value);
    const bool hash = !v.empty() && v.front() == '#';
    if (hash)
        v.remove_prefix(1);
    if ((v.size() == 3 || v.size() == 6) && std::all_of(v.begin(), v.end(), is_hex))
        return "#" + lower(v);
    if (!hash && !v.empty() && v.size() <= 32 && std::all_of(v.begin(), v.end(), is_letter))
        return lower(v);
    return std::nullopt;
}

std::optional<std::string> font_size(std::string_view value) {
    std::string_view v = value;
    while (!v.empty() && is_space(v.front()))
        v.remove_prefix(1);
    int sign = 0;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        sign = v.front() == '+' ? 1 : -1;
        v.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9' && end < 4)
        ++end;
    if (end == 0)
        return std::nullopt;
    int number = 0;
    std::from_chars(v.data(), v.data() + end, number);
    const int size = std::clamp(sign == 0 ? number : 3 + sign * number, 1, 7);
    static constexpr std::array<const char*, 7> sizes = {"x-small", "small",    "medium", "large",
                                                         "x-large", "xx-large", "48px"};
    return sizes[std::size_t(size - 1)];
}

} // namespace hint_values

namespace {

using Hint = std::pair<const char*, std::string>;

// How a block container places its block-level children, after the align attribute (as
// browsers do for align="center" and its kin; CSS text-align does not move blocks).
enum class BlockAlign { None, Left, Center, Right };

class HintedElement {
public:
    virtual ~HintedElement() = default;
    virtual BlockAlign block_align() const = 0;
    // The width a table cell needs laid out in `width`, laid out once per width.
    virtual int measure(int width) = 0;
    // A table cell's last answer to its table and the width its content took.
    virtual std::pair<int, int> answered_and_natural() const = 0;
};

// The width `el` needs laid out in `width`: a hinted cell's measurement, taken once per width.
int measure_cell(litehtml::element& el, int width) {
    if (auto* hinted = dynamic_cast<HintedElement*>(&el))
        return hinted->measure(width);
    return el.render(0, 0, width);
}

bool tag_is(const litehtml::element::ptr& e, std::string_view tag) {
    const char* name = e ? e->get_tagName() : nullptr;
    return name != nullptr && tag == name;
}

const char* attr(const litehtml::element& e, const char* name) {
    return e.get_attr(name, nullptr);
}

bool value_is(const char* value, std::string_view expected) {
    return value != nullptr && lower(trim(value)) == expected;
}

// The block alignment an element's children meet: that of its nearest hinted ancestor-or-self;
// an element between them with a text-align of its own ends it.
BlockAlign inherited_align(litehtml::element::ptr e) {
    for (int depth = 0; e && depth < 4096; e = e->parent(), ++depth) {
        if (const auto* hinted = dynamic_cast<const HintedElement*>(e.get()))
            return hinted->block_align();
        if (e->get_style_property("text-align", false, nullptr) != nullptr)
            return BlockAlign::None;
    }
    return BlockAlign::None;
}

litehtml::element::ptr ancestor(const litehtml::element& e, std::string_view tag) {
    for (auto p = e.parent(); p; p = p->parent())
        if (tag_is(p, tag))
            return p;
    return nullptr;
}

// The table a cell belongs to: through its row and the row's group, not across another table.
litehtml::element::ptr table_of_cell(const litehtml::element& cell) {
    auto row = cell.parent();
    if (!tag_is(row, "tr"))
        return nullptr;
    auto up = row->parent();
    if (tag_is(up, "tbody") || tag_is(up, "thead") || tag_is(up, "tfoot"))
        up = up->parent();
    return tag_is(up, "table") ? up : nullptr;
}

std::optional<std::string> picture_url(const char* value) {
    if (value == nullptr)
        return std::nullopt;
    const std::string_view v = trim(value);
    // The sanitiser has normalised it; anything that could end the url() is refused.
    if (v.empty() || v.find_first_of("\"'()\\\n\r\t ") != std::string_view::npos)
        return std::nullopt;
    return "url(\"" + std::string(v) + "\")";
}

std::optional<std::string> font_family(const char* value) {
    if (value == nullptr)
        return std::nullopt;
    const std::string_view v = trim(value);
    const bool plain = std::all_of(v.begin(), v.end(), [](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' ||
               c == ',' || c == '\'' || c == '"' || c == '.' ||
               static_cast<unsigned char>(c) >= 0x80;
    });
    if (v.empty() || !plain)
        return std::nullopt;
    return std::string(v);
}

// The text alignment of an align attribute (as CSS text) and the block alignment it carries.
std::optional<std::pair<const char*, BlockAlign>> text_alignment(const char* value) {
    if (value == nullptr)
        return std::nullopt;
    const std::string v = lower(trim(value));
    if (v == "center" || v == "middle")
        return std::pair{"center", BlockAlign::Center};
    if (v == "left")
        return std::pair{"left", BlockAlign::Left};
    if (v == "right")
        return std::pair{"right", BlockAlign::Right};
    if (v == "justify")
        return std::pair{"justify", BlockAlign::None};
    return std::nullopt;
}

std::optional<const char*> vertical_alignment(const char* value) {
    if (value == nullptr)
        return std::nullopt;
    const std::string v = lower(trim(value));
    for (const char* known : {"top", "middle", "bottom", "baseline"})
        if (v == known)
            return known;
    return std::nullopt;
}

void add_dimension(std::vector<Hint>& out, const char* property, const char* value) {
    if (value == nullptr)
        return;
    if (auto d = hint_values::dimension(value, true))
        out.emplace_back(property, std::move(*d));
}

void add_pixels(std::vector<Hint>& out, std::initializer_list<const char*> properties,
                const char* value) {
    if (value == nullptr)
        return;
    if (const auto n = hint_values::non_negative_integer(value))
        for (const char* property : properties)
            out.emplace_back(property, std::to_string(*n) + "px");
}

// The outer border of a table: its border attribute (litehtml sets the width) drawn outset in
// grey on the sides its frame attribute names.
void table_border(const litehtml::element& table, std::vector<Hint>& out) {
    const char* border = attr(table, "border");
    if (border == nullptr)
        return;
    if (hint_values::non_negative_integer(border).value_or(1) == 0)
        return;
    out.emplace_back("border-color", "gray");
    const char* frame = attr(table, "frame");
    const std::string f = frame ? lower(trim(frame)) : "box";
    const bool top = f == "above" || f == "hsides" || f == "box" || f == "border";
    const bool bottom = f == "below" || f == "hsides" || f == "box" || f == "border";
    const bool left = f == "lhs" || f == "vsides" || f == "box" || f == "border";
    const bool right = f == "rhs" || f == "vsides" || f == "box" || f == "border";
    const bool known = top || bottom || left || right || f == "void";
    out.emplace_back("border-top-style", !known || top ? "outset" : "hidden");
    out.emplace_back("border-bottom-style", !known || bottom ? "outset" : "hidden");
    out.emplace_back("border-left-style", !known || left ? "outset" : "hidden");
    out.emplace_back("border-right-style", !known || right ? "outset" : "hidden");
}

// The borders a table's border and rules attributes give its cells.
void cell_borders(const litehtml::element& table, std::vector<Hint>& out) {
    const char* rules = attr(table, "rules");
    const char* border = attr(table, "border");
    const std::string r = rules ? lower(trim(rules)) : "";
    if (r == "all" || r == "rows" || r == "cols") {
        const bool rows = r != "cols";
        const bool cols = r != "rows";
        out.emplace_back("border-color", "gray");
        for (const char* side : {"top", "bottom"}) {
            out.emplace_back(side[0] == 't' ? "border-top-width" : "border-bottom-width", "1px");
            out.emplace_back(side[0] == 't' ? "border-top-style" : "border-bottom-style",
                             rows ? "solid" : "none");
        }
        out.emplace_back("border-left-width", "1px");
        out.emplace_back("border-left-style", cols ? "solid" : "none");
        out.emplace_back("border-right-width", "1px");
        out.emplace_back("border-right-style", cols ? "solid" : "none");
        return;
    }
    if (rules != nullptr || border == nullptr ||
        hint_values::non_negative_integer(border).value_or(1) == 0)
        return;
    out.emplace_back("border-width", "1px");
    out.emplace_back("border-style", "inset");
    out.emplace_back("border-color", "gray");
}

// The list-style-type of an ol, ul or li type attribute; ordered types are case-sensitive.
std::optional<const char*> list_type(const char* value, bool ordered) {
    if (value == nullptr)
        return std::nullopt;
    const std::string_view v = trim(value);
    if (ordered) {
        if (v == "1")
            return "decimal";
        if (v == "a")
            return "lower-alpha";
        if (v == "A")
            return "upper-alpha";
        if (v == "i")
            return "lower-roman";
        if (v == "I")
            return "upper-roman";
    }
    const std::string l = lower(v);
    for (const char* known : {"disc", "circle", "square"})
        if (l == known)
            return known;
    if (l == "none")
        return "none";
    return std::nullopt;
}

struct ElementHints {
    std::vector<Hint> style;
    // Set when the align attribute moves block children; with the text-align it hinted.
    std::optional<std::pair<const char*, BlockAlign>> align;
};

ElementHints hints_of(const litehtml::element& e, std::string_view tag) {
    ElementHints h;
    auto& out = h.style;
    const char* align = attr(e, "align");
    if (tag == "table") {
        if (value_is(align, "left") || value_is(align, "right")) {
            out.emplace_back("float", lower(trim(align)));
            out.emplace_back("margin-left", "0");
            out.emplace_back("margin-right", "0");
        }
        add_dimension(out, "height", attr(e, "height"));
        if (auto url = picture_url(attr(e, "background")))
            out.emplace_back("background-image", std::move(*url));
        table_border(e, out);
    } else if (tag == "td" || tag == "th") {
        // litehtml maps align itself, but not "middle".
        h.align = text_alignment(align);
        if (h.align)
            out.emplace_back("text-align", h.align->first);
        add_dimension(out, "height", attr(e, "height"));
        if (attr(e, "nowrap") != nullptr)
            out.emplace_back("white-space", "nowrap");
        if (const auto table = table_of_cell(e)) {
            if (const char* padding = attr(*table, "cellpadding"))
                if (const auto n = hint_values::non_negative_integer(padding))
                    out.emplace_back("padding", std::to_string(*n) + "px");
            cell_borders(*table, out);
        }
    } else if (tag == "tr" || tag == "tbody" || tag == "thead" || tag == "tfoot") {
        h.align = text_alignment(align);
        if (h.align)
            out.emplace_back("text-align", h.align->first);
        if (tag == "tr") {
            add_dimension(out, "height", attr(e, "height"));
        } else {
            if (const auto v = vertical_alignment(attr(e, "valign")))
                out.emplace_back("vertical-align", *v);
            if (const char* bg = attr(e, "bgcolor"))
                if (auto c = hint_values::colour(bg))
                    out.emplace_back("background-color", std::move(*c));
        }
    } else if (tag == "div" || tag == "p" || tag == "h1" || tag == "h2" || tag == "h3" ||
               tag == "h4" || tag == "h5" || tag == "h6" || tag == "caption") {
        h.align = text_alignment(align);
        if (h.align)
            out.emplace_back("text-align", h.align->first);
        if (tag == "caption")
            h.align.reset();
    } else if (tag == "img") {
        if (value_is(align, "left") || value_is(align, "right")) {
            out.emplace_back("float", lower(trim(align)));
        } else if (align != nullptr) {
            const std::string a = lower(trim(align));
            if (a == "top")
                out.emplace_back("vertical-align", "top");
            else if (a == "middle" || a == "absmiddle" || a == "abscenter")
                out.emplace_back("vertical-align", "middle");
            else if (a == "bottom" || a == "baseline")
                out.emplace_back("vertical-align", "baseline");
            else if (a == "absbottom")
                out.emplace_back("vertical-align", "bottom");
            else if (a == "texttop")
                out.emplace_back("vertical-align", "text-top");
        }
        add_pixels(out, {"margin-left", "margin-right"}, attr(e, "hspace"));
        add_pixels(out, {"margin-top", "margin-bottom"}, attr(e, "vspace"));
        if (const char* border = attr(e, "border"))
            if (const auto n = hint_values::non_negative_integer(border); n && *n > 0) {
                out.emplace_back("border-width", std::to_string(*n) + "px");
                out.emplace_back("border-style", "solid");
            }
    } else if (tag == "font") {
        if (auto family = font_family(attr(e, "face")))
            out.emplace_back("font-family", std::move(*family));
        // litehtml reads "+1" and "-1" as sizes 1.
        if (const char* size = attr(e, "size"))
            if (auto s = hint_values::font_size(size))
                out.emplace_back("font-size", std::move(*s));
    } else if (tag == "body") {
        if (const char* bg = attr(e, "bgcolor"))
            if (auto c = hint_values::colour(bg))
                out.emplace_back("background-color", std::move(*c));
        if (auto url = picture_url(attr(e, "background")))
            out.emplace_back("background-image", std::move(*url));
        if (const char* text = attr(e, "text"))
            if (auto c = hint_values::colour(text))
                out.emplace_back("color", std::move(*c));
    } else if (tag == "a") {
        if (attr(e, "href") != nullptr)
            if (const auto body = ancestor(e, "body"))
                if (const char* link = attr(*body, "link"))
                    if (auto c = hint_values::colour(link))
                        out.emplace_back("color", std::move(*c));
    } else if (tag == "br") {
        const std::string clear = attr(e, "clear") ? lower(trim(attr(e, "clear"))) : "";
        if (clear == "left" || clear == "right")
            out.emplace_back("clear", clear);
        else if (clear == "all" || clear == "both")
            out.emplace_back("clear", "both");
    } else if (tag == "ol" || tag == "ul") {
        if (const auto type = list_type(attr(e, "type"), tag == "ol"))
            out.emplace_back("list-style-type", *type);
    } else if (tag == "hr") {
        const char* colour = attr(e, "color");
        const bool noshade = attr(e, "noshade") != nullptr;
        if (colour != nullptr)
            if (auto c = hint_values::colour(colour)) {
                out.emplace_back("border-color", *c);
                out.emplace_back("background-color", std::move(*c));
            }
        if (colour != nullptr || noshade)
            out.emplace_back("border-style", "solid");
        if (const char* size = attr(e, "size"))
            if (const auto n = hint_values::non_negative_integer(size)) {
                if (colour != nullptr || noshade)
                    out.emplace_back("border-width", std::to_string(*n / 2) + "px");
                else if (*n == 1)
                    out.emplace_back("border-bottom-width", "0");
                else if (*n > 1)
                    out.emplace_back("height", std::to_string(*n - 2) + "px");
            }
        add_dimension(out, "width", attr(e, "width"));
        if (value_is(align, "left")) {
            out.emplace_back("margin-left", "0");
            out.emplace_back("margin-right", "auto");
        } else if (value_is(align, "right")) {
            out.emplace_back("margin-left", "auto");
            out.emplace_back("margin-right", "0");
        }
    } else if (tag == "col" || tag == "colgroup") {
        add_dimension(out, "width", attr(e, "width"));
    }
    return h;
}

// The top margin of the elements whose default margins the master style sheet sets.
const char* default_margin(std::string_view tag) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 13> margins = {{
        {"p", "1em"},
        {"ul", "1em"},
        {"ol", "1em"},
        {"dl", "1em"},
        {"pre", "1em"},
        {"blockquote", "1em"},
        {"figure", "1em"},
        {"h1", ".67em"},
        {"h2", ".75em"},
        {"h3", ".83em"},
        {"h4", "1.12em"},
        {"h5", "1.5em"},
        {"h6", "1.67em"},
    }};
    for (const auto& [name, margin] : margins)
        if (name == tag)
            return margin;
    return nullptr;
}

// A font weight litehtml reads as normal ("100" … "700") written as the same number in a form
// it passes on ("600.0"); nullopt for every other value, which it reads as it should.
std::optional<std::string> numeric_weight(const char* value) {
    if (value == nullptr)
        return std::nullopt;
    const std::string_view v = trim(value);
    if (v.size() == 3 && v[0] >= '1' && v[0] <= '7' && v[1] == '0' && v[2] == '0')
        return std::string(v) + ".0";
    return std::nullopt;
}

// The lines of a text-decoration-line value, as the shorthand takes them; nullopt when it names
// anything else.
std::optional<std::string> decoration_lines(const char* value) {
    std::string out;
    std::string_view rest = trim(value);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_space(rest[end]))
            ++end;
        const std::string word = lower(rest.substr(0, end));
        if (word != "none" && word != "underline" && word != "overline" && word != "line-through")
            return std::nullopt;
        if (word == "none" && (!out.empty() || end < rest.size()))
            return std::nullopt;
        out += out.empty() ? word : " " + word;
        rest = trim(rest.substr(end));
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

bool substantial(const litehtml::element::ptr& node) {
    const char* tag = node->get_tagName();
    return (tag != nullptr && *tag != '\0') || !node->is_white_space();
}

template <class Base> class Hinted final : public Base, public HintedElement {
public:
    Hinted(const std::shared_ptr<litehtml::document>& doc, std::string tag, bool quirks)
        : Base(doc), tag_(std::move(tag)), quirks_(quirks) {}

    BlockAlign block_align() const override { return align_; }

    void parse_attributes() override {
        Base::parse_attributes();
        ElementHints h = hints_of(*this, tag_);
        for (const auto& [name, value] : h.style)
            hint(name, value, false);
        if (h.align) {
            hinted_text_align_ = h.align->first;
            hinted_align_ = h.align->second;
        }
    }

    void parse_styles(bool is_reparse) override {
        if (!is_reparse)
            before_styles();
        Base::parse_styles(is_reparse);
        // With the children's styles known, before litehtml wraps a table's parts in boxes.
        const auto d = this->get_display();
        if (d == litehtml::display_table || d == litehtml::display_inline_table)
            settle_groups();
    }

    void init() override {
        const auto d = this->get_display();
        if (d == litehtml::display_table || d == litehtml::display_inline_table)
            settle_grid();
        Base::init();
    }

    int render(int x, int y, int max_width, bool second_pass) override {
        const bool cell = this->get_display() == litehtml::display_table_cell;
        if (cell && !second_pass)
            if (const auto again = same_layout(x, y, max_width))
                return *again;
        const int answer = laid_out(x, y, max_width, second_pass);
        if (cell) {
            if (Container* container = container_of(*this))
                container->count_cell_layout();
            remember_layout(x, y, max_width, answer);
        }
        return answer;
    }

    int measure(int width) override {
        for (const auto& [w, needed] : measures_)
            if (w == width)
                return needed;
        const int needed = this->render(0, 0, width, false);
        if (measures_.size() >= max_measures)
            measures_.erase(measures_.begin());
        measures_.emplace_back(width, needed);
        return needed;
    }

    std::pair<int, int> answered_and_natural() const override { return {answered_, natural_}; }

    void apply_vertical_align() override {
        const int before = this->m_boxes.empty() ? 0 : this->m_boxes.front()->top();
        Base::apply_vertical_align();
        if (last_layout_ && !this->m_boxes.empty())
            last_layout_->valign_shift += this->m_boxes.front()->top() - before;
    }

private:
    int laid_out(int x, int y, int max_width, bool second_pass) {
        const Substitute substitute(*this);
        pictures_line_ = (quirks_ || limited_quirks()) && pictures_only();
        strutless_ = (quirks_ && strut_left_out()) || pictures_line_;
        // The top margin litehtml collapsed with what lies before before laying this out.
        const int seen_top = this->m_margins.top;
        const bool percent_width = !this->m_css_width.is_predefined() &&
                                   this->m_css_width.units() == litehtml::css_units_percentage;
        const OwnPercentage percentage(*this, max_width);
        const int room = max_width;
        HeldWidth held(*this, max_width);
        std::optional<SharedColumns> columns;
        percent_slack_ = 0;
        if (this->m_grid && (this->get_display() == litehtml::display_table ||
                             this->get_display() == litehtml::display_inline_table))
            columns.emplace(*this, max_width, held.narrowed() ? room : max_width);
        int result = Base::render(x, y, max_width, second_pass);
        columns.reset();
        if (percent_width && this->m_grid && this->m_grid->cols_count() == 1)
            result = own_content_width(result);
        else if (percent_width && this->m_grid)
            result = std::max(0, result - percent_slack_);
        spread_line_fractions();
        if (held.narrowed()) {
            // Laid out in less room, its automatic margins share the whole room.
            this->calc_auto_margins(room);
            this->m_pos.x = x + this->content_margins_left();
        }
        if constexpr (std::is_same_v<Base, litehtml::el_break>) {
            // A break that ends no words ends an empty line, one line high; litehtml gives it
            // no height.
            if (starts_line())
                this->m_pos.height = this->line_height();
        } else {
            hold_child_margins();
            collapse_with_previous(seen_top);
        }
        // A table cell holds its content's margins: litehtml lets the first and last child's
        // margins collapse through a cell without padding, which leaves them outside the
        // cell's background. Turned into padding they stay where they are, inside the cell.
        if (this->get_display() == litehtml::display_table_cell) {
            this->m_padding.top += this->m_margins.top;
            this->m_padding.bottom += this->m_margins.bottom;
            this->m_margins.top = 0;
            this->m_margins.bottom = 0;
            // The one column of a table with a width is as wide as the table: litehtml takes
            // the width its cell's content uses as the column's and, where that is less, lays
            // the cell out a second time at the same width, and so on through every table of
            // that kind in it.
            natural_ = result;
            answered_ = in_single_column_table() ? std::max(result, max_width) : result;
            return answered_;
        }
        return result;
    }

    // litehtml knows no header or footer group: it wraps them in boxes of its own, where their
    // cells get no room and their text is lost. As row groups where browsers put them, the first
    // head above the other rows and the first foot below them, they read as in a browser; any
    // further ones stay where they are.
    void settle_groups() {
        auto& children = this->m_children;
        const auto is = [](litehtml::style_display d) {
            return [d](const litehtml::element::ptr& e) { return e && e->get_display() == d; };
        };
        const auto holds_rows = [](const litehtml::element::ptr& e) {
            switch (e ? e->get_display() : litehtml::display_none) {
            case litehtml::display_table_row:
            case litehtml::display_table_row_group:
            case litehtml::display_table_header_group:
            case litehtml::display_table_footer_group:
                return true;
            default:
                return false;
            }
        };
        if (auto head = std::find_if(children.begin(), children.end(),
                                     is(litehtml::display_table_header_group));
            head != children.end()) {
            const auto first = std::find_if(children.begin(), head, holds_rows);
            std::rotate(first, head, std::next(head));
        }
        if (auto foot = std::find_if(children.begin(), children.end(),
                                     is(litehtml::display_table_footer_group));
            foot != children.end()) {
            auto after = std::find_if(children.rbegin(), children.rend(), holds_rows).base();
            std::rotate(foot, std::next(foot), after);
        }
        for (const auto& child : children)
            if (is(litehtml::display_table_header_group)(child) ||
                is(litehtml::display_table_footer_group)(child))
                set_display(child, litehtml::display_table_row_group);
    }

    static void set_display(const litehtml::element::ptr& e, litehtml::style_display d) {
        if (auto* tag = dynamic_cast<litehtml::html_tag*>(e.get()))
            tag->*(&Hinted::m_display) = d;
    }

    // The HTML table model's row spans, before litehtml builds the table's grid: a cell reaches
    // to the end of its row group at most, and a rowspan of 0 reaches exactly there (litehtml
    // gave such a cell no row and the cells below it its column, and let longer spans run on
    // into the next group). Then the grid's cells beyond the table's own are taken from the
    // document's allowance: a table whose spans would take more than is left keeps none, and
    // one whose rows padded to the widest would still take more is laid out as blocks.
    void settle_grid() {
        const auto display_of = [](const litehtml::element::ptr& e) {
            return e ? e->get_display() : litehtml::display_none;
        };
        const auto cells_of = [&](const litehtml::element::ptr& row, auto&& fn) {
            for (std::size_t i = 0; i < row->get_children_count(); ++i)
                if (const auto cell = row->get_child(int(i));
                    display_of(cell) == litehtml::display_table_cell)
                    fn(cell);
        };
        const auto span_of = [](const litehtml::element::ptr& cell, const char* name) {
            const char* value = cell->get_attr(name, nullptr);
            return value ? hint_values::non_negative_integer(value) : std::nullopt;
        };
        std::vector<std::vector<litehtml::element::ptr>> groups(1);
        for (const auto& child : this->m_children) {
            const auto d = display_of(child);
            if (d == litehtml::display_table_row) {
                groups.back().push_back(child);
            } else if (d == litehtml::display_table_row_group ||
                       d == litehtml::display_table_header_group ||
                       d == litehtml::display_table_footer_group) {
                groups.emplace_back();
                for (std::size_t i = 0; i < child->get_children_count(); ++i)
                    if (const auto row = child->get_child(int(i));
                        display_of(row) == litehtml::display_table_row)
                        groups.back().push_back(row);
                groups.emplace_back();
            }
        }
        // The widest row, by its spans and the columns of cells from rows above that reach into
        // it, and the most cells a row holds.
        std::uint64_t rows = 0, widest = 0, most_cells = 0, all_cells = 0;
        bool spans = false;
        for (const auto& group : groups) {
            // From above: columns a row gains from its index on, and loses from it.
            std::vector<std::uint64_t> gained(group.size() + 1, 0), lost(group.size() + 1, 0);
            std::uint64_t from_above = 0;
            for (std::size_t r = 0; r < group.size(); ++r) {
                from_above = from_above + gained[r] - lost[r];
                const long left = long(group.size() - r);
                std::uint64_t width = from_above, cells = 0;
                cells_of(group[r], [&](const litehtml::element::ptr& cell) {
                    const long columns = std::max(1L, span_of(cell, "colspan").value_or(1));
                    spans = spans || columns > 1 || cell->get_attr("rowspan", nullptr);
                    width += std::uint64_t(columns);
                    ++cells;
                    const auto span = span_of(cell, "rowspan");
                    if (!span)
                        return;
                    const long settled = *span == 0 ? left : std::min(*span, left);
                    if (settled != *span)
                        cell->set_attr("rowspan", std::to_string(settled).c_str());
                    if (settled > 1) {
                        gained[r + 1] += std::uint64_t(columns);
                        lost[r + std::size_t(settled)] += std::uint64_t(columns);
                    }
                });
                ++rows;
                widest = std::max(widest, width);
                most_cells = std::max(most_cells, cells);
                all_cells += cells;
            }
        }
        Container* container = container_of(*this);
        if (container == nullptr || container->take_grid_cells(rows * widest - all_cells))
            return;
        // Without spans a row is as wide as its cells.
        if (!spans || !container->take_grid_cells(rows * most_cells - all_cells)) {
            lay_out_as_blocks();
            return;
        }
        for (const auto& group : groups)
            for (const auto& row : group)
                cells_of(row, [](const litehtml::element::ptr& cell) {
                    for (const char* name : {"colspan", "rowspan"})
                        if (cell->get_attr(name, nullptr))
                            cell->set_attr(name, "1");
                });
    }

    // The table, its row groups, rows, cells and captions as blocks one under another, so that
    // litehtml makes no grid and every cell's text keeps the page's width; columns take no room.
    void lay_out_as_blocks() {
        const auto parts_of = [&](const litehtml::element::ptr& parent, auto&& self) -> void {
            for (std::size_t i = 0; i < parent->get_children_count(); ++i) {
                const auto child = parent->get_child(int(i));
                switch (child->get_display()) {
                case litehtml::display_table_row_group:
                case litehtml::display_table_header_group:
                case litehtml::display_table_footer_group:
                case litehtml::display_table_row:
                    set_display(child, litehtml::display_block);
                    self(child, self);
                    break;
                case litehtml::display_table_cell:
                case litehtml::display_table_caption:
                    set_display(child, litehtml::display_block);
                    break;
                case litehtml::display_table_column:
                case litehtml::display_table_column_group:
                    set_display(child, litehtml::display_none);
                    break;
                default:
                    break;
                }
            }
        };
        this->m_display = litehtml::display_block;
        parts_of(this->shared_from_this(), parts_of);
    }

    // litehtml keeps line heights in whole pixels, cut down (20 for 16 px at 130 %), so a mail
    // of many lines came out ever shorter. Each line held by this block's own line height moves
    // down by the fractions of the lines above it, and the block grows by all of them.
    void spread_line_fractions() {
        const auto d = this->get_display();
        if ((d != litehtml::display_block && d != litehtml::display_table_cell &&
             d != litehtml::display_inline_block && d != litehtml::display_list_item) ||
            this->m_boxes.empty() || strutless_)
            return;
        const int whole = Base::line_height();
        const double fraction = exact_line_height() - whole;
        if (whole <= 0 || !(fraction > 0.01 && fraction < 1))
            return;
        double extra = 0;
        int moved = 0;
        for (const auto& box : this->m_boxes) {
            moved = int(std::lround(extra));
            if (moved != 0)
                box->y_shift(moved);
            if (box->get_type() == litehtml::box_line && box->height() == whole)
                extra += fraction;
        }
        const int grown = int(std::lround(extra));
        if (grown > 0 && this->m_css_height.is_predefined())
            this->m_pos.height += grown;
    }

    // The line height as litehtml works it out, before it cuts it to whole pixels; 0 where it
    // is not a number, a percentage, pixels or ems.
    double exact_line_height() const {
        const char* value = this->get_style_property("line-height", true, nullptr);
        if (value == nullptr)
            return 0;
        litehtml::css_length length;
        length.fromString(value, "normal", -1);
        if (length.is_predefined())
            return 0;
        const double size = this->m_font_size;
        switch (length.units()) {
        case litehtml::css_units_none:
            return length.val() * size;
        case litehtml::css_units_percentage:
            return length.val() * size / 100;
        case litehtml::css_units_px:
            return length.val();
        case litehtml::css_units_em:
            return length.val() * size;
        default:
            return 0;
        }
    }

    // A table of one column with a percentage width needs the width of its content, not the
    // whole width its cells answer (an automatic table holding it filled the line).
    int own_content_width(int result) const {
        int answered = 0;
        int natural = 0;
        for (int r = 0; r < this->m_grid->rows_count(); ++r) {
            const litehtml::table_cell* c = this->m_grid->cell(0, r);
            const auto* hinted = c ? dynamic_cast<const HintedElement*>(c->el.get()) : nullptr;
            if (hinted == nullptr)
                return result;
            const auto [a, n] = hinted->answered_and_natural();
            answered = std::max(answered, a);
            natural = std::max(natural, n);
        }
        return answered > natural ? std::max(0, result - (answered - natural)) : result;
    }

    // A table cell laid out again at the width of its last layout comes out as it did (the
    // content of a cell does not depend on where the cell stands): its boxes are taken as they
    // are, moved to the new place. litehtml lays out a cell's content several times for each
    // time it lays out the table, so without this the cost grew exponentially with nesting.
    struct LastLayout {
        int width = 0;
        int answer = 0;
        int dx = 0;
        int dy = 0;
        litehtml::position pos;
        litehtml::margins margins;
        litehtml::margins padding;
        litehtml::margins borders;
        int valign_shift = 0; // the table moves the content within the cell afterwards
    };

    std::optional<int> same_layout(int x, int y, int max_width) {
        if (!last_layout_ || last_layout_->width != max_width)
            return std::nullopt;
        LastLayout& last = *last_layout_;
        if (last.valign_shift != 0) {
            for (const auto& box : this->m_boxes)
                box->y_shift(-last.valign_shift);
            last.valign_shift = 0;
        }
        this->m_pos = last.pos;
        this->m_pos.x = x + last.dx;
        this->m_pos.y = y + last.dy;
        this->m_margins = last.margins;
        this->m_padding = last.padding;
        this->m_borders = last.borders;
        return last.answer;
    }

    void remember_layout(int x, int y, int max_width, int answer) {
        LastLayout last;
        last.width = max_width;
        last.answer = answer;
        last.dx = this->m_pos.x - x;
        last.dy = this->m_pos.y - y;
        last.pos = this->m_pos;
        last.margins = this->m_margins;
        last.padding = this->m_padding;
        last.borders = this->m_borders;
        last_layout_ = last;
    }

public:
    void init_font() override {
        settle_font_properties();
        Base::init_font();
        if (this->m_font_size <= 0)
            if (Container* container = container_of(*this))
                this->m_font = container->empty_font(&this->m_font_metrics);
    }

    // Quirks mode: the block's own line height (its strut) only counts on lines holding text
    // of the block itself, so lines of smaller text in inline children are as high as that
    // text alone.
    int line_height() const override { return strutless_ ? 0 : Base::line_height(); }

    // A line of pictures only keeps no room for the block's font either (the descent below the
    // baseline the pictures stand on).
    litehtml::uint_ptr get_font(litehtml::font_metrics* fm) override {
        const litehtml::uint_ptr font = Base::get_font(fm);
        if (fm != nullptr && pictures_line_)
            *fm = litehtml::font_metrics();
        return font;
    }

    void get_content_size(litehtml::size& sz, int max_width) override {
        const Substitute substitute(*this);
        Base::get_content_size(sz, max_width);
    }

    // A row paints its background and borders over its cells' border boxes. litehtml adds the
    // row's padding and borders to them (a row has no padding), so a bordered row with padding
    // painted its bottom border across the next row.
    void get_inline_boxes(litehtml::position::vector& boxes) override {
        if constexpr (std::is_same_v<Base, litehtml::el_tr>) {
            for (const auto& cell : this->m_children) {
                if (cell->get_display() != litehtml::display_table_cell)
                    continue;
                // The border box, summed wide: a hostile body's paddings and borders can add up
                // past int.
                const litehtml::position& pos = cell->get_position();
                const auto clamp = [](std::int64_t v) {
                    return static_cast<int>(std::clamp<std::int64_t>(
                        v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
                };
                const std::int64_t left = std::int64_t{cell->padding_left()} + cell->border_left();
                const std::int64_t top = std::int64_t{cell->padding_top()} + cell->border_top();
                litehtml::position box;
                box.x = clamp(std::int64_t{pos.x} - left);
                box.y = clamp(std::int64_t{pos.y} - top);
                box.width = clamp(std::int64_t{pos.width} + left + cell->padding_right() +
                                  cell->border_right());
                box.height = clamp(std::int64_t{pos.height} + top + cell->padding_bottom() +
                                   cell->border_bottom());
                boxes.push_back(box);
            }
        } else {
            Base::get_inline_boxes(boxes);
        }
    }

    // Rows have borders only where the table's borders collapse; with separate borders only
    // the table and its cells draw theirs.
    void draw_background(litehtml::uint_ptr hdc, int x, int y,
                         const litehtml::position* clip) override {
        if constexpr (std::is_same_v<Base, litehtml::el_tr>) {
            if (!in_collapsing_table()) {
                const litehtml::css_borders own = this->m_css_borders;
                this->m_css_borders = litehtml::css_borders();
                this->m_css_borders.radius = own.radius;
                Base::draw_background(hdc, x, y, clip);
                this->m_css_borders = own;
                return;
            }
        }
        Base::draw_background(hdc, x, y, clip);
    }

    // The table's border-collapse decides (the row's own value is not the one that counts).
    bool in_collapsing_table() const {
        litehtml::element::ptr e = this->parent();
        for (int depth = 0; e && depth < 4; e = e->parent(), ++depth) {
            const auto display = e->get_display();
            if (display != litehtml::display_table && display != litehtml::display_inline_table)
                continue;
            const char* value = e->get_style_property("border-collapse", true, "separate");
            return value != nullptr && value_is(value, "collapse");
        }
        return false;
    }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        Base::draw(hdc, x, y, clip);
        if constexpr (std::is_same_v<Base, litehtml::el_image>) {
            Container* container = container_of(*this);
            if (container == nullptr || container->has_image(source()))
                return;
            litehtml::position box = this->m_pos;
            box.x += x;
            box.y += y;
            const char* alt = this->get_attr("alt", "");
            container->draw_missing_picture(hdc, box, alt ? alt : "");
        }
    }

private:
    static Container* container_of(const litehtml::element& e) {
        const auto doc = e.get_document();
        return doc ? dynamic_cast<Container*>(doc->container()) : nullptr;
    }

    std::string source() const {
        const char* src = this->get_attr("src", "");
        return src ? src : "";
    }

    // While a picture without data is laid out, the container answers its width and height
    // attributes as its size, so that it holds the box the picture will take.
    class Substitute {
    public:
        explicit Substitute(Hinted& e) {
            if constexpr (std::is_same_v<Base, litehtml::el_image>) {
                container_ = container_of(e);
                if (container_ == nullptr || container_->has_image(e.source())) {
                    container_ = nullptr;
                    return;
                }
                const char* w = e.get_attr("width", nullptr);
                const char* h = e.get_attr("height", nullptr);
                const auto width = w ? hint_values::dimension(w, true) : std::nullopt;
                const auto height = h ? hint_values::dimension(h, true) : std::nullopt;
                if (!width || !height || !width->ends_with("px") || !height->ends_with("px")) {
                    container_ = nullptr;
                    return;
                }
                litehtml::size size;
                size.width = int(std::stod(*width));
                size.height = int(std::stod(*height));
                container_->set_missing_picture_size(size);
            }
        }
        ~Substitute() {
            if (container_ != nullptr)
                container_->set_missing_picture_size(std::nullopt);
        }
        Substitute(const Substitute&) = delete;
        Substitute& operator=(const Substitute&) = delete;

    private:
        Container* container_ = nullptr;
    };

    // litehtml reads the numeric weights 100 to 700 as normal (800 and 900 it takes as numbers)
    // and knows text decoration only as the shorthand. A weight written as a number it does not
    // list reaches the font as that number; the longhand of this element decides its lines.
    void settle_font_properties() {
        if (const auto weight =
                numeric_weight(this->get_style_property("font-weight", true, nullptr)))
            hint("font-weight", *weight, true);
        if (const char* line = this->m_style.get_property("text-decoration-line"))
            if (auto lines = decoration_lines(line))
                hint("text-decoration", *lines, true);
    }

    void hint(const char* name, const std::string& value, bool important) {
        this->m_style.add_property(name, value.c_str(), "", important, this);
    }

    void before_styles() {
        const char* own = this->m_style.get_property("text-align");
        const char* inline_style = this->get_attr("style", nullptr);
        const bool inline_align =
            inline_style != nullptr && lower(inline_style).find("text-align") != std::string::npos;
        if (hinted_text_align_ != nullptr && !inline_align && own != nullptr &&
            std::string_view(own) == hinted_text_align_)
            align_ = hinted_align_;
        else if (tag_ == "center" && !inline_align && value_is(own, "center"))
            align_ = BlockAlign::Center;
        else if (own != nullptr || inline_align)
            align_ = BlockAlign::None;
        else
            align_ = inherited_align(this->parent());

        const auto parent = this->parent();
        if (!parent)
            return;
        // The alignment of an align attribute or a center element stops at a table in every
        // mode (quirks mode stops every inherited alignment there); CSS text-align goes on.
        if (!quirks_ && own == nullptr && !inline_align && table_display() &&
            inherited_align(parent) != BlockAlign::None) {
            hint("text-align", "left", false);
            align_ = BlockAlign::None;
        }
        if (tag_ == "th" && !inline_align && value_is(own, "center"))
            header_alignment();
        align_in(inherited_align(parent), inline_style);
        if (!quirks_ && !limited_quirks() && tag_ == "img")
            standards_picture_line();
        if (quirks_)
            quirks_margins();
    }

    bool table_display() const {
        const char* display = this->m_style.get_property("display");
        return value_is(display, "table") || value_is(display, "inline-table");
    }

    // A header cell is centred unless the row (or what holds it, short of the table) sets an
    // alignment, which it then takes, as browsers do.
    void header_alignment() {
        for (auto p = this->parent(); p && !tag_is(p, "table"); p = p->parent())
            if (const char* align = p->get_style_property("text-align", false, nullptr)) {
                const std::string a = lower(trim(align));
                if (a == "left" || a == "right" || a == "justify")
                    hint("text-align", a, false);
                return;
            }
    }

    // A block with a width in a container aligned by an align attribute is placed as that
    // says, whatever its own margins.
    void align_in(BlockAlign outer, const char* inline_style) {
        if (outer != BlockAlign::Center && outer != BlockAlign::Right)
            return;
        const char* display = this->m_style.get_property("display");
        const std::string d = display ? lower(display) : "";
        if (d != "block" && d != "table" && d != "list-item")
            return;
        const char* floating = this->m_style.get_property("float");
        if (floating != nullptr && !value_is(floating, "none"))
            return;
        const bool sized =
            d == "table" || this->m_style.get_property("width") != nullptr ||
            this->m_style.get_property("max-width") != nullptr ||
            (inline_style != nullptr && lower(inline_style).find("width") != std::string::npos);
        if (!sized)
            return;
        hint("margin-left", "auto", true);
        hint("margin-right", outer == BlockAlign::Center ? "auto" : "0", true);
    }

    // Standards mode: a picture alone on its line sits on the baseline, with the descent of
    // the line's font below it; litehtml puts its bottom at the bottom of the line.
    void standards_picture_line() {
        const char* display = this->m_style.get_property("display");
        const char* valign = this->m_style.get_property("vertical-align");
        if ((display != nullptr && !value_is(display, "inline-block") &&
             !value_is(display, "inline")) ||
            (valign != nullptr && !value_is(valign, "baseline")) ||
            this->m_style.get_property("margin-bottom") != nullptr)
            return;
        litehtml::element::ptr line = alone_in_line();
        if (!line)
            return;
        litehtml::font_metrics metrics;
        line->get_font(&metrics);
        if (metrics.descent > 0)
            hint("margin-bottom", std::to_string(metrics.descent) + "px", false);
    }

    // The block whose only line this picture is (through links and other inline wrappers
    // holding nothing else), if any.
    litehtml::element::ptr alone_in_line() const {
        static constexpr std::array<std::string_view, 10> inline_wrappers = {
            "a", "span", "font", "b", "strong", "i", "em", "u", "small", "big"};
        static constexpr std::array<std::string_view, 9> blocks = {
            "td", "th", "div", "p", "li", "center", "body", "h1", "blockquote"};
        const litehtml::element* child = this;
        for (auto p = this->parent(); p; child = p.get(), p = p->parent()) {
            for (std::size_t i = 0; i < p->get_children_count(); ++i) {
                const auto other = p->get_child(int(i));
                if (other.get() != child && substantial(other))
                    return nullptr;
            }
            const std::string_view tag = p->get_tagName() ? p->get_tagName() : "";
            if (std::find(blocks.begin(), blocks.end(), tag) != blocks.end())
                return p;
            if (std::find(inline_wrappers.begin(), inline_wrappers.end(), tag) ==
                inline_wrappers.end())
                return nullptr;
        }
        return nullptr;
    }

    // Quirks mode: an element's default top margin is dropped when nothing comes before it in
    // the body or a table cell (through blocks it would collapse through), and its default
    // bottom margin when nothing comes after it in a cell.
    void quirks_margins() {
        const char* margin = default_margin(tag_);
        if (margin == nullptr)
            return;
        const char* top = this->m_style.get_property("margin-top");
        const char* bottom = this->m_style.get_property("margin-bottom");
        if (top != nullptr && std::string_view(top) == margin &&
            quirk_container(true) != QuirkBox::None)
            hint("margin-top", "0", false);
        if (bottom != nullptr && std::string_view(bottom) == margin &&
            quirk_container(false) == QuirkBox::Cell)
            hint("margin-bottom", "0", false);
    }

    enum class QuirkBox { None, Body, Cell };

    // The body or cell this element is first (`first`) or last in, through divisions without
    // padding or border on that side.
    QuirkBox quirk_container(bool first) const {
        static constexpr std::array<std::string_view, 10> transparent = {
            "div",    "center", "section", "article", "header",
            "footer", "main",   "nav",     "aside",   "font"};
        const litehtml::element* child = this;
        for (auto p = this->parent(); p; child = p.get(), p = p->parent()) {
            const std::size_t n = p->get_children_count();
            for (std::size_t k = 0; k < n; ++k) {
                const auto other = p->get_child(int(first ? k : n - 1 - k));
                if (other.get() == child)
                    break;
                if (substantial(other))
                    return QuirkBox::None;
            }
            const std::string_view tag = p->get_tagName() ? p->get_tagName() : "";
            if (tag == "body")
                return QuirkBox::Body;
            if (tag == "td" || tag == "th")
                return QuirkBox::Cell;
            if (std::find(transparent.begin(), transparent.end(), tag) == transparent.end())
                return QuirkBox::None;
            for (const char* side : first ? std::array{"padding-top", "border-top-width"}
                                          : std::array{"padding-bottom", "border-bottom-width"}) {
                const char* value = p->get_style_property(side, false, nullptr);
                if (value != nullptr && !value_is(value, "0") && !value_is(value, "0px"))
                    return QuirkBox::None;
            }
        }
        return QuirkBox::None;
    }

    // For the time litehtml lays out a box whose width is a percentage, that percentage of
    // the width it is laid out in, in pixels: litehtml takes the percentage of the parent's
    // width worked out again from the same width, so that percentages inside percentages
    // shrink twice (a 100 % table in a 50 % column came out a quarter of the page).
    class OwnPercentage {
    public:
        OwnPercentage(Hinted& e, int max_width) {
            const litehtml::css_length& width = e.m_css_width;
            if (width.is_predefined() || width.units() != litehtml::css_units_percentage ||
                e.tag_ == "body" || e.tag_ == "img" || max_width <= 0)
                return;
            const auto d = e.get_display();
            if (d != litehtml::display_block && d != litehtml::display_inline_block &&
                d != litehtml::display_table && d != litehtml::display_inline_table &&
                d != litehtml::display_list_item)
                return;
            element_ = &e;
            saved_ = width;
            e.m_css_width.set_value(float(width.calc_percent(max_width)), litehtml::css_units_px);
        }
        ~OwnPercentage() {
            if (element_ != nullptr)
                element_->m_css_width = saved_;
        }
        OwnPercentage(const OwnPercentage&) = delete;
        OwnPercentage& operator=(const OwnPercentage&) = delete;

    private:
        Hinted* element_ = nullptr;
        litehtml::css_length saved_;
    };

    // For the time litehtml lays out a box with a max-width, a width of its own above it is that
    // max-width, and a table of automatic width has no more room than it: litehtml ignores
    // max-width on tables and, on blocks with a width, answers the width before it as the one the
    // block needs (a centred division of width 100 % widened the table around it).
    class HeldWidth {
    public:
        HeldWidth(Hinted& e, int& max_width) {
            if (e.m_css_max_width.is_predefined() || e.tag_ == "img" || e.tag_ == "body" ||
                max_width <= 0)
                return;
            const auto d = e.get_display();
            const bool table = d == litehtml::display_table || d == litehtml::display_inline_table;
            if (!table && d != litehtml::display_block && d != litehtml::display_inline_block &&
                d != litehtml::display_list_item)
                return;
            const auto doc = e.get_document();
            if (!doc)
                return;
            const int limit =
                std::max(0, doc->cvt_units(e.m_css_max_width, e.m_font_size, max_width));
            if (!e.m_css_width.is_predefined()) {
                if (doc->cvt_units(e.m_css_width, e.m_font_size, max_width) <= limit)
                    return;
                element_ = &e;
                width_ = e.m_css_width;
                limit_ = e.m_css_max_width;
                e.m_css_width.set_value(float(limit), litehtml::css_units_px);
                e.m_css_max_width.predef(0);
            } else if (table) {
                e.calc_outlines(max_width);
                const long long room =
                    static_cast<long long>(limit) + e.m_margins.left + e.m_margins.right;
                if (room < max_width) {
                    max_width = int(room);
                    narrowed_ = true;
                }
            }
        }
        ~HeldWidth() {
            if (element_ != nullptr) {
                element_->m_css_width = width_;
                element_->m_css_max_width = limit_;
            }
        }
        HeldWidth(const HeldWidth&) = delete;
        HeldWidth& operator=(const HeldWidth&) = delete;

        bool narrowed() const { return narrowed_; }

    private:
        Hinted* element_ = nullptr;
        litehtml::css_length width_;
        litehtml::css_length limit_;
        bool narrowed_ = false;
    };

    // For the time litehtml lays out a table of several columns, its columns have the widths
    // browsers give them, as if each had a width of its own: litehtml then lays out every
    // cell once, at its column's width.
    class SharedColumns {
    public:
        SharedColumns(Hinted& table, int max_width, int measure_room) : grid_(table.m_grid.get()) {
            const int cols = grid_->cols_count();
            saved_.reserve(std::size_t(std::max(cols, 0)));
            for (int c = 0; c < cols; ++c)
                saved_.push_back(grid_->column(c).css_width);
            const std::vector<int> widths = table.column_widths(max_width, measure_room);
            if (widths.size() != std::size_t(std::max(cols, 0))) {
                grid_ = nullptr;
                return;
            }
            for (int c = 0; c < cols; ++c)
                grid_->column(c).css_width.set_value(float(widths[std::size_t(c)]),
                                                     litehtml::css_units_px);
        }
        ~SharedColumns() {
            if (grid_ == nullptr)
                return;
            for (std::size_t c = 0; c < saved_.size(); ++c)
                grid_->column(int(c)).css_width = saved_[c];
        }
        SharedColumns(const SharedColumns&) = delete;
        SharedColumns& operator=(const SharedColumns&) = delete;

    private:
        litehtml::table_grid* grid_;
        std::vector<litehtml::css_length> saved_;
    };

    // A measured width within what the column arithmetic can add up without overflowing,
    // however many columns a table has.
    static int measured(long long width) { return int(std::clamp<long long>(width, 0, 1 << 24)); }

    // The widths browsers give this table's columns, laid out in `max_width` (as litehtml
    // measures: each cell's content at a width of 1 and at the whole width, at least the
    // page's); empty for a table of one column, whose column litehtml already gives the
    // table's width.
    // A table held to its max-width measures its cells' widest content in the room it had
    // (`measure_room`): measured in less, wrapped text answers its longest line, and the table
    // came out narrower than its max-width.
    std::vector<int> column_widths(int max_width, int measure_room) {
        namespace tw = table_widths;
        litehtml::table_grid& grid = *this->m_grid;
        const int cols = grid.cols_count();
        const int rows = grid.rows_count();
        const bool specified = !this->m_css_width.is_predefined();
        // A table of one column with a width gives its column that width itself.
        if (cols < 1 || rows < 1 || (cols == 1 && specified))
            return {};
        const auto doc = this->get_document();
        if (!doc)
            return {};
        this->calc_outlines(max_width);
        int available = max_width;
        if (specified)
            available =
                this->calc_width(max_width) - this->m_padding.width() - this->m_borders.width();
        else if (available != 0)
            available -= this->content_margins_left() + this->content_margins_right();
        int spacing = 0;
        if (this->m_border_collapse == litehtml::border_collapse_separate) {
            spacing = this->m_border_spacing_x * (cols + 1);
        } else {
            spacing -= std::min(this->border_left(), grid.column(0).border_left);
            spacing -= std::min(this->border_right(), grid.column(cols - 1).border_right);
            for (int c = 1; c < cols; ++c)
                spacing -= std::min(grid.column(c).border_left, grid.column(c - 1).border_right);
        }
        const int inner = std::max(available - spacing, 1);
        if (specified &&
            value_is(this->get_style_property("table-layout", false, nullptr), "fixed"))
            return fixed_layout_widths(grid, inner);
        // Widest content is measured in the page's width at least, whatever room the table has
        // this time: a browser's max-content width does not depend on the room, and a table in a
        // cell laid out at many widths measures its cells once (a table of a percentage width
        // answers its content's width, so the cells around it came to new widths at every level).
        litehtml::position page;
        doc->container()->get_client_rect(page);
        const int widest =
            std::max({inner, inner + std::max(0, measure_room - max_width), page.width});

        std::vector<tw::Column> columns(static_cast<std::size_t>(cols));
        // The widest width a cell of each column asks for, border box.
        std::vector<int> fixed_width(static_cast<std::size_t>(cols), 0);
        // Cells with a width of their own, measured once the widths asked for are known.
        std::vector<std::pair<litehtml::table_cell*, int>> fixed_cells;
        std::vector<std::pair<litehtml::table_cell*, int>> spanning;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                litehtml::table_cell* cell = grid.cell(c, r);
                if (cell == nullptr || !cell->el)
                    continue;
                litehtml::element& el = *cell->el;
                if (cell->colspan > 1) {
                    cell->min_width = measured(measure_cell(el, 1));
                    cell->max_width = measured(measure_cell(el, widest));
                    spanning.emplace_back(cell, c);
                    continue;
                }
                tw::Column& column = columns[std::size_t(c)];
                litehtml::css_length width = grid.column(c).css_width;
                if (width.is_predefined() || width.units() == litehtml::css_units_percentage) {
                    if (!width.is_predefined()) {
                        column.kind = tw::Kind::Percent;
                        column.percent = std::max(column.percent, width.val());
                    }
                    column.min = std::max(column.min, measured(measure_cell(el, 1)));
                    column.max = std::max(column.max, measured(measure_cell(el, widest)));
                    continue;
                }
                el.calc_outlines(inner);
                long long w = doc->cvt_units(width, el.get_font_size(), inner);
                if (!value_is(el.get_style_property("box-sizing", false, nullptr), "border-box"))
                    w += el.padding_left() + el.padding_right() + el.border_left() +
                         el.border_right();
                if (column.kind == tw::Kind::Auto)
                    column.kind = tw::Kind::Fixed;
                fixed_width[std::size_t(c)] = std::max(fixed_width[std::size_t(c)], measured(w));
                fixed_cells.emplace_back(cell, c);
            }
        }
        // A cell across columns widens them, by their content, where they are too narrow for it.
        const auto spread = [cols](std::vector<tw::Column>& columns, int first, int span,
                                   int wanted, bool min) {
            const int last = std::min(cols - 1, first + span - 1);
            long long have = 0;
            long long weight = 0;
            // A column with a width of its own holds that width for a cell across it.
            for (int c = first; c <= last; ++c) {
                const tw::Column& column = columns[std::size_t(c)];
                have += min && column.kind != tw::Kind::Fixed ? column.min : column.max;
                weight += column.max;
            }
            if (wanted <= have)
                return;
            const int extra = int(wanted - have);
            int given = 0;
            for (int c = first; c <= last; ++c) {
                tw::Column& column = columns[std::size_t(c)];
                const int add = c == last    ? extra - given
                                : weight > 0 ? int(double(extra) * column.max / weight)
                                             : extra / (last - first + 1);
                given += add;
                (min ? column.min : column.max) += add;
            }
        };
        const auto share = [&] {
            std::vector<tw::Column> settled = columns;
            for (std::size_t c = 0; c < settled.size(); ++c)
                settled[c].max = settled[c].kind == tw::Kind::Fixed
                                     ? std::max(settled[c].min, fixed_width[c])
                                     : std::max(settled[c].max, settled[c].min);
            for (const auto& [cell, first] : spanning) {
                spread(settled, first, cell->colspan, cell->min_width, true);
                spread(settled, first, cell->colspan, cell->max_width, false);
            }
            for (std::size_t c = 0; c < settled.size(); ++c)
                settled[c].max = std::max(settled[c].max, settled[c].min);
            const int content = tw::auto_table_width(settled, available - spacing);
            const int width = specified ? std::max(available - spacing, 0) : content;
            if (specified)
                percent_slack_ = std::max(0, width - content);
            return std::pair{width, std::pair{settled, tw::distribute(settled, width)}};
        };
        // A cell with a width still needs room for its content: a column never goes below it
        // (a picture wider than its cell's width took the table past its width).
        for (const auto& [cell, c] : fixed_cells)
            columns[std::size_t(c)].min =
                std::max(columns[std::size_t(c)].min, measured(measure_cell(*cell->el, 1)));
        return share().second.second;
    }

    // Fixed table layout: the first row's cells (or the columns' own widths) decide; a
    // percentage is of the table's width and leaves out the cell's padding and borders, which
    // come on top, columns without a width share what is left, and where percentages ask for
    // more than the table all columns shrink alike.
    std::vector<int> fixed_layout_widths(litehtml::table_grid& grid, int inner) {
        const int cols = grid.cols_count();
        const auto doc = this->get_document();
        std::vector<double> widths(std::size_t(cols), -1);
        bool percent = false;
        for (int c = 0; c < cols;) {
            litehtml::table_cell* cell = grid.cell(c, 0);
            const int span = cell && cell->el ? std::clamp(cell->colspan, 1, cols - c) : 1;
            litehtml::css_length width = grid.column(c).css_width;
            int extra = 0;
            if (cell && cell->el) {
                litehtml::element& el = *cell->el;
                if (!el.get_css_width().is_predefined())
                    width = el.get_css_width();
                el.calc_outlines(inner);
                extra =
                    el.padding_left() + el.padding_right() + el.border_left() + el.border_right();
                if (value_is(el.get_style_property("box-sizing", false, nullptr), "border-box"))
                    extra = 0;
            }
            if (!width.is_predefined()) {
                percent = percent || width.units() == litehtml::css_units_percentage;
                const double w =
                    double(std::max(0, doc->cvt_units(width, this->get_font_size(), inner))) +
                    extra;
                for (int k = 0; k < span; ++k)
                    widths[std::size_t(c + k)] = w / span;
            }
            c += span;
        }
        double given = 0;
        int open = 0;
        for (const double w : widths) {
            if (w < 0)
                ++open;
            else
                given += w;
        }
        const double rest = std::max(0.0, double(inner) - given);
        for (double& w : widths)
            if (w < 0)
                w = rest / open;
        double total = given + (open > 0 ? rest : 0);
        if (total > 0 && ((total > inner && percent) || (total < inner && open == 0))) {
            for (double& w : widths)
                w = w * inner / total;
            total = inner;
        }
        std::vector<int> out(widths.size());
        double edge = 0;
        long previous = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            edge += widths[i];
            const long next = std::lround(edge);
            out[i] = int(next - previous);
            previous = next;
        }
        return out;
    }

    bool in_single_column_table() const {
        const auto table = table_of_cell(*this);
        const auto* tag = dynamic_cast<const litehtml::html_tag*>(table.get());
        if (tag == nullptr || table->get_css_width().is_predefined())
            return false;
        const auto& grid = tag->*(&Hinted::m_grid);
        return grid && grid->cols_count() == 1;
    }

    // The block that places this element in its line and block boxes: inline ancestors
    // place their children in it.
    litehtml::html_tag* flow_container() const {
        for (auto p = this->parent(); p; p = p->parent())
            if (p->get_display() != litehtml::display_inline)
                return dynamic_cast<litehtml::html_tag*>(p.get());
        return nullptr;
    }

    // While a block-level element renders, its container has opened an empty block box for
    // it; the box before that one, if any. Nullptr when there is none or the element is not
    // being placed in a flow (a table cell, a positioned element).
    litehtml::box* previous_box(bool& first) const {
        first = false;
        litehtml::html_tag* container = flow_container();
        if (container == nullptr)
            return nullptr;
        const litehtml::box::vector& boxes = container->*(&Hinted::m_boxes);
        if (boxes.empty() || boxes.back()->get_type() != litehtml::box_block ||
            !boxes.back()->is_empty())
            return nullptr;
        first = boxes.size() == 1;
        return first ? nullptr : boxes[boxes.size() - 2].get();
    }

    // Whether this break stands at the start of a line: first in its block, or after another
    // block (a break included); after words it ends their line.
    bool starts_line() const {
        if (!this->in_normal_flow() || this->get_float() != litehtml::float_none)
            return false;
        bool first = false;
        const litehtml::box* before = previous_box(first);
        return first || (before != nullptr && before->get_type() == litehtml::box_block);
    }

    static bool in_flow(const litehtml::element& e) {
        return e.in_normal_flow() && e.get_float() == litehtml::float_none;
    }

    // The element a block box holds.
    static litehtml::element* held(litehtml::box* box) {
        if (box == nullptr || box->get_type() != litehtml::box_block)
            return nullptr;
        litehtml::elements_vector els;
        box->get_elements(els);
        return els.size() == 1 ? els.front().get() : nullptr;
    }

    // litehtml lets the margin of a first or last child with a border or padding on that side
    // collapse through this box without giving it to this box: the child's top margin is lost
    // and its bottom margin stays inside. This box takes them, as its margins adjoin theirs.
    void hold_child_margins() {
        const auto d = this->get_display();
        const bool cell = d == litehtml::display_table_cell;
        if ((d != litehtml::display_block && d != litehtml::display_list_item && !cell) ||
            this->m_boxes.empty())
            return;
        litehtml::box* front = this->m_boxes.front().get();
        const litehtml::element* first = held(front);
        if (this->collapse_top_margin() && first != nullptr && in_flow(*first) &&
            front->top_margin() == 0 && first->margin_top() > this->m_margins.top) {
            const int grow = first->margin_top() - this->m_margins.top;
            this->m_margins.top += grow;
            this->m_pos.y += grow;
            if (const auto parent = this->parent())
                parent->update_floats(grow, this->shared_from_this());
        }
        litehtml::box* back = this->m_boxes.back().get();
        const litehtml::element* last = held(back);
        if (this->collapse_bottom_margin() && last != nullptr && in_flow(*last) &&
            back->bottom_margin() == 0 && last->margin_bottom() > 0 &&
            this->m_css_height.is_predefined() && (cell || !this->is_floats_holder()) &&
            this->m_pos.height >= last->margin_bottom()) {
            this->m_pos.height -= last->margin_bottom();
            this->m_margins.bottom = std::max(this->m_margins.bottom, last->margin_bottom());
        }
    }

    // Adjoining margins collapse, the larger staying. litehtml collapses this element's top
    // margin with what lies before it as far as it knew that margin before laying it out
    // (`seen_top`), so a margin taken from its first child adds to the one before; and it adds
    // a sibling's bottom margin in full where that sibling has bottom padding or a border
    // (which only keep its margin from collapsing with its children's).
    void collapse_with_previous(int seen_top) {
        const auto d = this->get_display();
        if ((d != litehtml::display_block && d != litehtml::display_table &&
             d != litehtml::display_list_item) ||
            !in_flow(*this) || this->m_margins.top <= 0)
            return;
        bool first = false;
        litehtml::box* before = previous_box(first);
        int extra = 0;
        if (first) {
            // litehtml moved this box up into its container's margin by the margin it knew;
            // the container takes the whole margin, so the box goes up by the rest as well.
            const litehtml::html_tag* container = flow_container();
            if (container == nullptr || !container->collapse_top_margin() || seen_top < 0 ||
                this->m_margins.top <= seen_top)
                return;
            extra = this->m_margins.top - seen_top;
            const litehtml::box::vector& boxes = container->*(&Hinted::m_boxes);
            boxes.back()->y_shift(-extra);
            this->m_pos.y -= extra;
        } else {
            if (before == nullptr || before->get_type() != litehtml::box_block)
                return;
            int margin = before->bottom_margin();
            int done = 0;
            if (margin > 0) {
                done = std::max(0, std::min(margin, seen_top));
            } else {
                const litehtml::element* sibling = held(before);
                if (sibling == nullptr || !in_flow(*sibling))
                    return;
                margin = sibling->margin_bottom();
            }
            extra = std::min(margin, this->m_margins.top) - done;
            if (extra <= 0)
                return;
            this->m_margins.top -= extra;
            this->m_pos.y -= extra;
        }
        // Floats inside it were recorded where it stood.
        if (const auto parent = this->parent())
            parent->update_floats(-extra, this->shared_from_this());
    }

    // Quirks mode: whether this block's lines go without its strut: it holds text only in
    // inline children, none of its own.
    bool strut_left_out() const {
        const auto d = this->get_display();
        if (d == litehtml::display_inline || d == litehtml::display_inline_text ||
            d == litehtml::display_none)
            return false;
        bool inline_text = false;
        for (std::size_t i = 0; i < this->get_children_count(); ++i) {
            const auto child = this->get_child(int(i));
            if (!child)
                continue;
            if (is_text(*child)) {
                if (!child->is_white_space())
                    return false;
            } else if (!inline_text && child->get_display() == litehtml::display_inline) {
                inline_text = holds_text(*child, 0);
            }
        }
        return inline_text;
    }

    bool limited_quirks() const {
        const Container* container = container_of(*this);
        return container != nullptr && container->limited_quirks_mode();
    }

    // Quirks and limited-quirks mode: a block whose lines hold only pictures (through inline
    // elements holding nothing else) has no strut, so such a line is as high as its pictures.
    bool pictures_only() const {
        const auto d = this->get_display();
        if (d == litehtml::display_inline || d == litehtml::display_inline_text ||
            d == litehtml::display_none)
            return false;
        bool picture = false;
        return only_pictures(*this, 0, picture) && picture;
    }

    static bool only_pictures(const litehtml::element& e, int depth, bool& picture) {
        if (depth > 64)
            return false;
        for (std::size_t i = 0; i < e.get_children_count(); ++i) {
            const auto child = e.get_child(int(i));
            if (!child)
                continue;
            if (is_text(*child)) {
                if (!child->is_white_space())
                    return false;
                continue;
            }
            const auto d = child->get_display();
            if (d == litehtml::display_none || !child->in_normal_flow() ||
                child->get_float() != litehtml::float_none)
                continue;
            if (tag_is(child, "img") &&
                (d == litehtml::display_inline_block || d == litehtml::display_inline)) {
                picture = true;
                continue;
            }
            if (d != litehtml::display_inline || child->is_break() ||
                !only_pictures(*child, depth + 1, picture))
                return false;
        }
        return true;
    }

    static bool is_text(const litehtml::element& e) {
        const char* name = e.get_tagName();
        return e.get_children_count() == 0 && (name == nullptr || *name == '\0');
    }

    // Whether an inline element holds words, through the inline elements inside it.
    static bool holds_text(const litehtml::element& e, int depth) {
        if (depth > 64)
            return false;
        for (std::size_t i = 0; i < e.get_children_count(); ++i) {
            const auto child = e.get_child(int(i));
            if (!child)
                continue;
            if (is_text(*child) ? !child->is_white_space()
                                : child->get_display() == litehtml::display_inline &&
                                      holds_text(*child, depth + 1))
                return true;
        }
        return false;
    }

    static constexpr std::size_t max_measures = 8;
    std::optional<LastLayout> last_layout_;
    std::vector<std::pair<int, int>> measures_;
    int answered_ = 0;
    int natural_ = 0;
    // How much wider than its content a table of several columns with a percentage width was
    // laid out: it answers its content's width (an automatic table around it filled the line).
    int percent_slack_ = 0;
    std::string tag_;
    bool quirks_ = true;
    bool strutless_ = false;
    bool pictures_line_ = false;
    const char* hinted_text_align_ = nullptr;
    BlockAlign hinted_align_ = BlockAlign::None;
    BlockAlign align_ = BlockAlign::None;
};

template <class Base>
litehtml::element::ptr make(const std::shared_ptr<litehtml::document>& doc, std::string_view tag,
                            bool quirks) {
    return std::make_shared<Hinted<Base>>(doc, std::string(tag), quirks);
}

} // namespace

litehtml::element::ptr create_hinted_element(std::string_view tag,
                                             const std::shared_ptr<litehtml::document>& doc,
                                             bool quirks) {
    if (tag == "table")
        return make<litehtml::el_table>(doc, tag, quirks);
    if (tag == "td" || tag == "th")
        return make<litehtml::el_td>(doc, tag, quirks);
    if (tag == "tr")
        return make<litehtml::el_tr>(doc, tag, quirks);
    if (tag == "div")
        return make<litehtml::el_div>(doc, tag, quirks);
    if (tag == "p")
        return make<litehtml::el_para>(doc, tag, quirks);
    if (tag == "img")
        return make<litehtml::el_image>(doc, tag, quirks);
    if (tag == "font")
        return make<litehtml::el_font>(doc, tag, quirks);
    if (tag == "body")
        return make<litehtml::el_body>(doc, tag, quirks);
    if (tag == "a")
        return make<litehtml::el_anchor>(doc, tag, quirks);
    if (tag == "br")
        return make<litehtml::el_break>(doc, tag, quirks);
    // Every other element litehtml would create as a plain tag: text set at size 0 in it takes
    // no room, its font weight and decoration lines count, its margins collapse as in browsers.
    // litehtml's own li is not in its headers; the rest are not laid out.
    static constexpr std::array<std::string_view, 9> own = {
        "", "html", "li", "style", "script", "title", "link", "base", "meta"};
    if (std::find(own.begin(), own.end(), tag) == own.end())
        return make<litehtml::html_tag>(doc, tag, quirks);
    return nullptr;
}

} // namespace html_view::view
