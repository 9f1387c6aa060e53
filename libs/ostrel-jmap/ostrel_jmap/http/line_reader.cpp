// The event-stream line reader of the transport.
#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/http.hpp>

namespace ostrel_jmap::http {

LineReader::LineReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

std::expected<std::optional<std::string>, TransportErrorKind> LineReader::read_line() {
    std::string line;
    for (;;) {
        auto chunk = source_->fill();
        if (!chunk) {
            return std::unexpected(std::move(chunk.error()));
        }
        if (chunk->empty()) {
            return std::optional<std::string>{};
        }
        if (last_was_cr_) {
            last_was_cr_ = false;
            if (chunk->front() == '\n') {
                source_->consume(1);
                continue;
            }
        }
        const auto pos = chunk->find_first_of("\r\n");
        if (pos != std::string_view::npos) {
            line.append(chunk->substr(0, pos));
            last_was_cr_ = (*chunk)[pos] == '\r';
            source_->consume(pos + 1);
            if (ostrel_core::text::is_valid_utf8(line)) {
                return std::optional<std::string>(std::move(line));
            }
            return std::optional<std::string>(
                ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(line)));
        }
        line.append(*chunk);
        source_->consume(chunk->size());
        if (line.size() > kMaxLine) {
            return std::unexpected(TransportErrorKind::other("stream line too long"));
        }
    }
}

} // namespace ostrel_jmap::http
