#include "ostrel_ui/recipient_field/state.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>

namespace ostrel_ui::recipient_field {

namespace kit = ui_kit::widgets;

RecipientFieldState::RecipientFieldState(ui_kit::Handle<kit::TextInputState> input)
    : input(std::move(input)) {}

ui_kit::Handle<RecipientFieldState> RecipientFieldState::create(ui_kit::App& app) {
    auto state = app.make<RecipientFieldState>(app.make<kit::TextInputState>());
    auto weak = state.downgrade();
    state.update([&](RecipientFieldState& s, Ctx&) {
        s.input_events_ = ui_kit::subscribe<kit::TextInputEvent>(
            s.input, [weak](const kit::TextInputEvent& event) {
                if (auto field = weak.upgrade())
                    field->update(
                        [&](RecipientFieldState& f, Ctx& ctx) { f.on_input_event(event, ctx); });
            });
    });
    return state;
}

void RecipientFieldState::suggest_with(SuggestionProvider provider) {
    suggest = std::make_shared<const SuggestionProvider>(std::move(provider));
}

bool RecipientFieldState::push_recipient(Recipient recipient) {
    std::string lowered = ostrel_core::text::to_lower(recipient.address);
    for (const auto& r : recipients)
        if (ostrel_core::text::to_lower(r.address) == lowered)
            return false;
    recipients.push_back(std::move(recipient));
    return true;
}

bool RecipientFieldState::add_recipient(Recipient recipient, Ctx& ctx) {
    if (!push_recipient(std::move(recipient)))
        return false;
    ctx.emit(RecipientsChanged{});
    ctx.notify();
    return true;
}

void RecipientFieldState::add_recipients(std::vector<Recipient> list, Ctx& ctx) {
    bool added = false;
    for (auto& r : list)
        added = push_recipient(std::move(r)) || added;
    if (added)
        ctx.emit(RecipientsChanged{});
    ctx.notify();
}

void RecipientFieldState::remove_recipient(std::size_t index, Ctx& ctx) {
    if (index >= recipients.size())
        return;
    recipients.erase(recipients.begin() + std::ptrdiff_t(index));
    ctx.emit(RecipientsChanged{});
    ctx.notify();
}

void RecipientFieldState::set_input_text(std::string text) {
    input.update(
        [&](kit::TextInputState& s, auto& input_ctx) { s.set_text(std::move(text), input_ctx); });
}

void RecipientFieldState::clear_suggestions() {
    suggestions.clear();
    highlighted.reset();
}

void RecipientFieldState::accept_suggestion(std::size_t index, Ctx& ctx) {
    if (index >= suggestions.size())
        return;
    Recipient chosen = suggestions[index];
    set_input_text({});
    clear_suggestions();
    add_recipients({std::move(chosen)}, ctx);
}

void RecipientFieldState::commit_input(Ctx& ctx) {
    std::string text = input.read().text;
    Split split = split_recipients(text);
    std::vector<Recipient> parsed;
    for (auto token : split.tokens)
        if (auto r = parse_recipient(token))
            parsed.push_back(std::move(*r));
    if (auto r = parse_recipient(split.rest))
        parsed.push_back(std::move(*r));
    if (!text.empty())
        set_input_text({});
    clear_suggestions();
    add_recipients(std::move(parsed), ctx);
}

void RecipientFieldState::text_changed(std::string_view text, Ctx& ctx) {
    Split split = split_recipients(text);
    std::vector<Recipient> completed;
    for (auto token : split.tokens)
        if (auto r = parse_recipient(token))
            completed.push_back(std::move(*r));

    std::string_view rest = split.rest;
    while (!rest.empty()) {
        std::size_t i = 0;
        if (!ostrel_core::text::is_white_space(ostrel_core::text::next_char(rest, i)))
            break;
        rest.remove_prefix(i);
    }
    if (rest.size() != text.size())
        set_input_text(std::string(rest));

    std::vector<Recipient> found;
    std::string_view query = ostrel_core::text::trim(rest);
    if (suggest && *suggest && !query.empty()) {
        // The duplicate check's comparison: a candidate it would refuse is never offered.
        std::vector<std::string> present;
        present.reserve(recipients.size());
        for (const auto& r : recipients)
            present.push_back(ostrel_core::text::to_lower(r.address));
        for (auto& candidate : (*suggest)(query)) {
            if (found.size() == max_suggestions)
                break;
            if (std::ranges::find(present, ostrel_core::text::to_lower(candidate.address)) ==
                present.end())
                found.push_back(std::move(candidate));
        }
    }
    suggestions = std::move(found);
    highlighted.reset();
    add_recipients(std::move(completed), ctx);
}

void RecipientFieldState::on_input_event(const kit::TextInputEvent& event, Ctx& ctx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, kit::TextChanged>) {
                text_changed(e.text, ctx);
            } else if constexpr (std::is_same_v<E, kit::EnterPressed>) {
                if (highlighted)
                    accept_suggestion(*highlighted, ctx);
                else
                    commit_input(ctx);
            } else if constexpr (std::is_same_v<E, kit::FocusGained>) {
                ctx.notify();
            } else if (e.window_still_active) {
                commit_input(ctx);
            } else {
                // Another window came to the front: the user comes back to the typed text.
                clear_suggestions();
                ctx.notify();
            }
        },
        event);
}

void RecipientFieldState::highlight_next(Ctx& ctx) {
    std::size_t n = suggestions.size();
    if (n == 0)
        return;
    highlighted = highlighted ? (*highlighted + 1) % n : 0;
    ctx.notify();
}

void RecipientFieldState::highlight_previous(Ctx& ctx) {
    std::size_t n = suggestions.size();
    if (n == 0)
        return;
    highlighted = highlighted ? (*highlighted + n - 1) % n : n - 1;
    ctx.notify();
}

void RecipientFieldState::dismiss_suggestions(Ctx& ctx) {
    clear_suggestions();
    ctx.notify();
}

bool RecipientFieldState::backspace(Ctx& ctx) {
    if (!input.read().text.empty() || recipients.empty())
        return false;
    remove_recipient(recipients.size() - 1, ctx);
    return true;
}

bool RecipientFieldState::suggestions_shown() const {
    return !suggestions.empty() && input.read().focused;
}

} // namespace ostrel_ui::recipient_field
