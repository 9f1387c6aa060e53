// The search field: a single-line input with a list of suggestions that opens under it while
// the input has the focus. The owner creates the state, gives it a provider, listens to its
// events and shows its view where the search box belongs. The field keeps the suggestions current
// as the text changes, walks them with Up and Down, and reports the query to the owner.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_ui/search_field/suggestion_row.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/view.hpp>
#include <variant>
#include <vector>

namespace ui_kit::widgets {
class Overlay;
}

namespace ostrel_ui::search_field {

// At most this many suggestions are offered; a provider's further results are dropped.
inline constexpr std::size_t max_suggestions = 10;

struct Query {
    std::string text;
    bool operator==(const Query&) const = default;
};
// Escape while no suggestions were open.
struct Cancel {
    bool operator==(const Cancel&) const = default;
};
using SearchFieldEvent = std::variant<Query, Cancel>;

using SuggestionProvider = std::function<std::vector<SearchSuggestion>(std::string_view)>;

struct SearchFieldState {
    using Ctx = ui_kit::UpdateContext<SearchFieldState>;

    std::optional<std::size_t> highlighted;
    std::vector<SearchSuggestion> suggestions;
    std::string label; // the suggestion list's accessible label; empty for none
    ui_kit::Handle<ui_kit::widgets::TextInputState> input;
    std::shared_ptr<const SuggestionProvider> provider;

    explicit SearchFieldState(ui_kit::Handle<ui_kit::widgets::TextInputState> input);
    // A state with its own input, following the input's events.
    static ui_kit::Handle<SearchFieldState> create(ui_kit::App& app);

    // The input shows `text`; the suggestions go. No event.
    void set_text(std::string text, Ctx& ctx);
    void refresh_suggestions(std::string_view text, Ctx& ctx);
    // Takes suggestion `index` into the input and emits `Query` with it; a stale index does
    // nothing.
    void choose(std::size_t index, Ctx& ctx);
    void handle_input_event(const ui_kit::widgets::TextInputEvent& event, Ctx& ctx);
    // Closes an open list, else emits `Cancel`.
    void escape(Ctx& ctx);
    // Moves the highlight by `step` (±1) with wrap-around; false, changing nothing, while the
    // list is closed.
    bool move_highlight(int step, Ctx& ctx);
    // The list shows: the input has the focus and there is a suggestion.
    bool is_open() const;

private:
    void clear(Ctx& ctx);

    ui_kit::Subscription input_events_;
};

class SearchField final : public ui_kit::widgets::View<SearchFieldState> {
    Q_OBJECT
public:
    explicit SearchField(ui_kit::Handle<SearchFieldState> state, QWidget* parent = nullptr);

    ui_kit::widgets::TextInput* input() const { return input_; }
    ui_kit::widgets::Overlay* suggestions() const { return overlay_; }

protected:
    void sync() override;

private:
    ui_kit::widgets::TextInput* input_;
    ui_kit::widgets::Overlay* overlay_;
    std::vector<SuggestionRowWidget*> rows_;
};

} // namespace ostrel_ui::search_field
