// Where the kit's files come from: an asset source answers a path ("icons/close.svg") with its
// bytes and lists the paths under a prefix. The kit reads through the installed source; until
// the program installs its own, that is the one over Qt's resources.
#pragma once

#include <QByteArray>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_kit::widgets {

struct AssetError {
    std::string reason;
    bool operator==(const AssetError&) const = default;
};

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The bytes of the asset, nothing when there is no such asset, or why it cannot be read.
    virtual std::expected<std::optional<QByteArray>, AssetError> load(std::string_view path) = 0;
    // The asset paths that start with `prefix`.
    virtual std::expected<std::vector<std::string>, AssetError> list(std::string_view prefix) = 0;
};

// The kit's own source: the files embedded as Qt resources, path "a/b.svg" at ":/a/b.svg".
class ResourceAssets final : public AssetSource {
public:
    std::expected<std::optional<QByteArray>, AssetError> load(std::string_view path) override;
    // Sorted in ascending byte order.
    std::expected<std::vector<std::string>, AssetError> list(std::string_view prefix) override;
};

// The source the kit reads from; main thread only.
AssetSource& assets();
// Makes `source` the kit's source (nullptr: the resource source again) and forgets every icon
// drawn from the previous one.
void install_assets(std::shared_ptr<AssetSource> source);

} // namespace ui_kit::widgets
