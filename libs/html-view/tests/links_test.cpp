#include "gui_app.hpp"

#include <gtest/gtest.h>
#include <html_view/links.hpp>
#include <html_view/sanitize.hpp>
#include <html_view/view/render.hpp>
#include <string>

namespace {

using html_view::links::LinkTarget;
using html_view::links::LinkWarning;
using html_view::sanitize::ImageSource;
using LK = LinkTarget::Kind;
using IK = ImageSource::Kind;

TEST(Links, ClassifyLink) {
    const struct {
        std::string_view href;
        LinkTarget expected;
    } cases[] = {
        {"http://Example.COM/a b", {LK::Web, "http://example.com/a%20b"}}, // http stays http
        {"  https://example.com\t/x\n", {LK::Web, "https://example.com/x"}},
        {"https://user:pw@example.com:443/", {LK::Web, "https://user:pw@example.com/"}},
        {"http://0x7f.1/", {LK::Web, "http://127.0.0.1/"}},
        {"https://bücher.de/", {LK::Web, "https://xn--bcher-kva.de/"}},
        {"javascript:alert(1)", {}},
        {"java\tscript:alert(1)", {}},
        {"   javascript:alert(1)", {}},
        {"\x01javascript:alert(1)", {}},
        {"JAVASCRIPT:alert(1)", {}},
        {"vbscript:x", {}},
        {"data:text/html,<script>", {}},
        {"file:///etc/passwd", {}},
        {"ftp://example.com/", {}},
        {"mailto:someone@example.com?subject=Hi%20there",
         {LK::Mailto, "someone@example.com?subject=Hi%20there"}},
        {"MAILTO:a@b", {LK::Mailto, "a@b"}},
        {"mailto:nobody", {}},
        {"mailto:?to=a@b", {}}, // the "@" must be in the address part
        {"https://exa mple.com/", {}},
        {"https://\xe2\x80\x8d.com/",
         {}}, // IDNA refuses a lone joiner: refused, never passed on raw
        {"/relative/path", {}},
        {"#anchor", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_view::links::classify_link(c.href), c.expected) << c.href;
    }
}

TEST(Links, ClassifyImageSource) {
    const struct {
        std::string_view source;
        ImageSource expected;
    } cases[] = {
        {"http://user:pw@img.example.com:80/a.png", {IK::Remote, "https://img.example.com/a.png"}},
        {"http://img.example.com:443/a.png", {IK::Remote, "https://img.example.com/a.png"}},
        {"http://img.example.com/a.png", {IK::Remote, "https://img.example.com/a.png"}},
        {" https://img.example.com/t.gif?u=1 ", {IK::Remote, "https://img.example.com/t.gif?u=1"}},
        {"cid:part1.ABC@example.com", {IK::Inline, "cid:part1.ABC@example.com"}},
        {"CID:x y", {IK::Inline, "cid:x y"}},
        {"cid:", {}},
        {"data:image/png;base64,iVBO\nRw0=", {IK::Data, "data:image/png;base64,iVBORw0="}},
        {"DATA:IMAGE/JPEG;base64,/9j/", {IK::Data, "DATA:IMAGE/JPEG;base64,/9j/"}},
        {"data:image/jpg;base64,AA", {IK::Data, "data:image/jpg;base64,AA"}},
        {"data:image/gif;base64,R0lG", {IK::Data, "data:image/gif;base64,R0lG"}},
        {"data:image/webp;base64,UklG", {IK::Data, "data:image/webp;base64,UklG"}},
        {"data:image/bmp;base64,Qk0=", {IK::Data, "data:image/bmp;base64,Qk0="}},
        {"data:image/svg+xml;base64,PHN2Zz4=", {}},
        {"data:image/pngx;base64,AA", {}},
        {"data:image/png,rawbytes", {}},
        {"data:text/html;base64,PHNjcmlwdD4=", {}},
        {"javascript:alert(1)", {}},
        {"ftp://example.com/a.png", {}},
        {"//example.com/a.png", {}},
        {"http://", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_view::sanitize::classify_image_source(c.source), c.expected) << c.source;
    }
}

TEST(Links, TargetText) {
    EXPECT_EQ(html_view::links::link_target_text("HTTPS://Example.com"), "https://example.com/");
    EXPECT_EQ(html_view::links::link_target_text("mailto:a@b?subject=x"), "mailto:a@b?subject=x");
    EXPECT_EQ(html_view::links::link_target_text("  javascript:alert(1)  "), "javascript:alert(1)");
    // Refused targets are cut to 200 characters, not bytes.
    std::string long_target = "javascript:";
    for (int i = 0; i < 300; ++i) {
        long_target += "ü";
    }
    const auto shown = html_view::links::link_target_text(long_target);
    EXPECT_EQ(shown, "javascript:" + long_target.substr(11, 189 * 2));
}

TEST(Links, Warnings) {
    const struct {
        std::string_view text, href;
        std::optional<LinkWarning> expected;
    } cases[] = {
        {"www.bank.com", "https://evil.example/login", LinkWarning{"bank.com", "evil.example"}},
        {"https://www.bank.com/login", "http://bank.com.evil.net/",
         LinkWarning{"bank.com", "evil.net"}},
        {"HTTP://BANK.COM", "https://evil.example/", LinkWarning{"bank.com", "evil.example"}},
        {"bank.com", "https://192.168.1.20/", LinkWarning{"bank.com", "192.168.1.20"}},
        {"bank.com", "http://0x7f.1/", LinkWarning{"bank.com", "127.0.0.1"}},
        {"bank.com", "http://[::1]/", LinkWarning{"bank.com", "[::1]"}},
        {"shop.example.co.uk", "https://other.co.uk/", LinkWarning{"example.co.uk", "other.co.uk"}},
        {"bücher.de", "https://buecher.de/", LinkWarning{"xn--bcher-kva.de", "buecher.de"}},
        {"  login.bank.com/path?x  ", "https://evil.example/",
         LinkWarning{"bank.com", "evil.example"}},
        // Isolates paint nothing either (not laid out: Qt keeps the fallback fonts it finds).
        {"\u2066bank.com\u2069", "https://evil.example/", LinkWarning{"bank.com", "evil.example"}},
        // No warning:
        {"www.bank.com", "https://bank.com/", std::nullopt},         // one more leading label
        {"mail.bank.com", "https://online.bank.com/", std::nullopt}, // sibling subdomains
        {"shop.example.co.uk", "https://www.example.co.uk/", std::nullopt},
        {"Click here", "https://evil.example/", std::nullopt}, // two words
        {"bank.com now", "https://evil.example/", std::nullopt},
        {"bank.com\u00a0now", "https://evil.example/", std::nullopt}, // Unicode white space
        {"support@bank.com", "https://evil.example/", std::nullopt},
        {"bankcom", "https://evil.example/", std::nullopt},   // no dot
        {"version.2", "https://evil.example/", std::nullopt}, // last label with a digit
        {"file.t1", "https://evil.example/", std::nullopt},
        {"bank.com", "mailto:a@evil.example", std::nullopt}, // mailto never warns
        {"bank.com", "javascript:alert(1)", std::nullopt},
        {"", "https://evil.example/", std::nullopt},
        {"BANK.COM", "https://www.bank.com./", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_view::links::link_warning(c.text, c.href), c.expected)
            << c.text << " -> " << c.href;
    }
}

// The text of the body's one link as the page paints it, after sanitising and layout.
std::string painted_link_text(const std::string& inner,
                              html_view::view::LayoutParams params = {600, 1}) {
    html_view_test::ensure_app();
    html_view::view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(
        "<body><p><a href=\"https://evil.example/login\">" + inner + "</a></p></body>");
    request.params = params;
    html_view::view::LayoutReady ready;
    const auto layout = html_view::view::Layout::create(request, ready);
    if (!layout || !ready.extraction || ready.extraction->links.size() != 1)
        return "(no link)";
    return ready.extraction->links.front().text;
}

// The colour under the mail is the view's own when painting keeps the mail's colours, and the
// white page the mail was written for when it adapts them.
TEST(Links, TextIsJudgedAgainstTheBackgroundItIsPaintedOn) {
    const std::string white_words = "<span style=\"color:#fff\">bank.example</span>";
    html_view::view::LayoutParams dark_view{600, 1};
    dark_view.background = {0, 0, 0};
    EXPECT_EQ(painted_link_text(white_words, dark_view), "bank.example");
    EXPECT_EQ(painted_link_text(white_words), "");
    html_view::view::LayoutParams adapted = dark_view;
    adapted.adapt_colours = true;
    EXPECT_EQ(painted_link_text(white_words, adapted), "");
    EXPECT_EQ(painted_link_text("bank.example", adapted), "bank.example");
}

TEST(Links, WarningsReadWhatIsPaintedNotWhatIsHidden) {
    const LinkWarning bank{"bank.example", "evil.example"};
    const struct {
        const char* what;
        std::string inner; // the link's content in the body
        std::optional<LinkWarning> expected;
    } cases[] = {
        {"plain host", "bank.example", bank},
        {"plain URL", "https://www.bank.example/login", bank},
        {"soft hyphen", "bank.ex\u00adample", bank},
        {"zero-width space", "bank\u200b.example", bank},
        {"zero-width non-joiner", "bank.\u200cexample", bank},
        {"zero-width joiner", "ba\u200dnk.example", bank},
        {"word joiner", "bank.example\u2060", bank},
        {"byte order mark", "\ufeffbank.example", bank},
        {"direction override", "bank.\u202dexample\u202c", bank},
        {"direction embedding", "\u202abank.example\u202c", bank},
        {"right-to-left mark", "bank.example\u200f", bank},
        {"hidden @", "bank.example<span style=\"display:none\">@</span>", bank},
        {"hidden space", "bank.example<span style=\"font-size:1px\"> x</span>", bank},
        {"text hidden by display", "bank.<span style=\"display:none\">see you</span>example", bank},
        {"text hidden by visibility",
         "bank.<span style=\"visibility:hidden\">not shown</span>example", bank},
        {"text in a tiny font", "bank.<span style=\"font-size:2px\">tiny text</span>example", bank},
        {"transparent text", "bank.<span style=\"color:transparent\">a@b</span>example", bank},
        {"text faded out", "bank.<span style=\"opacity:0\">a b</span>example", bank},
        {"text clipped away",
         "bank.<span style=\"display:inline-block;width:0;height:0;overflow:hidden\">a b</span>"
         "example",
         bank},
        {"text placed off the page",
         "bank.<span style=\"position:absolute;left:-5000px\">a b</span>example", bank},
        {"text coloured like the page", "bank.example<span style=\"color:#fff\"> x</span>", bank},
        {"text nearly the page's colour", "bank.example<span style=\"color:#fcfdfc\"> x</span>",
         bank},
        {"text coloured like its box",
         "bank.example<span style=\"background-color:#036;color:#003366\"> x</span>", bank},
        {"text coloured like a box around it",
         "<span style=\"background-color:#036\">bank.example<b style=\"color:#013467\"> x</b>"
         "</span>",
         bank},
        {"text faded into a half-transparent box",
         "<span style=\"background-color:rgba(0,0,0,0.5)\">bank.example<span "
         "style=\"color:#808080\"> x</span></span>",
         bank},
        {"user information", "https://bank.example@evil.example/", bank},
        {"user information with a password", "https://bank.example:x@evil.example/", bank},
        // No warning:
        {"the target's own site", "www.evil.example", std::nullopt},
        {"two words", "Click here", std::nullopt},
        {"an address", "support@bank.example", std::nullopt},
        {"hidden text beside words", "Click<span style=\"display:none\">bank.example</span> here",
         std::nullopt},
        {"only invisible characters", "\u200b\u00ad", std::nullopt},
        // Painted words after the host, which a wrongly hidden word would leave alone:
        {"coloured words", "bank.example<span style=\"color:#c00\"> now</span>", std::nullopt},
        {"pale words", "bank.example<span style=\"color:#e0e0e0\"> now</span>", std::nullopt},
        {"light words on a dark box",
         "bank.example<span style=\"background-color:#036;color:#fff\"> now</span>", std::nullopt},
        {"light words in a dark table cell",
         "bank.example <table style=\"display:inline-table\"><tr><td bgcolor=\"#222222\"><font "
         "color=\"#ffffff\">now</font></td></tr></table>",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = painted_link_text(c.inner);
        EXPECT_EQ(html_view::links::link_warning(text, "https://evil.example/login"), c.expected)
            << "painted text: " << text;
    }
}

TEST(Links, SiteOfHost) {
    const struct {
        std::string_view host, site;
    } cases[] = {
        {"example.com", "example.com"},
        {"a.b.example.com", "example.com"},
        {"Mail.Example.COM.", "example.com"},
        {"www.example.co.uk", "example.co.uk"},
        {"example.co.uk", "example.co.uk"},
        {"a.example.com.au", "example.com.au"},
        {"a.example.ac.jp", "example.ac.jp"},
        {"a.example.de", "example.de"},
        {"a.example.uk", "example.uk"}, // the generic label must precede a two-letter one
        {"a.example.co.local", "co.local"},
        {"localhost", "localhost"},
        {"10.0.0.1", "10.0.0.1"},
        {"0x7f.1", "0x7f.1"},
        {"[2001:db8::1]", "[2001:db8::1]"},
        {"2001:db8::1", "2001:db8::1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_view::links::site_of_host(c.host), c.site) << c.host;
    }
}

} // namespace
