// The link and alternative-text dialog: the editor's operations that open, apply and close it,
// and the panel that shows it in the window's overlay layer.

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_dialog.hpp>
#include <rich_text/positions.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <variant>

namespace rich_text::editor {
namespace {

namespace kit = ui_kit::widgets;
using Ctx = RichTextEditor::Ctx;
using InputHandle = ui_kit::Handle<kit::TextInputState>;

constexpr double kPanelWidth = 340;
constexpr double kWindowMargin = 8;
// Room around the panel for its shadow, which the widget paints itself.
constexpr int kShadowRoom = 8;

// Strips ASCII white space from both ends and copies the rest: "  a b\n" gives "a b", and a text
// of nothing but blanks gives an empty string. Testing single bytes cannot split a UTF-8
// character, since no byte of a longer sequence lies in the ASCII range.
std::string trimmed(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 4 px below the line of the selection's start, where the editor was last painted.
QPointF dialog_anchor(const RichTextEditor& e) {
    // The caret rectangle is relative to the editing area, so the area's origin is added. Without
    // a layout the dialog opens at the area's corner, and with no origin either at (0, 0), which
    // `place` moves to the window margin.
    if (e.layout && e.bounds_origin) {
        const layout::CaretRect caret = layout::caret_rect(*e.layout, e.state.selection().start());
        return *e.bounds_origin + QPointF(caret.x, caret.y + caret.height + 4);
    }
    return e.bounds_origin.value_or(QPointF(0, 0));
}

// The text lives in an entity of the app, not in a widget, so `apply_dialog` reads it from the
// handle and what the user typed survives a rebuild of the panel.
InputHandle make_input(Ctx& cx, std::string text) {
    kit::TextInputState input;
    input.text = std::move(text);
    return cx.app().make<kit::TextInputState>(std::move(input));
}

// Common to both dialogs: anchor, Enter applies, focus into the first field, replace any
// dialog that is open.
void open_dialog(RichTextEditor& e, EditorDialog dialog, Ctx& cx) {
    dialog.anchor = dialog_anchor(e);
    for (const auto* input : {&dialog.first_input, &dialog.second_input}) {
        if (!*input)
            continue;
        // The subscription is stored in the dialog the editor owns, so it goes when the dialog is
        // replaced or closed. It captures the editor weakly, since a strong handle here would let
        // the editor keep itself alive.
        dialog.subscriptions.push_back(ui_kit::subscribe<kit::TextInputEvent>(
            **input, [w = cx.weak()](const kit::TextInputEvent& event) {
                if (!std::holds_alternative<kit::EnterPressed>(event))
                    return;
                if (auto editor = w.upgrade())
                    editor->update([](RichTextEditor& ed, Ctx& c) { ed.apply_dialog(c); });
            }));
    }
    dialog.invalid = false;
    // Focus is part of the input's state, so it can be set before the panel exists. This has to
    // come before `dialog` is moved from.
    dialog.first_input->read().focus.focus();
    e.dialog = std::move(dialog);
    cx.notify();
}

} // namespace

void RichTextEditor::open_link_dialog(QWidget* /*window*/, Ctx& cx) {
    rte_model::state::LinkDialogValues values = state.link_dialog_values();
    EditorDialog dialog;
    dialog.kind = EditorDialog::Kind::Link;
    dialog.editing_link = state.link_at_cursor().has_value();
    dialog.first_input = make_input(cx, std::move(values.address));
    dialog.second_input = make_input(cx, std::move(values.text));
    open_dialog(*this, std::move(dialog), cx);
}

void RichTextEditor::open_alt_text_dialog(QWidget* /*window*/, Ctx& cx) {
    const auto image = state.selected_image();
    if (!image)
        return;
    EditorDialog dialog;
    dialog.kind = EditorDialog::Kind::Image;
    // The position is remembered, so `apply_dialog` writes to the image selected at opening
    // without asking for the selection again.
    dialog.image = {image->block, image->offset};
    dialog.first_input = make_input(cx, image->image->alt);
    open_dialog(*this, std::move(dialog), cx);
}

// Reached from the apply button and from Enter in an input. A refused link leaves the dialog open
// with `invalid` set, and the notification makes the layer show the message; otherwise the dialog
// closes.
void RichTextEditor::apply_dialog(Ctx& cx) {
    if (!dialog || !dialog->first_input)
        return;
    const std::string first = dialog->first_input->read().text;
    const std::string second = dialog->second_input ? dialog->second_input->read().text : "";
    if (dialog->kind == EditorDialog::Kind::Link) {
        if (!insert_link(first, second, cx)) {
            // The user's input stays for correcting.
            dialog->invalid = true;
            cx.notify();
            return;
        }
    } else {
        const rte_model::doc::Position image = dialog->image;
        // Only the alternative text is trimmed here; the link's address and text go to
        // `insert_link` as typed.
        set_image_alt(image.block, image.offset, trimmed(first), cx);
    }
    close_dialog(cx);
}

void RichTextEditor::remove_dialog_link(Ctx& cx) {
    remove_link(cx);
    close_dialog(cx);
}

// Several paths may ask for the same close, such as a queued outside press after a button has
// already done it. The early return keeps a late call from pulling the focus back to the editor
// again.
void RichTextEditor::close_dialog(Ctx& cx) {
    if (!dialog)
        return;
    dialog.reset();
    focus_handle.focus();
    cx.notify();
}

QWidget* labeled_field(std::string_view label, InputHandle input, QWidget* parent) {
    auto* field = new QWidget(parent);
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(kit::Metrics::px(0.25)));
    auto* caption = kit::plain(new QLabel(qstring(label), field));
    QFont small = caption->font();
    small.setPixelSize(static_cast<int>(kit::Metrics::px(0.75)));
    caption->setFont(small);
    column->addWidget(caption);
    auto* edit = new kit::TextInput(std::move(input), field);
    caption->setBuddy(edit);
    column->addWidget(edit);
    return field;
}

namespace {

// Runs one of the editor's operations through its weak handle; once the editor is gone the call
// does nothing.
void with_editor(const ui_kit::Weak<RichTextEditor>& editor,
                 void (RichTextEditor::*op)(RichTextEditor::Ctx&)) {
    if (auto h = editor.upgrade())
        h->update([op](RichTextEditor& e, Ctx& cx) { (e.*op)(cx); });
}

// The panel of one open dialog. Its widget is larger than the panel by the shadow's room.
class DialogPanel final : public QWidget {
public:
    // Builds the widgets once from the dialog as it is now. `e.dialog` and its first input must be
    // set, which `DialogLayer::sync` checks. Later changes arrive through `set_invalid` and
    // `place`; new texts or another theme need a new panel.
    DialogPanel(QWidget* parent, ui_kit::Weak<RichTextEditor> editor, const RichTextEditor& e)
        : QWidget(parent), editor_(std::move(editor)) {
        const EditorDialog& dialog = *e.dialog;
        const RichTextTexts& texts = e.texts;
        const ui_kit::Theme& theme = ui_kit::App::current().theme();
        kit::dialog::bind_keys(ui_kit::App::current());
        setObjectName("rich-text-dialog");
        setAttribute(Qt::WA_TranslucentBackground);
        kit::set_key_context(this, kit::dialog::key_context);
        kit::on_action<kit::dialog::Cancel>(
            this, ui_kit::Phase::Bubble,
            [this](const kit::dialog::Cancel&, ui_kit::KeyHandlerContext&) {
                with_editor(editor_, &RichTextEditor::close_dialog);
            });

        QPalette palette = this->palette();
        const QColor text = kit::qcolor(theme.color("popover.foreground"));
        palette.setColor(QPalette::WindowText, text);
        setPalette(palette);
        QFont font = this->font();
        font.setPixelSize(static_cast<int>(kit::Metrics::px(0.875)));
        setFont(font);

        const int pad = static_cast<int>(kit::Metrics::px(0.75));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(kShadowRoom + pad, kShadowRoom + pad, kShadowRoom + pad,
                                   kShadowRoom + pad);
        column->setSpacing(pad);
        const bool link = dialog.kind == EditorDialog::Kind::Link;
        add_field(column, link ? texts.link_address : texts.image_alt, *dialog.first_input);
        if (dialog.second_input)
            add_field(column, texts.link_text, *dialog.second_input);

        invalid_ = kit::plain(new QLabel(qstring(texts.link_invalid), this));
        invalid_->setObjectName("rich-text-dialog-invalid");
        invalid_->setWordWrap(true);
        QFont small = invalid_->font();
        small.setPixelSize(static_cast<int>(kit::Metrics::px(0.75)));
        invalid_->setFont(small);
        QPalette error = invalid_->palette();
        error.setColor(QPalette::WindowText, kit::qcolor(theme.color("danger.background")));
        invalid_->setPalette(error);
        invalid_->setVisible(dialog.invalid);
        column->addWidget(invalid_);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(static_cast<int>(kit::Metrics::px(0.5)));
        buttons->addStretch(1);
        if (link && dialog.editing_link)
            add_button(buttons, "rich-text-dialog-remove", texts.link_remove,
                       kit::ButtonVariant::Ghost, &RichTextEditor::remove_dialog_link);
        add_button(buttons, "rich-text-dialog-cancel", texts.cancel, kit::ButtonVariant::Ghost,
                   &RichTextEditor::close_dialog);
        add_button(buttons, "rich-text-dialog-apply", texts.apply, kit::ButtonVariant::Primary,
                   &RichTextEditor::apply_dialog);
        column->addLayout(buttons);

        setFixedWidth(static_cast<int>(kPanelWidth) + 2 * kShadowRoom);
        // The filter sits on the application, since a press outside the panel is delivered to some
        // other widget. Qt removes it by itself when the panel is destroyed.
        qApp->installEventFilter(this);
    }

    // The message changes the panel's height, so the size is recomputed with it. `sync` calls this
    // before `place`, which needs the final height to keep the panel inside the window.
    void set_invalid(bool invalid) {
        if (invalid_->isVisible() == invalid)
            return;
        invalid_->setVisible(invalid);
        adjustSize();
    }

    // The panel's top-left corner at `anchor` (window coordinates), kept inside the window.
    void place(QPointF anchor) {
        adjustSize();
        QWidget* win = window();
        const double panel_w = width() - 2 * kShadowRoom;
        const double panel_h = height() - 2 * kShadowRoom;
        // The outer max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. In a window 800 px wide max_x is 800 - 8 - 340 = 452, so an anchor at 600
        // moves to 452; in one 300 px wide it is 8, and the panel overhangs on the right.
        const double max_x = std::max(kWindowMargin, win->width() - kWindowMargin - panel_w);
        const double max_y = std::max(kWindowMargin, win->height() - kWindowMargin - panel_h);
        const QPointF corner(std::clamp(anchor.x(), kWindowMargin, max_x),
                             std::clamp(anchor.y(), kWindowMargin, max_y));
        // The widget's corner lies 8 px up and left of the visible panel's, hence the subtraction
        // after mapping to the parent's coordinates.
        const QPoint in_parent =
            parentWidget()->mapFrom(win, corner.toPoint()) - QPoint(kShadowRoom, kShadowRoom);
        move(in_parent);
        show();
        raise();
    }

    QRect panel_rect() const {
        return rect().adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ui_kit::Theme& theme = ui_kit::App::current().theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so that the 1 px border pen, which is centred on the outline, fills
        // whole pixels.
        const QRectF panel = QRectF(panel_rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = kit::Metrics::px(0.375);
        // Two soft shadows, black at 10 %: 4 px down with 6 px blur and -1 px spread, 2 px down
        // with 4 px blur and -2 px spread. A blur is drawn as rings fading outwards.
        auto shadow = [&](double dy, double blur, double spread) {
            const QRectF base = panel.adjusted(-spread, -spread + dy, spread, spread + dy);
            const int steps = static_cast<int>(blur);
            // Each ring is a filled translucent shape, so the overlaps add up to a darker middle.
            // With blur 6, ring i reaches 6 - i px beyond the base: i = 6 adds 0 px at alpha 2, i
            // = 1 adds 5 px at alpha 11 and alone covers the outer edge. The first shadow thus
            // ends 4 - 1 + 5 = 8 px below the panel, which uses up `kShadowRoom`; a larger one
            // would be cut off.
            for (int i = steps; i >= 1; --i) {
                const double grow = blur / 2 - i * (blur / steps);
                const double alpha = 0.10 * (1.0 - static_cast<double>(i) / (steps + 1)) / 2;
                QPainterPath path;
                path.addRoundedRect(base.adjusted(-grow - blur / 2, -grow - blur / 2,
                                                  grow + blur / 2, grow + blur / 2),
                                    radius + blur / 2, radius + blur / 2);
                p.fillPath(path, QColor(0, 0, 0, static_cast<int>(alpha * 255 + 0.5)));
            }
        };
        shadow(4, 6, -1);
        shadow(2, 4, -2);
        p.setPen(QPen(kit::qcolor(theme.color("border")), 1));
        p.setBrush(kit::qcolor(theme.color("popover.background")));
        p.drawRoundedRect(panel, radius, radius);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Escape from a button or anything the key map left it to: close, and stop here.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            with_editor(editor_, &RichTextEditor::close_dialog);
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // Watches presses in the whole application and consumes none. Qt can offer one press to a
    // widget and then to its parents, so the close may be queued more than once; `close_dialog`
    // ignores the extra calls. A queued call is bound to this panel and is dropped if the panel is
    // deleted first.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            const auto* press = static_cast<QMouseEvent*>(event);
            // The shadow's room is not part of these bounds, so a press on the shadow counts as
            // outside.
            const QRect bounds(mapToGlobal(panel_rect().topLeft()), panel_rect().size());
            if (!bounds.contains(press->globalPosition().toPoint()))
                // Deferred: the press goes on to what it was for, the dialog closes after.
                QMetaObject::invokeMethod(
                    this, [w = editor_] { with_editor(w, &RichTextEditor::close_dialog); },
                    Qt::QueuedConnection);
        }
        return false;
    }

private:
    void add_field(QVBoxLayout* column, const std::string& label, const InputHandle& input) {
        QWidget* field = labeled_field(label, input, this);
        // The text input has an Escape action of its own, separate from the dialog's `Cancel`, so
        // closing is bound to it too.
        for (auto* edit : field->findChildren<kit::TextInput*>())
            kit::on_action<kit::input::Escape>(
                edit, ui_kit::Phase::Bubble,
                [this](const kit::input::Escape&, ui_kit::KeyHandlerContext&) {
                    with_editor(editor_, &RichTextEditor::close_dialog);
                });
        column->addWidget(field);
    }

    void add_button(QHBoxLayout* row, const char* id, const std::string& label,
                    kit::ButtonVariant variant, void (RichTextEditor::*op)(RichTextEditor::Ctx&)) {
        auto* button = new kit::Button(this);
        button->setObjectName(id);
        button->set_label(label);
        button->set_variant(variant);
        connect(button, &QAbstractButton::clicked, this, [w = editor_, op] { with_editor(w, op); });
        row->addWidget(button);
    }

    ui_kit::Weak<RichTextEditor> editor_;
    QLabel* invalid_ = nullptr;
};

// Follows the editor: a panel while it has a dialog, a new one for a new dialog, texts or theme.
class DialogLayer final : public QObject {
public:
    DialogLayer(QWidget* area, const ui_kit::Handle<RichTextEditor>& editor)
        : QObject(area), area_(area), editor_(editor.downgrade()) {
        changed_ = ui_kit::observe(editor, [this] { schedule(); });
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
            // The editor's state does not show a theme change, so a flag records that the panel,
            // whose palettes hold the old colours, must be rebuilt.
            rebuild_ = true;
            schedule();
        });
    }
    // The panel is a child of the overlay layer or the window, not of this object, so it is
    // deleted here. If its parent has already done that, the QPointer is null and the delete has
    // no effect.
    ~DialogLayer() override { delete panel_.data(); }

private:
    // Merges the changes made before the queued call runs into one `sync`. The delay also means
    // that a panel is not deleted inside its own click or key handler that closed the dialog.
    void schedule() {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so that a change made during `sync` schedules another
                // run.
                pending_ = false;
                sync();
            },
            Qt::QueuedConnection);
    }

    // Without an editor, a dialog or a window the panel goes. Otherwise it is kept or rebuilt, and
    // in both cases given the current message state and anchor.
    void sync() {
        auto editor = editor_.upgrade();
        const RichTextEditor* e = editor ? &editor->read() : nullptr;
        if (!e || !e->dialog || !e->dialog->first_input || !area_ || !area_->window()) {
            drop();
            return;
        }
        // Each opening makes new input entities, so the first input's id tells one dialog from the
        // next, even when one replaced the other between two runs.
        const ui_kit::EntityId id = e->dialog->first_input->id();
        if (!panel_ || rebuild_ || id != shown_ || !(e->texts == texts_)) {
            drop();
            QWidget* win = area_->window();
            kit::Root* root = kit::Root::of(area_);
            panel_ = new DialogPanel(root ? root->overlay_layer() : win, editor_, *e);
            shown_ = id;
            texts_ = e->texts;
            rebuild_ = false;
        }
        panel_->set_invalid(e->dialog->invalid);
        panel_->place(e->dialog->anchor);
        if (kit::Root* root = kit::Root::of(area_))
            root->refresh_overlay_layer();
    }

    // Deleting the panel also clears `panel_`, which is a QPointer, so the next `sync` finds none
    // and can build anew.
    void drop() {
        if (!panel_)
            return;
        delete panel_.data();
        if (kit::Root* root = area_ ? kit::Root::of(area_) : nullptr)
            root->refresh_overlay_layer();
    }

    QPointer<QWidget> area_;
    ui_kit::Weak<RichTextEditor> editor_;
    QPointer<DialogPanel> panel_;
    ui_kit::EntityId shown_{};
    RichTextTexts texts_;
    bool rebuild_ = false;
    bool pending_ = false;
    ui_kit::Subscription changed_;
    ui_kit::Subscription theme_;
};

} // namespace

void attach_dialog_layer(QWidget* area, ui_kit::Handle<RichTextEditor> editor) {
    new DialogLayer(area, editor);
}

} // namespace rich_text::editor
