#include <ostrel_jmap/mail/fragments.hpp>

namespace ostrel_jmap::mail {

Json address_objects(std::span<const ostrel_core::Address> addresses) {
    Json out = Json::array();
    for (const auto& a : addresses) {
        Json object = Json::object();
        object["name"] = a.name ? Json(*a.name) : Json(nullptr);
        object["email"] = a.email;
        out.push_back(std::move(object));
    }
    return out;
}

Json envelope_recipients(const ostrel_core::store::Draft& draft) {
    Json out = Json::array();
    for (const auto& a : ostrel_core::store::recipients_iter(draft)) {
        Json object = Json::object();
        object["email"] = a.email;
        out.push_back(std::move(object));
    }
    return out;
}

void same_patch_for_all(Json& update, std::span<const ostrel_core::SharedString> ids,
                        const Json& patch) {
    for (const auto& id : ids) {
        update[id.str()] = patch;
    }
}

void same_patch_for_all(Json& update, std::span<const std::string> ids, const Json& patch) {
    for (const auto& id : ids) {
        update[id] = patch;
    }
}

Json cancel_submission_updates(std::span<const std::string> submission_ids) {
    Json patch = Json::object();
    patch["undoStatus"] = "canceled";
    Json update = Json::object();
    same_patch_for_all(update, submission_ids, patch);
    return update;
}

Json return_to_drafts_updates(std::span<const std::string> submission_ids,
                              std::string_view folder_id) {
    Json mailboxes = Json::object();
    mailboxes[std::string(folder_id)] = true;
    Json patch = Json::object();
    patch["mailboxIds"] = std::move(mailboxes);
    patch["keywords/$draft"] = true;
    Json update = Json::object();
    same_patch_for_all(update, submission_ids, patch);
    return update;
}

} // namespace ostrel_jmap::mail
