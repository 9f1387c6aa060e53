#include <algorithm>
#include <limits>
#include <ostrel_jmap/model/json.hpp>
#include <ostrel_jmap/model/json_dom.hpp>
#include <unordered_map>

namespace ostrel_jmap::model {

const Json* member(const Json& v, std::string_view name) {
    if (!v.is_object()) {
        return nullptr;
    }
    const auto it = v.find(name);
    if (it == v.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::string dump_compact(const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Rows come from a file that anyone with access to it may have written: the text is parsed by
// simdjson (see json_dom.hpp) and the tree built from it in one pass. The JSON library's own
// parser would build objects at a cost that grows with the square of their member count, and
// nests without limit.

// Whether a run of digits (after an optional "-") names an integer past 64 bits.
bool beyond_64_bits(std::string_view digits, bool negative) {
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    return digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit);
}

// The text with every integer past 64 bits written as a floating-point number ("e0" appended),
// which is how the JSON library reads such an integer. Strings are left as they are.
std::string with_big_integers_as_floats(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool in_string = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                in_string = false;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            ++i;
            continue;
        }
        const bool negative = c == '-';
        std::size_t j = negative ? i + 1 : i;
        const std::size_t digits_start = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j == digits_start) {
            out += c;
            ++i;
            continue;
        }
        out.append(text.substr(i, j - i));
        const bool integer =
            j == text.size() || (text[j] != '.' && text[j] != 'e' && text[j] != 'E');
        if (integer && beyond_64_bits(text.substr(digits_start, j - digits_start), negative))
            out += "e0";
        i = j;
    }
    return out;
}

// Up to this many members a repeated key is looked for among the members read so far.
constexpr std::size_t scanned_members = 8;

std::size_t member_at(const std::vector<std::pair<const std::string, Json>>& members,
                      const std::unordered_map<std::string_view, std::size_t>& index,
                      std::string_view key) {
    if (members.size() <= scanned_members) {
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].first == key)
                return i;
        return members.size();
    }
    const auto it = index.find(key);
    return it == index.end() ? members.size() : it->second;
}

} // namespace

namespace dom {

std::optional<simdjson::dom::element> parse(simdjson::dom::parser& parser, std::string_view text,
                                            std::string& rewritten) {
    if ((parser.capacity() < text.size() || parser.max_depth() != max_depth) &&
        parser.allocate(std::max(text.size(), parser.capacity()), max_depth) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element root;
    simdjson::error_code error = parser.parse(text.data(), text.size(), true).get(root);
    if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) {
        rewritten = with_big_integers_as_floats(text);
        error = parser.parse(rewritten.data(), rewritten.size(), true).get(root);
    }
    if (error != simdjson::SUCCESS)
        return std::nullopt;
    return root;
}

simdjson::dom::parser& parser_for(std::string_view text, simdjson::dom::parser& own) {
    constexpr std::size_t kept_capacity = 1 << 20;
    thread_local simdjson::dom::parser shared(kept_capacity);
    return text.size() <= kept_capacity ? shared : own;
}

bool to_json(simdjson::dom::element from, Json& to) {
    using simdjson::dom::element_type;
    switch (from.type()) {
    case element_type::OBJECT: {
        const simdjson::dom::object object = from.get_object().value_unsafe();
        // simdjson's count stops at 2^24 - 1; below it the members never move, so that the
        // index may view their keys.
        if (object.size() >= 0xFFFFFF)
            return false;
        to = Json::object();
        auto& members = static_cast<Json::object_t::Container&>(to.get_ref<Json::object_t&>());
        members.reserve(object.size());
        // A key given twice keeps its first place and its last value, as the JSON library
        // does; the keys of a large object are found through an index, so many members stay
        // linear.
        std::unordered_map<std::string_view, std::size_t> index;
        for (const auto field : object) {
            const std::string_view key = field.key;
            const std::size_t at = member_at(members, index, key);
            Json value;
            if (!to_json(field.value, value))
                return false;
            if (at < members.size()) {
                members[at].second = std::move(value);
                continue;
            }
            members.emplace_back(std::string(key), std::move(value));
            if (members.size() == scanned_members + 1)
                for (std::size_t i = 0; i < members.size(); ++i)
                    index.emplace(members[i].first, i);
            else if (members.size() > scanned_members + 1)
                index.emplace(members.back().first, members.size() - 1);
        }
        return true;
    }
    case element_type::ARRAY: {
        // A copy: the result of get_array does not outlive the loop's head.
        const simdjson::dom::array array = from.get_array().value_unsafe();
        to = Json::array();
        auto& elements = to.get_ref<Json::array_t&>();
        elements.reserve(array.size());
        for (const auto element : array) {
            elements.emplace_back();
            if (!to_json(element, elements.back()))
                return false;
        }
        return true;
    }
    case element_type::STRING:
        to = std::string(from.get_string().value_unsafe());
        return true;
    case element_type::INT64: {
        // The JSON library reads every integer from 0 up (-0 too) as unsigned.
        const std::int64_t n = from.get_int64().value_unsafe();
        if (n >= 0)
            to = static_cast<std::uint64_t>(n);
        else
            to = n;
        return true;
    }
    case element_type::UINT64:
        to = from.get_uint64().value_unsafe();
        return true;
    case element_type::DOUBLE:
        to = from.get_double().value_unsafe();
        return true;
    case element_type::BOOL:
        to = from.get_bool().value_unsafe();
        return true;
    case element_type::NULL_VALUE:
        to = nullptr;
        return true;
    }
    return false;
}

} // namespace dom

std::optional<Json> parse_text(std::string_view text) {
    simdjson::dom::parser own;
    std::string rewritten;
    const auto root = dom::parse(dom::parser_for(text, own), text, rewritten);
    if (!root)
        return std::nullopt;
    Json v;
    if (!dom::to_json(*root, v))
        return std::nullopt;
    return v;
}

std::optional<Id> parse_json_text(std::string_view text) {
    const auto v = parse_text(text);
    if (!v || !v->is_string()) {
        return std::nullopt;
    }
    return Id(v->get_ref<const std::string&>());
}

std::string shared_string_to_json_text(const SharedString& id) {
    return dump_compact(id_to_json(id));
}

std::optional<Id> read_shared_string(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m || !m->is_string()) {
        return std::nullopt;
    }
    return Id(m->get_ref<const std::string&>());
}

Read<std::optional<Id>> read_optional_shared_string(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::optional<Id>();
    }
    if (!m->is_string()) {
        return std::unexpected(Invalid{});
    }
    return std::optional<Id>(Id(m->get_ref<const std::string&>()));
}

std::optional<std::string> read_string_field(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m || !m->is_string()) {
        return std::nullopt;
    }
    return m->get<std::string>();
}

Read<std::optional<Instant>> read_optional_time(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::optional<Instant>();
    }
    if (!m->is_string()) {
        return std::unexpected(Invalid{});
    }
    auto t = parse_timestamp(m->get_ref<const std::string&>());
    if (!t) {
        return std::unexpected(Invalid{});
    }
    return t;
}

std::optional<Instant> read_time_lenient(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m || !m->is_string()) {
        return std::nullopt;
    }
    return parse_timestamp(m->get_ref<const std::string&>());
}

std::optional<std::string> read_required_text(const Json& v, std::string_view name) {
    return read_string_field(v, name);
}

std::optional<Id> read_required_id(const Json& v, std::string_view name) {
    return read_shared_string(v, name);
}

Read<std::optional<std::string>> read_optional_text(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::optional<std::string>();
    }
    if (!m->is_string()) {
        return std::unexpected(Invalid{});
    }
    return std::optional<std::string>(m->get<std::string>());
}

std::optional<bool> read_flag(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return false;
    }
    if (!m->is_boolean()) {
        return std::nullopt;
    }
    return m->get<bool>();
}

std::optional<std::uint64_t> as_unsigned(const Json& v, std::uint64_t max) {
    std::uint64_t n = 0;
    if (v.is_number_unsigned()) {
        n = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < 0) {
            return std::nullopt;
        }
        n = static_cast<std::uint64_t>(i);
    } else {
        return std::nullopt; // floats ("3.0" included), strings, booleans …
    }
    if (n > max) {
        return std::nullopt;
    }
    return n;
}

std::optional<std::uint32_t> read_count(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    const auto n = as_unsigned(*m, std::numeric_limits<std::uint32_t>::max());
    if (!n) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*n);
}

std::optional<std::uint64_t> read_size(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    return as_unsigned(*m, std::numeric_limits<std::uint64_t>::max());
}

std::optional<Instant> read_timestamp(const Json& v, std::string_view name) {
    return read_time_lenient(v, name);
}

Json id_to_json(const SharedString& id) {
    return Json(std::string(id.view()));
}

Json optional_id_to_json(const std::optional<Id>& id) {
    return id ? id_to_json(*id) : Json(nullptr);
}

Json optional_text_to_json(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json timestamp_to_json(const Instant& t) {
    return Json(format_timestamp(t));
}

Json optional_timestamp_to_json(const std::optional<Instant>& t) {
    return t ? timestamp_to_json(*t) : Json(nullptr);
}

Json texts_to_json(std::span<const std::string> texts) {
    Json out = Json::array();
    for (const auto& t : texts) {
        out.push_back(t);
    }
    return out;
}

Json ids_to_json(std::span<const Id> ids) {
    Json out = Json::array();
    for (const auto& id : ids) {
        out.push_back(id_to_json(id));
    }
    return out;
}

namespace {

template <class T> std::optional<T> read_text(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return T(value.get_ref<const std::string&>());
}

} // namespace

std::optional<std::vector<std::string>> read_list_field(const Json& object, std::string_view key) {
    return read_list_field_with<std::string>(object, key, read_text<std::string>);
}

std::optional<std::vector<ostrel_core::SharedString>> read_id_list_field(const Json& object,
                                                                         std::string_view key) {
    return read_list_field_with<ostrel_core::SharedString>(object, key,
                                                           read_text<ostrel_core::SharedString>);
}

} // namespace ostrel_jmap::model
