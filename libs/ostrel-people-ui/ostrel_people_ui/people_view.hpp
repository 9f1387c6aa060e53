#pragma once

// The people module drawn: the root "people-module" (key context "People", handling new
// contact, delete and focus search) over the three panes "people-panes": the navigation, the
// list pane (search header, the grouped list "people-list" with its context menu, the status
// line) and the scrolling card pane "people-card". The view owns the child widgets' entities
// (search input, grouped list); each sync brings them to the module's state, and what the user
// does there goes to an operation of the module. The module's events become notices,
// confirmation dialogs, focus moves and scrolls here.

#include "ostrel_people_ui/people_module.hpp"

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QScrollArea;

namespace ui_kit::widgets {
class TextInput;
struct TextInputState;
} // namespace ui_kit::widgets
namespace ostrel_ui::grouped_list {
class GroupedList;
class GroupedListState;
} // namespace ostrel_ui::grouped_list
namespace ostrel_ui::section_nav {
class SectionNavWidget;
}
namespace ostrel_ui::split_panes {
class SplitPanes;
}
namespace ostrel_ui::text_line {
class TextLine;
}
namespace ostrel_people_ui::card {
class CardPane;
}

namespace ostrel_people_ui::panes {

using module::PeopleModule;

// The accessible name of a list row: "Favorite", the name (also when empty) and the detail
// when not empty, joined by the list separator.
std::string row_spoken_label(bool favorite, std::string_view name, std::string_view detail);

// "n contacts", or "n results" while the trimmed query is not empty.
std::string status_text(std::string_view query, std::size_t count);

class PeopleView final : public ui_kit::widgets::View<PeopleModule> {
public:
    explicit PeopleView(const ui_kit::Handle<PeopleModule>& module, QWidget* parent = nullptr);
    ~PeopleView() override;

    ostrel_ui::split_panes::SplitPanes* split() const { return split_; }
    ostrel_ui::section_nav::SectionNavWidget* nav() const { return nav_; }
    ostrel_ui::grouped_list::GroupedList* list() const { return list_; }
    ui_kit::widgets::TextInput* search_input() const { return search_; }
    ostrel_ui::text_line::TextLine* status() const { return status_; }
    card::CardPane* card() const { return card_; }
    QScrollArea* card_scroll() const { return card_scroll_; }
    const ui_kit::Handle<ostrel_ui::grouped_list::GroupedListState>& list_state() const;

    // Moves the keyboard focus into the contact list.
    void focus_list();

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Parts;

    QWidget* build_nav();
    QWidget* build_list_pane();
    QWidget* build_card();
    void subscribe_children();
    void subscribe_module();
    void sync_nav(const PeopleModule& m);
    void sync_list(const PeopleModule& m);
    void sync_card(const PeopleModule& m);

    std::unique_ptr<Parts> parts_;
    ostrel_ui::split_panes::SplitPanes* split_ = nullptr;
    ostrel_ui::section_nav::SectionNavWidget* nav_ = nullptr;
    ui_kit::widgets::TextInput* search_ = nullptr;
    ostrel_ui::grouped_list::GroupedList* list_ = nullptr;
    ostrel_ui::text_line::TextLine* status_ = nullptr;
    QScrollArea* card_scroll_ = nullptr;
    card::CardPane* card_ = nullptr;
    std::vector<ui_kit::Subscription> subscriptions_;
};

// The module's retained widget.
PeopleView* render_panes(const ui_kit::Handle<PeopleModule>& module, QWidget* parent = nullptr);

} // namespace ostrel_people_ui::panes
