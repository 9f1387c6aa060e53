#include <limits>
#include <ostrel_jmap/model/json.hpp>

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

std::optional<Json> parse_text(std::string_view text) {
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) {
        return std::nullopt;
    }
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
