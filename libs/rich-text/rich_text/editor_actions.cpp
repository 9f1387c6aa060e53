/*
 * Turns key presses in the editing area into editor operations and moves rich text through the
 * clipboard. A key travels from the app's keymap to a registered action, then to the listener on
 * the area, which upgrades a weak editor handle and runs inside one update. Simple caret moves and
 * paragraph breaks go straight to the editing state, while the rest call the editor's own
 * commands. Actions and keys are set up once per app by bind_keys, the listeners once per editing
 * area. Copying exports the selected fragment as plain text and HTML, and reading gathers files,
 * text, HTML and one image into a single value.
 */
#include "rich_text/editor_actions.hpp"

#include "rich_text/editor_menu.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <rich_text/editor.hpp>
#include <rte_html/export.hpp>
#include <rte_html/import.hpp>
#include <rte_model/doc/image.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <vector>

namespace rich_text::editor {
namespace {

// The tuple pointer only carries the type list into deduction and is never dereferenced, so
// callers pass null. The fold registers the types in tuple order.
template <class... A> void add_actions(ui_kit::App& app, std::tuple<A...>*) {
    (app.actions().add<A>(), ...);
}

using Ctx = RichTextEditor::Ctx;
using rte_model::state::EditorState;

// A Backspace or Delete after a pause of more than this starts its own undo step.
constexpr std::chrono::milliseconds deletion_pause{500};

// Images grow and shrink by a tenth of their width, at least this many pixels.
constexpr float min_image_step = 4.0F;
// The width an image may grow to before the editor was laid out.
constexpr std::uint32_t unlaid_max_width = 600;

// Deletions close together merge into one undo step (the editing state joins a run of them);
// the time is shared with typed text, so each of the three measures its pause from the last.
void note_deletion(RichTextEditor& editor, Ctx& cx) {
    // Call this before the deletion itself: the mark set here has to be in the state when the
    // deletion decides whether to join the previous step.
    const std::chrono::milliseconds now = cx.app().now();
    // With no earlier time there is nothing to measure, so the first deletion leaves the last edit
    // kind alone. A gap of exactly 500 ms still merges: deletions at 1000, 1400 and 1950 ms give
    // gaps of 400 and 550, so only the third starts a new step.
    if (editor.last_backspace && now - *editor.last_backspace > deletion_pause)
        editor.state.set_last_edit(rte_model::state::EditKind::Other);
    // Stored even when the run goes on, so the pause counts from the latest deletion and not from
    // the start of the run.
    editor.last_backspace = now;
}

// The selected image one step larger or smaller, within the text width of the last layout.
void step_image(RichTextEditor& editor, bool grow, Ctx& cx) {
    // Without a selected image the key changes nothing.
    const auto selected = editor.state.selected_image();
    if (!selected)
        return;
    const std::uint32_t width = selected->image->width;
    const std::uint32_t height = selected->image->height;
    // A width of 200 gives a step of 20; a width of 30 would give 3, so the minimum of 4 applies
    // and small images still change visibly.
    float step = std::max(static_cast<float>(width) * 0.1F, min_image_step);
    if (!grow)
        step = -step;
    // The height moves in proportion to the width: at 200 x 100, a step of 20 gives a height step
    // of 10, and shrinking makes both negative. The divisor is at least 1, so a zero width does
    // not divide by zero.
    const float height_step =
        step * static_cast<float>(height) / static_cast<float>(std::max(width, 1U));
    std::uint32_t max_width = unlaid_max_width;
    if (editor.layout) {
        // At least one pixel, so a collapsed layout never yields a maximum width of zero.
        const float available = std::max(editor.layout->width, 1.0F);
        // As a float this limit rounds up to 2^32, one above the largest 32-bit value. Converting
        // a float that large to the integer type is undefined, hence the comparison with >= before
        // the cast below.
        constexpr float limit = static_cast<float>(std::numeric_limits<std::uint32_t>::max());
        max_width = available >= limit ? std::numeric_limits<std::uint32_t>::max()
                                       : static_cast<std::uint32_t>(available);
    }
    // The steps and the maximum are passed on separately; the final size is settled in
    // scale_image_size and applied at the block and offset where the selection found the image.
    const auto size = rte_model::doc::scale_image_size(width, height, max_width, step, height_step);
    editor.set_image_size(selected->block, selected->offset, size.width, size.height, cx);
}

// Whether the paragraph that holds the caret is a list item.
bool head_in_list(const RichTextEditor& editor) {
    // Looks at the head of the selection alone, so with several paragraphs selected the one at the
    // moving end decides. A block index past the end counts as not in a list.
    const auto& blocks = editor.state.document().blocks();
    const std::size_t at = editor.state.selection().head.block;
    return at < blocks.size() && blocks[at].list.has_value();
}

// Built from pointer and length, so a NUL character inside the text does not cut the string short.
std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The braces select the iterator-range constructor here, and each char becomes an unsigned byte,
// so -1 is stored as 255.
std::vector<std::uint8_t> bytes_of(const QByteArray& data) {
    return {data.begin(), data.end()};
}

// Null, empty and whitespace-only text all count as blank.
bool is_blank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Registers `A`'s listener: `fn(editor, cx, keys, area)` inside one update of the editor.
template <class A, class F>
void listen(QWidget* area, const ui_kit::Weak<RichTextEditor>& editor, F fn) {
    // The handler outlives this call, so it holds the editor weakly and the widget through a
    // QPointer, which turns null when the widget is destroyed. `fn` may therefore receive a null
    // area and must check it. The handler is not mutable, so `fn` has to be callable as const.
    ui_kit::widgets::on_action<A>(
        area, ui_kit::Phase::Bubble,
        [editor, fn = std::move(fn),
         area = QPointer<QWidget>(area)](const A&, ui_kit::KeyHandlerContext& keys) {
            const auto handle = editor.upgrade();
            if (!handle)
                return;
            // The handle stays alive for the whole update, so the editor cannot vanish while `fn`
            // runs.
            handle->update([&](RichTextEditor& e, Ctx& cx) { fn(e, cx, keys, area.data()); });
        });
}

// Registers `A`'s listener as the refresh step around one operation of the editing state.
template <class A, class Op>
void listen_state(QWidget* area, const ui_kit::Weak<RichTextEditor>& editor, Op op) {
    // `op` sees the editing state alone; an operation that needs the context, the key event or the
    // widget goes through one of the other two helpers.
    listen<A>(area, editor, [op](RichTextEditor& e, Ctx& cx, ui_kit::KeyHandlerContext&, QWidget*) {
        e.update_state(op, cx);
    });
}

// Registers `A`'s listener as one command of the editor.
template <class A, class Command>
void listen_command(QWidget* area, const ui_kit::Weak<RichTextEditor>& editor, Command command) {
    listen<A>(area, editor,
              [command](RichTextEditor& e, Ctx& cx, ui_kit::KeyHandlerContext&, QWidget*) {
                  command(e, cx);
              });
}

} // namespace

void bind_keys(ui_kit::App& app) {
    // The registered actions mark the keys as bound on this app.
    if (app.actions().contains(Left::name))
        return;
    // Comes before the bindings, which refer to the actions by name.
    add_actions(app, static_cast<EditorActions*>(nullptr));
    const std::string context(kKeyContext);
    const auto bind = [&](const char* keys, std::string_view action) {
        return ui_kit::KeyBinding{keys, context, std::string(action)};
    };
    // Four actions have two keys each: GrowFont, ShrinkFont, Redo and ShowContextMenu. That is how
    // 43 actions make 47 bindings. A new action needs an entry here, in EditorActions and in
    // add_action_listeners.
    app.keymap().bind({
        bind("backspace", Backspace::name),
        bind("delete", Delete::name),
        bind("enter", Enter::name),
        bind("left", Left::name),
        bind("right", Right::name),
        bind("up", Up::name),
        bind("down", Down::name),
        bind("shift-left", SelectLeft::name),
        bind("shift-right", SelectRight::name),
        bind("shift-up", SelectUp::name),
        bind("shift-down", SelectDown::name),
        bind("home", Home::name),
        bind("end", End::name),
        bind("shift-home", SelectHome::name),
        bind("shift-end", SelectEnd::name),
        bind("ctrl-a", SelectAll::name),
        bind("ctrl-b", ToggleBold::name),
        bind("ctrl-i", ToggleItalic::name),
        bind("ctrl-u", ToggleUnderline::name),
        bind("ctrl-shift-x", ToggleStrike::name),
        bind("ctrl-]", GrowFont::name),
        bind("ctrl-[", ShrinkFont::name),
        bind("ctrl-shift->", GrowFont::name),
        bind("ctrl-shift-<", ShrinkFont::name),
        bind("ctrl-z", Undo::name),
        bind("ctrl-y", Redo::name),
        bind("ctrl-shift-z", Redo::name),
        bind("ctrl-c", Copy::name),
        bind("ctrl-x", Cut::name),
        bind("ctrl-v", Paste::name),
        bind("ctrl-shift-v", PastePlain::name),
        bind("shift-enter", SoftBreak::name),
        bind("tab", Tab::name),
        bind("shift-tab", ShiftTab::name),
        bind("ctrl-shift-l", ToggleBullets::name),
        bind("ctrl-shift-7", ToggleNumbers::name),
        bind("ctrl-t", Indent::name),
        bind("ctrl-shift-t", Outdent::name),
        bind("ctrl-l", AlignStart::name),
        bind("ctrl-e", AlignCenter::name),
        bind("ctrl-r", AlignEnd::name),
        bind("ctrl-k", InsertLink::name),
        bind("ctrl-space", ClearFormatting::name),
        bind("alt-shift-right", GrowImage::name),
        bind("alt-shift-left", ShrinkImage::name),
        bind("menu", ShowContextMenu::name),
        bind("shift-f10", ShowContextMenu::name),
    });
}

// The fields are filled independently, so one item can yield paths, text, HTML and an image
// together; choosing among them is left to the caller. An absent clipboard item gives an empty
// result.
ClipboardContent read_clipboard(bool html_channel) {
    ClipboardContent content;
    const QMimeData* item = ui_kit::widgets::clipboard().contents();
    if (item == nullptr)
        return content;
    for (const QString& path : ui_kit::widgets::local_files(*item))
        content.paths.push_back(utf8(path));
    // Only real text: Qt would offer the file list as text too.
    if (item->hasFormat("text/plain")) {
        if (const QString text = item->text(); !text.isEmpty())
            content.text = utf8(text);
    }
    // Only the editor's own HTML travels beside the text; foreign HTML only on the HTML channel.
    const QString own_type = QString::fromUtf8(kOwnHtmlType.data(), kOwnHtmlType.size());
    if (item->hasFormat(own_type)) {
        const QByteArray own = item->data(own_type);
        std::string html(own.constData(), static_cast<std::size_t>(own.size()));
        // The private type alone is not enough: the bytes must also be recognised as the editor's
        // own document, otherwise the HTML stays absent unless the HTML channel supplies it.
        if (rte_html::import::is_own_document(html))
            content.html = std::move(html);
    }
    // Runs after the private HTML so that it can replace it; blank HTML leaves the earlier value
    // in place.
    if (html_channel && item->hasHtml() && !is_blank(item->html()))
        content.html = utf8(item->html());
    // The first image the editor shows, in the item's order; WebP, SVG, TIFF, icons and PNM are
    // skipped, and so is BMP that does not convert.
    const QStringList shown = {"image/png", "image/jpeg", "image/gif"};
    // BMP takes part in this first search, so a BMP offered ahead of a PNG is the one picked and
    // converted.
    auto image = ui_kit::widgets::first_of_types(*item, shown + QStringList{"image/bmp"});
    if (image && image->first == "image/bmp") {
        const auto* first = reinterpret_cast<const std::uint8_t*>(image->second.constData());
        // The span only points into the image's bytes, which stay alive in `image` during the
        // conversion.
        if (auto png = convert_to_png({first, static_cast<std::size_t>(image->second.size())})) {
            content.image = {std::move(*png), "image/png"};
            // Returning here keeps the assignment at the end from overwriting the PNG with the raw
            // BMP bytes.
            return content;
        }
        // A BMP that fails must not hide a usable image: with BMP and then JPEG on offer, this
        // second search without BMP finds the JPEG.
        image = ui_kit::widgets::first_of_types(*item, shown);
    }
    if (image)
        content.image = {bytes_of(image->second), utf8(image->first)};
    return content;
}

// The HTML goes under the private type whatever the flag says, so read_clipboard can find it even
// with the HTML channel off. It is stored as the raw bytes of `html`, the form in which
// read_clipboard takes it back.
void write_clipboard(const std::string& text, const std::string& html, bool html_channel) {
    ui_kit::widgets::ClipboardItem item;
    item.text = QString::fromStdString(text);
    if (html_channel)
        item.html = QString::fromStdString(html);
    item.private_type = QString::fromUtf8(kOwnHtmlType.data(), kOwnHtmlType.size());
    item.private_data = QByteArray(html.data(), static_cast<qsizetype>(html.size()));
    ui_kit::widgets::clipboard().set_contents(ui_kit::widgets::make_item(item));
}

// Naming the format makes Qt decode the input as BMP and nothing else, so other image data gives
// no result.
std::optional<std::vector<std::uint8_t>> convert_to_png(std::span<const std::uint8_t> bytes) {
    QImage image;
    const auto* first = reinterpret_cast<const uchar*>(bytes.data());
    if (!image.loadFromData(first, static_cast<int>(bytes.size()), "BMP"))
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    // QBuffer writes directly into `png`, so the array holds the complete image once save
    // succeeds.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes_of(png);
}

// Returns false and leaves the clipboard untouched when there is no selected fragment; Cut relies
// on this result before it deletes.
bool RichTextEditor::copy() const {
    const auto fragment = state.selected_fragment();
    if (!fragment)
        return false;
    rte_html::export_::ExportOptions options;
    // Puts the pictures inside the HTML itself, so a paste does not depend on the document they
    // were copied from.
    options.embed_images = true;
    write_clipboard(rte_model::doc::render_plain_text(fragment->blocks(), false),
                    rte_html::export_::export_html(*fragment, options), html_clipboard);
    return true;
}

// Reads with the HTML channel off and uses nothing but the text, so a clipboard holding just files
// or an image inserts nothing.
void RichTextEditor::paste_plain(Ctx& cx) {
    const ClipboardContent content = read_clipboard(false);
    if (content.text)
        paste_plain_text(*content.text, cx);
}

void add_action_listeners(QWidget* area, ui_kit::Weak<RichTextEditor> editor) {
    using rte_model::doc::Alignment;
    using rte_model::doc::ListKind;
    using rte_model::doc::Mark;
    using Side = layout::LineSide;
    using Way = layout::VerticalDirection;
    // A reference to the parameter is enough here, because each listener captures its own copy of
    // the weak handle and does not depend on this one after the function returns.
    const auto& w = editor;

    // The flag tells a plain move (false) from one that extends the selection (true); the vertical
    // and line-boundary commands below follow the same pattern.
    listen_state<Left>(area, w, [](EditorState& s) { s.move_left(false); });
    listen_state<Right>(area, w, [](EditorState& s) { s.move_right(false); });
    listen_state<SelectLeft>(area, w, [](EditorState& s) { s.move_left(true); });
    listen_state<SelectRight>(area, w, [](EditorState& s) { s.move_right(true); });
    listen_command<Up>(area, w,
                       [](RichTextEditor& e, Ctx& cx) { e.move_vertically(Way::Up, false, cx); });
    listen_command<Down>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.move_vertically(Way::Down, false, cx); });
    listen_command<SelectUp>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.move_vertically(Way::Up, true, cx); });
    listen_command<SelectDown>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.move_vertically(Way::Down, true, cx); });
    listen_command<Home>(area, w, [](RichTextEditor& e, Ctx& cx) {
        e.move_to_line_boundary(Side::Start, false, cx);
    });
    listen_command<End>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.move_to_line_boundary(Side::End, false, cx); });
    listen_command<SelectHome>(area, w, [](RichTextEditor& e, Ctx& cx) {
        e.move_to_line_boundary(Side::Start, true, cx);
    });
    listen_command<SelectEnd>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.move_to_line_boundary(Side::End, true, cx); });
    listen_command<SelectAll>(area, w, [](RichTextEditor& e, Ctx& cx) { e.select_all(cx); });

    // Backspace and Delete both note the time before they change the text, so alternating between
    // them quickly still counts as one run.
    listen_command<Backspace>(area, w, [](RichTextEditor& e, Ctx& cx) {
        note_deletion(e, cx);
        e.delete_backward(cx);
    });
    listen_command<Delete>(area, w, [](RichTextEditor& e, Ctx& cx) {
        note_deletion(e, cx);
        e.update_state([](EditorState& s) { s.delete_forward(); }, cx);
    });
    listen_state<Enter>(area, w, [](EditorState& s) { s.insert_paragraph_break(); });
    listen_command<SoftBreak>(area, w, [](RichTextEditor& e, Ctx& cx) { e.insert_soft_break(cx); });
    // Outside a list the editor has no use for Tab: focus moves on, or a host binding acts.
    listen<Tab>(area, w, [](RichTextEditor& e, Ctx& cx, ui_kit::KeyHandlerContext& keys, QWidget*) {
        // Handling the key ends its journey unless propagate is called, so the branch outside a
        // list must call it or focus could not leave by Tab.
        if (head_in_list(e))
            e.indent(cx);
        else
            keys.propagate();
    });
    listen<ShiftTab>(area, w,
                     [](RichTextEditor& e, Ctx& cx, ui_kit::KeyHandlerContext& keys, QWidget*) {
                         if (head_in_list(e))
                             e.outdent(cx);
                         else
                             keys.propagate();
                     });
    // Unlike Tab and shift-tab, these two make no list check here and call the editor for whatever
    // paragraph holds the caret.
    listen_command<Indent>(area, w, [](RichTextEditor& e, Ctx& cx) { e.indent(cx); });
    listen_command<Outdent>(area, w, [](RichTextEditor& e, Ctx& cx) { e.outdent(cx); });

    listen_command<ToggleBold>(area, w,
                               [](RichTextEditor& e, Ctx& cx) { e.toggle_style(Mark::Bold, cx); });
    listen_command<ToggleItalic>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.toggle_style(Mark::Italic, cx); });
    listen_command<ToggleUnderline>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.toggle_style(Mark::Underline, cx); });
    listen_command<ToggleStrike>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.toggle_style(Mark::Strike, cx); });
    listen_command<GrowFont>(area, w, [](RichTextEditor& e, Ctx& cx) { e.grow_font(cx); });
    listen_command<ShrinkFont>(area, w, [](RichTextEditor& e, Ctx& cx) { e.shrink_font(cx); });
    listen_command<ClearFormatting>(area, w,
                                    [](RichTextEditor& e, Ctx& cx) { e.clear_formatting(cx); });

    listen_command<ToggleBullets>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.toggle_list(ListKind::Bullets, cx); });
    listen_command<ToggleNumbers>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.toggle_list(ListKind::Numbers, cx); });
    listen_command<AlignStart>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.set_alignment(Alignment::Start, cx); });
    listen_command<AlignCenter>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.set_alignment(Alignment::Center, cx); });
    listen_command<AlignEnd>(
        area, w, [](RichTextEditor& e, Ctx& cx) { e.set_alignment(Alignment::End, cx); });

    listen_command<Undo>(area, w, [](RichTextEditor& e, Ctx& cx) { e.undo(cx); });
    listen_command<Redo>(area, w, [](RichTextEditor& e, Ctx& cx) { e.redo(cx); });

    // The result is dropped on purpose: with nothing selected there is nothing further to do.
    listen_command<Copy>(area, w, [](RichTextEditor& e, Ctx&) { (void)e.copy(); });
    // Cut removes only what was copied: with a caret it does nothing at all.
    listen_command<Cut>(area, w, [](RichTextEditor& e, Ctx& cx) {
        // The copy has to come first, since it reads the selection that the deletion then removes.
        if (e.copy())
            e.delete_backward(cx);
    });
    listen_command<Paste>(area, w, [](RichTextEditor& e, Ctx& cx) { e.paste(cx); });
    listen_command<PastePlain>(area, w, [](RichTextEditor& e, Ctx& cx) { e.paste_plain(cx); });

    listen<InsertLink>(area, w,
                       [](RichTextEditor& e, Ctx& cx, ui_kit::KeyHandlerContext&, QWidget* at) {
                           // The dialog gets the top-level window around the area, or null if the
                           // widget is already gone.
                           e.open_link_dialog(at ? at->window() : nullptr, cx);
                       });
    listen<ShowContextMenu>(
        area, w, [](RichTextEditor& e, Ctx& cx, ui_kit::KeyHandlerContext&, QWidget* at) {
            open_keyboard_menu(e, at ? at->window() : nullptr, cx);
        });
    // Both directions share step_image, so the same minimum step and maximum width apply to
    // growing and shrinking.
    listen_command<GrowImage>(area, w, [](RichTextEditor& e, Ctx& cx) { step_image(e, true, cx); });
    listen_command<ShrinkImage>(area, w,
                                [](RichTextEditor& e, Ctx& cx) { step_image(e, false, cx); });
}

} // namespace rich_text::editor
