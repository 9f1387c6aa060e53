// Before an outgoing message is created: its sender, the limits, the uploads and their cache,
// the reply references, the "Email/set" arguments, and the Message-ID forms.
#include "support/fake_mail_server.hpp"

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/mail/creation.hpp>
#include <test_support/expected.hpp>
#include <unistd.h>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace submit = ostrel_jmap::mail::submit;
namespace model = ostrel_jmap::model;
using api::MailError;
using K = MailError::Kind;
using test_support::FailsWith;
using test_support::HasValue;
using test_support::HoldsValue;
using Value = client::json::Value;

namespace {

struct Fixture {
    ostrel_test::FakeMailServer server;
    std::optional<api::MailClient> mail;

    api::MailClient& connect() {
        mail.emplace(server.client());
        return *mail;
    }
};

client::Identity identity(std::string id, std::string name, std::string email) {
    return client::Identity{std::move(id), std::move(name), std::move(email)};
}

// A file in a private temporary directory, removed with the fixture.
struct TempFile {
    std::filesystem::path dir;
    std::filesystem::path path;
    explicit TempFile(std::string_view content) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-upload-XXXXXX");
        dir = ::mkdtemp(pattern.data());
        path = dir / "report.pdf";
        write(content);
    }
    ~TempFile() { std::filesystem::remove_all(dir); }
    void write(std::string_view content) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }
};

model::Draft draft_to(std::string account = "A") {
    model::Draft d;
    d.account = account;
    d.to = {{"bo@example.com", std::nullopt}};
    d.subject = "S";
    d.text = "t";
    return d;
}

model::DraftAttachment file_attachment(const std::filesystem::path& path, std::uint64_t size) {
    return {"a.bin", "application/octet-stream", size, model::attachment_source::File{path}};
}
model::DraftAttachment existing_attachment(std::string blob, std::uint64_t size) {
    return {"old.pdf", "application/pdf", size, model::attachment_source::Existing{"A/E9", blob}};
}
model::InlineImage inline_image(std::string cid, std::string_view bytes) {
    const auto b = std::as_bytes(std::span(bytes.data(), bytes.size()));
    return {std::move(cid), "image/png", "i.png", {b.begin(), b.end()}};
}

const model::Address kFrom{"me@example.com", "Me"};

client::json::Value arguments(api::MailClient& mail, const model::Draft& d,
                              std::optional<std::string_view> replaces = {}) {
    auto a = submit::create_message_arguments(mail, "A", d, kFrom, "m@x", replaces, "A/MD",
                                              model::Instant{0, 0});
    EXPECT_THAT(a, HasValue());
    return a ? *a : Value();
}

TEST(Sender, ChosenIdentityFromTheCacheOrAFreshList) {
    Fixture f;
    auto& mail = f.connect();
    mail.replace_identities("A", {identity("I7", "Seven", "seven@example.com")});
    EXPECT_THAT(submit::resolve_sender(mail, "A", "I7"),
                HoldsValue(submit::Sender{{"seven@example.com", "Seven"},
                                          identity("I7", "Seven", "seven@example.com")}));
    EXPECT_EQ(f.server.count("Identity/get"), 0u);

    // Not cached: the fresh list has it.
    EXPECT_THAT(submit::resolve_sender(mail, "A", "I1"),
                HoldsValue(submit::Sender{{"ME@example.com", "Me"},
                                          identity("I1", " Me ", "ME@example.com")}));
    EXPECT_EQ(f.server.count("Identity/get"), 1u);
}

TEST(Sender, RemovedIdentityIsRefusedAfterTwoLookups) {
    Fixture f;
    auto& mail = f.connect();
    EXPECT_THAT(submit::resolve_sender(mail, "A", "gone"),
                FailsWith(MailError::of(K::SenderNotAllowed)));
    EXPECT_EQ(f.server.count("Identity/get"), 2u); // the empty cache, then once more afresh
}

TEST(Sender, DefaultIdentityAndFallbacks) {
    struct Case {
        const char* name;
        std::vector<Value> identities;
        submit::Sender expected;
    } cases[] = {
        {"address in other letter case",
         {Value{{"id", "X"}, {"name", "Other"}, {"email", "other@example.com"}},
          Value{{"id", "I1"}, {"name", " Me "}, {"email", "ME@example.com"}}},
         {{"ME@example.com", "Me"}, identity("I1", " Me ", "ME@example.com")}},
        {"blank name",
         {Value{{"id", "I2"}, {"name", "  "}, {"email", "me@example.com"}}},
         {{"me@example.com", std::nullopt}, identity("I2", "  ", "me@example.com")}},
        {"no matching identity",
         {Value{{"id", "X"}, {"name", "Other"}, {"email", "other@example.com"}}},
         {{"me@example.com", std::nullopt}, std::nullopt}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.server.identities = c.identities;
        EXPECT_THAT(submit::resolve_sender(f.connect(), "A", std::nullopt), HoldsValue(c.expected))
            << c.name;
    }

    Fixture failing;
    failing.server.failing_methods = {"Identity/get"};
    EXPECT_THAT(submit::resolve_sender(failing.connect(), "A", std::nullopt),
                FailsWith(MailError::method("ServerFail: None")));
}

TEST(Sender, AccountAddress) {
    struct Case {
        const char* name;
        bool personal;
        const char* username;
        const char* account;
        const char* expected;
    } cases[] = {
        {"personal with @ in the user name", true, "me@example.com", "A", "me@example.com"},
        {"shared account", false, "me@example.com", "A", "Team"},
        {"user name without @", true, "me", "A", "Team"},
        {"unknown account", true, "me@example.com", "B", ""},
    };
    for (const auto& c : cases) {
        ostrel_test::FakeMailServer server;
        auto session = server.session();
        session.username = c.username;
        session.accounts["A"].name = "Team";
        session.accounts["A"].is_personal = c.personal;
        api::MailClient mail(client::Client(session, server.transport,
                                            std::make_shared<ostrel_test::CountingTokens>()));
        EXPECT_EQ(submit::account_address(mail, c.account), c.expected) << c.name;
    }
}

TEST(Uploads, AnUnchangedFileOnceAChangedOneAgain) {
    Fixture f;
    auto& mail = f.connect();
    TempFile file("first");
    const auto first = submit::upload_attachment_file(mail, "A", file.path);
    ASSERT_THAT(first, HasValue());
    EXPECT_THAT(submit::upload_attachment_file(mail, "A", file.path), HoldsValue(*first));
    EXPECT_THAT(submit::upload_attachment_file(
                    mail, "A", std::filesystem::path(file.dir.string() + "//report.pdf")),
                HoldsValue(*first));
    EXPECT_EQ(f.server.uploads, 1);

    // Same length, rewritten at once: the time stamp may not have moved, the bytes did.
    file.write("other");
    const auto second = submit::upload_attachment_file(mail, "A", file.path);
    ASSERT_THAT(second, HasValue());
    EXPECT_NE(*second, *first);
    EXPECT_EQ(f.server.uploads, 2);
    EXPECT_EQ(f.server.blobs[*second], "other");
    // Another account is another upload.
    EXPECT_THAT(submit::upload_attachment_file(mail, "B", file.path), HasValue());
    EXPECT_EQ(f.server.uploads, 3);

    EXPECT_THAT(submit::upload_attachment_file(mail, "A", file.dir / "missing"),
                FailsWith(MailError::failed("Datei nicht lesbar")));
    EXPECT_THAT(submit::upload_attachment_file(mail, "A", file.dir),
                FailsWith(MailError::failed("Datei nicht lesbar")));
}

TEST(Uploads, InlineImagesAreTellApartByTheirBytes) {
    Fixture f;
    auto& mail = f.connect();
    const auto a = submit::upload_attachment_bytes(mail, "A", inline_image("c1", "AAAA"));
    const auto again = submit::upload_attachment_bytes(mail, "A", inline_image("c1", "AAAA"));
    const auto b = submit::upload_attachment_bytes(mail, "A", inline_image("c1", "BBBB"));
    ASSERT_THAT(a, HasValue());
    ASSERT_THAT(b, HasValue());
    EXPECT_THAT(again, HoldsValue(*a));
    EXPECT_NE(*a, *b);
    EXPECT_EQ(f.server.uploads, 2);
    EXPECT_EQ(f.server.blobs[*b], "BBBB");

    f.server.transport->set_handler([](const auto&) {
        return ostrel_test::ScriptedTransport::Result(
            std::unexpected(ostrel_jmap::http::TransportErrorKind::unreachable()));
    });
    EXPECT_THAT(submit::upload_attachment_bytes(mail, "A", inline_image("c2", "CC")),
                FailsWith(MailError::of(K::Offline)));
}

TEST(CreateArguments, LimitsAreCheckedBeforeAnyUpload) {
    TempFile file(std::string(60, 'x'));
    struct Case {
        const char* name;
        std::optional<std::uint64_t> per_email, upload;
        std::vector<model::DraftAttachment> attachments;
        std::vector<model::InlineImage> images;
        bool fits;
    } cases[] = {
        {"exactly the total",
         100,
         {},
         {file_attachment(file.path, 60), existing_attachment("X", 36)},
         {inline_image("c", "1234")},
         true},
        {"one byte over the total",
         100,
         {},
         {file_attachment(file.path, 60), existing_attachment("X", 37)},
         {inline_image("c", "1234")},
         false},
        {"attachment over the upload limit, whatever its source",
         {},
         50,
         {existing_attachment("X", 51)},
         {},
         false},
        {"attachment at the upload limit", {}, 60, {file_attachment(file.path, 60)}, {}, true},
        {"inline image over the upload limit", {}, 3, {}, {inline_image("c", "1234")}, false},
        {"no limits", {}, {}, {file_attachment(file.path, std::uint64_t{1} << 62)}, {}, true},
        {"sizes whose sum wraps around",
         100,
         {},
         {existing_attachment("X", std::uint64_t{1} << 63),
          existing_attachment("Y", std::uint64_t{1} << 63)},
         {},
         false},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.per_email)
            f.server.account_mail_capability["maxSizeAttachmentsPerEmail"] = *c.per_email;
        if (c.upload)
            f.server.core_capability["maxSizeUpload"] = *c.upload;
        auto d = draft_to();
        d.attachments = c.attachments;
        d.inline_images = c.images;
        const auto a =
            submit::create_message_arguments(f.connect(), "A", d, kFrom, "m", {}, "A/MD", {});
        if (c.fits) {
            EXPECT_THAT(a, HasValue()) << c.name;
        } else {
            EXPECT_THAT(a, FailsWith(MailError::method("tooLarge"))) << c.name;
            EXPECT_EQ(f.server.uploads, 0) << c.name;
        }
    }
}

TEST(CreateArguments, AFileThatGrewPastTheUploadLimitIsNotRead) {
    Fixture f;
    f.server.core_capability["maxSizeUpload"] = 50;
    TempFile file("small");
    auto d = draft_to();
    d.attachments = {file_attachment(file.path, 5)};
    file.write(std::string(51, 'x')); // after it was attached
    EXPECT_THAT(submit::create_message_arguments(f.connect(), "A", d, kFrom, "m", {}, "A/MD", {}),
                FailsWith(MailError::method("tooLarge")));
    EXPECT_EQ(f.server.uploads, 0);
    file.write(std::string(50, 'x'));
    EXPECT_THAT(submit::upload_attachment_file(*f.mail, "A", file.path), HasValue());
}

TEST(CreateArguments, BlobsInDraftOrderExistingOnesNeverUploaded) {
    Fixture f;
    auto& mail = f.connect();
    TempFile file("pdf bytes");
    auto d = draft_to();
    d.html = "<img src=cid:c1>";
    d.attachments = {existing_attachment("BLOB-OLD", 3), file_attachment(file.path, 9)};
    d.inline_images = {inline_image("c1", "png")};
    const auto a = arguments(mail, d, "A/E5");
    EXPECT_EQ(f.server.uploads, 2);
    const auto& parts = a["create"]["e"]["bodyStructure"]["subParts"];
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1]["blobId"], "BLOB-OLD");
    EXPECT_EQ(f.server.blobs[parts[2]["blobId"]], "pdf bytes");
    EXPECT_EQ(f.server.blobs[parts[0]["subParts"][1]["subParts"][1]["blobId"]], "png");
    EXPECT_EQ(a["create"]["e"]["mailboxIds"].dump(), R"({"MD":true})");
    EXPECT_EQ(a["destroy"].dump(), R"(["E5"])");

    // Saved again with nothing changed: no second upload.
    arguments(mail, d);
    EXPECT_EQ(f.server.uploads, 2);

    // A missing file ends the uploads there.
    d.attachments.push_back(file_attachment(file.dir / "gone", 1));
    d.inline_images.push_back(inline_image("c2", "new"));
    EXPECT_THAT(submit::create_message_arguments(mail, "A", d, kFrom, "m", {}, "A/MD", {}),
                FailsWith(MailError::failed("Datei nicht lesbar")));
    EXPECT_EQ(f.server.uploads, 2);
}

TEST(CreateArguments, ReplacedAndTargetIds) {
    Fixture f;
    auto& mail = f.connect();
    const auto a = arguments(mail, draft_to(), "E5");
    EXPECT_FALSE(a.contains("destroy"));
    EXPECT_EQ(a["accountId"], "A");
    for (const char* target : {"MD", "A/", "/MD"})
        EXPECT_THAT(
            submit::create_message_arguments(mail, "A", draft_to(), kFrom, "m", {}, target, {}),
            FailsWith(MailError::of(K::NotFound)))
            << target;
    EXPECT_TRUE(f.server.calls().empty());
}

TEST(CreateArguments, ReplyReferences) {
    Fixture f;
    auto& mail = f.connect();
    const auto original = f.server.add_email(
        Value{{"mailboxIds", {{"MI", true}}}, {"messageId", {"c"}}, {"references", {"a", 7, "b"}}});
    auto reply = draft_to();
    reply.in_reply_to = ostrel_core::SharedString("A/" + original);
    const auto e = arguments(mail, reply)["create"]["e"];
    EXPECT_EQ(e["inReplyTo"].dump(), R"(["c"])");
    EXPECT_EQ(e["references"].dump(), R"(["a","b","c"])");
    ASSERT_EQ(f.server.calls().size(), 1u);
    EXPECT_EQ(f.server.calls()[0].dump(),
              R"(["Email/get",{"accountId":"A","ids":[")" + original +
                  R"("],"properties":["messageId","references"]},"c0"])");

    // A forward asks nothing; a reply whose original is gone is still created, unthreaded.
    auto forward = reply;
    forward.relation = model::Relation::Forward;
    EXPECT_FALSE(arguments(mail, forward)["create"]["e"].contains("inReplyTo"));
    EXPECT_EQ(f.server.calls().size(), 1u);
    reply.in_reply_to = ostrel_core::SharedString("A/E404");
    EXPECT_FALSE(arguments(mail, reply)["create"]["e"].contains("inReplyTo"));

    // A failed lookup fails the creation before anything is uploaded.
    f.server.failing_methods = {"Email/get"};
    reply.inline_images = {inline_image("c1", "x")};
    EXPECT_THAT(submit::create_message_arguments(mail, "A", reply, kFrom, "m", {}, "A/MD", {}),
                FailsWith(MailError::method("ServerFail: None")));
    EXPECT_EQ(f.server.uploads, 0);
    reply.in_reply_to = ostrel_core::SharedString("E1");
    EXPECT_THAT(submit::create_message_arguments(mail, "A", reply, kFrom, "m", {}, "A/MD", {}),
                FailsWith(MailError::of(K::NotFound)));
}

TEST(FitAttachments, KeepsWhatFitsInOrder) {
    const model::DraftAttachment big_file = file_attachment("/f/big", 80);
    const model::DraftAttachment small_file = file_attachment("/f/small", 20);
    const model::DraftAttachment big_existing = existing_attachment("X", 80);
    api::AccountLimits limits;
    limits.max_size_upload = 50;
    limits.max_size_attachments_per_email = 100;

    auto d = draft_to();
    d.attachments = {small_file};
    EXPECT_EQ(submit::fit_attachments(d, limits), std::nullopt);

    // The big file breaks the upload limit; the existing one fits the upload check (it is not
    // uploaded) but then only as long as the total allows.
    d.attachments = {big_file, small_file, big_existing, small_file};
    d.inline_images = {inline_image("c", std::string(10, 'x'))};
    EXPECT_EQ(submit::fit_attachments(d, limits),
              (std::vector<model::DraftAttachment>{small_file, small_file}));
    d.attachments = {big_existing};
    d.inline_images.clear();
    EXPECT_EQ(submit::fit_attachments(d, limits), std::nullopt); // the existing one passes here
}

TEST(CreatedMessage, IdOrRefusal) {
    client::SetResponse ok;
    ok.created = client::SetResponse::Objects{{"e", Value{{"id", "E7"}}}};
    EXPECT_THAT(submit::created_message_id("A", ok), HoldsValue(ostrel_core::SharedString("A/E7")));

    client::SetResponse refused;
    refused.not_created =
        client::SetResponse::Objects{{"e", Value{{"type", "overQuota"}, {"description", "full"}}}};
    EXPECT_THAT(submit::created_message_id("A", refused),
                FailsWith(MailError::method(R"(OverQuota: Some("full"))")));
    client::SetResponse gone;
    gone.not_created = client::SetResponse::Objects{{"e", Value{{"type", "notFound"}}}};
    EXPECT_THAT(submit::created_message_id("A", gone), FailsWith(MailError::of(K::NotFound)));

    for (auto created : {std::optional<client::SetResponse::Objects>{},
                         std::optional(client::SetResponse::Objects{{"e", Value{{"id", 7}}}}),
                         std::optional(client::SetResponse::Objects{{"x", Value{{"id", "E"}}}})}) {
        client::SetResponse r;
        r.created = created;
        EXPECT_THAT(submit::created_message_id("A", r),
                    FailsWith(MailError::failed("Email/set ohne created")));
    }
}

TEST(MessageIds, DomainAndCounterForm) {
    const std::pair<const char*, const char*> domains[] = {
        {"me@Example.COM", "Example.COM"},
        {"a@b@Mail.Example.org", "Mail.Example.org"},
        {"me@", "localhost"},
        {"me@ex_ample.com", "localhost"},
        {"me@bücher.de", "localhost"},
        {"no-at-sign", "localhost"},
        {"", "localhost"},
        {"me@a-b.c-d", "a-b.c-d"},
    };
    for (const auto& [address, domain] : domains)
        EXPECT_EQ(submit::message_id_domain(address), domain) << address;

    EXPECT_EQ(submit::counter_message_id({1, 5}, 255, 16, "me@example.com"),
              "3b9aca05.ff.10@example.com");
    const auto own = submit::counter_message_id({1, 5}, 16, "x");
    EXPECT_EQ(own, fmt::format("3b9aca05.{:x}.10@localhost", ::getpid()));
    // Beyond 64 bits of nanoseconds.
    EXPECT_EQ(submit::nanoseconds_hex({std::int64_t{1} << 40, 0}),
              "3b9aca00" + std::string(10, '0'));
}

} // namespace
