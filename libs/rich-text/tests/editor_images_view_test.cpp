// Inline images as the editor view draws them: decoded pictures at their display size, and the
// placeholder for an image the editor refuses to decode, such as a small file that declares
// 60,000 × 60,000 pixels.

#include "editor_fixture.hpp"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/editor.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <rte_model/doc.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;

// Puts three images in one line of text, two that cannot be shown and one good PNG, and compares
// the colour at the middle of each drawn box. The placeholder's look is not fixed here: the two
// bad images need only match each other and differ from the red one. The environment is made
// without the key filter, as no keys are sent.
testing::Environment* const widget_environment =
    testing::AddGlobalTestEnvironment(new rich_text_test::EditorWidgetEnvironment(false));

// Labels the bytes as PNG whatever they are and always asks for 40 × 30, so layout gives a broken
// image a box too.
doc::Run image_run(std::vector<std::uint8_t> bytes) {
    doc::InlineImage image;
    image.mime_type = "image/png";
    image.data = doc::make_image_bytes(std::move(bytes));
    image.width = 40;
    image.height = 30;
    return doc::Run::image_run(std::move(image));
}

// Ten times the display size in both directions, so the drawn picture has to be scaled down.
std::vector<std::uint8_t> red_png() {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

TEST(EditorImagesView, ARefusedImageDrawsThePlaceholderBesideADecodedOne) {
    auto app = ui_kit::App::for_tests();
    QFile file(QStringLiteral(OSTREL_TEST_DATA "/clip/huge-declared.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray huge = file.readAll();

    doc::Block block;
    // Runs 0, 2 and 4 are the images, with spaces between them. The middle one starts like a PNG
    // and then breaks off.
    block.runs = {image_run({huge.begin(), huge.end()}), doc::Run{" ", {}, std::nullopt},
                  image_run({0x89, 'P', 'N', 'G', 1, 2, 3}), doc::Run{" ", {}, std::nullopt},
                  image_run(red_png())};
    auto editor = ed::RichTextEditor::create(*app, {block});
    QWidget window;
    window.resize(420, 200);
    auto* view = new ed::RichTextEditorView(editor, &window);
    view->setGeometry(0, 0, 400, 180);
    window.show();
    kit::testing::run_pending();
    // This first picture is thrown away: painting may queue work, which runs before the second
    // grab.
    QImage shot = kit::testing::grab(view, 1);
    kit::testing::run_pending();
    shot = kit::testing::grab(view, 1);
    ASSERT_TRUE(editor.read().layout);

    const auto boxes = rich_text::layout::image_boxes(*editor.read().layout);
    ASSERT_EQ(boxes.size(), 3u);
    const auto centre = [&](const auto& box) {
        return shot.pixelColor(int(box.x + box.width / 2), int(box.y + box.height / 2));
    };
    EXPECT_EQ(centre(boxes[2]), QColor(Qt::red)) << "decoded, scaled into its box";
    EXPECT_NE(centre(boxes[0]), QColor(Qt::red));
    EXPECT_EQ(centre(boxes[0]), centre(boxes[1])) << "drawn like an undecodable image";
    // The picture kept for drawing is the display size, not the file's.
    const QImage drawn = editor.read().decoded_image(*block.runs[4].image);
    // Scaled from 400 × 300 down to the size asked for.
    EXPECT_EQ(drawn.size(), QSize(40, 30));
    EXPECT_TRUE(editor.read().decoded_image(*block.runs[0].image).isNull());
}

} // namespace
