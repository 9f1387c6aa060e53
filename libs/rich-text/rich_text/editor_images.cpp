/*
 * Sizes and inserts new images and decodes stored ones for drawing. Inserted bytes pass type
 * detection, conversion of BMP to PNG, a check of their dimensions and the editor's byte limit
 * before they reach the document state. For drawing, the editor looks in a cache keyed by the
 * address of the shared bytes and decodes on a miss, at the display size in device pixels.
 */
#include "rich_text/editor_images.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <utility>

namespace rich_text::editor {

// A natural size of 1200 x 800 gives 600 x 400; 3000 x 1 would round to a height of 0 and gets 1.
// A width of 0 returns early, so the division never meets it.
rte_model::doc::ImageSize inserted_image_size(rte_model::doc::ImageSize natural) {
    if (natural.width <= max_inserted_image_width)
        return natural;
    const double height =
        std::round(static_cast<double>(natural.height) * max_inserted_image_width / natural.width);
    const double clamped = std::clamp(height, 1.0, 4294967295.0);
    return {max_inserted_image_width, static_cast<std::uint32_t>(clamped)};
}

const char* drawable_format(std::string_view mime_type) {
    struct Entry {
        std::string_view mime;
        const char* format;
    };
    static constexpr Entry formats[] = {
        {"image/png", "png"},   {"image/jpeg", "jpeg"},   {"image/webp", "webp"},
        {"image/gif", "gif"},   {"image/svg+xml", "svg"}, {"image/bmp", "bmp"},
        {"image/tiff", "tiff"}, {"image/ico", "ico"},     {"image/x-portable-anymap", "pnm"},
    };
    for (const Entry& entry : formats)
        if (entry.mime == mime_type)
            return entry.format;
    return nullptr;
}

QImage decode_for_drawing(std::span<const std::uint8_t> bytes, std::string_view mime_type,
                          QSize target) {
    const char* format = drawable_format(mime_type);
    if (format == nullptr || bytes.empty())
        return {};
    // The buffer only reads: the bytes stay where the document keeps them.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false); // the declared type, not a guess from the bytes
    // This Qt setting is static and holds for every QImageReader in the process. It also bounds
    // images whose header gives no size, which the check below lets through.
    reader.setAllocationLimit(image_decode_limit_mib);
    // The product is taken in doubles because int could overflow. The limit is 134217728 bytes at
    // 4 per pixel, so 8000 x 5000 with its 160000000 bytes is refused.
    const QSize natural = reader.size();
    // Refused before any pixel is decoded: the header alone says how large the image is.
    if (natural.isValid() && static_cast<double>(natural.width()) * natural.height() * 4.0 >
                                 static_cast<double>(image_decode_limit_mib) * 1024.0 * 1024.0)
        return {};
    // Each side is bounded on its own: a 1000 x 500 image with a 600 x 700 target decodes at 600 x
    // 500.
    if (natural.isValid() && target.isValid() && !target.isEmpty() &&
        (target.width() < natural.width() || target.height() < natural.height()))
        reader.setScaledSize(target.boundedTo(natural));
    QImage image = reader.read();
    return image;
}

QImage RichTextEditor::decoded_image(const rte_model::doc::InlineImage& image) const {
    if (!image.data)
        return {};
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // The cap of 1 << 20 is applied before the cast, since a huge declared size would not fit an
    // int.
    const QSize size(static_cast<int>(std::ceil(std::min<double>(image.width, 1 << 20) * ratio)),
                     static_cast<int>(std::ceil(std::min<double>(image.height, 1 << 20) * ratio)));
    const void* key = image.data.get();
    if (auto it = decoded_images.find(key); it != decoded_images.end()) {
        // A freed address can be reused by other bytes, so the entry's weak source must still be
        // this very data. Another size, after a resize or a new pixel ratio, also decodes again.
        if (it->second.source.lock() == image.data && it->second.size == size)
            return it->second.image;
        decoded_images.erase(it);
    }
    QImage decoded = decode_for_drawing(*image.data, image.mime_type, size);
    if (!decoded.isNull())
        decoded.setDevicePixelRatio(ratio);
    // A failed decode is cached as a null image too, so broken data is not decoded at every call.
    decoded_images.emplace(key, DecodedImage{image.data, decoded, size});
    return decoded;
}

bool RichTextEditor::insert_image(std::vector<std::uint8_t> bytes, std::string_view fallback_mime,
                                  Ctx& cx) {
    std::optional<std::string_view> detected = rte_model::doc::image_mime_type(bytes);
    if (detected == "image/bmp") {
        auto png = convert_to_png(bytes);
        if (!png)
            return false;
        bytes = std::move(*png);
        detected = rte_model::doc::image_mime_type(bytes);
    }
    const auto natural = rte_model::doc::image_dimensions(bytes);
    if (!natural)
        return false;
    // The limit applies to the bytes as they would be stored, after any BMP conversion; exactly
    // the limit still passes. With either level of the optional empty there is no limit.
    if (image_limit && image_limit->has_value() && **image_limit < bytes.size()) {
        cx.emit(RichTextEvent{ImageTooLarge{bytes.size()}});
        return false;
    }
    const auto display = inserted_image_size(*natural);
    rte_model::doc::InlineImage image;
    image.mime_type = detected ? std::string(*detected) : std::string(fallback_mime);
    image.data = rte_model::doc::make_image_bytes(std::move(bytes));
    image.width = display.width;
    image.height = display.height;
    return update_state(
        [&](rte_model::state::EditorState& s) { return s.insert_image(std::move(image)); }, cx);
}

} // namespace rich_text::editor
