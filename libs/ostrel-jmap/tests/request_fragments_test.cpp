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
