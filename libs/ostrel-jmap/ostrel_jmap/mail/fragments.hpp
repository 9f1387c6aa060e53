#pragma once

// Mail request fragments: recurring JSON parts of the requests that the mail
// methods build. Objects keep their members in the order given here.
//
// The blob id lists take the upload as a callable, so that they do not depend on the mail
// client; message creation binds it to the mail client's cached file and byte uploads.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ostrel_jmap::mail {

using Json = nlohmann::ordered_json;

// [{"name": name or null, "email": address}, …] in list order; an empty name stays "".
Json address_objects(std::span<const ostrel_core::Address> addresses);

// [{"email": address}, …] for To, then Cc, then Bcc (`recipients_iter`); duplicates kept. The
// "rcptTo" of a submission's envelope.
Json envelope_recipients(const ostrel_core::store::Draft& draft);

// Inserts id → a copy of `patch` into `update` for each id in order (a later equal id replaces
// the earlier entry's value).
void same_patch_for_all(Json& update, std::span<const ostrel_core::SharedString> ids,
                        const Json& patch);
void same_patch_for_all(Json& update, std::span<const std::string> ids, const Json& patch);

// The "update" of EmailSubmission/set that cancels scheduled sends:
// {submission id: {"undoStatus": "canceled"}, …}.
Json cancel_submission_updates(std::span<const std::string> submission_ids);

// Its "onSuccessUpdateEmail": {submission id: {"mailboxIds": {folder: true},
// "keywords/$draft": true}, …} — the message ends in exactly that one folder, as a draft.
Json return_to_drafts_updates(std::span<const std::string> submission_ids,
                              std::string_view folder_id);

// The blob ids of a draft's attachments, in order: a file attachment is uploaded with
// `upload_file(path)` (-> std::expected<std::string, E>, the new blob id), an attachment taken
// over from a stored message contributes its blob id without an upload. The first failed
// upload ends the list and is returned; later attachments are not tried.
template <class UploadFile>
auto upload_attachments(std::span<const ostrel_core::store::DraftAttachment> attachments,
                        UploadFile&& upload_file)
    -> std::expected<
        std::vector<std::string>,
        typename std::invoke_result_t<UploadFile&, const std::filesystem::path&>::error_type> {
    namespace source = ostrel_core::store::attachment_source;
    std::vector<std::string> ids;
    ids.reserve(attachments.size());
    for (const auto& a : attachments) {
        if (const auto* existing = std::get_if<source::Existing>(&a.source)) {
            ids.push_back(existing->attachment);
            continue;
        }
        auto id = upload_file(std::get<source::File>(a.source).path);
        if (!id) {
            return std::unexpected(std::move(id.error()));
        }
        ids.push_back(std::move(*id));
    }
    return ids;
}

// The blob ids of a draft's inline images, each uploaded from memory with
// `upload_image(image)` (the image, for its bytes and the content id its cache key holds); the
// first failure ends the list as above.
template <class UploadImage>
auto upload_inline_images(std::span<const ostrel_core::store::InlineImage> images,
                          UploadImage&& upload_image)
    -> std::expected<std::vector<std::string>,
                     typename std::invoke_result_t<
                         UploadImage&, const ostrel_core::store::InlineImage&>::error_type> {
    std::vector<std::string> ids;
    ids.reserve(images.size());
    for (const auto& image : images) {
        auto id = upload_image(image);
        if (!id) {
            return std::unexpected(std::move(id.error()));
        }
        ids.push_back(std::move(*id));
    }
    return ids;
}

} // namespace ostrel_jmap::mail
