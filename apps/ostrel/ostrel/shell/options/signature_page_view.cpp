/*
 * Renders the signature page as select rows and one column of widgets inside a settings section.
 * fill adds the account and default selects, then hands over the column, which build creates when
 * there is none and page_widget refreshes from the page's state. User input goes the other way,
 * through handlers that update SignaturePage. Editor events refresh the ribbon as well, and a
 * theme change refreshes the column. Widgets are kept between renders, so fill first checks
 * whether the settings view has dropped them.
 */
#include "ostrel/shell/options/signature_page_view.hpp"

#include "ostrel/shell/options/choice_menu.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_ribbon.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/detail/text.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/managed_list/managed_list.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <rich_text/editor_scroll.hpp>
#include <rich_text/editor_view.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell::options::signatures {

namespace {

namespace kit = ui_kit::widgets;
namespace sv = ostrel_ui::settings_view;
namespace ml = ostrel_ui::managed_list;
using ostrel_ui::detail::bare;
using ostrel_ui::detail::px;
using ostrel_ui::detail::qstring;
using ostrel_ui::detail::sized;
using ostrel_ui::icons::AppIcon;
using OptionalId = std::optional<std::string>;

std::string text(std::string_view key) {
    return ostrel_i18n::tr(key);
}

void color_label(QLabel* label, const char* name) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color(name));
    label->setPalette(palette);
}

// The settings view takes a control it no longer shows out of its place before deleting it.
template <class W> void forget_dropped(QPointer<W>& widget) {
    // A QPointer clears only when the widget is deleted. Between removal and deletion it still
    // points there, and the missing parent is the sign not to reuse the widget.
    if (widget && widget->parentWidget() == nullptr)
        widget = nullptr;
}

template <class V, class F> ChangeHandler<V> handler(F fn) {
    return std::make_shared<const std::function<void(const V&, const kit::WindowHandle&)>>(
        [fn = std::move(fn)](const V& value, const kit::WindowHandle&) { fn(value); });
}

// Updates the button in place while it is still in the section, so a render does not replace a
// control the user may be on; otherwise makes a new one and remembers it in the slot.
kit::Button* select(QPointer<kit::Button>& slot, const char* id,
                    std::vector<Choice<OptionalId>> choices, OptionalId current,
                    ChangeHandler<OptionalId> on_change) {
    forget_dropped(slot);
    if (slot)
        set_choices(slot.data(), std::move(choices), std::move(current), std::move(on_change));
    else
        slot = choice_button(ui_kit::ElementId(id), std::move(choices), std::move(current),
                             std::move(on_change));
    return slot.data();
}

QWidget* button_row(QWidget* parent, const char* id, std::initializer_list<QWidget*> buttons) {
    auto* row = new QWidget(parent);
    row->setObjectName(id);
    auto* layout = bare(new QHBoxLayout(row), px(8));
    // addWidget makes the row the parent of the button, whatever parent it had; the stretch added
    // last keeps the buttons at the start of the row.
    for (QWidget* button : buttons)
        layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

// The editor's frame: 1 px border and rounded corners, so the editing area reads as one.
class EditorFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::theme_color("border"), 1));
        p.setBrush(kit::theme_color("background"));
        // The 1 px pen is centred on the path, so the rectangle is pulled in by half a pixel: at a
        // width of 100 the sides run at 0.5 and 99.5, and the strokes fill 0 to 1 and 99 to 100,
        // whole pixels inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), px(4), px(4));
    }
};

} // namespace

// Subscribed before a column exists: until build has run, apply_ribbon returns at once.
SignatureRows::SignatureRows(ui_kit::Handle<SignaturePage> page, QObject* parent)
    : QObject(parent), page_(std::move(page)) {
    // The ribbon's toggles follow the caret and the document.
    editor_events_ = ui_kit::subscribe<rich_text::editor::RichTextEvent>(
        page_.read().editor(), [this](const rich_text::editor::RichTextEvent& event) {
            if (std::holds_alternative<rich_text::editor::Changed>(event) ||
                std::holds_alternative<rich_text::editor::SelectionChanged>(event))
                apply_ribbon();
        });
}

// The prompt is made in the window's Root, not under the column, so it could outlast this object.
// deleteLater leaves the deletion to the event loop, in case the prompt is handling an event right
// now.
SignatureRows::~SignatureRows() {
    if (prompt_)
        prompt_->deleteLater();
}

void SignatureRows::fill(sv::SettingsSection& section) {
    const SignaturePage& page = page_.read();
    const Settings& settings = page.settings().read().settings;
    // The handlers hold the page weakly and do nothing once it is gone.
    const ui_kit::Weak<SignaturePage> weak = page_.downgrade();
    auto with_page = [weak](auto fn) {
        if (auto handle = weak.upgrade())
            handle->update([&](SignaturePage& p, SignaturePage::Ctx& ctx) { fn(p, ctx); });
    };

    if (page.accounts().size() > 1) {
        std::vector<Choice<OptionalId>> choices;
        for (const AccountListItem& account : page.accounts())
            choices.push_back({account.label, account.id});
        section.row(sv::SettingsRow::row(
            text("options-account"), std::nullopt,
            select(account_, "opt-sig-account", std::move(choices), page.account(),
                   handler<OptionalId>([with_page](const OptionalId& id) {
                       if (id)
                           with_page([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
                               p.set_account(*id, ctx);
                           });
                   }))));
    }

    const AccountSignatures set = page.account_signatures();
    if (page.account() && !set.items.empty()) {
        // Both selects share this list. Its first choice has no id, which set_default passes on as
        // no signature. The first select gets a copy and the second takes the list itself, so
        // their order matters.
        std::vector<Choice<OptionalId>> choices{{text("options-signature-none"), std::nullopt}};
        for (const Signature& item : set.items)
            choices.push_back({item.name, item.id});
        auto setter = [with_page](DefaultSignature which) {
            return handler<OptionalId>([with_page, which](const OptionalId& id) {
                with_page([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
                    p.set_default(which, id, ctx);
                });
            });
        };
        section.row(sv::SettingsRow::row(text("options-signature-default-new"), std::nullopt,
                                         select(default_new_, "opt-sig-default-new", choices,
                                                set.default_new, setter(DefaultSignature::New))));
        section.row(
            sv::SettingsRow::row(text("options-signature-default-reply"), std::nullopt,
                                 select(default_reply_, "opt-sig-default-reply", std::move(choices),
                                        set.default_reply, setter(DefaultSignature::Reply))));
    }
    // Taken out by the settings view when the section was not shown: it waits for deletion.
    if (column_ && handed_out_ && column_->parentWidget() == nullptr)
        column_ = nullptr;
    // If the check above cleared column_, page_widget builds a new column here. handed_out_ is set
    // only afterwards, because a column that was never handed out has no parent either and must
    // not pass for a dropped one.
    section.with_extra({page_widget(settings)});
    handed_out_ = true;
}

// Makes the widgets and wires their handlers. Colours, visibility and most texts are left to
// page_widget, which follows at once and repeats them when the theme or the signatures change.
void SignatureRows::build() {
    column_ = new QWidget;
    column_->setObjectName("opt-sig-page");
    auto* layout = bare(new QVBoxLayout(column_), px(12));

    note_ = new QLabel(column_);
    note_->setObjectName("opt-sig-note");
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);

    template_ = new kit::Button(column_);
    template_->setObjectName("opt-sig-template");
    connect(template_, &QAbstractButton::clicked, this, [this] { create(true); });
    new_ = new kit::Button(column_);
    new_->setObjectName("opt-sig-new");
    new_->set_icon(ostrel_ui::icons::path(AppIcon::Plus));
    connect(new_, &QAbstractButton::clicked, this, [this] { create(false); });
    // Only the template button is placed here, and new_row_ below starts empty: page_widget moves
    // new_ between the two rows.
    empty_buttons_ = button_row(column_, "opt-sig-empty-buttons", {template_});

    list_heading_ = new QLabel(column_);
    list_heading_->setObjectName("opt-sig-list-heading");
    list_heading_->setTextFormat(Qt::PlainText);
    list_ = ml::ManagedList(ui_kit::ElementId("opt-sig-list")).render(column_);

    ribbon_box_ = new QWidget(column_);
    ribbon_box_->setObjectName("opt-sig-ribbon-box");
    bare(new QVBoxLayout(ribbon_box_), 0);

    auto* frame = new EditorFrame;
    frame->setObjectName("opt-sig-editor-frame");
    auto* inside = bare(new QVBoxLayout(frame), 0);
    inside->setContentsMargins(px(8), px(8), px(8), px(8));
    auto* scroll = new rich_text::editor::RichTextEditorScroll(page_.read().editor(), frame);
    scroll->setObjectName("opt-sig-editor-scroll");
    scroll->setMinimumHeight(px(144));
    editor_ = scroll->view();
    inside->addWidget(scroll);
    // Kept so that page_widget can apply the form field again with the same frame, and the editor
    // inside it stays.
    editor_frame_ = frame;
    editor_field_ =
        ostrel_ui::form_field::FormField(text("options-signature-content"), frame).render(column_);
    editor_field_->setObjectName("opt-sig-editor");

    new_row_ = button_row(column_, "opt-sig-new-row", {});

    name_ = new kit::TextInput(page_.read().name_input());
    name_->setObjectName("opt-sig-name");
    name_field_ =
        ostrel_ui::form_field::FormField(text("options-signature-name"), name_).render(column_);
    name_field_->setObjectName("opt-sig-name-field");

    delete_ = new kit::Button(column_);
    delete_->setObjectName("opt-sig-delete");
    delete_->set_icon(ostrel_ui::icons::path(AppIcon::Trash));
    connect(delete_, &QAbstractButton::clicked, this, [this] { ask_delete(); });
    delete_row_ = button_row(column_, "opt-sig-delete-row", {delete_});

    // The order here is the order on screen. Hidden widgets take no space in the layout, so the
    // empty and the filled page can share one column.
    for (QWidget* w :
         std::initializer_list<QWidget*>{note_, empty_buttons_, list_heading_, list_, ribbon_box_,
                                         editor_field_, new_row_, name_field_, delete_row_})
        layout->addWidget(w);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        // Without the check, a theme change after the column was deleted would build a new one
        // outside the section.
        if (column_)
            page_widget(page_.read().settings().read().settings);
    });
}

QWidget* SignatureRows::page_widget(const Settings& settings) {
    (void)settings;
    if (!column_)
        build();
    const SignaturePage& page = page_.read();
    const AccountSignatures set = page.account_signatures();
    // Three states follow: no account shows only the note; an account without signatures shows the
    // note and both buttons; otherwise the list, ribbon, editor and the row below it appear.
    const bool account = page.account().has_value();
    const bool any = account && !set.items.empty();

    note_->setVisible(!any);
    note_->setText(qstring(text(account ? "options-signature-empty" : "options-no-account")));
    note_->setFont(sized(column_->font(), 0.875));
    color_label(note_, "muted.foreground");
    empty_buttons_->setVisible(account && !any);
    template_->set_label(text("options-signature-template"));
    new_->set_label(text("options-signature-new"));
    // One "New signature" button, beside "Use template" or under the editor.
    QBoxLayout* new_place = static_cast<QBoxLayout*>((any ? new_row_ : empty_buttons_)->layout());
    // Both rows end in a stretch, so the index counts: 0 puts the button before it in new_row_, 1
    // puts it between template_ and the stretch in empty_buttons_. On the first run the parent is
    // still column_, so the button is moved in either case.
    if (new_->parentWidget() != (any ? new_row_ : empty_buttons_))
        new_place->insertWidget(any ? 0 : 1, new_);
    new_->setVisible(account);

    // Has to come before apply_ribbon below, which does nothing while ribbon_box_ is hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{list_heading_, list_, ribbon_box_,
                                                      editor_field_, new_row_})
        w->setVisible(any);
    if (any) {
        list_heading_->setText(qstring(text("options-signatures")));
        list_heading_->setFont(sized(column_->font(), 0.875, QFont::DemiBold));
        color_label(list_heading_, "foreground");
        ml::ManagedList value(ui_kit::ElementId("opt-sig-list"));
        value.with_label(text("options-signatures"));
        for (const Signature& item : set.items) {
            std::string marks = signature_marks(set, item.id);
            // The id is the key, as two signatures may have the same name; a click hands it back
            // to select.
            value.child({.trailing = {},
                         .key = item.id,
                         .name = item.name,
                         .detail = marks.empty() ? std::nullopt : std::optional(std::move(marks)),
                         .leading = std::nullopt,
                         .selected = page.selected() == item.id});
        }
        value.with_click(
            [weak = page_.downgrade()](const std::string& key, kit::WindowHandle, ui_kit::App&) {
                if (auto handle = weak.upgrade())
                    handle->update(
                        [&](SignaturePage& p, SignaturePage::Ctx& ctx) { p.select(key, ctx); });
            });
        list_->apply(value);
        editor_field_->apply(
            ostrel_ui::form_field::FormField(text("options-signature-content"), editor_frame_));
        // The frame reads its colours while painting, so a repaint is all a theme change needs.
        editor_frame_->update();
        apply_ribbon();
    }

    const bool loaded = page.loaded().has_value();
    name_field_->setVisible(loaded);
    delete_row_->setVisible(loaded);
    if (loaded) {
        name_field_->apply(ostrel_ui::form_field::FormField(text("options-signature-name"), name_));
        name_->setAccessibleName(qstring(text("options-signature-name")));
        // The field follows the theme like the page around it.
        QPalette palette = name_->palette();
        palette.setColor(QPalette::Base, kit::theme_color("background"));
        palette.setColor(QPalette::Text, kit::theme_color("foreground"));
        name_->setPalette(palette);
        delete_->set_label(text("options-signature-delete"));
    }
    return column_.data();
}

void SignatureRows::apply_ribbon() {
    // isVisibleTo asks whether the box would show if column_ did, so this also works before the
    // column is on screen. Without signatures the box is hidden and no ribbon is made or changed.
    if (!column_ || !ribbon_box_->isVisibleTo(column_))
        return;
    ostrel_ui::ribbon::Ribbon value(ui_kit::ElementId("opt-sig-ribbon"));
    value.with_compact().with_more_label(ostrel_mail_ui::session::more_commands_label());
    // The window is looked up on each run because a column not yet placed is its own window.
    value.with_groups(ostrel_mail_ui::session::editor_ribbon("opt-sig", page_.read().editor(),
                                                             column_->window()));
    if (ribbon_) {
        ribbon_->apply(value);
    } else {
        ribbon_ = value.render(ribbon_box_);
        ribbon_box_->layout()->addWidget(ribbon_);
    }
}

void SignatureRows::create(bool from_template) {
    std::optional<std::string> made;
    page_.update([&](SignaturePage& p, SignaturePage::Ctx& ctx) {
        made = p.create_signature(from_template, ctx);
    });
    // No id means the account is missing or not listed: nothing was added and the focus stays.
    if (!made || !column_)
        return;
    // Shown at once, so the focus can go there before the section renders again.
    page_widget(page_.read().settings().read().settings);
    // A template brings its own name and text, so work goes on in the editor; an empty signature
    // has only a numbered or general name, so the name field comes first.
    if (from_template)
        page_.read().editor().read().focus(column_->window());
    else
        page_.read().name_input().read().focus.focus();
}

void SignatureRows::ask_delete() {
    const SignaturePage& page = page_.read();
    if (!page.loaded() || !column_)
        return;
    // Copies of the id and the name: the page and the store may change while the prompt is open.
    const std::string id = page.loaded()->second;
    std::string name;
    const AccountSignatures set = page.account_signatures();
    // The stored name is quoted, not the field's text, which may be blank and so not stored.
    if (auto item = std::ranges::find_if(set.items, [&](const Signature& s) { return s.id == id; });
        item != set.items.end())
        name = item->name;
    // An earlier prompt is cancelled first, since prompt_ can follow only one.
    cancel_prompt();
    prompt_ = confirm_delete_signature(column_, id, name, page_.downgrade());
}

void SignatureRows::cancel_prompt() {
    // A closed dialog may still exist until it is deleted, so the pointer alone does not show that
    // a prompt is open.
    if (prompt_ && prompt_->is_open())
        prompt_->cancel();
}

} // namespace ostrel::shell::options::signatures
