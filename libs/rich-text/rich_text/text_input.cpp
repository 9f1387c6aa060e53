/*
 * Lets a platform text-input client that counts in UTF-16 units read and edit a rich-text document
 * whose joined text is addressed in UTF-8 bytes. A request's range is turned into byte offsets,
 * then into document positions, and an answer takes the reverse path. Edits and selection changes
 * run inside the editor's update and go through its update_state, while queries only read. The
 * editor's marked_range, kept in bytes of the joined text, ties the calls of one composition
 * together: marking sets it, the next edit without a range replaces it, and a commit or unmark
 * clears it.
 */
#include <algorithm>
#include <ostrel_core/check.hpp>
#include <rich_text/editor.hpp>
#include <rich_text/text_input.hpp>
#include <utility>

namespace rich_text::editor {
namespace {

using rte_model::doc::Document;
using rte_model::doc::Position;
using rte_model::state::EditorState;
using Ctx = RichTextEditor::Ctx;

// Takes the first byte of a character, since length is judged from that byte alone: 0x41 gives 1,
// 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// The byte offset of the first character whose UTF-16 position is not below `bound`.
std::size_t byte_of_utf16(std::string_view text, std::size_t bound) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // A bound between the two units of a surrogate pair lands after the character, not before
        // it. In "aé😀b" bound 2 gives byte 3, the start of the emoji, but bound 3 gives byte 7,
        // because the count jumps from 2 to 4.
        if (units >= bound)
            return i;
        const std::size_t len = utf8_length(static_cast<unsigned char>(text[i]));
        units += len == 4 ? 2 : 1;
        // The clamp keeps a sequence cut short at the end of the text from moving `i` past its
        // size.
        i = std::min(text.size(), i + len);
    }
    return text.size();
}

// Counts the units before `offset`, which is first clamped to the text and must then stand on a
// character boundary. Continuation bytes add nothing and a four-byte lead adds 2, so in "aé😀b"
// byte 7 gives 1 + 1 + 2 = 4.
std::size_t utf16_of_byte(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    ostrel_core::check::that(rte_model::doc::is_char_boundary(text, offset),
                             "text-input offset inside a character");
    std::size_t units = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Clients may send a range backwards; the callers subtract or build on `first`, so it has to be
// the smaller end.
std::pair<std::size_t, std::size_t> ordered(std::pair<std::size_t, std::size_t> range) {
    return {std::min(range.first, range.second), std::max(range.first, range.second)};
}

// Changes only the type: the numbers are still UTF-16 units, and `input_range` does the conversion
// to bytes.
std::optional<std::pair<std::size_t, std::size_t>> bytes_of(std::optional<Utf16Range> range) {
    if (!range)
        return std::nullopt;
    return std::pair{range->start, range->end};
}

QRectF moved(float x, float y, float width, float height, QPointF origin) {
    return {origin.x() + x, origin.y() + y, width, height};
}

// Typed text over the joined-text bytes [start, end) as one refresh step.
void type_over(RichTextEditor& e, std::pair<std::size_t, std::size_t> bytes, std::string_view text,
               Ctx& cx) {
    const Document& document = e.state.document();
    const Position from = document.position_of_offset(bytes.first);
    const Position to = document.position_of_offset(bytes.second);
    // Both positions are worked out before this call, while the byte offsets still match the
    // unedited text.
    e.update_state([&](EditorState& s) { s.replace_range(from, to, text); }, cx);
}

void commit(RichTextEditor& e, std::optional<Utf16Range> range, std::string_view text, Ctx& cx) {
    if (text == "\t")
        return;
    // The target is read before the mark is cleared. The other way round, a commit without a range
    // would miss the composition and land on the selection instead.
    const auto bytes = ordered(e.input_range(bytes_of(range)));
    e.marked_range.reset();
    const auto now = cx.app().now();
    if (e.last_backspace && now - *e.last_backspace > typing_pause)
        e.state.set_last_edit(rte_model::state::EditKind::Other);
    e.last_backspace = now;
    type_over(e, bytes, text, cx);
}

} // namespace

std::pair<std::size_t, std::size_t> utf16_to_byte_range(std::string_view text, std::size_t start,
                                                        std::size_t end) {
    return {byte_of_utf16(text, start), byte_of_utf16(text, end)};
}

std::pair<std::size_t, std::size_t> byte_to_utf16_range(std::string_view text, std::size_t start,
                                                        std::size_t end) {
    return {utf16_of_byte(text, start), utf16_of_byte(text, end)};
}

// Picks the target of an edit in bytes: the given UTF-16 range first, then the marked composition,
// then the selection. A given range keeps its direction, so callers put the ends in order
// themselves.
std::pair<std::size_t, std::size_t>
RichTextEditor::input_range(std::optional<std::pair<std::size_t, std::size_t>> utf16_range) const {
    const Document& document = state.document();
    if (utf16_range)
        return utf16_to_byte_range(document.text(), utf16_range->first, utf16_range->second);
    if (marked_range)
        return *marked_range;
    const auto& selection = state.selection();
    return {document.block_offsets_before(selection.start()),
            document.block_offsets_before(selection.end())};
}

// The handle is weak, so each method upgrades it first; once the editor is gone, queries give an
// empty result and edits do nothing.
TextInputBridge::TextInputBridge(ui_kit::Weak<RichTextEditor> editor)
    : editor_(std::move(editor)) {}

SelectedRange TextInputBridge::selected_text_range() const {
    auto editor = editor_.upgrade();
    if (!editor)
        return {};
    const RichTextEditor& e = editor->read();
    const Document& document = e.state.document();
    const auto& selection = e.state.selection();
    const auto [start, end] =
        byte_to_utf16_range(document.text(), document.block_offsets_before(selection.start()),
                            document.block_offsets_before(selection.end()));
    // The range itself runs from low to high; the flag alone tells that the head stands before the
    // anchor.
    return {{start, end}, selection.head < selection.anchor};
}

std::optional<Utf16Range> TextInputBridge::marked_text_range() const {
    auto editor = editor_.upgrade();
    if (!editor)
        return std::nullopt;
    const RichTextEditor& e = editor->read();
    if (!e.marked_range)
        return std::nullopt;
    const auto [start, end] = byte_to_utf16_range(e.state.document().text(), e.marked_range->first,
                                                  e.marked_range->second);
    return Utf16Range{start, end};
}

std::string TextInputBridge::text_for_range(Utf16Range range, Utf16Range* adjusted) const {
    auto editor = editor_.upgrade();
    if (!editor)
        return {};
    const std::string text = editor->read().state.document().text();
    const auto bytes = ordered(utf16_to_byte_range(text, range.start, range.end));
    // Reports the range really used, which differs when the request was reversed, ran past the end
    // or split a surrogate pair. For "😀b" and {1, 3} the bytes are 4 to 5, so the text is "b" and
    // the adjusted range {2, 3}.
    if (adjusted) {
        const auto [start, end] = byte_to_utf16_range(text, bytes.first, bytes.second);
        *adjusted = {start, end};
    }
    return text.substr(bytes.first, bytes.second - bytes.first);
}

void TextInputBridge::replace_text_in_range(std::optional<Utf16Range> range,
                                            std::string_view text) {
    if (auto editor = editor_.upgrade())
        editor->update([&](RichTextEditor& e, Ctx& cx) { commit(e, range, text, cx); });
}

void TextInputBridge::replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                                     std::string_view text,
                                                     std::optional<Utf16Range> selected) {
    auto editor = editor_.upgrade();
    if (!editor)
        return;
    editor->update([&](RichTextEditor& e, Ctx& cx) {
        const auto bytes = ordered(e.input_range(bytes_of(range)));
        // Taken before the edit, so that an unchanged revision afterwards shows that nothing was
        // inserted.
        const auto revision = e.state.revision();
        type_over(e, bytes, text, cx);
        // A composition the document refused (inside a quote) marks nothing.
        if (text.empty() || e.state.revision() == revision) {
            e.marked_range.reset();
            return;
        }
        e.marked_range = std::pair{bytes.first, bytes.first + text.size()};
        if (!selected)
            return;
        // `selected` counts from the start of the new text, not of the document. With "né" placed
        // at byte 10 the mark is 10 to 13, and a selection of {1, 2} becomes bytes 1 to 3 of the
        // text, 11 to 13 of the document.
        const auto inside = ordered(utf16_to_byte_range(text, selected->start, selected->end));
        const Document& document = e.state.document();
        const Position anchor = document.position_of_offset(bytes.first + inside.first);
        const Position head = document.position_of_offset(bytes.first + inside.second);
        e.update_state([&](EditorState& s) { s.set_selection({anchor, head}); }, cx);
    });
}

// Ends the composition but leaves its text in the document. No state update runs here, so the
// change is announced directly.
void TextInputBridge::unmark_text() {
    if (auto editor = editor_.upgrade())
        editor->update([](RichTextEditor& e, Ctx& cx) {
            e.marked_range.reset();
            cx.notify();
        });
}

void TextInputBridge::insert_clipboard_text(std::string_view text) {
    // Without this test an empty string would go through as an edit and replace the composition or
    // selection with nothing.
    if (!text.empty())
        replace_text_in_range(std::nullopt, text);
}

// Gives the caret box at the start of the range; the end is ignored. There is no answer until the
// editor has both a layout and an origin.
std::optional<QRectF> TextInputBridge::bounds_for_range(Utf16Range range) const {
    auto editor = editor_.upgrade();
    if (!editor)
        return std::nullopt;
    const RichTextEditor& e = editor->read();
    if (!e.layout || !e.bounds_origin)
        return std::nullopt;
    const Document& document = e.state.document();
    const std::size_t start = byte_of_utf16(document.text(), range.start);
    const auto caret = layout::caret_rect(*e.layout, document.position_of_offset(start));
    return moved(caret.x, caret.y, caret.width, caret.height, *e.bounds_origin);
}

std::vector<QRectF> TextInputBridge::rects_for_range(Utf16Range range) const {
    auto editor = editor_.upgrade();
    if (!editor)
        return {};
    const RichTextEditor& e = editor->read();
    if (!e.layout || !e.bounds_origin)
        return {};
    const Document& document = e.state.document();
    const auto bytes = ordered(utf16_to_byte_range(document.text(), range.start, range.end));
    std::vector<QRectF> out;
    for (const auto& r : layout::range_rects(*e.layout, document.position_of_offset(bytes.first),
                                             document.position_of_offset(bytes.second)))
        out.push_back(moved(r.x, r.y, r.width, r.height, *e.bounds_origin));
    return out;
}

std::optional<std::size_t> TextInputBridge::character_index_for_point(QPointF window_point) const {
    auto editor = editor_.upgrade();
    if (!editor)
        return std::nullopt;
    const RichTextEditor& e = editor->read();
    if (!e.layout || !e.bounds_origin)
        return std::nullopt;
    const Document& document = e.state.document();
    const Position hit = layout::hit_test(*e.layout, window_point - *e.bounds_origin);
    // The layout may be a frame older than the document.
    const Position q = document.clamp_position(hit.block, hit.offset);
    return utf16_of_byte(document.text(), document.block_offsets_before(q));
}

void TextInputBridge::select_text_range(Utf16Range range) {
    auto editor = editor_.upgrade();
    if (!editor)
        return;
    editor->update([&](RichTextEditor& e, Ctx& cx) {
        const Document& document = e.state.document();
        const auto bytes = ordered(utf16_to_byte_range(document.text(), range.start, range.end));
        const Position anchor = document.position_of_offset(bytes.first);
        const Position head = document.position_of_offset(bytes.second);
        e.update_state([&](EditorState& s) { s.set_selection({anchor, head}); }, cx);
    });
}

std::size_t TextInputBridge::text_length() const {
    auto editor = editor_.upgrade();
    if (!editor)
        return 0;
    const std::string text = editor->read().state.document().text();
    return utf16_of_byte(text, text.size());
}

} // namespace rich_text::editor
