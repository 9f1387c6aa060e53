#include <algorithm>
#include <array>
#include <charconv>
#include <html_view/view/container.hpp>
#include <html_view/view/hints.hpp>
#include <initializer_list>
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
};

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
    }

    int render(int x, int y, int max_width, bool second_pass) override {
        const Substitute substitute(*this);
        const int result = Base::render(x, y, max_width, second_pass);
        // A table cell holds its content's margins: litehtml lets the first and last child's
        // margins collapse through a cell without padding, which leaves them outside the
        // cell's background. Turned into padding they stay where they are, inside the cell.
        if (this->get_display() == litehtml::display_table_cell) {
            this->m_padding.top += this->m_margins.top;
            this->m_padding.bottom += this->m_margins.bottom;
            this->m_margins.top = 0;
            this->m_margins.bottom = 0;
        }
        return result;
    }

    void get_content_size(litehtml::size& sz, int max_width) override {
        const Substitute substitute(*this);
        Base::get_content_size(sz, max_width);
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
        if (tag_ == "th" && !inline_align && value_is(own, "center"))
            header_alignment();
        align_in(inherited_align(parent), inline_style);
        if (!quirks_ && tag_ == "img")
            standards_picture_line();
        if (quirks_)
            quirks_margins();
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

    std::string tag_;
    bool quirks_ = true;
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
    static constexpr std::array<std::string_view, 20> plain = {
        "tbody", "thead",    "tfoot", "caption", "center",     "h1",    "h2",
        "h3",    "h4",       "h5",    "h6",      "ol",         "ul",    "hr",
        "col",   "colgroup", "dl",    "pre",     "blockquote", "figure"};
    if (std::find(plain.begin(), plain.end(), tag) != plain.end())
        return make<litehtml::html_tag>(doc, tag, quirks);
    return nullptr;
}

} // namespace html_view::view
