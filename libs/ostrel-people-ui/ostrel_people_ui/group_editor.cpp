/*
 * Builds a modal dialog around an editor entity and keeps its widgets in step with that entity's
 * state. `open` takes the candidates from the store, creates the name input and the editor, places
 * the view and its two buttons in a dialog and connects the signals. Check boxes and the name
 * input change the entity, and `sync` copies the entity's state back into the widgets. Save
 * button, Enter and the dialog's confirm action all end in `save`, which either stores an error
 * for `sync` to show or emits `Saved` and leaves the dialog open.
 */
#include "ostrel_people_ui/group_editor.hpp"

#include "ostrel_people_ui/contact_list.hpp"
#include "ostrel_people_ui/texts.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unordered_set>
#include <utility>
#include <variant>

namespace ostrel_people_ui::group_editor {
namespace {

namespace kit = ui_kit::widgets;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Rounds to the nearest whole pixel for Qt's integer layout calls: a scaled 10.5 gives 11, where a
// plain cast would give 10.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// The floor of 1 matters because QFont accepts only pixel sizes above zero. Family and weight of
// the widget's font are kept.
void set_pixel_size(QWidget* widget, double px16) {
    QFont font = widget->font();
    font.setPixelSize(std::max(1, px(px16)));
    widget->setFont(font);
}

// The colour is looked up at the time of the call and then fixed in the palette, so `sync` calls
// this again on each run instead of relying on the constructor.
void set_text_color(QWidget* widget, const char* name) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    palette.setColor(QPalette::Text, kit::theme_color(name));
    widget->setPalette(palette);
}

// The member list's frame: 1 px border, rounded corners, the page's background inside.
class MemberFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path. For a widget 100 px wide the path runs from 0.5 to
        // 99.5, so the stroke covers 0 to 100 and is not cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = kit::Metrics::px(0.375);
        p.setPen(QPen(kit::theme_color("border"), 1));
        p.setBrush(kit::theme_color("background"));
        p.drawRoundedRect(box, radius, radius);
    }
};

// Widget callbacks go through this with a weak handle, so they do not keep the editor alive and do
// nothing once it is gone. The closures capture by reference, so `fn` has to run before this
// returns and must not be stored.
void on_editor(const ui_kit::Weak<GroupEditor>& weak,
               const std::function<void(GroupEditor&, GroupEditor::Ctx&)>& fn) {
    if (const auto h = weak.upgrade())
        h->update([&](GroupEditor& e, GroupEditor::Ctx& ctx) { fn(e, ctx); });
}

} // namespace

std::vector<MemberCandidate> member_candidates(ContactStore& store, const PeopleSettings& settings,
                                               bool sort_by_family) {
    // A card filed in two books is one contact and gets one box.
    std::unordered_set<std::string> seen;
    // `insert` reports true only the first time a key is met: of cards with the keys a, b, a the
    // third is dropped, and the label of a comes from its first card. The key is copied into
    // `seen` before the contact is moved away.
    std::vector<contact_list::SharedContact> contacts;
    for (auto& contact : store.all_contacts())
        if (seen.insert(contact.key).second)
            contacts.push_back(
                std::make_shared<const contact_list::ContactEntry>(std::move(contact)));
    std::vector<MemberCandidate> out;
    // The size has to be read here, because the loop below moves `contacts` into the grouping.
    // Group headings are dropped there; only the order across the groups remains.
    out.reserve(contacts.size());
    for (const auto& group : contact_list::group_and_sort(std::move(contacts), sort_by_family))
        for (const auto& contact : group.contacts)
            out.push_back({contact->key,
                           std::make_shared<const std::string>(
                               contact_list::row_model(*contact, settings, sort_by_family).name)});
    return out;
}

// `dialog_` and `name_changes_` stay empty here; `open` fills them in once the dialog and a handle
// to this editor exist.
GroupEditor::GroupEditor(StorePtr store, std::vector<MemberCandidate> candidates,
                         std::optional<std::string> group_id, Input name_input,
                         std::set<std::string> selected)
    : candidates_(std::move(candidates)), group_id_(std::move(group_id)), store_(std::move(store)),
      name_input_(std::move(name_input)), selected_(std::move(selected)) {}

// The window is checked before anything is created, so the early return leaves nothing behind. The
// candidates are taken once: contacts that enter the store while the dialog is open get no box.
std::optional<ui_kit::Handle<GroupEditor>>
GroupEditor::open(StorePtr store, const PeopleSettings& settings, bool sort_by_family,
                  std::optional<GroupInfo> group, QWidget* window, ui_kit::App& app) {
    kit::Root* root = window ? kit::Root::of(window) : nullptr;
    if (!root)
        return std::nullopt;
    texts::register_resources();
    // Must come before `store` is moved into the editor below.
    auto candidates = member_candidates(*store, settings, sort_by_family);
    std::set<std::string> selected;
    std::optional<std::string> group_id;
    kit::TextInputState input;
    if (group) {
        // The set drops repeated ids, so members a, b, a count as 2. Setting `group_id` next is
        // what later makes `save` update the group instead of creating one.
        selected.insert(group->members.begin(), group->members.end());
        group_id = group->key;
        input.text = group->name;
    }
    auto name_input = app.make<kit::TextInputState>(std::move(input));
    auto editor = app.make<GroupEditor>(std::move(store), std::move(candidates),
                                        std::move(group_id), name_input, std::move(selected));

    auto* dialog = new kit::Dialog(*root);
    dialog->set_title(ostrel_i18n::tr(group ? "people-group-edit-title" : "people-group-title"));
    dialog->set_width(480);
    // The dialog goes away after closing, so the editor and the frame callback below hold
    // `QPointer`s, which turn null when it is deleted.
    ostrel_ui::confirm_dialog::delete_when_closed(dialog);
    auto* view = new GroupEditorView(editor);
    dialog->set_content(view);
    // The dialog's own pair gives way to the editor's buttons; Escape still cancels.
    auto* footer = new QWidget;
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(8));
    buttons->addStretch(1);
    // Adding the buttons to the footer's layout makes the footer their parent instead of the view.
    // The view still reaches them through its own pointers.
    buttons->addWidget(view->cancel_button());
    buttons->addWidget(view->save_button());
    dialog->set_footer(footer);

    const auto weak = editor.downgrade();
    // `dialog` is also the context object, so the connection ends with it and the captured raw
    // pointer cannot outlive it.
    QObject::connect(view->cancel_button(), &QAbstractButton::clicked, dialog,
                     [dialog] { dialog->cancel(); });
    QObject::connect(view->save_button(), &QAbstractButton::clicked, dialog,
                     [weak] { on_editor(weak, [](GroupEditor& e, Ctx& ctx) { e.save(ctx); }); });
    // The confirm action saves and leaves the dialog to its opener.
    dialog->on_ok([weak] {
        on_editor(weak, [](GroupEditor& e, Ctx& ctx) { e.save(ctx); });
        return false;
    });
    // The editor keeps the subscription while the callback holds only a weak handle, so the two
    // form no ownership cycle. Events other than a text change or Enter are ignored.
    editor.update([&](GroupEditor& e, Ctx&) {
        e.dialog_ = dialog;
        e.name_changes_ = ui_kit::subscribe<kit::TextInputEvent>(
            name_input, [weak](const kit::TextInputEvent& event) {
                if (std::holds_alternative<kit::TextChanged>(event))
                    on_editor(weak, [](GroupEditor& e, Ctx& ctx) { e.name_changed(ctx); });
                else if (std::holds_alternative<kit::EnterPressed>(event))
                    on_editor(weak, [](GroupEditor& e, Ctx& ctx) { e.save(ctx); });
            });
    });
    dialog->open();
    // Once, on the first frame; later the focus stays where the user puts it.
    QPointer<kit::TextInput> name = view->name_input();
    QPointer<kit::Dialog> guard = dialog;
    // The callback runs later, when the dialog may already be closed or deleted. The pointers
    // cover deletion, `is_open` covers a dialog that is closed but still exists.
    root->on_next_frame([name, guard] {
        if (name && guard && guard->is_open())
            name->setFocus(Qt::OtherFocusReason);
    });
    return editor;
}

void GroupEditor::toggle_member(const std::string& id, bool checked, Ctx& ctx) {
    if (checked)
        selected_.insert(id);
    else
        selected_.erase(id);
    ctx.notify();
}

// Notifies only when there was an error to clear, so ordinary typing does not refresh every check
// box.
void GroupEditor::name_changed(Ctx& ctx) {
    if (error_) {
        error_.reset();
        ctx.notify();
    }
}

// Walks the candidates rather than the set. With candidates c, a, b and a selection of a, b, x,
// the store gets a, b, while the count label shows 3.
void GroupEditor::save(Ctx& ctx) {
    const std::string name = name_input_.read().text;
    std::vector<std::string> members;
    for (const MemberCandidate& candidate : candidates_)
        if (selected_.contains(candidate.id))
            members.push_back(candidate.id);
    // Only one branch runs, so `members` is moved once. The name is passed on without trimming or
    // an emptiness check; the store's result decides whether it is accepted.
    auto saved = group_id_ ? store_->update_group(*group_id_, name, std::move(members))
                           : store_->create_group(name, std::move(members));
    if (!saved) {
        error_ = std::move(saved.error());
        ctx.notify();
        return;
    }
    ctx.emit(GroupEditorEvent::Saved{std::move(*saved)});
}

// Creates the widgets once. `boxes_[i]` belongs to `candidates()[i]`, and `sync` relies on this
// pairing, so boxes must be added in candidate order and none skipped.
GroupEditorView::GroupEditorView(const ui_kit::Handle<GroupEditor>& editor, QWidget* parent)
    : View(editor, parent) {
    setObjectName("group-editor");
    set_pixel_size(this, 14);
    const GroupEditor& e = editor.read();
    const auto weak = editor.downgrade();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));

    name_ = new kit::TextInput(e.name_input());
    name_->setObjectName("group-name");
    const std::string label = ostrel_i18n::tr("people-group-name");
    name_->setAccessibleName(q(label));
    field_ = ostrel_ui::form_field::FormField(label, name_).render(this);
    column->addWidget(field_);

    auto* members = new QVBoxLayout;
    members->setContentsMargins(0, 0, 0, 0);
    members->setSpacing(px(4));
    members_label_ = new QLabel(q(ostrel_i18n::tr("people-group-members")), this);
    members_label_->setObjectName("group-members-label");
    members->addWidget(members_label_);

    members_ = new QScrollArea(this);
    members_->setObjectName("group-members");
    // The fixed height keeps the dialog from growing with the number of contacts. Unscaled, 4 px
    // of top margin and 11 rows of 28 px make 312 px, so about 11 rows fit before scrolling
    // starts.
    members_->setFixedHeight(320);
    members_->setFrameShape(QFrame::NoFrame);
    members_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    members_->setWidgetResizable(true);
    members_->viewport()->setAutoFillBackground(false);
    auto* frame = new MemberFrame;
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(0, px(4), 0, px(4));
    rows->setSpacing(0);
    const auto& candidates = e.candidates();
    boxes_.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto* row = new QWidget(frame);
        row->setFixedHeight(28);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(px(8), 0, px(8), 0);
        auto* box = new QCheckBox(q(*candidates[i].label), row);
        box->setObjectName(q("group-member-" + std::to_string(i)));
        // The id is copied into the closure, which outlives this loop. The initial check mark is
        // left to `sync`, which blocks this signal.
        connect(box, &QCheckBox::toggled, this, [weak, id = candidates[i].id](bool on) {
            on_editor(weak,
                      [&](GroupEditor& g, GroupEditor::Ctx& ctx) { g.toggle_member(id, on, ctx); });
        });
        line->addWidget(box, 1);
        rows->addWidget(row);
        boxes_.push_back(box);
    }
    // Takes the spare height of a short list, so that three rows stay at the top instead of
    // spreading over the frame.
    rows->addStretch(1);
    members_->setWidget(frame);
    members->addWidget(members_);

    count_ = kit::plain(new QLabel(this));
    count_->setObjectName("group-selected");
    set_pixel_size(count_, 12);
    members->addWidget(count_);
    column->addLayout(members);

    // The dialog shows them in its footer.
    cancel_ = new kit::Button(this);
    cancel_->setObjectName("group-editor-cancel");
    cancel_->set_label(ostrel_i18n::tr("people-editor-cancel"));
    save_ = new kit::Button(this);
    save_->setObjectName("group-editor-create");
    save_->set_variant(kit::ButtonVariant::Primary);
    // Check marks, count text and the save label are set only in `sync`, so this call has to
    // follow the creation of all the widgets it touches.
    sync();
}

// Can run at any time, as it rewrites everything from the entity. In the constructor's call the
// view is not inside the dialog yet, so the width step at the end is skipped; the ancestor test
// also keeps it from resizing some other open dialog.
void GroupEditorView::sync() {
    const GroupEditor& e = entity().read();
    // Built anew without an error, so applying it also removes a message shown earlier.
    ostrel_ui::form_field::FormField field(ostrel_i18n::tr("people-group-name"), name_);
    if (e.error())
        field.with_error(module::error_text(*e.error()));
    field_->apply(field);
    const auto& candidates = e.candidates();
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        // Without the blocker, a changed check mark would emit `toggled` and call `toggle_member`,
        // which notifies again from within the refresh.
        QSignalBlocker block(boxes_[i]);
        boxes_[i]->setChecked(e.selected().contains(candidates[i].id));
        kit::set_check_box_colors(boxes_[i]);
    }
    count_->setText(q(ostrel_i18n::tr_args("people-group-selected",
                                           {{"count", texts::count_arg(e.selected().size())}})));
    set_text_color(count_, "muted.foreground");
    set_text_color(members_label_, "foreground");
    save_->set_label(ostrel_i18n::tr(e.group_id() ? "people-editor-save" : "people-group-create"));
    // The panel follows the error line's height.
    if (auto* dialog = kit::Dialog::open_in(this); dialog && dialog->isAncestorOf(this))
        dialog->set_width(480);
}

} // namespace ostrel_people_ui::group_editor
