// A small seeded mutation fuzzer for the parsers of outside input, run as ordinary gtest tests.
//
// A driver lives in the parser's library as tests/<module>_fuzz_test.cpp (the build labels such
// files "fuzz"; scripts/test runs them under the asan preset as well) and links test-support
// through TEST_DEPS:
//
//   TEST(SearchFuzz, EveryInputParsesInLinearTime) {
//       test_support::fuzz::Options options;
//       options.tokens = {":", "\"", "-", "OR"};      // pieces worth inserting
//       options.nesting = {{"(", ")"}};               // how this grammar nests
//       EXPECT_TRUE(test_support::fuzz::run({"from:anna", "(a OR b) -c"}, options,
//                                           [](std::string_view in) { (void)parse(in); }));
//   }
//
// The driver sees `options.inputs` inputs: the seed corpus as given, then mutations of it (byte
// flips, inserts of random bytes or tokens, deletes, splices of two inputs, a chunk repeated many
// times, deep nesting), up to `max_size` bytes. Each input has a time limit linear in its size
// (`base_limit` plus `limit_per_kib` per KiB), so a parser whose cost grows faster than its input
// fails; times are the processor time of the parsing thread, and an input over its limit is timed
// twice more, the best time counting, so a busy machine is not mistaken for a slow parser. The
// driver itself checks what must hold for every input (agreement with a reference, a round trip)
// with EXPECT_*; a crash or a sanitizer report ends the test.
//
// The inputs depend only on the seed, the corpus and the options. A failure names the input's
// index and writes it to a file; OSTREL_FUZZ_ONLY=<index> runs that input alone,
// OSTREL_FUZZ_INPUTS=<n> runs n inputs instead of the driver's count and OSTREL_FUZZ_SEED=<s>
// changes the seed, for longer runs by hand.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace test_support::fuzz {

// An opening and a closing piece of the grammar's nesting ("[" and "]", "<b>" and "</b>").
struct Nesting {
    std::string open;
    std::string close;
};

struct Options {
    std::uint64_t seed = 1;
    // Inputs in all, the seed corpus included.
    std::size_t inputs = 2000;
    std::size_t max_size = 64 * 1024;
    // Pieces that mean something to the parser; inserts take one of them half of the time.
    std::vector<std::string> tokens;
    std::vector<Nesting> nesting = {{"[", "]"}, {"{", "}"}, {"(", ")"}};
    std::chrono::milliseconds base_limit{250};
    std::chrono::microseconds limit_per_kib{5000};
};

// The inputs a run gives its driver, in order (the environment overrides above apply).
std::vector<std::string> inputs(const std::vector<std::string>& corpus, const Options& options);

// Gives every input to `parse`; fails naming the first input over its time limit.
testing::AssertionResult run(const std::vector<std::string>& corpus, const Options& options,
                             const std::function<void(std::string_view)>& parse);

// How the cost of `parse` grows from an input of size n to one of 8n (`make` builds the input of
// a size, outside the timing): the ratio of the two processor times, each the best of three runs.
// Linear code gives about 8, quadratic code about 64; choose n so that one run takes a few
// milliseconds.
double growth(const std::function<std::string(std::size_t)>& make,
              const std::function<void(std::string_view)>& parse, std::size_t n);

} // namespace test_support::fuzz
