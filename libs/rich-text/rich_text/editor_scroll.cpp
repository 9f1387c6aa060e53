/*
 * Hosts the editor's view in a scroll area, moves the caret by page or to the text's ends, and
 * keeps the caret's line visible. Key actions go through `listen` to the editor, which changes its
 * selection; the view's synced signal then leads to editor_synced, which compares the state with
 * the last one seen. A change sets `pending_`, and reveal_caret scrolls and reports whether the
 * line is fully shown. If it is not, the flag stays set and a later sync or a resize of the view
 * tries again.
 */
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <rich_text/editor_scroll.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>

namespace rich_text::editor {

namespace {

using Ctx = RichTextEditor::Ctx;

// Ties an action to the scroll area. The callback holds neither the editor nor the area alive and
// does nothing once one of them is gone.
template <class A, class F>
void listen(RichTextEditorScroll* scroll, ui_kit::Weak<RichTextEditor> editor, F fn) {
    ui_kit::widgets::on_action<A>(
        scroll, ui_kit::Phase::Bubble,
        [editor = std::move(editor), fn = std::move(fn),
         scroll = QPointer<RichTextEditorScroll>(scroll)](const A&, ui_kit::KeyHandlerContext&) {
            const auto handle = editor.upgrade();
            if (!handle || !scroll)
                return;
            // Read at each key press, so the page follows the current size of the viewport.
            const auto page = static_cast<float>(scroll->viewport()->height());
            handle->update([&](RichTextEditor& e, Ctx& cx) { fn(e, page, cx); });
        });
}

} // namespace

void bind_scroll_keys(ui_kit::App& app) {
    // One name stands for all four, because they are registered together below.
    if (app.actions().contains(DocumentStart::name))
        return;
    app.actions().add<DocumentStart>();
    app.actions().add<DocumentEnd>();
    app.actions().add<PageUp>();
    app.actions().add<PageDown>();
    const std::string context(kScrollKeyContext);
    app.keymap().bind({
        {"ctrl-home", context, std::string(DocumentStart::name)},
        {"ctrl-end", context, std::string(DocumentEnd::name)},
        {"pageup", context, std::string(PageUp::name)},
        {"pagedown", context, std::string(PageDown::name)},
    });
}

RichTextEditorScroll::RichTextEditorScroll(ui_kit::Handle<RichTextEditor> editor, QWidget* parent)
    : QScrollArea(parent), view_(new RichTextEditorView(std::move(editor))) {
    setObjectName("rich-text-scroll");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The width follows the viewport; the height is the text's, never less than the viewport.
    view_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    setWidgetResizable(true);
    // The scroll area takes ownership of the view here, so no destructor has to delete it.
    setWidget(view_);
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(view_);
    view_->installEventFilter(this);
    connect(view_, &RichTextEditorView::synced, this, &RichTextEditorScroll::editor_synced);
    bind_scroll_keys(ui_kit::App::current());
    ui_kit::widgets::set_key_context(this, kScrollKeyContext);
    const auto weak = view_->entity().downgrade();
    using Way = layout::VerticalDirection;
    listen<DocumentStart>(this, weak, [](RichTextEditor& e, float, Ctx& cx) {
        e.move_to_document_boundary(false, cx);
    });
    listen<DocumentEnd>(this, weak, [](RichTextEditor& e, float, Ctx& cx) {
        e.move_to_document_boundary(true, cx);
    });
    listen<PageUp>(this, weak, [](RichTextEditor& e, float page, Ctx& cx) {
        e.move_by_page(Way::Up, page, cx);
    });
    listen<PageDown>(this, weak, [](RichTextEditor& e, float page, Ctx& cx) {
        e.move_by_page(Way::Down, page, cx);
    });
}

bool RichTextEditorScroll::reveal_caret() {
    // Without a layout the result is false, which keeps the request pending.
    const RichTextEditor& e = view_->entity().read();
    if (!e.layout)
        return false;
    const layout::CaretRect caret = layout::caret_rect(*e.layout, e.state.selection().head);
    // A little room around the line, so that the text's first and last lines show their edges.
    const float room = caret.height / 4;
    // A caret at y 100 with height 20 gets 5 px of room: top is 95 and bottom 125.
    const int top = static_cast<int>(std::floor(caret.y - room));
    const int bottom = static_cast<int>(std::ceil(caret.y + caret.height + room));
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    int value = bar->value();
    // Scrolls no further than needed, and not at all if the line is already in view. The top is
    // handled last, so it wins when the line is taller than the viewport.
    if (bottom > value + page)
        value = bottom - page;
    if (top < value)
        value = top;
    // The bar's range may still be that of the shorter text, which is how the caret can remain out
    // of view.
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
    // Judged without the extra room, which cannot be reached at the text's edges: at y 0 the
    // wanted top is -5 and the bar stops at 0.
    const int shown_top = static_cast<int>(std::floor(caret.y));
    const int shown_bottom = static_cast<int>(std::ceil(caret.y + caret.height));
    return shown_top >= bar->value() && shown_bottom <= bar->value() + page;
}

void RichTextEditorScroll::editor_synced() {
    const RichTextEditor& e = view_->entity().read();
    const Mark now{e.state.revision(), e.state.selection().anchor, e.state.selection().head};
    // The first sync is the text as it was opened: it stays at its start.
    if (seen_ && *seen_ != now)
        pending_ = true;
    // Stored on each sync, so one that changes neither text nor selection requests no scroll and
    // leaves the user's position alone.
    seen_ = now;
    if (pending_)
        pending_ = !reveal_caret();
}

bool RichTextEditorScroll::eventFilter(QObject* watched, QEvent* event) {
    // The base class goes first, because it updates the scroll bar's range on this resize and
    // reveal_caret clamps to that range.
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The area grows after the text did: the caret that moved into the new part is shown now.
    if (watched == view_ && event->type() == QEvent::Resize && pending_)
        pending_ = !reveal_caret();
    // Passes on the base class's answer, so the view still receives its events.
    return handled;
}

} // namespace rich_text::editor
