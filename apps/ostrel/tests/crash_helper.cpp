// Crashes on request, so that the tests see the crash path of a real process:
//   crash_helper segv|terminate|check|qt-fatal|segv-in-log|overflow-thread|twice
#include <QtGlobal>
#include <csignal>
#include <cstdlib>
#include <ostrel/diagnostics/crash.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/qt_messages.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_core/thread_name.hpp>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {
// A real memory fault: a page that may not be touched (a null pointer would be caught earlier by
// the undefined-behaviour sanitizer).
void fault() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// Never reached: keeps the recursion from looking endless to the compiler.
volatile unsigned overflow_stop = ~0u;

[[gnu::noinline]] unsigned overflow(unsigned depth) {
    volatile char frame[1024];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    if (depth == overflow_stop)
        return 0;
    return overflow(depth + 1) + frame[0];
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    std::string_view mode = argv[1];
    ostrel::main::init_logging();
    ostrel::main::log_start_line();
    if (mode == "segv") {
        fault();
    } else if (mode == "terminate") {
        std::thread([] {
            ostrel_core::thread_name::set("ostrel-test-worker");
            throw std::runtime_error("sync failed with code=4711");
        }).join();
    } else if (mode == "check") {
        ostrel_core::thread_name::set("ostrel-test-main");
        ostrel_core::check::fail("broken invariant access_token=abc.def-123");
    } else if (mode == "qt-fatal") {
        qInstallMessageHandler(&ostrel::main::route_qt_message);
        qFatal("fatal from Qt with refresh_token=xyz");
    } else if (mode == "segv-in-log") {
        ostrel::main::with_log_lock([] { ::raise(SIGSEGV); });
    } else if (mode == "overflow-thread") {
        std::thread([] {
            ostrel_core::thread_name::set("ostrel-test-sync");
            (void)overflow(0);
        }).join();
    } else if (mode == "twice") {
        ostrel::diagnostics::write_crash_report({"first secret=one", "a.cpp", 1, 2});
        ostrel::diagnostics::write_crash_report({"second password=two", "b.cpp", 3, 4});
        return 0;
    }
    return 65;
}
