#pragma once

// The right-hand pane of the people module: the contact card of the selected contact, the group
// card of the group chosen in the navigation when no contact is selected, or the empty state.
// What it shows is read from the store at every drawing (`card_content`); the widget keeps its
// buttons and swaps only the parts whose content changed, and hands clicks to the owner's
// operations.

#include <QWidget>
#include <functional>
#include <optional>
#include <ostrel_people_ui/card_model.hpp>
#include <ostrel_people_ui/contact_list.hpp>
#include <string>
#include <variant>
#include <vector>

class QVBoxLayout;

namespace ui_kit::widgets {
class Button;
class Icon;
} // namespace ui_kit::widgets
namespace ostrel_ui::text_line {
class TextLine;
}
namespace ostrel_ui::person_avatar {
class PersonAvatarWidget;
}

namespace ostrel_people_ui::card {

using contact_list::ContactStore;
using contact_list::NavEntry;

struct ContactCard {
    std::string id;
    CardModel model;
    bool writable = false; // the contact's book is found and writable
    friend bool operator==(const ContactCard&, const ContactCard&) = default;
};

struct GroupMember {
    std::string name;  // shortened to 80 grapheme clusters
    std::string email; // the first address, or empty
    friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

struct GroupCard {
    std::string id;
    std::string name;
    std::vector<GroupMember> members; // the members found, in member order
    bool any_email = false;
    friend bool operator==(const GroupCard&, const GroupCard&) = default;
};

struct EmptyCard {
    friend bool operator==(const EmptyCard&, const EmptyCard&) = default;
};

using CardContent = std::variant<EmptyCard, ContactCard, GroupCard>;

// The selected contact when the store finds it; else the group of `nav` when found; else empty.
CardContent card_content(ContactStore& store, const std::optional<std::string>& selected,
                         const std::optional<NavEntry>& nav, const PeopleSettings& settings);

// What the card's buttons run.
struct CardActions {
    std::function<void()> send_mail;
    std::function<void()> edit;            // the contact
    std::function<void()> remove;          // ask to delete the contact
    std::function<void()> toggle_favorite; // of the contact
    std::function<void()> edit_group;
    std::function<void()> remove_group; // ask to delete the group
};

class CardPane final : public QWidget {
public:
    explicit CardPane(QWidget* parent = nullptr);
    ~CardPane() override;

    void set_actions(CardActions actions);
    // Shows the content; the same content again changes nothing.
    void show_content(const CardContent& content);
    const CardContent& content() const { return content_; }

private:
    struct Parts;
    void build();
    void show_contact(const ContactCard& card);
    void show_group(const GroupCard& card);
    void show_empty();
    void recolor();

    std::unique_ptr<Parts> parts_;
    CardActions actions_;
    CardContent content_;
    bool shown_ = false;
};

} // namespace ostrel_people_ui::card
