/*
 * Pins down how the DAV scanner reads multistatus XML, from single texts up to whole answers. The
 * first tests feed short strings to text_of, find_elements, local_name, attribute and escape,
 * including malformed markup, which is read leniently rather than refused. The next one builds a
 * full answer by hand and checks how propstats merge into one resource per response. The last
 * reads fixture files with both the scanner and pugixml and compares the results response by
 * response, so it needs OSTREL_TEST_DATA to name the test data directory.
 */
#include "ostrel_caldav_tasks/dav.hpp"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>

namespace {

using namespace ostrel_caldav_tasks::dav;
using testing::ElementsAre;

// Read in binary so that CR LF line ends survive. A file that can't be opened gives an empty
// string, which the caller has to check.
std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(OSTREL_TEST_DATA) / "dav" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DavText, ReadsTextByLocalName) {
    struct Case {
        const char* xml;
        const char* name;
        std::optional<std::string> expected;
    };
    // Prefixes up to the last colon are ignored, and blank content counts as no text. Only valid
    // references are decoded: a surrogate, a number above 10FFFF, an upper-case X and an unknown
    // entity name stay as written, and so does an entity declared in a DOCTYPE. A start tag ends
    // at the first ">", even inside quotes, and an element ends at the first end tag of its name,
    // so a nested one of the same name is cut short. Comments and CDATA hide the tags in them, and
    // unclosed text runs to the end.
    const Case cases[] = {
        {"<D:getetag>&quot;abc&quot;</D:getetag>", "getetag", "\"abc\""},
        {"<x:getetag>e</x:getetag>", "getetag", "e"},
        {"<getetag xmlns=\"DAV:\">e</getetag>", "getetag", "e"},
        {"<a:b:getetag>e</a:b:getetag>", "getetag", "e"},
        {"<displayname/>", "displayname", std::nullopt},
        {"<displayname></displayname>", "displayname", std::nullopt},
        {"<displayname>  \n </displayname>", "displayname", std::nullopt},
        {"<d> &#x41;&#65;&#x+41;&#+65; </d>", "d", "AAAA"},
        {"<d>&#X41;&nbsp;&#xD800;&#x110000;&#99999999999;& x</d>", "d",
         "&#X41;&nbsp;&#xD800;&#x110000;&#99999999999;& x"},
        {"<d>a &amp b; c</d>", "d", "a &amp b; c"},
        {"<d>&lt;&gt;&amp;&apos;&#xe4;</d>", "d", "<>&'\xc3\xa4"},
        {"<d><![CDATA[a &amp; <b>]]></d>", "d", "a &amp; <b>"},
        {"<d> <![CDATA[open", "d", "open"},
        {"<d><![CDATA[]]></d>", "d", std::nullopt},
        {"<d><![CDATA[x]]></d>", "d", "x"},
        {"<d>never closed", "d", "never closed"},
        {"<a><a>x</a></a>", "a", "<a>x"},
        {"<!-- <d>no</d> --><d>yes</d>", "d", "yes"},
        {"<![CDATA[<d>hidden</d>]]><d>seen</d>", "d", "seen"},
        {"<d", "d", std::nullopt},
        {"<dd>1</dd><d>2</d>", "d", "2"},
        {"<d attr=\">\">v</d>", "d", "\">v"},
        {"<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d>&e;</d>", "d", "&e;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(c.xml, c.name), c.expected) << c.xml;
}

TEST(DavElements, FindsEachElementOnceAndSelfClosingOnesEmpty) {
    // The third element opens without a prefix and closes with one; only the local names have to
    // match.
    const auto found = find_elements("<r><a x='1'/><b:a>t</b:a><a>u</x:a></r>", "a");
    ASSERT_EQ(found.size(), 3u);
    // The tag keeps its attributes and the closing slash, which is why local_name and attribute
    // are tested below on strings ending in "/".
    EXPECT_EQ(found[0].tag, "a x='1'/");
    EXPECT_EQ(found[0].inner, "");
    EXPECT_EQ(found[1].inner, "t");
    EXPECT_EQ(found[2].inner, "u");
    // The slash of an end tag is dropped along with the prefix.
    EXPECT_EQ(local_name("/D:href"), "href");
    EXPECT_EQ(local_name("C:comp name=\"VTODO\"/"), "comp");
    // An ideographic space ends a name just as an ASCII space does.
    EXPECT_EQ(local_name("x\u3000y"), "x");
    EXPECT_EQ(attribute("C:comp name='vtodo'/", "name"), "vtodo");
    EXPECT_EQ(attribute("C:comp xname=\"a\" name=\"b\"", "name"), "a");
    // The equals sign has to follow the name directly and the value has to be quoted and closed;
    // otherwise there is no value.
    EXPECT_EQ(attribute("C:comp name = \"a\"", "name"), std::nullopt);
    EXPECT_EQ(attribute("C:comp name=", "name"), std::nullopt);
    EXPECT_EQ(attribute("C:comp name=\"a", "name"), std::nullopt);
    // The single quote is left as it is.
    EXPECT_EQ(escape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
}

TEST(DavResponses, PropstatsWithAStatusOtherThan200AreIgnored) {
    // Four propstats in the first response: one without a status, one with 200, one with 404 and a
    // last one with 200 that carries the calendar properties. The second response has no href at
    // all.
    const std::string body =
        "<multistatus><response><href>/x/</href>"
        "<propstat><prop><displayname>Eins</displayname><getctag>1</getctag></prop></propstat>"
        "<propstat><prop><displayname>Zwei</displayname><getetag>e</getetag></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat>"
        "<propstat><prop><displayname>Drei</displayname></prop>"
        "<status>HTTP/1.1 404 Not Found</status></propstat>"
        "<propstat><prop><resourcetype><C:calendar/></resourcetype>"
        "<C:supported-calendar-component-set><C:comp name='vtodo'/><C:comp/>"
        "<C:comp name=\"VEVENT\"/></C:supported-calendar-component-set>"
        "<current-user-privilege-set><privilege><write-properties/></privilege>"
        "</current-user-privilege-set>"
        "<current-user-principal><href>/p/</href></current-user-principal>"
        "<C:calendar-home-set><href>/h/</href></C:calendar-home-set></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat></response>"
        "<response><propstat><prop><current-user-privilege-set><privilege><read/></privilege>"
        "<privilege><write-content/></privilege></current-user-privilege-set>"
        "<resourcetype><collection/></resourcetype></prop></propstat></response>"
        "</multistatus>";
    const auto resources = parse_multistatus(body);
    ASSERT_EQ(resources.size(), 2u);
    DavResource first;
    first.href = "/x/";
    // Accepted propstats are merged in order: "Zwei" replaces "Eins", "Drei" is dropped with its
    // 404, and the ctag from the propstat without a status remains.
    first.display_name = "Zwei";
    first.ctag = "1";
    first.etag = "e";
    first.is_calendar = true;
    // Component names are turned to upper case, and the comp without a name is skipped.
    first.components = {"VTODO", "VEVENT"};
    // The write-properties privilege alone doesn't make a list writable, while write-content in
    // the second response does.
    first.writable = false;
    first.principal = "/p/";
    first.home_set = "/h/";
    // Compares whole resources, so fields not set above, such as calendar_data, must have kept
    // their defaults.
    EXPECT_EQ(resources[0], first);
    // A response without an href still yields a resource, which keeps the count equal to the
    // number of responses.
    EXPECT_EQ(resources[1].href, "");
    EXPECT_EQ(resources[1].writable, true);
    EXPECT_FALSE(resources[1].is_calendar);
    EXPECT_TRUE(parse_multistatus("<multistatus></multistatus>").empty());
    EXPECT_TRUE(is_multistatus("<D:multistatus/>"));
    EXPECT_FALSE(is_multistatus("<html><body>Login</body></html>"));
}

// pugixml reads the same hrefs, tags, names and calendar data as our scanner.
TEST(DavResponses, AgreeWithAnXmlParser) {
    for (const char* name : {"rfc4791-7.8.xml", "rfc4791-7.9.xml", "rfc6578-3.8.xml", "rfc5397.xml",
                             "radicale-lists.xml", "radicale-query.xml", "radicale-home-set.xml"}) {
        const std::string body = fixture(name);
        // Stops here on an unreadable fixture, before two empty results could agree with each
        // other.
        ASSERT_FALSE(body.empty()) << name;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(body.c_str())) << name;
        const auto local = [](const pugi::xml_node& n) {
            const std::string_view full = n.name();
            const auto colon = full.rfind(':');
            return colon == std::string_view::npos ? full : full.substr(colon + 1);
        };
        const auto trimmed = [](std::string s) {
            const auto b = s.find_first_not_of(" \t\r\n");
            const auto e = s.find_last_not_of(" \t\r\n");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        // The first element of a local name below `n`, depth first.
        std::function<pugi::xml_node(pugi::xml_node, std::string_view)> first =
            [&](pugi::xml_node n, std::string_view want) -> pugi::xml_node {
            for (pugi::xml_node c : n.children()) {
                // A child is tested before its own children, so the match found is the first in
                // document order.
                if (local(c) == want)
                    return c;
                if (auto f = first(c, want))
                    return f;
            }
            return {};
        };
        std::vector<pugi::xml_node> responses;
        // Doesn't descend into a response once found, so one nested in another would not be
        // counted.
        std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node n) {
            for (pugi::xml_node c : n.children()) {
                if (local(c) == "response")
                    responses.push_back(c);
                else
                    collect(c);
            }
        };
        collect(doc);
        const auto ours = parse_multistatus(body);
        // Has to be fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(ours.size(), responses.size()) << name;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const pugi::xml_node r = responses[i];
            // pugixml gives an empty string for a missing node, so a response without an href
            // compares as "".
            EXPECT_EQ(ours[i].href, trimmed(first(r, "href").text().get())) << name;
            // Mirrors the merging of the scanner: a later accepted propstat overwrites an earlier
            // one, and blank text leaves the value unset.
            std::optional<std::string> etag, data, display;
            for (pugi::xml_node ps : r.children()) {
                if (local(ps) != "propstat")
                    continue;
                const std::string status = first(ps, "status").text().get();
                // A propstat without a status is accepted. The space before 200 ties the match to
                // the start of the code in "HTTP/1.1 200 OK".
                if (!status.empty() && status.find(" 200") == std::string::npos)
                    continue;
                if (auto e = trimmed(first(ps, "getetag").text().get()); !e.empty())
                    etag = e;
                if (auto d = trimmed(first(ps, "calendar-data").text().get()); !d.empty())
                    data = d;
                if (auto d = trimmed(first(ps, "displayname").text().get()); !d.empty())
                    display = d;
            }
            EXPECT_EQ(ours[i].etag, etag) << name << " " << i;
            // An XML parser turns CR LF into LF; the scanner keeps the iCalendar line ends.
            auto lf = ours[i].calendar_data;
            // Erases only the CR of each pair, so "a\r\nb" becomes "a\nb"; a missing value stays
            // missing and must be missing in pugixml's reading too.
            if (lf)
                for (std::size_t at; (at = lf->find("\r\n")) != std::string::npos;)
                    lf->erase(at, 1);
            EXPECT_EQ(lf, data) << name << " " << i;
            EXPECT_EQ(ours[i].display_name, display) << name << " " << i;
        }
    }
}

} // namespace
