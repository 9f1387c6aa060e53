/*
 * Turns signature names into ids and edits an account's list of signatures. Adding derives an id
 * from the name and makes it unique within the list; renaming, changing the HTML and removing then
 * find the entry by that id. The two defaults hold ids rather than pointers, so adding and
 * removing also keep them in step with the list.
 */
#include "ostrel/shell/options/settings.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>

namespace ostrel::shell::options {

namespace {

bool has_id(const std::vector<Signature>& items, std::string_view id) {
    return std::ranges::any_of(items, [&](const Signature& s) { return s.id == id; });
}

Signature* find(std::vector<Signature>& items, std::string_view id) {
    auto it = std::ranges::find_if(items, [&](const Signature& s) { return s.id == id; });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

// Runs of other characters collapse into one hyphen, and umlauts are spelled out: "Müller & Söhne"
// gives "mueller-soehne". A name without usable characters gives "x", so the id is never empty.
std::string signature_id_from_name(std::string_view name) {
    namespace text = ostrel_core::text;
    const std::string lower = text::to_lower(name);
    std::string id;
    std::size_t i = 0;
    while (i < lower.size()) {
        const char32_t c = text::next_char(lower, i);
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
            id.push_back(static_cast<char>(c));
        else if (c == U'ß')
            id += "ss";
        else if (c == U'ä')
            id += "ae";
        else if (c == U'ö')
            id += "oe";
        else if (c == U'ü')
            id += "ue";
        else if (!id.empty() && id.back() != '-')
            id.push_back('-');
    }
    while (!id.empty() && id.back() == '-')
        id.pop_back();
    // Leading hyphens cannot arise: one is only added after a letter or digit.
    return id.empty() ? std::string("x") : id;
}

std::string AccountSignatures::add(std::string_view name, std::string html) {
    const std::string trimmed(ostrel_core::text::trim(name));
    const std::string base = signature_id_from_name(trimmed);
    std::string id = base;
    // The first "Work" gets "work", the next "work-2", then "work-3".
    for (unsigned counter = 2; has_id(items, id); ++counter)
        id = fmt::format("{}-{}", base, counter);
    // Must be read before the push, which makes the list non-empty.
    const bool first = items.empty();
    items.push_back({id, trimmed, std::move(html)});
    if (first)
        default_new = id;
    return id;
}

namespace signatures {

bool rename_signature(std::vector<Signature>& items, std::string_view id, std::string_view name) {
    const std::string_view trimmed = ostrel_core::text::trim(name);
    if (trimmed.empty())
        return false;
    Signature* item = find(items, id);
    if (item == nullptr)
        return false;
    // Only the name changes; the id stays, so defaults that refer to it remain valid.
    item->name = std::string(trimmed);
    return true;
}

void set_signature_html(std::vector<Signature>& items, std::string_view id, std::string html) {
    if (Signature* item = find(items, id))
        item->html = std::move(html);
}

} // namespace signatures

void AccountSignatures::remove(std::string_view id) {
    std::erase_if(items, [&](const Signature& s) { return s.id == id; });
    // A default must not keep the id of a removed signature; no other signature takes its place.
    if (default_new == id)
        default_new.reset();
    if (default_reply == id)
        default_reply.reset();
}

} // namespace ostrel::shell::options
