#include <csignal>
#include <gtest/gtest.h>
#include <ostrel_core/thread_name.hpp>
#include <pthread.h>
#include <thread>

using namespace ostrel_core;

TEST(ThreadName, KeepsFullNameAndSetsFifteenBytes) {
    std::string full, kernel;
    std::thread t([&] {
        thread_name::set("ostrel-store-writer");
        full = thread_name::get();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        kernel = buf;
    });
    t.join();
    EXPECT_EQ(full, "ostrel-store-writer");
    EXPECT_EQ(kernel, "ostrel-store-wr");
}

TEST(ThreadName, EmptyWhenUnnamedAndPerThread) {
    std::string other;
    std::thread t([&] { other = thread_name::get(); });
    t.join();
    EXPECT_EQ(other, "");
}

TEST(ThreadName, CutsAtCharacterBoundary) {
    std::string kernel;
    std::thread t([&] {
        thread_name::set("abcdefghijklmn\xc3\xa4xyz"); // the 15th byte starts a 2-byte character
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        kernel = buf;
    });
    t.join();
    EXPECT_EQ(kernel, "abcdefghijklmn");
}

TEST(ThreadName, ANamedThreadHasASignalStackOfItsOwnAndKeepsOneItHad) {
    auto stack_of_thread = [] {
        stack_t ss{};
        EXPECT_EQ(::sigaltstack(nullptr, &ss), 0);
        return ss;
    };
    stack_t named{};
    std::thread([&] {
        // A thread as the system starts it (the address sanitizer gives each one of its own).
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ASSERT_EQ(::sigaltstack(&off, nullptr), 0);
        thread_name::set("ostrel-jmap-push");
        named = stack_of_thread();
    }).join();
    EXPECT_EQ(named.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(named.ss_size, std::size_t{64 * 1024});

    static char own[64 * 1024];
    stack_t kept{};
    std::thread([&] {
        stack_t ss{};
        ss.ss_sp = own;
        ss.ss_size = sizeof own;
        ASSERT_EQ(::sigaltstack(&ss, nullptr), 0);
        thread_name::set("ostrel-search-index");
        kept = stack_of_thread();
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
    }).join();
    EXPECT_EQ(kept.ss_sp, static_cast<void*>(own));
}
