#include "ui_kit/widgets/clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace ui_kit::widgets {
namespace {

Clipboard*& replacement() {
    static Clipboard* current = nullptr;
    return current;
}

} // namespace

const QMimeData* SystemClipboard::contents() const {
    QClipboard* system = QGuiApplication::clipboard();
    return system == nullptr ? nullptr : system->mimeData();
}

void SystemClipboard::set_contents(std::unique_ptr<QMimeData> item) {
    if (QClipboard* system = QGuiApplication::clipboard())
        system->setMimeData(item.release()); // the clipboard owns it from here
}

Clipboard& clipboard() {
    static SystemClipboard system;
    Clipboard* current = replacement();
    return current != nullptr ? *current : system;
}

ScopedClipboard::ScopedClipboard(Clipboard& replacement_clipboard)
    : previous_(std::exchange(replacement(), &replacement_clipboard)) {}

ScopedClipboard::~ScopedClipboard() {
    replacement() = previous_;
}

std::unique_ptr<QMimeData> make_item(const ClipboardItem& item) {
    auto data = std::make_unique<QMimeData>();
    data->setText(item.text);
    if (item.html)
        data->setHtml(*item.html);
    if (!item.private_type.isEmpty())
        data->setData(item.private_type, item.private_data);
    return data;
}

QStringList local_files(const QMimeData& item) {
    QStringList paths;
    if (!item.hasUrls())
        return paths;
    for (const QUrl& url : item.urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    return paths;
}

std::optional<std::pair<QString, QByteArray>> first_of_types(const QMimeData& item,
                                                             const QStringList& types) {
    for (const QString& format : item.formats())
        if (types.contains(format))
            return std::pair{format, item.data(format)};
    return std::nullopt;
}

} // namespace ui_kit::widgets
