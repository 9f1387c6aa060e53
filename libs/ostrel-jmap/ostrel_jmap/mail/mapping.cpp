#include "ostrel_jmap/mail/mapping.hpp"

#include "ostrel_jmap/client/client.hpp"
#include "ostrel_jmap/model/time.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <ostrel_core/categories.hpp>
#include <ostrel_core/text.hpp>
#include <unordered_set>

namespace ostrel_jmap::mail::mapping {

namespace text = ostrel_core::text;
namespace categories = ostrel_core::categories;
using ostrel_core::store::FolderRole;

namespace {

std::uint32_t capped(std::uint64_t n) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

template <class Map> bool value_of(const Map& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->second;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The values of the parts of `type` that have one in `values`, joined with "\n".
std::optional<std::string> joined_values(const std::vector<client::BodyPart>& parts,
                                         std::string_view type,
                                         const client::FlatMap<client::BodyValue>& values,
                                         bool& truncated, bool& encoding_problem) {
    std::optional<std::string> joined;
    for (const auto& part : parts) {
        if (!part.type || !text::ascii_iequals(*part.type, type) || !part.part_id)
            continue;
        const auto value = values.find(*part.part_id);
        if (value == values.end())
            continue;
        if (joined)
            joined->push_back('\n');
        else
            joined.emplace();
        joined->append(value->second.value);
        truncated = truncated || value->second.is_truncated;
        encoding_problem = encoding_problem || value->second.is_encoding_problem;
    }
    return joined;
}

char ascii_lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive search of `needle` (lower case ASCII) in `haystack` from `from`.
std::size_t find_ascii_ci(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && ascii_lower_char(haystack[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

// The character of a reference between "&" and ";", if it is one we know.
std::optional<char32_t> character_reference(std::string_view ref) {
    static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
        {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U' '},
    };
    for (const auto& [name, c] : kNamed)
        if (ref == name)
            return c;
    if (ref.empty() || ref[0] != '#')
        return std::nullopt;
    ref.remove_prefix(1);
    unsigned base = 10;
    if (!ref.empty() && (ref[0] == 'x' || ref[0] == 'X')) {
        base = 16;
        ref.remove_prefix(1);
    }
    if (!ref.empty() && ref[0] == '+')
        ref.remove_prefix(1);
    if (ref.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : ref) {
        const int d = hex_digit(c);
        if (d < 0 || static_cast<unsigned>(d) >= base)
            return std::nullopt;
        value = value * base + static_cast<unsigned>(d);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(value);
}

bool is_block(std::string_view name) {
    static constexpr std::array<std::string_view, 16> kBlocks = {
        "p",  "br", "tr", "li", "h1", "h2",  "h3",    "h4",
        "h5", "h6", "ul", "ol", "hr", "div", "table", "blockquote"};
    return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool is_skipped(std::string_view name) {
    return name == "head" || name == "style" || name == "title" || name == "script";
}

} // namespace

std::string to_string(const MappingError& e) {
    const char* name = e.kind == MappingError::Kind::BadTimestamp ? "BadTimestamp" : "NoMailbox";
    return std::string(name) + "(" + client::debug_quoted(e.text) + ")";
}

ostrel_core::SharedString scoped_id(std::string_view account_id, std::string_view server_id) {
    std::string id;
    id.reserve(account_id.size() + 1 + server_id.size());
    id.append(account_id).append("/").append(server_id);
    return ostrel_core::SharedString(std::move(id));
}

std::optional<std::pair<std::string_view, std::string_view>> split_scoped_id(std::string_view id) {
    const auto slash = id.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == id.size())
        return std::nullopt;
    return std::pair{id.substr(0, slash), id.substr(slash + 1)};
}

FolderRole folder_role(std::optional<std::string_view> role) {
    if (!role)
        return FolderRole::Other;
    static constexpr std::pair<std::string_view, FolderRole> kRoles[] = {
        {"inbox", FolderRole::Inbox},     {"drafts", FolderRole::Drafts},
        {"sent", FolderRole::Sent},       {"trash", FolderRole::Trash},
        {"archive", FolderRole::Archive}, {"junk", FolderRole::Junk},
        {"outbox", FolderRole::Outbox},   {"scheduled", FolderRole::Outbox},
    };
    const std::string lower = text::ascii_lower(*role);
    for (const auto& [name, value] : kRoles)
        if (lower == name)
            return value;
    return FolderRole::Other;
}

model::FolderEntry folder_from_mailbox(std::string_view account_id,
                                       const client::Mailbox& mailbox) {
    model::FolderEntry entry;
    auto& folder = entry.folder;
    folder.id = scoped_id(account_id, mailbox.id);
    folder.account = ostrel_core::SharedString(account_id);
    if (mailbox.parent_id)
        folder.parent = scoped_id(account_id, *mailbox.parent_id);
    folder.name = mailbox.name;
    folder.role = folder_role(mailbox.role);
    folder.unread = capped(mailbox.unread_emails);
    folder.total = capped(mailbox.total_emails);
    entry.sort_order = mailbox.sort_order;
    if (mailbox.my_rights) {
        const auto& r = *mailbox.my_rights;
        entry.rights = {r.may_rename, r.may_delete, r.may_create_child, r.may_add_items,
                        r.may_remove_items};
    } else {
        // A server that does not tell the rights lets the user try everything.
        entry.rights = {true, true, true, true, true};
    }
    return entry;
}

model::Address address_from_wire(const client::EmailAddress& address) {
    model::Address out;
    out.email = address.email.value_or(std::string());
    if (address.name) {
        const auto name = text::trim(*address.name);
        if (!name.empty())
            out.name = std::string(name);
    }
    return out;
}

std::expected<model::Message, MappingError> message_from_email(std::string_view account_id,
                                                               const client::Email& email) {
    const auto mailbox = std::find_if(email.mailbox_ids.begin(), email.mailbox_ids.end(),
                                      [](const auto& entry) { return entry.second; });
    if (mailbox == email.mailbox_ids.end())
        return std::unexpected(MappingError{MappingError::Kind::NoMailbox, email.id});
    const auto date = model::parse_timestamp(email.received_at);
    if (!date)
        return std::unexpected(MappingError{MappingError::Kind::BadTimestamp, email.received_at});

    model::Message m;
    m.id = scoped_id(account_id, email.id);
    m.folder = scoped_id(account_id, mailbox->first);
    m.date = *date;
    if (email.from && !email.from->empty())
        m.from = address_from_wire(email.from->front());
    for (const auto* list : {&email.to, &email.cc}) {
        auto& out = list == &email.to ? m.to : m.cc;
        if (*list)
            for (const auto& a : **list)
                out.push_back(address_from_wire(a));
    }
    m.subject = email.subject.value_or(std::string());
    m.preview = ostrel_core::store::preview_text(email.preview.value_or(std::string()));
    m.unread = !value_of(email.keywords, "$seen");
    m.flagged = value_of(email.keywords, "$flagged");
    m.receipt_answered = value_of(email.keywords, "$mdnsent");
    m.has_attachment = email.has_attachment;
    for (const auto& [keyword, set] : email.keywords) {
        if (!set)
            continue;
        auto name = keyword_category(keyword);
        if (name &&
            std::find(m.categories.begin(), m.categories.end(), *name) == m.categories.end())
            m.categories.push_back(std::move(*name));
    }
    m.importance =
        ostrel_core::headers::parse_priority(email.importance, email.x_priority, email.priority);
    return m;
}

std::optional<std::string> keyword_category(std::string_view keyword) {
    const auto kind = categories::classify_keyword(keyword);
    if (const auto* category = std::get_if<categories::keyword_class::Category>(&kind)) {
        const auto name = text::trim(category->slug);
        if (name.empty())
            return std::nullopt;
        return std::string(name);
    }
    if (std::holds_alternative<categories::keyword_class::Ignored>(kind))
        return std::nullopt;
    std::string decoded;
    decoded.reserve(keyword.size());
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (keyword[i] == '=' && i + 2 < keyword.size()) {
            const char a = keyword[i + 1];
            const char b = keyword[i + 2];
            const int high = a == '+' ? 0 : hex_digit(a);
            const int low = hex_digit(b);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(keyword[i]);
    }
    if (!text::is_valid_utf8(decoded))
        return std::string(keyword);
    return decoded;
}

std::string category_plain_keyword(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string keyword;
    keyword.reserve(name.size() * 3);
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
            keyword.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            keyword.push_back('=');
            keyword.push_back(kHex[byte >> 4]);
            keyword.push_back(kHex[byte & 0xF]);
        }
    }
    return keyword;
}

std::vector<std::pair<std::string, bool>>
category_keyword_changes(std::span<const std::string> add, std::span<const std::string> remove) {
    std::vector<std::pair<std::string, bool>> changes;
    std::unordered_set<std::string> seen;
    const auto append = [&](std::string keyword, bool set) {
        if (seen.insert(keyword).second)
            changes.emplace_back(std::move(keyword), set);
    };
    for (const auto& name : add)
        if (auto keyword = categories::label_keyword(name))
            append(std::move(*keyword), true);
    for (const auto& name : remove) {
        for (auto& keyword : categories::category_keywords(name))
            append(std::move(keyword), false);
        if (!text::trim(name).empty())
            append(category_plain_keyword(name), false);
    }
    return changes;
}

void push_collapsed(std::string_view input, std::string& out) {
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t start = i;
        const char32_t c = text::next_char(input, i);
        if (text::is_white_space(c)) {
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out.push_back(' ');
        } else {
            out.append(input.substr(start, i - start));
        }
    }
}

void push_html_text(std::string_view input, std::string& out) {
    constexpr std::size_t kLongestReference = 10;
    while (!input.empty()) {
        const auto amp = input.find('&');
        push_collapsed(input.substr(0, amp), out);
        if (amp == std::string_view::npos)
            return;
        input.remove_prefix(amp + 1);
        // Only the next few characters can close a reference we know.
        const auto semicolon = input.substr(0, kLongestReference + 1).find(';');
        std::optional<char32_t> c;
        if (semicolon != std::string_view::npos && semicolon >= 1)
            c = character_reference(input.substr(0, semicolon));
        if (c) {
            text::append_utf8(out, *c);
            input.remove_prefix(semicolon + 1);
        } else {
            out.push_back('&');
        }
    }
}

std::string html_to_text(std::string_view html) {
    std::string buffer;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const auto open = html.find('<', pos);
        if (open == std::string_view::npos) {
            push_html_text(html.substr(pos), buffer);
            break;
        }
        push_html_text(html.substr(pos, open - pos), buffer);
        const auto close = html.find('>', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string tag =
            text::ascii_lower(text::trim(html.substr(open + 1, close - open - 1)));
        const std::string_view unslashed =
            std::string_view(tag).substr(std::min(tag.find_first_not_of('/'), tag.size()));
        const std::string name = client::alnum_prefix(unslashed);
        pos = close + 1;
        if (is_block(name) && !buffer.empty() && buffer.back() != '\n')
            buffer.push_back('\n');
        if (is_skipped(name) && !tag.starts_with('/')) {
            const auto end = find_ascii_ci(html, "</" + name, pos);
            if (end == std::string_view::npos)
                break;
            pos = end;
        }
    }
    std::string out;
    std::string_view rest(buffer);
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        const auto line = text::trim(rest.substr(0, lf));
        if (!line.empty()) {
            if (!out.empty())
                out.push_back('\n');
            out.append(line);
        }
        if (lf == std::string_view::npos)
            break;
        rest.remove_prefix(lf + 1);
    }
    return out;
}

std::optional<std::string> header_parameter(std::string_view value, std::string_view name) {
    auto semicolon = value.find(';');
    while (semicolon != std::string_view::npos) {
        value.remove_prefix(semicolon + 1);
        semicolon = value.find(';');
        const std::string_view piece = value.substr(0, semicolon);
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos ||
            !text::ascii_iequals(text::trim(piece.substr(0, eq)), name))
            continue;
        std::string_view v = text::trim(piece.substr(eq + 1));
        while (!v.empty() && v.front() == '"')
            v.remove_prefix(1);
        while (!v.empty() && v.back() == '"')
            v.remove_suffix(1);
        return std::string(v);
    }
    return std::nullopt;
}

std::optional<std::pair<Relation, std::string>> parse_related(std::string_view value) {
    value = text::trim(value);
    const auto space = value.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const auto word = value.substr(0, space);
    Relation relation = Relation::Reply;
    if (word == "reply")
        relation = Relation::Reply;
    else if (word == "forward")
        relation = Relation::Forward;
    else
        return std::nullopt;
    const auto id = text::trim(value.substr(space + 1));
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) {
            return is_ascii_letter_or_digit(c) || c == '-' || c == '_';
        }))
        return std::nullopt;
    return std::pair{relation, std::string(id)};
}

model::SignatureStatus signature_status(const client::BodyPart* root,
                                        const client::OptionalText& content_type) {
    if (!root)
        return model::SignatureStatus::none();
    std::optional<std::string> smime_type;
    if (content_type)
        smime_type = header_parameter(*content_type, "smime-type");
    std::vector<std::string> children;
    if (root->sub_parts)
        for (const auto& part : *root->sub_parts)
            children.push_back(part.type.value_or(std::string()));
    return ostrel_core::headers::crypto_kind(
        root->type.value_or(std::string()),
        smime_type ? std::optional<std::string_view>(*smime_type) : std::nullopt, children);
}

std::optional<ostrel_core::headers::AuthResults>
trusted_auth_results(std::span<const std::string> values,
                     std::span<const std::string> trusted_ids) {
    // The receiving server puts its headers on top; from the first one it did not write on,
    // anything may have come with the message from its sender.
    std::optional<ostrel_core::headers::AuthResults> out;
    for (const auto& value : values) {
        auto parsed = ostrel_core::headers::parse_authentication_results(value);
        if (!parsed || std::none_of(trusted_ids.begin(), trusted_ids.end(), [&](const auto& id) {
                return text::ascii_iequals(text::trim(id), parsed->authserv_id);
            }))
            break;
        if (!out)
            out = std::move(*parsed);
        else
            out->results.insert(out->results.end(), std::make_move_iterator(parsed->results.begin()),
                                std::make_move_iterator(parsed->results.end()));
    }
    return out;
}

model::SenderAuth sender_auth(std::span<const std::string> values,
                              std::span<const std::string> trusted_ids) {
    const auto trusted = trusted_auth_results(values, trusted_ids);
    return trusted ? trusted->verdict() : model::SenderAuth{};
}

model::Attachment attachment_from_part(const client::BodyPart& part) {
    model::Attachment a;
    a.id = part.blob_id.value_or(std::string());
    a.name = part.name.value_or(std::string());
    a.mime_type = part.type.value_or("application/octet-stream");
    if (part.cid) {
        std::string_view cid = text::trim(*part.cid);
        while (!cid.empty() && (cid.front() == '<' || cid.front() == '>'))
            cid.remove_prefix(1);
        while (!cid.empty() && (cid.back() == '<' || cid.back() == '>'))
            cid.remove_suffix(1);
        if (!cid.empty())
            a.content_id = std::string(cid);
    }
    a.size = part.size;
    a.inline_ = part.disposition && text::ascii_iequals(*part.disposition, "inline");
    return a;
}

FetchedBody body_from_email(const client::EmailBody& email,
                            std::span<const std::string> trusted_ids) {
    FetchedBody fetched;
    auto& body = fetched.body;
    body.html = joined_values(email.html_body, "text/html", email.body_values, body.truncated,
                              body.encoding_problem);
    auto plain = joined_values(email.text_body, "text/plain", email.body_values, body.truncated,
                               body.encoding_problem);
    if (plain)
        body.text = std::move(*plain);
    else if (body.html)
        body.text = html_to_text(*body.html);
    body.signature = signature_status(email.body_structure.get(), email.content_type);
    const bool is_signed = body.signature != model::SignatureStatus::none();
    for (const auto& part : email.attachments) {
        // The signature part of a signed message is not something to open.
        if (is_signed && ostrel_core::headers::is_signature_type(part.type.value_or(std::string())))
            continue;
        body.attachments.push_back(attachment_from_part(part));
    }
    if (email.disposition_notification_to)
        body.receipt_to = ostrel_core::headers::first_address(*email.disposition_notification_to);
    if (email.return_path)
        if (auto address = ostrel_core::headers::first_address(*email.return_path))
            body.return_path = std::move(address->email);
    const std::span<const std::string> auth_values =
        email.authentication_results ? std::span<const std::string>(*email.authentication_results)
                                     : std::span<const std::string>();
    const auto trusted = trusted_auth_results(auth_values, trusted_ids);
    body.sender_auth = trusted ? trusted->verdict() : model::SenderAuth{};
    body.arrival = email.authentication_results && trusted ? model::Arrival::External
                                                           : model::Arrival::Unknown;
    if (email.bcc)
        for (const auto& a : *email.bcc)
            fetched.bcc.push_back(address_from_wire(a));
    if (email.related)
        fetched.related = parse_related(*email.related);
    fetched.draft = value_of(email.keywords, "$draft");
    return fetched;
}

} // namespace ostrel_jmap::mail::mapping
