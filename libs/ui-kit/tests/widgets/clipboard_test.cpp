// The application's clipboard: items written and read back through the desktop clipboard of the
// platform, file URLs told from links, image formats picked in the item's order, and the
// recording clipboard that tests put in place of the system one.

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <ui_kit/widgets/clipboard.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;

TEST(Clipboard, ItemsComeBackFromTheSystemClipboardWithEveryPart) {
    struct Case {
        const char* name;
        // Holds the text, the optional HTML, and then the type and bytes of a private format; an
        // empty type means that there is none.
        w::ClipboardItem item;
    };
    const std::vector<Case> cases = {
        {"text alone", {"plain words", std::nullopt, {}, {}}},
        {"text and html", {"bold", QString("<b>bold</b>"), {}, {}}},
        {"text, html and private data",
         {"1. item", QString("<ol><li>item</li></ol>"), "application/x-test-own",
          QByteArray("<div data-x=\"doc\">item</div>")}},
        {"private data without html", {"t", std::nullopt, "application/x-test-own", "own"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w::SystemClipboard system;
        system.set_contents(w::make_item(c.item));
        // The pointer stays the clipboard's: it is read here and not deleted.
        const QMimeData* back = system.contents();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->text(), c.item.text);
        // Missing HTML has to come back as missing, not as an empty HTML part, or a reader would
        // prefer it to the plain text.
        EXPECT_EQ(back->hasHtml(), c.item.html.has_value());
        if (c.item.html) {
            EXPECT_EQ(back->html(), *c.item.html);
        }
        if (!c.item.private_type.isEmpty()) {
            EXPECT_EQ(back->data(c.item.private_type), c.item.private_data);
        }
        EXPECT_FALSE(back->hasFormat("application/x-test-other"));
    }
}

// Links are dropped one by one, so a file among them is still found. The order is kept, and the
// paths are decoded: "a%20b.txt" comes back as "a b.txt".
TEST(Clipboard, OnlyFileUrlsAreFiles) {
    struct Case {
        const char* name;
        std::vector<const char*> urls;
        QStringList files;
    };
    const std::vector<Case> cases = {
        {"one file", {"file:///tmp/report.pdf"}, {"/tmp/report.pdf"}},
        {"files in order",
         {"file:///tmp/b.txt", "file:///tmp/a%20b.txt"},
         {"/tmp/b.txt", "/tmp/a b.txt"}},
        {"a browser's links", {"https://example.org/a.png", "http://example.org/"}, {}},
        {"links and a file", {"https://example.org/", "file:///home/u/x.png"}, {"/home/u/x.png"}},
        {"no urls", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData item;
        // The text is there to show that it neither turns into a file nor hides one.
        item.setText("also text");
        QList<QUrl> urls;
        for (const char* url : c.urls)
            urls.push_back(QUrl(QString::fromUtf8(url)));
        // Without URLs the format is left out altogether, which is the usual state of copied text,
        // not a list that is present but empty.
        if (!urls.isEmpty())
            item.setUrls(urls);
        EXPECT_EQ(w::local_files(item), c.files);
    }
}

TEST(Clipboard, FirstOfTypesFollowsTheItemsOrderAndSkipsOthers) {
    // This says which types are accepted and ranks nothing: PNG stands first here, yet an item
    // that offers GIF before PNG gives the GIF.
    const QStringList images = {"image/png", "image/jpeg", "image/gif", "image/bmp"};
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formats; // in offer order
        std::optional<std::pair<QString, QByteArray>> expected;
    };
    const std::vector<Case> cases = {
        {"webp alone", {{"image/webp", "RIFF"}}, std::nullopt},
        {"webp then png",
         {{"image/webp", "RIFF"}, {"image/png", "PNG"}},
         std::pair{QString("image/png"), QByteArray("PNG")}},
        {"gif before png",
         {{"image/gif", "GIF"}, {"image/png", "PNG"}},
         std::pair{QString("image/gif"), QByteArray("GIF")}},
        {"bmp", {{"image/bmp", "BM"}}, std::pair{QString("image/bmp"), QByteArray("BM")}},
        {"text only", {{"text/plain", "x"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData item;
        // QMimeData lists its formats in the order they were set, so the table's order is the
        // order of the offer.
        for (const auto& [type, bytes] : c.formats)
            item.setData(type, QByteArray(bytes));
        EXPECT_EQ(w::first_of_types(item, images), c.expected);
    }
}

// The clipboard in use is a process-wide place. A recording one takes it over when constructed and
// hands it back to the one before when destroyed, so nested ones have to end in reverse order, as
// scopes do.
TEST(Clipboard, RecordingClipboardsStandInWhileTheyLive) {
    EXPECT_NE(dynamic_cast<w::SystemClipboard*>(&w::clipboard()), nullptr);
    {
        w::testing::RecordingClipboard outer;
        EXPECT_EQ(&w::clipboard(), &outer);
        {
            w::testing::RecordingClipboard inner;
            EXPECT_EQ(&w::clipboard(), &inner);
            w::clipboard().set_contents(w::make_item({"to inner", std::nullopt, {}, {}}));
            EXPECT_EQ(inner.writes, 1);
            EXPECT_EQ(outer.writes, 0);
        }
        EXPECT_EQ(&w::clipboard(), &outer);
        auto filled = std::make_unique<QMimeData>();
        filled->setText("from another program");
        // Filling plays the part of another program, so the contents change while the count of the
        // application's own writes stays at 0.
        outer.fill(std::move(filled));
        EXPECT_EQ(outer.writes, 0);
        ASSERT_NE(w::clipboard().contents(), nullptr);
        EXPECT_EQ(w::clipboard().contents()->text(), "from another program");
    }
    EXPECT_NE(dynamic_cast<w::SystemClipboard*>(&w::clipboard()), nullptr);
}

} // namespace
