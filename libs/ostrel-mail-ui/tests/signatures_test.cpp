// Signatures in compose bodies: stored HTML as signature paragraphs for new messages and
// replies, the block of a body and which signature it is, the signature that follows a change
// of the sending account, the HTML stored for the options, the template, and the replacement in
// a real editor.

#include <compose_fixture.hpp>
#include <gtest/gtest.h>
#include <ostrel_mail_ui/signatures.hpp>
#include <rte_html/import.hpp>
#include <string>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace sig = ostrel_mail_ui::signatures;
namespace list = ostrel_mail_ui::list;
using Blocks = std::vector<doc::Block>;

// Block::plain is given text alone, so the kind is set afterwards. With the default, a plain call
// makes an ordinary body paragraph.
doc::Block block(std::string_view text, doc::BlockKind kind = doc::Normal{}) {
    doc::Block b = doc::Block::plain(text);
    b.kind = kind;
    return b;
}

doc::Block signed_block(std::string_view text) {
    return block(text, doc::Signature{});
}

// Drops kinds and runs: two lists with the same words give equal results here even if one consists
// of signature paragraphs. Tests that care about the kind compare whole blocks or check b.kind as
// well.
std::vector<std::string> texts_of(const Blocks& blocks) {
    std::vector<std::string> out;
    for (const doc::Block& b : blocks)
        out.push_back(b.text());
    return out;
}

// The id fills the first two fields. Leaving reply_html out gives nullopt, which is not the same
// as a blank string: without a value a reply falls back to html, while a blank one is taken as it
// is and gives no paragraphs.
list::Signature entry(std::string id, std::string html,
                      std::optional<std::string> reply_html = std::nullopt) {
    list::Signature s{id, id, std::move(html)};
    s.reply_html = std::move(reply_html);
    return s;
}

} // namespace

TEST(Signatures, StoredHtmlBecomesSignatureParagraphsForTheKind) {
    // Blank input must equal a default-constructed document, the same value signature_html turns
    // back into an empty string further down.
    EXPECT_EQ(sig::signature_document(" \n\t "), doc::Document());
    EXPECT_EQ(texts_of(sig::signature_document("<p>Anna</p><p>Büro</p>").blocks()),
              (std::vector<std::string>{"Anna", "Büro"}));

    struct Case {
        const char* what;
        list::Signature entry;
        bool for_reply;
        std::vector<std::string> texts;
    };
    // reply_html counts only when for_reply is true and it holds a value. For the entry with Gruß
    // and Kurz, a reply gives Kurz and a new message Gruß; with two spaces as the reply html the
    // reply gets nothing, rather than falling back to Gruß.
    const Case cases[] = {
        {"html for a new message", entry("a", "<p>Gruß</p><p>Anna</p>"), false, {"Gruß", "Anna"}},
        {"html for a reply without its own", entry("a", "<p>Gruß</p>"), true, {"Gruß"}},
        {"the reply's own", entry("a", "<p>Gruß</p>", "<p>Kurz</p>"), true, {"Kurz"}},
        {"the reply's own not for a new message",
         entry("a", "<p>Gruß</p>", "<p>Kurz</p>"),
         false,
         {"Gruß"}},
        {"a blank reply html is taken", entry("a", "<p>Gruß</p>", "  "), true, {}},
        {"a blank html", entry("a", " "), false, {}},
    };
    for (const Case& c : cases) {
        const Blocks blocks = sig::signature_for_compose(c.entry, c.for_reply);
        EXPECT_EQ(texts_of(blocks), c.texts) << c.what;
        // The html has ordinary paragraphs, so signature_for_compose has to mark them as
        // Signature, the kind by which signature_paragraphs finds the block in a body. In the two
        // blank cases this loop runs zero times, and the comparison of texts above is what pins
        // the empty result.
        for (const doc::Block& b : blocks)
            EXPECT_EQ(b.kind, doc::BlockKind(doc::Signature{})) << c.what;
    }
}

TEST(Signatures, TheBodysBlockAndWhichSignatureItIs) {
    // Two groups of signature paragraphs: Gruß and Anna below the text, and später behind the
    // quote header. The body's own block is the first group alone; what follows the header belongs
    // to the quoted part and must not be reported as the writer's signature.
    const doc::Document body =
        doc::Document::from_blocks({block("Hallo"), signed_block("Gruß"), signed_block("Anna"),
                                    block("Von:", doc::QuoteHeader{}), signed_block("später")});
    EXPECT_EQ(sig::signature_paragraphs(body),
              (Blocks{signed_block("Gruß"), signed_block("Anna")}));
    EXPECT_TRUE(sig::signature_paragraphs(doc::Document::from_blocks({block("Hallo")})).empty());

    // The order matters. eins and drei have the same html, so a match on it has to answer eins,
    // the first of them. leer stands in front, so a lookup that took a missing block for a blank
    // signature would answer leer.
    const std::vector<list::Signature> entries = {
        entry("leer", ""), entry("eins", "<p>Gruß</p><p>Anna</p>"),
        entry("zwei", "<p>Gruß</p>", "<p>Anna</p>"), entry("drei", "<p>Gruß</p><p>Anna</p>")};
    const Blocks both = {signed_block("Gruß"), signed_block("Anna")};
    EXPECT_EQ(sig::signature_id_of_blocks(entries, false, both), "eins");
    // For a reply, an entry is compared by what it would put into a reply: zwei's own reply html
    // is Anna. The next check asks the same for a new message and gets nothing, since no entry's
    // html is Anna alone.
    EXPECT_EQ(sig::signature_id_of_blocks(entries, true, {signed_block("Anna")}), "zwei");
    EXPECT_EQ(sig::signature_id_of_blocks(entries, false, {signed_block("Anna")}), std::nullopt);
    // Only as many paragraphs as the signature has.
    EXPECT_EQ(sig::signature_id_of_blocks(entries, false, {signed_block("Gruß")}), "zwei");
    // The first two paragraphs equal eins, but the extra x rules it out: a matching beginning is
    // not enough.
    EXPECT_EQ(sig::signature_id_of_blocks(
                  entries, false, {signed_block("Gruß"), signed_block("Anna"), signed_block("x")}),
              std::nullopt);
    // No block is no signature, not the blank one.
    EXPECT_EQ(sig::signature_id_of_blocks(entries, false, {}), std::nullopt);
    EXPECT_EQ(sig::signature_id_of_blocks({}, false, both), std::nullopt);
}

// pick_signature gets the settings of the account switched to, the signature paragraphs now in the
// body (current) and those to be expected if nobody touched them (reference). It may change the
// body only when the two are equal, so text the user edited or removed survives a change of
// account.
TEST(Signatures, AnUntouchedSignatureFollowsTheAccount) {
    list::SignatureSettings anna;
    // buero has a reply text of its own, A., but default_reply names privat. The reply case
    // therefore has to give Anna: the default for replies picks the entry first, and only then is
    // that entry's text for a reply taken.
    anna.items = {entry("buero", "<p>Anna Büro</p>", "<p>A.</p>"), entry("privat", "<p>Anna</p>")};
    anna.default_new = "buero";
    anna.default_reply = "privat";
    const Blocks buero = {signed_block("Anna Büro")};
    const Blocks privat = {signed_block("Anna")};
    const Blocks other = {signed_block("Ben")};

    list::SignatureSettings fixed = anna;
    // pflicht stands last and neither default names it, so it can come out only by its
    // first_choice mark.
    fixed.items.push_back(entry("pflicht", "<p>Pflicht</p>"));
    fixed.items.back().first_choice = true;
    list::SignatureSettings presets = anna;
    // vorlage gets the first place and preset kind 1, zentral the last place and kind 0, while
    // default_new still names buero. Zentral is the answer only if kind 1 is skipped and the other
    // preset goes before the default.
    presets.items.insert(presets.items.begin(), entry("vorlage", "<p>Vorlage</p>"));
    presets.items.front().preset = list::SignaturePreset{"v", "x", 1};
    presets.items.push_back(entry("zentral", "<p>Zentral</p>"));
    presets.items.back().preset = list::SignaturePreset{"z", "y", 0};
    list::SignatureSettings unknown_default = anna;
    unknown_default.default_new = "weg";
    list::SignatureSettings none;

    struct Case {
        const char* what;
        const list::SignatureSettings* settings;
        bool for_reply;
        Blocks current;
        Blocks reference;
        // nullopt means leave the body alone; an empty list means take the block out. A caller
        // that mixes them up either keeps the old account's signature or deletes edited text.
        std::optional<Blocks> answer;
    };
    // Ben against Ben is untouched and gives Anna Büro. Ben! against Ben is edited, and nothing
    // against Ben is removed: both are kept. Nothing against nothing is untouched too, so the new
    // signature comes in. If the result equals what is there already, the answer is nullopt and
    // the body is not changed for nothing.
    const Case cases[] = {
        {"untouched: the new account's", &anna, false, other, other, buero},
        {"for a reply its default for replies", &anna, true, other, other, privat},
        {"edited: kept", &anna, false, {signed_block("Ben!")}, other, std::nullopt},
        {"removed: kept", &anna, false, {}, other, std::nullopt},
        {"no signature before, none removed: the new one comes", &anna, false, {}, {}, buero},
        {"already the new one", &anna, false, buero, buero, std::nullopt},
        {"an account without signatures removes it", &none, false, other, other, Blocks{}},
        {"nothing to remove, nothing to put", &none, false, {}, {}, std::nullopt},
        {"a default that names nothing removes it", &unknown_default, false, other, other,
         Blocks{}},
        {"the first choice wins over the default", &fixed, true, other, other,
         Blocks{signed_block("Pflicht")}},
        {"a preset of kind 1 is passed over", &presets, false, other, other,
         Blocks{signed_block("Zentral")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sig::pick_signature(*c.settings, c.for_reply, c.current, c.reference), c.answer)
            << c.what;
}

TEST(Signatures, StoredHtmlIsEmptyForEmptyParagraphsAndKeepsItsPictures) {
    EXPECT_EQ(sig::signature_html(sig::signature_document("   ")), "");
    // Paragraphs without text count as no signature, so markup that would show nothing is not
    // stored.
    EXPECT_EQ(sig::signature_html(doc::Document::from_blocks({block(""), block("")})), "");

    // A 1 × 1 PNG.
    const std::vector<std::uint8_t> png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
        0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The text keeps its trailing space and the picture follows in a run of its own, so the
    // paragraph has two runs. The same count is expected after the way through HTML and back.
    doc::Block with_picture = block("Anna ");
    with_picture.append_runs(
        {doc::Run::image_run({"image/png", "Logo", doc::make_image_bytes(png), 16, 16})});
    const doc::Document document = doc::Document::from_blocks({block("Gruß"), with_picture});
    const std::string html = sig::signature_html(document);
    // The picture has to be inside the HTML as a data URI: signature_document gets nothing but
    // this string, so the bytes could not come back from anywhere else.
    EXPECT_NE(html.find("data:image/png"), std::string::npos) << html;
    const doc::Document back = sig::signature_document(html);
    // These are assertions because the lines after them index into the blocks and runs and follow
    // the image pointer.
    ASSERT_EQ(back.block_count(), 2u);
    EXPECT_EQ(back.block(0).text(), "Gruß");
    ASSERT_EQ(back.block(1).runs.size(), 2u);
    ASSERT_TRUE(back.block(1).runs[1].image);
    // Byte for byte the same file, neither scaled nor encoded anew.
    EXPECT_EQ(*back.block(1).runs[1].image->data, png);
}

TEST(Signatures, TheTemplateHasTheGreetingInEitherLanguage) {
    struct Case {
        const char* language;
        const char* text;
        const char* name;
        std::vector<std::string> paragraphs;
    };
    // The argument becomes the paragraph below the greeting. With an empty one that paragraph
    // stays, as the empty second text in the last row.
    const Case cases[] = {
        {"en", "Anna Berg", "Default", {"Best regards", "Anna Berg"}},
        {"de", "Anna Berg", "Standard", {"Viele Grüße", "Anna Berg"}},
        {"en", "", "Default", {"Best regards", ""}},
    };
    for (const Case& c : cases) {
        compose_fixture::use_language(c.language);
        const auto made = ostrel_mail_ui::session::default_signature(c.text);
        EXPECT_EQ(made.name, c.name);
        ASSERT_FALSE(made.html.empty()) << c.language << " " << c.text;
        EXPECT_EQ(texts_of(sig::signature_document(made.html).blocks()), c.paragraphs) << made.html;
    }
    // The language outlasts the test, so it ends on English whatever the last row of the table
    // sets.
    compose_fixture::use_language("en");
}

TEST(Signatures, ReplacedInTheEditorAsOneUndoStepAboveTheQuote) {
    auto& app = ui_kit::App::current();
    // The place matters: the signature goes behind the empty paragraph and before the quote
    // header, not at the end of the document.
    auto editor = rich_text::editor::RichTextEditor::create(
        app, {block("Hallo"), block(""), block("Von: Ben", doc::QuoteHeader{}),
              block("Frage", doc::Quote{1})});
    std::vector<std::string> events;
    auto subscription = ui_kit::subscribe<rich_text::editor::RichTextEvent>(
        editor, [&](const rich_text::editor::RichTextEvent& e) {
            events.push_back(std::holds_alternative<rich_text::editor::Changed>(e) ? "Changed"
                                                                                   : "other");
        });

    // The blocks are passed in with the Normal kind. replace_signature_block marks them itself,
    // which the comparison with signed blocks below shows.
    sig::replace_signature_block(editor, {block("Gruß"), block("Anna")});
    // This reference serves the checks up to the next replacement; after that the state is read
    // from the editor again.
    const auto& state = editor.read().state;
    EXPECT_EQ(texts_of(state.document().blocks()),
              (std::vector<std::string>{"Hallo", "", "Gruß", "Anna", "Von: Ben", "Frage"}));
    EXPECT_EQ(sig::signature_paragraphs(state.document()),
              (Blocks{signed_block("Gruß"), signed_block("Anna")}));
    // Two paragraphs go in, yet the user must be able to take them back with one undo, and
    // listeners hear of one change, not one per paragraph.
    EXPECT_EQ(state.undo_depth(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"Changed"}));

    // An empty list removes the block without putting anything in its place.
    sig::replace_signature_block(editor, {});
    EXPECT_TRUE(sig::signature_paragraphs(editor.read().state.document()).empty());
    // One undo brings both paragraphs back with their kind. The removal is thus a step of its own,
    // and undoing it does not also take back the insertion before it.
    editor.update([](rich_text::editor::RichTextEditor& e,
                     rich_text::editor::RichTextEditor::Ctx& cx) { e.undo(cx); });
    EXPECT_EQ(sig::signature_paragraphs(editor.read().state.document()),
              (Blocks{signed_block("Gruß"), signed_block("Anna")}));
}
