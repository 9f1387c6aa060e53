// Showing the program-access log when it has grown to 1,000,000 lines: reading its newest 200
// entries (both generations' paths looked at, each line parsed) and making the shown lines,
// beside its floor: a plain read of the same file's last 200 lines from its end, without
// parsing. Ours should stay a small multiple of the floor whatever the file's length.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/options/read_access.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace mapi = ostrel::shell::options::mapi;

// How many entries a pass shows. The reader under test and the floor get the same number, so their
// times can be compared.
constexpr std::size_t kShown = 200;

// Writes a log of `lines` JSON entries into a directory named after the process id, so two runs at
// once do not share a file. Opening truncates, so a repeated call starts afresh, and the stream is
// closed on return, before the caller reads the file. The caller removes the directory.
std::filesystem::path make_log(std::size_t lines) {
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("ostrel-bench-log-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto path = dir / "mapi-access.log";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < lines; ++i)
        out << fmt::format(R"({{"time": "2026-03-01T10:{:02}:{:02}Z", "program": )"
                           R"("C:\\Programme\\Tool{}\\tool.exe", "publisher": "ACME", "function": )"
                           R"("MAPIReadMail", "count": {}, "allowed": {}, "account": "anna@example.org"}})"
                           "\n",
                           (i / 60) % 60, i % 60, i % 7, i % 50, i % 3 != 0 ? "true" : "false");
    return path;
}

// The last `n` lines of the file, read backwards in blocks.
std::vector<std::string> last_lines(const std::filesystem::path& path, std::size_t n) {
    // Filled newest first. The text after the final newline counts as an entry, so for a file
    // ending in a newline the loops stop at n + 1: with n = 200, one empty string and 200 lines.
    std::vector<std::string> lines;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lines;
    off_t pos = ::lseek(fd, 0, SEEK_END);
    std::string tail;
    std::string block(64 * 1024, '\0');
    while (pos > 0 && lines.size() <= n) {
        const auto len = static_cast<std::size_t>(std::min<off_t>(pos, static_cast<off_t>(block.size())));
        pos -= static_cast<off_t>(len);
        // An error or a short read ends the search, and the lines found so far are returned.
        if (::pread(fd, block.data(), len, pos) != static_cast<ssize_t>(len))
            break;
        // The block goes in front of what is left of the previous one, so a line cut by a block
        // border is whole again before it is searched.
        tail.insert(0, block.data(), len);
        std::size_t end = tail.size();
        for (std::size_t nl; end > 0 && lines.size() <= n &&
                             (nl = tail.rfind('\n', end - 1)) != std::string::npos;
             end = nl)
            lines.emplace_back(tail, nl + 1, end - nl - 1);
        // Keeps only the start of the text, whose beginning lies in an earlier block. The newline
        // at `end` is dropped with the lines already taken.
        tail.resize(end);
    }
    ::close(fd);
    return lines;
}

// The shortest of five runs, as the one least disturbed by other work on the machine. The start
// value only has to be larger than a real run.
template <class F> double best_seconds(F&& f) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The library's own time comes from the loop over `state`; the counters come from separate
// best-of-five runs after it, so ours and the floor are measured in the same way.
void BM_ShowAccessLog(benchmark::State& state) {
    ostrel::main::register_texts();
    (void)ostrel_i18n::set_language("de");
    const auto lines = static_cast<std::size_t>(state.range(0));
    const auto path = make_log(lines);
    const auto formats =
        ostrel_i18n::Formats::for_settings(ostrel_i18n::FormatSettings::from_locale_tag("de"));
    // Set by each pass of `show` and reported as a counter, which tells whether the log really
    // gave the 200 lines expected.
    std::size_t shown = 0;
    const auto show = [&] {
        const auto entries = mapi::read_access_log(path, kShown);
        const auto rows = mapi::log_lines(entries, *formats);
        shown = rows.size();
        benchmark::DoNotOptimize(rows.data());
    };
    for (auto _ : state)
        show();
    const double ours = best_seconds(show);
    const double floor = best_seconds([&] { benchmark::DoNotOptimize(last_lines(path, kShown)); });
    state.counters["shown"] = static_cast<double>(shown);
    // The size has to be read before the directory is removed below.
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["ours_us"] = ours * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["ratio"] = ours / floor;
    // With an error code the removal does not throw, so a failed clean-up does not end the
    // benchmark.
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
}
BENCHMARK(BM_ShowAccessLog)->Unit(benchmark::kMicrosecond)->Arg(1'000'000);

} // namespace
