#pragma once

// The search field's completion: key words (von, from …) and their values (folders,
// categories, people, dates, states).

#include <functional>
#include <optional>
#include <ostrel_core/search.hpp>
#include <ostrel_ui/search_field/suggestion_row.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::module {
struct AccountFolders;
}

namespace ostrel_mail_ui::search {

// An address seen in the mail, with the name it came with.
struct SearchContact {
    std::string address;
    std::optional<std::string> name;
    bool operator==(const SearchContact&) const = default;
};

// One key word the field offers, in the interface language.
struct SearchKey {
    std::string word;
    std::string explanation;
    ostrel_core::search::Field field;
    bool operator==(const SearchKey&) const = default;
};

// The nine keys in the order they are offered: from, to, subject, has, is, date, folder,
// category, attachment. Only the current language's words: the parser understands both.
std::vector<SearchKey> search_keys();

using ContactSource = std::function<std::vector<SearchContact>()>;

// What the values of the keys are taken from. Gathering the contacts means reading the messages
// of every folder, so it waits for the first request that needs them and happens once.
class SearchSuggestionData {
public:
    SearchSuggestionData() = default;
    SearchSuggestionData(std::vector<std::string> folder_names,
                         std::vector<std::string> category_names, ContactSource contact_source);

    const std::vector<std::string>& folder_names() const { return folder_names_; }
    const std::vector<std::string>& category_names() const { return category_names_; }
    // Filled from the source on the first call; no source gives none.
    const std::vector<SearchContact>& contacts();
    bool contacts_filled() const { return contacts_.has_value(); }

private:
    std::vector<std::string> folder_names_;
    std::vector<std::string> category_names_;
    ContactSource contact_source_;
    std::optional<std::vector<SearchContact>> contacts_;
};

// The display names of the folders of all accounts in the given order (system folders by their
// role), a name equal to the one just before it left out; the categories' names as given.
SearchSuggestionData search_suggestion_data(std::span<const module::AccountFolders> accounts,
                                            std::vector<std::string> category_names,
                                            ContactSource contact_source);

// The rows for the field's text: the key words the last word begins, or after "key:" the values
// of that key that the typed value begins. Choosing a row replaces the whole text with its
// `value`. In candidate order, unbounded.
std::vector<ostrel_ui::search_field::SearchSuggestion>
search_suggestions(std::string_view text, SearchSuggestionData& data);

// Whether a word of `text` begins with `needle`, both folded; words are runs of letters and
// digits (ASCII, and past the Latin-1 signs the Unicode letters and numbers).
bool starts_a_word(std::string_view text, std::string_view needle);

} // namespace ostrel_mail_ui::search
