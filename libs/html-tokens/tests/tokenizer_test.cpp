/*
 * Compares the tokenizer with html5lib on a corpus and its mutations, then pins down chosen cases
 * by hand. Both kinds of test turn a document into one JSON array of tokens, so results compare by
 * value. For the oracle, inputs go one per line through a temporary file to a Python script, and
 * its answers are matched to them by position. The state switches chosen here must equal the
 * script's, or the two sides would read the text after a `<script>` or `<title>` differently.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <html_tokens/entities.hpp>
#include <html_tokens/tokenizer.hpp>
#include <nlohmann/json.hpp>
#include <ostrel_core/text.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <vector>

namespace {

using nlohmann::json;

// The state switches of tree construction, as the sanitiser and the rich-text import use them
// (and as the html5lib harness applies them).
html_tokens::TextState state_after(std::string_view name) {
    using html_tokens::TextState;
    if (name == "title" || name == "textarea") {
        return TextState::Rcdata;
    }
    // `noscript` holds raw text only when scripting is enabled, so this list models a parser with
    // scripting on.
    if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" ||
        name == "noframes" || name == "noscript") {
        return TextState::Rawtext;
    }
    if (name == "script") {
        return TextState::ScriptData;
    }
    if (name == "plaintext") {
        return TextState::Plaintext;
    }
    return TextState::Data;
}

// Collects tokens in the harness's JSON form, adjacent text merged.
class JsonSink : public html_tokens::Sink {
public:
    json tokens = json::array();

    html_tokens::TextState start_tag(const html_tokens::StartTag& tag) override {
        json attrs = json::array();
        for (const auto& a : tag.attributes) {
            // Pairs in an array, not a JSON object, which would sort the attributes by name and
            // lose their source order.
            attrs.push_back(json::array({a.name, a.value}));
        }
        tokens.push_back(json::array({"start", tag.name, attrs, tag.self_closing}));
        return state_after(tag.name);
    }
    void end_tag(std::string_view name) override { tokens.push_back(json::array({"end", name})); }
    void characters(std::string_view text) override {
        // The tokenizer may deliver one run of text in pieces; "a" then "b" becomes a single
        // ["text","ab"], so the split points cannot affect a comparison. The emptiness check must
        // come first, as back() needs an element.
        if (!tokens.empty() && tokens.back()[0] == "text") {
            tokens.back()[1] = tokens.back()[1].get<std::string>() + std::string(text);
        } else {
            tokens.push_back(json::array({"text", text}));
        }
    }
    void comment(std::string_view text) override {
        tokens.push_back(json::array({"comment", text}));
    }
    void doctype(const html_tokens::Doctype& d) override {
        // A missing identifier becomes null and an empty one stays "", because the standard tells
        // the two apart.
        tokens.push_back(
            json::array({"doctype", d.name, d.public_id ? json(*d.public_id) : json(nullptr),
                         d.system_id ? json(*d.system_id) : json(nullptr), d.force_quirks}));
    }
};

json tokens_of(std::string_view html) {
    JsonSink sink;
    html_tokens::tokenize(html, sink);
    return sink.tokens;
}

// The text as our tokenizer sees it after decoding (each malformed byte one U+FFFD), but with
// CR left alone, so the oracle's own newline handling is compared too.
std::string lossy_utf8(std::string_view s) {
    std::string out;
    // next_char moves i past what it read, hence no increment in the loop header.
    for (std::size_t i = 0; i < s.size();) {
        ostrel_core::text::append_utf8(out, ostrel_core::text::next_char(s, i));
    }
    return out;
}

// A missing or malformed corpus file makes json::parse throw, so the test fails rather than
// running on nothing.
std::vector<std::string> load_corpus() {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/tokenizer_corpus.json");
    return json::parse(in).get<std::vector<std::string>>();
}

// Runs the html5lib harness on all inputs at once.
std::vector<json> oracle_tokens(const std::vector<std::string>& inputs) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto in_path = dir / ("html-tokens-in-" + std::to_string(::getpid()));
    const auto out_path = dir / ("html-tokens-out-" + std::to_string(::getpid()));
    {
        // The enclosing block closes the stream, which flushes the file before the command reads
        // it.
        std::ofstream in(in_path);
        // dump() escapes line breaks inside an input, so each input fills exactly one line.
        for (const auto& s : inputs) {
            in << json(s).dump() << '\n';
        }
    }
    const std::string command = "/usr/bin/python3 " + std::string(OSTREL_TEST_DATA) +
                                "/../html5lib_tokens.py < " + in_path.string() + " > " +
                                out_path.string();
    const int rc = std::system(command.c_str());
    std::vector<json> out;
    // On a failed command the result stays empty, which the caller detects by its size.
    if (rc == 0) {
        std::ifstream in(out_path);
        for (std::string line; std::getline(in, line);) {
            out.push_back(json::parse(line));
        }
    }
    std::filesystem::remove(in_path);
    std::filesystem::remove(out_path);
    return out;
}

TEST(Tokenizer, AgreesWithHtml5libOnCorpusAndMutations) {
    // The corpus and 10,000 inputs mutated from it with a fixed seed, small enough for the
    // Python tokenizer.
    test_support::fuzz::Options options;
    options.seed = 20261219;
    options.max_size = 2048;
    const auto corpus = load_corpus();
    options.inputs = corpus.size() + 10000;
    options.tokens = {"<",      ">",         "&",        ";",           "/",       "-",
                      "!",      "\"",        "'",        "=",           " ",       "\r",
                      "<!--",   "-->",       "</script", "<script>",    "&amp",    "&#x",
                      "&#",     "<!DOCTYPE", "<title>",  "<plaintext>", "<style>", "--!>",
                      "&notin", "SYSTEM",    "PUBLIC",   "\xe2\x82"};
    options.nesting = {{"<b>", "</b>"}, {"<!--", "-->"}, {"<script>", "</script>"}};
    std::vector<std::string> inputs;
    for (const auto& s : test_support::fuzz::inputs(corpus, options)) {
        // Both sides must receive the same valid UTF-8: dump() throws on malformed bytes.
        inputs.push_back(lossy_utf8(s));
    }
    const auto expected = oracle_tokens(inputs);
    // Has to stop the test here, since the loop below indexes expected by input number.
    ASSERT_EQ(expected.size(), inputs.size()) << "html5lib harness failed (python3-html5lib)";
    int failures = 0;
    for (std::size_t i = 0; i < inputs.size() && failures < 5; ++i) {
        const json ours = tokens_of(inputs[i]);
        if (ours != expected[i]) {
            ++failures;
            ADD_FAILURE() << "input " << i << ": " << json(inputs[i]).dump()
                          << "\n ours:     " << ours.dump()
                          << "\n html5lib: " << expected[i].dump();
        }
    }
}

TEST(Tokenizer, TextStatesAndReferences) {
    // `&notit;` falls back to the longest known name, `not`, leaving "it;". `&copy=` stays as
    // written in an attribute, because "=" follows, but is decoded in text. Malformed UTF-8 is
    // replaced per byte: \xff gives one U+FFFD and the cut-off \xe2\x82 two. The unfinished `<p
    // x='1'` yields no token. The byte-order mark is a separate literal because the "a" after it
    // would be read as another hex digit.
    const struct {
        std::string_view html;
        std::string_view tokens;
    } cases[] = {
        {"<plaintext><b>x</b></plaintext>",
         R"([["start","plaintext",[],false],["text","<b>x</b></plaintext>"]])"},
        {"<title>&amp;<b></title>",
         R"([["start","title",[],false],["text","&<b>"],["end","title"]])"},
        {"&notit;", R"([["text","¬it;"]])"},
        {"&#x110000;&#0;&#xD800;", R"([["text","���"]])"},
        {"<a href='?x=1&copy=2&not;'>&copy=",
         R"([["start","a",[["href","?x=1&copy=2¬"]],false],["text","©="]])"},
        {"<script>a</scriptx></script>",
         R"([["start","script",[],false],["text","a</scriptx>"],["end","script"]])"},
        {"\xEF\xBB\xBF"
         "a\r\nb\rc",
         R"([["text","a\nb\nc"]])"},
        {"a\xff\xe2\x82z", R"([["text","a���z"]])"},
        {"<p a=1 a=2 B=3>", R"([["start","p",[["a","1"],["b","3"]],false]])"},
        {"<br/><p x='1'", R"([["start","br",[],true]])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokens_of(c.html), json::parse(c.tokens)) << c.html;
    }
}

TEST(Tokenizer, CdataOnlyInForeignContent) {
    class Foreign : public JsonSink {
        bool in_foreign_content() const override { return true; }
    } sink;
    // Of the three closing brackets the first is content and the other two end the section;
    // `&amp;` stays undecoded.
    html_tokens::tokenize("<![CDATA[<b>&amp;]]]>", sink);
    EXPECT_EQ(sink.tokens, json::parse(R"([["text","<b>&amp;]"]])"));
    // Outside foreign content the bogus comment runs to the first ">", so it keeps the "]]".
    EXPECT_EQ(tokens_of("<![CDATA[x]]>"), json::parse(R"([["comment","[CDATA[x]]"]])"));
}

TEST(Tokenizer, NamedReferenceTable) {
    EXPECT_EQ(html_tokens::detail::named_reference_count, 2231u);
    // The returned name is the part that matched, with its semicolon if it has one: "notin;" here,
    // but "not" for "notit;". An empty name means no match.
    EXPECT_EQ(html_tokens::match_named_reference("notin;x").name, "notin;");
    EXPECT_EQ(html_tokens::match_named_reference("notit;").name, "not");
    EXPECT_EQ(html_tokens::match_named_reference("CounterClockwiseContourIntegral;").value,
              "\u2233");
    EXPECT_TRUE(html_tokens::match_named_reference("zzz;").name.empty());
}

} // namespace
