// Fuzz driver for what other programs put on the clipboard: HTML of any bytes pasted into an
// editor, and image bytes of any kind inserted and decoded for drawing. No input crashes, each
// costs time linear in its size, and what goes in keeps the editor's rules.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/editor.hpp>
#include <rich_text/editor_images.hpp>
#include <rte_html/import.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <test_support/fuzz.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
using ed::RichTextEditor;
using Ctx = RichTextEditor::Ctx;

// Creates the process's one QGuiApplication on the first call and does nothing on later ones, so
// each test can call it first. The platform is set with overwrite 0, which means a QT_QPA_PLATFORM
// already in the environment wins over "offscreen".
void ensure_application() {
    if (QGuiApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QGuiApplication keeps a reference to argc and the argv pointer for as long as it lives,
        // so these are static like the application itself, not locals of this call.
        static int argc = 1;
        static char name[] = "rich_text_editor_clipboard_fuzz_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
}

// Fills the picture with a half-transparent colour, so formats with an alpha channel carry one and
// the others have to drop it. The bytes come back as a string because the fuzz corpus is made of
// strings.
std::string encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

} // namespace

// Each input becomes the HTML of a clipboard item and is pasted into a new editor. Afterwards the
// document must still have a block, the selection head must lie inside it, and foreign HTML must
// have left no font size behind.
TEST(EditorClipboardFuzz, AnyPastedHtmlGoesInInLinearTime) {
    ensure_application();
    auto app = ui_kit::App::for_tests();
    ui_kit::widgets::testing::RecordingClipboard clipboard;
    // Neither start block sets a font size. The check at the end of the lambda relies on that,
    // since it looks at every run in the document and not just the pasted ones.
    doc::Block item = doc::Block::plain("Punkt");
    item.list = doc::ListKind::Bullets;
    const std::vector<doc::Block> start = {doc::Block::plain("Anfang"), item};

    test_support::fuzz::Options options;
    options.inputs = 600;
    options.max_size = 32 * 1024;
    // Many tokens are deliberately half a construct: a tag without its end, or a style attribute
    // cut off inside its value. The last is a byte that is not valid UTF-8 by itself, which
    // fromUtf8 has to replace.
    options.tokens = {"<b>",
                      "</b>",
                      "<p>",
                      "</p>",
                      "<br>",
                      "<table><tr><td>",
                      "</td><td>",
                      "<li>",
                      " style=\"font-size:40px;color:#f00\"",
                      "<span style=\"font-size:",
                      "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"x\">",
                      "<a href=\"https://example.org/\">",
                      "<!--StartFragment-->",
                      "<!--EndFragment-->",
                      "Version:0.9\r\n",
                      " data-ostrel=\"doc\"",
                      "&nbsp;",
                      "&#x1F600;",
                      "\xEF\xBF\xBC",
                      "\xE2\x80\xA8",
                      "\xC3"};
    options.nesting = {
        {"<div>", "</div>"}, {"<ul><li>", "</li></ul>"}, {"<blockquote>", "</blockquote>"}};
    const std::vector<std::string> corpus = {
        "<p><b style=\"font-size:20px\">fett</b> <a href=\"https://example.org/\">Link</a></p>",
        "<html><body><!--StartFragment--><ol><li>eins</li><li>zwei</li></ol>"
        "<!--EndFragment--></body></html>",
        "<div data-ostrel=\"doc\"><p style=\"margin:0\"><span "
        "style=\"font-size:14pt\">x</span></p></div>",
        "<table><tr><td>a</td><td>b</td></tr></table>",
        "   ",
    };
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view input) {
        // A new editor for each input keeps the inputs independent: nothing pasted earlier can add
        // to the document or to the time measured.
        auto editor = RichTextEditor::create(*app, start);
        auto data = std::make_unique<QMimeData>();
        // The length is passed explicitly because a string_view has no terminating zero and the
        // input may contain zero bytes.
        data->setHtml(QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())));
        data->setText("Text");
        // The lowest bit of the first byte decides whether a PNG lies beside the HTML, so the same
        // input gives the same clipboard again. '<' is 0x3C, even, and gets none; 'a' is 0x61,
        // odd, and gets one.
        if (!input.empty() && (input.front() & 1) != 0)
            data->setData("image/png", QByteArray::fromStdString(encoded(3, 2, "PNG")));
        clipboard.fill(std::move(data));
        editor.update([](RichTextEditor& e, Ctx& cx) { e.paste(cx); });

        const RichTextEditor& e = editor.read();
        const doc::Document& document = e.state.document();
        ASSERT_GE(document.block_count(), 1u);
        // The block index is checked before it is used to fetch the block. The offset may equal
        // the text length, which is the caret behind the last character.
        const auto& head = e.state.selection().head;
        ASSERT_LT(head.block, document.block_count());
        ASSERT_LE(head.offset, document.block(head.block).text_len());
        // Foreign HTML never brings its sizes along; the start document had none either.
        const std::string html = clipboard.contents()->html().toStdString();
        // The editor's own HTML may keep its sizes, so it is exempt. The markup is read back from
        // the clipboard because data has been moved away and the conversion to QString may have
        // changed the input's bytes.
        if (!rte_html::import::is_own_document(html)) {
            for (const doc::Block& block : document.blocks())
                for (const doc::Run& run : block.runs)
                    ASSERT_FALSE(run.style.font_size);
        }
    }));
}

// Takes the same bytes along two paths: through insertion into an editor, and straight into the
// decoder under a declared type that need not fit them.
TEST(EditorClipboardFuzz, AnyImageBytesGoInOrAreRefusedAndDecodeWithinBounds) {
    ensure_application();
    auto app = ui_kit::App::for_tests();
    QFile huge(QStringLiteral(OSTREL_TEST_DATA "/clip/huge-declared.png"));
    ASSERT_TRUE(huge.open(QIODevice::ReadOnly));

    test_support::fuzz::Options options;
    options.inputs = 400;
    options.max_size = 16 * 1024;
    options.tokens = {"\x89PNG\r\n\x1A\n", "IHDR",    "IDAT", "IEND", "\xFF\xD8\xFF",
                      "\xFF\xC0",          "GIF89a",  "BM",   "RIFF", "WEBPVP8 ",
                      "\xFF\xFF\xFF\x7F",  "\0\0\0\0"};
    // One small picture per format, one 700 pixels wide so that insertion has to shrink it, and a
    // file whose header declares far more pixels than it holds.
    const std::vector<std::string> corpus = {
        encoded(7, 5, "PNG"),         encoded(700, 3, "PNG"), encoded(6, 4, "JPEG"),
        encoded(5, 5, "GIF"),         encoded(9, 2, "BMP"),   encoded(4, 4, "WEBP"),
        huge.readAll().toStdString(),
    };
    const char* types[] = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};
    // Counts across all inputs, so the declared type moves on with each call whatever the bytes
    // are. The modulus 5 below has to match the number of entries in types.
    std::size_t index = 0;
    EXPECT_TRUE(test_support::fuzz::run(corpus, options, [&](std::string_view input) {
        const std::vector<std::uint8_t> bytes(input.begin(), input.end());
        auto editor = RichTextEditor::create(*app);
        const bool inserted = editor.update(
            [&](RichTextEditor& e, Ctx& cx) { return e.insert_image(bytes, "image/png", cx); });
        const RichTextEditor& e = editor.read();
        const auto& runs = e.state.document().block(0).runs;
        // The editor starts empty, so its first block has runs exactly when the insertion
        // succeeded. A refusal that left something behind would fail here, as would a success that
        // stored nothing.
        ASSERT_EQ(inserted, !runs.empty());
        if (inserted) {
            const doc::InlineImage& image = *runs.at(0).image;
            ASSERT_GE(image.width, 1u);
            ASSERT_LE(image.width, ed::max_inserted_image_width);
            ASSERT_GE(image.height, 1u);
            ASSERT_TRUE(doc::image_dimensions(*image.data));
            const QImage drawn = e.decoded_image(image);
            // A null image is a valid outcome: a header can be good enough for insertion while the
            // pixel data does not decode.
            if (!drawn.isNull()) {
                // The limit is in MiB, and shifting by 20 turns it into bytes. It is widened to
                // qsizetype first, as an int would overflow from 2048 MiB on.
                ASSERT_LE(drawn.sizeInBytes(), qsizetype(ed::image_decode_limit_mib) << 20);
            }
        }
        // Decodes the raw input even when insertion refused it, so the memory bound is checked for
        // bytes that never reach a document.
        const QImage any = ed::decode_for_drawing(bytes, types[index++ % 5], QSize(600, 600));
        if (!any.isNull()) {
            ASSERT_LE(any.sizeInBytes(), qsizetype(ed::image_decode_limit_mib) << 20);
        }
    }));
}
