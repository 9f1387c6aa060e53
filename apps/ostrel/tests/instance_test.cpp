// The single running instance: the command line of the hand-off, the address file, the
// listener over real loopback sockets (a primary and forwarding starts inside this process,
// which flock tells apart like two processes), and the start-up's choice of the command.
#include "log_env.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ostrel/main/launch.hpp>
#include <ostrel/platform/instance.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <test_support/eventually.hpp>
#include <test_support/expected.hpp>
#include <thread>
#include <ui_kit/app.hpp>

namespace fs = std::filesystem;
using ostrel::platform::instance::InstanceCommand;
namespace instance = ostrel::platform::instance;
using test_support::HasValue;

namespace {

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

InstanceCommand open_of(std::vector<std::string> paths) {
    return InstanceCommand{InstanceCommand::Open{std::move(paths)}};
}

// A raw local client of the listener on `port`.
ostrel_platform::files::UniqueFd connect_to(std::uint16_t port) {
    ostrel_platform::files::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

TEST(InstanceCommand, FieldsSurviveEscaping) {
    for (const std::string field :
         {"", "plain", "a\tb", "a\nb\r\n", "100%", "%09", "%2509", "%0A%0D%25", "\t%\n%09\r"}) {
        EXPECT_EQ(instance::unescape_field(instance::escape_field(field)), field) << field;
        EXPECT_EQ(instance::escape_field(field).find_first_of("\t\n\r"), std::string::npos);
    }
    EXPECT_EQ(instance::escape_field("a\tb%"), "a%09b%25");
    // Only the four upper-case codes mean something.
    EXPECT_EQ(instance::unescape_field("%41%0a%2"), "%41%0a%2");
    EXPECT_EQ(instance::unescape_field("%2509"), "%09");
}

TEST(InstanceCommand, DecodeReadsOnlyWellFormedLines) {
    using C = InstanceCommand;
    const std::vector<std::pair<std::string, std::optional<C>>> cases = {
        {"idle", C{C::Idle{}}},
        {"show\r\n\n", C{C::Show{}}},
        {"compose", C{C::Compose{}}},
        {"compose-with\tostrel-compose 1%0Ato%09a@b.de",
         C{C::ComposeWith{"ostrel-compose 1\nto\ta@b.de"}}},
        {"compose-with\t", C{C::ComposeWith{""}}},
        {"open\t/a.eml\t/b%09c.eml", open_of({"/a.eml", "/b\tc.eml"})},
        {"open\t", open_of({""})},
        {"activate\tkey", C{C::Activate{"key", std::nullopt}}},
        {"activate\tkey\tread", C{C::Activate{"key", "read"}}},
        {"idle\tword", std::nullopt},
        {"show\t", std::nullopt},
        {"compose-with", std::nullopt},
        {"compose-with\ta\tb", std::nullopt},
        {"open", std::nullopt},
        {"activate", std::nullopt},
        {"activate\ta\tb\tc", std::nullopt},
        {"Show", std::nullopt},
        {" show", std::nullopt},
        {"", std::nullopt},
        {"frobnicate\tx", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(InstanceCommand::decode(line), expected) << line;
        if (expected) {
            EXPECT_EQ(InstanceCommand::decode(expected->encode()), expected) << line;
        }
    }
    EXPECT_EQ((C{C::Activate{"k\t1", "a%"}}.encode()), "activate\tk%091\ta%25");
}

TEST(AddrFile, IsPrivateWholeAndReadBack) {
    ostrel_test::TempDir dir;
    ASSERT_THAT(instance::write_addr_file(dir.path(), 40123, "00ff"), HasValue());
    EXPECT_EQ(ostrel_test::read_file(dir.path() / "instance.addr"), "40123\n00ff\n");
    EXPECT_EQ(mode_of(dir.path() / "instance.addr"), 0600u);
    // A left-over temporary file does not stop the next write.
    std::ofstream(dir.path() / "instance.addr.tmp") << "junk";
    ASSERT_THAT(instance::write_addr_file(dir.path(), 7, "ab"), HasValue());
    EXPECT_EQ(ostrel_test::read_file(dir.path() / "instance.addr"), "7\nab\n");
    EXPECT_FALSE(fs::exists(dir.path() / "instance.addr.tmp"));

    using A = instance::Address;
    const std::vector<std::pair<std::string, std::optional<A>>> cases = {
        {"40123\nabc\n", A{40123, "abc"}},
        {" +80 \r\n tok \r\nmore\n", A{80, "tok"}},
        {"0\nt", A{0, "t"}},
        {"65535\nt\n", A{65535, "t"}},
        {"65536\nt\n", std::nullopt},
        {"-1\nt\n", std::nullopt},
        {"8x\nt\n", std::nullopt},
        {"80\n  \n", std::nullopt},
        {"80\n", std::nullopt},
        {"", std::nullopt},
        {"0000080\nt\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(instance::parse_addr_file(text), expected) << text;
    }
}

TEST(RunToken, IsThirtyTwoLowerCaseHexDigitsAndNewEachTime) {
    const std::string a = instance::new_run_token();
    const std::string b = instance::new_run_token();
    EXPECT_THAT(a, testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_THAT(b, testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_NE(a, b);
    EXPECT_NE(instance::keyed_hash(1), instance::keyed_hash(1)); // the key moves on
    EXPECT_TRUE(instance::same_token("abc", "abc"));
    EXPECT_FALSE(instance::same_token("abc", "abd"));
    EXPECT_FALSE(instance::same_token("abc", "abcd"));
    EXPECT_FALSE(instance::same_token("", "a"));
}

TEST(LineReader, CountsOnlyTerminatedLinesWithinTheLimit) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ostrel_platform::files::UniqueFd reader_end(fds[0]);
    ostrel_platform::files::UniqueFd writer_end(fds[1]);
    std::thread writer([fd = writer_end.get()] {
        const std::string bytes = "one\r\n\ntwo\n" + std::string(100, 'x') + "\nlast";
        (void)ostrel_platform::files::write_all(fd, bytes);
    });
    instance::LineReader reader(reader_end.get(), 64);
    EXPECT_EQ(reader.next(), "one");
    EXPECT_EQ(reader.next(), "");
    EXPECT_EQ(reader.next(), "two");
    writer.join();
    (void)writer_end.close();
    EXPECT_EQ(reader.next(), std::nullopt); // over the limit
}

TEST(RequestReader, TheTokenLineThenTheCommandLine) {
    using Step = instance::RequestReader::Step;
    const std::string token = "0123456789abcdef";
    struct Case {
        std::string bytes;
        Step step;
        std::optional<InstanceCommand> command;
    };
    const Case cases[] = {
        {token + "\r\nshow\r\n", Step::Command, InstanceCommand{InstanceCommand::Show{}}},
        {token + "\nidle\nwhatever follows", Step::Command,
         InstanceCommand{InstanceCommand::Idle{}}},
        {token + "\nopen\n", Step::Refused, std::nullopt},
        {token + "0\nshow\n", Step::Refused, std::nullopt},
        {"\n", Step::Refused, std::nullopt},
        {token, Step::More, std::nullopt},
        {token + "\nshow", Step::More, std::nullopt},
        // Within the limit of 64 bytes a line ends with its line feed, else it never counts.
        {token + "\nopen\t" + std::string(58, 'a') + "\n", Step::Command,
         open_of({std::string(58, 'a')})},
        {token + "\nopen\t" + std::string(59, 'a') + "\n", Step::Refused, std::nullopt},
        {token + "\nopen\t" + std::string(59, 'a'), Step::Refused, std::nullopt},
    };
    for (const auto& c : cases) {
        instance::RequestReader reader(token, 64);
        EXPECT_EQ(reader.feed(c.bytes), c.step) << c.bytes;
        EXPECT_EQ(reader.command(), c.command) << c.bytes;
        // A refused or complete request takes nothing more.
        if (c.step != Step::More) {
            EXPECT_EQ(reader.feed("show\n"), c.step) << c.bytes;
            EXPECT_EQ(reader.command(), c.command) << c.bytes;
        }
    }
}

ostrel::platform::instance::InstanceCommand command_of(const ostrel::main::LaunchMessage& m) {
    return std::get<ostrel::platform::platform_message::Command>(m).command;
}

class InstanceTest : public testing::Test {
protected:
    void SetUp() override { app = ui_kit::App::for_tests(); }

    // Runs the main thread's queue until `count` messages have arrived or time is up.
    std::vector<ostrel::main::LaunchMessage> receive(ostrel::main::LaunchReceiver& rx,
                                                     std::size_t count) {
        std::vector<ostrel::main::LaunchMessage> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            app->manual().run_until_idle();
            for (auto& m : rx.take_all()) {
                got.push_back(std::move(m));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }

    std::unique_ptr<ui_kit::App> app;
    ostrel_test::TempDir tmp;
};

TEST_F(InstanceTest, LaterStartsHandOverInOrderAndReleasingFreesTheInstance) {
    const fs::path dir = tmp.path() / "a" / "u.json.instance";
    auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
    auto first = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    auto* primary = std::get_if<instance::Primary>(&first);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "instance.lock"), 0600u);
    EXPECT_EQ(mode_of(dir / "instance.addr"), 0600u);
    const auto address = instance::parse_addr_file(ostrel_test::read_file(dir / "instance.addr"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->port, primary->guard.port());

    const std::vector<InstanceCommand> sent = {
        open_of({"/tmp/a\tb.eml", "/tmp/c\nd.eml", "/tmp/100%.msg", "/tmp/%09.eml"}),
        InstanceCommand{InstanceCommand::ComposeWith{"ostrel-compose 1\nsubject\tHi%"}},
        InstanceCommand{InstanceCommand::Idle{}},
        InstanceCommand{InstanceCommand::Activate{"mail:1", std::nullopt}},
        InstanceCommand{InstanceCommand::Show{}},
    };
    std::thread later([&] {
        for (const auto& command : sent) {
            EXPECT_TRUE(instance::send_command(dir, command));
        }
    });
    later.join();
    // A start that goes through the lock is forwarded too.
    auto forwarded = instance::acquire_or_forward(dir, open_of({"/x.eml"}), tx);
    EXPECT_TRUE(std::holds_alternative<instance::Forwarded>(forwarded));

    auto got = receive(rx, sent.size() + 1);
    ASSERT_EQ(got.size(), sent.size() + 1);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(command_of(got[i]), sent[i]) << i;
    EXPECT_EQ(command_of(got.back()), open_of({"/x.eml"}));

    first = instance::Unavailable{};
    EXPECT_FALSE(fs::exists(dir / "instance.addr"));
    auto again = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    EXPECT_TRUE(std::holds_alternative<instance::Primary>(again));
}

TEST_F(InstanceTest, TheListenerRefusesBadClientsAndKeepsServing) {
    const fs::path dir = tmp.path() / "i";
    auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
    auto first = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    ASSERT_TRUE(std::holds_alternative<instance::Primary>(first));
    const auto address = instance::parse_addr_file(ostrel_test::read_file(dir / "instance.addr"));
    ASSERT_TRUE(address);

    // An address file with a wrong token: every attempt is refused.
    ostrel_test::TempDir fake;
    ASSERT_THAT(instance::write_addr_file(fake.path(), address->port, std::string(32, '0')),
                HasValue());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(instance::send_command(fake.path(), InstanceCommand{InstanceCommand::Show{}}));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(19 * 150));
    // An over-long line: no command, and the listener is still there.
    std::thread hostile([port = address->port, token = address->token] {
        const auto fd = connect_to(port);
        const std::string bytes =
            token + "\nopen\t" + std::string(instance::max_line_bytes, 'a') + "\n";
        (void)::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char reply[8];
        EXPECT_LE(::recv(fd.get(), reply, sizeof reply, 0), 0);
    });
    hostile.join();
    EXPECT_TRUE(instance::send_command(dir, InstanceCommand{InstanceCommand::Compose{}}));
    const auto got = receive(rx, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(command_of(got[0]), InstanceCommand{InstanceCommand::Compose{}});
}

TEST_F(InstanceTest, ASlowClientNeitherHoldsTheListenerNorOutlastsItsDeadline) {
    const fs::path dir = tmp.path() / "slow";
    auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
    auto first = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    ASSERT_TRUE(std::holds_alternative<instance::Primary>(first));
    const auto address = instance::parse_addr_file(ostrel_test::read_file(dir / "instance.addr"));
    ASSERT_TRUE(address);

    // The token one byte at a time, each well within any time-out per read, never a line feed:
    // it goes on until the listener hangs up or a minute has passed (also when a check fails).
    std::atomic<int> trickled{0};
    std::atomic<bool> hung_up{false};
    std::jthread slow([&, port = address->port, token = address->token] {
        const auto fd = connect_to(port);
        for (int i = 0; i < 120 && !hung_up; ++i) {
            if (::send(fd.get(), &token[std::size_t(i) % token.size()], 1, MSG_NOSIGNAL) != 1) {
                hung_up = true;
                break;
            }
            ++trickled;
            pollfd p{fd.get(), POLLIN, 0};
            char byte = 0;
            if (::poll(&p, 1, 500) == 1 && ::recv(fd.get(), &byte, 1, 0) <= 0) {
                hung_up = true;
            }
        }
    });
    ASSERT_TRUE(test_support::eventually([&] { return trickled > 0; }));
    EXPECT_TRUE(instance::send_command(dir, InstanceCommand{InstanceCommand::Compose{}}));
    const auto got = receive(rx, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(command_of(got[0]), InstanceCommand{InstanceCommand::Compose{}});
    slow.join();
    EXPECT_TRUE(hung_up);
}

TEST(StartUp, TheCommandOfAStart) {
    ostrel_test::TempDir tmp;
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    const std::vector<std::string> args = {"b.eml", "sub/a.msg"};
    const auto request = ostrel::main::parse_args(args);
    const auto open = ostrel::main::instance_command_for(request, std::nullopt, args);
    fs::current_path(before);
    EXPECT_EQ(open,
              open_of({(tmp.path() / "b.eml").string(), (tmp.path() / "sub/a.msg").string()}));

    ostrel_test::Env env;
    env.set("OSTREL_HANDOFF", (tmp.path() / "handoff").string());
    const std::vector<std::string> link = {"mailto:anna@example.org?subject=Hallo"};
    const auto mailto = ostrel::main::parse_args(link);
    const auto compose = ostrel::main::launch_request(mailto);
    ASSERT_TRUE(compose);
    const auto with = ostrel::main::instance_command_for(mailto, compose, link);
    const auto* text = std::get_if<InstanceCommand::ComposeWith>(&with.value);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text.starts_with("ostrel-compose 1")) << text->text;
    EXPECT_NE(text->text.find("anna@example.org"), std::string::npos);

    const std::vector<std::string> hidden = {"--minimized"};
    EXPECT_EQ(
        ostrel::main::instance_command_for(ostrel::main::parse_args(hidden), std::nullopt, hidden),
        InstanceCommand{InstanceCommand::Idle{}});
    EXPECT_EQ(ostrel::main::instance_command_for(ostrel::main::parse_args({}), std::nullopt, {}),
              InstanceCommand{InstanceCommand::Show{}});
    EXPECT_EQ(ostrel::main::launch_request(ostrel::main::parse_args(hidden)), std::nullopt);
}

TEST(StartUp, TheInstanceDirectory) {
    ostrel_test::Env env;
    env.set("XDG_RUNTIME_DIR", "/run/user/1000");
    env.set("HOME", "/home/anna");
    env.set("OSTREL_UI_STATE", std::nullopt);
    env.set("OSTREL_SINGLE_INSTANCE", " 0 ");
    EXPECT_EQ(ostrel::main::single_instance_dir(), std::nullopt);
    env.set("OSTREL_SINGLE_INSTANCE", "00");
    EXPECT_EQ(ostrel::main::single_instance_dir(), fs::path("/run/user/1000/hovrin"));
    env.set("OSTREL_SINGLE_INSTANCE", std::nullopt);
    env.set("OSTREL_UI_STATE", "/t/u.json");
    EXPECT_EQ(ostrel::main::single_instance_dir(), fs::path("/t/u.json.instance"));
    env.set("OSTREL_UI_STATE", "");
    env.set("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(ostrel::main::single_instance_dir(), fs::path("/home/anna/.cache/hovrin"));
    env.set("HOME", std::nullopt);
    EXPECT_EQ(ostrel::main::single_instance_dir(), std::nullopt);
}

} // namespace
