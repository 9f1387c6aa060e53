#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostrel_core/text.hpp>
#include <string>
#include <test_support/fuzz.hpp>
#include <unistd.h>
#include <vector>
#include <web_url/percent.hpp>
#include <web_url/url.hpp>

namespace {

using nlohmann::json;

// URLs that deceptive links and our link rules depend on.
const std::vector<std::string> table = {
    "http://example.com",
    "HTTP://EXAMPLE.COM/A/B",
    "https://example.com:443/",
    "https://example.com:8443/x",
    "http://example.com:80",
    "http://example.com:0080/",
    "http://example.com:65536/",
    "http://example.com:8a/",
    "http:\\\\example.com\\a\\b",
    "https:/\\example.com/",
    "http:example.com/path",
    "https:///example.com/",
    "ht\ttp://exa\nmple.com/pa\rth",
    "  \x01https://example.com/  ",
    "http://0x7f.1/",
    "http://0177.0.0.1/",
    "http://2130706433/",
    "http://127.1/",
    "http://127.0.0.1./",
    "http://1.2.3.4.5/",
    "http://256.1.1.1/",
    "http://0x100000000/",
    "http://1.2.3.09/",
    "http://foo.0x/",
    "http://[::ffff:1.2.3.4]/",
    "http://[2001:db8::1]:8080/",
    "http://[2001:DB8:0:0:0:0:0:1]/",
    "http://[::]/",
    "http://[1:0:0:2:0:0:0:3]/",
    "http://[1::2::3]/",
    "http://[::1.2.3]/",
    "http://[::1/",
    "https://bücher.de",
    "https://BÜCHER.de/",
    "https://xn--bcher-kva.de/",
    "https://xn--a.de/",
    "https://ex%41mple.com/",
    "https://exa%20mple.com/",
    "https://faß.de/",
    "https://a..b/",
    "https://-leading.de/",
    "https://exa mple.com/",
    "https://ex<ample.com/",
    "https://%ef%bc%85/",
    "https://\xe2\x80\x8d.de/",
    "https://user:pass@example.com/",
    "https://user@example.com/",
    "https://:pass@example.com/",
    "https://us er:p@ss:w@rd@example.com/",
    "https://@example.com/",
    "https://user@/",
    "http://a@b@c/",
    "javascript:alert(1)",
    "JavaScript:alert(document.cookie)",
    "java\tscript:alert(1)",
    "javascript:alert(1) ?x#y",
    "cid:part1.ABC@example.com",
    "CID:image001.png@01D9",
    "mailto:someone@example.com?subject=Hello%20there&body=a b",
    "mailto:a@b",
    "mailto:",
    "data:image/png;base64,iVBORw0KGgo=",
    "data:text/html,<script>alert(1)</script>",
    "foo://host:99/p?q#f",
    "foo://ho st/",
    "foo:/a/../b",
    "foo://",
    "https://example.com/a/./b/../c/%2e%2E/d",
    "https://example.com/a b<c>\"d`{}|é",
    "https://example.com/?q=a b'c\"<>#frag ment`",
    "https://example.com#",
    "https://example.com?",
    "file:///C:/Windows/",
    "file://localhost/etc/passwd",
    "file:c|/x",
    "1http://example.com",
    "example.com",
    "//example.com",
    "",
    "http://",
    "http://:80/",
    "http://ex\xff"
    "ample.com/",
    "https://\xef\xbc\xa1.com/",
    "http://example.com\\@evil.com/",
    "http://evil.com#@example.com/",
    "http://example.com%2F@evil.com/",
};

json ours(std::string_view input) {
    auto url = web_url::parse(input);
    if (!url) {
        return nullptr;
    }
    return json{
        {"href", url->href()},          {"protocol", url->scheme + ":"},
        {"host", url->host_and_port()}, {"hostname", url->host ? url->host->serialize() : ""},
        {"username", url->username},    {"password", url->password}};
}

std::vector<json> node_results(const std::vector<std::string>& inputs) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto in_path = dir / ("web-url-in-" + std::to_string(::getpid()));
    const auto out_path = dir / ("web-url-out-" + std::to_string(::getpid()));
    {
        std::ofstream in(in_path);
        for (const auto& s : inputs) {
            in << json(s).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
        }
    }
    const std::string command = "node " + std::string(OSTREL_TEST_DATA) + "/../node_url.js < " +
                                in_path.string() + " > " + out_path.string();
    std::vector<json> out;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(out_path);
        for (std::string line; std::getline(in, line);) {
            out.push_back(json::parse(line));
        }
    }
    std::filesystem::remove(in_path);
    std::filesystem::remove(out_path);
    return out;
}

void expect_agreement(const std::vector<std::string>& inputs) {
    const auto expected = node_results(inputs);
    ASSERT_EQ(expected.size(), inputs.size()) << "the node URL harness failed (nodejs)";
    int failures = 0;
    for (std::size_t i = 0; i < inputs.size() && failures < 8; ++i) {
        const json got = ours(inputs[i]);
        if (got != expected[i]) {
            ++failures;
            ADD_FAILURE() << json(inputs[i]).dump(-1, ' ', false, json::error_handler_t::replace)
                          << "\n ours: " << got.dump() << "\n node: " << expected[i].dump();
        }
    }
}

TEST(Url, AgreesWithNodeOnTable) {
    ASSERT_GE(table.size(), 40u);
    expect_agreement(table);
}

// node keeps a "." segment after a segment like ".x:" ("foo:/a/.x:/./b"), which the standard
// removes; such mutations are left out. (ICU also refuses "xn--" labels that are not valid
// Punycode, such as "xn--bcher-", which node lets through; the committed seed meets none.)
bool node_dot_segment_quirk(std::string_view s) {
    for (auto at = s.find("/."); at != std::string_view::npos; at = s.find("/.", at + 1)) {
        if (at + 2 < s.size() && s[at + 2] != '.' && s[at + 2] != '/') {
            // A later "." or ".." segment, ended by "/", "?", "#" or the end.
            for (auto dot = s.find("/.", at + 2); dot != std::string_view::npos;
                 dot = s.find("/.", dot + 1)) {
                std::size_t end = dot + 2;
                if (end < s.size() && s[end] == '.') {
                    ++end;
                }
                if (end == s.size() || s[end] == '/' || s[end] == '?' || s[end] == '#') {
                    return true;
                }
            }
        }
    }
    return false;
}

// Mutations keep to valid UTF-8 (node reads the text as a string, our parser as UTF-8).
TEST(Url, AgreesWithNodeOnMutations) {
    test_support::fuzz::Options options;
    options.seed = 20261219;
    options.inputs = 4000;
    options.max_size = 512;
    options.tokens = {"/",   "\\",   ":",  "@",     "[",       "]",       ".",           "%",
                      "%2e", "?",    "#",  " ",     "\t",      "0x",      "0",           "9",
                      "ü",   "xn--", "..", "::",    "%41",     "%00",     "|",           "^",
                      "'",   "\"",   "<",  "file:", "http://", "mailto:", "\xe2\x80\x8d"};
    options.nesting = {{"[", "]"}};
    std::vector<std::string> inputs;
    for (auto& s : test_support::fuzz::inputs(table, options)) {
        if (ostrel_core::text::is_valid_utf8(s) && !node_dot_segment_quirk(s)) {
            inputs.push_back(std::move(s));
        }
    }
    expect_agreement(inputs);
}

TEST(Url, HostKindsAndPieces) {
    auto url = web_url::parse("http://0x7f.1:8080/a?b#c");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host->kind, web_url::HostKind::Ipv4);
    EXPECT_EQ(url->host->ipv4, 0x7F000001u);
    EXPECT_EQ(url->port, 8080);
    EXPECT_EQ(url->path_text(), "/a");
    EXPECT_EQ(url->query, "b");
    EXPECT_EQ(url->fragment, "c");

    url = web_url::parse("mailto:a@b?subject=x");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->has_opaque_path);
    EXPECT_FALSE(url->host);
    EXPECT_EQ(url->path_text(), "a@b");

    EXPECT_EQ(web_url::parse("https://exa mple.com/").error(), web_url::ParseError::InvalidHost);
    EXPECT_EQ(web_url::parse("https://\xe2\x80\x8d.de/").error(), web_url::ParseError::InvalidHost);
    EXPECT_EQ(web_url::parse("example.com").error(), web_url::ParseError::MissingScheme);
    EXPECT_EQ(web_url::parse("http://a:99999/").error(), web_url::ParseError::InvalidPort);
    EXPECT_EQ(web_url::parse("http://user@/").error(), web_url::ParseError::MissingHost);

    // A name that needs IDNA and is far longer than DNS allows is refused.
    std::string long_name;
    for (int i = 0; i < 1000; ++i) {
        long_name += "\xc3\xbc.";
    }
    EXPECT_TRUE(web_url::parse_host(long_name.substr(0, 2000), true));
    EXPECT_EQ(web_url::parse_host(long_name + long_name, true).error(),
              web_url::ParseError::InvalidHost);

    EXPECT_EQ(web_url::parse_host("[::ffff:1.2.3.4]", true)->serialize(), "[::ffff:102:304]");
    EXPECT_EQ(web_url::parse_host("example.com", true)->kind, web_url::HostKind::Domain);
    EXPECT_FALSE(web_url::parse_host("1.2.3.4.5", true));
}

TEST(Url, Setters) {
    auto url = web_url::parse("http://user:secret@example.com:443/x");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->set_scheme("HTTPS"));
    EXPECT_FALSE(url->port); // 443 is now the default port
    EXPECT_TRUE(url->set_username(""));
    EXPECT_TRUE(url->set_password(""));
    EXPECT_EQ(url->href(), "https://example.com/x");

    EXPECT_FALSE(url->set_scheme("mailto")); // special to non-special
    EXPECT_FALSE(url->set_scheme("1http"));
    EXPECT_TRUE(url->set_username("a b@c"));
    EXPECT_EQ(url->href(), "https://a%20b%40c@example.com/x");

    auto mail = web_url::parse("mailto:a@b");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->set_username("x"));
    EXPECT_FALSE(mail->set_scheme("https"));
}

} // namespace
