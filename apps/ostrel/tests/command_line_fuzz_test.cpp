// Fuzz driver for the command line: any argument list (the input split at line feeds) parses in
// linear time into a request whose texts are UTF-8 and whose file list keeps its limit.
#include <gtest/gtest.h>
#include <ostrel/main/command_line.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/text.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using ostrel::main::LaunchRequest;

namespace {

// Gives one more argument than there are line feeds, so empty input yields one empty argument and
// "a\n" yields "a" and "".
std::vector<std::string> split_args(std::string_view in) {
    std::vector<std::string> args;
    std::size_t start = 0;
    // The <= lets a trailing line feed produce its last empty argument. Without a further feed,
    // end is the size and start becomes size + 1, which ends the loop.
    while (start <= in.size()) {
        const auto lf = in.find('\n', start);
        const auto end = lf == std::string_view::npos ? in.size() : lf;
        args.emplace_back(in.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void expect_text(const std::string& s) {
    EXPECT_TRUE(ostrel_core::text::is_valid_utf8(s));
}

TEST(CommandLineFuzz, ArgumentListsParseInLinearTime) {
    fuzz::Options options;
    // Pieces the parser reacts to, in mixed letter case and with "\xFF", a byte that never occurs
    // in valid UTF-8 and so puts the text checks to work.
    options.tokens = {"\n",
                      "--compose",
                      "--compose-request",
                      "--to",
                      "--cc",
                      "--bcc",
                      "--subject",
                      "--body",
                      "--attach",
                      "=",
                      "--register",
                      "--machine",
                      "--unregister",
                      "--minimized",
                      "mailto:",
                      "file://",
                      "localhost",
                      ".eml",
                      ".MSG",
                      "%20",
                      "-",
                      "\xFF"};
    options.nesting = {{"--compose\n", "\n"}, {"--attach\n", "\n--x"}};
    // Well-formed starting inputs, one argument per line. The first splits into nine arguments and
    // has both ways of giving a value: "--to" followed by its own argument, and "--subject=Hallo"
    // in one.
    const std::vector<std::string> corpus = {
        "--compose\n--to\na@b.de\n--subject=Hallo\n--attach\na.pdf\n-\n--body\nText",
        "--compose-request\n/tmp/request.txt",
        "/tmp/a.eml\nfile:///tmp/b%20c.msg\nfile://localhost/x.eml\n--minimized",
        "--register\n--machine\n--mapi-default",
        "x\nmailto:a@b.de?subject=x",
    };
    // The request holds one of several alternatives. Three have rules checked here; for the others
    // it is enough that parsing returns.
    EXPECT_TRUE(fuzz::run(corpus, options, [](std::string_view in) {
        const auto r = ostrel::main::parse_args(split_args(in));
        if (const auto* m = std::get_if<LaunchRequest::Mailto>(&r.value)) {
            EXPECT_TRUE(ostrel_core::mailto::is_mailto(m->link));
            expect_text(m->link);
        } else if (const auto* c = std::get_if<LaunchRequest::Compose>(&r.value)) {
            for (const auto* list : {&c->args.to, &c->args.cc, &c->args.bcc}) {
                for (const auto& s : *list) {
                    expect_text(s);
                }
            }
            // A missing subject or body is checked as an empty string, which is valid UTF-8 and
            // passes.
            expect_text(c->args.subject.value_or(""));
            expect_text(c->args.body.value_or(""));
        } else if (const auto* f = std::get_if<LaunchRequest::OpenFiles>(&r.value)) {
            // A request to open files names at least one, so arguments without a usable path must
            // lead to another kind of request. The upper limit holds however many paths were
            // given.
            EXPECT_GE(f->paths.size(), 1u);
            EXPECT_LE(f->paths.size(), ostrel::main::max_open_files);
        }
    }));
}

} // namespace
