#include <ostrel_jmap/sync/progress.hpp>

namespace ostrel_jmap::model {

template <> Json to_json_map<sync::FetchProgress>(const sync::FetchProgress& v) {
    Json out = Json::object();
    out["fetched"] = v.fetched;
    out["done"] = v.done;
    return out;
}

template <> std::optional<sync::FetchProgress> from_json_map<sync::FetchProgress>(const Json& v) {
    const auto fetched = read_size(v, "fetched");
    const auto done = read_flag(v, "done");
    if (!fetched || !done) {
        return std::nullopt;
    }
    return sync::FetchProgress{*fetched, *done};
}

template <> Json to_json_map<sync::SyncProgress>(const sync::SyncProgress& v) {
    Json out = Json::object();
    out["folders"] = optional_text_to_json(v.folders);
    out["messages"] = optional_text_to_json(v.messages);
    Json pairs = Json::array();
    for (const auto& [folder, progress] : v.progress) {
        Json pair = Json::array();
        pair.push_back(id_to_json(folder));
        pair.push_back(to_json_map(progress));
        pairs.push_back(std::move(pair));
    }
    out["progress"] = std::move(pairs);
    return out;
}

template <> std::optional<sync::SyncProgress> from_json_map<sync::SyncProgress>(const Json& v) {
    auto folders = read_optional_text(v, "folders");
    auto messages = read_optional_text(v, "messages");
    if (!folders || !messages) {
        return std::nullopt;
    }
    sync::SyncProgress out{std::move(*folders), std::move(*messages), {}};
    if (const Json* progress = member(v, "progress")) {
        if (!progress->is_array() || !sync::read_fetch_progress(*progress, out.progress)) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace ostrel_jmap::model

namespace ostrel_jmap::sync {

bool read_fetch_progress(const model::Json& array, std::map<FolderId, FetchProgress>& progress) {
    if (!array.is_array()) {
        return false;
    }
    for (const model::Json& element : array) {
        if (!element.is_array() || element.size() != 2 || !element[0].is_string()) {
            return false;
        }
        // "fetched" must be present: a pair whose second element is no object fails here.
        const auto fetched = model::from_json_map<FetchProgress>(element[1]);
        if (!fetched) {
            return false;
        }
        progress.insert_or_assign(FolderId(element[0].get_ref<const std::string&>()), *fetched);
    }
    return true;
}

} // namespace ostrel_jmap::sync
