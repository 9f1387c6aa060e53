#include "ui_kit/widgets/assets.hpp"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fmt/format.h>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/icons.hpp>

namespace ui_kit::widgets {
namespace {

std::shared_ptr<AssetSource>& installed() {
    static std::shared_ptr<AssetSource> source = std::make_shared<ResourceAssets>();
    return source;
}

} // namespace

std::expected<std::optional<QByteArray>, AssetError> ResourceAssets::load(std::string_view path) {
    QString name = ":/" + QString::fromUtf8(path.data(), qsizetype(path.size()));
    QFileInfo info(name);
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        return std::unexpected(AssetError{fmt::format("{} ist ein Verzeichnis", path)});
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(
            AssetError{fmt::format("{}: {}", path, file.errorString().toStdString())});
    return file.readAll();
}

std::expected<std::vector<std::string>, AssetError> ResourceAssets::list(std::string_view prefix) {
    std::vector<std::string> paths;
    QDirIterator it(":/", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        std::string path = it.next().mid(2).toStdString();
        if (path.starts_with(prefix))
            paths.push_back(std::move(path));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

AssetSource& assets() {
    App::current().assert_main_thread();
    return *installed();
}

void install_assets(std::shared_ptr<AssetSource> source) {
    App::current().assert_main_thread();
    installed() = source ? std::move(source) : std::make_shared<ResourceAssets>();
    Icons::clear();
}

} // namespace ui_kit::widgets
