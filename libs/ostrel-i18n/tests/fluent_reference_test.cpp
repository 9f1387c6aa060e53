// Our Fluent parser and formatter against the reference JavaScript packages (@fluent/syntax,
// @fluent/bundle), run by Node over the corpus in tests/data/fluent, its CRLF form and seeded
// mutations of it. tests/reference/install (called by scripts/install-deps) installs them.

#include "fluent_json.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_i18n/fluent/bundle.hpp>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ostrel_i18n::fluent;
using json_form::to_json;
using nlohmann::json;

const fs::path corpus_dir = fs::path(OSTREL_TEST_DATA) / "fluent";
// Sits beside the data directory: parent_path drops the last component of OSTREL_TEST_DATA, so
// that path must not end in a slash.
const fs::path reference_dir = fs::path(OSTREL_TEST_DATA).parent_path() / "reference";

std::string read_file(const fs::path& p) {
    // Binary mode keeps carriage returns and other bytes as stored, so both parsers get the same
    // text.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    std::string name;
    std::string source;
    std::string locale;
    bool isolating = false;
};

// Each case that is formatted runs with all of these sets. Names left out, as in the empty first
// set, leave references without an argument, and the counts 0, 1, 2, 5 and 21 try plural
// selection. The order matters, as results are matched by index.
const json argument_sets = json::parse(R"([
  {},
  {"count": 1, "n": 1, "name": "Anna", "date": "2024-01-01"},
  {"count": 0, "n": 2, "name": "Bert"},
  {"count": 2, "n": 5},
  {"count": 5, "n": 1, "name": "x"},
  {"count": 21, "n": 21},
  {"count": 1234567, "n": -1, "name": "Größe"},
  {"count": -1, "case": "dative", "who": "you"}
])");

// Strings stay texts, so a date is passed as text too. Other values are read as double; one that
// is not a number would make get throw.
Arguments arguments(const json& j) {
    Arguments out;
    for (const auto& [name, value] : j.items()) {
        if (value.is_string())
            out.emplace_back(name, value.get<std::string>());
        else
            out.emplace_back(name, Number{value.get<double>(), 0});
    }
    return out;
}

// UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 isolates: in ö, the bytes
// C3 B6, the first is a boundary and the second is not. The end of the text counts as a boundary,
// which ends the forward search in mutate.
bool utf8_boundary(const std::string& s, std::size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Small syntax-level edits: a deleted run, an inserted token, a doubled or dropped line.
std::string mutate(std::string s, std::mt19937& rng) {
    static const std::vector<std::string> tokens{
        "{",  "}", "[", "]", "*", ".", "-", "=",  "$",   "\"",  "\\",  " ",   "\n", "#",
        "->", "x", "1", "(", ")", ":", ",", "*[", "{ $", "\n ", "\n.", "\\u", "-x"};
    // The range is 0 to n - 1, so n must not be 0; the loop below therefore stops when an edit has
    // emptied the text.
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const int edits = 1 + static_cast<int>(pick(3));
    for (int e = 0; e < edits && !s.empty(); ++e) {
        std::size_t at = pick(s.size());
        // Stepping back to the start of a character keeps the text valid UTF-8, which json::dump
        // needs: it throws on invalid bytes.
        while (!utf8_boundary(s, at))
            --at;
        switch (pick(4)) {
        case 0: {
            // Removes one to three bytes, then as many more as finish a character: at the first
            // byte of ö a length of 1 grows to 2.
            std::size_t end = std::min(s.size(), at + 1 + pick(3));
            while (!utf8_boundary(s, end))
                ++end;
            s.erase(at, end - at);
            break;
        }
        case 1:
        case 2:
            s.insert(at, tokens[pick(tokens.size())]);
            break;
        default: {
            const auto line_start = s.rfind('\n', at == 0 ? 0 : at - 1);
            const auto from = line_start == std::string::npos ? 0 : line_start + 1;
            const auto to = std::min(s.size(), s.find('\n', at) + 1);
            const std::string line = s.substr(from, to - from);
            if (pick(2) == 0)
                s.insert(from, line);
            else
                s.erase(from, to - from);
        }
        }
    }
    return s;
}

std::vector<Case> cases() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus_dir))
        if (entry.path().extension() == ".ftl")
            files.push_back(entry.path());
    // The order of directory iteration is unspecified; sorting pairs the same file with the same
    // random edits in each run.
    std::sort(files.begin(), files.end());
    std::vector<Case> out;
    for (const auto& file : files) {
        const std::string source = read_file(file);
        const std::string name = fs::relative(file, corpus_dir).string();
        for (const std::string locale : {"en", "de"})
            for (const bool isolating : {false, true})
                out.push_back({name + " " + locale + (isolating ? " isolating" : ""), source,
                               locale, isolating});
        std::string crlf;
        for (const char c : source)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        out.push_back({name + " crlf", crlf, "en", false});
    }
    std::mt19937 rng(20261219);
    const std::size_t originals = out.size();
    for (int i = 0; i < 400; ++i) {
        // A file gives five cases, two locales times two isolation settings plus the CRLF form, so
        // a step of five lands on the first case of each file in turn, whose source is the file as
        // read. The corpus must not be empty, as originals is the divisor.
        const Case& base = out[(static_cast<std::size_t>(i) * 5) % originals];
        // The new case is complete before push_back can move the elements, after which base is no
        // longer used.
        out.push_back({base.name + " mutation " + std::to_string(i), mutate(base.source, rng),
                       i % 2 ? "de" : "en", i % 3 == 0});
    }
    return out;
}

json run_reference(const std::vector<Case>& cs) {
    json request = json::array();
    for (const auto& c : cs)
        request.push_back({{"source", c.source},
                           {"locale", c.locale},
                           {"isolating", c.isolating},
                           {"args", argument_sets}});
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir = fs::temp_directory_path() / ("ostrel-fluent-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto request_path = dir / "request.json";
    const auto response_path = dir / "response.json";
    // The unnamed stream is destroyed at the end of the statement, so the request is written and
    // closed before node starts.
    std::ofstream(request_path, std::ios::binary) << request.dump();
    const std::string command = "node '" + (reference_dir / "fluent_reference.mjs").string() +
                                "' '" + request_path.string() + "' > '" + response_path.string() +
                                "'";
    const int status = std::system(command.c_str());
    // With exceptions off, a malformed or empty response gives a discarded value. It is read
    // before the directory is removed.
    json response = json::parse(read_file(response_path), nullptr, false);
    fs::remove_all(dir);
    if (status != 0 || response.is_discarded())
        return nullptr;
    return response;
}

json our_formats(const Resource& resource, const Case& c) {
    Bundle bundle(c.locale, c.isolating);
    auto shared = std::make_shared<const Resource>(resource);
    bundle.add_resource(shared);
    std::vector<std::string> ids;
    for (const auto& entry : shared->body)
        if (const auto* m = std::get_if<Message>(&entry))
            if (std::find(ids.begin(), ids.end(), m->id) == ids.end())
                ids.push_back(m->id);
    json out = json::array();
    for (const auto& set : argument_sets) {
        const Arguments args = arguments(set);
        json texts = json::object();
        for (const auto& id : ids) {
            const Message* m = bundle.message(id);
            json attributes = json::object();
            for (const auto& a : m->attributes)
                attributes[a.id] = bundle.format_pattern(a.value, args);
            texts[id] = {
                {"value", m->value ? json(bundle.format_pattern(*m->value, args)) : json(nullptr)},
                {"attributes", attributes}};
        }
        out.push_back(texts);
    }
    return out;
}

TEST(FluentReference, ParserAndFormatterAgreeWithTheReferencePackages) {
    ASSERT_TRUE(fs::exists(reference_dir / "node_modules/@fluent/syntax/package.json") &&
                fs::exists(reference_dir / "node_modules/@fluent/bundle/package.json"))
        << "the reference Fluent packages are missing: run scripts/install-deps (it calls "
        << (reference_dir / "install").string() << ")";
    const auto cs = cases();
    const json reference = run_reference(cs);
    ASSERT_TRUE(reference.is_array()) << "node could not run the reference packages";
    ASSERT_EQ(reference.size(), cs.size());

    std::size_t with_junk = 0;
    std::size_t formatted = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const Case& c = cs[i];
        const Resource resource = parse(c.source);
        const json ours = to_json(resource);
        EXPECT_EQ(ours, reference[i]["ast"]) << c.name << "\nsource:\n"
                                             << c.source << "\nours:\n"
                                             << ours.dump(1) << "\nreference:\n"
                                             << reference[i]["ast"].dump(1);
        if (resource.junk_count() > 0)
            ++with_junk;
        // Some answers hold a tree only. The test must come first, since operator[] on a const
        // json needs the key to exist.
        if (!reference[i].contains("formats"))
            continue;
        ++formatted;
        const json formats = our_formats(resource, c);
        for (std::size_t k = 0; k < argument_sets.size(); ++k)
            EXPECT_EQ(formats[k], reference[i]["formats"][k])
                << c.name << " with " << argument_sets[k].dump() << "\nours:\n"
                << formats[k].dump(1) << "\nreference:\n"
                << reference[i]["formats"][k].dump(1);
        // Stops at the first case that differs. The two counts below then cover only the cases so
        // far and may fail too, so the first failure is the one to read.
        if (HasFailure())
            break;
    }
    // The mutations must exercise both roads.
    EXPECT_GT(with_junk, 100u);
    EXPECT_GT(formatted, 50u);
}

} // namespace
