#include "ostrel_ui/icons/icon_assets.hpp"

#include <QFile>
#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>

namespace ostrel_ui::icons {
namespace {

namespace kit = ui_kit::widgets;

constexpr std::string_view kPrefix = "icons/tabler/";
constexpr std::string_view kSuffix = ".svg";

// The embedded icons, in byte order; their files are the Qt resources ":/icons/tabler/<name>.svg".
constexpr std::array<std::string_view, 145> kEmbedded = {
    "filled/circle-check",
    "filled/flag",
    "filled/star",
    "outline/address-book",
    "outline/alert-circle",
    "outline/alert-triangle",
    "outline/align-center",
    "outline/align-left",
    "outline/align-right",
    "outline/archive",
    "outline/arrow-back-up",
    "outline/arrow-down",
    "outline/arrow-forward-up",
    "outline/arrow-left",
    "outline/arrow-right",
    "outline/arrow-up",
    "outline/arrows-sort",
    "outline/badge-cc",
    "outline/bell",
    "outline/bold",
    "outline/building",
    "outline/cake",
    "outline/calendar",
    "outline/calendar-check",
    "outline/calendar-due",
    "outline/calendar-plus",
    "outline/calendar-week",
    "outline/check",
    "outline/checklist",
    "outline/chevron-down",
    "outline/chevron-left",
    "outline/chevron-right",
    "outline/chevron-up",
    "outline/chevrons-up",
    "outline/circle",
    "outline/circle-check",
    "outline/circle-x",
    "outline/clear-formatting",
    "outline/clock-share",
    "outline/cloud-off",
    "outline/columns-1",
    "outline/columns-3",
    "outline/copy",
    "outline/corner-up-left",
    "outline/corner-up-left-double",
    "outline/corner-up-right",
    "outline/database",
    "outline/device-floppy",
    "outline/door-exit",
    "outline/dots",
    "outline/dots-vertical",
    "outline/external-link",
    "outline/eye",
    "outline/eye-off",
    "outline/file",
    "outline/file-pencil",
    "outline/file-text",
    "outline/filter",
    "outline/flag",
    "outline/flask-2",
    "outline/folder",
    "outline/folder-open",
    "outline/folder-plus",
    "outline/folder-symlink",
    "outline/grid-3x3",
    "outline/help-circle",
    "outline/highlight",
    "outline/id",
    "outline/inbox",
    "outline/indent-decrease",
    "outline/indent-increase",
    "outline/info-circle",
    "outline/info-hexagon",
    "outline/italic",
    "outline/key",
    "outline/layout-dashboard",
    "outline/layout-grid",
    "outline/letter-case",
    "outline/link",
    "outline/list",
    "outline/list-check",
    "outline/list-numbers",
    "outline/loader",
    "outline/loader-2",
    "outline/lock",
    "outline/logout",
    "outline/mail",
    "outline/mail-check",
    "outline/mail-opened",
    "outline/mail-plus",
    "outline/map-pin",
    "outline/messages",
    "outline/minus",
    "outline/moon",
    "outline/note",
    "outline/palette",
    "outline/paperclip",
    "outline/pencil",
    "outline/phone",
    "outline/photo",
    "outline/photo-off",
    "outline/plus",
    "outline/printer",
    "outline/refresh",
    "outline/repeat",
    "outline/rosette-discount-check",
    "outline/rosette-discount-check-off",
    "outline/search",
    "outline/selector",
    "outline/send",
    "outline/server",
    "outline/settings",
    "outline/share",
    "outline/shield-check",
    "outline/shield-exclamation",
    "outline/shield-x",
    "outline/signature",
    "outline/sitemap",
    "outline/sort-ascending",
    "outline/sort-ascending-letters",
    "outline/sort-descending",
    "outline/stack-2",
    "outline/star",
    "outline/strikethrough",
    "outline/sun",
    "outline/sun-moon",
    "outline/table",
    "outline/tag",
    "outline/tags",
    "outline/text-color",
    "outline/text-decrease",
    "outline/text-increase",
    "outline/trash",
    "outline/typography",
    "outline/underline",
    "outline/upload",
    "outline/user",
    "outline/user-circle",
    "outline/user-cog",
    "outline/user-plus",
    "outline/users",
    "outline/users-group",
    "outline/video",
    "outline/world",
    "outline/x",
};

struct Redirect {
    std::string_view kit_path;
    std::string_view name;
};

// The kit's own icon files and the embedded icons drawn in their place.
constexpr Redirect kRedirects[] = {
    {"icons/arrow-down.svg", "outline/arrow-down"},
    {"icons/arrow-left.svg", "outline/arrow-left"},
    {"icons/arrow-right.svg", "outline/arrow-right"},
    {"icons/arrow-up.svg", "outline/arrow-up"},
    {"icons/bell.svg", "outline/bell"},
    {"icons/calendar.svg", "outline/calendar"},
    {"icons/check.svg", "outline/check"},
    {"icons/chevron-down.svg", "outline/chevron-down"},
    {"icons/chevron-left.svg", "outline/chevron-left"},
    {"icons/chevron-right.svg", "outline/chevron-right"},
    {"icons/chevron-up.svg", "outline/chevron-up"},
    {"icons/chevrons-up-down.svg", "outline/selector"},
    {"icons/circle-alert.svg", "outline/alert-circle"},
    {"icons/circle-check.svg", "outline/circle-check"},
    {"icons/circle-user.svg", "outline/user-circle"},
    {"icons/circle-x.svg", "outline/circle-x"},
    {"icons/close.svg", "outline/x"},
    {"icons/copy.svg", "outline/copy"},
    {"icons/dash.svg", "outline/minus"},
    {"icons/ellipsis.svg", "outline/dots"},
    {"icons/ellipsis-vertical.svg", "outline/dots-vertical"},
    {"icons/external-link.svg", "outline/external-link"},
    {"icons/eye.svg", "outline/eye"},
    {"icons/eye-off.svg", "outline/eye-off"},
    {"icons/file.svg", "outline/file"},
    {"icons/file-text.svg", "outline/file-text"},
    {"icons/folder.svg", "outline/folder"},
    {"icons/folder-closed.svg", "outline/folder"},
    {"icons/folder-open.svg", "outline/folder-open"},
    {"icons/globe.svg", "outline/world"},
    {"icons/inbox.svg", "outline/inbox"},
    {"icons/info.svg", "outline/info-circle"},
    {"icons/loader.svg", "outline/loader"},
    {"icons/loader-circle.svg", "outline/loader-2"},
    {"icons/lock.svg", "outline/lock"},
    {"icons/minus.svg", "outline/minus"},
    {"icons/moon.svg", "outline/moon"},
    {"icons/plus.svg", "outline/plus"},
    {"icons/redo.svg", "outline/arrow-forward-up"},
    {"icons/redo-2.svg", "outline/arrow-forward-up"},
    {"icons/refresh-cw.svg", "outline/refresh"},
    {"icons/search.svg", "outline/search"},
    {"icons/settings.svg", "outline/settings"},
    {"icons/sort-ascending.svg", "outline/sort-ascending"},
    {"icons/sort-descending.svg", "outline/sort-descending"},
    {"icons/star.svg", "outline/star"},
    {"icons/star-fill.svg", "filled/star"},
    {"icons/sun.svg", "outline/sun"},
    {"icons/triangle-alert.svg", "outline/alert-triangle"},
    {"icons/undo.svg", "outline/arrow-back-up"},
    {"icons/undo-2.svg", "outline/arrow-back-up"},
    {"icons/user.svg", "outline/user"},
};

bool is_embedded(std::string_view name) {
    return std::binary_search(kEmbedded.begin(), kEmbedded.end(), name);
}

std::expected<std::optional<QByteArray>, kit::AssetError> embedded(std::string_view name) {
    QString file = QString::fromUtf8(fmt::format(":/{}{}{}", kPrefix, name, kSuffix));
    QFile resource(file);
    if (!resource.open(QIODevice::ReadOnly))
        return std::unexpected(kit::AssetError{fmt::format(
            "eingebettetes Symbol {} fehlt: {}", name, resource.errorString().toStdString())});
    return thin_stroke(resource.readAll());
}

} // namespace

IconAssets::IconAssets(std::shared_ptr<kit::AssetSource> kit) : kit_(std::move(kit)) {}

std::expected<std::optional<QByteArray>, kit::AssetError> IconAssets::load(std::string_view path) {
    bool tabler = path.starts_with(kPrefix);
    if (tabler && path.size() > kPrefix.size() + kSuffix.size() - 1 && path.ends_with(kSuffix)) {
        std::string_view name =
            path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
        if (!is_embedded(name))
            return std::nullopt;
        return embedded(name);
    }
    for (const auto& redirect : kRedirects)
        if (redirect.kit_path == path)
            return embedded(redirect.name);
    if (tabler)
        return std::nullopt;
    return kit_->load(path);
}

std::expected<std::vector<std::string>, kit::AssetError> IconAssets::list(std::string_view prefix) {
    auto paths = kit_->list(prefix);
    if (!paths)
        return paths;
    for (std::string_view name : kEmbedded) {
        std::string path = fmt::format("{}{}{}", kPrefix, name, kSuffix);
        if (path.starts_with(prefix))
            paths->push_back(std::move(path));
    }
    std::sort(paths->begin(), paths->end());
    paths->erase(std::unique(paths->begin(), paths->end()), paths->end());
    return paths;
}

QByteArray thin_stroke(const QByteArray& svg) {
    constexpr std::string_view from = R"(stroke-width="2")";
    std::string_view text(svg.constData(), std::size_t(svg.size()));
    std::size_t at = text.find(from);
    if (at == std::string_view::npos || !ostrel_core::text::is_valid_utf8(text))
        return svg;
    QByteArray thinner = svg;
    std::string to = fmt::format(R"(stroke-width="{}")", "1.5");
    thinner.replace(qsizetype(at), qsizetype(from.size()), to.data(), qsizetype(to.size()));
    return thinner;
}

void install_icon_assets() {
    kit::install_assets(std::make_shared<IconAssets>());
}

} // namespace ostrel_ui::icons
