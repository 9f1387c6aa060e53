/*
 * Feeds the .ftl files of the test data, as seeds, to a fuzzer that tries the Fluent parser and
 * formatter together. An input is parsed into a shared resource, which goes into a fresh bundle
 * before its messages are formatted with fixed arguments. The formatted texts are dropped: what
 * counts is that the calls return and that junk entries are not empty.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_i18n/fluent/bundle.hpp>
#include <ostrel_i18n/fluent/syntax.hpp>
#include <sstream>
#include <test_support/fuzz.hpp>

namespace {

using namespace ostrel_i18n::fluent;

std::vector<std::string> corpus() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(OSTREL_TEST_DATA) / "fluent")) {
        if (entry.path().extension() != ".ftl")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.push_back(s.str());
    }
    return out;
}

// Every input parses, and every message of what parsed formats, in time linear in the input.
TEST(FluentFuzz, EveryResourceParsesAndFormatsInLinearTime) {
    test_support::fuzz::Options options;
    options.tokens = {"{",   "}",  "[",   "]",    "*[", "->", "$", "-", ".", "=",      "\"",
                      "\\u", "\n", "\n ", "\r\n", "#",  "(",  ")", ":", ",", "NUMBER("};
    // Each pair opens and closes one construct: a placeable, a term call, a select with a default
    // variant.
    options.nesting = {{"{ ", " }"}, {"-t(", ")"}, {"{ $x ->\n *[a] ", "\n}"}};
    EXPECT_TRUE(test_support::fuzz::run(corpus(), options, [](std::string_view in) {
        auto resource = std::make_shared<const Resource>(parse(in));
        for (const auto& entry : resource->body) {
            if (const auto* junk = std::get_if<Junk>(&entry)) {
                EXPECT_FALSE(junk->content.empty());
            }
        }
        Bundle bundle("de", true);
        // Added before any formatting, since a message may refer to others of the same resource.
        bundle.add_resource(resource);
        const Arguments args{{"count", Number{1, 0}}, {"name", std::string("Anna")}};
        for (const auto& entry : resource->body) {
            const auto* m = std::get_if<Message>(&entry);
            if (!m)
                continue;
            if (m->value)
                (void)bundle.format_pattern(*m->value, args);
            for (const auto& a : m->attributes)
                (void)bundle.format_pattern(a.value, args);
        }
    }));
}

} // namespace
