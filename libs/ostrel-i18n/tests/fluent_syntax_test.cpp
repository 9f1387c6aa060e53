// What the comparison with the reference packages cannot show: the parser's cost on hostile
// input and its nesting limit, and the error count the translator relies on.

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <ostrel_i18n/fluent/bundle.hpp>
#include <ostrel_i18n/fluent/syntax.hpp>

namespace {

using namespace ostrel_i18n::fluent;

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Takes the fastest of three runs, because other work on the machine can only add time. The check
// on the body comes after the clock is read.
double seconds_to_parse(const std::string& source) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto resource = parse(source);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(resource.body.empty());
        best = std::min(best, took.count());
    }
    return best;
}

TEST(FluentSyntax, HostileInputCostsTimeLinearInItsSize) {
    // Each generator repeats its piece n times, so the text grows in proportion to n. The sources
    // differ in what they strain: open constructs, recovery after junk, long runs of lines or
    // calls.
    const std::vector<std::pair<std::string, std::function<std::string(std::size_t)>>> inputs{
        {"deep braces", [](std::size_t n) { return "a = " + repeat("{", n); }},
        {"junk lines", [](std::size_t n) { return repeat("a = {\n", n); }},
        {"one long junk entry", [](std::size_t n) { return "a = {" + repeat(" x", n); }},
        {"blank lines with spaces", [](std::size_t n) { return "a = b" + repeat("\n    ", n); }},
        {"continued lines", [](std::size_t n) { return "a =" + repeat("\n  b {$c}", n); }},
        {"open strings", [](std::size_t n) { return repeat("a = { \"x\n", n); }},
        {"many variants", [](std::size_t n) { return "a = { $x ->" + repeat("\n [k] v", n); }},
        {"term calls", [](std::size_t n) { return "a = " + repeat("{ -t(x: 1) }", n); }},
        {"comments", [](std::size_t n) { return repeat("# c\n", n) + "a = b"; }},
        {"line without newline", [](std::size_t n) { return repeat("x", n); }},
    };
    const std::size_t n = 4000;
    for (const auto& [name, make] : inputs) {
        // Linear cost gives a ratio of about 8, quadratic about 64. The machine is shared, so a
        // ratio over the bound is measured again before it counts.
        double ratio = 0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const double small = seconds_to_parse(make(n));
            const double large = seconds_to_parse(make(8 * n));
            // The floor of 0.1 ms keeps timer noise in a very short parse from raising the ratio:
            // with 0.01 ms and 0.8 ms the result is 8, not 80. With the floor in use, the bound is
            // reached at 2.4 ms.
            ratio = large / std::max(small, 1e-4);
            if (ratio < 24)
                break;
        }
        EXPECT_LT(ratio, 24) << name;
    }
}

TEST(FluentSyntax, PlaceablesNestedTooDeeplyAreJunkAndTheNextEntryParses) {
    const std::string deep = "a = " + repeat("{ ", max_nesting + 1) + "$x" +
                             repeat(" }", max_nesting + 1) + "\nb = fine\n";
    const auto resource = parse(deep);
    // The junk ends before b, so one entry that is too deep costs only itself.
    ASSERT_EQ(resource.body.size(), 2u);
    const auto* junk = std::get_if<Junk>(&resource.body[0]);
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->annotations.at(0).code, "E0030");
    EXPECT_TRUE(std::holds_alternative<Message>(resource.body[1]));

    // Exactly max_nesting levels still parse, which fixes the limit from below.
    const std::string allowed =
        "a = " + repeat("{ ", max_nesting) + "$x" + repeat(" }", max_nesting) + "\n";
    EXPECT_EQ(parse(allowed).junk_count(), 0u);

    // Nested calls count as well; a million of them must not exhaust the stack.
    EXPECT_EQ(parse("a = { -t(" + repeat("-t(", 1000000) + " }").junk_count(), 1u);
    EXPECT_EQ(parse("a = " + repeat("{", 1000000)).junk_count(), 1u);
}

TEST(FluentSyntax, EveryBadEntryCountsAsOneErrorAndGoodOnesAroundItSurvive) {
    // The line .attr begins no entry of its own, so it stays in the junk that starts at bad;
    // also-bad has no equals sign and is the second junk entry.
    const auto resource = parse("good = 1\nbad = {\n.attr\nalso-bad\ngood-too = 2\n");
    EXPECT_EQ(resource.junk_count(), 2u);
    std::vector<std::string> ids;
    for (const auto& e : resource.body)
        if (const auto* m = std::get_if<Message>(&e))
            ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"good", "good-too"}));
}

TEST(FluentBundle, AnExponentialReferenceTreeStopsAtTheLimitOfPlaceables) {
    std::string source = "m0 = x\n";
    // Each message refers twice to the one before, so m1 gives two x, m5 gives 32 and m40 would
    // give 2 to the power of 40.
    for (int i = 1; i <= 40; ++i)
        source += "m" + std::to_string(i) + " = { m" + std::to_string(i - 1) + " }{ m" +
                  std::to_string(i - 1) + " }\n";
    Bundle bundle("en", false);
    bundle.add_resource(std::make_shared<const Resource>(parse(source)));
    std::vector<std::string> errors;
    // Past the limit the whole text is replaced, not cut short, and the reason goes to the error
    // list.
    EXPECT_EQ(bundle.format_pattern(*bundle.message("m40")->value, {}, &errors), "{???}");
    EXPECT_FALSE(errors.empty());
    // The same bundle still formats after the failure: m5 resolves 2 + 4 + 8 + 16 + 32 = 62
    // placeables, which is under the limit.
    EXPECT_EQ(bundle.format_pattern(*bundle.message("m5")->value, {}),
              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
}

} // namespace
