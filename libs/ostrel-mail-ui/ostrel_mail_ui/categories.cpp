/*
 * Matches the free category texts stored on messages against a given category list and derives
 * chips, menu data and list edits from the matches. Functions that need the list build a Resolver
 * for the call, so chips, check marks and toggling agree on which texts mean the same category.
 * The commands first fetch the known messages as own copies, then compute a complete new list per
 * message and write it back by id. No state is kept between calls.
 */
#include "ostrel_mail_ui/categories.hpp"

#include <algorithm>
#include <map>
#include <ostrel_core/categories.hpp>
#include <ostrel_core/text.hpp>
#include <set>

namespace ostrel_mail_ui::categories {
namespace {

using ostrel_core::text::ascii_iequals;
using ostrel_core::text::to_lower;
using ostrel_core::text::trim;

// Resolves texts against one category list, with the names lower-cased once, so that a
// selection costs one pass over the list per text. A text, trimmed, stands for the first
// category with it as id, else with its slug as id, else whose name equals it after Unicode
// lower-casing of both.
class Resolver {
public:
    // Keeps only a view of the list, so the caller's categories must outlive the resolver and stay
    // unchanged. The lower-cased name at index i belongs to category i.
    explicit Resolver(std::span<const Category> categories) : categories_(categories) {
        lowered_.reserve(categories.size());
        for (const Category& c : categories)
            lowered_.push_back(to_lower(c.name));
    }

    // The three passes run in order of strength over the whole list, so an id match on a later
    // category beats a name match on an earlier one. With (id "a", name "b") and (id "b", name
    // "c"), the text "b" gives the second category.
    const Category* operator()(std::string_view text) const {
        const std::string_view trimmed = trim(text);
        for (const Category& c : categories_) {
            if (c.id == trimmed)
                return &c;
        }
        // An empty slug is skipped, as it would otherwise match a category whose id is empty.
        if (const std::string slug = ostrel_core::categories::slug(trimmed); !slug.empty()) {
            for (const Category& c : categories_) {
                if (c.id == slug)
                    return &c;
            }
        }
        // Only the text is trimmed here; localise_category already trims the names it produces.
        const std::string lowered = to_lower(trimmed);
        for (std::size_t i = 0; i < lowered_.size(); ++i) {
            if (lowered_[i] == lowered)
                return &categories_[i];
        }
        // A non-null result points into the caller's list, which category_menu_data relies on to
        // compute an index from it.
        return nullptr;
    }

    // Compares the id of the resolved category, not the text itself. A text that resolves to
    // nothing stands for no id, so the id has to be one from the list for this to be true.
    bool stands_for(std::string_view text, std::string_view id) const {
        const Category* c = (*this)(text);
        return c && c->id == id;
    }

    bool carries(const Message& m, std::string_view id) const {
        return std::ranges::any_of(m.categories,
                                   [&](const std::string& t) { return stands_for(t, id); });
    }

private:
    std::span<const Category> categories_;
    std::vector<std::string> lowered_;
};

// Bytes are compared as stored, without trimming or case folding, so "Foo" and "foo" stay separate
// texts.
bool carries_exactly(const Message& m, std::string_view text) {
    return std::ranges::find(m.categories, text) != m.categories.end();
}

// The known messages among the ids, in their order.
std::vector<Message> known(const MailStore& source, Ids ids) {
    // Ids the source does not know are dropped. The result owns its messages, so the commands can
    // write to the source while they walk it.
    std::vector<Message> out;
    for (const MessageId& id : ids) {
        if (auto m = source.message(id))
            out.push_back(std::move(*m));
    }
    return out;
}

// Writes one message per call because each has its own list. The local id must live until the call
// returns, since Ids is built from its address.
void set_list(const MailStore& source, const Message& m, const std::vector<std::string>& list) {
    const MessageId id = m.id;
    source.set_categories(Ids(&id, 1), list);
}

} // namespace

std::uint8_t colour_index(std::string_view name) {
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        if (kPalette[i].word == name)
            return static_cast<std::uint8_t>(i);
    }
    // The palette has eight entries, so 255 cannot collide with a real index.
    return kUnknownColour;
}

Hsla swatch(std::optional<std::uint8_t> index) {
    // The index is read only when present and in range, so kUnknownColour also ends up grey. Blue,
    // index 5, has hue 212 and becomes 212 / 360, about 0.589.
    const PaletteEntry& e = kPalette[index && *index < kPalette.size() ? *index : kGrey];
    return {e.hue / 360.0, e.saturation, e.lightness, 1.0};
}

std::optional<Category> localise_category(const CategoryDefinition& definition,
                                          std::string_view language_tag) {
    if (definition.id.empty() || definition.names.empty())
        return std::nullopt;
    // "de-AT" and "de_CH" are both cut to "de". A tag without a separator is kept whole, because
    // substr accepts npos as its length.
    const std::string_view language = language_tag.substr(0, language_tag.find_first_of("-_"));
    // Gives the first name whose code matches and that is not blank, so a blank name in the user's
    // language falls through to the next choice. The view points into the definition and is copied
    // into a string only at the end.
    auto find = [&](auto matches) -> std::optional<std::string_view> {
        for (const auto& [code, name] : definition.names) {
            if (matches(code) && !trim(name).empty())
                return trim(name);
        }
        return std::nullopt;
    };
    auto name = find([&](std::string_view code) { return ascii_iequals(code, language); });
    if (!name)
        name = find([](std::string_view code) { return ascii_iequals(code, "en"); });
    if (!name)
        name = find([](std::string_view) { return true; });
    if (!name)
        return std::nullopt;
    std::uint8_t colour = colour_index(definition.colour);
    return Category{definition.id, std::string(*name), colour == kUnknownColour ? kGrey : colour};
}

std::vector<std::string> other_categories(std::span<const Category> categories,
                                          std::span<const Message> messages) {
    const Resolver resolve(categories);
    std::vector<std::string> out;
    // The views point at the texts inside the messages, not at the strings in the result, which
    // move when that vector grows.
    std::set<std::string_view> seen;
    for (const Message& m : messages) {
        for (const std::string& text : m.categories) {
            if (!seen.contains(text) && !resolve(text)) {
                seen.insert(text);
                out.push_back(text);
            }
        }
    }
    return out;
}

std::vector<CategoryChip> category_chips(std::span<const Category> categories,
                                         std::span<const std::string> texts) {
    const Resolver resolve(categories);
    std::vector<CategoryChip> out;
    std::set<std::string_view> keys;
    for (const std::string& text : texts) {
        const Category* c = resolve(text);
        // The key is the category's id, or the text itself when unresolved. With a category of id
        // "work", the texts "work", "Work" and "x" give two chips: the second text resolves to the
        // same id and is skipped.
        if (!keys.insert(c ? std::string_view(c->id) : std::string_view(text)).second)
            continue;
        if (c)
            out.push_back({text, c->name, c->colour});
        else
            out.push_back({text, text, std::nullopt});
    }
    return out;
}

std::uint8_t toggle_category(const MailStore& source, std::span<const Category> categories,
                             Ids selected, std::string_view category_id) {
    const std::vector<Message> messages = known(source, selected);
    // Needed before the check below, because all_of is true for an empty range and would report a
    // removal.
    if (messages.empty())
        return 2;
    const Resolver resolve(categories);
    // Decided once, before the first write, so a mixed selection ends up uniform. If two of three
    // messages carry the category, all three get it and the answer is 1; the next call finds it on
    // all three, removes it and answers 0.
    const bool all_have = std::ranges::all_of(
        messages, [&](const Message& m) { return resolve.carries(m, category_id); });
    for (const Message& m : messages) {
        std::vector<std::string> list;
        // Matching texts are dropped even when the category is being set, so other spellings are
        // replaced by one id at the end. Setting "work" turns "Work", "x" into "x", "work".
        for (const std::string& text : m.categories) {
            if (!resolve.stands_for(text, category_id))
                list.push_back(text);
        }
        if (!all_have)
            list.emplace_back(category_id);
        set_list(source, m, list);
    }
    return all_have ? 0 : 1;
}

void remove_other_category(const MailStore& source, Ids selected, std::string_view text) {
    for (const Message& m : known(source, selected)) {
        // Messages without the text are skipped, so they get no write.
        if (!carries_exactly(m, text))
            continue;
        std::vector<std::string> list;
        // Repeated copies of the text are removed together, while the other texts keep their
        // order.
        std::ranges::copy_if(m.categories, std::back_inserter(list),
                             [&](const std::string& t) { return t != text; });
        set_list(source, m, list);
    }
}

std::size_t clear_categories(const MailStore& source, Ids selected) {
    std::size_t changed = 0;
    for (const Message& m : known(source, selected)) {
        if (m.categories.empty())
            continue;
        set_list(source, m, {});
        ++changed;
    }
    return changed;
}

CategoryMenuData category_menu_data(std::span<const Category> categories,
                                    std::span<const Message> selected, CategoryMenuHandle handle) {
    const Resolver resolve(categories);
    // How many selected messages carry each category, and each text that stands for none.
    std::vector<std::size_t> carrying(categories.size(), 0);
    std::map<std::string_view, std::size_t> carrying_text;
    for (const Message& m : selected) {
        // The flags and the set count a message once per category or text, however often it
        // repeats it. With two messages selected, one holding both "work" and "Work" and the other
        // nothing, the count has to be 1; counting texts would give 2 and check the entry wrongly.
        std::vector<bool> has(categories.size(), false);
        std::set<std::string_view> texts;
        for (const std::string& text : m.categories) {
            // The resolver returns a pointer into this same list, so the difference is the
            // category's index.
            if (const Category* c = resolve(text))
                has[std::size_t(c - categories.data())] = true;
            else
                texts.insert(text);
        }
        for (std::size_t i = 0; i < has.size(); ++i)
            carrying[i] += has[i] ? 1 : 0;
        for (std::string_view text : texts)
            ++carrying_text[text];
    }

    CategoryMenuData data;
    data.categories.assign(categories.begin(), categories.end());
    // Without the check for an empty selection, 0 == 0 would mark every category as checked.
    for (std::size_t count : carrying)
        data.checked.push_back(!selected.empty() && count == selected.size());
    for (std::string& text : other_categories(categories, selected)) {
        // Read before the text is moved into the entry on the next line. An empty selection gives
        // no other texts, so no extra guard is needed here.
        const bool checked = carrying_text[text] == selected.size();
        data.others.push_back({std::move(text), checked});
    }
    data.any =
        std::ranges::any_of(selected, [](const Message& m) { return !m.categories.empty(); });
    data.handle = std::move(handle);
    return data;
}

} // namespace ostrel_mail_ui::categories
