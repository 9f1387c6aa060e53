/*
 * Completes the last word of the search text. Without a known key and colon the word is matched
 * against the translated key words; with one, the key's field selects a list of candidate values,
 * which is filtered by what follows the colon. Both sides are folded before they are compared, and
 * each row carries the whole new text, so everything before the last word is kept.
 * SearchSuggestionData supplies the folder, category and contact values and is passed as non-const
 * because the contacts are filled in on demand.
 */
#include "ostrel_mail_ui/search_suggestions.hpp"

#include <array>
#include <fmt/format.h>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <utility>

namespace ostrel_mail_ui::search {

using ostrel_core::search::Field;
using ostrel_ui::search_field::SearchSuggestion;
namespace matching = ostrel_core::search::matching;
namespace text = ostrel_core::text;

namespace {

// `word` and `explanation` are translation keys, not display text; search_keys() translates them.
struct KeyTexts {
    Field field;
    std::string_view word;
    std::string_view explanation;
};

// The order here is the order in which keys are offered. A field missing from this table is not
// suggested as a key, even if value_candidates() has values for it.
constexpr std::array<KeyTexts, 9> key_table = {{
    {Field::Sender, "mail-search-key-from", "mail-search-about-from"},
    {Field::Recipients, "mail-search-key-to", "mail-search-about-to"},
    {Field::Subject, "mail-search-key-subject", "mail-search-about-subject"},
    {Field::Has, "mail-search-key-has", "mail-search-about-has"},
    {Field::Is, "mail-search-key-is", "mail-search-about-is"},
    {Field::Date, "mail-search-key-date", "mail-search-about-date"},
    {Field::Folder, "mail-search-key-folder", "mail-search-about-folder"},
    {Field::Category, "mail-search-key-category", "mail-search-about-category"},
    {Field::Attachment, "mail-search-key-attachment", "mail-search-about-attachment"},
}};

constexpr std::array<std::string_view, 3> state_values = {
    "mail-search-value-unread", "mail-search-value-read", "mail-search-value-flagged"};
constexpr std::array<std::string_view, 6> date_values = {
    "mail-search-value-today",     "mail-search-value-yesterday",  "mail-search-value-this-week",
    "mail-search-value-last-week", "mail-search-value-this-month", "mail-search-value-last-month"};

// The value is held bare; quotes are added when the row is built, so that matching compares plain
// text.
struct Candidate {
    std::string value;
    std::string explanation;
};

// All rows of one key share one explanation, so it is translated once and copied.
std::vector<Candidate> translated(std::span<const std::string_view> keys,
                                  std::string_view explanation_key) {
    const std::string explanation = ostrel_i18n::tr(explanation_key);
    std::vector<Candidate> out;
    out.reserve(keys.size());
    for (std::string_view key : keys)
        out.push_back({ostrel_i18n::tr(key), explanation});
    return out;
}

std::vector<Candidate> named(const std::vector<std::string>& values,
                             std::string_view explanation_key) {
    const std::string explanation = ostrel_i18n::tr(explanation_key);
    std::vector<Candidate> out;
    out.reserve(values.size());
    for (const std::string& value : values)
        out.push_back({value, explanation});
    return out;
}

// Each address explained by its name; a nameless one as a person.
std::vector<Candidate> people(const std::vector<SearchContact>& contacts) {
    std::vector<conversions::ValueCandidate> named_people;
    named_people.reserve(contacts.size());
    // An empty name is passed on as no name, so that both cases get the same fallback explanation.
    for (const SearchContact& contact : contacts)
        named_people.push_back({contact.address, contact.name && !contact.name->empty()
                                                     ? contact.name
                                                     : std::nullopt});
    std::vector<Candidate> out;
    out.reserve(named_people.size());
    // Dereferencing the explanation relies on explained() having filled it in for each candidate,
    // including those handed over without one.
    for (conversions::ValueCandidate& c : conversions::explained(std::move(named_people)))
        out.push_back({std::move(c.value), std::move(*c.explanation)});
    return out;
}

// Asks `data` just for what the field needs. The contacts are requested for the sender and
// recipient keys alone, so completing a folder or a date does not start the costly gathering.
std::vector<Candidate> value_candidates(Field field, SearchSuggestionData& data) {
    switch (field) {
    case Field::Sender:
    case Field::Recipients:
        return people(data.contacts());
    case Field::Has: {
        constexpr std::array<std::string_view, 1> has = {"mail-search-value-attachment"};
        return translated(has, "mail-search-about-has");
    }
    case Field::Is:
        return translated(state_values, "mail-search-about-is");
    case Field::Date:
        return translated(date_values, "mail-search-about-date");
    case Field::Folder:
        return named(data.folder_names(), "mail-search-about-folder");
    case Field::Category:
        return named(data.category_names(), "mail-search-about-category");
    // These two take free text, so once such a key and its colon are typed there are no rows.
    case Field::Subject:
    case Field::Attachment:
        break;
    }
    return {};
}

// Where the last word begins: just past the last white-space character, or 0.
std::size_t last_word_start(std::string_view s) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size();)
        if (text::is_white_space(text::next_char(s, i)))
            start = i;
    return start;
}

// Drops the quotes at both ends, so that a value whose closing quote is not typed yet still
// matches: `"Inb` becomes `Inb`. Text made of quotes alone gives an empty view.
std::string_view strip_quotes(std::string_view s) {
    const std::size_t first = s.find_first_not_of('"');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of('"') - first + 1);
}

bool is_word_char(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Between U+00AA and U+00B1 only ª is a letter and nothing is a number, so past U+00A9 the
    // core's test gives exactly the letters and, past U+00B1, the numbers.
    return c > 0xA9 && matching::is_alphanumeric(c);
}

// Every key when `word` is none, else the keys it begins.
void offer_keys(std::string_view prefix, std::optional<std::string_view> word,
                std::vector<SearchSuggestion>& out) {
    const std::string folded = word ? matching::fold(*word) : std::string();
    for (SearchKey& key : search_keys()) {
        const std::string key_folded = word ? matching::fold(key.word) : std::string();
        // A key that is already typed in full is left out, as there is nothing to complete, but a
        // longer key that begins with it is still offered.
        if (word && (!key_folded.starts_with(folded) || key_folded == folded))
            continue;
        // The first string is the whole new field text, the second just the key for display. No
        // space follows the colon, so the value can be typed directly after it.
        out.push_back({fmt::format("{}{}:", prefix, key.word), fmt::format("{}:", key.word),
                       std::move(key.explanation)});
    }
}

} // namespace

// Translated anew on each call, so the words follow the current language. The caller owns the
// result and may move strings out of it, as offer_keys() does.
std::vector<SearchKey> search_keys() {
    std::vector<SearchKey> keys;
    keys.reserve(key_table.size());
    for (const KeyTexts& key : key_table)
        keys.push_back({ostrel_i18n::tr(key.word), ostrel_i18n::tr(key.explanation), key.field});
    return keys;
}

SearchSuggestionData::SearchSuggestionData(std::vector<std::string> folder_names,
                                           std::vector<std::string> category_names,
                                           ContactSource contact_source)
    : folder_names_(std::move(folder_names)), category_names_(std::move(category_names)),
      contact_source_(std::move(contact_source)) {}

const std::vector<SearchContact>& SearchSuggestionData::contacts() {
    // The optional itself records that the source was asked, so an empty list of contacts is also
    // kept and not gathered again.
    if (!contacts_) {
        contacts_ = contact_source_ ? contact_source_() : std::vector<SearchContact>{};
        // What it captured is not needed again.
        contact_source_ = nullptr;
    }
    return *contacts_;
}

SearchSuggestionData search_suggestion_data(std::span<const module::AccountFolders> accounts,
                                            std::vector<std::string> category_names,
                                            ContactSource contact_source) {
    std::vector<std::string> folder_names;
    for (const module::AccountFolders& account : accounts)
        for (const ostrel_core::store::Folder& folder : account.folders) {
            // Compared with the previous name alone: Inbox, Inbox, Sent, Inbox gives Inbox, Sent,
            // Inbox.
            std::string name = module::folder_display_name(folder.role, folder.name);
            if (folder_names.empty() || folder_names.back() != name)
                folder_names.push_back(std::move(name));
        }
    return SearchSuggestionData(std::move(folder_names), std::move(category_names),
                                std::move(contact_source));
}

std::vector<SearchSuggestion> search_suggestions(std::string_view typed,
                                                 SearchSuggestionData& data) {
    std::vector<SearchSuggestion> out;
    const std::size_t split = last_word_start(typed);
    const std::string_view prefix = typed.substr(0, split);
    const std::string_view word = typed.substr(split);

    if (word.empty()) {
        // Blank text offers every key. After a finished word and a space the text is not blank, so
        // nothing is offered until the next word begins.
        if (text::trim(typed).empty())
            offer_keys(prefix, std::nullopt, out);
        return out;
    }

    const std::size_t colon = word.find(':');
    // Without the test for a colon, substr would pass the whole word on, and a plain word that
    // equals a key would be taken for that key.
    const std::optional<Field> field =
        colon == std::string_view::npos
            ? std::nullopt
            : ostrel_core::search::field_for_prefix(word.substr(0, colon));
    // A word with an unknown prefix lands here too and is compared whole, colon included.
    if (!field) {
        offer_keys(prefix, word, out);
        return out;
    }

    const std::string_view key = word.substr(0, colon);
    // Empty right after the colon, and every candidate starts with an empty needle, so all values
    // of the key are offered.
    const std::string needle = matching::fold(strip_quotes(word.substr(colon + 1)));
    // People are also found by a later word of the address or by their name: `ber` finds a contact
    // named Anna Berg. Other values have to match from their beginning.
    const bool by_word = *field == Field::Sender || *field == Field::Recipients;
    for (Candidate& candidate : value_candidates(*field, data)) {
        const std::string folded = matching::fold(candidate.value);
        if (folded == needle)
            continue;
        if (!folded.starts_with(needle) &&
            !(by_word && (starts_a_word(folded, needle) ||
                          starts_a_word(matching::fold(candidate.explanation), needle))))
            continue;
        // White space would end the word, so such a value is quoted; date values go in without
        // quotes. `candidate.value` may be moved from here and must not be read afterwards.
        const std::string value =
            *field != Field::Date && text::contains_white_space(candidate.value)
                ? fmt::format("\"{}\"", candidate.value)
                : std::move(candidate.value);
        // The key is repeated as it was typed, not in its translated form. The trailing space ends
        // the word: `report is:un` completed with `unread` becomes `report is:unread `, which
        // offers no further rows.
        out.push_back({fmt::format("{}{}:{} ", prefix, key, value),
                       fmt::format("{}:{}", key, value), std::move(candidate.explanation)});
    }
    return out;
}

// Walks the text word by word and compares the needle with the start of each. In `anna-berg` the
// words begin at bytes 0 and 5, so `be` matches at 5 while `er` does not match. The offsets are in
// bytes but advance by whole characters.
bool starts_a_word(std::string_view text, std::string_view needle) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if (!is_word_char(text::next_char(text, i)))
            continue;
        std::size_t end = i;
        while (end < text.size()) {
            std::size_t next = end;
            if (!is_word_char(text::next_char(text, next)))
                break;
            end = next;
        }
        // The needle has to fit inside the word, so one that contains a separator, such as `a-b`,
        // does not match here.
        if (end - start >= needle.size() && text.substr(start, needle.size()) == needle)
            return true;
        i = end;
    }
    return false;
}

} // namespace ostrel_mail_ui::search
