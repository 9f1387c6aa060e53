/*
 * Turns the shared rows array of one reload into list rows, building each on demand from a
 * `RowData` that is held but not changed. Lookups by index treat anything past the end as an empty
 * row, and lookups by id scan or hash depending on the number of keys. `message_row` joins the
 * stored message with what the reload knows about it: search hits, fresh ids, draft folders and
 * answered ids. Without a search hit the preview goes through `row_preview`, which strips markup
 * in one forward walk.
 */
#include "ostrel_mail_ui/mail_rows.hpp"

#include <algorithm>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/categories.hpp>
#include <ostrel_mail_ui/category_menu.hpp>
#include <string_view>
#include <utility>

namespace ostrel_mail_ui::list {
namespace {

namespace ml = ostrel_ui::message_list;

// Up to this many keys a scan per key beats building a map.
constexpr std::size_t kScanKeys = 8;

// A null array reads as empty. The function-local static gives the returned reference something
// that outlives the call, so callers can index and iterate without a null test of their own.
const std::vector<std::shared_ptr<const Message>>& rows_of(const RowData& data) {
    static const std::vector<std::shared_ptr<const Message>> none;
    return data.rows ? *data.rows : none;
}

std::span<const categories::Category> categories_of(const DisplaySettings& settings) {
    if (!settings.categories)
        return {};
    return *settings.categories;
}

} // namespace

namespace {

bool ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A tag starts here: "<" and a letter, "/" or "!".
bool tag_at(std::string_view text, std::size_t i) {
    // The size test comes before `text[i + 1]`, so a trailing "<" causes no read past the end. "a
    // < b" holds no tag, because a space follows the bracket.
    return text[i] == '<' && i + 1 < text.size() &&
           (ascii_alpha(text[i + 1]) || text[i + 1] == '/' || text[i + 1] == '!');
}

// The lower-cased name of the tag at `i` (after "<" or "</").
std::string tag_name(std::string_view text, std::size_t i) {
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '/')
        ++j;
    std::string out;
    // Stops at the first non-letter or after 8 letters: "</STYLE >" gives "style" and "<h1>" gives
    // "h". Setting bit 0x20 lower-cases ASCII letters only, so the letter test has to come first.
    while (j < text.size() && ascii_alpha(text[j]) && out.size() < 8)
        out.push_back(static_cast<char>(text[j++] | 0x20));
    return out;
}

// Needs a tag start before the last ">", so "a <b" with no closing bracket anywhere stays plain
// text.
bool looks_like_markup(std::string_view text) {
    const std::size_t last = text.rfind('>');
    if (last == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < last; ++i)
        if (tag_at(text, i))
            return true;
    return false;
}

struct Entity {
    // Without the "&" but with the ";", so "&amp" lacking its semicolon is copied as it stands.
    std::string_view name;
    std::string_view text;
};
constexpr Entity kEntities[] = {{"amp;", "&"},  {"lt;", "<"},   {"gt;", ">"},
                                {"quot;", "\""}, {"#39;", "'"},  {"apos;", "'"},
                                {"nbsp;", " "}, {"#160;", " "}};

} // namespace

std::string row_preview(std::string_view preview) {
    // Text without tags is returned untouched: its entities stay undecoded and it skips
    // `preview_text`.
    if (!looks_like_markup(preview))
        return std::string(preview);
    std::string text;
    text.reserve(preview.size());
    // Inside one of these nothing is shown until its end tag.
    std::string skipping;
    std::size_t i = 0;
    while (i < preview.size()) {
        // Must come before the tag test, which also accepts "<!" and would end the comment at the
        // first ">" inside it. An unclosed comment swallows the rest of the preview.
        if (preview.substr(i, 4) == "<!--") {
            const std::size_t end = preview.find("-->", i + 4);
            i = end == std::string_view::npos ? preview.size() : end + 3;
            text.push_back(' ');
            continue;
        }
        if (tag_at(preview, i)) {
            const bool closing = preview[i + 1] == '/';
            const std::string name = tag_name(preview, i);
            const std::size_t end = preview.find('>', i);
            i = end == std::string_view::npos ? preview.size() : end + 1;
            // Once skipping has begun, only the end tag of the same name stops it; a "</p>" inside
            // "style" changes nothing.
            if (skipping.empty() && !closing &&
                (name == "style" || name == "script" || name == "head" || name == "title"))
                skipping = name;
            else if (closing && name == skipping)
                skipping.clear();
            // A space stands in for the tag, so the words of "one<br>two" don't run together.
            text.push_back(' ');
            continue;
        }
        if (!skipping.empty()) {
            ++i;
            continue;
        }
        if (preview[i] == '&') {
            bool decoded = false;
            // Decoded text isn't scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
            for (const Entity& e : kEntities)
                if (preview.substr(i + 1, e.name.size()) == e.name) {
                    text += e.text;
                    i += 1 + e.name.size();
                    decoded = true;
                    break;
                }
            if (decoded)
                continue;
        }
        text.push_back(preview[i++]);
    }
    return ostrel_core::store::preview_text(text);
}

MailRows::MailRows(RowData data) : data_(std::move(data)) {}

std::size_t MailRows::len() const {
    return rows_of(data_).size();
}

std::string MailRows::key(RowIndex i) const {
    return i < len() ? rows_of(data_)[i]->id.str() : std::string();
}

std::vector<std::optional<RowIndex>>
MailRows::positions_of(std::span<const std::string> keys) const {
    const auto& rows = rows_of(data_);
    std::vector<std::optional<RowIndex>> found(keys.size());
    if (keys.size() <= kScanKeys) {
        // Counts the non-empty keys not found yet, so the loop can stop early when just empty ones
        // remain. A repeated key gets a scan of its own and counts each time.
        std::size_t wanted = 0;
        for (const std::string& k : keys)
            wanted += k.empty() ? 0 : 1;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].empty())
                continue;
            for (RowIndex i = 0; i < rows.size(); ++i) {
                if (rows[i]->id == keys[k]) {
                    found[k] = i;
                    --wanted;
                    break;
                }
            }
            if (wanted == 0)
                break;
        }
        return found;
    }
    // Many keys: one pass over the rows; a key given twice gets the row at each of its places.
    std::unordered_map<std::string_view, std::vector<std::size_t>> places;
    places.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!keys[k].empty())
            places[keys[k]].push_back(k);
    // Counts distinct keys: of 10 keys with one empty and two equal, 8 are left to find.
    std::size_t left = places.size();
    for (RowIndex i = 0; i < rows.size() && left > 0; ++i) {
        auto it = places.find(rows[i]->id.view());
        // A filled first place means an earlier row had this id. Skipping it keeps the first row
        // and stops `left` from being lowered twice for one key.
        if (it == places.end() || found[it->second.front()])
            continue;
        for (std::size_t k : it->second)
            found[k] = i;
        --left;
    }
    return found;
}

bool MailRows::is_tall(RowIndex i) const {
    if (i >= len())
        return false;
    const Message& m = *rows_of(data_)[i];
    return m.has_attachment || !m.categories.empty();
}

MessageRow MailRows::row(RowIndex i) const {
    return i < len() ? message_row(data_, *rows_of(data_)[i]) : MessageRow{};
}

std::optional<std::string> MailRows::row_id(RowIndex i) const {
    // No value past the end, where `key` would give an empty string.
    if (i >= len())
        return std::nullopt;
    return key(i);
}

std::vector<std::optional<RowIndex>>
MailRows::find_rows(const std::vector<std::string>& ids) const {
    return positions_of(ids);
}

MessageRow message_row(const RowData& data, const Message& m) {
    MessageRow row;
    row.id = m.id.str();
    row.sender = m.from.name ? *m.from.name : m.from.email;
    row.subject = m.subject;
    row.date = row_date_text(data.settings, data.today, m.date);
    row.unread = m.unread;
    row.has_attachment = m.has_attachment;
    row.flagged = m.flagged;
    row.fresh = data.fresh.contains(m.id);
    if (auto hit = data.hits.find(m.id); hit != data.hits.end()) {
        // The snippet isn't stripped, because the highlights are byte ranges into it and would
        // shift.
        row.preview = hit->second.snippet;
        row.highlights = hit->second.highlights;
    } else {
        row.preview = row_preview(m.preview);
    }
    // The returned chips live until the loop ends, so their labels can be moved out. A chip
    // without a colour gets grey.
    for (categories::CategoryChip& chip :
         categories::category_chips(categories_of(data.settings), m.categories))
        row.categories.push_back(
            ml::MessageCategory{std::move(chip.label),
                                categories::swatch_color(chip.colour.value_or(categories::kGrey))});
    bool in_drafts = std::ranges::find(data.draft_folders, m.folder) != data.draft_folders.end();
    if (in_drafts || data.answered.contains(m.id))
        row.badge = ostrel_i18n::tr("mail-list-draft-badge");
    // Any importance other than low or high leaves the field as a new row has it.
    if (m.importance == ostrel_core::store::Importance::Low)
        row.importance =
            ml::Importance{ml::Importance::Level::Low, ostrel_i18n::tr("mail-list-importance-low")};
    else if (m.importance == ostrel_core::store::Importance::High)
        row.importance = ml::Importance{ml::Importance::Level::High,
                                        ostrel_i18n::tr("mail-list-importance-high")};
    return row;
}

} // namespace ostrel_mail_ui::list
