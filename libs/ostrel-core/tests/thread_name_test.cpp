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
