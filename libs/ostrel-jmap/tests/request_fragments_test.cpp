// Mail request fragments.

#include <gtest/gtest.h>
#include <ostrel_jmap/mail/fragments.hpp>

namespace mail = ostrel_jmap::mail;
using ostrel_core::Address;

TEST(AddressObjects, NameBeforeEmailNullOnlyWhenAbsent) {
    const std::vector<Address> list = {{"a@x", std::nullopt}, {"b@x", ""}, {"c@x", "C"}};
    EXPECT_EQ(mail::address_objects(list).dump(),
              R"([{"name":null,"email":"a@x"},{"name":"","email":"b@x"},)"
              R"({"name":"C","email":"c@x"}])");
    EXPECT_EQ(mail::address_objects({}).dump(), "[]");
}

TEST(EnvelopeRecipients, ToCcBccWithDuplicates) {
    ostrel_core::store::Draft d;
    d.to = {{"to@x", "T"}, {"same@x", std::nullopt}};
    d.cc = {{"same@x", "S"}};
    d.bcc = {{"bcc@x", std::nullopt}};
    EXPECT_EQ(mail::envelope_recipients(d).dump(),
              R"([{"email":"to@x"},{"email":"same@x"},{"email":"same@x"},{"email":"bcc@x"}])");
    EXPECT_EQ(mail::envelope_recipients(ostrel_core::store::Draft{}).dump(), "[]");
}

TEST(SamePatchForAll, OneCopyPerIdLaterEqualIdReplaces) {
    mail::Json update = mail::Json::object();
    const std::vector<ostrel_core::SharedString> ids = {"e1", "e2", "e1"};
    mail::Json patch = mail::Json::object();
    patch["keywords/$seen"] = true;
    mail::same_patch_for_all(update, ids, patch);
    EXPECT_EQ(update.dump(), R"({"e1":{"keywords/$seen":true},"e2":{"keywords/$seen":true}})");
    const std::vector<std::string> more = {"e3"};
    mail::same_patch_for_all(update, more, mail::Json(nullptr));
    EXPECT_EQ(update.size(), 3u);
    EXPECT_TRUE(update["e3"].is_null());
}

TEST(CancelScheduled, TwoSubmissions) {
    const std::vector<std::string> ids = {"S1", "S2"};
    EXPECT_EQ(mail::cancel_submission_updates(ids).dump(),
              R"({"S1":{"undoStatus":"canceled"},"S2":{"undoStatus":"canceled"}})");
    EXPECT_EQ(mail::return_to_drafts_updates(ids, "mbDrafts").dump(),
              R"({"S1":{"mailboxIds":{"mbDrafts":true},"keywords/$draft":true},)"
              R"("S2":{"mailboxIds":{"mbDrafts":true},"keywords/$draft":true}})");
    EXPECT_EQ(mail::cancel_submission_updates({}).dump(), "{}");
}

namespace {

namespace source = ostrel_core::store::attachment_source;
using Upload = std::expected<std::string, std::string>;

ostrel_core::store::DraftAttachment file(const char* path) {
    return {"n", "t", 1, source::File{path}};
}

} // namespace

TEST(UploadAttachments, FirstFailureStopsTheList) {
    const std::vector<ostrel_core::store::DraftAttachment> list = {
        file("/a"),
        {"n", "t", 1, source::Existing{"acc/e1", "blob-old"}},
        file("/unreadable"),
        file("/c")};
    std::vector<std::string> tried;
    auto upload = [&](const std::filesystem::path& p) -> Upload {
        tried.push_back(p.string());
        if (p == "/unreadable") {
            return std::unexpected("nicht lesbar");
        }
        return "blob" + p.string();
    };
    EXPECT_EQ(mail::upload_attachments(list, upload), std::unexpected(std::string("nicht lesbar")));
    EXPECT_EQ(tried, (std::vector<std::string>{"/a", "/unreadable"}));

    tried.clear();
    const std::vector<ostrel_core::store::DraftAttachment> good = {
        {"n", "t", 1, source::Existing{"acc/e1", "blob-old"}}, file("/a")};
    EXPECT_EQ(mail::upload_attachments(good, upload),
              (std::vector<std::string>{"blob-old", "blob/a"}));
    EXPECT_EQ(tried, (std::vector<std::string>{"/a"}));
}

TEST(UploadInlineImages, EachImageUploadedFromMemory) {
    const std::vector<ostrel_core::store::InlineImage> images = {
        {"c1", "image/png", "a.png", {std::byte{1}}},
        {"c2", "image/png", "b.png", {}},
        {"c3", "image/png", "c.png", {std::byte{3}}}};
    int calls = 0;
    auto upload = [&](const ostrel_core::store::InlineImage& image) -> Upload {
        ++calls;
        const std::span<const std::byte> bytes = image.data;
        if (bytes.empty()) {
            return std::unexpected("leer");
        }
        return "b" + std::to_string(std::to_integer<int>(bytes[0]));
    };
    EXPECT_EQ(mail::upload_inline_images(images, upload), std::unexpected(std::string("leer")));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(mail::upload_inline_images(std::span(images).first(1), upload),
              (std::vector<std::string>{"b1"}));
}
