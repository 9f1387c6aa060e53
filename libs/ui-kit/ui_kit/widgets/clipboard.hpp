// The desktop clipboard as the application uses it: one item (a QMimeData) at a time. Code
// reaches it through `clipboard()`, the system clipboard unless a test put a recording one in
// its place, so copy and paste are testable without a desktop.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace ui_kit::widgets {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The current item; null when the clipboard holds nothing. Valid until the next write.
    virtual const QMimeData* contents() const = 0;
    // Replaces the item.
    virtual void set_contents(std::unique_ptr<QMimeData> item) = 0;
};

// The desktop's clipboard, through the GUI application.
class SystemClipboard final : public Clipboard {
public:
    const QMimeData* contents() const override;
    void set_contents(std::unique_ptr<QMimeData> item) override;
};

// The clipboard in use: the system clipboard unless a `ScopedClipboard` replaced it.
Clipboard& clipboard();

// Makes `replacement` the clipboard in use while the guard lives, then the previous one again.
class ScopedClipboard {
public:
    explicit ScopedClipboard(Clipboard& replacement);
    ~ScopedClipboard();
    ScopedClipboard(const ScopedClipboard&) = delete;
    ScopedClipboard& operator=(const ScopedClipboard&) = delete;

private:
    Clipboard* previous_;
};

// An item of plain text, its HTML form for other programs ("text/html", optional) and data
// under a private type that only this application reads back (none while the type is empty).
struct ClipboardItem {
    QString text;
    std::optional<QString> html;
    QString private_type;
    QByteArray private_data;
};
std::unique_ptr<QMimeData> make_item(const ClipboardItem& item);

// The paths of the item's `file:` URLs, in order. Other URLs (a browser's list of links) are no
// files: their text still pastes.
QStringList local_files(const QMimeData& item);

// The first of the item's formats, in the item's own order, that is one of `types`, with its
// bytes. Formats Qt only converts to (its image and colour types) are never offered here.
std::optional<std::pair<QString, QByteArray>> first_of_types(const QMimeData& item,
                                                             const QStringList& types);

namespace testing {

// For tests: an in-process clipboard in use from construction to destruction. It keeps the last
// item and counts the writes; `fill` sets an item as another program would, without counting.
class RecordingClipboard final : public Clipboard {
public:
    RecordingClipboard() : scope_(*this) {}

    const QMimeData* contents() const override { return item_.get(); }
    void set_contents(std::unique_ptr<QMimeData> item) override {
        ++writes;
        item_ = std::move(item);
    }
    void fill(std::unique_ptr<QMimeData> item) { item_ = std::move(item); }

    int writes = 0;

private:
    std::unique_ptr<QMimeData> item_;
    ScopedClipboard scope_;
};

} // namespace testing

} // namespace ui_kit::widgets
