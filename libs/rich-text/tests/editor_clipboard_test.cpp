// Copy and paste of the editor over a recording clipboard: its own HTML round trip, foreign
// HTML, the order of files, HTML, image and text, the paste probe, and inserted images with their
// size, limit and format, down to the decoded pixels drawn.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_clipboard.hpp>
#include <rich_text/editor_images.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
using ed::RichTextEditor;
using Ctx = RichTextEditor::Ctx;

// A GUI application for the clipboard and image codecs; the UI runtime is headless and made
// afresh for every test.
class GuiEnvironment final : public testing::Environment {
public:
    // QGuiApplication keeps a reference to argc and the argv pointer, so both are static and
    // outlive app_. googletest calls this once before the first test, and a platform already set
    // in the environment is left alone.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "rich_text_editor_clipboard_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application here, after the last test, and not during static destruction, when
    // things Qt depends on may already be gone.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// Registered during static initialisation, before the tests run. googletest takes ownership of the
// environment and deletes it, hence the bare new.
testing::Environment* const gui_environment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

std::vector<std::uint8_t> encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// This QByteArray constructor copies the bytes, so passing a temporary vector, as in
// qbytes(encoded(...)), is fine.
QByteArray qbytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

doc::Run text_run(std::string text, doc::RunStyle style = {}) {
    return doc::Run{std::move(text), std::move(style), std::nullopt};
}

// Every test starts with an empty editor and may call open again for another. The clipboard and
// the event list belong to the fixture and outlast the editor, so one editor can copy and the next
// one paste.
class EditorClipboard : public testing::Test {
protected:
    void SetUp() override { open({}); }

    // Replaces the editor. The old subscription goes before the editor it listens to, and the new
    // one is made once the new editor exists. Events already recorded stay in the list, so a test
    // that counts them clears it first. Settings such as accepts_files or the image limit must be
    // set again, as they were made on the old editor.
    void open(std::vector<doc::Block> blocks) {
        subscription_.reset();
        editor_.reset();
        editor_ = RichTextEditor::create(*app_, std::move(blocks));
        subscription_ = ui_kit::subscribe<ed::RichTextEvent>(
            *editor_, [this](const ed::RichTextEvent& e) { events.push_back(e); });
    }
    // Passes on whatever fn returns, which is how insert gets its bool while paste gets nothing.
    template <class F> decltype(auto) run(F&& fn) {
        return editor_->update([&](RichTextEditor& e, Ctx& cx) { return fn(e, cx); });
    }
    const RichTextEditor& read() const { return editor_->read(); }
    const doc::Document& document() const { return read().state.document(); }
    void paste() {
        run([](RichTextEditor& e, Ctx& cx) { e.paste(cx); });
    }
    // Returns whether the image went in. The fallback is the type handed over along with the
    // bytes; the tests below show that it does not make other data pass as an image.
    bool insert(std::vector<std::uint8_t> bytes, const char* fallback = "") {
        return run([&](RichTextEditor& e, Ctx& cx) {
            return e.insert_image(std::move(bytes), fallback, cx);
        });
    }
    template <class E> int count() const {
        int n = 0;
        for (const auto& e : events)
            n += std::holds_alternative<E>(e) ? 1 : 0;
        return n;
    }
    // Another program's clipboard item.
    void fill(std::unique_ptr<QMimeData> item) { clipboard.fill(std::move(item)); }

    // The pointers lead into the current document, so they hold only until it changes or open
    // replaces the editor. The tests call this again after each insertion instead of keeping the
    // result.
    std::vector<const doc::InlineImage*> images() const {
        std::vector<const doc::InlineImage*> out;
        for (const auto& block : document().blocks())
            for (const auto& run : block.runs)
                if (run.image)
                    out.push_back(&*run.image);
        return out;
    }

    // Members are destroyed in reverse order of declaration, so the runtime, declared first,
    // outlives the editor created from it.
    std::unique_ptr<ui_kit::App> app_ = ui_kit::App::for_tests();
    ui_kit::widgets::testing::RecordingClipboard clipboard;
    std::optional<ui_kit::Handle<RichTextEditor>> editor_;
    std::vector<ed::RichTextEvent> events;

private:
    // Declared last and therefore destroyed first: its callback writes to events, which must still
    // exist as long as a notification can arrive.
    ui_kit::Subscription subscription_;
};

// Copies a document with styles, a numbered list, a link and an image, pastes it into an empty
// editor and expects an equal document.
TEST_F(EditorClipboard, OwnCopyPastesBackIntoAFreshEditorAsTheSameDocument) {
    doc::RunStyle big_red_bold;
    big_red_bold.font_size = 14;
    big_red_bold.color = 0xFF0000;
    big_red_bold.bold = true;
    doc::RunStyle link;
    link.link = "https://example.org/";
    doc::InlineImage logo;
    logo.mime_type = "image/png";
    logo.alt = "Logo";
    logo.data = doc::make_image_bytes(encoded(8, 6, "PNG"));
    // The size matches the encoded PNG and lies under the width at which images are shrunk, so the
    // pasted image can compare equal field by field.
    logo.width = 8;
    logo.height = 6;

    doc::Block heading;
    heading.runs = {text_run("Wichtig", big_red_bold), text_run(" und normal")};
    doc::Block item = doc::Block::plain("erster Punkt");
    item.list = doc::ListKind::Numbers;
    doc::Block second = doc::Block::plain("zweiter Punkt");
    second.list = doc::ListKind::Numbers;
    doc::Block linked;
    linked.runs = {text_run("Seite", link), text_run(" und "), doc::Run::image_run(logo)};
    const std::vector<doc::Block> source = {heading, item, second, linked};

    // The second pass turns the HTML channel off. The item then has no HTML, as hasHtml confirms,
    // yet the paste must still restore everything, so the document has to travel in another format
    // of the same item.
    for (const bool html_channel : {true, false}) {
        SCOPED_TRACE(html_channel ? "with the HTML channel" : "own HTML only");
        open(source);
        run([&](RichTextEditor& e, Ctx& cx) {
            e.html_clipboard = html_channel;
            // The copy below takes the selection, so everything has to be selected for the whole
            // document to reach the clipboard.
            e.select_all(cx);
        });
        ASSERT_TRUE(read().copy());
        const QMimeData* item_written = clipboard.contents();
        ASSERT_NE(item_written, nullptr);
        const std::string text = item_written->text().toStdString();
        // The plain text spells out what it cannot show: list items get their running number, and
        // the image appears as its alt text in brackets.
        EXPECT_NE(text.find("1. erster Punkt"), std::string::npos) << text;
        EXPECT_NE(text.find("2. zweiter Punkt"), std::string::npos) << text;
        EXPECT_NE(text.find("[Logo]"), std::string::npos) << text;
        EXPECT_EQ(item_written->hasHtml(), html_channel);

        open({});
        // Drops what the source editor reported, so that the count below covers the paste alone.
        events.clear();
        paste();
        EXPECT_EQ(document(), doc::Document::from_blocks(source));
        // Four blocks arrive as a single change; an owner that saves or redraws on Changed is told
        // once per paste.
        EXPECT_EQ(count<ed::Changed>(), 1);
    }
}

// Sizes come in four notations: px, pt, the font element's size attribute and a keyword. All must
// go, while bold, colour and link on the same elements stay.
TEST_F(EditorClipboard, ForeignHtmlKeepsMarksColoursAndLinksAndDropsEverySize) {
    auto item = std::make_unique<QMimeData>();
    item->setText("fett rot Link gross");
    item->setHtml("<html><body><p><b style=\"font-size:20px\">fett</b> "
                  "<span style=\"color:#ff0000;font-size:30pt\">rot</span> "
                  "<a href=\"https://example.org/\"><font size=\"7\">Link</font></a> "
                  "<span style=\"font-size:x-large\">gross</span></p></body></html>");
    fill(std::move(item));
    paste();
    ASSERT_EQ(document().block_count(), 1u);
    const doc::Block& block = document().block(0);
    EXPECT_EQ(block.text(), "fett rot Link gross");
    // The flags are gathered over all runs because the order and number of runs is not what is
    // tested. Each flag needs the exact word together with its mark, so a mark spilling over onto
    // neighbouring text would not count.
    bool bold = false, red = false, linked = false;
    for (const doc::Run& r : block.runs) {
        EXPECT_FALSE(r.style.font_size) << r.text;
        bold |= r.text == "fett" && r.style.bold;
        red |= r.text == "rot" && r.style.color == 0xFF0000u;
        linked |= r.text == "Link" && r.style.link == "https://example.org/";
    }
    EXPECT_TRUE(bold && red && linked);
}

// Each case offers several formats at once and states which one wins. Files are covered by the
// next test.
TEST_F(EditorClipboard, PasteTakesFilesThenHtmlThenTheImageThenTheText) {
    const auto png = encoded(4, 3, "PNG");
    struct Case {
        const char* name;
        std::optional<const char*> html;
        bool image;
        const char* text;
        std::string expected_text; // of the whole document
        std::size_t expected_images;
    };
    // In the document's text an inserted image counts as this one replacement character, so a lone
    // image gives exactly this string.
    const std::string object = std::string(doc::object_replacement);
    // HTML counts as blank when only white space, no-break spaces or line breaks remain, and then
    // the next format gets its turn. HTML holding just an image that cannot be loaded gives way to
    // a PNG beside it; without one it leaves the text "[Image]".
    const std::vector<Case> cases = {
        {"blank html falls back to the image", "  <p>\n </p> ", true, "Wort", object, 1},
        {"blank html without an image falls back to the text", "<div> </div>", false, "Wort",
         "Wort", 0},
        {"no-break spaces are blank too", "<p>&nbsp;</p><p>\xC2\xA0<br></p>", false, "Wort", "Wort",
         0},
        {"an image-only html beside its png inserts the png once",
         "<img src=\"https://example.org/a.png\">", true, "", object, 1},
        {"an unloadable image without one beside it is the placeholder",
         "<img src=\"https://example.org/a.png\">", false, "", "[Image]", 0},
        {"html with text wins over the image", "<p>Text</p>", true, "Text", "Text", 0},
        {"text alone", std::nullopt, false, "eins\nzwei", "eins\nzwei", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_unique<QMimeData>();
        item->setText(c.text);
        // Without a value the item has no HTML format at all, which is a different case from HTML
        // that is present but blank.
        if (c.html)
            item->setHtml(*c.html);
        if (c.image)
            item->setData("image/png", qbytes(png));
        fill(std::move(item));
        open({});
        paste();
        EXPECT_EQ(document().text(), c.expected_text);
        EXPECT_EQ(images().size(), c.expected_images);
    }
}

// Local files are reported to the owner as FilesPasted and never change the document. Web links in
// the same URL list are not files, so the paste goes on to the item's text.
TEST_F(EditorClipboard, FilesGoToTheOwnerThatAcceptsThemAndLinksAreNoFiles) {
    struct Case {
        const char* name;
        std::vector<const char*> urls;
        bool accepts_files;
        std::optional<std::vector<std::string>> pasted; // FilesPasted
        std::string text;                               // the document afterwards
    };
    const std::vector<Case> cases = {
        {"a copied file in a plain editor", {"file:///tmp/report.pdf"}, false, std::nullopt, ""},
        {"a copied file where files are taken",
         {"file:///tmp/report.pdf", "file:///tmp/b%20c.png"},
         true,
         std::vector<std::string>{"/tmp/report.pdf", "/tmp/b c.png"},
         ""},
        {"a browser's link list pastes its text",
         {"https://example.org/a", "http://example.org/b"},
         true,
         std::nullopt,
         "https://example.org/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const char* url : c.urls)
            urls.push_back(QUrl(QString::fromUtf8(url)));
        item->setUrls(urls);
        // The text holds just the first URL, so the link case shows that the text was pasted and
        // not the URL list. The file cases carry text too, and there it must not end up in the
        // document, even when files are not accepted.
        item->setText(QString::fromUtf8(c.urls.front()));
        fill(std::move(item));
        open({});
        // Set after open, because open creates a new editor and the setting belongs to the editor.
        run([&](RichTextEditor& e, Ctx&) { e.accepts_files = c.accepts_files; });
        events.clear();
        paste();
        EXPECT_EQ(document().text(), c.text);
        if (c.pasted) {
            // Exactly one event also means no Changed came along with it.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], ed::RichTextEvent{ed::FilesPasted{*c.pasted}});
        } else {
            EXPECT_EQ(count<ed::FilesPasted>(), 0);
        }
        // The revision may leave 0 only when text went in; a paste that yields nothing must not
        // count as an edit.
        EXPECT_EQ(read().state.revision() == 0u, c.text.empty());
    }
}

// In the expected pairs the first flag is set for text alone, the second for anything that can be
// pasted, so plain text sets both and a PNG just the second.
TEST_F(EditorClipboard, ThePasteProbeSaysWhatTheClipboardCanGive) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> formats;
        std::optional<const char*> file;
        bool accepts_files;
        ed::PasteState expected;
    };
    const QByteArray png = qbytes(encoded(2, 2, "PNG"));
    const QByteArray webp = qbytes(encoded(2, 2, "WEBP"));
    // A BMP is offered only if it really decodes: four bytes beginning with "BM" are refused. A
    // WebP alone is not offered, and a file counts only where the owner accepts files.
    const std::vector<Case> cases = {
        {"empty", {}, std::nullopt, true, {false, false}},
        {"a webp alone", {{"image/webp", webp}}, std::nullopt, true, {false, false}},
        {"a png", {{"image/png", png}}, std::nullopt, false, {false, true}},
        {"a bmp",
         {{"image/bmp", qbytes(encoded(2, 2, "BMP"))}},
         std::nullopt,
         false,
         {false, true}},
        {"a bmp that does not decode",
         {{"image/bmp", "BM\x01\x02"}},
         std::nullopt,
         false,
         {false, false}},
        {"text", {{"text/plain", "x"}}, std::nullopt, false, {true, true}},
        {"a file, not accepted", {}, "file:///tmp/a.txt", false, {false, false}},
        {"a file, accepted", {}, "file:///tmp/a.txt", true, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = std::make_unique<QMimeData>();
        for (const auto& [type, bytes] : c.formats)
            item->setData(type, bytes);
        if (c.file)
            item->setUrls({QUrl(*c.file)});
        fill(std::move(item));
        // The probe needs no editor; it reads the clipboard and is told whether files are
        // accepted.
        EXPECT_EQ(ed::clipboard_paste_state(c.accepts_files), c.expected);
    }

    // What the probe refuses, paste does not do either.
    auto item = std::make_unique<QMimeData>();
    item->setData("image/webp", webp);
    fill(std::move(item));
    open({});
    paste();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(read().state.revision(), 0u);
}

// Images wider than 600 pixels are shown at 600 with the height scaled to match; narrower ones
// keep their size.
TEST_F(EditorClipboard, NewImagesFitAMailAndAreDrawnAtTheirDisplaySize) {
    struct Case {
        int width, height;
        std::uint32_t display_width, display_height;
    };
    // 1200 x 900 is halved to 600 x 450. For 601 x 400 the height is 400 * 600 / 601, about 399.3,
    // giving 399. For 1201 x 1 it would be about 0.5, and the result is held at 1 so that no image
    // loses its height. 600 x 400 sits on the boundary and stays as it is.
    const Case cases[] = {
        {1200, 900, 600, 450}, {1201, 1, 600, 1}, {600, 400, 600, 400},
        {601, 400, 600, 399},  {10, 7, 10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        open({});
        ASSERT_TRUE(insert(encoded(c.width, c.height, "PNG")));
        ASSERT_EQ(images().size(), 1u);
        const doc::InlineImage& image = *images()[0];
        EXPECT_EQ(image.width, c.display_width);
        EXPECT_EQ(image.height, c.display_height);
        EXPECT_EQ(image.mime_type, "image/png");
        EXPECT_TRUE(image.alt.empty());
        // Decoded for drawing at the display size, not the file's.
        EXPECT_EQ(read().decoded_image(image).size(),
                  QSize(int(c.display_width), int(c.display_height)));
    }
}

// The limit is inclusive: 1,000,000 bytes go in, one more is refused and reported with the refused
// size. It applies to inserted and pasted images alike.
TEST_F(EditorClipboard, TheImageLimitIsAppliedToTheBytesStored) {
    // A PNG padded after its end: still the same image, at an exact byte count.
    const auto padded = [](std::size_t size) {
        auto bytes = encoded(20, 10, "PNG");
        // PNG readers stop at the end chunk, so zeros behind it change nothing but the length. The
        // size asked for must be larger than the encoded picture, or resize would cut into it.
        bytes.resize(size, 0);
        return bytes;
    };
    // The limit lives in a shared cell that the test keeps a pointer to, and an empty optional
    // means no limit.
    auto limit = std::make_shared<std::optional<std::uint64_t>>(1'000'000);
    run([&](RichTextEditor& e, Ctx&) { e.set_image_limit(limit); });
    EXPECT_TRUE(insert(padded(1'000'000)));
    EXPECT_EQ(count<ed::ImageTooLarge>(), 0);
    events.clear();
    EXPECT_FALSE(insert(padded(1'000'001)));
    EXPECT_EQ(events, std::vector<ed::RichTextEvent>{ed::ImageTooLarge{1'000'001}});
    EXPECT_EQ(images().size(), 1u);

    // A pasted image meets the same limit.
    auto item = std::make_unique<QMimeData>();
    item->setData("image/png", qbytes(padded(1'000'001)));
    fill(std::move(item));
    events.clear();
    paste();
    EXPECT_EQ(events, std::vector<ed::RichTextEvent>{ed::ImageTooLarge{1'000'001}});
    EXPECT_EQ(images().size(), 1u);

    // The owner changes the limit in its cell; the editor reads it at the next insertion.
    *limit = std::nullopt;
    EXPECT_TRUE(insert(padded(1'000'001)));

    // A BMP is stored as PNG, and the limit counts the PNG.
    const auto bmp = encoded(200, 100, "BMP");
    // The expected size comes from the same conversion, so the limit can be set to precisely the
    // byte count the insertion has to store.
    const auto png_size = *ed::convert_to_png(bmp);
    // Makes the next insertion conclusive: the limit lies below the BMP, which at three bytes a
    // pixel takes at least 60,000 bytes, so it can succeed only if the PNG is what gets counted.
    ASSERT_LT(png_size.size(), bmp.size());
    *limit = png_size.size();
    open({});
    // The new editor knows nothing of the cell yet, so it has to be handed over again.
    run([&](RichTextEditor& e, Ctx&) { e.set_image_limit(limit); });
    EXPECT_TRUE(insert(bmp, "image/bmp"));
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0]->mime_type, "image/png");
    // Checks the stored bytes themselves, as the declared type alone could say PNG over
    // unconverted BMP data.
    EXPECT_EQ(doc::image_mime_type(*images()[0]->data), "image/png");
    EXPECT_EQ(images()[0]->width, 200u);
}

// Covers no bytes, plain text, a PNG signature with nothing after it and a cut-off BMP header. All
// four are passed as "image/png", and that label must not help them.
TEST_F(EditorClipboard, DataThatIsNoImageIsRefusedSilently) {
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'},
          std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
          std::vector<std::uint8_t>{'B', 'M', 0, 0}}) {
        events.clear();
        EXPECT_FALSE(insert(bytes, "image/png"));
        EXPECT_TRUE(events.empty());
        // One editor serves all the cases, so a revision still at 0 shows that none of them so far
        // has touched the document.
        EXPECT_EQ(read().state.revision(), 0u);
    }
}

// A file of under 1000 bytes declares 60000 x 60000 pixels. At four bytes a pixel that would take
// 14.4 GB, so the size must be known from the header before any pixel memory is requested.
TEST_F(EditorClipboard, AnImageDeclaringHugePixelsDrawsThePlaceholder) {
    QFile file(QStringLiteral(OSTREL_TEST_DATA "/clip/huge-declared.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_LT(data.size(), 1000);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    EXPECT_EQ(doc::image_dimensions(bytes), (doc::ImageSize{60000, 60000}));
    // It goes in at a mail's width, but its pixels are never decoded.
    ASSERT_TRUE(insert(bytes));
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0]->width, 600u);
    EXPECT_TRUE(read().decoded_image(*images()[0]).isNull());
    // Asking for a small target size does not get round the bound; the result is null here too.
    EXPECT_TRUE(ed::decode_for_drawing(bytes, "image/png", QSize(600, 600)).isNull());
    // A type the editor does not draw gives no image either.
    EXPECT_TRUE(ed::decode_for_drawing(encoded(4, 4, "PNG"), "image/x-unknown", {}).isNull());
    // The counterpart to the refusals around it: the same kind of bytes under their right type do
    // decode. The empty QSize is invalid, so no target size is asked for.
    EXPECT_FALSE(ed::decode_for_drawing(encoded(4, 4, "PNG"), "image/png", {}).isNull());
    // Bytes decode as the type the image declares, not as what they look like.
    EXPECT_TRUE(ed::decode_for_drawing(encoded(4, 4, "PNG"), "image/jpeg", {}).isNull());
    // BMP can be drawn directly, although an inserted BMP is stored as PNG.
    EXPECT_FALSE(ed::decode_for_drawing(encoded(4, 4, "BMP"), "image/bmp", {}).isNull());
}

} // namespace
