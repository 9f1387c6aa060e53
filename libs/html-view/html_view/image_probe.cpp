// Image headers through Qt's image readers; the only part of the sanitiser that uses Qt.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <html_view/sanitize.hpp>

namespace html_view::sanitize {
namespace {

const char* format_of(std::string_view b) {
    if (b.starts_with("\x89PNG\r\n\x1a\n")) {
        return "png";
    }
    if (b.starts_with("\xFF\xD8\xFF")) {
        return "jpeg";
    }
    if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) {
        return "gif";
    }
    if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") {
        return "webp";
    }
    if (b.starts_with("BM")) {
        return "bmp";
    }
    return nullptr;
}

} // namespace

std::expected<ImageProbe, ProbeError> probe_image(std::string_view bytes, std::uint64_t limit) {
    if (bytes.size() > limit) {
        return std::unexpected(ProbeError::TooLarge);
    }
    const char* format = format_of(bytes);
    if (!format) {
        return std::unexpected(ProbeError::Unsupported);
    }
    const QByteArray data =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::unexpected(ProbeError::Undecodable);
    }
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(512); // MiB
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.width() <= 0 || size.height() <= 0) {
        return std::unexpected(ProbeError::Undecodable);
    }
    const auto width = static_cast<std::uint64_t>(size.width());
    const auto height = static_cast<std::uint64_t>(size.height());
    const std::uint64_t pixels = width * height;
    if (pixels > max_image_pixels) {
        return std::unexpected(ProbeError::Undecodable);
    }
    std::uint64_t decoded = pixels * 4;
    const QImage::Format native = reader.imageFormat();
    if (native != QImage::Format_RGBA8888) {
        // The decoder's own output comes first and is converted afterwards; an unknown native
        // format is counted as 32 bits a pixel.
        const int bits =
            native == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(native).bitsPerPixel();
        decoded += (pixels * static_cast<std::uint64_t>(std::max(bits, 1)) + 7) / 8;
    }
    return ImageProbe{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      decoded};
}

} // namespace html_view::sanitize
