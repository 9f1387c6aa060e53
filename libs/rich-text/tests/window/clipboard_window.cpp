// The editor's copy and paste over the real X clipboard (run by xvfb-run-test under Xvfb with
// openbox): xclip offers what a browser, an office program and an image viewer put there, the
// editor pastes it; what the editor copies, xclip reads back as another program would.
#include "window_test.hpp"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rte_html/import.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;

// Directory of the sample files; the users below add the slash before the file name themselves.
const std::string clip_data = CLIP_DATA;

// xclip takes the clipboard with the file as `type`; true once Qt reads the file's bytes there
// (xclip answers from a child that takes the clipboard after the command has returned).
bool offer(const std::string& type, const std::string& file) {
    // The file is read here as well as by xclip, because its bytes are what the wait below
    // compares with. A file that cannot be opened gives false before the clipboard is touched.
    const std::string path = clip_data + "/" + file;
    QFile source(QString::fromStdString(path));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    // The single quotes make the shell pass type and path on as one word each, spaces included.
    const std::string command = "xclip -selection clipboard -t '" + type + "' -i '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    const QString wanted = QString::fromStdString(type);
    // The type alone would not show that the new offer has arrived: two cases in a row offer
    // text/html, and the earlier one may still be there. Only equal bytes end the wait with true.
    return eventually_in_loop([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data != nullptr && data->formats().contains(wanted) && data->data(wanted) == bytes;
    });
}

// What xclip reads from the clipboard as `type`. The event loop keeps running meanwhile: the
// editor's process owns the clipboard and must answer xclip's request.
std::optional<std::string> read_back(const char* type) {
    // Started without blocking, since a blocking call would stop the loop that has to answer. The
    // result is empty if the wait runs out, xclip crashes or it exits with an error, so an empty
    // string stays distinct from a failure.
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-o", "-t", type});
    if (!eventually_in_loop([&] { return xclip.state() == QProcess::NotRunning; }) ||
        xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return xclip.readAllStandardOutput().toStdString();
}

// One entry per block, so comparing the list checks the split into blocks along with the words.
std::vector<std::string> texts(const doc::Document& document) {
    std::vector<std::string> out;
    for (const doc::Block& block : document.blocks())
        out.push_back(block.text());
    return out;
}

// Finds the first run whose whole text matches, or null. The pointer leads into the document
// passed in, so the caller keeps that document in a variable while using it.
const doc::Run* run_with(const doc::Document& document, const std::string& text) {
    for (const doc::Block& block : document.blocks())
        for (const doc::Run& run : block.runs)
            if (run.text == text)
                return &run;
    return nullptr;
}

// Tests whether a size is set at all, whatever its value.
bool any_font_size(const doc::Document& document) {
    for (const doc::Block& block : document.blocks())
        for (const doc::Run& run : block.runs)
            if (run.style.font_size)
                return true;
    return false;
}

// The sections share one editor and one clipboard. Each puts its own content on the clipboard
// first, and paste_fresh() empties the document, so nothing carries over from the section before.
TEST(RichTextClipboardWindow, PastesWhatOtherProgramsOfferAndOffersWhatItCopies) {
    ui_kit::App& app = ui_kit::App::current();
    ed::bind_keys(app);
    auto editor = ed::RichTextEditor::create(app);
    auto window = kit::open_window({"velkMail", 480, 240},
                                   [&](kit::Root&) { return new ed::RichTextEditorView(editor); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    // Clears and pastes in one update and returns a copy of the document, which stays valid when
    // the editor changes later.
    const auto paste_fresh = [&] {
        editor.update([](ed::RichTextEditor& e, ed::RichTextEditor::Ctx& cx) {
            e.set_document({}, cx);
            e.paste(cx);
        });
        return editor.read().state.document();
    };

    {
        SCOPED_TRACE("a web page's fragment with sizes and a table");
        ASSERT_TRUE(offer("text/html", "web-fragment.html"));
        const doc::Document pasted = paste_fresh();
        // Each table row becomes one block with its cells joined by a tab, so the two rows give
        // the last two entries.
        EXPECT_EQ(texts(pasted), (std::vector<std::string>{"Angebot", "Preis fett und hier",
                                                           "Menge\tPreis", "2\t10 €"}));
        // Sizes set by the page are dropped, while bold and the link survive.
        EXPECT_FALSE(any_font_size(pasted));
        const doc::Run* bold = run_with(pasted, "fett");
        ASSERT_NE(bold, nullptr);
        EXPECT_TRUE(bold->style.bold);
        const doc::Run* link = run_with(pasted, "hier");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->style.link, "https://example.org/");
    }
    {
        SCOPED_TRACE("an office program's fragment between its markers");
        ASSERT_TRUE(offer("text/html", "office-fragment.html"));
        const doc::Document pasted = paste_fresh();
        // The single entry shows that nothing from outside the markers was pasted.
        EXPECT_EQ(texts(pasted), (std::vector<std::string>{"Fett rot normal"}));
        EXPECT_FALSE(any_font_size(pasted));
        const doc::Run* red = run_with(pasted, "Fett rot");
        ASSERT_NE(red, nullptr);
        EXPECT_TRUE(red->style.bold);
        // The colour is packed as 0xRRGGBB, so this is red at 0xC0 with no green or blue.
        EXPECT_EQ(red->style.color, 0xC00000u);
    }
    {
        SCOPED_TRACE("an image viewer's PNG");
        ASSERT_TRUE(offer("image/png", "red-5x4.png"));
        const doc::Document pasted = paste_fresh();
        // Both sizes are asserted first because the next lines index block 0 and its run 0.
        ASSERT_EQ(pasted.block_count(), 1u);
        ASSERT_EQ(pasted.block(0).runs.size(), 1u);
        const auto& image = pasted.block(0).runs[0].image;
        ASSERT_TRUE(image);
        EXPECT_EQ(image->mime_type, "image/png");
        EXPECT_EQ(image->width, 5u);
        EXPECT_EQ(image->height, 4u);
    }
    {
        SCOPED_TRACE("the editor's copy read by another program");
        doc::Block numbered = doc::Block::plain("erster Punkt");
        numbered.list = doc::ListKind::Numbers;
        // The three blocks cover what the copy has to carry: character styles, a list item, and a
        // link followed by an image.
        doc::Block bold = doc::Block::plain("Hallo");
        bold.runs[0].style.bold = true;
        bold.runs[0].style.color = 0xFF0000;
        // Unlike the sizes in foreign fragments above, this one must survive, since the pasted
        // document is compared with the source as a whole.
        bold.runs[0].style.font_size = 14;
        QFile png(QString::fromStdString(clip_data + "/red-5x4.png"));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        const QByteArray png_bytes = png.readAll();
        doc::InlineImage logo;
        logo.mime_type = "image/png";
        logo.alt = "Logo";
        // Uses the bytes of the real file, so the image that comes back can be compared byte for
        // byte.
        logo.data =
            doc::make_image_bytes(std::vector<std::uint8_t>(png_bytes.begin(), png_bytes.end()));
        logo.width = 5;
        logo.height = 4;
        doc::Block linked = doc::Block::plain("Seite");
        linked.runs[0].style.link = "https://example.org/";
        linked.runs.push_back(doc::Run::image_run(logo));
        const std::vector<doc::Block> source = {bold, numbered, linked};
        editor.update([&](ed::RichTextEditor& e, ed::RichTextEditor::Ctx& cx) {
            e.set_document(source, cx);
            // copy() is called next and needs a selection; this one spans all three blocks.
            e.select_all(cx);
        });
        ASSERT_TRUE(editor.read().copy());
        // Plain text has no styles, so the list number is written out and the image appears as its
        // alternative text in brackets.
        EXPECT_EQ(read_back("text/plain"), "Hallo\n1. erster Punkt\nSeite[Logo]");
        const auto html = read_back("text/html");
        ASSERT_TRUE(html);
        // The HTML must be recognised as the editor's own; on failure the message prints it in
        // full.
        EXPECT_TRUE(rte_html::import::is_own_document(*html)) << *html;
        EXPECT_EQ(rte_html::import::import_html(*html), doc::Document::from_blocks(source));
        // Pasted back from the X clipboard into a fresh editor: the same document.
        EXPECT_EQ(paste_fresh(), doc::Document::from_blocks(source));
    }
    window.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
