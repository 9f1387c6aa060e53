// The editor entity on the virtual clock: the events of its commands, a new document, the caret
// blink, debounced spell and writing checks with a counting checker, the marks built from their
// answers, and the decoded-image cache.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <rich_text/editor.hpp>
#include <set>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
using ed::RichTextEditor;
using rte_model::spell::SpellMark;
using Ctx = RichTextEditor::Ctx;

// A GUI application for image decoding and the platform's flash time; the UI runtime itself is
// headless and made afresh for every test.
class GuiEnvironment final : public testing::Environment {
public:
    // Starts the one GUI application that the whole test program shares. The last argument of
    // setenv, 0, leaves a platform already chosen in the environment alone, so offscreen is only
    // the default. The variable has to be set before the application is constructed, because Qt
    // picks its platform plugin then.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static, because Qt needs argc and argv to stay valid for as long as the application
        // object lives, which is well past the end of this function.
        static int argc = 1;
        static char name[] = "rich_text_editor_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application while the test program is still running normally, instead of
    // leaving it to the destruction of global objects at exit.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// GoogleTest takes ownership of the environment. The variable is there so that the registration
// runs during static initialisation, before the tests start.
testing::Environment* const gui_environment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Answers from fixed tables and counts every call; safe from any thread.
class CountingChecker final : public ed::SpellChecker, public ed::WritingChecker {
public:
    // A word that is not listed counts as correct, so a checker with an empty set accepts
    // everything.
    std::set<std::string> wrong;                                // misspelled words
    // The key is the paragraph's complete text. After one more typed letter the lookup misses and
    // the paragraph has no findings.
    std::map<std::string, std::vector<SpellMark>> findings_for; // by paragraph text

    // Gives one answer per word in the order received, true meaning correct. The batch is logged
    // as a single entry even when it holds many words, so the size of word_calls counts passes and
    // not words.
    std::vector<bool> check_words(const std::vector<std::string>& words,
                                  const std::string& language) const override {
        // The checker interface is const, which is why the mutex and the logs are mutable. The
        // lock covers the log entry and the lookup together.
        std::lock_guard lock(mutex_);
        word_calls.push_back(words);
        languages.push_back(language);
        std::vector<bool> answers;
        for (const auto& w : words)
            answers.push_back(!wrong.contains(w));
        return answers;
    }
    // The proposal is built from the word itself, "wrogn" giving "wrogn!", so a test can tell
    // which lookup an answer belongs to. The language is ignored and not logged here.
    std::vector<std::string> suggestions(const std::string& word,
                                         const std::string&) const override {
        std::lock_guard lock(mutex_);
        suggestion_calls.push_back(word);
        return {word + "!"};
    }
    // Logs one entry per paragraph. The language goes into the same list that check_words uses, so
    // with both roles attached that list mixes the two kinds of call.
    std::vector<SpellMark> check_paragraph(const std::string& text,
                                           const std::string& language) const override {
        std::lock_guard lock(mutex_);
        paragraph_calls.push_back(text);
        languages.push_back(language);
        auto it = findings_for.find(text);
        return it == findings_for.end() ? std::vector<SpellMark>{} : it->second;
    }

    // Adds up the batch sizes over every pass. A word that is sent again in a later pass counts
    // again, which is how the cache test notices repeated questions.
    std::size_t words_sent() const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& call : word_calls)
            n += call.size();
        return n;
    }

    mutable std::vector<std::vector<std::string>> word_calls;
    mutable std::vector<std::string> paragraph_calls;
    mutable std::vector<std::string> suggestion_calls;
    mutable std::vector<std::string> languages;

private:
    mutable std::mutex mutex_;
};

// Builds a mark by hand. The offsets count within the paragraph and the end is exclusive: 4 to 9
// in "ein wrogn wort" covers "wrogn". Nothing is validated, so tests can also build marks that fit
// no text.
SpellMark spelling_mark(std::size_t block, std::size_t start, std::size_t end, std::string word) {
    SpellMark m;
    m.block = block;
    m.start = start;
    m.end = end;
    m.word = std::move(word);
    return m;
}

// A writing finding as the checker returns it: block and word are not filled in, since the checker
// sees a single paragraph's text. The editor's marks carry both, as the tests on findings check.
// The flag separates a finding from a misspelling.
SpellMark finding(std::size_t start, std::size_t end, std::string message) {
    SpellMark f;
    f.start = start;
    f.end = end;
    f.suggestions = {"better"};
    f.checker_text = std::move(message);
    f.checker_flag = true;
    return f;
}

// Makes a plain paragraph first and then overwrites its kind, so quotes and signatures in these
// tests differ from normal paragraphs in nothing but the kind.
doc::Block block_of(std::string_view text, doc::BlockKind kind = doc::Normal{}) {
    auto b = doc::Block::plain(text);
    b.kind = kind;
    return b;
}

// One normal paragraph per text, in the given order; the index in the list is the block number the
// tests use later.
std::vector<doc::Block> paragraphs(std::initializer_list<std::string_view> texts) {
    std::vector<doc::Block> blocks;
    for (auto t : texts)
        blocks.push_back(block_of(t));
    return blocks;
}

// Encodes a real PNG in memory, so the decoding test runs Qt's own reader on valid data. The fill
// is needed because a new QImage has uninitialised pixels.
std::vector<std::uint8_t> png_bytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named explicitly, as a buffer has no file suffix from which Qt could derive
    // it.
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// The stated size equals the encoded size. Each call encodes anew, so a test that wants to see the
// cache at work has to reuse one image object.
doc::InlineImage png_image(int width, int height) {
    return {.mime_type = "image/png",
            .alt = "red",
            .data = doc::make_image_bytes(png_bytes(width, height)),
            .width = std::uint32_t(width),
            .height = std::uint32_t(height)};
}

// Turns an event into its name, so that a test can compare a whole sequence of events as strings.
// The last branch takes whatever type is left over: a new event type needs its own branch above
// it, or it would be reported as "AddToDictionary".
const char* event_name(const ed::RichTextEvent& e) {
    return std::visit(
        [](const auto& v) -> const char* {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ed::Changed>)
                return "Changed";
            else if constexpr (std::is_same_v<V, ed::SelectionChanged>)
                return "SelectionChanged";
            else if constexpr (std::is_same_v<V, ed::OpenLink>)
                return "OpenLink";
            else if constexpr (std::is_same_v<V, ed::FilesPasted>)
                return "FilesPasted";
            else if constexpr (std::is_same_v<V, ed::ImageTooLarge>)
                return "ImageTooLarge";
            else
                return "AddToDictionary";
        },
        e);
}

// Fixture that owns a headless runtime with a manual clock and one editor, and records what the
// editor sends to its owner. Tests act through run or type_at, move time with advance, and then
// look at read, events and redraws. Nothing that is scheduled happens until the clock is advanced.
class EditorTest : public testing::Test {
protected:
    // Each test starts with an editor opened on an empty block list; most tests then call open
    // again with their own text.
    void SetUp() override { open({}); }

    // Replaces the editor by a new one. The listeners of the old editor go first, then its handle,
    // so that nothing from the old editor is recorded for the new one. Checkers, caches and
    // settings made on the old editor are gone afterwards, while events and redraws keep their
    // counts until clear_counts.
    void open(std::vector<doc::Block> blocks) {
        subscription_.reset();
        observation_.reset();
        editor_.reset();
        editor_ = RichTextEditor::create(*app_, std::move(blocks));
        // Keeps just the name of each event. A test that needs an event's contents subscribes for
        // itself, as the dictionary test does.
        subscription_ = ui_kit::subscribe<ed::RichTextEvent>(
            *editor_, [this](const ed::RichTextEvent& e) { events.push_back(event_name(e)); });
        // Counts notifications to observers, not painting; there is no widget here.
        observation_ = ui_kit::observe(*editor_, [this] { ++redraws; });
    }

    // Runs a function inside an update of the editor and hands its result back unchanged, so a
    // command's return value, such as the bool of insert_link, can be checked directly.
    template <class F> decltype(auto) run(F&& fn) {
        return editor_->update([&](RichTextEditor& e, Ctx& cx) { return fn(e, cx); });
    }
    const RichTextEditor& read() const { return editor_->read(); }
    // Moves the virtual clock and runs what falls due. With 0 it runs work that is due already,
    // which the tests use for checks scheduled without delay.
    void advance(int ms) { app_->manual().advance(ms); }
    void clear_counts() {
        events.clear();
        redraws = 0;
    }
    // Lets one object serve as word checker, writing checker or both. A false argument leaves the
    // field as it was and does not detach anything. Attaching schedules no check: a test has to
    // edit, set a document or call schedule_spell_check afterwards. It also has to come after
    // open, which makes a new editor.
    void attach(std::shared_ptr<CountingChecker> checker, bool words = true, bool writing = true) {
        run([&](RichTextEditor& e, Ctx&) {
            if (words)
                e.spell_checker = checker;
            if (writing)
                e.writing_checker = checker;
            e.spell_language = "de";
        });
    }
    // A plain edit through the refresh step: types `text` at (block, offset).
    void type_at(std::size_t block, std::size_t offset, std::string text) {
        run([&](RichTextEditor& e, Ctx& cx) {
            // Going through update_state is what makes this count as an edit to the editor: the
            // event is sent, marks are moved and a check is scheduled. Tests that want to avoid
            // those effects change e.state directly. The offset counts bytes of the paragraph's
            // text.
            e.update_state(
                [&](rte_model::state::EditorState& s) {
                    s.set_cursor(block, offset, false);
                    s.insert_text(text);
                },
                cx);
        });
    }

    // The order of these members matters at the end of a test. They are destroyed in reverse, so
    // the two subscriptions go first, then the editor, and the runtime they all depend on goes
    // last.
    std::unique_ptr<ui_kit::App> app_ = ui_kit::App::for_tests();
    // Optional, so that open can replace the editor and a test can drop it early to see what
    // becomes of work still pending for it.
    std::optional<ui_kit::Handle<RichTextEditor>> editor_;
    std::vector<std::string> events;
    int redraws = 0;

private:
    ui_kit::Subscription subscription_;
    ui_kit::Subscription observation_;
};

TEST_F(EditorTest, ANewEditorStartsAtTheDocumentsStartWithNothingAttached) {
    open(paragraphs({"one", "two"}));
    const auto& e = read();
    EXPECT_EQ(e.state.document().block_count(), 2u);
    EXPECT_EQ(e.state.selection(), (rte_model::state::Selection{{0, 0}, {0, 0}}));
    // The blocks given at creation are the starting state and not an edit, so there is no revision
    // and nothing to undo.
    EXPECT_EQ(e.state.revision(), 0u);
    EXPECT_EQ(e.state.undo_depth(), 0u);
    EXPECT_EQ(e.texts, ed::RichTextTexts{});
    EXPECT_TRUE(e.caret_visible);
    EXPECT_FALSE(e.focused);
    EXPECT_EQ(e.blink_epoch, 0u);
    EXPECT_TRUE(e.blink_task.is_empty());
    EXPECT_TRUE(e.spell_task.is_empty());
    EXPECT_FALSE(e.spell_checker || e.writing_checker || e.image_limit);
    EXPECT_TRUE(e.writing_suggestions);
    EXPECT_FALSE(e.accepts_files);
    EXPECT_TRUE(e.html_clipboard);
    EXPECT_EQ(e.paragraph_texts(), (std::vector<std::string>{"one", "two"}));
    // Qt's flash time is a full cycle of shown and hidden, while the editor's interval is the time
    // between two flips: a flash time of 1000 ms gives an interval of 500 ms.
    EXPECT_EQ(ed::platform_blink_interval(),
              std::chrono::milliseconds(QGuiApplication::styleHints()->cursorFlashTime() / 2));
}

TEST_F(EditorTest, EveryCommandTellsWhetherTheDocumentChangedAndRedrawsOnce) {
    // One row per command: the text and selection it starts from, and the single event it has to
    // send. The description is printed when a row fails.
    struct Case {
        const char* what;
        std::vector<doc::Block> blocks;
        rte_model::state::Selection selection;
        std::function<void(RichTextEditor&, Ctx&)> command;
        const char* event;
    };
    using doc::Mark;
    // In "hello" the caret stands after the "e", and the word selection from 0 to 5 covers the
    // entire paragraph.
    const rte_model::state::Selection caret{{0, 2}, {0, 2}};
    const rte_model::state::Selection word{{0, 0}, {0, 5}};
    // The rows come largely in contrasting pairs. Bold over a selection changes the document,
    // while bold at a caret leaves the text alone and reports SelectionChanged. Commands that find
    // nothing to do, such as undo without history or outdent at level 0, still report
    // SelectionChanged instead of staying silent.
    const std::vector<Case> cases = {
        {"bold over a selection", paragraphs({"hello"}), word,
         [](auto& e, auto& cx) { e.toggle_style(Mark::Bold, cx); }, "Changed"},
        {"bold at a caret", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.toggle_style(Mark::Bold, cx); }, "SelectionChanged"},
        {"undo without history", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.undo(cx); }, "SelectionChanged"},
        {"redo without history", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.redo(cx); }, "SelectionChanged"},
        {"numbers", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.toggle_list(doc::ListKind::Numbers, cx); }, "Changed"},
        {"align end", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.set_alignment(doc::Alignment::End, cx); }, "Changed"},
        {"align start where it already is", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.set_alignment(doc::Alignment::Start, cx); }, "SelectionChanged"},
        {"outdent at level 0", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.outdent(cx); }, "SelectionChanged"},
        {"indent", paragraphs({"hello"}), caret, [](auto& e, auto& cx) { e.indent(cx); },
         "Changed"},
        {"grow a selection", paragraphs({"hello"}), word,
         [](auto& e, auto& cx) { e.grow_font(cx); }, "Changed"},
        {"text colour of a selection", paragraphs({"hello"}), word,
         [](auto& e, auto& cx) { e.set_text_color(0xC00000, cx); }, "Changed"},
        {"a refused font family", paragraphs({"hello"}), word,
         [](auto& e, auto& cx) { e.set_font_family("Evil;Font", cx); }, "SelectionChanged"},
        {"backspace at the start",
         paragraphs({"hello"}),
         {{0, 0}, {0, 0}},
         [](auto& e, auto& cx) { e.delete_backward(cx); },
         "SelectionChanged"},
        {"backspace after a letter", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.delete_backward(cx); }, "Changed"},
        {"select all", paragraphs({"hello"}), caret, [](auto& e, auto& cx) { e.select_all(cx); },
         "SelectionChanged"},
        {"soft break", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.insert_soft_break(cx); }, "Changed"},
        {"paste text", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.paste_plain_text("a\r\nb", cx); }, "Changed"},
        {"an image size where there is none", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.set_image_size(0, 1, 10, 10, cx); }, "SelectionChanged"},
        {"remove a link where there is none", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) { e.remove_link(cx); }, "SelectionChanged"},
        {"an edit of the owner's own", paragraphs({"hello"}), caret,
         [](auto& e, auto& cx) {
             e.apply_edit([](rte_model::state::EditorState& s) { s.insert_text("x"); }, cx);
         },
         "Changed"},
        {"the signature put back unchanged",
         {block_of("hello"), block_of("gruss", doc::Signature{})},
         caret,
         [](auto& e, auto& cx) {
             // The signature has the same text before and after, yet Changed is expected. An owner
             // can therefore not take this event as proof that the text differs.
             e.apply_edit(
                 [](rte_model::state::EditorState& s) { s.replace_signature({block_of("gruss")}); },
                 cx);
         },
         "Changed"},
    };
    for (const Case& c : cases) {
        open(c.blocks);
        // Puts the editor into the state a command has to clean up: a remembered column for
        // vertical movement and a hidden caret. Without this the checks on goal_x and
        // caret_visible below would pass for a command that resets neither.
        run([&](RichTextEditor& e, Ctx&) {
            e.state.set_selection(c.selection);
            e.goal_x = 120.f;
            e.caret_visible = false;
        });
        // Setting up the row may already have notified the listeners, so counting starts here,
        // directly before the command.
        clear_counts();
        const auto epoch = read().blink_epoch;
        run(c.command);
        EXPECT_EQ(events, (std::vector<std::string>{c.event})) << c.what;
        // Exactly one, also for a command that changes nothing: the caret has to be drawn again,
        // and a command made of several steps must not notify for each step.
        EXPECT_EQ(redraws, 1) << c.what;
        EXPECT_EQ(read().goal_x, std::nullopt) << c.what;
        EXPECT_TRUE(read().caret_visible) << c.what;
        // One step of the epoch per command. A blink tick scheduled under the old number then
        // recognises that it is out of date.
        EXPECT_EQ(read().blink_epoch, epoch + 1) << c.what;
    }
}

TEST_F(EditorTest, InsertLinkReportsARefusedAddressSoTheDialogCanSaySo) {
    open(paragraphs({"see here"}));
    // Offsets 4 to 8 are the word "here" in "see here".
    run([](RichTextEditor& e, Ctx&) { e.state.set_selection({{0, 4}, {0, 8}}); });
    clear_counts();
    // The refusal shows in the return value. The event alone would not tell, since
    // SelectionChanged also follows commands that had nothing to do.
    EXPECT_FALSE(run([](RichTextEditor& e, Ctx& cx) {
        return e.insert_link("javascript:alert(1)", "here", cx);
    }));
    EXPECT_EQ(events, (std::vector<std::string>{"SelectionChanged"}));
    EXPECT_TRUE(run([](RichTextEditor& e, Ctx& cx) {
        return e.insert_link("https://example.org/", "here", cx);
    }));
    // The events were not cleared in between, so the first entry is still the one from the refused
    // address.
    EXPECT_EQ(events, (std::vector<std::string>{"SelectionChanged", "Changed"}));
    EXPECT_EQ(read().state.document().block(0).style_at(5).link, "https://example.org/");
}

TEST_F(EditorTest, UndoAndRedoEndAnInputMethodComposition) {
    open(paragraphs({"ab"}));
    type_at(0, 2, "c");
    for (auto command : {&RichTextEditor::undo, &RichTextEditor::redo}) {
        run([&](RichTextEditor& e, Ctx& cx) {
            // Set again for each of the two commands, so that each has to end the composition by
            // itself. The final text "abc" shows that undo took the "c" away and redo brought it
            // back.
            e.marked_range = std::pair<std::size_t, std::size_t>{0, 1};
            (e.*command)(cx);
        });
        EXPECT_EQ(read().marked_range, std::nullopt);
    }
    EXPECT_EQ(read().state.document().text(), "abc");
}

TEST_F(EditorTest, ANewDocumentResetsHistoryCaretAndDialogAndIsOneChange) {
    open(paragraphs({"first", "second"}));
    type_at(1, 6, "!");
    // Fills the fields that belong to the old document, so that each check below can fail if
    // set_document forgets one. The disabled auto format is the counterpart: it has to survive.
    run([](RichTextEditor& e, Ctx&) {
        e.state.set_auto_format(false);
        e.dialog = ed::EditorDialog{};
        e.marked_range = std::pair<std::size_t, std::size_t>{1, 2};
        e.goal_x = 40.f;
        e.last_backspace = std::chrono::milliseconds(5);
        e.image_drag = ed::ImageDrag{};
        e.spell_marks.push_back(spelling_mark(0, 0, 5, "first"));
    });
    ASSERT_GT(read().state.undo_depth(), 0u);

    // The same blocks again still count as a new document.
    for (const auto& blocks : {paragraphs({"other"}), paragraphs({"other"})}) {
        clear_counts();
        run([&](RichTextEditor& e, Ctx& cx) { e.set_document(blocks, cx); });
        const auto& e = read();
        EXPECT_EQ(events, (std::vector<std::string>{"Changed"}));
        EXPECT_EQ(redraws, 1);
        EXPECT_EQ(e.state.document().text(), "other");
        EXPECT_EQ(e.state.undo_depth(), 0u);
        // The revision starts over with each document. Two different documents can both be at
        // revision 0, so the number identifies a state only within one document.
        EXPECT_EQ(e.state.revision(), 0u);
        EXPECT_EQ(e.state.selection(), (rte_model::state::Selection{{0, 0}, {0, 0}}));
        EXPECT_EQ(e.state.last_edit(), rte_model::state::EditKind::Other);
        EXPECT_FALSE(e.state.auto_format()) << "the setting is the user's, not the document's";
        EXPECT_FALSE(e.dialog || e.marked_range || e.goal_x || e.last_backspace || e.image_drag);
        EXPECT_TRUE(e.spell_marks.empty());
        // A new document normally schedules a check at once; with no checker attached there must
        // be no task left waiting.
        EXPECT_TRUE(e.spell_task.is_empty()) << "no checker, nothing pending";
    }
}

TEST_F(EditorTest, TextsAreReplacedWholeAndRedrawn) {
    auto texts = ed::RichTextTexts{};
    texts.name = "Nachrichtentext";
    texts.apply = "Übernehmen";
    run([&](RichTextEditor& e, Ctx& cx) { e.set_texts(texts, cx); });
    EXPECT_EQ(read().texts, texts);
    // New labels change what is shown but not the document, hence a redraw and no event.
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(events.empty());
}

// --- The caret blink

class BlinkTest : public EditorTest {
protected:
    // A fixed interval replaces the platform's, so the times in the tests hold everywhere. It is
    // set before the focus because gaining focus starts the chain of ticks with it. Focus arrives
    // at time 0, so the flips fall at 500, 1000 and 1500 ms. A test here must not call open, which
    // would make an unfocused editor.
    void SetUp() override {
        EditorTest::SetUp();
        run([](RichTextEditor& e, Ctx& cx) {
            e.blink_interval = std::chrono::milliseconds(500);
            e.set_focused(true, cx);
        });
    }
    bool visible() const { return read().caret_visible; }
};

TEST_F(BlinkTest, TheCaretFlipsEveryIntervalWhileFocusedAndIdle) {
    EXPECT_TRUE(visible());
    // Stopping 1 ms before the flip and then taking that last step pins the flip to exactly 500
    // ms, and not merely somewhere before it.
    advance(499);
    EXPECT_TRUE(visible());
    advance(1);
    EXPECT_FALSE(visible());
    advance(500);
    EXPECT_TRUE(visible());
    advance(500);
    EXPECT_FALSE(visible());
}

TEST_F(BlinkTest, ACommandShowsTheCaretAndTheNextFlipComesAFullIntervalLater) {
    advance(500);
    ASSERT_FALSE(visible());
    // The clock stands at 750 ms when the command comes, half way through the hidden phase. The
    // caret shows at once, and the new flip is due at 1250 ms: 499 ms later, at 1249, it is still
    // shown, and 1 ms after that it is hidden.
    advance(250);
    run([](RichTextEditor& e, Ctx& cx) { e.toggle_style(doc::Mark::Bold, cx); });
    EXPECT_TRUE(visible());
    advance(499);
    EXPECT_TRUE(visible()) << "the old chain would have flipped at 1000 ms";
    advance(1);
    EXPECT_FALSE(visible());
}

TEST_F(BlinkTest, ATickAlreadyDueForAnOlderEpochDoesNothing) {
    // A new epoch without restarting the chain: the pending tick must see it and stop.
    run([](RichTextEditor& e, Ctx&) { ++e.blink_epoch; });
    // The task was not replaced, so its tick does arrive at 500 ms. Had it ignored the epoch, the
    // caret would be hidden now.
    advance(500);
    EXPECT_TRUE(visible());
    advance(499);
    EXPECT_TRUE(visible()) << "the chain ended with the stale tick";
}

TEST_F(BlinkTest, LosingFocusMidBlinkLeavesTheCaretShownAndNoTask) {
    advance(500);
    ASSERT_FALSE(visible());
    const auto epoch = read().blink_epoch;
    // Focus is lost in the hidden phase, at 500 ms. Merely stopping the ticks would leave the
    // caret hidden, so losing focus has to show it as well.
    run([](RichTextEditor& e, Ctx& cx) { e.set_focused(false, cx); });
    EXPECT_TRUE(visible());
    EXPECT_TRUE(read().blink_task.is_empty());
    EXPECT_EQ(read().blink_epoch, epoch + 1);
    advance(3000);
    EXPECT_TRUE(visible());

    // A command while unfocused starts no chain either.
    run([](RichTextEditor& e, Ctx& cx) { e.select_all(cx); });
    EXPECT_TRUE(read().blink_task.is_empty());

    // Regaining focus starts a new chain with the caret shown.
    run([](RichTextEditor& e, Ctx& cx) { e.set_focused(true, cx); });
    EXPECT_TRUE(visible());
    advance(500);
    EXPECT_FALSE(visible());
}

TEST_F(BlinkTest, AZeroIntervalKeepsTheCaretShownForGood) {
    // The chain from SetUp is still running with 500 ms. Changing the interval does not touch the
    // pending tick; the reset drops it and, at an interval of zero, starts no new one.
    run([](RichTextEditor& e, Ctx& cx) {
        e.blink_interval = std::chrono::milliseconds(0);
        e.reset_caret_blink(cx);
    });
    EXPECT_TRUE(read().blink_task.is_empty());
    advance(5000);
    EXPECT_TRUE(visible());
}

// --- Spell and writing checks

class SpellTest : public EditorTest {
protected:
    // Shared between the fixture and the editor, so that the test can still read the logs after it
    // has dropped the editor.
    std::shared_ptr<CountingChecker> checker = std::make_shared<CountingChecker>();
};

TEST_F(SpellTest, TwoCommandsAFewMomentsApartLeadToOneCheckAfterTheSecond) {
    open(paragraphs({"hallo welt"}));
    attach(checker, true, false);
    type_at(0, 10, " neu");
    advance(100);
    type_at(0, 14, "e");
    // The second edit came at 100 ms and restarts the delay of 350 ms, so the check is due at 450
    // ms. The clock is now at 449, well past the 350 ms at which the first edit alone would have
    // been checked.
    advance(349);
    EXPECT_TRUE(checker->word_calls.empty());
    advance(1);
    ASSERT_EQ(checker->word_calls.size(), 1u);
    EXPECT_EQ(checker->word_calls[0], (std::vector<std::string>{"hallo", "welt", "neue"}));
    EXPECT_EQ(checker->languages, (std::vector<std::string>{"de"}));
    advance(5000);
    EXPECT_EQ(checker->word_calls.size(), 1u);
}

TEST_F(SpellTest, ACommandThatChangesNothingSchedulesNoCheck) {
    open(paragraphs({"hallo"}));
    attach(checker);
    // A command without effect still sends an event, but a check is tied to a changed document.
    // Waiting 5000 ms covers both the word delay and the longer writing delay.
    run([](RichTextEditor& e, Ctx& cx) { e.undo(cx); });
    EXPECT_TRUE(read().spell_task.is_empty());
    advance(5000);
    EXPECT_TRUE(checker->word_calls.empty());
    EXPECT_TRUE(checker->paragraph_calls.empty());
}

TEST_F(SpellTest, ANewDocumentIsCheckedAtOnce) {
    attach(checker, true, false);
    // set_document keeps the editor and with it the attached checker, unlike open. The check is
    // scheduled without the typing delay, so advancing by 0 is enough to see it.
    run([](RichTextEditor& e, Ctx& cx) { e.set_document(paragraphs({"frisch"}), cx); });
    advance(0);
    ASSERT_EQ(checker->word_calls.size(), 1u);
    EXPECT_EQ(checker->word_calls[0], (std::vector<std::string>{"frisch"}));
}

TEST_F(SpellTest, EachWordIsSentOnceAndQuotesAndSignaturesNever) {
    // "wort" stands in normal paragraphs as well as in a quote and is sent once, for the normal
    // ones. "zitat", "kopfzeile", "gruss" and "name" occur solely in the kinds that are skipped,
    // so their absence from the batch proves the rule.
    open({block_of("wort wort andere"), block_of("wort zitat", doc::Quote{1}),
          block_of("kopfzeile", doc::QuoteHeader{}), block_of("gruss name", doc::Signature{}),
          block_of("wort wort wort")});
    attach(checker, true, false);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    advance(0);
    ASSERT_EQ(checker->word_calls.size(), 1u);
    EXPECT_EQ(checker->word_calls[0], (std::vector<std::string>{"wort", "andere"}));

    // The answers are kept: a later pass sends only what is new.
    type_at(0, 16, " neu");
    advance(350);
    ASSERT_EQ(checker->word_calls.size(), 2u);
    EXPECT_EQ(checker->word_calls[1], (std::vector<std::string>{"neu"}));
    type_at(0, 20, " ");
    advance(350);
    EXPECT_EQ(checker->word_calls.size(), 2u) << "a pass with nothing new asks nothing";
}

TEST_F(SpellTest, AFullWordCacheIsEmptiedBeforeTheNextAnswersAreStored) {
    std::string text;
    // Writes the number in base 26 with the lowest digit first, between a "w" and an "x": 0 gives
    // "wx", 1 gives "wbx" and 27 gives "wbbx". Different numbers give different words, so the
    // cache gets one entry for each.
    auto word_of = [](int i) {
        std::string w = "w";
        for (; i > 0; i /= 26)
            w += char('a' + i % 26);
        return w + "x";
    };
    for (int i = 0; i <= 2000; ++i)
        text += word_of(i) + " ";
    open(paragraphs({text}));
    attach(checker, true, false);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    advance(0);
    ASSERT_EQ(checker->words_sent(), 2001u);
    // The bound is tested before answers are stored, not after. One large batch can therefore take
    // the cache past it, here to 2001 entries.
    EXPECT_EQ(read().word_results.size(), 2001u);

    // The text ends with a space, so "neu" becomes a word of its own. It is the one word without
    // an answer, and storing that answer finds the cache over its bound.
    type_at(0, text.size(), "neu");
    advance(350);
    EXPECT_EQ(read().word_results.size(), 1u) << "emptied, then the new answer stored";
    type_at(0, text.size() + 3, " x");
    advance(350);
    // First pass 2001 words, second pass "neu" alone, third pass the 2001 generated words whose
    // answers were thrown away. "neu" is still cached by then, and the single letter "x" is not
    // expected among the words sent.
    EXPECT_EQ(checker->words_sent(), 2001u + 1u + 2001u)
        << "the following pass asks about the document's words again";
}

TEST_F(SpellTest, WithoutACheckerMarksGoAndNothingIsPending) {
    open(paragraphs({"hallo"}));
    // Asking for a check without a checker removes the old marks immediately, without waiting for
    // the delay, since no later answer could ever clear them.
    run([](RichTextEditor& e, Ctx& cx) {
        e.spell_marks.push_back(spelling_mark(0, 0, 5, "hallo"));
        e.schedule_spell_check(ed::spell_check_delay, cx);
    });
    EXPECT_TRUE(read().spell_marks.empty());
    EXPECT_TRUE(read().spell_task.is_empty());

    // A writing checker switched off counts as none.
    attach(checker, false, true);
    run([](RichTextEditor& e, Ctx& cx) {
        e.writing_suggestions = false;
        e.schedule_spell_check(ed::spell_check_delay, cx);
    });
    EXPECT_TRUE(read().spell_task.is_empty());
    advance(5000);
    EXPECT_TRUE(checker->paragraph_calls.empty());
}

TEST_F(SpellTest, AMisspelledWordIsMarkedUntilItIsAccepted) {
    checker->wrong = {"wrogn"};
    open(paragraphs({"ein wrogn wort", "noch wrogn"}));
    attach(checker, true, false);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    // Cleared after scheduling, so that what is counted comes from the arriving answers: marks
    // that appear without an edit still have to trigger a redraw.
    redraws = 0;
    advance(0);
    EXPECT_GE(redraws, 1);
    const auto& marks = read().spell_marks;
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(
        (std::tuple(marks[0].block, marks[0].start, marks[0].end, marks[0].word,
                    marks[0].checker_flag)),
        (std::tuple(std::size_t(0), std::size_t(4), std::size_t(9), std::string("wrogn"), false)));
    EXPECT_EQ((std::pair(marks[1].block, marks[1].start)), (std::pair(std::size_t(1), 5ul)));

    // Accepting works on both paragraphs at once and needs no new pass; the clock is not advanced
    // before the marks are checked.
    run([](RichTextEditor& e, Ctx& cx) { e.accept_word("wrogn", cx); });
    EXPECT_TRUE(read().spell_marks.empty());
    type_at(1, 10, " wrogn");
    advance(350);
    // Rebuilt explicitly from the stored answers. The checker still considers the word wrong, so
    // it is the accepted list that keeps the mark away.
    run([](RichTextEditor& e, Ctx&) { e.rebuild_spell_marks(); });
    EXPECT_TRUE(read().spell_marks.empty()) << "new occurrences are not marked either";
}

TEST_F(SpellTest, AFindingCoversTheWordsInsideItAndComesNineTenthsOfASecondLater) {
    checker->wrong = {"wrogn", "fehlr"};
    const std::string text = "ein wrogn satz fehlr";
    // The range 0 to 14 is "ein wrogn satz". It contains the misspelled "wrogn", while "fehlr"
    // starts at 15 and lies outside.
    checker->findings_for[text] = {finding(0, 14, "Satzbau")};
    open({block_of(text), block_of("   "), block_of("ein zitat", doc::Quote{1}),
          block_of("zweiter absatz"), block_of("gruss", doc::Signature{})});
    attach(checker);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check(ed::spell_check_delay, cx); });
    advance(350);
    EXPECT_EQ(checker->word_calls.size(), 1u);
    EXPECT_EQ(read().spell_marks.size(), 2u) << "two misspelled words before any finding";
    // The writing check starts its 900 ms when the word check is done, at 350 ms. The clock is now
    // at 1249 ms, 1 ms before the first paragraph is due.
    advance(899);
    EXPECT_TRUE(checker->paragraph_calls.empty());
    advance(1);
    // One paragraph per round trip until each has an answer; blank, quoted and signature
    // paragraphs are never sent.
    EXPECT_EQ(checker->paragraph_calls, (std::vector<std::string>{text, "zweiter absatz"}));

    const auto& marks = read().spell_marks;
    // Still two marks, but not the same two: the finding has taken the place of "wrogn", and
    // "fehlr" remains as a misspelling beside it.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_TRUE(marks[0].checker_flag);
    EXPECT_EQ(marks[0].word, "ein wrogn satz");
    EXPECT_EQ(marks[0].checker_text, "Satzbau");
    EXPECT_FALSE(marks[1].checker_flag);
    EXPECT_EQ(marks[1].word, "fehlr");

    // Findings switched off are neither shown nor asked for again.
    run([](RichTextEditor& e, Ctx&) {
        e.writing_suggestions = false;
        e.rebuild_spell_marks();
    });
    // With the finding gone, "wrogn" gets its own mark back. The word's answer was kept while the
    // finding covered it, so a rebuild is sufficient and the checker is not asked.
    ASSERT_EQ(read().spell_marks.size(), 2u);
    EXPECT_EQ(read().spell_marks[0].word, "wrogn");
}

TEST_F(SpellTest, WithAllWordsCorrectOnlyFindingsShow) {
    const std::string text = "alles richtig hier";
    checker->findings_for[text] = {finding(6, 13, "Stil")};
    open(paragraphs({text}));
    attach(checker);
    // The words are checked at 0 ms and the paragraph at 900 ms. The finding has to become a mark
    // even though the word pass produced none; 6 to 13 is "richtig".
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    advance(900);
    ASSERT_EQ(read().spell_marks.size(), 1u);
    EXPECT_EQ(read().spell_marks[0].word, "richtig");
    EXPECT_TRUE(read().spell_marks[0].checker_flag);
}

TEST_F(SpellTest, AWritingCheckerAloneWaitsNineTenthsOfASecond) {
    open(paragraphs({"nur ein absatz"}));
    attach(checker, false, true);
    type_at(0, 0, "X");
    // With no word checker there is no earlier pass to wait for, so the 900 ms count from the edit
    // itself and not from 350 ms after it.
    advance(899);
    EXPECT_TRUE(checker->paragraph_calls.empty());
    advance(1);
    EXPECT_EQ(checker->paragraph_calls, (std::vector<std::string>{"Xnur ein absatz"}));
    EXPECT_TRUE(checker->word_calls.empty());
}

TEST_F(SpellTest, MarksFollowAnEditOfAnotherParagraph) {
    checker->wrong = {"fehla", "fehlb"};
    open(paragraphs({"eins fehla", "zwei", "drei fehlb"}));
    attach(checker, true, false);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    advance(0);
    ASSERT_EQ(read().spell_marks.size(), 2u);

    // Reads the marks afresh on each call. The clock stands still between the edits below, so the
    // block numbers come from moving the existing marks and not from a new check.
    auto blocks_of_marks = [this] {
        std::vector<std::size_t> blocks;
        for (const auto& m : read().spell_marks)
            blocks.push_back(m.block);
        return blocks;
    };
    type_at(1, 4, " mehr");
    EXPECT_EQ(blocks_of_marks(), (std::vector<std::size_t>{0, 2}));

    // A break at the very start of the document puts an empty paragraph before the first one, so
    // the marks in blocks 0 and 2 have to move to 1 and 3.
    run([](RichTextEditor& e, Ctx& cx) {
        e.update_state(
            [](rte_model::state::EditorState& s) {
                s.set_cursor(0, 0, false);
                s.insert_paragraph_break();
            },
            cx);
    });
    EXPECT_EQ(blocks_of_marks(), (std::vector<std::size_t>{1, 3}));

    // Editing the marked word itself drops its mark at once.
    type_at(3, 10, "x");
    // The mark covered "fehlb" at 5 to 10. The "x" typed at 10 lengthens the word, and the old
    // answer says nothing about "fehlbx".
    EXPECT_EQ(blocks_of_marks(), (std::vector<std::size_t>{1}));
}

TEST_F(SpellTest, AMarkIsFoundUnlessTheCaretStandsRightAfterAMisspelledWord) {
    const std::string text = "ein wrogn satz";
    checker->wrong = {"wrogn"};
    // Two marks of different kinds result: the misspelling "wrogn" at 4 to 9 and the finding on
    // "satz" at 10 to 14.
    checker->findings_for[text] = {finding(10, 14, "Stil")};
    open(paragraphs({text}));
    attach(checker);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    advance(900);
    ASSERT_EQ(read().spell_marks.size(), 2u);

    struct Case {
        const char* what;
        rte_model::state::Selection selection;
        std::size_t offset;
        std::optional<std::string> word;
    };
    // A misspelling is held back while a bare caret stands at its end, where the word may still be
    // growing. A selection ending at the same place does not hide it, and neither does a caret at
    // the end of a finding. The second row shows that the end offset 9 itself still belongs to the
    // mark.
    const std::vector<Case> cases = {
        {"caret elsewhere, inside the word", {{0, 0}, {0, 0}}, 6, "wrogn"},
        {"caret elsewhere, at its end", {{0, 0}, {0, 0}}, 9, "wrogn"},
        {"caret right after the word", {{0, 9}, {0, 9}}, 6, std::nullopt},
        {"a selection ending there", {{0, 4}, {0, 9}}, 6, "wrogn"},
        {"caret right after a finding", {{0, 14}, {0, 14}}, 12, "satz"},
        {"between marks", {{0, 0}, {0, 0}}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        run([&](RichTextEditor& e, Ctx&) { e.state.set_selection(c.selection); });
        auto mark = read().mark_at(0, c.offset);
        EXPECT_EQ(mark ? std::optional(mark->word) : std::nullopt, c.word) << c.what;
    }

    // A mark whose word has changed does not stand.
    run([](RichTextEditor& e, Ctx&) {
        e.state.set_cursor(0, 5, false);
        e.state.insert_text("x");
    });
    EXPECT_EQ(read().mark_at(0, 6), std::nullopt);

    // Unlike mark_at, this lists the marks as they are recorded, without comparing them with the
    // text, so the outdated misspelling is still included. Kind 0 is a misspelling and 1 a writing
    // finding.
    auto findings = read().spelling_findings();
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].kind, 0);
    EXPECT_EQ(findings[1].kind, 1);
    EXPECT_EQ(findings[1].word, "satz");
}

TEST_F(SpellTest, AStaleMarkReplacesNothingAndAStandingOneIsItsOwnUndoStep) {
    open(paragraphs({"ein wrogn wort"}));
    const SpellMark mark = spelling_mark(0, 4, 9, "wrogn");
    // Four ways for a mark not to fit: the text in the range is another word, the block does not
    // exist, the end lies before the start, and the range runs past the end of the 14-byte
    // paragraph.
    const std::vector<SpellMark> stale = {
        spelling_mark(0, 4, 9, "wrong"),
        spelling_mark(3, 4, 9, "wrogn"),
        spelling_mark(0, 9, 4, ""),
        spelling_mark(0, 10, 40, "wort"),
    };
    // A mark that does not fit must not even redraw, unlike the commands above that report
    // SelectionChanged when they have nothing to do.
    for (const auto& m : stale) {
        clear_counts();
        run([&](RichTextEditor& e, Ctx& cx) { e.replace_misspelling(m, "falsch", cx); });
        EXPECT_TRUE(events.empty()) << m.word;
        EXPECT_EQ(redraws, 0) << m.word;
    }
    // The letter goes in behind the marked word, so the offsets 4 to 9 still hold. It also leaves
    // a typing step in the history right before the replacement, which must not be merged with it:
    // the undo below restores "wrogn" and keeps the "e" of "worte".
    type_at(0, 14, "e");
    clear_counts();
    run([&](RichTextEditor& e, Ctx& cx) { e.replace_misspelling(mark, "wrong", cx); });
    EXPECT_EQ(events, (std::vector<std::string>{"Changed"}));
    EXPECT_EQ(read().state.document().text(), "ein wrong worte");
    run([](RichTextEditor& e, Ctx& cx) { e.undo(cx); });
    EXPECT_EQ(read().state.document().text(), "ein wrogn worte") << "typing stays undone apart";
}

TEST_F(SpellTest, AnAnswerForADroppedEditorIsDropped) {
    open(paragraphs({"wort"}));
    attach(checker);
    type_at(0, 4, "e");
    // Drops the editor while the check scheduled by the edit is still waiting. The time that
    // follows is far beyond both delays, so a task that outlived its editor would show up in the
    // logs.
    editor_.reset();
    advance(5000);
    EXPECT_TRUE(checker->word_calls.empty());
}

TEST_F(SpellTest, AParagraphCacheOverTwoThousandIsEmptiedBeforeTheNextFindingIsStored) {
    // Holding exactly the bound, the cache empties between the two answers of one pass: the first
    // paragraph keeps its answer and is not sent again.
    for (const std::size_t held : {std::size_t(1999), std::size_t(2000), std::size_t(2001)}) {
        SCOPED_TRACE(held);
        checker->paragraph_calls.clear();
        open(paragraphs({"erster absatz", "zweiter absatz"}));
        attach(checker, false, true);
        run([&](RichTextEditor& e, Ctx&) {
            // Fills the cache with paragraphs that do not occur in the document. They count
            // towards the bound but answer for neither of the two real paragraphs, so both still
            // have to be sent.
            for (std::size_t i = 0; i < held; ++i)
                e.paragraph_findings["frueher " + std::to_string(i)] = {};
        });
        run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
        advance(900);
        // Starting from 1999 entries the cache holds 2000 and then 2001, and is not over 2000 when
        // either answer arrives. From 2000 the first answer makes it 2001, so the second one
        // empties it. From 2001 the first answer already does.
        EXPECT_EQ(checker->paragraph_calls,
                  (std::vector<std::string>{"erster absatz", "zweiter absatz"}));
        // Past the bound the whole cache went before the first answer and refilled from the
        // document; below the bound it only grew.
        EXPECT_EQ(read().paragraph_findings.size(), held >= 2000 ? 2u : held + 2);
        EXPECT_TRUE(read().paragraph_findings.contains("zweiter absatz"));
    }
}

TEST_F(SpellTest, ProposalsComeFromTheMarkTheCacheOrOneLookupInTheBackground) {
    open(paragraphs({"ein wrogn satz"}));
    int ready = 0;
    const auto count_ready = [&ready](RichTextEditor&, Ctx&) { ++ready; };
    // The call returns immediately, either with a list or with the loading state; count_ready is
    // what the editor calls once a background lookup has its answer.
    const auto proposals = [&](const SpellMark& mark) {
        return run(
            [&](RichTextEditor& e, Ctx& cx) { return e.proposals_for(mark, count_ready, cx); });
    };
    using Proposals = RichTextEditor::Proposals;
    // An empty list is a final answer, "no proposals", and differs from ProposalsLoading, which
    // promises a later call.
    const Proposals none = std::vector<std::string>{};

    // A writing finding brings its own proposals, none included; nobody is asked.
    SpellMark finding = spelling_mark(0, 4, 14, "wrogn satz");
    finding.checker_flag = true;
    EXPECT_EQ(proposals(finding), none);
    finding.suggestions = {"falscher Satz"};
    EXPECT_EQ(proposals(finding), Proposals(std::vector<std::string>{"falscher Satz"}));
    // Without a word checker a misspelling has none.
    const SpellMark wrong = spelling_mark(0, 4, 9, "wrogn");
    EXPECT_EQ(proposals(wrong), none);
    EXPECT_TRUE(read().suggestion_task.is_empty());

    attach(checker, true, false);
    // The lookup is started but not run yet, so neither the log nor the callback can have moved
    // before the clock does.
    EXPECT_EQ(proposals(wrong), Proposals(RichTextEditor::ProposalsLoading{}));
    EXPECT_EQ(ready, 0);
    advance(0);
    EXPECT_EQ(checker->suggestion_calls, (std::vector<std::string>{"wrogn"}));
    EXPECT_EQ(ready, 1);
    // From now on the cache answers.
    EXPECT_EQ(proposals(wrong), Proposals(std::vector<std::string>{"wrogn!"}));
    // The second request was served from the cache: the time passes without another lookup and
    // without another call of the callback.
    advance(5000);
    EXPECT_EQ(checker->suggestion_calls.size(), 1u);
    EXPECT_EQ(ready, 1);

    // An answer for an editor that is gone goes nowhere.
    open(paragraphs({"ein wrogn satz"}));
    // The new editor has an empty cache and no checker, so both the attaching and the loading
    // state are needed again to have a lookup pending when the editor is dropped.
    attach(checker, true, false);
    EXPECT_EQ(proposals(wrong), Proposals(RichTextEditor::ProposalsLoading{}));
    editor_.reset();
    advance(5000);
    EXPECT_EQ(ready, 1);
}

TEST_F(SpellTest, AWordAddedToTheDictionaryGoesToTheOwnerWithTheLanguage) {
    checker->wrong = {"wrogn"};
    open(paragraphs({"wrogn und wrogn"}));
    attach(checker, true, false);
    run([](RichTextEditor& e, Ctx& cx) { e.schedule_spell_check({}, cx); });
    advance(0);
    ASSERT_EQ(read().spell_marks.size(), 2u);
    // The fixture records names only, so this second listener keeps the complete events to compare
    // the word and the language. The "de" comes from attach.
    std::vector<ed::RichTextEvent> sent;
    auto subscription = ui_kit::subscribe<ed::RichTextEvent>(
        *editor_, [&sent](const ed::RichTextEvent& e) { sent.push_back(e); });
    run([](RichTextEditor& e, Ctx& cx) { e.add_to_dictionary("wrogn", cx); });
    EXPECT_EQ(sent, (std::vector<ed::RichTextEvent>{ed::AddToDictionary{"wrogn", "de"}}));
    // The editor does not wait for the owner to update a dictionary: it accepts the word itself,
    // which removes both marks at once although the checker still calls it wrong.
    EXPECT_TRUE(read().spell_marks.empty());
    EXPECT_TRUE(read().accepted_words.contains("wrogn"));
    EXPECT_EQ(read().state.revision(), 0u) << "no edit";
}

// --- Decoded images

TEST_F(EditorTest, DecodedImagesAreCachedPerBufferAndDroppedWithTheirLastImage) {
    open(paragraphs({"ab"}));
    // One image object is used for inserting and for asking, so both refer to the same buffer,
    // which is what the cache goes by.
    const auto image = png_image(6, 4);
    run([&](RichTextEditor& e, Ctx& cx) {
        e.update_state(
            [&](rte_model::state::EditorState& s) {
                s.set_cursor(0, 1, false);
                s.insert_image(image);
            },
            cx);
    });
    const RichTextEditor& editor = read();
    const QImage first = editor.decoded_image(image);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(6, 4));
    // Copies of a QImage share their pixels and their cache key, while decoding again would give a
    // new key. Equal keys therefore mean that the second call returned the stored image.
    EXPECT_EQ(editor.decoded_image(image).cacheKey(), first.cacheKey()) << "decoded once";
    EXPECT_EQ(editor.decoded_images.size(), 1u);

    // Text edits keep it; deleting the image drops it in the same refresh step.
    type_at(0, 0, "x");
    EXPECT_EQ(read().decoded_images.size(), 1u);
    run([](RichTextEditor& e, Ctx& cx) {
        e.update_state(
            [](rte_model::state::EditorState& s) {
                // After the "x" the paragraph is "xa", the image's placeholder and "b". The
                // placeholder takes several bytes, so its size is added to 2 to put the caret
                // right behind it, and the backspace removes the image.
                s.set_cursor(0, 2 + doc::object_replacement.size(), false);
                s.delete_backward();
            },
            cx);
    });
    EXPECT_EQ(read().state.document().text(), "xab");
    EXPECT_TRUE(read().decoded_images.empty());

    // Undecodable data and types drawn by nobody give a null image.
    auto broken = image;
    // Here the type is right and the bytes are not a PNG. The next case is the reverse: the bytes
    // would decode, but the type rules the image out.
    broken.data = doc::make_image_bytes({1, 2, 3});
    auto unknown = image;
    unknown.mime_type = "application/octet-stream";
    EXPECT_TRUE(editor.decoded_image(broken).isNull());
    EXPECT_TRUE(editor.decoded_image(unknown).isNull());
}

} // namespace
