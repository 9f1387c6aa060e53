// The single running instance: the command line of the hand-off, the address file, the
// listener over real local sockets (a primary and forwarding starts inside this process, which
// flock tells apart like two processes), what a start does beside an endpoint that is not its
// user's, and the start-up's choice of the command.
#include "log_env.hpp"
#include "source_loads.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <ostrel/main/launch.hpp>
#include <ostrel/platform/instance.hpp>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <test_support/eventually.hpp>
#include <test_support/expected.hpp>
#include <thread>
#include <ui_kit/app.hpp>
#include <unistd.h>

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

sockaddr_un socket_in(const fs::path& dir) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (dir / "instance.sock").string();
    EXPECT_LT(path.size(), sizeof addr.sun_path) << path;
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

// A raw local client of the listener in `dir`.
ostrel_platform::files::UniqueFd connect_to(const fs::path& dir) {
    ostrel_platform::files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = socket_in(dir);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

void send_text(int fd, std::string_view bytes) {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// What the listener sends back before it hangs up.
std::string reply_of(int fd) {
    std::string reply;
    char chunk[64];
    for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        reply.append(chunk, std::size_t(got));
    return reply;
}

// Bytes this end wrote that the other end has not read yet.
int unread_by_peer(int fd) {
    int queued = -1;
    EXPECT_EQ(::ioctl(fd, SIOCOUTQ, &queued), 0);
    return queued;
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
        {"1\nt", A{1, "t"}},
        {"2147483647\nt\n", A{2147483647, "t"}},
        {"2147483648\nt\n", std::nullopt},
        {"0\nt\n", std::nullopt},
        {"-1\nt\n", std::nullopt},
        {"8x\nt\n", std::nullopt},
        {"80\n  \n", std::nullopt},
        {"80\n", std::nullopt},
        {"", std::nullopt},
        {"00000000080\nt\n", std::nullopt},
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
        (void)test_support::eventually(
            [&] {
                for (auto& m : ostrel_test::drained(rx, *app))
                    got.push_back(std::move(m));
                return got.size() >= count;
            },
            std::chrono::seconds(10));
        return got;
    }

    std::unique_ptr<ui_kit::App> app;
    ostrel_test::TempDir tmp;
};

TEST_F(InstanceTest, LaterStartsHandOverInOrderAndReleasingFreesTheInstance) {
    // Longer than a socket address can name: the socket is reached through the directory.
    const fs::path dir = tmp.path() / std::string(120, 'a') / "u.json.instance";
    auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
    auto first = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    auto* primary = std::get_if<instance::Primary>(&first);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "instance.lock"), 0600u);
    EXPECT_EQ(mode_of(dir / "instance.addr"), 0600u);
    EXPECT_EQ(mode_of(dir / "instance.sock"), 0600u);
    EXPECT_TRUE(fs::is_socket(dir / "instance.sock"));
    const auto address = instance::parse_addr_file(ostrel_test::read_file(dir / "instance.addr"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->pid, std::uint32_t(::getpid()));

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
    EXPECT_FALSE(fs::exists(dir / "instance.sock"));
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

    // A wrong token, or none: no answer.
    for (const std::string& bytes : {std::string(32, '0') + "\nshow\n", std::string("show\n")}) {
        const auto fd = connect_to(dir);
        send_text(fd.get(), bytes);
        EXPECT_EQ(reply_of(fd.get()), "") << bytes;
    }
    // An over-long line: no command, and the listener is still there.
    std::thread hostile([&dir, token = address->token] {
        const auto fd = connect_to(dir);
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
    std::jthread slow([&, token = address->token] {
        const auto fd = connect_to(dir);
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

TEST_F(InstanceTest, ARequestWhoseSenderGaveUpIsDroppedNotCarriedOutLater) {
    const fs::path dir = tmp.path() / "gone";
    auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
    auto first = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    ASSERT_TRUE(std::holds_alternative<instance::Primary>(first));
    const auto address = instance::parse_addr_file(ostrel_test::read_file(dir / "instance.addr"));
    ASSERT_TRUE(address);

    // Every slot of the listener taken by a client that has sent a part of a token: the
    // listener has read it (nothing is left unread), so it has taken all of them.
    std::vector<ostrel_platform::files::UniqueFd> holders;
    for (std::size_t i = 0; i < instance::max_open_requests; ++i) {
        holders.push_back(connect_to(dir));
        send_text(holders.back().get(), "0");
    }
    ASSERT_TRUE(test_support::eventually([&] {
        return std::ranges::all_of(holders,
                                   [](const auto& h) { return unread_by_peer(h.get()) == 0; });
    }));
    // A start that waits in the queue with its whole request, gives up and goes.
    {
        const auto late = connect_to(dir);
        send_text(late.get(), address->token + "\ncompose\n");
    }
    // The holders are still connected: the listener has not got to the late request yet.
    for (const auto& h : holders) {
        pollfd p{h.get(), POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0);
    }
    holders.clear();

    EXPECT_TRUE(instance::send_command(dir, InstanceCommand{InstanceCommand::Show{}}));
    const auto got = receive(rx, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(command_of(got[0]), InstanceCommand{InstanceCommand::Show{}});
    EXPECT_TRUE(ostrel_test::drained(rx, *app).empty());
}

TEST_F(InstanceTest, ARequestOfAnotherUserIsNotTaken) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const fs::path dir = tmp.path() / "other";
    auto [tx, rx] = ostrel::main::LaunchChannel::unbounded();
    auto first = instance::acquire_or_forward(dir, InstanceCommand{InstanceCommand::Show{}}, tx);
    ASSERT_TRUE(std::holds_alternative<instance::Primary>(first));
    const auto address = instance::parse_addr_file(ostrel_test::read_file(dir / "instance.addr"));
    ASSERT_TRUE(address);

    std::string reply = "not connected";
    std::thread other([&] {
        // Only this thread becomes user 65534; it still reaches the socket as the directory's
        // owner, so that it is the listener that has to tell.
        if (::syscall(SYS_setresuid, -1, 65534, -1) != 0)
            return;
        (void)::syscall(SYS_setfsuid, 0);
        if (::syscall(SYS_setfsuid, -1) == 0 && ::geteuid() == 65534) {
            const auto fd = connect_to(dir);
            const std::string bytes = address->token + "\ncompose\n";
            (void)::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            reply = reply_of(fd.get());
        }
        (void)::syscall(SYS_setresuid, -1, 0, -1);
    });
    other.join();
    EXPECT_EQ(reply, "");

    EXPECT_TRUE(instance::send_command(dir, InstanceCommand{InstanceCommand::Show{}}));
    const auto got = receive(rx, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(command_of(got[0]), InstanceCommand{InstanceCommand::Show{}});
    EXPECT_TRUE(ostrel_test::drained(rx, *app).empty());
}

// A start beside an instance directory it cannot trust, or beside a lock whose holder does not
// take the hand-off, runs on its own and leaves the attachments of the instance that may be
// running; a start that becomes the instance empties them.
TEST_F(InstanceTest, AStartThatCannotTellWhetherAnInstanceRunsKeepsTheAttachments) {
    using ostrel_platform::files::UniqueFd;
    struct Held {
        std::vector<UniqueFd> fds;
    };
    const auto lock_held = [](const fs::path& dir, Held& held) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        UniqueFd lock(
            ::open((dir / "instance.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
        held.fds.push_back(std::move(lock));
        ASSERT_THAT(instance::write_addr_file(dir, std::uint32_t(::getpid()), std::string(32, 'a')),
                    HasValue());
    };
    const auto listen_at = [](const fs::path& dir) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const sockaddr_un addr = socket_in(dir);
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd.get(), 64), 0);
        return fd;
    };
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void(const fs::path&, Held&)> prepare;
        bool primary;
    };
    const std::vector<Case> cases = {
        {"a fresh directory", false, [](const fs::path&, Held&) {}, true},
        {"this user's directory open to others", false,
         [](const fs::path& dir, Held&) {
             fs::create_directories(dir);
             fs::permissions(dir, fs::perms::all);
         },
         true},
        {"a link to a directory", false,
         [](const fs::path& dir, Held&) {
             fs::create_directories(dir.parent_path() / "elsewhere");
             fs::permissions(dir.parent_path() / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(dir.parent_path() / "elsewhere", dir);
         },
         false},
        {"another user's directory", true,
         [](const fs::path& dir, Held&) {
             fs::create_directories(dir);
             fs::permissions(dir, fs::perms::owner_all);
             ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
         },
         false},
        {"another user's lock file", true,
         [](const fs::path& dir, Held&) {
             fs::create_directories(dir);
             fs::permissions(dir, fs::perms::owner_all);
             std::ofstream(dir / "instance.lock") << "";
             fs::permissions(dir / "instance.lock",
                             fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::group_write |
                                 fs::perms::others_read | fs::perms::others_write);
             ASSERT_EQ(::chown((dir / "instance.lock").c_str(), 65534, 65534), 0);
         },
         false},
        {"a held lock and no socket but a file", false,
         [&](const fs::path& dir, Held& held) {
             lock_held(dir, held);
             std::ofstream(dir / "instance.sock") << "not a socket";
         },
         false},
        {"a held lock and a stale socket", false,
         [&](const fs::path& dir, Held& held) {
             lock_held(dir, held);
             (void)listen_at(dir); // closed at once; its file stays
         },
         false},
        {"a held lock and a listener of another process", false,
         [&](const fs::path& dir, Held& held) {
             lock_held(dir, held);
             held.fds.push_back(listen_at(dir));
             // The address names process 1, not the one listening.
             ASSERT_THAT(instance::write_addr_file(dir, 1, std::string(32, 'a')), HasValue());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root)
            continue;
        ostrel_test::TempDir place;
        ostrel_test::Env env;
        env.set("OSTREL_SINGLE_INSTANCE", std::nullopt);
        env.set("OSTREL_UI_STATE", (place.path() / "u.json").string());
        env.set("XDG_RUNTIME_DIR", (place.path() / "run").string());
        const fs::path attachments = place.path() / "run" / "hovrin" / "anhaenge";
        fs::create_directories(attachments / "1-2-3");
        std::ofstream(attachments / "1-2-3" / "offen.pdf") << "pdf";
        const fs::path dir = place.path() / "u.json.instance";
        Held held;
        c.prepare(dir, held);

        const std::vector<std::string> args;
        auto started =
            ostrel::main::single_instance(ostrel::main::parse_args(args), std::nullopt, args);
        ostrel::main::clean_temp_dirs_at_start();
        EXPECT_FALSE(started.forwarded);
        EXPECT_EQ(started.state.guard.has_value(), c.primary);
        EXPECT_EQ(ostrel::main::owns_temp_dirs(), c.primary);
        EXPECT_EQ(fs::exists(attachments / "1-2-3" / "offen.pdf"), !c.primary);
        if (c.primary) {
            EXPECT_EQ(mode_of(dir), 0700u);
        }
        // Whatever listened there heard nothing of the request.
        for (const auto& fd : held.fds) {
            for (UniqueFd accepted;
                 (accepted = UniqueFd(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC)))
                     .valid();)
                EXPECT_EQ(reply_of(accepted.get()), "");
        }
    }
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
