#pragma once

// The rich-text editor entity: one editing state and everything its view needs around it (texts,
// focus, caret blink, spell checking, image cache, pointer and drag state). It lives in a
// `ui_kit::Handle` on the main thread. Every change goes through one refresh step
// (`update_state`): the caret shows and its blink restarts, spelling marks follow the edit, a
// spell check is scheduled, decoded images no longer in the document go, and the owner hears
// `Changed` when the revision moved, `SelectionChanged` otherwise.

#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <Qt>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_ui/rich_text_ribbon/editor_port.hpp>
#include <rich_text/layout.hpp>
#include <rich_text/positions.hpp>
#include <rich_text/texts.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/spell.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

class QWidget;

namespace rich_text::editor {

// --- Events for the owner.

// The document changed (the revision moved).
struct Changed {
    bool operator==(const Changed&) const = default;
};
// A command ran but the document is as it was: a caret move, a selection, nothing to do.
struct SelectionChanged {
    bool operator==(const SelectionChanged&) const = default;
};
struct OpenLink {
    std::string address;
    bool operator==(const OpenLink&) const = default;
};
// Paste found file paths and the editor hands them to its owner.
struct FilesPasted {
    std::vector<std::string> paths;
    bool operator==(const FilesPasted&) const = default;
};
struct ImageTooLarge {
    std::uint64_t size = 0; // bytes
    bool operator==(const ImageTooLarge&) const = default;
};
struct AddToDictionary {
    std::string word;
    std::string language;
    bool operator==(const AddToDictionary&) const = default;
};
using RichTextEvent =
    std::variant<Changed, SelectionChanged, OpenLink, FilesPasted, ImageTooLarge, AddToDictionary>;

// --- Checkers an owner may attach. Shared with background jobs: they must accept calls from any
// thread.

class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // One answer per word, true for a word spelled correctly.
    virtual std::vector<bool> check_words(const std::vector<std::string>& words,
                                          const std::string& language) const = 0;
    // Replacements, the best first.
    virtual std::vector<std::string> suggestions(const std::string& word,
                                                 const std::string& language) const = 0;
};

class WritingChecker {
public:
    virtual ~WritingChecker() = default;
    // Findings with byte offsets into `text`, proposals in `suggestions`, the message in
    // `checker_text` and `checker_flag` set.
    virtual std::vector<rte_model::spell::SpellMark>
    check_paragraph(const std::string& text, const std::string& language) const = 0;
};

// A spell check waits this long after every change, a writing check this long after that.
inline constexpr std::chrono::milliseconds spell_check_delay{350};
inline constexpr std::chrono::milliseconds writing_check_delay{900};
// The word and paragraph caches are emptied whole once they pass this many entries.
inline constexpr std::size_t spell_cache_limit = 2000;

// --- Pieces of editor state.

// A resize drag on a corner of the selected image.
struct ImageDrag {
    std::size_t block = 0;
    std::size_t offset = 0; // of the image character
    std::uint32_t start_width = 0;
    std::uint32_t start_height = 0;
    float press_x = 0; // window coordinates of the press
    float press_y = 0;
    float direction_x = 1; // -1 or +1, from the corner grabbed
    float direction_y = 1;
    std::uint32_t preview_width = 0;
    std::uint32_t preview_height = 0;

    bool operator==(const ImageDrag&) const = default;
};

// The link or alternative-text dialog drawn inside the editor. It owns its text inputs and the
// editor's subscriptions to them: dropping the dialog ends both.
struct EditorDialog {
    enum class Kind : std::uint8_t { Link = 0, Image = 1 };
    Kind kind = Kind::Link;
    bool editing_link = false;      // the link dialog edits an existing link
    rte_model::doc::Position image; // the image the alternative text belongs to
    QPointF anchor;                 // window coordinates of the panel's top-left corner
    bool invalid = false;           // the address was refused
    // Link and alternative-text dialog: the address or alternative text, then the link's text.
    std::optional<ui_kit::Handle<ui_kit::widgets::TextInputState>> first_input;
    std::optional<ui_kit::Handle<ui_kit::widgets::TextInputState>> second_input;
    std::vector<ui_kit::Subscription> subscriptions;
};

// A decoded image for drawing, with the buffer it came from so that an entry is never confused
// with a later buffer at the same address.
struct DecodedImage {
    std::weak_ptr<const std::vector<std::uint8_t>> source;
    QImage image;
    QSize size; // the device pixels it was decoded for
};

// The caret blink interval of the platform: half of Qt's cursor flash time (0: the caret never
// blinks). Without a GUI application Qt's default flash time is assumed.
std::chrono::milliseconds platform_blink_interval();

class RichTextEditor {
public:
    using Ctx = ui_kit::UpdateContext<RichTextEditor>;

    // The editing state built from `blocks` (caret at the start, empty history), English texts,
    // a fresh focus handle, caret visible and not focused, no checkers, no image limit.
    explicit RichTextEditor(std::vector<rte_model::doc::Block> blocks = {});
    static ui_kit::Handle<RichTextEditor> create(ui_kit::App& app,
                                                 std::vector<rte_model::doc::Block> blocks = {});

    // --- Editing
    rte_model::state::EditorState state;
    // Byte range of the joined text an input method is still composing.
    std::optional<std::pair<std::size_t, std::size_t>> marked_range;
    std::optional<ImageDrag> image_drag;
    // The column Up and Down keep; every command clears it.
    std::optional<float> goal_x;
    // The last Backspace, Delete or typed text (executor clock): a longer pause than 500 ms
    // starts a new undo step.
    std::optional<std::chrono::milliseconds> last_backspace;
    std::optional<EditorDialog> dialog;

    // --- Context menu
    // The open context menu, where it was anchored (window coordinates), and the connection that
    // empties the slot when the menu is dismissed. A new menu replaces it.
    struct OpenContextMenu {
        QPointer<QWidget> popup;
        QPointF anchor;
        QMetaObject::Connection dismissal;
    };
    std::optional<OpenContextMenu> context_menu;

    // --- Texts
    RichTextTexts texts;

    // --- Focus and caret
    ui_kit::widgets::FocusHandle focus_handle;
    bool focused = false;
    bool caret_visible = true;
    std::uint64_t blink_epoch = 0;
    ui_kit::Task blink_task;
    std::chrono::milliseconds blink_interval = platform_blink_interval();
    bool selecting = false;
    // Where the text area was painted (window coordinates) and what was laid out there; pointer
    // input only takes the focus until both exist.
    std::optional<QPointF> bounds_origin;
    std::shared_ptr<const layout::DocumentLayout> layout;

    // --- Spelling
    std::vector<rte_model::spell::SpellMark> spell_marks;
    std::string spell_language;
    ui_kit::Task spell_task;
    std::shared_ptr<const SpellChecker> spell_checker;
    std::shared_ptr<const WritingChecker> writing_checker;
    bool writing_suggestions = true;
    std::unordered_map<std::string, bool> word_results; // true: spelled correctly
    std::unordered_map<std::string, std::vector<rte_model::spell::SpellMark>> paragraph_findings;
    std::unordered_map<std::string, std::vector<std::string>> suggestion_cache;
    std::unordered_set<std::string> accepted_words;

    // --- Images
    // A drawing cache, filled while painting from a read-only editor.
    mutable std::unordered_map<const void*, DecodedImage> decoded_images;
    // Shared with the owner, who may change the limit (bytes) at any time.
    std::shared_ptr<std::optional<std::uint64_t>> image_limit;

    // --- Clipboard
    bool accepts_files = false;
    bool html_clipboard = true;

    // --- Operations for owners

    void set_texts(RichTextTexts new_texts, Ctx& cx);
    // A new document: fresh history, caret at the start, dialog and drag gone, marks cleared,
    // a spell check at once; emits `Changed`.
    void set_document(std::vector<rte_model::doc::Block> blocks, Ctx& cx);
    // Moves the keyboard focus of `window` to the editor (remembered until the view exists).
    void focus(QWidget* window) const;
    // Replaces the limit cell; images already in the document are not checked.
    void set_image_limit(std::shared_ptr<std::optional<std::uint64_t>> limit);
    rte_model::doc::RunStyle current_style() const;
    std::optional<rte_model::state::SelectedImage> selected_image() const;

    // --- The refresh step around `op(state)`; returns what `op` returns. `apply_edit` is the
    // same step under the name owners use for their own edits.
    template <class Op> decltype(auto) update_state(Op&& op, Ctx& cx);
    template <class Op> decltype(auto) apply_edit(Op&& op, Ctx& cx) {
        return update_state(std::forward<Op>(op), cx);
    }

    // --- Commands: each is the refresh step around the state operation of the same name.
    void toggle_style(rte_model::doc::Mark mark, Ctx& cx);
    void toggle_list(rte_model::doc::ListKind kind, Ctx& cx);
    void set_alignment(rte_model::doc::Alignment alignment, Ctx& cx);
    // A family the document model refuses leaves the text as it is.
    void set_font_family(const std::optional<std::string>& family, Ctx& cx);
    void set_text_color(std::optional<std::uint32_t> rgb, Ctx& cx);
    void set_highlight(std::optional<std::uint32_t> rgb, Ctx& cx);
    void grow_font(Ctx& cx);
    void shrink_font(Ctx& cx);
    void clear_formatting(Ctx& cx);
    void indent(Ctx& cx);
    void outdent(Ctx& cx);
    // Both also end an input-method composition.
    void undo(Ctx& cx);
    void redo(Ctx& cx);
    void insert_soft_break(Ctx& cx);
    void select_all(Ctx& cx);
    void delete_backward(Ctx& cx);
    void paste_plain_text(std::string_view text, Ctx& cx);
    void remove_link(Ctx& cx);
    // False when the address is refused, so the dialog can say so.
    bool insert_link(std::string_view address, std::string_view text, Ctx& cx);
    void set_image_alt(std::size_t block, std::size_t offset, std::string text, Ctx& cx);
    void set_image_size(std::size_t block, std::size_t offset, std::uint32_t width,
                        std::uint32_t height, Ctx& cx);
    // Replaces the marked word; nothing at all (no step, no event) once the word has changed.
    void replace_misspelling(const rte_model::spell::SpellMark& mark, std::string_view replacement,
                             Ctx& cx);

    // --- Link and alternative-text dialog
    // Opens the link dialog just below the selection's start: the link's address and text when
    // the caret is in one, else an empty address and the selected text. Replaces an open dialog.
    void open_link_dialog(QWidget* window, Ctx& cx);
    // The same for the alternative text of the one selected image; nothing without one.
    void open_alt_text_dialog(QWidget* window, Ctx& cx);
    // OK and Enter: a refused address keeps the dialog open with `invalid` set; otherwise the
    // link or the trimmed alternative text is applied and the dialog closes.
    void apply_dialog(Ctx& cx);
    // Removes the link at the caret or selection, then closes.
    void remove_dialog_link(Ctx& cx);
    // Cancel, Escape, a press outside: the dialog goes and the focus returns to the editor.
    void close_dialog(Ctx& cx);

    // --- Caret blink and focus

    // A new blink epoch with the caret shown, then `restart_caret_blink`.
    void reset_caret_blink(Ctx& cx);
    // Drops the pending tick; while focused and with a non-zero interval, the next tick flips
    // the caret one interval later if nothing happened in between.
    void restart_caret_blink(Ctx& cx);
    // What the view reports at each paint: whether its widget holds the focus. A change starts a
    // new epoch; gaining focus starts blinking with the caret shown, losing it stops the blink
    // and leaves the caret shown.
    void set_focused(bool now_focused, Ctx& cx);

    // --- Spell checking

    // Debounced: the check runs after `delay` unless another schedule replaces it. Without a
    // checker the marks go and nothing is pending.
    void schedule_spell_check(std::chrono::milliseconds delay, Ctx& cx);
    // `spell_marks` from the caches: unchecked, correct and accepted words and words inside a
    // finding are not marked; quotes and signatures never are.
    void rebuild_spell_marks();
    // A copy of the still standing mark covering (block, offset); a misspelled word the caret
    // sits right after (still being typed) does not count.
    std::optional<rte_model::spell::SpellMark> mark_at(std::size_t block, std::size_t offset) const;
    // Ignores `word` from now on and drops its marks; no undo step.
    void accept_word(const std::string& word, Ctx& cx);
    // The marks as the painter and hit tests see them (kind 1 for a writing finding).
    std::vector<layout::SpellingFinding> spelling_findings() const;

    // --- Spelling proposals and the user dictionary (the spelling menu uses these)

    // The pending lookup of proposals for one word.
    ui_kit::Task suggestion_task;
    // What the spelling entries offer for `mark`: its own proposals (always for a writing
    // finding), else the cached ones, else none without a word checker. Otherwise the checker is
    // asked off the main thread and the answer is `Loading`; once it is cached, `on_ready` runs
    // on the editor (not at all when the editor is gone), so the menu can open again.
    struct ProposalsLoading {
        bool operator==(const ProposalsLoading&) const = default;
    };
    using Proposals = std::variant<std::vector<std::string>, ProposalsLoading>;
    Proposals proposals_for(const rte_model::spell::SpellMark& mark,
                            std::function<void(RichTextEditor&, Ctx&)> on_ready, Ctx& cx);
    // Ignores `word` from now on and hands it with `spell_language` to the owner's dictionary.
    void add_to_dictionary(const std::string& word, Ctx& cx);

    // --- Images and texts

    // Drops decoded images whose bytes are no longer in the document.
    void prune_image_cache();
    // The image for drawing at its display size on the screens' pixel ratio, decoded once per
    // byte buffer and size; a null image (the placeholder is drawn) for data that does not decode,
    // a type the editor does not draw, or pixels over the decoding limit.
    QImage decoded_image(const rte_model::doc::InlineImage& image) const;
    // The text of every block, in order.
    std::vector<std::string> paragraph_texts() const;

    // --- Pointer input and moves by lines (the view's handlers call these)

    void pointer_down(QPointF window_pos, Qt::KeyboardModifiers modifiers, QWidget* window,
                      Ctx& cx);
    void secondary_pointer_down(QPointF window_pos, QWidget* window, Ctx& cx);
    void pointer_move(QPointF window_pos, Ctx& cx);
    // Ends a selection or image drag; an image drag that changed the size applies it.
    void pointer_up(Ctx& cx);
    void move_vertically(layout::VerticalDirection direction, bool extend, Ctx& cx);
    void move_to_line_boundary(layout::LineSide side, bool extend, Ctx& cx);
    // The caret to the document's start or end.
    void move_to_document_boundary(bool end, Ctx& cx);
    // The caret one page of `page` pixels up or down, keeping its column as Up and Down do; from
    // the first page up it goes to the start, from the last page down to the end.
    void move_by_page(layout::VerticalDirection direction, float page, Ctx& cx);
    // The joined-text byte range an input-method request addresses (UTF-16 units in), else the
    // marked range, else the selection.
    std::pair<std::size_t, std::size_t>
    input_range(std::optional<std::pair<std::size_t, std::size_t>> utf16_range) const;

    // --- Clipboard: copy and plain paste (the key listeners call these)

    // The selection as plain text with the editor's own HTML beside it (images inside as data
    // URIs), and on the HTML channel too while `html_clipboard` holds; false, writing nothing,
    // for a caret.
    bool copy() const;
    // The clipboard's text typed over the selection, its line breaks as paragraphs; formatting,
    // images and files on the clipboard are ignored. Nothing without text.
    void paste_plain(Ctx& cx);

    // --- Paste and inline images

    // What the clipboard holds, in this order: files (handed to the owner with `FilesPasted`
    // when `accepts_files` holds, else nothing at all), HTML, an image, text.
    void paste(Ctx& cx);
    // `html` over the selection: the editor's own HTML exactly, other HTML without its font
    // sizes. False, changing nothing, when it holds no text; with `image_present` an image it
    // cannot load leaves no placeholder, so that the clipboard's own image goes in instead.
    bool paste_html(std::string_view html, bool image_present, Ctx& cx);
    // An image over the selection, at most 600 px wide; BMP is stored as PNG. False for data
    // that is no image, and with `ImageTooLarge` for one over the image limit.
    bool insert_image(std::vector<std::uint8_t> bytes, std::string_view fallback_mime, Ctx& cx);

private:
    // The refresh step before and after the operation.
    struct Before {
        std::uint64_t revision = 0;
        std::optional<std::vector<std::string>> texts;
    };
    Before begin_refresh(Ctx& cx);
    void end_refresh(Before before, Ctx& cx);
};

// UTF-16 offsets into `text` to byte offsets and back; a bound past the end is the end.
std::pair<std::size_t, std::size_t> utf16_to_byte_range(std::string_view text, std::size_t start,
                                                        std::size_t end);
std::pair<std::size_t, std::size_t> byte_to_utf16_range(std::string_view text, std::size_t start,
                                                        std::size_t end);

template <class Op> decltype(auto) RichTextEditor::update_state(Op&& op, Ctx& cx) {
    Before before = begin_refresh(cx);
    if constexpr (std::is_void_v<std::invoke_result_t<Op&, rte_model::state::EditorState&>>) {
        op(state);
        end_refresh(std::move(before), cx);
    } else {
        auto result = op(state);
        end_refresh(std::move(before), cx);
        return result;
    }
}

// --- The ribbon's view of an editor. The entity keeps its state in a handle, so the port wraps
// the handle: every operation is one update of the editor, and the port keeps the editor alive.

class RichTextEditorPort final : public ostrel_ui::rich_text_ribbon::EditorPort {
public:
    explicit RichTextEditorPort(ui_kit::Handle<RichTextEditor> editor);

    const ui_kit::Handle<RichTextEditor>& editor() const { return editor_; }

    const rte_model::state::EditorState& state() const override;
    rte_model::doc::RunStyle current_style() const override;
    std::optional<rte_model::state::SelectedImage> selected_image() const override;
    void undo() override;
    void redo() override;
    void shrink_font() override;
    void grow_font() override;
    void toggle_style(rte_model::doc::Mark mark) override;
    void clear_formatting() override;
    void set_text_color(std::optional<std::uint32_t> rgb) override;
    void set_highlight(std::optional<std::uint32_t> rgb) override;
    void set_font_family(const std::optional<std::string>& family) override;
    void toggle_list(rte_model::doc::ListKind kind) override;
    void set_alignment(rte_model::doc::Alignment alignment) override;
    void indent() override;
    void outdent() override;
    void open_link_dialog(QWidget* window) override;
    void open_alt_text_dialog(QWidget* window) override;
    void focus(QWidget* window) override;

private:
    ui_kit::Handle<RichTextEditor> editor_;
};

// The handle the ribbon's commands hold.
ostrel_ui::rich_text_ribbon::EditorHandle editor_port(ui_kit::Handle<RichTextEditor> editor);

} // namespace rich_text::editor
