#include <gtest/gtest.h>
#include <ostrel/main/command_line.hpp>
#include <string>
#include <vector>

using ostrel::main::ComposeArgs;
using ostrel::main::LaunchRequest;
using ostrel::main::message_file_argument;
using ostrel::main::parse_args;

namespace ostrel::main {

// Readable failures: the variant's alternative and the compose fields.
void PrintTo(const LaunchRequest& r, std::ostream* os) {
    *os << "alternative " << r.value.index();
    if (const auto* c = std::get_if<LaunchRequest::Compose>(&r.value)) {
        *os << " to=" << ::testing::PrintToString(c->args.to)
            << " cc=" << ::testing::PrintToString(c->args.cc)
            << " bcc=" << ::testing::PrintToString(c->args.bcc)
            << " attach=" << ::testing::PrintToString(c->args.attach)
            << " subject=" << ::testing::PrintToString(c->args.subject)
            << " body=" << ::testing::PrintToString(c->args.body);
    } else if (const auto* f = std::get_if<LaunchRequest::OpenFiles>(&r.value)) {
        *os << " " << ::testing::PrintToString(f->paths);
    } else if (const auto* m = std::get_if<LaunchRequest::Mailto>(&r.value)) {
        *os << " " << m->link;
    } else if (const auto* q = std::get_if<LaunchRequest::ComposeRequest>(&r.value)) {
        *os << " " << q->path;
    }
}

} // namespace ostrel::main

namespace {

LaunchRequest compose(ComposeArgs args) {
    return LaunchRequest{LaunchRequest::Compose{std::move(args)}};
}

std::vector<std::string> message_files(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        out.push_back("/tmp/m" + std::to_string(i) + ".eml");
    }
    return out;
}

} // namespace

TEST(ParseArgs, FirstMatchingRuleDecides) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        LaunchRequest expected;
    };
    std::vector<std::filesystem::path> first20;
    for (const auto& f : message_files(20)) {
        first20.emplace_back(f);
    }
    const std::vector<Case> cases = {
        {"no arguments", {}, {LaunchRequest::Start{}}},
        {"mail link beats compose",
         {"--compose", "--to", "a@b.de", "MAILTO:x@y.de"},
         {LaunchRequest::Mailto{"MAILTO:x@y.de"}}},
        {"mail link beats register",
         {"--register", "mailto:x@y.de"},
         {LaunchRequest::Mailto{"mailto:x@y.de"}}},
        {"first mail link",
         {"mailto:a@b.de", "mailto:c@d.de"},
         {LaunchRequest::Mailto{"mailto:a@b.de"}}},
        {"register beats unregister",
         {"--unregister", "--register", "--mapi-default"},
         {LaunchRequest::Register{false, true}}},
        {"unregister for the machine",
         {"--machine", "--unregister"},
         {LaunchRequest::Unregister{true}}},
        {"compose request takes the next argument whatever it is",
         {"--compose-request", "--compose"},
         {LaunchRequest::ComposeRequest{"--compose"}}},
        {"compose request beats compose",
         {"--compose", "--to", "a@b.de", "--compose-request", "/tmp/request.txt"},
         {LaunchRequest::ComposeRequest{"/tmp/request.txt"}}},
        {"compose request as the last argument is an empty compose",
         {"--compose-request"},
         compose({})},
        {"a value option takes the next argument even when it is an option",
         {"--compose", "--to", "--cc", "addr@example.org"},
         compose({.to = {"--cc"}})},
        {"options before --compose count, an empty inline value too",
         {"--to=", "--bcc", "b@c.de", "--compose"},
         compose({.to = {""}, .bcc = {"b@c.de"}})},
        {"the last subject wins",
         {"--compose", "--subject=Hallo", "--subject", "Welt", "--body=x=y"},
         compose({.subject = "Welt", .body = "x=y"})},
        {"a value option at the end has no value",
         {"--compose", "--subject=Hallo", "--subject"},
         compose({.subject = "Hallo"})},
        {"attach takes the following arguments, a hyphen too",
         {"--compose", "--attach", "a.pdf", "-", "--x", "--subject", "S", "--attach=c.txt",
          "d e.txt"},
         compose({.attach = {"a.pdf", "-", "c.txt", "d e.txt"}, .subject = "S"})},
        {"attach takes three files up to the next option",
         {"--compose", "--attach", "a.pdf", "b.pdf", "c.pdf", "--subject", "Text"},
         compose({.attach = {"a.pdf", "b.pdf", "c.pdf"}, .subject = "Text"})},
        {"inline attach and the files after it",
         {"--compose", "--attach=c.txt", "d e.txt", "-"},
         compose({.attach = {"c.txt", "d e.txt", "-"}})},
        {"a word with = is not split", {"--compose", "to=a@b.de", "x"}, compose({})},
        {"25 message files give the first 20",
         message_files(25),
         {LaunchRequest::OpenFiles{first20}}},
        {"a text file alone is a plain start", {"/tmp/note.txt"}, {LaunchRequest::Start{}}},
        {"message files among other words",
         {"/tmp/note.txt", "--minimized", "file:///home/a/Brief%20an%20Bob.EML", "x.msg"},
         {LaunchRequest::OpenFiles{{"/home/a/Brief an Bob.EML", "x.msg"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_args(c.args), c.expected) << c.what;
    }
}

TEST(ParseArgs, PathsKeepTheirBytesAndTextsAreUtf8) {
    const std::string bad_path = "/tmp/\xFF\xFE.pdf";
    const auto r = parse_args(
        std::vector<std::string>{"--compose", "--subject", "Gr\xFC\xDF", "--attach", bad_path});
    const auto* c = std::get_if<LaunchRequest::Compose>(&r.value);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->args.subject, "Gr\xEF\xBF\xBD\xEF\xBF\xBD");
    ASSERT_EQ(c->args.attach.size(), 1u);
    EXPECT_EQ(c->args.attach[0].native(), bad_path);

    const auto req = parse_args(std::vector<std::string>{"--compose-request", bad_path});
    EXPECT_EQ(req, (LaunchRequest{LaunchRequest::ComposeRequest{bad_path}}));
}

TEST(MessageFileArgument, ConvertsToTextAndChecksTheExtension) {
    EXPECT_EQ(message_file_argument("/tmp/a.eml"), std::filesystem::path("/tmp/a.eml"));
    EXPECT_EQ(message_file_argument("/tmp/\xFF.msg"),
              std::filesystem::path("/tmp/\xEF\xBF\xBD.msg"));
    EXPECT_EQ(message_file_argument("--x.eml"), std::nullopt);
    EXPECT_EQ(message_file_argument("/tmp/a.eml.txt"), std::nullopt);
}
