/*
 * Draws one editor entity as a Qt widget and turns pointer, key and input method events into calls
 * on that entity, directly or through the text input bridge. After a change, the sync step brings
 * focus, layout, accessible events and input method state in line, then asks for a repaint.
 * Painting, resizing and moving also make sure the layout is current, since the entity's stored
 * layout and window origin serve hit testing and rectangles. Three ways of counting meet here: the
 * model uses a block and a byte offset, the bridge UTF-16 units of the joined document, and
 * assistive technology UTF-16 units of the plain text. Offsets have to be converted whenever they
 * cross from one to another.
 */
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <rich_text/accessible_text.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_dialog.hpp>
#include <rich_text/editor_menu.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/paint.hpp>
#include <rich_text/positions.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <vector>

namespace rich_text::editor {
namespace {

using Ctx = RichTextEditor::Ctx;

// The length comes from the view, so the text needs no terminating null. Sizes and offsets in the
// result count UTF-16 units, no longer bytes.
QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// What assistive technology reads of the editing area, taken from the editor when asked, so that
// nothing is gathered for it while no assistive technology is listening. Offsets count UTF-16
// units of the plain text; edits go the way typed text goes, one undo step each.
class EditorAccessible final : public QAccessibleWidget,
                               public QAccessibleEditableTextInterface,
                               public QAccessibleTextInterface {
public:
    // The interface has a bridge of its own, built like the view's from a downgraded handle, so
    // selections and edits asked for here take the same route as those of the input method.
    explicit EditorAccessible(RichTextEditorView* view)
        : QAccessibleWidget(view, QAccessible::EditableText), view_(view),
          bridge_(view->entity().downgrade()) {}

    // Each text interface is a separate base class with its own address inside the object. The
    // caller casts the untyped pointer straight back to the interface it asked for, so the cast to
    // that base has to happen here; returning a plain this would give a wrong address.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // Value and Description are read from the entity at the moment of asking. Other kinds go to
    // the base class, which answers Name from the accessible name that sync sets.
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Value:
            return qstring(view_->entity().read().state.to_plain_text());
        case QAccessible::Description:
            return qstring(status_line(view_->entity().read()));
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // --- Reading
    QString text(int start, int end) const override {
        const QString all = map().text();
        // Clamping start first keeps the bounds of the second clamp in order. With 5 units of
        // text, (3, 9) becomes 3 to 5 and gives two units, while (4, 2) becomes 4 to 4 and gives
        // an empty string.
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return map().length(); }
    int cursorPosition() const override {
        // The caret is the end of the selection that moves: the start of the range when the
        // selection was made backwards, its end otherwise.
        const SelectedRange selected = bridge_.selected_text_range();
        return map().plain_of_joined(selected.reversed ? selected.range.start : selected.range.end);
    }
    // The editor has one selection at most, and a bare caret counts as none.
    int selectionCount() const override {
        const Utf16Range range = bridge_.selected_text_range().range;
        return range.start == range.end ? 0 : 1;
    }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Both results are already 0 here, which is what an index other than 0 or a bare caret
        // reports.
        const Utf16Range range = bridge_.selected_text_range().range;
        if (index != 0 || range.start == range.end)
            return;
        const PlainTextMap plain = map();
        *start = plain.plain_of_joined(range.start);
        *end = plain.plain_of_joined(range.end);
    }
    QString attributes(int offset, int* start, int* end) const override {
        // The text carries no attributes that are told: one run over all of it.
        (void)offset;
        *start = 0;
        *end = characterCount();
        return {};
    }
    // Answers in screen coordinates, from the layout stored in the entity. With neither a
    // character rectangle nor a caret rectangle to be had, the result is empty.
    QRect characterRect(int offset) const override {
        const PlainTextMap plain = map();
        const std::size_t joined = plain.joined_of_plain(offset);
        std::vector<QRectF> rects = bridge_.rects_for_range({joined, joined + 1});
        QRectF rect;
        // The end of the text and a line break have no visible character to measure, so they take
        // the caret's rectangle instead. The length is tested before at() because the end of the
        // text is a valid offset but not a valid index.
        if (!rects.empty() && offset < plain.length() && plain.text().at(offset) != u'\n')
            rect = rects.front();
        else if (auto caret = bridge_.bounds_for_range({joined, joined}))
            rect = *caret;
        else
            return {};
        // The bridge gives rectangles in window coordinates, so the window does the mapping to the
        // screen, not the view.
        return QRect(view_->window()->mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const auto joined =
            bridge_.character_index_for_point(view_->window()->mapFromGlobal(QPointF(point)));
        // The inverse of characterRect: a screen point goes to window coordinates, then to a
        // joined offset, then to a plain one. Where the bridge finds no character the answer is
        // -1.
        return joined ? map().plain_of_joined(*joined) : -1;
    }
    void scrollToSubstring(int start, int end) override {
        // Selecting the text scrolls the caret into view as any other selection does.
        setSelection(0, start, end);
    }

    // --- Selecting
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Removing the selection keeps its text: the selection collapses onto the caret, wherever in
    // the old range that was.
    void removeSelection(int index) override {
        if (index == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0)
            return;
        // One map converts both ends, so they refer to the same state of the document and the text
        // is gathered once.
        const PlainTextMap plain = map();
        bridge_.select_text_range({plain.joined_of_plain(start), plain.joined_of_plain(end)});
    }

    // --- Writing
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // A deletion is a replacement by nothing, just as insertText is a replacement of an empty
    // range.
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void replaceText(int start, int end, const QString& text) override {
        const PlainTextMap plain = map();
        // The ends may come in either order: replacing (7, 3) covers the same stretch as (3, 7).
        // Both are ordered before conversion, so the bridge receives a range that runs forward.
        const std::size_t from = plain.joined_of_plain(std::min(start, end));
        const std::size_t to = plain.joined_of_plain(std::max(start, end));
        bridge_.replace_text_in_range(Utf16Range{from, to}, utf8(text));
    }

private:
    // Built from the document's blocks on every call, so a method that needs several conversions
    // keeps one map in a local variable. A map does not follow later edits.
    PlainTextMap map() const {
        return PlainTextMap(view_->entity().read().state.document().blocks());
    }

    // Not owned: this is the widget the interface was created for.
    RichTextEditorView* view_;
    mutable TextInputBridge bridge_;
};

} // namespace

std::string status_line(const RichTextEditor& editor) {
    std::vector<std::string> parts;
    if (auto image = editor.state.selected_image())
        parts.push_back(fmt::format("{}: {}", editor.texts.image_alt, image->image->alt));
    std::size_t findings = 0;
    // Validity is asked against the present document and selection, so findings that no longer
    // hold are left out of the count even while the editor still lists them.
    for (const auto& finding : editor.spelling_findings())
        if (layout::finding_is_valid(finding, editor.state.document(), editor.state.selection()))
            ++findings;
    if (findings > 0)
        parts.push_back(fmt::format("{}: {}", editor.texts.findings, findings));
    // The separator stands only between parts, so one part appears without it and no parts give an
    // empty string.
    return fmt::format("{}", fmt::join(parts, " \u00B7 "));
}

RichTextEditorView::RichTextEditorView(ui_kit::Handle<RichTextEditor> editor, QWidget* parent)
    : View<RichTextEditor>(std::move(editor), parent), bridge_(entity().downgrade()),
      text_system_(std::make_unique<layout::TextSystem>()) {
    // The static's initializer runs once per process, when the first view is built; later views
    // find the factory in place.
    static const bool factory_installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            // Qt keeps the returned interface in its accessibility cache and deletes it from
            // there, so the plain new has an owner.
            if (auto* view = qobject_cast<RichTextEditorView*>(object))
                return new EditorAccessible(view);
            // A null answer tells Qt that this factory does not know the object, and the lookup
            // goes on elsewhere.
            return nullptr;
        });
        return true;
    }();
    (void)factory_installed;
    setObjectName("rich-text");
    ui_kit::widgets::set_key_context(this, kKeyContext);
    // Without this attribute Qt sends the widget no input method events, and composed text would
    // not arrive.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt no longer clears the background before a paint, so paintEvent must cover the whole widget
    // itself, even when there is no layout yet.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    add_action_listeners(this, entity().downgrade());
    entity().read().focus_handle.track(this);
    // The link and alternative-text dialog floats above the window, outside the editing area,
    // so that keys typed into it are not the editor's.
    attach_dialog_layer(this, entity());
}

RichTextEditorView::~RichTextEditorView() = default;

QSize RichTextEditorView::sizeHint() const {
    const auto& layout = entity().read().layout;
    // Rounded up so that a fraction of a pixel does not cut the last line: a height of 300.4 asks
    // for 301. A missing layout counts as 0 and falls under the minimum of 120.
    const int height = layout ? static_cast<int>(std::ceil(layout->height)) : 0;
    return {400, std::max(120, height)};
}

// Worked out anew from the widget and the current theme each time, so a changed style differs from
// the one the cache remembers and leads to a new layout.
layout::BaseTextStyle RichTextEditorView::base_style() const {
    return layout::base_text_style({}, *this, ui_kit::App::current().theme());
}

// The entity and the bridge work in coordinates of the top-level window, so local event positions
// pass through here first.
QPointF RichTextEditorView::window_point(QPointF local) const {
    return mapTo(window(), local);
}

void RichTextEditorView::ensure_layout() {
    const RichTextEditor& e = entity().read();
    std::optional<layout::ImageResizePreview> preview;
    if (e.image_drag)
        preview =
            layout::ImageResizePreview{e.image_drag->block, e.image_drag->offset,
                                       e.image_drag->preview_width, e.image_drag->preview_height};
    const auto width = static_cast<float>(this->width());
    const layout::BaseTextStyle base = base_style();
    // Both conditions count: the entity must have a layout, and this view's cache must have been
    // filled from the same blocks, style, preview, text system and width.
    const bool current = e.layout && layout_cache_.holds(e.state.document().blocks(), base, preview,
                                                         *text_system_, width);
    const QPointF origin = window_point(QPointF(0, 0));
    // Leaving here keeps a paint of an unchanged document from updating the entity at all.
    if (current && e.bounds_origin == origin)
        return;
    // When only the position in the window changed, the existing layout is stored again and just
    // the origin is new.
    std::shared_ptr<const layout::DocumentLayout> laid = e.layout;
    if (!current) {
        laid = std::make_shared<const layout::DocumentLayout>(layout::layout_document(
            e.state.document().blocks(), base, preview, *text_system_, width,
            [&e](const rte_model::doc::InlineImage& image) { return e.decoded_image(image); },
            &layout_cache_));
    }
    // The layout is finished before the update begins, so the entity gets the new layout and its
    // origin together, and the references read above are no longer needed once it changes.
    entity().update([&](RichTextEditor& editor, Ctx&) {
        editor.layout = std::move(laid);
        editor.bounds_origin = origin;
    });
    // A new width can change the height as much as an edit: the host learns of both.
    const RichTextEditor& now = entity().read();
    const int height = now.layout ? static_cast<int>(std::ceil(now.layout->height)) : 0;
    // The remembered height starts at -1, so the first layout is reported even if its height is 0.
    // After that, updateGeometry makes the parent ask for sizeHint again only when the rounded
    // height differs.
    if (height != hinted_height_) {
        hinted_height_ = height;
        updateGeometry();
    }
}

void RichTextEditorView::sync() {
    // The focus decides the blink: gaining it starts blinking, losing it stops with the caret
    // shown. Only a change touches the entity.
    const bool has_focus = entity().read().focus_handle.is_focused();
    if (has_focus != entity().read().focused)
        entity().update([&](RichTextEditor& e, Ctx& cx) { e.set_focused(has_focus, cx); });
    // Comes before the announcements, the input method update and the signal, because those can
    // lead to questions about positions, which are answered from the stored layout.
    ensure_layout();

    const RichTextEditor& e = entity().read();
    // Setting the name announces it, so only a new one is set.
    if (const QString name = qstring(e.texts.name); name != accessibleName())
        setAccessibleName(name);
    // Only a listener is told of changes; the texts are gathered for it alone.
    if (QAccessible::isActive())
        announce(e);
    // The input method holds its own copy of the caret rectangle, the surrounding text and the
    // selection; this makes it ask again through inputMethodQuery. An unfocused view must not
    // disturb the state of whichever widget has the focus.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    // Only schedules the paint, so listeners to the signal below run with the new layout in the
    // entity but usually before it is on the screen.
    update();
    Q_EMIT synced();
}

void RichTextEditorView::announce(const RichTextEditor& e) {
    const PlainTextMap plain(e.state.document().blocks());
    const SelectedRange selected = bridge_.selected_text_range();
    const QString& text = plain.text();
    const int caret =
        plain.plain_of_joined(selected.reversed ? selected.range.start : selected.range.end);
    const std::pair<int, int> selection{plain.plain_of_joined(selected.range.start),
                                        plain.plain_of_joined(selected.range.end)};
    std::string description = status_line(e);
    // The first call sends no events and just records the state that later calls compare with.
    if (!accessible_told_) {
        // What was there before a listener came is not news.
        accessible_told_ = true;
    } else {
        if (text != accessible_text_) {
            // The changed stretch between the common start and end.
            const auto& before = accessible_text_;
            // Turning "cat" into "cart" gives a head of 2 and a tail of 1. Nothing is removed, "r"
            // is inserted, and the event reports position 2.
            qsizetype head = 0;
            while (head < before.size() && head < text.size() && before[head] == text[head])
                ++head;
            qsizetype tail = 0;
            // The head is taken off both limits so that no unit counts twice. From "aa" to "aaa"
            // the head is 2 and the tail must stay 0, leaving one inserted "a"; without the limit
            // the tail would be 2 and the removed length negative.
            while (tail < before.size() - head && tail < text.size() - head &&
                   before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
                ++tail;
            const QString removed = before.mid(head, before.size() - head - tail);
            const QString inserted = text.mid(head, text.size() - head - tail);
            const int at = static_cast<int>(head);
            if (removed.isEmpty()) {
                QAccessibleTextInsertEvent event(this, at, inserted);
                QAccessible::updateAccessibility(&event);
            } else if (inserted.isEmpty()) {
                QAccessibleTextRemoveEvent event(this, at, removed);
                QAccessible::updateAccessibility(&event);
            } else {
                QAccessibleTextUpdateEvent event(this, at, removed, inserted);
                QAccessible::updateAccessibility(&event);
            }
        }
        const bool had_selection = accessible_selection_.first != accessible_selection_.second;
        const bool has_selection = selection.first != selection.second;
        // Collapsing a selection also counts as a selection change: from (2, 5) to (5, 5) sends a
        // selection event, while a bare caret going from 5 to 6 sends a cursor event. If the same
        // range is merely turned around, the pairs are equal and the cursor event below reports
        // the new caret.
        if (selection != accessible_selection_ && (had_selection || has_selection)) {
            QAccessibleTextSelectionEvent event(this, selection.first, selection.second);
            // Start and end alone do not say where the caret is; in a backwards selection it
            // stands at the start.
            event.setCursorPosition(caret);
            QAccessible::updateAccessibility(&event);
        } else if (caret != accessible_caret_) {
            QAccessibleTextCursorEvent event(this, caret);
            QAccessible::updateAccessibility(&event);
        }
        if (description != accessible_description_) {
            QAccessibleEvent event(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Stored last, since the comparisons above need the old values and the text comparison holds a
    // reference to this very member.
    accessible_text_ = text;
    accessible_caret_ = caret;
    accessible_selection_ = selection;
    accessible_description_ = std::move(description);
}

void RichTextEditorView::paintEvent(QPaintEvent*) {
    // A paint can arrive before the next sync, so the layout is checked here too. It may update
    // the entity, which is why the entity is read afterwards.
    ensure_layout();
    const RichTextEditor& e = entity().read();
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    const layout::EditorColors colors = layout::editor_colors(theme);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background.to_qcolor());
    if (!e.layout)
        return;
    std::optional<layout::MarkedRange> marked;
    if (e.marked_range)
        marked = layout::MarkedRange{e.marked_range->first, e.marked_range->second};
    // Painting uses the widget's own coordinates, unlike pointer input, so the origin is zero and
    // not the stored window origin.
    const QPointF origin(0, 0);
    const layout::EditorPrepaint frame =
        layout::prepaint(e.layout, e.state, marked, e.spelling_findings(), origin);
    // The caret shows while the widget has the keyboard focus and the blink is in its visible
    // phase.
    const layout::PaintOptions options{colors, base_style().text_color,
                                       hasFocus() && e.caret_visible};
    layout::paint_text(painter, frame, QRectF(origin, QSizeF(width(), e.layout->height)), options);
}

void RichTextEditorView::resizeEvent(QResizeEvent*) {
    // A new width can break lines differently, so the text is laid out at once and does not wait
    // for a sync.
    ensure_layout();
}

void RichTextEditorView::moveEvent(QMoveEvent*) {
    // The lines stay as they are, but the origin in the window moves with the widget; with the old
    // one, pointer positions would hit the wrong text.
    ensure_layout();
}

void RichTextEditorView::mousePressEvent(QMouseEvent* event) {
    // A press ends a composition: the input method commits it, and without one answering the
    // composed text stays as it is, so that typing is not held up.
    if (entity().read().marked_range)
        QGuiApplication::inputMethod()->commit();
    if (entity().read().marked_range)
        bridge_.unmark_text();
    const QPointF at = window_point(event->position());
    QWidget* win = window();
    // Other buttons do nothing to the entity, yet the press is still accepted below and does not
    // reach the parents.
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        entity().update(
            [&](RichTextEditor& e, Ctx& cx) { e.pointer_down(at, modifiers, win, cx); });
    } else if (event->button() == Qt::RightButton) {
        entity().update([&](RichTextEditor& e, Ctx& cx) { e.secondary_pointer_down(at, win, cx); });
        // Opened after the update has returned, so the menu meets an entity that has already dealt
        // with the press.
        open_pointer_menu(entity(), win, at);
    }
    event->accept();
}

void RichTextEditorView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = window_point(event->position());
    // No button is tested here: whether a move extends a selection or resizes an image is left to
    // the entity, which saw the press.
    entity().update([&](RichTextEditor& e, Ctx& cx) { e.pointer_move(at, cx); });
}

void RichTextEditorView::mouseReleaseEvent(QMouseEvent* event) {
    // The press grabbed the pointer, so a release outside the editor still arrives here.
    if (event->button() == Qt::LeftButton)
        entity().update([](RichTextEditor& e, Ctx& cx) { e.pointer_up(cx); });
}

void RichTextEditorView::keyPressEvent(QKeyEvent* event) {
    // Keys the key map did not take: printable text is typed, the rest goes to the parents.
    const QString text = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // AltGr can arrive as Ctrl and Alt together, as on Windows. On a German keyboard AltGr+Q types
    // "@", so that pair must count as typing and not as a command.
    const bool alt_gr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    const bool command =
        (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier)) && !alt_gr;
    // Enter, Backspace and Tab carry control characters as their text, so they fail the print test
    // and are passed on like Ctrl or Meta combinations.
    if (text.isEmpty() || !text.at(0).isPrint() || command) {
        // The base handler ignores the event, and that is what lets Qt offer it to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    // While an input method composes, the keys are its own.
    if (!entity().read().marked_range)
        bridge_.replace_text_in_range(std::nullopt, utf8(text));
    // Accepted during a composition too, where nothing was typed, so that the key does not go on
    // to a parent.
    event->accept();
}

// The order matters: committed text goes in first, and then either the requested selection or the
// new composition is applied to the result.
void RichTextEditorView::inputMethodEvent(QInputMethodEvent* event) {
    const std::string commit = utf8(event->commitString());
    const std::string preedit = utf8(event->preeditString());
    std::optional<Utf16Range> replaced;
    // A start other than 0 with a length of 0 removes nothing but still names another place to
    // insert, so either value makes a range.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // Counted from the caret, in UTF-16 units.
        const auto caret = static_cast<long long>(head_utf16());
        // With the caret at 10, a start of -3 and a length of 3 give the range 7 to 10. The signed
        // type lets a start before the text be held at 0 before the conversion to an unsigned
        // offset.
        const long long start = std::max(0LL, caret + event->replacementStart());
        const long long end = std::max(start, start + event->replacementLength());
        replaced = Utf16Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
    }
    // An empty commit with a range still goes through, because it deletes that range.
    if (!commit.empty() || replaced)
        bridge_.replace_text_in_range(replaced, commit);
    // A selection the input method asks for, once its text is in. With a composition the caret
    // is the composition's own (its Cursor attribute).
    if (preedit.empty())
        for (const auto& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Selection)
                select_in_paragraph(attribute.start, attribute.length);
    if (!preedit.empty()) {
        std::optional<Utf16Range> caret;
        // The attribute counts from the start of the composed text, not of the document, and is
        // handed on as an empty range at that place.
        for (const auto& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor && attribute.start >= 0) {
                const auto at = static_cast<std::size_t>(attribute.start);
                caret = Utf16Range{at, at};
            }
        bridge_.replace_and_mark_text_in_range(std::nullopt, preedit, caret);
    } else if (entity().read().marked_range) {
        bridge_.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
    }
    event->accept();
}

void RichTextEditorView::select_in_paragraph(int start, int length) {
    // Counted in UTF-16 units from the start of the caret's paragraph, as the surrounding text
    // the input method is told; kept inside that paragraph.
    const RichTextEditor& e = entity().read();
    const auto& document = e.state.document();
    const auto block = e.state.selection().head.block;
    const std::string joined = document.text();
    // This offset counts bytes of the joined text, while the input method counts UTF-16 units, so
    // it is converted before the two are added.
    const std::size_t block_start = document.block_offsets_before({block, 0});
    const std::string paragraph = document.block(block).text();
    const auto first = byte_to_utf16_range(joined, block_start, block_start).first;
    // The paragraph's length in UTF-16 units, found by converting its end: "né" has 3 bytes but a
    // size of 2.
    const auto size = static_cast<long long>(
        byte_to_utf16_range(paragraph, paragraph.size(), paragraph.size()).first);
    const long long from = std::clamp(static_cast<long long>(start), 0LL, size);
    // The length may be negative: start 5 with length -2 gives 5 and 3, which are then ordered
    // into 3 to 5. Widening start before the addition keeps extreme values from overflowing an
    // int.
    const long long to = std::clamp(static_cast<long long>(start) + length, 0LL, size);
    bridge_.select_text_range({first + static_cast<std::size_t>(std::min(from, to)),
                               first + static_cast<std::size_t>(std::max(from, to))});
}

// Counts from the start of the joined document, so it suits the bridge but not the paragraph
// positions told to the input method.
std::size_t RichTextEditorView::head_utf16() const {
    const SelectedRange selected = bridge_.selected_text_range();
    return selected.reversed ? selected.range.start : selected.range.end;
}

QVariant RichTextEditorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const RichTextEditor& e = entity().read();
    const auto& document = e.state.document();
    const auto& selection = e.state.selection();
    // The surrounding text is the caret's paragraph; positions count UTF-16 units in it.
    const std::string paragraph = document.block(selection.head.block).text();
    // Turns a byte offset of the model into UTF-16 units: in "né!", byte 3, just after "é",
    // becomes 2.
    auto in_paragraph = [&](std::size_t offset) {
        return static_cast<int>(byte_to_utf16_range(paragraph, offset, offset).first);
    };
    // Qt expects these rectangles in the widget's own coordinates, so the bridge's window
    // rectangle is mapped back. A position without bounds yields an empty rectangle.
    auto local_rect = [&](std::size_t utf16) -> QVariant {
        auto bounds = bridge_.bounds_for_range({utf16, utf16});
        if (!bounds)
            return QRectF();
        return QRectF(mapFrom(window(), bounds->topLeft()), bounds->size());
    };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        return local_rect(head_utf16());
    case Qt::ImAnchorRectangle: {
        const SelectedRange selected = bridge_.selected_text_range();
        // The anchor is the end that stays put, so the choice is the reverse of the one in
        // head_utf16.
        return local_rect(selected.reversed ? selected.range.end : selected.range.start);
    }
    case Qt::ImSurroundingText:
        return qstring(paragraph);
    case Qt::ImCursorPosition:
        return in_paragraph(selection.head.offset);
    case Qt::ImAnchorPosition:
        // An anchor in another paragraph has no offset in the surrounding text, so the caret's own
        // position is given and the input method sees no selection there. ImCurrentSelection still
        // returns the selected text across paragraphs.
        return selection.anchor.block == selection.head.block
                   ? in_paragraph(selection.anchor.offset)
                   : in_paragraph(selection.head.offset);
    case Qt::ImCurrentSelection:
        return qstring(document.text_between(selection.start(), selection.end()));
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void RichTextEditorView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus changes arrive inside other updates too (a press focuses the editor): the next sync
    // brings the blink in step.
    schedule_sync();
}

void RichTextEditorView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The coming sync finds the focus gone and has the entity stop the blink.
    schedule_sync();
}

} // namespace rich_text::editor
