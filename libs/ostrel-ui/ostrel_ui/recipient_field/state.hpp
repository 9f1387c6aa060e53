// The recipient field's state: the entries, the suggestions offered while the user types, and
// the text input the field reads from. Completed addresses leave the input as soon as a separator
// is typed; nothing typed is lost when the focus moves on. The owner sets the texts, an initial
// list and a provider inside an update right after `create`, then listens to
// `RecipientsChanged`.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_ui/recipient_field/text_rules.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <vector>

namespace ostrel_ui::recipient_field {

inline constexpr std::size_t max_suggestions = 8;

struct RecipientsChanged {
    bool operator==(const RecipientsChanged&) const = default;
};

using SuggestionProvider = std::function<std::vector<Recipient>(std::string_view)>;

struct RecipientFieldTexts {
    std::string label;   // the field's name, its accessible label
    std::string remove;  // the chip's remove button
    std::string invalid; // marks an invalid address in a chip's tooltip
    bool operator==(const RecipientFieldTexts&) const = default;
};

struct InputMenuTexts {
    std::string cut;
    std::string copy;
    std::string paste;
    std::string select_all;
};

struct RecipientFieldState {
    using Ctx = ui_kit::UpdateContext<RecipientFieldState>;

    std::optional<std::size_t> highlighted;
    std::vector<Recipient> recipients;
    std::vector<Recipient> suggestions;
    RecipientFieldTexts texts;
    std::optional<InputMenuTexts> menu_texts; // none: the input has no context menu
    ui_kit::Handle<ui_kit::widgets::TextInputState> input;
    std::shared_ptr<const SuggestionProvider> suggest;

    explicit RecipientFieldState(ui_kit::Handle<ui_kit::widgets::TextInputState> input);
    // A state with its own input, following the input's events.
    static ui_kit::Handle<RecipientFieldState> create(ui_kit::App& app);

    // Configuration by the owner; no event, no redraw.
    void set_texts(RecipientFieldTexts value) { texts = std::move(value); }
    void set_menu_texts(InputMenuTexts value) { menu_texts = std::move(value); }
    // Taken as given: no duplicate check.
    void with_recipients(std::vector<Recipient> list) { recipients = std::move(list); }
    void suggest_with(SuggestionProvider provider);

    bool add_recipient(Recipient recipient, Ctx& ctx);
    void add_recipients(std::vector<Recipient> list, Ctx& ctx);
    // Appends unless the address is present already; no event, no redraw.
    bool push_recipient(Recipient recipient);
    void remove_recipient(std::size_t index, Ctx& ctx);
    void accept_suggestion(std::size_t index, Ctx& ctx);
    // Turns everything typed into entries; owners call it before they read the list.
    void commit_input(Ctx& ctx);

    void highlight_next(Ctx& ctx);
    void highlight_previous(Ctx& ctx);
    void dismiss_suggestions(Ctx& ctx);
    // Removes the last entry when the input is empty; false when the input should delete a
    // character instead.
    bool backspace(Ctx& ctx);

    void on_input_event(const ui_kit::widgets::TextInputEvent& event, Ctx& ctx);
    // The list shows: the input has the focus and there is a suggestion.
    bool suggestions_shown() const;

private:
    void text_changed(std::string_view text, Ctx& ctx);
    void set_input_text(std::string text);
    void clear_suggestions();

    ui_kit::Subscription input_events_;
};

} // namespace ostrel_ui::recipient_field
