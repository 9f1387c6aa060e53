#pragma once

// Categories of messages: the organisation's definitions made into categories for the user's
// language, the resolution of a message's category texts (id, slug of the id or name in any
// letter case) to one category, the chips of a message, the data of the categories menu for a
// selection, and the commands that set and clear categories through the mail source. The
// colour of a category is one of eight palette entries named by English colour words.
//
// Plain functions over values and the mail source; main thread only, like the source.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store/source.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_mail_ui::categories {

using ostrel_core::store::Ids;
using ostrel_core::store::MailStore;
using ostrel_core::store::Message;
using ostrel_core::store::MessageId;

// The grey of index 7, also used for a text that resolves to no category.
inline constexpr std::uint8_t kGrey = 7;
// `colour_index` of a word that is not in the palette.
inline constexpr std::uint8_t kUnknownColour = 255;

struct PaletteEntry {
    std::string_view word;
    double hue; // degrees
    double saturation;
    double lightness;
};

// Index 0 … 7: red, orange, yellow, green, teal, blue, purple, gray.
inline constexpr std::array<PaletteEntry, 8> kPalette = {{
    {"red", 2, 0.72, 0.50},
    {"orange", 27, 0.88, 0.48},
    {"yellow", 46, 0.92, 0.42},
    {"green", 135, 0.55, 0.38},
    {"teal", 178, 0.62, 0.36},
    {"blue", 212, 0.78, 0.50},
    {"purple", 276, 0.55, 0.56},
    {"gray", 0, 0.00, 0.52},
}};

// A colour with the hue as a fraction of a turn (0 to 1) and saturation, lightness and alpha
// from 0 to 1.
struct Hsla {
    double h = 0, s = 0, l = 0, a = 1;
    bool operator==(const Hsla&) const = default;
};

// The palette index of a colour word, compared exactly (so "Red" and "grey" are unknown);
// `kUnknownColour` for any other text.
std::uint8_t colour_index(std::string_view name);

// The opaque swatch of a palette index; no index (or one past the palette) is the grey of 7.
Hsla swatch(std::optional<std::uint8_t> index);

// A category as the organisation's configuration defines it.
struct CategoryDefinition {
    std::string id;                                         // the value stored on messages
    std::vector<std::pair<std::string, std::string>> names; // (language code, name), in order
    std::string colour;                                     // a palette word
    bool operator==(const CategoryDefinition&) const = default;
};

// A category of the display settings, in the organisation's order.
struct Category {
    std::string id;
    std::string name; // for the user's language, trimmed
    std::uint8_t colour = kGrey;
    bool operator==(const Category&) const = default;
};

// The definition for a language tag ("de", "de-AT", "de_CH"): the name of the tag's language,
// else the English one, else the first; only names that are not blank count, codes compare
// ignoring ASCII case. None for an empty id or when no name counts. An unknown colour is grey.
std::optional<Category> localise_category(const CategoryDefinition& definition,
                                          std::string_view language_tag);

// The texts of the messages, in selection and then list order, that resolve to no category,
// each once (byte-equal texts are one).
std::vector<std::string> other_categories(std::span<const Category> categories,
                                          std::span<const Message> messages);

struct CategoryChip {
    std::string text;                   // as stored on the message
    std::string label;                  // the category's name, or the text when unresolved
    std::optional<std::uint8_t> colour; // none when unresolved: drawn grey
    bool operator==(const CategoryChip&) const = default;
};

// One chip per category a message's texts stand for, in the texts' order: a second text of
// the same category (or the same unresolved text again) gives no chip.
std::vector<CategoryChip> category_chips(std::span<const Category> categories,
                                         std::span<const std::string> texts);

// Sets the category on every known selected message, or removes every text that stands for it
// when each of them carries it already. Every message gets its full new list, also when it does
// not change. Answers 1 when set, 0 when removed, 2 when no selected id is known (nothing is
// changed then).
std::uint8_t toggle_category(const MailStore& source, std::span<const Category> categories,
                             Ids selected, std::string_view category_id);

// Removes the exact text from the known selected messages that carry it.
void remove_other_category(const MailStore& source, Ids selected, std::string_view text);

// Empties the category list of every known selected message that has one; answers how many.
std::size_t clear_categories(const MailStore& source, Ids selected);

// What a menu entry acts on when chosen. The module supplies `target`, which holds the module
// weakly and answers none once it is gone; `reload` re-reads the message list.
struct CategoryMenuHandle {
    struct Target {
        std::shared_ptr<const MailStore> source;
        std::vector<MessageId> selected; // the ids selected at the moment of the choice
        std::function<void()> reload;
    };
    std::function<std::optional<Target>()> target;
};

struct OtherCategory {
    std::string text;
    bool checked = false; // every selected message carries exactly this text
    bool operator==(const OtherCategory&) const = default;
};

// The categories menu for one selection, computed each time the menu is built.
struct CategoryMenuData {
    std::vector<Category> categories; // a copy of the display settings' list
    std::vector<bool> checked;        // per category: every selected message carries it
    std::vector<OtherCategory> others;
    bool any = false; // some selected message has at least one category text
    CategoryMenuHandle handle;
};

// The menu data of the selected messages (in selection order). Nothing selected: every entry
// unchecked, no others, `any` false.
CategoryMenuData category_menu_data(std::span<const Category> categories,
                                    std::span<const Message> selected,
                                    CategoryMenuHandle handle = {});

} // namespace ostrel_mail_ui::categories
