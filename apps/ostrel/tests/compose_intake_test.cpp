// A compose request from outside as the mail module gets it: recipients as address entries, a
// link's files only offered, request files attached only from inside the hand-off directory,
// everything else counted as skipped, and a resolver that checks again when it is called.
#include "log_env.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/main/compose_intake.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_platform/handoff.hpp>
#include <string>
#include <vector>

namespace ostrel::main {
namespace {

namespace fs = std::filesystem;
using ostrel_core::Address;
using ostrel_core::mailto::ComposeRequest;

void write(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(ComposeIntake, AMailLinkGivesItsRecipientsAndTextsAndOnlyOffersItsFiles) {
    auto request = ostrel_core::mailto::parse_mailto(
        "mailto:a@x?cc=Bea%20Berg%20%3Cb@x%3E&subject=Hallo&body=Zeile&attach=/home/u/plan.pdf");
    ASSERT_TRUE(request.has_value());
    const ExternalCompose compose = compose_intake(*request, std::nullopt);

    EXPECT_EQ(compose.to, (std::vector<Address>{{"a@x", std::nullopt}}));
    EXPECT_EQ(compose.cc, (std::vector<Address>{{"b@x", "Bea Berg"}}));
    EXPECT_TRUE(compose.bcc.empty());
    EXPECT_EQ(compose.subject, "Hallo");
    EXPECT_EQ(compose.body, "Zeile");
    EXPECT_TRUE(compose.attachments.empty());
    EXPECT_EQ(compose.offers, (std::vector<fs::path>{"/home/u/plan.pdf"}));
    EXPECT_EQ(compose.skipped, 0u);
    EXPECT_FALSE(compose.resolver);
}

TEST(ComposeIntake, RecipientTextsAreParsedOnlyWhereTheyNameAnAddressInBrackets) {
    struct Case {
        const char* text;
        Address entry;
    };
    for (const Case& c : {
             Case{"a@x", {"a@x", std::nullopt}},
             Case{"Anna Berger <anna@example.org>", {"anna@example.org", "Anna Berger"}},
             Case{"\"Berger, Anna\" <anna@example.org>", {"anna@example.org", "Berger, Anna"}},
             Case{"<anna@example.org>", {"anna@example.org", std::nullopt}},
             // Not an address: kept as given rather than lost.
             Case{"Anna <kein-at>", {"Anna <kein-at>", std::nullopt}},
             Case{"nur text", {"nur text", std::nullopt}},
         }) {
        EXPECT_EQ(recipient_entry(c.text), c.entry) << c.text;
    }
}

TEST(ComposeIntake, OnlyRegularFilesInsideTheHandoffDirectoryAreAttached) {
    ostrel_test::TempDir root;
    const fs::path handoff = root.path() / "handoff";
    const fs::path inside = handoff / "batch" / "0" / "bericht.pdf";
    const fs::path outside = root.path() / "elsewhere" / "geheim.txt";
    write(inside);
    write(outside);
    fs::create_directories(handoff / "batch" / "1" / "ordner");
    fs::create_symlink(outside, handoff / "batch" / "2-link.txt");

    ComposeRequest request;
    request.to = {"a@x"};
    request.skipped = {"zu-gross.iso"};
    request.attach = {
        inside,
        outside,
        handoff / "batch" / "9" / "fehlt.txt",
        handoff / "batch" / "1" / "ordner",
        handoff / "batch" / "2-link.txt",
        handoff / "batch" / ".." / "batch" / "0" / "bericht.pdf",
        "batch/0/bericht.pdf",
        handoff,
    };
    const ExternalCompose compose = compose_intake(request, handoff);

    ASSERT_EQ(compose.attachments.size(), 1u);
    EXPECT_EQ(compose.attachments[0].path, fs::canonical(inside));
    EXPECT_EQ(compose.attachments[0].name, "bericht.pdf");
    EXPECT_EQ(compose.skipped, 1u + 7u);
    ASSERT_TRUE(compose.resolver);

    // Without a hand-off directory nothing can be taken.
    const ExternalCompose none = compose_intake(request, std::nullopt);
    EXPECT_TRUE(none.attachments.empty());
    EXPECT_EQ(none.skipped, 1u + request.attach.size());
    EXPECT_FALSE(none.resolver);
}

TEST(ComposeIntake, FilesStagedByAStartAreTakenUnderTheirNames) {
    ostrel_test::TempDir root;
    const fs::path handoff = root.path() / "handoff";
    const fs::path source = root.path() / "home" / "Angebot 2026.pdf";
    write(source, "%PDF");
    ComposeRequest request;
    const std::vector<fs::path> given = {source, root.path() / "home" / "fehlt.txt"};
    ostrel_platform::handoff::add_attachments(request, given, handoff);
    ASSERT_EQ(request.attach.size(), 1u);

    const ExternalCompose compose = compose_intake(request, handoff);
    ASSERT_EQ(compose.attachments.size(), 1u);
    EXPECT_EQ(compose.attachments[0].name, "Angebot 2026.pdf");
    EXPECT_NE(compose.attachments[0].path, source);
    EXPECT_EQ(compose.skipped, 1u);
    ASSERT_TRUE(compose.resolver);
    const std::vector<fs::path> asked = {compose.attachments[0].path};
    EXPECT_EQ(compose.resolver(asked), (TakenFiles{asked, 0}));
}

TEST(ComposeIntake, TheResolverChecksTheFilesAgainWhenItIsCalled) {
    ostrel_test::TempDir root;
    const fs::path handoff = root.path() / "handoff";
    const fs::path first = handoff / "b" / "0" / "eins.txt";
    const fs::path second = handoff / "b" / "1" / "zwei.txt";
    write(first);
    write(second);
    ComposeRequest request;
    request.attach = {first, second};
    const ExternalCompose compose = compose_intake(request, handoff);
    ASSERT_EQ(compose.attachments.size(), 2u);
    ASSERT_TRUE(compose.resolver);

    // Meanwhile one file is gone and the other replaced by a link out of the directory.
    const fs::path outside = root.path() / "draussen.txt";
    write(outside);
    fs::remove(first);
    fs::remove(second);
    fs::create_symlink(outside, second);
    const fs::path third = handoff / "b" / "2" / "drei.txt";
    write(third);

    const std::vector<fs::path> asked = {first, second, third, outside};
    EXPECT_EQ(compose.resolver(asked), (TakenFiles{{fs::canonical(third)}, 3}));
}

TEST(ComposeIntake, TheDefaultHandoffDirectoryIsTheUsers) {
    ostrel_test::TempDir root;
    ostrel_test::Env env;
    env.set("OSTREL_HANDOFF", (root.path() / "handoff").string());
    const fs::path file = root.path() / "handoff" / "b" / "0" / "brief.txt";
    write(file);
    ComposeRequest request;
    request.attach = {file};
    const ExternalCompose compose = compose_intake(request);
    ASSERT_EQ(compose.attachments.size(), 1u);
    EXPECT_EQ(compose.skipped, 0u);

    // An empty request stays empty.
    const ExternalCompose empty = compose_intake(ComposeRequest{});
    EXPECT_TRUE(empty.to.empty() && empty.attachments.empty() && empty.offers.empty());
    EXPECT_EQ(empty.skipped, 0u);
    EXPECT_FALSE(empty.resolver);
}

} // namespace
} // namespace ostrel::main
