/*
 * Turns message data into the strings that the reading pane, compose and the folder choosers use,
 * and matches addresses. The functions work from their arguments alone and keep no state, so they
 * can be called in any order. The choice between HTML and plain text rests on one size limit:
 * `display_html` asks `shows_html`, and `html_too_large` tests the other side of that limit.
 * `reply_all_recipients` folds its keys itself, by the same trim and A–Z rule as `address_key`.
 */
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/plain_text.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <unordered_set>

namespace ostrel_mail_ui {

namespace {

namespace text = ostrel_core::text;

} // namespace

namespace reading {

bool same_address(std::string_view a, std::string_view b) {
    return text::ascii_iequals(text::trim(a), text::trim(b));
}

std::string address_key(std::string_view address) {
    return text::ascii_lower(text::trim(address));
}

bool html_too_large(const ostrel_core::store::MessageBody& body) {
    return body.html && body.html->size() > kMaxDisplayHtmlBytes;
}

// A part of 2,097,152 bytes passes and one of 2,097,153 does not. A part of nothing but white
// space fails the trim test, so the plain text is shown instead of an empty page.
bool shows_html(const ostrel_core::store::MessageBody& body) {
    return body.html && body.html->size() <= kMaxDisplayHtmlBytes &&
           !text::trim(*body.html).empty();
}

std::string display_html(const ostrel_core::store::MessageBody& body) {
    return shows_html(body) ? *body.html : plain_text_to_html(body.text);
}

std::string format_mailbox(std::string_view name, std::string_view address) {
    const std::string_view n = text::trim(name);
    const std::string_view a = text::trim(address);
    if (n.empty() || same_address(n, a))
        return std::string(a);
    std::string out;
    // The three extra bytes are the space and the two angle brackets.
    out.reserve(n.size() + a.size() + 3);
    out.append(n).append(" <").append(a).append(">");
    return out;
}

std::string join_mailboxes(std::span<const ostrel_core::Address> addresses) {
    std::string out;
    for (const ostrel_core::Address& a : addresses) {
        if (!out.empty())
            out += "; ";
        out += a.fmt();
    }
    return out;
}

} // namespace reading

namespace session {

std::vector<ostrel_core::Address>
reply_all_recipients(const std::optional<ostrel_core::Address>& first,
                     std::span<const ostrel_core::Address> to,
                     std::span<const ostrel_core::Address> cc) {
    std::vector<ostrel_core::Address> out;
    // Taken addresses in ASCII lower case: one look-up per address, however long the lists.
    std::unordered_set<std::string> taken;
    const auto visit = [&](const ostrel_core::Address& a) {
        const std::string_view address = text::trim(a.email);
        if (address.empty())
            return;
        std::string key(address);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // `insert` reports false for a repeat, so the first occurrence wins with its spelling and
        // display name: an address in To hides the same one in Cc.
        if (!taken.insert(std::move(key)).second)
            return;
        out.push_back({std::string(address), a.name});
    };
    if (first)
        visit(*first);
    for (const ostrel_core::Address& a : to)
        visit(a);
    for (const ostrel_core::Address& a : cc)
        visit(a);
    return out;
}

} // namespace session

namespace module {

std::string indented_folder_label(ostrel_core::store::FolderRole role, std::string_view name,
                                  std::uint32_t depth) {
    std::string out;
    for (std::uint32_t i = 0; i < depth; ++i)
        out += "\u2003";
    out += folder_display_name(role, name);
    return out;
}

bool address_matches(std::string_view lowered_query, std::string_view address,
                     const std::optional<std::string>& name) {
    if (text::to_lower(address).find(lowered_query) != std::string::npos)
        return true;
    // An entry without a name can match by its address alone. An empty query is found at position
    // 0 and so matches any entry.
    return name && text::to_lower(*name).find(lowered_query) != std::string::npos;
}

} // namespace module

} // namespace ostrel_mail_ui
