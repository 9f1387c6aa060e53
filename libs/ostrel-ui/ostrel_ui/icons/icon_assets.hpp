// The program's asset source. Paths under "icons/tabler/" are the embedded Tabler icons; the
// kit's own icon paths ("icons/close.svg") are answered with the matching Tabler icon; anything
// else goes to the kit's source. Every icon served gets a thinner stroke.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/widgets/assets.hpp>
#include <vector>

namespace ostrel_ui::icons {

class IconAssets final : public ui_kit::widgets::AssetSource {
public:
    explicit IconAssets(std::shared_ptr<ui_kit::widgets::AssetSource> kit =
                            std::make_shared<ui_kit::widgets::ResourceAssets>());

    std::expected<std::optional<QByteArray>, ui_kit::widgets::AssetError>
    load(std::string_view path) override;
    // The kit's paths under `prefix` with the embedded ones, sorted in byte order, each once.
    std::expected<std::vector<std::string>, ui_kit::widgets::AssetError>
    list(std::string_view prefix) override;

private:
    std::shared_ptr<ui_kit::widgets::AssetSource> kit_;
};

// The first `stroke-width="2"` of valid UTF-8 text made 1.5; any other bytes as they are.
QByteArray thin_stroke(const QByteArray& svg);

// Makes the program's asset source the kit's.
void install_icon_assets();

} // namespace ostrel_ui::icons
