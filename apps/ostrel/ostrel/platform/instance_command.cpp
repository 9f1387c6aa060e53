/*
 * Turns a command into one line of text and back, so that it can cross a line-based connection.
 * Encoding writes the command's word, then a tab and an escaped value for each argument; decoding
 * strips the line end, splits at the tabs, picks the command by the first field and unescapes the
 * rest. Splitting comes before unescaping, so a tab inside an argument can't be taken for a
 * separator. The words and field counts of both directions must be changed together.
 */
#include "ostrel/platform/instance_command.hpp"

#include <array>
#include <utility>

namespace ostrel::platform::instance {
namespace {

// Escaped line ends within an argument survive this, as they are still "%0A" or "%0D" here.
// Trailing tabs stay too, since they mark empty last fields.
std::string_view strip_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The result has at least one field: an empty line gives one empty field, and "open\t" gives
// "open" and "". The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// One left-to-right pass replacing every `from` (three bytes) by `to`.
std::string replace_all(std::string_view in, std::string_view from, char to) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        // Near the end `compare` sees fewer bytes than `from` has, which counts as unequal, so a
        // cut-off code such as "%0" is copied as it stands.
        if (in.compare(i, from.size(), from) == 0) {
            out.push_back(to);
            i += from.size();
        } else {
            out.push_back(in[i]);
            ++i;
        }
    }
    return out;
}

void append_field(std::string& out, std::string_view field) {
    out.push_back('\t');
    out += escape_field(field);
}

} // namespace

// "%" is escaped as well, so a literal "%09" travels as "%2509" and isn't read back as a tab.
std::string escape_field(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        case '%':
            out += "%25";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescape_field(std::string_view field) {
    // In this order: an escaped "%" is always followed by "25", so no pass meets a code that an
    // earlier one made.
    static constexpr std::array<std::pair<std::string_view, char>, 4> codes = {{
        {"%09", '\t'},
        {"%0A", '\n'},
        {"%0D", '\r'},
        {"%25", '%'},
    }};
    std::string text(field);
    // For "%2509" the first three passes find nothing and the last gives "%09"; with "%25" first,
    // it would end as a tab. Codes not in the table, such as "%0a", stay unchanged.
    for (const auto& [code, c] : codes) {
        if (text.find(code) != std::string::npos) {
            text = replace_all(text, code, c);
        }
    }
    return text;
}

std::string_view InstanceCommand::word() const {
    struct Word {
        std::string_view operator()(const Idle&) const { return "idle"; }
        std::string_view operator()(const Show&) const { return "show"; }
        std::string_view operator()(const Compose&) const { return "compose"; }
        std::string_view operator()(const ComposeWith&) const { return "compose-with"; }
        std::string_view operator()(const Open&) const { return "open"; }
        std::string_view operator()(const Activate&) const { return "activate"; }
    };
    // The visitor has no catch-all, so a new alternative needs its own word before this compiles.
    return std::visit(Word{}, value);
}

std::string InstanceCommand::encode() const {
    std::string out(word());
    if (const auto* c = std::get_if<ComposeWith>(&value)) {
        append_field(out, c->text);
    } else if (const auto* o = std::get_if<Open>(&value)) {
        for (const auto& path : o->paths) {
            append_field(out, path);
        }
    } else if (const auto* a = std::get_if<Activate>(&value)) {
        append_field(out, a->key);
        // An absent action adds no field, while an empty one adds a bare tab, which lets `decode`
        // tell them apart by the count.
        if (a->action) {
            append_field(out, *a->action);
        }
    }
    return out;
}

std::optional<InstanceCommand> InstanceCommand::decode(std::string_view line) {
    const auto fields = split_tabs(strip_line_end(line));
    // Safe on an empty line, whose single empty field matches no word and ends in nullopt.
    const std::string_view w = fields.front();
    const std::size_t n = fields.size();
    if (w == "idle" || w == "show" || w == "compose") {
        if (n != 1) {
            return std::nullopt;
        }
        if (w == "idle") {
            return InstanceCommand{Idle{}};
        }
        return w == "show" ? InstanceCommand{Show{}} : InstanceCommand{Compose{}};
    }
    if (w == "compose-with") {
        if (n != 2) {
            return std::nullopt;
        }
        return InstanceCommand{ComposeWith{unescape_field(fields[1])}};
    }
    if (w == "activate") {
        if (n != 2 && n != 3) {
            return std::nullopt;
        }
        Activate a{unescape_field(fields[1]), std::nullopt};
        if (n == 3) {
            a.action = unescape_field(fields[2]);
        }
        return InstanceCommand{std::move(a)};
    }
    if (w == "open") {
        // At least one path is required, though it may be empty: "open" is refused, "open\t" gives
        // one empty path.
        if (n < 2) {
            return std::nullopt;
        }
        Open o;
        o.paths.reserve(n - 1);
        for (std::size_t i = 1; i < n; ++i) {
            o.paths.push_back(unescape_field(fields[i]));
        }
        return InstanceCommand{std::move(o)};
    }
    return std::nullopt;
}

} // namespace ostrel::platform::instance
