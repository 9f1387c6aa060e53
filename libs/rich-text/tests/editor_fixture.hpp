// What the editor's widget tests share: a QApplication (offscreen unless the environment names
// another platform, Fusion, DejaVu Sans, optionally the kit's key filter) without the kit's
// runtime, which each test makes on the virtual clock; and documents of runs and pictures.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QStyleFactory>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/widgets/keys.hpp>
#include <vector>

namespace rich_text_test {

class EditorWidgetEnvironment final : public testing::Environment {
public:
    // With `key_filter`, key presses reach the kit's bindings as in the program.
    explicit EditorWidgetEnvironment(bool key_filter = true) : key_filter_(key_filter) {}

    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "rich_text_editor_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setFont(QFont("DejaVu Sans"));
        if (key_filter_)
            app_->installEventFilter(new ui_kit::widgets::KeyFilter(app_.get()));
    }
    void TearDown() override { app_.reset(); }

private:
    bool key_filter_;
    std::unique_ptr<QApplication> app_;
};

inline rte_model::doc::Run text_run(std::string text,
                                    std::optional<std::string> link = std::nullopt) {
    rte_model::doc::Run run;
    run.text = std::move(text);
    run.style.link = std::move(link);
    return run;
}

inline rte_model::doc::Block block_of(std::vector<rte_model::doc::Run> runs) {
    rte_model::doc::Block block;
    block.runs = std::move(runs);
    return block;
}

// A PNG of one colour, shown at its own size.
inline rte_model::doc::InlineImage png_image(int width, int height, std::string alt = "",
                                             QColor fill = QColor(200, 60, 40)) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    rte_model::doc::InlineImage image;
    image.mime_type = "image/png";
    image.alt = std::move(alt);
    image.data =
        rte_model::doc::make_image_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    return image;
}

} // namespace rich_text_test
