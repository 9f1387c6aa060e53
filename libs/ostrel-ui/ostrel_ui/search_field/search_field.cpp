#include "ostrel_ui/search_field/search_field.hpp"

#include <QVBoxLayout>
#include <cmath>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/overlay.hpp>

namespace ostrel_ui::search_field {

namespace kit = ui_kit::widgets;

SearchFieldState::SearchFieldState(ui_kit::Handle<kit::TextInputState> input)
    : input(std::move(input)) {}

ui_kit::Handle<SearchFieldState> SearchFieldState::create(ui_kit::App& app) {
    auto state = app.make<SearchFieldState>(app.make<kit::TextInputState>());
    auto weak = state.downgrade();
    state.update([&](SearchFieldState& s, Ctx&) {
        s.input_events_ = ui_kit::subscribe<kit::TextInputEvent>(
            s.input, [weak](const kit::TextInputEvent& event) {
                if (auto field = weak.upgrade())
                    field->update(
                        [&](SearchFieldState& f, Ctx& ctx) { f.handle_input_event(event, ctx); });
            });
    });
    return state;
}

void SearchFieldState::clear(Ctx& ctx) {
    if (suggestions.empty() && !highlighted)
        return;
    suggestions.clear();
    highlighted.reset();
    ctx.notify();
}

void SearchFieldState::set_text(std::string text, Ctx& ctx) {
    input.update(
        [&](kit::TextInputState& s, auto& input_ctx) { s.set_text(std::move(text), input_ctx); });
    clear(ctx);
}

void SearchFieldState::refresh_suggestions(std::string_view text, Ctx& ctx) {
    std::vector<SearchSuggestion> found;
    if (provider && *provider) {
        found = (*provider)(text);
        if (found.size() > max_suggestions)
            found.resize(max_suggestions);
    }
    suggestions = std::move(found);
    highlighted.reset();
    ctx.notify();
}

void SearchFieldState::choose(std::size_t index, Ctx& ctx) {
    if (index >= suggestions.size())
        return;
    std::string value = suggestions[index].value;
    input.update([&](kit::TextInputState& s, auto& input_ctx) { s.set_text(value, input_ctx); });
    refresh_suggestions(value, ctx);
    ctx.emit(SearchFieldEvent{Query{value}});
}

void SearchFieldState::handle_input_event(const kit::TextInputEvent& event, Ctx& ctx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, kit::TextChanged>) {
                refresh_suggestions(e.text, ctx);
                ctx.emit(SearchFieldEvent{Query{e.text}});
            } else if constexpr (std::is_same_v<E, kit::EnterPressed>) {
                if (highlighted)
                    choose(*highlighted, ctx);
                else
                    clear(ctx);
            } else if constexpr (std::is_same_v<E, kit::FocusGained>) {
                refresh_suggestions(input.read().text, ctx);
            } else {
                clear(ctx);
            }
        },
        event);
}

void SearchFieldState::escape(Ctx& ctx) {
    if (!suggestions.empty()) {
        clear(ctx);
        return;
    }
    ctx.emit(SearchFieldEvent{Cancel{}});
}

bool SearchFieldState::move_highlight(int step, Ctx& ctx) {
    if (!is_open())
        return false;
    std::size_t n = suggestions.size();
    if (highlighted)
        highlighted = (*highlighted + n + std::size_t(step > 0 ? 1 : n - 1)) % n;
    else
        highlighted = step > 0 ? 0 : n - 1;
    ctx.notify();
    return true;
}

bool SearchFieldState::is_open() const {
    return !suggestions.empty() && input.read().focused;
}

SearchField::SearchField(ui_kit::Handle<SearchFieldState> state, QWidget* parent)
    : View(std::move(state), parent), input_(new kit::TextInput(entity().read().input, this)),
      overlay_(new kit::Overlay(this)) {
    setObjectName("search-field");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input_);
    input_->set_icon(icons::path(icons::AppIcon::Search));

    auto handle = entity();
    kit::on_action<kit::input::Escape>(
        input_, ui_kit::Phase::Bubble, [handle](const auto&, ui_kit::KeyHandlerContext&) {
            handle.update([](SearchFieldState& s, auto& ctx) { s.escape(ctx); });
        });
    auto move = [handle](int step) {
        return [handle, step](const auto&, ui_kit::KeyHandlerContext& key) {
            bool moved = handle.update(
                [&](SearchFieldState& s, auto& ctx) { return s.move_highlight(step, ctx); });
            // A closed list leaves the keys to the input and its owners.
            if (!moved)
                key.propagate();
        };
    };
    kit::on_action<kit::input::MoveUp>(input_, ui_kit::Phase::Bubble, move(-1));
    kit::on_action<kit::input::MoveDown>(input_, ui_kit::Phase::Bubble, move(+1));

    overlay_->setObjectName("search-suggestions");
    overlay_->set_gap(kit::Metrics::px(0.25));
    overlay_->set_min_width(280);
    int pad = int(std::lround(kit::Metrics::px(0.25)));
    overlay_->column()->setContentsMargins(pad, pad, pad, pad);
}

void SearchField::sync() {
    const SearchFieldState& s = entity().read();
    QString label = QString::fromStdString(s.label);
    if (overlay_->accessibleName() != label)
        overlay_->setAccessibleName(label);
    if (!s.is_open()) {
        overlay_->close();
        return;
    }
    auto handle = entity();
    auto rows = suggestion_rows(
        s.suggestions, s.highlighted, ui_kit::App::current().theme(), [handle](std::size_t index) {
            handle.update([&](SearchFieldState& f, auto& ctx) { f.choose(index, ctx); });
        });
    while (rows_.size() > rows.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < rows_.size()) {
            rows_[i]->apply(rows[i]);
        } else {
            rows_.push_back(rows[i].render(overlay_));
            overlay_->column()->addWidget(rows_.back());
        }
    }
    overlay_->open();
}

} // namespace ostrel_ui::search_field
