// The compose session over real recipient fields, subject input and rich-text editor in an
// offscreen window: what a seed makes of the sender, the rows and the records; when two draft
// records are equal; a recipient problem going away; the signature following the sender; the
// body editor's refused images, pasted files and activated links.

#include <QBuffer>
#include <QComboBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <compose_fixture.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/editor_documents.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unistd.h>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace rf = ostrel_ui::recipient_field;
namespace kit = ui_kit::widgets;
namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace fs = std::filesystem;
using compose_fixture::use_language;
using Ctx = se::ComposeSession::Ctx;

// Index 0 has an identity id and index 1 has none and no display name, so a test that picks 1
// covers a sender known by its account alone. The order matters: several tests expect the first
// entry as the fallback and select the second by number.
se::IdentityChoices two_senders() {
    return std::make_shared<const std::vector<se::IdentityChoice>>(std::vector<se::IdentityChoice>{
        {"Ada", "ada@work.example", "acc-work", "id-work"},
        {"", "ada@home.example", "acc-home", std::nullopt},
    });
}

// Holds one window and at most one session. A test calls open() with a seed, changes the session
// through run() and reads it back through s(). Both dereference the session unchecked, so open()
// has to come first.
class ComposeSession : public testing::Test {
protected:
    // The language is set before the window opens, and expected notices are later built through
    // the same translator, so both sides of those comparisons use English. The callback that fills
    // the window is also where the root pointer is taken.
    void SetUp() override {
        use_language("en");
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new QWidget;
        });
        window.window()->resize(700, 500);
        kit::testing::run_pending();
    }
    // The session goes first, then the window, and the pending work of both runs before the files
    // are deleted. A test that never asked for a directory leaves `dir` empty, and nothing is
    // removed.
    void TearDown() override {
        session.reset();
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Calling this again replaces the previous session, which lets a table of cases open one
    // session per row. The reference returned is to the fixture's own handle, so after another
    // open() it stands for the new session.
    ui_kit::Handle<se::ComposeSession>& open(se::ComposeSeed seed) {
        session = se::ComposeSession::create(ui_kit::App::current(), std::move(seed), window);
        kit::testing::run_pending();
        return *session;
    }
    const se::ComposeSession& s() const { return session->read(); }
    // Runs `fn` inside a session update and then drains the pending work, so effects the session
    // defers are in place when the caller checks them.
    template <class F> decltype(auto) run(F&& fn) {
        auto result = [&]() -> decltype(auto) {
            return session->update([&](se::ComposeSession& x, Ctx& ctx) { return fn(x, ctx); });
        };
        // A void result cannot be stored in a variable, so the two kinds of callback need separate
        // branches.
        if constexpr (std::is_void_v<decltype(result())>) {
            result();
            kit::testing::run_pending();
        } else {
            // Plain `auto` makes a copy, so the caller gets a value of its own, not a reference
            // into a session that the pending work may still change.
            auto value = result();
            kit::testing::run_pending();
            return value;
        }
    }
    // Texts come in the order of the list's ids, and comparing the whole vector also catches a
    // notice too many.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        auto& list = root->notifications();
        for (const kit::NotificationId id : list.ids())
            out.push_back(list.find(id)->text);
        return out;
    }
    // Created on first use and the same for the rest of the test. The process id and the test name
    // in the path keep test processes running side by side out of each other's files.
    fs::path temp_dir() {
        if (dir.empty()) {
            dir = fs::temp_directory_path() /
                  ("compose-session-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
            fs::create_directories(dir);
        }
        return dir;
    }
    // The file gets exactly `size` bytes, which the size and limit checks depend on. The stream is
    // a temporary that closes at the end of its statement, so the content is written out before
    // the path is returned.
    fs::path write_file(const std::string& name, std::size_t size) {
        const fs::path path = temp_dir() / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }

    kit::WindowHandle window;
    kit::Root* root = nullptr;
    std::optional<ui_kit::Handle<se::ComposeSession>> session;
    fs::path dir;
};

// Each row opens a session from its seed and checks the same facts three ways: in the session's
// state, in the draft records and in the drawn view.
TEST_F(ComposeSession, TheSeedSetsSenderRowsAndRecords) {
    struct Case {
        const char* name;
        se::ComposeSeed seed;
        bool selected;               // a choice is selected in the From field
        std::string default_account; // the fallback choice's account
        // The initial record takes its identity from the fallback choice even when nothing is
        // selected, while a snapshot takes it from the selection. The two differ in the first row:
        // "id-work" against none.
        std::optional<std::string> initial_identity;
        std::optional<std::string> snapshot_identity;
        bool from_row;
        bool cc_row;
        bool bcc_row;
        std::string subject_text;
    };
    // The list has two entries, so 5 selects nothing, but the account still falls back to the
    // first entry, "acc-work". The From row is shown because there is something to choose from.
    se::ComposeSeed past_the_list;
    past_the_list.identities = two_senders();
    past_the_list.chosen_identity = 5;
    // A list that is present but empty, unlike the last seed, which has no list at all. Both give
    // an empty account and no From row.
    se::ComposeSeed no_identities;
    no_identities.identities = std::make_shared<const std::vector<se::IdentityChoice>>();
    // Here a choice is selected and yet both identities are none, because the second sender
    // carries no identity id.
    se::ComposeSeed cc_only;
    cc_only.identities = two_senders();
    cc_only.chosen_identity = 1;
    cc_only.cc = {{"cc@example.org", std::nullopt}};
    // A single sender is selected without an index being set, and the From row stays hidden
    // because there is no second one to pick. The Bcc recipient alone is enough to open the Bcc
    // row.
    se::ComposeSeed blank_subject;
    blank_subject.identities = std::make_shared<const std::vector<se::IdentityChoice>>(
        std::vector<se::IdentityChoice>{{"Bo", "bo@example.org", "acc-bo", "id-bo"}});
    blank_subject.subject = "   \t ";
    blank_subject.bcc = {{"bcc@example.org", "B"}};
    // A no-break space and an em space surround the word, so trimming that knew just ASCII blanks
    // would leave them in place.
    se::ComposeSeed trimmed_subject;
    trimmed_subject.subject = "\u00a0 Plans \u2003";

    const std::vector<Case> cases = {
        {"a chosen index past the list", past_the_list, false, "acc-work", "id-work", std::nullopt,
         true, false, false, ""},
        {"no identities", no_identities, false, "", std::nullopt, std::nullopt, false, false, false,
         ""},
        {"Cc recipients only", cc_only, true, "acc-home", std::nullopt, std::nullopt, true, true,
         false, ""},
        {"a subject of spaces", blank_subject, true, "acc-bo", "id-bo", "id-bo", false, false, true,
         ""},
        {"a subject in Unicode spaces, no identity list", trimmed_subject, false, "", std::nullopt,
         std::nullopt, false, false, false, "Plans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed is passed as a copy, since the row's own seed is compared with the record
        // further down.
        open(c.seed);
        EXPECT_EQ(s().selected_identity().has_value(), c.selected);
        EXPECT_EQ(s().default_account.view(), c.default_account);
        EXPECT_EQ(s().sender_account().view(), c.default_account);

        const se::DraftRecord& initial = s().initial_record();
        EXPECT_EQ(initial.account.view(), c.default_account);
        EXPECT_EQ(initial.identity ? std::optional<std::string>(initial.identity->str())
                                   : std::nullopt,
                  c.initial_identity);
        // A fresh session starts with its saved record equal to the initial one.
        EXPECT_EQ(s().saved_record(), initial);

        const se::DraftRecord record = s().snapshot();
        EXPECT_EQ(record.account.view(), c.default_account);
        EXPECT_EQ(record.identity ? std::optional<std::string>(record.identity->str())
                                  : std::nullopt,
                  c.snapshot_identity);
        // The record keeps the subject as given, while subject_text() trims it: "   \t " stays as
        // it is in the record and reads as "" there.
        EXPECT_EQ(record.subject, c.seed.subject);
        EXPECT_EQ(s().subject_text(), c.subject_text);
        EXPECT_EQ(record.cc, c.seed.cc);
        EXPECT_EQ(record.bcc, c.seed.bcc);

        EXPECT_EQ(s().from_row_shown(), c.from_row);
        EXPECT_EQ(s().show_cc, c.cc_row);
        EXPECT_EQ(s().show_bcc, c.bcc_row);
        // As drawn: the From row, the Cc and Bcc fields, and the buttons for the hidden rows.
        auto* view = new se::ComposeView(*session, se::Place::Inline);
        root->set_content(view);
        kit::testing::run_pending();
        EXPECT_EQ(kit::testing::find(root, ui_kit::ElementId("compose-from")) != nullptr,
                  c.from_row);
        EXPECT_EQ(view->controls().cc != nullptr, c.cc_row);
        EXPECT_EQ(view->controls().bcc != nullptr, c.bcc_row);
        EXPECT_EQ(kit::testing::find(root, ui_kit::ElementId("show-cc")) != nullptr, !c.cc_row);
        EXPECT_EQ(kit::testing::find(root, ui_kit::ElementId("show-bcc")) != nullptr, !c.bcc_row);
        // Nothing was touched: the record is the one the session started from, except for the
        // identity a selection-less From field leaves out.
        EXPECT_EQ(record == initial, c.initial_identity == c.snapshot_identity);
    }
}

// Text still in the input is kept apart from the recipients, so the snapshot ignores it until a
// commit turns it into one.
TEST_F(ComposeSession, TextTypedInToCountsOnlyOnceCommitted) {
    se::ComposeSeed seed;
    seed.to = {{"first@example.org", std::nullopt}};
    open(seed);
    // The view is built on the session's own To field, so the keys typed here reach the state that
    // the snapshot reads.
    auto* view = new rf::RecipientField(s().to_field);
    root->set_content(view);
    kit::testing::run_pending();
    view->input()->setFocus();
    QTest::keyClicks(view->input(), "typed@example.org");
    kit::testing::run_pending();

    const std::vector<rf::Recipient> only_first = {{"first@example.org", std::nullopt}};
    EXPECT_EQ(s().snapshot().to, only_first);
    // Uncommitted text leaves the snapshot equal to the initial record, so by this comparison
    // alone the draft looks untouched.
    EXPECT_EQ(s().snapshot(), s().initial_record());

    // The commit appends after the recipients already there, so the seeded address stays first.
    run([](se::ComposeSession& x, Ctx& ctx) { x.commit_recipient_inputs(ctx); });
    const std::vector<rf::Recipient> both = {{"first@example.org", std::nullopt},
                                             {"typed@example.org", std::nullopt}};
    EXPECT_EQ(s().snapshot().to, both);
    EXPECT_NE(s().snapshot(), s().initial_record());
}

// Works on plain values and needs no window or session. Every pair is compared in both directions
// and once more inside two draft records, so same_source() and record equality have to agree.
TEST(ComposeDraftRecord, AttachmentSourcesCompareAsTheyAreRead) {
    // Each call allocates its own vector, so two sources with equal text share no pointer and can
    // be equal only by their content.
    const auto bytes = [](std::string text) {
        return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    };
    struct Case {
        const char* name;
        se::AttachmentSource a;
        se::AttachmentSource b;
        bool equal;
    };
    // Paths are compared component by component: repeated separators, "." and a trailing slash
    // drop out, but ".." is kept, so "a/../c" differs from "c". Memory sources need both equal
    // bytes and an equal reference, and a file differs from memory even when both are named "x".
    const std::vector<Case> cases = {
        {"repeated separator and dot", se::FileSource{"a//b/./c"}, se::FileSource{"a/b/c/"}, true},
        {"absolute, trailing separators", se::FileSource{"/tmp//x/"}, se::FileSource{"/tmp/x"},
         true},
        {"another name", se::FileSource{"a/b/c"}, se::FileSource{"a/b/d"}, false},
        {"dot-dot is a component", se::FileSource{"a/../c"}, se::FileSource{"c"}, false},
        {"relative and absolute", se::FileSource{"/a/b"}, se::FileSource{"a/b"}, false},
        {"a file never equals memory", se::FileSource{"x"}, se::MemorySource{bytes("x"), "x"},
         false},
        {"memory never equals a file", se::MemorySource{bytes(""), ""}, se::FileSource{""}, false},
        {"memory with equal bytes", se::MemorySource{bytes("hello"), "cid:1"},
         se::MemorySource{bytes("hello"), "cid:1"}, true},
        {"memory with other bytes", se::MemorySource{bytes("hello"), "cid:1"},
         se::MemorySource{bytes("hellO"), "cid:1"}, false},
        {"memory with another reference", se::MemorySource{bytes("hello"), "cid:1"},
         se::MemorySource{bytes("hello"), "cid:2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(se::same_source(c.a, c.b), c.equal);
        EXPECT_EQ(se::same_source(c.b, c.a), c.equal);
        // Both records are otherwise at their defaults, with the same name, type and size on the
        // attachment, so the source alone decides the result.
        se::DraftRecord one;
        se::DraftRecord two;
        one.attachments = {{"n.txt", "text/plain", c.a, 5}};
        two.attachments = {{"n.txt", "text/plain", c.b, 5}};
        EXPECT_EQ(one == two, c.equal);
        // Name, type and size count as well.
        two.attachments[0].size = 6;
        EXPECT_NE(one, two);
    }
}

// The rows share one session and cover the three fields by different routes, so the problem is set
// again before each change.
TEST_F(ComposeSession, AnyRecipientChangeClearsTheShownProblem) {
    se::ComposeSeed seed;
    seed.to = {{"a@example.org", std::nullopt}};
    seed.cc = {{"c@example.org", std::nullopt}};
    open(seed);
    struct Case {
        const char* name;
        std::function<void(se::ComposeSession&, Ctx&)> change;
    };
    const std::vector<Case> cases = {
        {"added to To",
         [](se::ComposeSession& x, Ctx& ctx) {
             x.add_to_recipients({{"new@example.org", std::nullopt}}, ctx);
         }},
        {"removed from Cc",
         [](se::ComposeSession& x, Ctx&) {
             // Goes straight to the field's state and not through a session method, so the problem
             // disappears only if the session reacts to the field itself. Index 0 is the seeded Cc
             // address.
             x.cc_field.update([](rf::RecipientFieldState& f, rf::RecipientFieldState::Ctx& c) {
                 f.remove_recipient(0, c);
             });
         }},
        {"typed into Bcc and committed",
         [](se::ComposeSession& x, Ctx& ctx) {
             // Setting the input's text adds no recipient yet; the commit after it creates the Bcc
             // recipient and with it the change that counts.
             x.bcc_field.read().input.update(
                 [](kit::TextInputState& i, ui_kit::UpdateContext<kit::TextInputState>& c) {
                     i.set_text("later@example.org", c);
                 });
             x.commit_recipient_inputs(ctx);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([](se::ComposeSession& x, Ctx& ctx) {
            x.set_recipient_problem(ostrel_core::store::send_problem::NoRecipient{}, ctx);
        });
        // Without this check a problem that was never set would pass as one that had been cleared.
        ASSERT_TRUE(s().recipient_problem.has_value());
        run(c.change);
        EXPECT_FALSE(s().recipient_problem.has_value());
    }
    // Adding an address that is there already changes nothing, so the problem stays.
    run([](se::ComposeSession& x, Ctx& ctx) {
        x.set_recipient_problem(ostrel_core::store::send_problem::NoRecipient{}, ctx);
        x.add_to_recipients({{"A@example.org", std::nullopt}}, ctx);
    });
    EXPECT_TRUE(s().recipient_problem.has_value());
}

// Follows an offer through being declined, being accepted and being absent, then removes the
// attachments it produced.
TEST_F(ComposeSession, AnOfferAttachesWhatTheLoaderTakesOnlyWhenAccepted) {
    open({});
    const fs::path one = write_file("one.pdf", 4);
    const fs::path two = write_file("two.pdf", 5);
    // Records the argument of each loader call, which shows both that declining never runs the
    // loader and that accepting runs it once.
    std::vector<std::vector<fs::path>> asked;
    // Built anew for each use, because answering an offer takes it off the session.
    const auto offer = [&] {
        se::ExternalOffer o;
        o.files = {one, two, "/no/a", "/no/b", "/no/c"};
        // The answer is fixed: of five paths, two are taken and three are reported as skipped. The
        // notice has to show that 3, so the count must come from the loader's result.
        o.loader = std::make_shared<const se::ExternalOffer::Loader>(
            [&, one, two](const std::vector<fs::path>& files) {
                asked.push_back(files);
                return std::pair{std::vector<fs::path>{one, two}, std::size_t(3)};
            });
        return o;
    };

    run([&](se::ComposeSession& x, Ctx& ctx) { x.set_offer(offer(), ctx); });
    // Declining drops the offer without a trace: no loader call, no attachment and no notice.
    run([](se::ComposeSession& x, Ctx& ctx) { x.accept_external_request(false, ctx); });
    EXPECT_FALSE(s().offer.has_value());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(s().attachments.empty());
    EXPECT_TRUE(notices().empty());

    run([&](se::ComposeSession& x, Ctx& ctx) { x.set_offer(offer(), ctx); });
    run([](se::ComposeSession& x, Ctx& ctx) { x.accept_external_request(true, ctx); });
    EXPECT_FALSE(s().offer.has_value());
    ASSERT_EQ(asked.size(), 1u);
    // The loader gets all five paths unfiltered; sorting out the unusable ones is left to it.
    EXPECT_EQ(asked[0].size(), 5u);
    ASSERT_EQ(s().attachments.size(), 2u);
    EXPECT_EQ(s().attachments[0].name, "one.pdf");
    EXPECT_EQ(s().attachments[1].name, "two.pdf");
    EXPECT_EQ(notices(), std::vector<std::string>{ostrel_i18n::tr_args(
                             "mail-compose-external-skipped", {{"count", std::int64_t(3)}})});
    // Without a pending offer accepting does nothing.
    run([](se::ComposeSession& x, Ctx& ctx) { x.accept_external_request(true, ctx); });
    EXPECT_EQ(asked.size(), 1u);

    // Removing: past the end nothing, else that one with the order of the rest kept.
    run([](se::ComposeSession& x, Ctx& ctx) { x.remove_attachment(2, ctx); });
    EXPECT_EQ(s().attachments.size(), 2u);
    run([](se::ComposeSession& x, Ctx& ctx) { x.remove_attachment(0, ctx); });
    ASSERT_EQ(s().attachments.size(), 1u);
    EXPECT_EQ(s().attachments[0].name, "two.pdf");
    // The second call meets an empty list and has to leave it alone.
    run([](se::ComposeSession& x, Ctx& ctx) {
        x.remove_attachment(0, ctx);
        x.remove_attachment(0, ctx);
    });
    EXPECT_TRUE(s().attachments.empty());
}

// --- The body editor's events.

class ComposeSessionBody : public ComposeSession {
protected:
    // The session with `blocks` as its body, its editor shown in the window and focused.
    void open_body(std::vector<doc::Block> blocks, se::IdentityChoices identities = two_senders()) {
        se::ComposeSeed seed;
        seed.identities = std::move(identities);
        seed.body = doc::Document::from_blocks(std::move(blocks));
        open(seed);
        // A table of cases calls open_body() once per row, so events of the previous row must not
        // remain.
        emitted.clear();
        // The recorder notes addresses and takes the place of the session's opener. The local
        // pointer ends with this function, and the session's copy keeps the object alive for
        // `opener`.
        auto recorder = std::make_shared<se::RecordingLinkOpener>();
        opener = recorder.get();
        run([&](se::ComposeSession& x, Ctx&) { x.link_opener = recorder; });
        editor_view = new ed::RichTextEditorView(s().editor);
        root->set_content(editor_view);
        window.window()->show();
        // Qt gives keyboard focus to widgets of the active window, so the window is activated
        // before the editor asks for focus. Key presses in the tests depend on it.
        QApplication::setActiveWindow(window.window());
        editor_view->setFocus();
        kit::testing::run_pending();
        // Draws the editor once, since point_at() dereferences its layout to find caret positions.
        kit::testing::grab(editor_view);
        // Subscribed last, so `emitted` holds what the test's own actions cause and nothing from
        // the setup. The assignment also replaces the subscription to the previous session.
        events = ui_kit::subscribe<se::ComposeEvent>(
            *session, [this](const se::ComposeEvent& e) { emitted.push_back(e); });
    }
    // Half a pixel right of the caret and halfway down its height, so a click lands on the
    // character after the position and not on the border between two.
    QPointF point_at(rte_model::state::Position p) const {
        const auto caret = rich_text::layout::caret_rect(*s().editor.read().layout, p);
        return {caret.x + 0.5, caret.y + caret.height / 2};
    }
    void ctrl_click(QPointF at) {
        QTest::mouseClick(editor_view, Qt::LeftButton, Qt::ControlModifier, at.toPoint());
        kit::testing::run_pending();
    }

    ed::RichTextEditorView* editor_view = nullptr;
    // Not owned: it points into the object the session holds, and open_body() sets it again for
    // each new session.
    se::RecordingLinkOpener* opener = nullptr;
    ui_kit::Subscription events;
    std::vector<se::ComposeEvent> emitted;
};

TEST_F(ComposeSessionBody, EveryEditingCommandRedrawsTheSession) {
    open_body({doc::Block::plain("Hello")});
    int redraws = 0;
    // Counts the session's notifications, not the editor's, so a step passes only if its change
    // travels from the editor up to the session.
    const ui_kit::Subscription watch = ui_kit::observe(*session, [&] { ++redraws; });
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"typing", [&] { QTest::keyClicks(editor_view, "x"); }},
        {"a caret move", [&] { kit::testing::press(editor_view, "home"); }},
        {"bold", [&] { kit::testing::press(editor_view, "ctrl-b"); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Taken afresh for each step, so an earlier step cannot cover for one that notifies
        // nobody. The check asks for more than before, not for an exact number, since one command
        // may notify several times.
        const int before = redraws;
        step.act();
        kit::testing::run_pending();
        EXPECT_GT(redraws, before);
    }
}

// Builds one paragraph of two runs, plain text followed by linked text. Offsets count across both,
// so the link begins at the length of `before`.
doc::Block linked(std::string before, std::string text, std::string address) {
    doc::RunStyle link;
    link.link = std::move(address);
    doc::Block block;
    block.runs = {doc::Run{std::move(before), {}, std::nullopt},
                  doc::Run{std::move(text), link, std::nullopt}};
    return block;
}

TEST_F(ComposeSessionBody, ACtrlClickOnALinkOpensWebLinksOnceAndWritesToMailLinks) {
    struct Case {
        const char* name;
        std::string address;
        std::vector<std::string> opened;
        std::optional<std::string> write_to;
    };
    // The scheme is matched without regard to case, but the address is passed on as written. A
    // mailto link gives just its address and drops the "?subject=Hi" part. Other schemes, and
    // https without a host, neither open anything nor emit an event.
    const std::vector<Case> cases = {
        {"https", "https://example.org/a?b=1", {"https://example.org/a?b=1"}, std::nullopt},
        {"http in capitals", "HTTP://example.org/", {"HTTP://example.org/"}, std::nullopt},
        {"mailto", "mailto:bo@example.org?subject=Hi", {}, "bo@example.org"},
        {"a file link", "file:///etc/passwd", {}, std::nullopt},
        {"javascript", "javascript:alert(1)", {}, std::nullopt},
        {"https without a host", "https:///path", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_body({linked("see ", "this link", c.address)});
        // "see " takes offsets 0 to 3 and the link starts at 4, so offset 8 lies inside "this
        // link".
        ctrl_click(point_at({0, 8}));
        // The whole list is compared, so an address opened twice by one click would fail.
        EXPECT_EQ(opener->opened, c.opened);
        std::vector<se::ComposeEvent> expected;
        if (c.write_to)
            expected.push_back(se::event::WriteTo{*c.write_to});
        EXPECT_EQ(emitted, expected);
    }
}

TEST_F(ComposeSessionBody, AnImageOverTheSendersFileLimitIsRefusedWithBothSizes) {
    open_body({doc::Block::plain("Hello")});
    run([](se::ComposeSession& x, Ctx& ctx) {
        // A fixed formatter gives plain byte counts, so the expected notice can be written out
        // exactly.
        x.size_formatter = std::make_shared<const se::SizeFormatter>(
            [](std::uint64_t bytes) { return std::to_string(bytes) + " B"; });
        x.set_attachment_rules_provider(
            std::make_shared<const se::AttachmentRulesProvider>(
                [](const se::AccountId& account) -> std::optional<se::AttachmentRules> {
                    // Rules exist for the first sender's account alone; no rules means no limit,
                    // which the end of the test relies on.
                    if (account.view() != "acc-work")
                        return std::nullopt;
                    return se::AttachmentRules{100, std::nullopt, {}};
                }),
            ctx);
    });
    // There are two levels here: `image_limit` is dereferenced to reach an optional number, and an
    // empty optional means that the current sender sets no limit.
    ASSERT_EQ(*s().image_limit, std::optional<std::uint64_t>(100));

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    // The 200 added bytes alone put the data over the limit of 100, however small the encoder
    // makes the picture. PNG data ends with its own end chunk, so bytes after it do not change the
    // image.
    png.append(QByteArray(200, '\0'));
    kit::testing::RecordingClipboard clipboard;
    auto item = std::make_unique<QMimeData>();
    item->setData("image/png", png);
    clipboard.fill(std::move(item));
    kit::testing::press(editor_view, "ctrl-v");
    kit::testing::run_pending();

    // A refused image leaves the document unchanged. The size in the notice below is that of the
    // pasted bytes, padding included.
    EXPECT_EQ(s().editor.read().state.document().text(), "Hello");
    EXPECT_EQ(notices(), std::vector<std::string>{ostrel_i18n::tr_args(
                             "mail-compose-image-refused",
                             {{"size", std::to_string(png.size()) + " B"}, {"limit", "100 B"}})});

    // The other sender has no rules: the limit goes with the sender.
    run([](se::ComposeSession& x, Ctx&) {
        x.from.update([](se::SenderSelect& f, se::SenderSelect::Ctx& c) { f.select(1, c); });
        // Follows the selection within the same update, so the refresh has to see the new sender
        // already, not the one before it.
        x.refresh_image_limit();
    });
    EXPECT_EQ(*s().image_limit, std::nullopt);
}

TEST_F(ComposeSessionBody, PastedFilesBecomeAttachmentsOnceTheUserAgrees) {
    open_body({doc::Block::plain("Hello")});
    const fs::path report = write_file("report.pdf", 12);
    const fs::path notes = write_file("notes.txt", 3);
    kit::testing::RecordingClipboard clipboard;
    // Puts the files on the clipboard, pastes them, checks that an offer is waiting and accepts
    // it. The declined paste further down is therefore written out by hand.
    const auto paste = [&](QList<QUrl> urls) {
        auto item = std::make_unique<QMimeData>();
        item->setUrls(urls);
        clipboard.fill(std::move(item));
        kit::testing::press(editor_view, "ctrl-v");
        kit::testing::run_pending();
        // What is pasted is offered first: nothing attached until it is accepted.
        EXPECT_TRUE(s().offer.has_value());
        run([](se::ComposeSession& x, Ctx& ctx) { x.accept_external_request(true, ctx); });
    };
    const QUrl report_url = QUrl::fromLocalFile(QString::fromStdString(report.string()));
    const QUrl notes_url = QUrl::fromLocalFile(QString::fromStdString(notes.string()));
    // Names a file that is never written. `dir` is already set because write_file() has created
    // the directory.
    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString((dir / "gone.txt").string()));

    // Ignored: nothing attached.
    auto item = std::make_unique<QMimeData>();
    item->setUrls({report_url});
    clipboard.fill(std::move(item));
    kit::testing::press(editor_view, "ctrl-v");
    kit::testing::run_pending();
    ASSERT_TRUE(s().offer.has_value());
    EXPECT_EQ(s().offer->files, std::vector<fs::path>{report});
    EXPECT_TRUE(s().attachments.empty());
    run([](se::ComposeSession& x, Ctx& ctx) { x.accept_external_request(false, ctx); });
    EXPECT_TRUE(s().attachments.empty());

    // Four files give two attachments: the missing one is counted in the notice, and the repeated
    // report is attached once without being counted as unreadable.
    paste({report_url, missing, notes_url, report_url});

    EXPECT_EQ(s().editor.read().state.document().text(), "Hello");
    ASSERT_EQ(s().attachments.size(), 2u);
    EXPECT_EQ(s().attachments[0],
              (se::ComposeAttachment{"report.pdf", "application/pdf", se::FileSource{report}, 12}));
    EXPECT_EQ(s().attachments[1],
              (se::ComposeAttachment{"notes.txt", "text/plain", se::FileSource{notes}, 3}));
    EXPECT_EQ(notices(), std::vector<std::string>{ostrel_i18n::tr_args(
                             "mail-compose-attach-unreadable", {{"count", std::int64_t(1)}})});

    // With rules the files are checked first: one fits, one is over the per-file limit.
    run([](se::ComposeSession& x, Ctx& ctx) {
        x.set_attachment_rules_provider(
            std::make_shared<const se::AttachmentRulesProvider>(
                [](const se::AccountId&) -> std::optional<se::AttachmentRules> {
                    // The limit includes its own value: the file of 10 bytes fits and the one of
                    // 11 is refused.
                    return se::AttachmentRules{10, std::nullopt, {}};
                }),
            ctx);
    });
    // The earlier notice has to go, or the wait for a new one below would end at once.
    root->notifications().clear();
    const fs::path small = write_file("small.txt", 10);
    const fs::path large = write_file("large.txt", 11);
    // notes.txt is attached already, so it adds nothing, and the total goes from two to three
    // through small.txt alone.
    paste({QUrl::fromLocalFile(QString::fromStdString(small.string())),
           QUrl::fromLocalFile(QString::fromStdString(large.string())), notes_url});
    // With rules set the result may come after the paste has returned, so the test polls and runs
    // pending work on each try. The notice gets its own wait because it need not arrive together
    // with the attachment.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return s().attachments.size() == 3u;
    }));
    EXPECT_EQ(s().attachments[2].name, "small.txt");
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return !notices().empty();
    }));
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_NE(notices()[0].find("large.txt"), std::string::npos) << notices()[0];
}

// --- The signature following the sender.

std::string signature_text(const se::ComposeSession& session) {
    // Paragraphs are joined with "|", so a signature left behind next to a new one would show up
    // in the comparison. A body without a signature gives an empty string.
    std::string text;
    for (const doc::Block& block :
         ostrel_mail_ui::signatures::signature_paragraphs(session.editor.read().state.document()))
        text += (text.empty() ? "" : "|") + block.text();
    return text;
}

// Each row starts with the work signature already in the body, switches senders step by step, and
// then either finds the text unchanged or undoes the exchanges one by one.
TEST_F(ComposeSessionBody, TheSignatureFollowsTheSenderUntilTheUserTouchesIt) {
    namespace ol = ostrel_mail_ui::list;
    // Two accounts with a signature each; the third choice is a second identity of the first.
    auto identities =
        std::make_shared<const std::vector<se::IdentityChoice>>(std::vector<se::IdentityChoice>{
            {"Ada", "ada@work.example", "acc-work", "id-work"},
            {"", "ada@home.example", "acc-home", std::nullopt},
            {"Ada L.", "lovelace@work.example", "acc-work", "id-work-2"},
            {"", "nobody@example.org", "acc-none", std::nullopt},
        });
    // The work signature has a separate reply text and the home one has none, so a reply from home
    // falls back to "Home sig". "acc-none" has no entry, and choosing it removes the signature.
    auto settings = std::make_shared<ol::SignatureMap>();
    (*settings)["acc-work"] = {{{"w", "Work", "<p>Work sig</p>", "<p>Work reply</p>"}}, "w", "w"};
    (*settings)["acc-home"] = {{{"h", "Home", "<p>Home sig</p>", std::nullopt}}, "h", "h"};
    const auto work_blocks = [&](bool reply) {
        return ostrel_mail_ui::signatures::signature_for_compose((*settings)["acc-work"].items[0],
                                                                 reply);
    };

    struct Step {
        std::size_t select;
        std::string signature; // the body's signature afterwards
    };
    struct Case {
        const char* name;
        se::SignatureMode mode;
        bool type_first; // the user types into the signature before switching
        std::vector<Step> steps;
    };
    // Choosing sender 3 empties the signature, and going back to 0 must still bring "Work sig" in.
    // Sender 2 shares the account of 0, so that switch changes nothing. Once the signature is
    // edited, or with the mode None, the text stays whatever sender is chosen.
    const std::vector<Case> cases = {
        {"a new message swaps back and forth",
         se::SignatureMode::NewMessage,
         false,
         {{1, "Home sig"}, {0, "Work sig"}, {1, "Home sig"}, {3, ""}, {0, "Work sig"}}},
        {"a reply takes the reply signatures",
         se::SignatureMode::Reply,
         false,
         {{1, "Home sig"}, {0, "Work reply"}}},
        {"another identity of the same account keeps it",
         se::SignatureMode::NewMessage,
         false,
         {{2, "Work sig"}, {1, "Home sig"}, {2, "Work sig"}}},
        {"typed into: no switch changes it",
         se::SignatureMode::NewMessage,
         true,
         {{1, "Work sig!"}, {0, "Work sig!"}, {1, "Work sig!"}}},
        {"no automatic signature",
         se::SignatureMode::None,
         false,
         {{1, "Work sig"}, {0, "Work sig"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool reply = c.mode == se::SignatureMode::Reply;
        // The body is built from the same paragraphs the settings produce, so the session can
        // recognise the signature it finds there as its own.
        const doc::Document body =
            ostrel_mail_ui::editor::document_from_plain_text(work_blocks(reply));
        open_body(body.blocks(), identities);
        run([&](se::ComposeSession& x, Ctx& ctx) { x.set_signatures(settings, c.mode, ctx); });
        const std::string first = signature_text(s());
        if (c.type_first) {
            // A click at the end of the signature and one typed character.
            const std::size_t last = s().editor.read().state.document().block_count() - 1;
            QTest::mouseClick(editor_view, Qt::LeftButton, Qt::NoModifier,
                              point_at({last, 8}).toPoint());
            QTest::keyClicks(editor_view, "!");
            kit::testing::run_pending();
            ASSERT_EQ(signature_text(s()), "Work sig!");
        }
        // The full text, not just the signature, for the rows in which no switch may change
        // anything.
        const std::string before = s().editor.read().state.document().text();
        // Collects the signatures in the order they appeared, starting with the first.
        std::vector<std::string> shown = {signature_text(s())};
        for (const Step& step : c.steps) {
            run([&](se::ComposeSession& x, Ctx&) {
                // Selects in the From state itself and calls nothing on the session about
                // signatures, so the exchange has to come from the session following its sender.
                x.from.update([&](se::SenderSelect& f, se::SenderSelect::Ctx& fc) {
                    f.select(step.select, fc);
                });
            });
            EXPECT_EQ(signature_text(s()), step.signature) << "after choosing " << step.select;
            // The text above the signature stays as it was.
            EXPECT_EQ(s().editor.read().state.document().block(0).text(), "");
            // A step that leaves the signature as it was makes no undo step and is not recorded.
            // The steps 2, 1, 2 thus give "Work sig", "Home sig", "Work sig": two exchanges and
            // two undos, not three.
            if (shown.back() != step.signature)
                shown.push_back(step.signature);
        }
        // Nothing was exchanged in these rows, so there is nothing to walk back through.
        if (c.type_first || c.mode == se::SignatureMode::None) {
            EXPECT_EQ(s().editor.read().state.document().text(), before);
            continue;
        }
        // Every exchange is one undo step: undoing walks back through them to the first.
        EXPECT_EQ(shown.front(), first);
        // Stops at 1 because each undo is checked against the entry before it. The first row
        // records six signatures and so takes five undos, passing through the empty one.
        for (std::size_t i = shown.size() - 1; i > 0; --i) {
            kit::testing::press(editor_view, "ctrl-z");
            kit::testing::run_pending();
            EXPECT_EQ(signature_text(s()), shown[i - 1]) << "undo " << shown.size() - i;
        }
    }
}

// Does the same exchange through the real view: the keyboard changes the sender and the shortcut
// undoes it, which also covers the link between the drawn field and the session.
TEST_F(ComposeSession, ChoosingAnotherSenderInTheDrawnFromFieldSwapsTheSignature) {
    auto settings = std::make_shared<ostrel_mail_ui::list::SignatureMap>();
    (*settings)["acc-work"] = {{{"w", "Work", "<p>Work sig</p>"}}, "w", std::nullopt};
    (*settings)["acc-home"] = {{{"h", "Home", "<p>Home sig</p>"}}, "h", std::nullopt};
    se::ComposeSeed seed;
    seed.identities = two_senders();
    // The body has to begin with the signature of the sender selected at the start, so that there
    // is something to exchange.
    seed.body = ostrel_mail_ui::editor::document_from_plain_text(
        ostrel_mail_ui::signatures::signature_for_compose((*settings)["acc-work"].items[0], false));
    open(seed);
    run([&](se::ComposeSession& x, Ctx& ctx) {
        x.set_signatures(settings, se::SignatureMode::NewMessage, ctx);
    });
    auto* view = new se::ComposeView(*session, se::Place::Window);
    root->set_content(view);
    window.window()->show();
    QApplication::setActiveWindow(window.window());
    kit::testing::run_pending();
    auto* from = view->controls().from.data();
    ASSERT_NE(from, nullptr);
    from->setFocus();
    // One step down goes from the first sender to the second, "acc-home".
    QTest::keyClick(from, Qt::Key_Down);
    kit::testing::run_pending();
    ASSERT_TRUE(s().selected_identity().has_value());
    EXPECT_EQ(s().sender_account().view(), "acc-home");
    EXPECT_EQ(signature_text(s()), "Home sig");

    // The From field still has the focus, and the undo shortcut is meant for the editor.
    view->editor_view()->setFocus();
    kit::testing::press(view->editor_view(), "ctrl-z");
    kit::testing::run_pending();
    EXPECT_EQ(signature_text(s()), "Work sig");
}

} // namespace
