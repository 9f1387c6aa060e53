// The saved sign-in survives a restart of the program: written by one process and read by the
// next, through the Secret Service of gnome-keyring on the test session bus that tests/peers/up
// starts, and through the kernel keyring when no Secret Service answers (there each process also
// gets a login session keyring of its own, so the record is found through the user's persistent
// keyring, as after a new login).
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <keyutils.h>
#include <ostrel_jmap/client/vault.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace client = ostrel_jmap::client;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

// Runs `body` in a child process (a "start of the program") and gives its exit status; the
// parent never touches D-Bus, so every child connects afresh.
int in_new_process(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::string unique_entry() {
    return "test-" + std::to_string(::getpid()) + "-" + std::to_string(::time(nullptr));
}

const client::SavedSignIn kRecord{"https://id.example.org", "velk-desktop",
                                  "https://jmap.example.org/.well-known/jmap", "max@example.org",
                                  "refresh-\"token\"-1"};

// Stores, then in a second process finds the record again, replaces it, removes it. The exit
// codes say which step failed.
void store_restart_and_find(const std::function<void()>& setup) {
    const std::string entry = unique_entry();
    EXPECT_EQ(in_new_process([&] {
                  setup();
                  auto vault = client::system_vault();
                  return kRecord.store(*vault, entry) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(in_new_process([&] {
                  setup();
                  auto vault = client::system_vault();
                  auto found = client::SavedSignIn::load(*vault, entry);
                  if (!found || !*found)
                      return 1;
                  if (**found != kRecord)
                      return 2;
                  if (!kRecord.with_refresh_token("r2").store(*vault, entry))
                      return 3;
                  found = client::SavedSignIn::load(*vault, entry);
                  if (!found || !*found || (*found)->refresh_token != "r2")
                      return 4;
                  return 0;
              }),
              0);
    EXPECT_EQ(in_new_process([&] {
                  setup();
                  auto vault = client::system_vault();
                  if (!vault->remove(entry) || !vault->remove(entry))
                      return 1;
                  auto found = client::SavedSignIn::load(*vault, entry);
                  return found && !*found ? 0 : 2;
              }),
              0);
}

void new_login_session() {
    (void)keyctl_join_session_keyring(nullptr);
}

// The tests that need the Secret Service of the test session bus.
class VaultOnTestBus : public testing::Test {
protected:
    void SetUp() override {
        bus_ = env("OSTREL_TEST_DBUS");
        if (bus_.empty()) {
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "test session bus not running (tests/peers/up)";
        }
        on_test_bus = [bus = bus_] {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
            new_login_session();
        };
    }
    std::string bus_;
    std::function<void()> on_test_bus;
};

TEST_F(VaultOnTestBus, SecretServiceKeepsTheSignInAcrossRestarts) {
    store_restart_and_find(on_test_bus);

    // The Secret Service answered, so nothing went to the kernel keyring.
    const std::string entry = unique_entry() + "-ss";
    EXPECT_EQ(in_new_process([&] {
                  on_test_bus();
                  auto vault = client::system_vault();
                  if (!kRecord.store(*vault, entry))
                      return 1;
                  client::KernelKeyVault kernel{std::string(client::kVaultService)};
                  auto there = kernel.get(entry);
                  const int code = there && !*there ? 0 : 2;
                  (void)vault->remove(entry);
                  return code;
              }),
              0);
}

// A sign-in once saved without a Secret Service sits in the kernel keyring; a sign-out with one
// must take it too, or the next start without a Secret Service signs the user in again.
TEST_F(VaultOnTestBus, RemovalClearsBothStores) {
    const auto without_bus = [] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
        ::unsetenv("DISPLAY");
        new_login_session();
    };
    const std::string entry = unique_entry() + "-both";
    const auto nothing_saved = [&] {
        auto found = client::SavedSignIn::load(*client::system_vault(), entry);
        return found && !*found ? 0 : 1;
    };
    EXPECT_EQ(in_new_process([&] {
                  without_bus();
                  return kRecord.store(*client::system_vault(), entry) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(in_new_process([&] {
                  on_test_bus();
                  auto vault = client::system_vault();
                  if (!kRecord.with_refresh_token("r2").store(*vault, entry))
                      return 1;
                  return vault->remove(entry) ? 0 : 2;
              }),
              0);
    EXPECT_EQ(in_new_process([&] {
                  without_bus();
                  return nothing_saved();
              }),
              0);
    EXPECT_EQ(in_new_process([&] {
                  on_test_bus();
                  return nothing_saved();
              }),
              0);
    (void)in_new_process([&] {
        without_bus();
        return client::KernelKeyVault{std::string(client::kVaultService)}.remove(entry) ? 0 : 1;
    });
}

TEST(Vault, KernelKeyringWhenNoSecretServiceAnswers) {
    const auto without_bus = [] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus", 1);
        ::unsetenv("DISPLAY");
        new_login_session();
    };
    store_restart_and_find(without_bus);

    // What was stored lives in the kernel keyring under the documented description.
    const std::string entry = unique_entry() + "-k";
    EXPECT_EQ(in_new_process([&] {
                  without_bus();
                  if (!kRecord.store(*client::system_vault(), entry))
                      return 1;
                  client::KernelKeyVault kernel{std::string(client::kVaultService)};
                  const long key = keyctl_search(KEY_SPEC_SESSION_KEYRING, "user",
                                                 kernel.description(entry).c_str(), 0);
                  const int code =
                      key > 0 && kernel.description(entry) == "velkmail:" + entry + "@hovrin" ? 0
                                                                                              : 2;
                  (void)kernel.remove(entry);
                  return code;
              }),
              0);
}

} // namespace
