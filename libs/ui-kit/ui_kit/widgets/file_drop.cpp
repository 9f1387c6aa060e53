#include "ui_kit/widgets/file_drop.hpp"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <ui_kit/app.hpp>

namespace ui_kit::widgets {
namespace {

// A move would let the source delete its file once we have it, and we only read it.
std::optional<Qt::DropAction> reading_action(Qt::DropActions offered) {
    if (offered.testFlag(Qt::CopyAction))
        return Qt::CopyAction;
    if (offered.testFlag(Qt::LinkAction))
        return Qt::LinkAction;
    return std::nullopt;
}

} // namespace

FilePaths local_files(const QMimeData* data) {
    FilePaths paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString file = url.toLocalFile();
        if (file.isEmpty())
            continue;
        // The file system's own bytes for the name, as the file manager meant it.
        paths.emplace_back(QFile::encodeName(file).toStdString());
    }
    return paths;
}

FileDropTarget::FileDropTarget(QWidget* widget, Drop drop, Accepts accepts)
    : QObject(widget), drop_(std::move(drop)), accepts_(std::move(accepts)) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

FileDropTarget* FileDropTarget::attach(QWidget* widget, Drop drop, Accepts accepts) {
    App::current().assert_main_thread();
    delete of(widget);
    return new FileDropTarget(widget, std::move(drop), std::move(accepts));
}

FileDropTarget* FileDropTarget::of(QWidget* widget) {
    return widget->findChild<FileDropTarget*>(QString(), Qt::FindDirectChildrenOnly);
}

bool FileDropTarget::takes(const QMimeData* data, FilePaths* paths) const {
    FilePaths files = local_files(data);
    if (files.empty() || (accepts_ && !accepts_(files)))
        return false;
    if (paths != nullptr)
        *paths = std::move(files);
    return true;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const auto action = reading_action(drag->possibleActions());
        if (!action || !takes(drag->mimeData(), nullptr))
            return false;
        drag->setDropAction(*action);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const auto action = reading_action(drop->possibleActions());
        FilePaths paths;
        if (!action || !takes(drop->mimeData(), &paths))
            return false;
        drop->setDropAction(*action);
        drop->accept();
        if (drop_)
            drop_(std::move(paths));
        return true;
    }
    default:
        return false;
    }
}

} // namespace ui_kit::widgets
