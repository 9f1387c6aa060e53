#pragma once

// The contact-list editor: a modal dialog that creates a list or changes the name and members
// of one. Every contact of every book is offered once, in the contact list's order and with its
// row title; what is checked is saved in that order, never in click order. A store error stays
// under the name until the name is edited or the next save replaces it. The dialog only closes
// by Cancel, Escape or its opener after the saved event. Main thread only.

#include "ostrel_people_ui/people_module.hpp"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QLabel;
class QScrollArea;
class QCheckBox;

namespace ui_kit::widgets {
class Button;
class Dialog;
class TextInput;
struct TextInputState;
} // namespace ui_kit::widgets
namespace ostrel_ui::form_field {
class FormFieldWidget;
}

namespace ostrel_people_ui::group_editor {

using module::ContactStore;
using module::ContactStoreError;
using module::GroupInfo;
using module::PeopleSettings;

struct MemberCandidate {
    std::string id;
    std::shared_ptr<const std::string> label;
    friend bool operator==(const MemberCandidate& a, const MemberCandidate& b) {
        return a.id == b.id && *a.label == *b.label;
    }
};

// Every contact of every book once, grouped and ordered as the contact list shows them, each
// with the list row's title.
std::vector<MemberCandidate> member_candidates(ContactStore& store, const PeopleSettings& settings,
                                               bool sort_by_family);

struct GroupEditorEvent {
    struct Saved {
        GroupInfo group;
        friend bool operator==(const Saved&, const Saved&) = default;
    };
};

class GroupEditor {
public:
    using Ctx = ui_kit::UpdateContext<GroupEditor>;
    using StorePtr = std::shared_ptr<ContactStore>;
    using Input = ui_kit::Handle<ui_kit::widgets::TextInputState>;

    // Opens the dialog in the window of `window`, for `group` or, without one, for a new list;
    // none when `window` lies in no window.
    static std::optional<ui_kit::Handle<GroupEditor>>
    open(StorePtr store, const PeopleSettings& settings, bool sort_by_family,
         std::optional<GroupInfo> group, QWidget* window, ui_kit::App& app);

    GroupEditor(StorePtr store, std::vector<MemberCandidate> candidates,
                std::optional<std::string> group_id, Input name_input,
                std::set<std::string> selected);

    void toggle_member(const std::string& id, bool checked, Ctx& ctx);
    // The store call with the name as typed and the checked candidates in candidate order.
    void save(Ctx& ctx);
    // The error goes with the first change of the name.
    void name_changed(Ctx& ctx);

    const std::optional<ContactStoreError>& error() const { return error_; }
    const std::vector<MemberCandidate>& candidates() const { return candidates_; }
    const std::optional<std::string>& group_id() const { return group_id_; }
    const Input& name_input() const { return name_input_; }
    // May hold ids of contacts that are gone: they count, but are not saved.
    const std::set<std::string>& selected() const { return selected_; }
    ui_kit::widgets::Dialog* dialog() const { return dialog_.data(); }

private:
    std::optional<ContactStoreError> error_;
    std::vector<MemberCandidate> candidates_;
    std::optional<std::string> group_id_;
    StorePtr store_;
    Input name_input_;
    std::set<std::string> selected_;
    QPointer<ui_kit::widgets::Dialog> dialog_;
    ui_kit::Subscription name_changes_;
};

// The dialog's content: the name field, the member list "group-members" with a check box
// "group-member-<n>" per candidate, the count, and the buttons "group-editor-cancel" and
// "group-editor-create".
class GroupEditorView final : public ui_kit::widgets::View<GroupEditor> {
public:
    explicit GroupEditorView(const ui_kit::Handle<GroupEditor>& editor, QWidget* parent = nullptr);

    ui_kit::widgets::TextInput* name_input() const { return name_; }
    ostrel_ui::form_field::FormFieldWidget* name_field() const { return field_; }
    const std::vector<QCheckBox*>& member_boxes() const { return boxes_; }
    QLabel* count() const { return count_; }
    ui_kit::widgets::Button* cancel_button() const { return cancel_; }
    ui_kit::widgets::Button* save_button() const { return save_; }

protected:
    void sync() override;

private:
    ui_kit::widgets::TextInput* name_ = nullptr;
    ostrel_ui::form_field::FormFieldWidget* field_ = nullptr;
    QLabel* members_label_ = nullptr;
    QScrollArea* members_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    QLabel* count_ = nullptr;
    ui_kit::widgets::Button* cancel_ = nullptr;
    ui_kit::widgets::Button* save_ = nullptr;
};

} // namespace ostrel_people_ui::group_editor
