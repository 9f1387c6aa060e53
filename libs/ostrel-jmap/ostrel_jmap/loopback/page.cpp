// The result page the browser shows after the redirect: one self-contained document whose only
// style sheet and script are allowed by their hashes in the content-security policy.
#include "ostrel_jmap/client/oidc.hpp"
#include "ostrel_jmap/loopback.hpp"
#include "ostrel_jmap/model/base64.hpp"

#include <fmt/format.h>

namespace ostrel_jmap::loopback {

namespace {

constexpr std::string_view kStyle =
    ":root{--velk-bg:#f2f5f7;--velk-surface:#ffffff;--velk-line:#d9e1e7;--velk-line-2:#808a94;"
    "--velk-text:#16232d;--velk-muted:#566775;--velk-accent:#91b508;--velk-on-strong:#16232d;"
    "--velk-ok:#15803d;--velk-ok-weak:#eef5d6;--velk-warn:#9f6107;--velk-warn-weak:#fdf1dc;"
    "--velk-bad:#c62828;--velk-bad-weak:#fdecea;"
    "--velk-shadow:0 1px 2px rgba(16,24,40,.06), 0 2px 8px rgba(16,24,40,.06)}"
    "@media (prefers-color-scheme: dark){:root{color-scheme:dark;--velk-bg:#16232d;"
    "--velk-surface:#1b2731;--velk-line:#2b3a47;--velk-line-2:#6b7f8f;--velk-text:#eef3f6;"
    "--velk-muted:#9fb0bc;--velk-accent:#91b508;--velk-on-strong:#0e1a22;--velk-ok:#4ade80;"
    "--velk-ok-weak:#24330f;--velk-warn:#facc15;--velk-warn-weak:#3a2c14;--velk-bad:#ff8a80;"
    "--velk-bad-weak:#3a1512;--velk-shadow:0 1px 2px rgba(0,0,0,.3)}}"
    "html,body{margin:0;height:100%}"
    "body{background:var(--velk-bg);color:var(--velk-text);"
    "font-family:\"Segoe UI\",system-ui,-apple-system,sans-serif;"
    "-webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale}"
    ".velk-frame{min-height:100vh;display:flex;flex-direction:column;background:var(--velk-bg);"
    "color:var(--velk-text);font-size:14px;line-height:1.5}"
    ".velk-frame *,.velk-frame *::before,.velk-frame *::after{box-sizing:border-box}"
    ".velk-frame-top{flex:none;height:56px;display:flex;align-items:center;gap:12px;"
    "padding:0 16px;background:var(--velk-surface);border-bottom:1px solid var(--velk-line)}"
    ".velk-frame-logo{flex:none;width:30px;height:30px;border-radius:4px;"
    "background:var(--velk-accent);color:var(--velk-on-strong);display:grid;"
    "place-items:center;font-size:14px;font-weight:700}"
    ".velk-frame-brand{font-weight:600;line-height:1.2;white-space:nowrap;overflow:hidden;"
    "text-overflow:ellipsis}"
    ".velk-frame-brand small{display:block;font-weight:400;font-size:11px;"
    "color:var(--velk-muted);min-height:13px}"
    ".velk-frame-main{flex:1;display:flex;justify-content:center;align-items:flex-start;"
    "padding:clamp(24px,12vh,120px) 16px 48px}"
    ".velk-frame-card{width:100%;max-width:440px;padding:32px;background:var(--velk-surface);"
    "border:1px solid var(--velk-line);border-radius:8px;box-shadow:var(--velk-shadow)}"
    ".velk-frame-card h1{margin:0 0 12px;font-size:22px;font-weight:600;line-height:1.3}"
    ".velk-frame-card p{margin:0 0 16px;color:var(--velk-muted)}"
    ".velk-frame-notice{display:block;margin:0 0 16px;padding:8px 12px;border-radius:4px;"
    "border:1px solid var(--velk-warn);background:var(--velk-warn-weak);color:var(--velk-text)}"
    ".velk-frame-notice.is-error{border-color:var(--velk-bad);background:var(--velk-bad-weak)}"
    ".velk-frame-notice.is-ok{border-color:var(--velk-ok);background:var(--velk-ok-weak)}"
    ".velk-frame-links{margin:24px 0 0;font-size:12px;color:var(--velk-muted)}"
    ".velk-frame-foot{flex:none;padding:12px 16px;border-top:1px solid var(--velk-line);"
    "color:var(--velk-muted);font-size:12px;text-align:center}";

constexpr std::string_view kScript = "setTimeout(function(){window.close()},1500);";

// The one-letter mark in the page header.
constexpr std::string_view kLogoMark = "V";

bool usable_language_tag(std::string_view tag) {
    if (tag.empty() || tag.size() > 35)
        return false;
    for (char c : tag) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string hash_source(std::string_view text) {
    return "sha256-" + model::base64_encode(client::sha256(text));
}

ResultPage result_page(const ResultPageTexts& texts, PageKind kind) {
    std::string heading;
    std::string content;
    bool with_script = false;
    switch (kind) {
    case PageKind::Success:
        heading = escape_html(texts.success_heading);
        content = "<p>" + escape_html(texts.success_text) + "</p><div class=\"velk-frame-links\">" +
                  escape_html(texts.close_hint) + "</div>";
        with_script = true;
        break;
    case PageKind::Cancelled:
        heading = escape_html(texts.cancelled_heading);
        content = "<div class=\"velk-frame-notice\" role=\"alert\">" +
                  escape_html(texts.cancelled_text) + "</div>";
        break;
    case PageKind::Failure:
        heading = escape_html(texts.failure_heading);
        content = "<div class=\"velk-frame-notice is-error\" role=\"alert\">" +
                  escape_html(texts.failure_text) + "</div>";
        break;
    }
    const std::string_view language =
        usable_language_tag(texts.language_tag) ? std::string_view(texts.language_tag) : "en";
    const std::string script =
        with_script ? "<script>" + std::string(kScript) + "</script>" : std::string();

    ResultPage page;
    page.html = fmt::format(
        "<!doctype html>\n"
        "<html lang=\"{}\" dir=\"{}\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
        "<meta name=\"robots\" content=\"noindex, nofollow\">"
        "<meta name=\"referrer\" content=\"no-referrer\">"
        "<link rel=\"icon\" href=\"data:,\"><title>{}</title><style>{}</style></head>"
        "<body><div class=\"velk-frame\"><header class=\"velk-frame-top\">"
        "<span class=\"velk-frame-logo\" aria-hidden=\"true\">{}</span>"
        "<span class=\"velk-frame-brand\">{}<small>{}</small></span></header>"
        "<main class=\"velk-frame-main\"><div class=\"velk-frame-card\"><h1>{}</h1>{}</div>"
        "</main><footer class=\"velk-frame-foot\"><span>{}</span></footer></div>{}</body></html>",
        language, texts.right_to_left ? "rtl" : "ltr", escape_html(texts.title), kStyle, kLogoMark,
        escape_html(texts.brand), escape_html(texts.brand_note), heading, content,
        escape_html(texts.footer), script);
    page.content_security_policy = fmt::format(
        "default-src 'none'; style-src '{}'; script-src {}; img-src data:; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'",
        hash_source(kStyle), with_script ? "'" + hash_source(kScript) + "'" : "'none'");
    return page;
}

} // namespace ostrel_jmap::loopback
