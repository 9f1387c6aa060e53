/*
 * Holds the small decisions behind links, pictures and invitations in a message body: which
 * address a mail link names, what a saved picture is called, and which attachment is the
 * invitation. It also collects the translated labels for the HTML view. The functions share no
 * state, and the helpers work on views into the caller's text.
 */
#include "ostrel_mail_ui/body_links.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/texts.hpp>

namespace ostrel_mail_ui::reading {

namespace store = ostrel_core::store;
namespace text = ostrel_core::text;

namespace {

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           text::ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// Judges by the leading bytes, not by the address or a declared type; unknown or empty content
// gives "bin".
std::string_view picture_extension(std::string_view bytes) {
    if (bytes.starts_with("GIF8"))
        return "gif";
    if (bytes.starts_with("\x89PNG"))
        return "png";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return "jpg";
    if (bytes.starts_with("BM"))
        return "bmp";
    // A WebP file has RIFF in bytes 0 to 3, a length in 4 to 7 and WEBP in 8 to 11. The size test
    // comes first so that substr stays in range.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return "webp";
    return "bin";
}

// The stem an https address suggests; empty when it suggests none.
std::string_view url_stem(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (!url.starts_with(scheme))
        return {};
    std::string_view rest = url.substr(scheme.size());
    // The query goes first, so that a slash or dot inside it cannot count:
    // "host/p/cat.photo.jpg?w=1.5" leaves "cat.photo.jpg" as the last segment and "cat.photo" as
    // the stem.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t path = rest.find('/');
    if (path == std::string_view::npos)
        return {};
    // A path ending in a slash gives an empty segment, and image_file_name then uses the default
    // name.
    std::string_view segment = rest.substr(rest.rfind('/') + 1);
    if (const std::size_t dot = segment.rfind('.'); dot != std::string_view::npos)
        segment = segment.substr(0, dot);
    return segment;
}

} // namespace

std::optional<std::string> mail_link_address(std::string_view target) {
    // Keeps the first recipient only: "a@b,c@d?subject=x" becomes "a@b,c@d" and then "a@b".
    // Without a separator, find returns npos and the text stays whole.
    target = target.substr(0, target.find('?'));
    target = target.substr(0, target.find(','));
    target = text::trim(target);
    if (target.find('@') == std::string_view::npos || text::contains_white_space(target))
        return std::nullopt;
    return std::string(target);
}

std::string image_file_name(std::string_view url, std::string_view bytes) {
    const std::string_view stem = url_stem(url);
    std::string name =
        stem.empty() ? ostrel_i18n::tr("mail-reading-image-default-name") : std::string(stem);
    name += '.';
    name += picture_extension(bytes);
    return name;
}

std::optional<store::Attachment>
find_invitation(const std::vector<store::Attachment>& attachments) {
    // The first match in list order wins. The prefix test lets parameters follow the type, as in
    // "text/calendar; method=REQUEST", and the name catches calendar files sent under a general
    // type.
    for (const store::Attachment& a : attachments)
        if (starts_with_ascii_ci(a.mime_type, "text/calendar") ||
            text::ascii_iequals(a.mime_type, "application/ics") ||
            ends_with_ascii_ci(a.name, ".ics"))
            return a;
    return std::nullopt;
}

bool address_in_list(const std::vector<std::string>& list, std::string_view address) {
    return std::ranges::any_of(
        list, [&](const std::string& entry) { return same_address(entry, address); });
}

html_view::view::HtmlViewLabels html_view_labels() {
    using ostrel_i18n::tr;
    html_view::view::HtmlViewLabels labels;
    labels.copy = tr("mail-reading-menu-copy");
    labels.select_all = tr("mail-reading-menu-select-all");
    labels.open_link = tr("mail-reading-menu-open-link");
    labels.copy_link = tr("mail-reading-menu-copy-link");
    labels.save_image = tr("mail-reading-menu-save-image");
    labels.link_blocked = tr("mail-reading-link-blocked");
    // The placeholders are passed in as the values, so the label remains a template with {shown}
    // and {actual} still in it.
    labels.link_mismatch = texts::link_mismatch_text("{shown}", "{actual}");
    labels.link_confirm = tr("mail-reading-link-confirm");
    labels.document = tr("mail-reading-document");
    return labels;
}

} // namespace ostrel_mail_ui::reading
