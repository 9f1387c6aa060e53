/*
 * Turns a corpus into a repeatable list of mutated inputs, feeds them to a parse callback and
 * reports the first one that breaks a check or its time limit. The run builds the full list up
 * front, then for each input arms a watcher thread, times the parse in the calling thread's
 * processor time and disarms the watcher. Both threads, and the sanitizer's death callback, share
 * one record of the input in progress, so a crash or a hang can still save it. A separate helper
 * compares parse times at two sizes to show how cost grows.
 */
#include "fuzz.hpp"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

// Set by the address sanitizer's runtime when it is linked in: lets a crash name its input.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace test_support::fuzz {
namespace {

// splitmix64: tiny, and the same sequence on every platform, so an index always names one input.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // In [0, n); n > 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // In [1, n], small values as likely as large ones by order of magnitude.
    std::size_t spread(std::size_t n) {
        // Zero and one both give 1 without drawing a number, so callers with an upper bound pass
        // at least 1.
        if (n <= 1)
            return 1;
        const unsigned bits = static_cast<unsigned>(std::bit_width(n));
        // For n = 100 the bit width is 7, so top is one of 1, 2, 4 up to 64, each equally likely,
        // and the result lies between 1 and top.
        const std::size_t top = std::size_t{1} << below(bits);
        return std::min(n, 1 + below(top));
    }

private:
    std::uint64_t state_;
};

// Unset, empty and not wholly numeric text (such as 12x, where parsing stops at the x) all give
// nullopt, so the caller falls back to its own setting.
std::optional<std::uint64_t> env_number(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return n;
}

class Mutator {
public:
    Mutator(const std::vector<std::string>& corpus, const Options& options, std::uint64_t seed)
        : corpus_(corpus), options_(options), random_(seed) {}

    // Every choice draws from the one generator, so adding, removing or reordering a draw changes
    // all later inputs for the same seed. `earlier` is the whole list so far, seeds included; with
    // nothing to start from, the string begins empty.
    std::string next(const std::vector<std::string>& earlier) {
        // Mostly from the corpus; now and then from an earlier mutation, so changes pile up.
        std::string s;
        if (!earlier.empty() && random_.below(4) == 0)
            s = earlier[random_.below(earlier.size())];
        else if (!corpus_.empty())
            s = corpus_[random_.below(corpus_.size())];
        const std::size_t steps = 1 + random_.below(4);
        for (std::size_t i = 0; i < steps; ++i) {
            mutate(s);
            // Trimmed after each step, as an insert or a splice can overshoot the maximum and the
            // next step should start from a string within it.
            if (s.size() > options_.max_size)
                s.resize(options_.max_size);
        }
        return s;
    }

private:
    void mutate(std::string& s) {
        // An empty string can only be inserted into: flip, erase and repeat draw a position below
        // its size, which would be a modulo by zero.
        switch (random_.below(s.empty() ? 1 : 6)) {
        case 0:
            insert(s);
            return;
        case 1:
            flip(s);
            return;
        case 2:
            erase(s);
            return;
        case 3:
            splice(s);
            return;
        case 4:
            repeat(s);
            return;
        default:
            nest(s);
            return;
        }
    }

    // The comparison comes first because the sizes are unsigned: subtracting from a smaller
    // maximum would wrap to a huge number.
    std::size_t room(const std::string& s) const {
        return s.size() < options_.max_size ? options_.max_size - s.size() : 0;
    }

    void insert(std::string& s) {
        // One more position than there are bytes, so the insertion can also land at the end, or in
        // an empty string.
        const std::size_t at = random_.below(s.size() + 1);
        if (!options_.tokens.empty() && random_.below(2) == 0) {
            s.insert(at, options_.tokens[random_.below(options_.tokens.size())]);
            return;
        }
        std::string bytes(1 + random_.below(8), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random_.below(256));
        s.insert(at, bytes);
    }

    void flip(std::string& s) {
        char& c = s[random_.below(s.size())];
        if (random_.below(2) == 0)
            c = static_cast<char>(static_cast<unsigned char>(c) ^ (1u << random_.below(8)));
        else
            c = static_cast<char>(random_.below(256));
    }

    void erase(std::string& s) {
        const std::size_t at = random_.below(s.size());
        // `at` is below the size, so at least one byte remains to erase; with 10 bytes and `at` 7
        // the bound is 3.
        s.erase(at, random_.spread(std::min<std::size_t>(s.size() - at, 64)));
    }

    void splice(std::string& s) {
        if (corpus_.empty())
            return;
        const std::string& other = corpus_[random_.below(corpus_.size())];
        // Both cuts may fall at either end, so the kept head or the borrowed tail can be empty or
        // whole.
        const std::size_t keep = random_.below(s.size() + 1);
        const std::size_t from = random_.below(other.size() + 1);
        s = s.substr(0, keep) + other.substr(from);
    }

    void repeat(std::string& s) {
        const std::size_t at = random_.below(s.size());
        const std::size_t length = random_.spread(std::min<std::size_t>(s.size() - at, 32));
        // `length` is at least 1, so the division holds. With 800 bytes of room and a chunk of 10
        // the bound is 80 copies; with no room left it is still 1, and next() trims the excess.
        const std::size_t times = random_.spread(std::max<std::size_t>(1, room(s) / length));
        const std::string chunk = s.substr(at, length);
        std::string repeated;
        repeated.reserve(chunk.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            repeated += chunk;
        // The copies go in front of the original chunk, which therefore appears times + 1 times in
        // a row.
        s.insert(at, repeated);
    }

    void nest(std::string& s) {
        // The fallback needs a non-empty string, which mutate() ensures before it picks this case.
        if (options_.nesting.empty())
            return repeat(s);
        const Nesting& pair = options_.nesting[random_.below(options_.nesting.size())];
        // At least 1, so a pair of two empty strings does not divide by zero below. A pair of one
        // byte each with 1000 bytes of room gives a depth bound of 500.
        const std::size_t unit = std::max<std::size_t>(1, pair.open.size() + pair.close.size());
        const std::size_t depth = random_.spread(std::max<std::size_t>(1, room(s) / unit));
        const std::size_t begin = random_.below(s.size() + 1);
        // `end` runs from `begin` to the string's size, so the wrapped stretch can be empty, or
        // the whole string.
        const std::size_t end = begin + random_.below(s.size() - begin + 1);
        std::string opened, closed;
        opened.reserve(pair.open.size() * depth);
        for (std::size_t i = 0; i < depth; ++i)
            opened += pair.open;
        // A quarter of the nestings are left open.
        if (random_.below(4) != 0) {
            closed.reserve(pair.close.size() * depth);
            for (std::size_t i = 0; i < depth; ++i)
                closed += pair.close;
        }
        s = s.substr(0, begin) + opened + s.substr(begin, end - begin) + closed + s.substr(end);
    }

    // Held by reference, so the corpus and the options must outlive the mutator.
    const std::vector<std::string>& corpus_;
    const Options& options_;
    Random random_;
};

// Escapes the backslash too, as \x5c, so an escape in the output cannot be mistaken for text from
// the input. The cut at 120 counts input bytes, not the longer escaped form.
std::string excerpt(std::string_view input) {
    std::string out;
    for (const char c : input.substr(0, 120)) {
        // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and
        // print as more than two hex digits.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            out += c;
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        }
    }
    if (input.size() > 120)
        out += "...";
    return out;
}

// Outside a running test gtest has no current test, hence the fixed name.
std::string test_name() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "fuzz" : std::string(info->test_suite_name()) + "." + info->name();
}

std::string save(std::string_view input, std::size_t index) {
    const std::string path = testing::TempDir() + test_name() + "-input-" + std::to_string(index);
    // The temporary stream closes at the end of this statement, so the data has been flushed
    // before the path is handed back. The same test and index reuse the same file name.
    std::ofstream(path, std::ios::binary)
        .write(input.data(), static_cast<std::streamsize>(input.size()));
    return path;
}

// The input being parsed, for the sanitizer's death callback and the hang watchdog.
struct Current {
    std::mutex mutex;
    std::condition_variable changed;
    // Borrowed from the caller's list; null while nothing is being parsed.
    const std::string* input = nullptr;
    std::size_t index = 0;
    // Goes up on every start and stop, so the watcher can tell that the input it was timing is
    // over even if another has begun.
    std::uint64_t serial = 0;
};
Current current;

// The watcher calls this with the mutex already held, so locking here would lock it twice on one
// thread.
void report_current() {
    // Called when the process is about to die; no lock, the parsing thread is stopped or stuck.
    if (current.input == nullptr)
        return;
    const std::string path = save(*current.input, current.index);
    std::fprintf(stderr, "fuzz input %zu (%zu bytes) ended the process; saved to %s\n",
                 current.index, current.input->size(), path.c_str());
}

// Ends the process, naming the input, when one input runs far past its limit (a hang), so the
// test run does not wait for its overall timeout to learn nothing.
class Watchdog {
public:
    Watchdog() : thread_([this](std::stop_token stop) { watch(stop); }) {}

    // The idle wait knows nothing of the stop token, so the notification is what wakes it; the
    // join follows when thread_ is destroyed.
    ~Watchdog() {
        {
            // Under the lock, so the stop cannot fall between the watcher's check and its wait.
            std::lock_guard lock(current.mutex);
            thread_.request_stop();
        }
        current.changed.notify_all();
    }

    // Keeps the address of `input`, which must stay alive and unchanged until stop().
    void start(const std::string& input, std::size_t index, std::chrono::milliseconds allowed) {
        std::lock_guard lock(current.mutex);
        current.input = &input;
        current.index = index;
        ++current.serial;
        allowed_ = allowed;
        current.changed.notify_all();
    }

    void stop() {
        std::lock_guard lock(current.mutex);
        current.input = nullptr;
        ++current.serial;
        current.changed.notify_all();
    }

private:
    // Holds the mutex except while waiting. Idle, it sleeps until notified, and a spurious wake-up
    // just goes round the loop again.
    void watch(std::stop_token stop) {
        std::unique_lock lock(current.mutex);
        while (!stop.stop_requested()) {
            if (current.input == nullptr) {
                current.changed.wait(lock);
                continue;
            }
            const std::uint64_t serial = current.serial;
            // Counted on the wall clock, unlike the limits in run(), so a parse that blocks
            // without using the processor is caught too.
            const auto deadline = std::chrono::steady_clock::now() + allowed_;
            current.changed.wait_until(
                lock, deadline, [&] { return stop.stop_requested() || current.serial != serial; });
            // Checked again after the wait, since the input may have finished right at the
            // deadline. The mutex stays held through the report, so stop() cannot clear the input
            // while it is being saved.
            if (!stop.stop_requested() && current.serial == serial &&
                std::chrono::steady_clock::now() >= deadline) {
                report_current();
                std::fprintf(stderr, "fuzz input %zu hung for %lld ms\n", current.index,
                             static_cast<long long>(allowed_.count()));
                std::abort();
            }
        }
    }

    std::chrono::milliseconds allowed_{0};
    // Declared last: the thread starts once allowed_ is set, and is joined before allowed_ goes
    // away.
    std::jthread thread_;
};

// The processor time of the calling thread: other processes and threads competing for the
// machine (a parallel test run) do not count against the parser being timed.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;
    // Each thread has its own count, so both ends of a measurement must be read on the same
    // thread, and work the parser hands to other threads is not included.
    static time_point now() noexcept {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(static_cast<rep>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
    }
};

// Rounds up to whole KiB: 1 and 1024 bytes count as one, 1025 as two, and an empty input gets the
// base limit alone.
std::chrono::microseconds limit_for(const Options& options, std::size_t size) {
    const auto kib = static_cast<long long>((size + 1023) / 1024);
    return options.base_limit + options.limit_per_kib * kib;
}

} // namespace

// The corpus comes first, in order and cut to the maximum size, then mutations fill the rest: 3
// seeds and a count of 10 give 7 mutations. A count below the corpus size drops the remaining
// seeds.
std::vector<std::string> inputs(const std::vector<std::string>& corpus, const Options& options) {
    const std::uint64_t seed = env_number("OSTREL_FUZZ_SEED").value_or(options.seed);
    const std::size_t count = env_number("OSTREL_FUZZ_INPUTS").value_or(options.inputs);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < corpus.size() && out.size() < count; ++i)
        out.push_back(corpus[i].substr(0, options.max_size));
    Mutator mutator(corpus, options, seed);
    while (out.size() < count)
        out.push_back(mutator.next(out));
    return out;
}

testing::AssertionResult run(const std::vector<std::string>& corpus, const Options& options,
                             const std::function<void(std::string_view)>& parse) {
    using Clock = ThreadCpuClock;
    // Built in full even when a single index is wanted, because a mutation depends on the draws
    // and the inputs before it.
    const std::vector<std::string> all = inputs(corpus, options);
    const std::optional<std::uint64_t> only = env_number("OSTREL_FUZZ_ONLY");
    // The symbol is weak, so its address is null when no sanitizer runtime provides it.
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(report_current);
    // Declared after the list, so the watcher is joined before the strings it may point to are
    // freed.
    Watchdog watchdog;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (only && *only != i)
            continue;
        const std::string& input = all[i];
        // A limit of 200 ms times 20 is 4 s, so the 10 s floor applies to the hang check; a limit
        // of 600 ms gives 12 s.
        const auto limit = limit_for(options, input.size());
        // A hang is anything far past the limit; a slow machine does not come near it.
        watchdog.start(input, i,
                       std::max(std::chrono::milliseconds(10'000),
                                std::chrono::duration_cast<std::chrono::milliseconds>(limit * 20)));
        auto timed = [&] {
            const auto start = Clock::now();
            parse(input);
            return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        };
        // HasFailure() covers the whole test so far, so an earlier failure must not be blamed on
        // this input. Once the test has failed, just the time limit can stop the loop.
        const bool failed_before = testing::Test::HasFailure();
        auto took = timed();
        // Up to two more tries, keeping the fastest, so one slow reading does not fail the input:
        // with a limit of 100 ms, 140 then 90 passes. The parse callback must stand being
        // repeated, and all tries share one watchdog allowance.
        for (int again = 0; again < 2 && took > limit; ++again)
            took = std::min(took, timed());
        watchdog.stop();
        const bool failed_here = !failed_before && testing::Test::HasFailure();
        if (failed_here || took > limit) {
            std::ostringstream message;
            message << "input " << i << " (" << input.size() << " bytes) ";
            if (took > limit)
                message << "took " << took.count() / 1000 << " ms, over its limit of "
                        << limit.count() / 1000 << " ms";
            else
                message << "failed the driver's checks";
            message << "; saved to " << save(input, i) << "; starts \"" << excerpt(input)
                    << "\"; rerun alone with OSTREL_FUZZ_ONLY=" << i;
            return testing::AssertionFailure() << message.str();
        }
    }
    return testing::AssertionSuccess();
}

// Compares the time at 8n with that at n: a linear parser gives roughly 8, a quadratic one roughly
// 64. The size of what `make` returns should scale with its argument for the ratio to mean this.
double growth(const std::function<std::string(std::size_t)>& make,
              const std::function<void(std::string_view)>& parse, std::size_t n) {
    using Clock = ThreadCpuClock;
    auto best_of_three = [&](const std::string& input) {
        auto best = Clock::duration::max();
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            parse(input);
            best = std::min(best, Clock::now() - start);
        }
        return std::chrono::duration<double>(best).count();
    };
    const std::string small = make(n);
    const std::string large = make(8 * n);
    const double small_time = best_of_three(small);
    const double large_time = best_of_three(large);
    // The floor of one nanosecond avoids dividing by zero when the small input finishes within the
    // clock's resolution.
    return large_time / std::max(small_time, 1e-9);
}

} // namespace test_support::fuzz
