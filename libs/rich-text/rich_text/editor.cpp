/*
 * Runs the commands of a rich-text editor and the timed checks that mark its words. A command
 * hands its operation to update_state, which compares the revision before and after it, and after
 * a change carries the marks over, schedules a check and tells the owner. A check goes in phases:
 * unknown words go to the word checker in one batch, then paragraphs go to the writing checker one
 * by one. The answers land in caches keyed by text, and rebuild_spell_marks derives the marks from
 * those caches and the current document. The waits and jobs of both phases share spell_task, so a
 * new schedule takes the place of a pending one. The port at the end passes the ribbon's calls to
 * the same commands.
 */
#include "rich_text/editor.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <algorithm>
#include <ui_kit/app.hpp>

namespace rich_text::editor {

namespace {

using rte_model::doc::Block;
using rte_model::doc::Document;
using rte_model::doc::Normal;
using rte_model::spell::SpellMark;
using rte_model::state::EditorState;

// Qt's own default when no platform answers.
constexpr int default_flash_time_ms = 1000;

// Blocks of any other kind are left out of the word list, the writing pass and the marks.
bool is_normal(const Block& block) {
    return std::holds_alternative<Normal>(block.kind);
}

// [start, end) still holds `word` in `text`, on character boundaries.
bool still_stands(std::string_view text, std::size_t start, std::size_t end,
                  std::string_view word) {
    // Must come first: substr throws for a start past the end, and the boundary tests need offsets
    // inside the text.
    if (start > end || end > text.size())
        return false;
    if (!rte_model::doc::is_char_boundary(text, start) ||
        !rte_model::doc::is_char_boundary(text, end))
        return false;
    // For "the cat" and the word "cat" at [4, 7) this holds. After a letter typed in front, "xthe
    // cat" has " ca" there, so the old mark no longer stands.
    return text.substr(start, end - start) == word;
}

// Not empty after trimming white space; a paragraph of spaces and line breaks is never sent to a
// writing checker.
bool has_content(std::string_view text) {
    // The text is walked by bytes, and each kind of white space moves on by its full encoded
    // length. White space not listed here counts as content. Empty text gives false.
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (text.substr(i).starts_with(rte_model::doc::line_separator)) {
            i += rte_model::doc::line_separator.size();
        } else if (text.substr(i).starts_with("\xC2\xA0")) { // no-break space
            i += 2;
        } else {
            return true;
        }
    }
    return false;
}

using SpellCheckerRef = std::shared_ptr<const SpellChecker>;
using WritingCheckerRef = std::shared_ptr<const WritingChecker>;

// The paragraph texts one writing pass has sent. A pass sends each text at most once, and emptying
// the full cache keeps the answers of this pass: otherwise a document of more paragraphs than the
// cache holds would be sent round and round for ever.
using SentTexts = std::shared_ptr<std::unordered_set<std::string>>;

// One paragraph per round trip, so that each answer shows as soon as it is in; ends when every
// paragraph has an answer.
void check_next_paragraph(RichTextEditor& editor, RichTextEditor::Ctx& cx,
                          WritingCheckerRef writing, std::string language, SentTexts sent) {
    // The document is read afresh at every step, so an edit made during a round trip is seen with
    // its current text. Equal paragraphs share one cache entry and so need one request.
    std::optional<std::string> next;
    for (const Block& block : editor.state.document().blocks()) {
        if (!is_normal(block))
            continue;
        std::string text = block.text();
        if (has_content(text) && !editor.paragraph_findings.contains(text) &&
            !sent->contains(text)) {
            next = std::move(text);
            break;
        }
    }
    if (!next)
        return;
    std::string text = std::move(*next);
    // Recorded before the job starts, so the text counts as sent even while its answer is
    // outstanding.
    sent->insert(text);
    // The job gets copies and a shared pointer and never touches the editor, which may change
    // meanwhile. The answer is stored under the text that was sent, so it stays right even if that
    // paragraph has since been edited or moved.
    editor.spell_task = cx.background(
        [writing, text, language] { return writing->check_paragraph(text, language); },
        [writing, text, language, sent](RichTextEditor& e, RichTextEditor::Ctx& c,
                                        std::vector<SpellMark> findings) {
            // With a limit of 2000 this runs once 2001 entries are held. Entries whose text is in
            // `sent` go back in; all others go. The paragraph just answered is normally not in the
            // old map and is added below.
            if (e.paragraph_findings.size() > spell_cache_limit) {
                auto old = std::move(e.paragraph_findings);
                e.paragraph_findings.clear();
                for (const std::string& done : *sent)
                    if (auto it = old.find(done); it != old.end())
                        e.paragraph_findings.insert(std::move(*it));
            }
            e.paragraph_findings.insert_or_assign(text, std::move(findings));
            e.rebuild_spell_marks();
            c.notify();
            // Starts the next round trip with the same `sent` set. The chain ends when the search
            // above finds nothing more.
            check_next_paragraph(e, c, writing, language, sent);
        });
}

void start_writing_phase(RichTextEditor& editor, RichTextEditor::Ctx& cx, WritingCheckerRef writing,
                         std::string language) {
    // Without a writing checker the check ends with the word phase.
    if (!writing)
        return;
    // Each pass gets a new, empty set of sent texts, created only when the wait is over. Texts
    // answered in earlier passes are skipped through paragraph_findings instead.
    editor.spell_task = cx.spawn_after(
        static_cast<int>(writing_check_delay.count()),
        [writing, language](RichTextEditor& e, RichTextEditor::Ctx& c) {
            check_next_paragraph(e, c, writing, language,
                                 std::make_shared<std::unordered_set<std::string>>());
        });
}

// The words of the document's Normal paragraphs that no earlier answer covers, each once.
std::vector<std::string> unchecked_words(const RichTextEditor& editor) {
    std::vector<std::string> words;
    // Keeps a word that occurs several times from being listed twice. Accepted words are not
    // filtered here: they are sent like others, and rebuild_spell_marks leaves them unmarked.
    std::unordered_set<std::string> listed;
    for (const Block& block : editor.state.document().blocks()) {
        if (!is_normal(block))
            continue;
        const std::string text = block.text();
        for (const auto& range : rte_model::spell::block_words(block)) {
            std::string word = text.substr(range.start, range.end - range.start);
            if (editor.word_results.contains(word) || listed.contains(word))
                continue;
            listed.insert(word);
            words.push_back(std::move(word));
        }
    }
    return words;
}

// Needs a word checker; `writing` may be null, which start_writing_phase handles.
void run_word_phase(RichTextEditor& editor, RichTextEditor::Ctx& cx, SpellCheckerRef words,
                    WritingCheckerRef writing, std::string language) {
    auto list = unchecked_words(editor);
    // Even with nothing to ask, the marks are rebuilt: those carried over an edit give way to
    // marks derived from cached answers.
    if (list.empty()) {
        editor.rebuild_spell_marks();
        cx.notify();
        start_writing_phase(editor, cx, std::move(writing), std::move(language));
        return;
    }
    // Shared by the job and its completion, so that answer i belongs to word i of the very list
    // that was sent, whatever the document holds by then.
    auto shared_list = std::make_shared<const std::vector<std::string>>(std::move(list));
    editor.spell_task = cx.background(
        [words, shared_list, language] { return words->check_words(*shared_list, language); },
        [shared_list, writing, language](RichTextEditor& e, RichTextEditor::Ctx& c,
                                         std::vector<bool> answers) {
            // Tested before the new answers go in, so the batch just received survives the
            // emptying.
            if (e.word_results.size() > spell_cache_limit)
                e.word_results.clear();
            // A checker that returns too few answers leaves the remaining words unknown: they get
            // no mark and are asked again at the next check. Surplus answers are ignored.
            const std::size_t n = std::min(answers.size(), shared_list->size());
            for (std::size_t i = 0; i < n; ++i)
                e.word_results.insert_or_assign((*shared_list)[i], bool(answers[i]));
            e.rebuild_spell_marks();
            c.notify();
            start_writing_phase(e, c, writing, language);
        });
}

} // namespace

// The flash time covers one full cycle of caret shown and hidden, so a flip is due after half of
// it: 1000 ms gives 500 ms. A negative time becomes 0, which restart_caret_blink takes as no
// blinking.
std::chrono::milliseconds platform_blink_interval() {
    int flash = default_flash_time_ms;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        flash = QGuiApplication::styleHints()->cursorFlashTime();
    return std::chrono::milliseconds(std::max(0, flash / 2));
}

RichTextEditor::RichTextEditor(std::vector<Block> blocks)
    : state(Document::from_blocks(std::move(blocks))) {}

ui_kit::Handle<RichTextEditor> RichTextEditor::create(ui_kit::App& app, std::vector<Block> blocks) {
    return app.make<RichTextEditor>(std::move(blocks));
}

// Touches only the interface texts, so the view is told to repaint, but there is no event and no
// spell check.
void RichTextEditor::set_texts(RichTextTexts new_texts, Ctx& cx) {
    texts = std::move(new_texts);
    cx.notify();
}

// Does not go through update_state, which would try to carry the old document's marks over to the
// new one. The answer caches stay, since they are keyed by text: a paragraph known from the
// previous document needs no new request.
void RichTextEditor::set_document(std::vector<Block> blocks, Ctx& cx) {
    state.replace_document(Document::from_blocks(std::move(blocks)));
    marked_range.reset();
    goal_x.reset();
    last_backspace.reset();
    image_drag.reset();
    dialog.reset();
    spell_marks.clear();
    // Has to follow replace_document, because it compares the cache with the images of the current
    // document.
    prune_image_cache();
    schedule_spell_check(std::chrono::milliseconds(0), cx);
    cx.emit(RichTextEvent{Changed{}});
    cx.notify();
}

void RichTextEditor::focus(QWidget* /*window*/) const {
    // The handle knows the widget that shows the editor in its window.
    focus_handle.focus();
}

void RichTextEditor::set_image_limit(std::shared_ptr<std::optional<std::uint64_t>> limit) {
    image_limit = std::move(limit);
}

rte_model::doc::RunStyle RichTextEditor::current_style() const {
    return state.current_style();
}

std::optional<rte_model::state::SelectedImage> RichTextEditor::selected_image() const {
    return state.selected_image();
}

// Must run before the operation: end_refresh can tell a change from a mere caret move only by the
// revision saved here.
RichTextEditor::Before RichTextEditor::begin_refresh(Ctx& cx) {
    reset_caret_blink(cx);
    Before before;
    before.revision = state.revision();
    // Carrying marks over an edit needs the texts before it; without marks nothing is copied.
    if (!spell_marks.empty())
        before.texts = paragraph_texts();
    return before;
}

void RichTextEditor::end_refresh(Before before, Ctx& cx) {
    // Cleared even when only the selection moved. A caller that wants to keep the column has to
    // set it again after the refresh step.
    goal_x.reset();
    if (state.revision() == before.revision) {
        cx.emit(RichTextEvent{SelectionChanged{}});
    } else {
        if (before.texts) {
            // The carried marks stand in until the scheduled check replaces them, so that marks do
            // not vanish at each key press.
            auto old_marks = std::move(spell_marks);
            spell_marks.clear();
            spell_marks = rte_model::spell::changed_words(std::move(old_marks), *before.texts,
                                                          paragraph_texts());
        }
        schedule_spell_check(spell_check_delay, cx);
        prune_image_cache();
        cx.emit(RichTextEvent{Changed{}});
    }
    cx.notify();
}

// The commands below capture their arguments by reference. That holds because update_state runs
// the operation before it returns.
void RichTextEditor::toggle_style(rte_model::doc::Mark mark, Ctx& cx) {
    update_state([&](EditorState& s) { s.toggle_mark(mark); }, cx);
}

void RichTextEditor::toggle_list(rte_model::doc::ListKind kind, Ctx& cx) {
    update_state([&](EditorState& s) { s.toggle_list(kind); }, cx);
}

void RichTextEditor::set_alignment(rte_model::doc::Alignment alignment, Ctx& cx) {
    update_state([&](EditorState& s) { s.set_alignment(alignment); }, cx);
}

void RichTextEditor::set_font_family(const std::optional<std::string>& family, Ctx& cx) {
    update_state([&](EditorState& s) { s.set_font_family(family); }, cx);
}

void RichTextEditor::set_text_color(std::optional<std::uint32_t> rgb, Ctx& cx) {
    update_state([&](EditorState& s) { s.set_text_color(rgb); }, cx);
}

void RichTextEditor::set_highlight(std::optional<std::uint32_t> rgb, Ctx& cx) {
    update_state([&](EditorState& s) { s.set_highlight(rgb); }, cx);
}

void RichTextEditor::grow_font(Ctx& cx) {
    update_state([](EditorState& s) { s.grow_font(); }, cx);
}

void RichTextEditor::shrink_font(Ctx& cx) {
    update_state([](EditorState& s) { s.shrink_font(); }, cx);
}

void RichTextEditor::clear_formatting(Ctx& cx) {
    update_state([](EditorState& s) { s.clear_formatting(); }, cx);
}

void RichTextEditor::indent(Ctx& cx) {
    update_state([](EditorState& s) { s.indent(); }, cx);
}

void RichTextEditor::outdent(Ctx& cx) {
    update_state([](EditorState& s) { s.outdent(); }, cx);
}

void RichTextEditor::undo(Ctx& cx) {
    // The range counts bytes of the text as it is now; after a step through the history it could
    // cover other characters.
    marked_range.reset();
    update_state([](EditorState& s) { s.undo(); }, cx);
}

void RichTextEditor::redo(Ctx& cx) {
    marked_range.reset();
    update_state([](EditorState& s) { s.redo(); }, cx);
}

void RichTextEditor::insert_soft_break(Ctx& cx) {
    update_state([](EditorState& s) { s.insert_soft_break(); }, cx);
}

void RichTextEditor::select_all(Ctx& cx) {
    update_state([](EditorState& s) { s.select_all(); }, cx);
}

void RichTextEditor::delete_backward(Ctx& cx) {
    update_state([](EditorState& s) { s.delete_backward(); }, cx);
}

void RichTextEditor::paste_plain_text(std::string_view text, Ctx& cx) {
    update_state([&](EditorState& s) { s.paste_plain_text(text); }, cx);
}

void RichTextEditor::remove_link(Ctx& cx) {
    update_state([](EditorState& s) { s.remove_link(); }, cx);
}

bool RichTextEditor::insert_link(std::string_view address, std::string_view text, Ctx& cx) {
    // The lambda returns a value, so update_state passes it on. The refresh step runs for a
    // refused address too, so the owner hears an event either way.
    return update_state([&](EditorState& s) { return s.insert_link(address, text); }, cx);
}

void RichTextEditor::set_image_alt(std::size_t block, std::size_t offset, std::string text,
                                   Ctx& cx) {
    update_state([&](EditorState& s) { s.set_image_alt({block, offset}, std::move(text)); }, cx);
}

void RichTextEditor::set_image_size(std::size_t block, std::size_t offset, std::uint32_t width,
                                    std::uint32_t height, Ctx& cx) {
    update_state([&](EditorState& s) { s.set_image_size({block, offset}, width, height); }, cx);
}

void RichTextEditor::replace_misspelling(const SpellMark& mark, std::string_view replacement,
                                         Ctx& cx) {
    const Document& document = state.document();
    // The mark may be older than the current document, so the block number is tested before the
    // block is read.
    if (mark.block >= document.block_count())
        return;
    if (!still_stands(document.block(mark.block).text(), mark.start, mark.end, mark.word))
        return;
    // A replacement is an undo step of its own, never part of the typing around it.
    state.set_last_edit(rte_model::state::EditKind::Other);
    // `mark` may be an element of spell_marks: it is read only inside the operation, before
    // end_refresh replaces that list.
    update_state(
        [&](EditorState& s) {
            s.replace_range({mark.block, mark.start}, {mark.block, mark.end}, replacement);
        },
        cx);
}

// The dialog operations are in editor_dialog.cpp, beside the panel that shows them.

void RichTextEditor::reset_caret_blink(Ctx& cx) {
    // Makes any tick of the earlier chain stale. With an interval of 500 ms the caret hides 500 ms
    // after the last command: one at 700 ms hides it at 1200 ms.
    ++blink_epoch;
    caret_visible = true;
    restart_caret_blink(cx);
}

void RichTextEditor::restart_caret_blink(Ctx& cx) {
    // Dropped before the test, so that no tick stays pending when the editor has no focus or does
    // not blink.
    blink_task = ui_kit::Task();
    if (!focused || blink_interval.count() <= 0)
        return;
    const std::uint64_t epoch = blink_epoch;
    blink_task = cx.spawn_after(static_cast<int>(blink_interval.count()),
                                [epoch](RichTextEditor& e, Ctx& c) {
                                    // A newer epoch means the user did something: that chain
                                    // ticks instead.
                                    if (e.blink_epoch != epoch || !e.focused)
                                        return;
                                    e.caret_visible = !e.caret_visible;
                                    c.notify();
                                    // Goes on with the same epoch, unlike reset_caret_blink, which
                                    // would show the caret again at every tick. The interval is
                                    // read anew each time, so a changed value applies from the
                                    // next tick.
                                    e.restart_caret_blink(c);
                                });
}

void RichTextEditor::set_focused(bool now_focused, Ctx& cx) {
    // The view reports at each paint. Without this return each report would begin a new epoch and
    // ask for another repaint.
    if (now_focused == focused)
        return;
    focused = now_focused;
    ++blink_epoch;
    caret_visible = true;
    if (focused)
        restart_caret_blink(cx);
    else
        blink_task = ui_kit::Task();
    cx.notify();
}

// Each call restarts the wait. With 350 ms, edits at 0, 200 and 400 ms lead to one word check at
// 750 ms; if all words are cached, the writing check follows 900 ms later, at 1650 ms.
void RichTextEditor::schedule_spell_check(std::chrono::milliseconds delay, Ctx& cx) {
    // The checkers and the language are copied now and used for the whole check; a later change to
    // these fields takes effect with the next schedule.
    SpellCheckerRef words = spell_checker;
    WritingCheckerRef writing = writing_suggestions ? writing_checker : nullptr;
    if (!words && !writing) {
        spell_task = ui_kit::Task();
        spell_marks.clear();
        return;
    }
    // The cache keys hold no language, so the caches must be emptied along with a change of this
    // field.
    std::string language = spell_language;
    if (!words) {
        // Without a word checker the writing check's wait counts from now.
        start_writing_phase(*this, cx, std::move(writing), std::move(language));
        return;
    }
    spell_task = cx.spawn_after(static_cast<int>(delay.count()),
                                [words, writing, language](RichTextEditor& e, Ctx& c) {
                                    run_word_phase(e, c, words, writing, language);
                                });
}

// Builds the full list aside and swaps it in at the end. It asks no checker, so it may be called
// whenever a cache, the document or the accepted words have changed.
void RichTextEditor::rebuild_spell_marks() {
    std::vector<SpellMark> marks;
    const auto& blocks = state.document().blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        if (!is_normal(block))
            continue;
        const std::string text = block.text();
        const std::vector<SpellMark>* findings = nullptr;
        if (writing_suggestions) {
            if (auto it = paragraph_findings.find(text); it != paragraph_findings.end())
                findings = &it->second;
        }
        for (const auto& range : rte_model::spell::block_words(block)) {
            const bool in_finding =
                findings != nullptr &&
                std::any_of(findings->begin(), findings->end(), [&](const SpellMark& f) {
                    // Overlap of half-open ranges: for a word at [4, 7) a finding at [6, 9)
                    // counts, one at [7, 9) only touches it and does not.
                    return f.start < range.end && range.start < f.end;
                });
            std::string word = text.substr(range.start, range.end - range.start);
            auto result = word_results.find(word);
            // A word without an answer is left unmarked rather than guessed at. The test for a
            // missing entry comes first, since the next one reads the entry.
            if (result == word_results.end() || result->second || in_finding ||
                accepted_words.contains(word))
                continue;
            SpellMark mark;
            mark.block = i;
            mark.start = range.start;
            mark.end = range.end;
            mark.word = std::move(word);
            marks.push_back(std::move(mark));
        }
        if (findings == nullptr)
            continue;
        for (const SpellMark& finding : *findings) {
            // A checker's offsets are not trusted to fit the text.
            if (finding.start > finding.end || finding.end > text.size() ||
                !rte_model::doc::is_char_boundary(text, finding.start) ||
                !rte_model::doc::is_char_boundary(text, finding.end))
                continue;
            // The cached finding is shared by all paragraphs with this text, so it is copied, and
            // the block number is set on the copy: equal paragraphs in blocks 0 and 3 each get
            // their own mark. The word is taken from the text, so that still_stands can compare it
            // later.
            SpellMark copy = finding;
            copy.block = i;
            copy.word = text.substr(finding.start, finding.end - finding.start);
            marks.push_back(std::move(copy));
        }
    }
    // Within a block the word marks were added before the findings; sorting merges both by
    // position. mark_at returns the first match in this order.
    std::stable_sort(marks.begin(), marks.end(), [](const SpellMark& a, const SpellMark& b) {
        return std::pair(a.block, a.start) < std::pair(b.block, b.start);
    });
    spell_marks = std::move(marks);
}

std::optional<SpellMark> RichTextEditor::mark_at(std::size_t block, std::size_t offset) const {
    const Document& document = state.document();
    const auto& selection = state.selection();
    for (const SpellMark& mark : spell_marks) {
        if (mark.block >= document.block_count())
            continue;
        // Looks at the editor's own caret, not at the offset asked for. Writing findings are
        // exempt and count even with the caret at their end.
        const bool being_typed = selection.collapsed() && selection.head.block == mark.block &&
                                 selection.head.offset == mark.end;
        if (!mark.checker_flag && being_typed)
            continue;
        if (!still_stands(document.block(mark.block).text(), mark.start, mark.end, mark.word))
            continue;
        // The end is included: a mark at [4, 7) answers for offsets 4 to 7. Where two marks meet
        // at an offset, the earlier one wins.
        if (mark.block == block && mark.start <= offset && offset <= mark.end)
            return mark;
    }
    return std::nullopt;
}

void RichTextEditor::accept_word(const std::string& word, Ctx& cx) {
    // Matched byte for byte, so another capitalization is another word. The set is kept when a new
    // document is set.
    accepted_words.insert(word);
    // `word` must not refer to the text of a mark in this list, because the elements move during
    // the removal.
    std::erase_if(spell_marks, [&](const SpellMark& m) { return m.word == word; });
    cx.notify();
}

// Entry i belongs to spell_marks[i]. Marks are passed on without the still_stands test that
// mark_at applies.
std::vector<layout::SpellingFinding> RichTextEditor::spelling_findings() const {
    std::vector<layout::SpellingFinding> findings;
    findings.reserve(spell_marks.size());
    for (const SpellMark& mark : spell_marks)
        findings.push_back({mark.block, mark.start, mark.end,
                            static_cast<std::uint8_t>(mark.checker_flag ? 1 : 0), mark.word});
    return findings;
}

void RichTextEditor::prune_image_cache() {
    if (decoded_images.empty())
        return;
    // The cache is keyed by the address of the byte buffer, so the addresses in use are collected
    // first. Runs without an image or without its data are passed over.
    std::unordered_set<const void*> live;
    for (const Block& block : state.document().blocks())
        for (const auto& run : block.runs)
            if (run.image && run.image->data)
                live.insert(run.image->data.get());
    // An address alone is not enough: a new buffer may lie where a freed one was. Its address is
    // then in use, but the entry's source has expired, so the old picture goes as well.
    std::erase_if(decoded_images, [&](const auto& entry) {
        return !live.contains(entry.first) || entry.second.source.expired();
    });
}

// Blocks of every kind are included, so that the index in the result is the block number a mark
// refers to.
std::vector<std::string> RichTextEditor::paragraph_texts() const {
    std::vector<std::string> out;
    out.reserve(state.document().block_count());
    for (const Block& block : state.document().blocks())
        out.push_back(block.text());
    return out;
}

// --- The ribbon's port

RichTextEditorPort::RichTextEditorPort(ui_kit::Handle<RichTextEditor> editor)
    : editor_(std::move(editor)) {}

// The reference points into the entity, which the port's handle keeps alive. It is no snapshot:
// later updates show through it.
const rte_model::state::EditorState& RichTextEditorPort::state() const {
    return editor_.read().state;
}

rte_model::doc::RunStyle RichTextEditorPort::current_style() const {
    return editor_.read().current_style();
}

std::optional<rte_model::state::SelectedImage> RichTextEditorPort::selected_image() const {
    return editor_.read().selected_image();
}

void RichTextEditorPort::undo() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.undo(cx); });
}

void RichTextEditorPort::redo() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.redo(cx); });
}

void RichTextEditorPort::shrink_font() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.shrink_font(cx); });
}

void RichTextEditorPort::grow_font() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.grow_font(cx); });
}

// Captures by reference here and below rely on the handle running the function before `update`
// returns.
void RichTextEditorPort::toggle_style(rte_model::doc::Mark mark) {
    editor_.update([&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.toggle_style(mark, cx); });
}

void RichTextEditorPort::clear_formatting() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.clear_formatting(cx); });
}

void RichTextEditorPort::set_text_color(std::optional<std::uint32_t> rgb) {
    editor_.update([&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.set_text_color(rgb, cx); });
}

void RichTextEditorPort::set_highlight(std::optional<std::uint32_t> rgb) {
    editor_.update([&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.set_highlight(rgb, cx); });
}

void RichTextEditorPort::set_font_family(const std::optional<std::string>& family) {
    editor_.update(
        [&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.set_font_family(family, cx); });
}

void RichTextEditorPort::toggle_list(rte_model::doc::ListKind kind) {
    editor_.update([&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.toggle_list(kind, cx); });
}

void RichTextEditorPort::set_alignment(rte_model::doc::Alignment alignment) {
    editor_.update(
        [&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.set_alignment(alignment, cx); });
}

void RichTextEditorPort::indent() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.indent(cx); });
}

void RichTextEditorPort::outdent() {
    editor_.update([](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.outdent(cx); });
}

void RichTextEditorPort::open_link_dialog(QWidget* window) {
    editor_.update(
        [&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.open_link_dialog(window, cx); });
}

void RichTextEditorPort::open_alt_text_dialog(QWidget* window) {
    editor_.update(
        [&](RichTextEditor& e, RichTextEditor::Ctx& cx) { e.open_alt_text_dialog(window, cx); });
}

void RichTextEditorPort::focus(QWidget* window) {
    // Reading is enough, as moving the focus is a const operation on the editor.
    editor_.read().focus(window);
}

// Each call makes a new port on the same editor, so two handles for one editor are different
// pointers that act on the same state.
ostrel_ui::rich_text_ribbon::EditorHandle editor_port(ui_kit::Handle<RichTextEditor> editor) {
    return std::make_shared<RichTextEditorPort>(std::move(editor));
}

} // namespace rich_text::editor
