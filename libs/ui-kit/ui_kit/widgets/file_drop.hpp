// Files dropped from other programs (a file manager, the desktop) onto a widget. Only drags that
// carry local files are taken, and only as a copy; their paths go to a callback. The program's
// own drags run through the DragController and never reach this.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <vector>

class QMimeData;
class QWidget;

namespace ui_kit::widgets {

using FilePaths = std::vector<std::filesystem::path>;

// The local files among the data's URLs, in their order; other URLs are left out.
FilePaths local_files(const QMimeData* data);

// Kept as the widget's child, so it ends with it.
class FileDropTarget final : public QObject {
    Q_OBJECT
public:
    // Whether a drag with these files is taken; without one, any local file is.
    using Accepts = std::function<bool(const FilePaths&)>;
    using Drop = std::function<void(FilePaths)>;

    // Makes `widget` take drops of local files; replaces a target attached before.
    static FileDropTarget* attach(QWidget* widget, Drop drop, Accepts accepts = {});
    // The target of `widget` itself, if any.
    static FileDropTarget* of(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileDropTarget(QWidget* widget, Drop drop, Accepts accepts);
    bool takes(const QMimeData* data, FilePaths* paths) const;

    Drop drop_;
    Accepts accepts_;
};

} // namespace ui_kit::widgets
