#include <ostrel_core/text.hpp>
#include <ostrel_jmap/mail/lines.hpp>

namespace ostrel_jmap::mail {

std::vector<std::string> clean_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(start, end - start);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = ostrel_core::text::trim(line);
        if (!line.empty()) {
            lines.emplace_back(line);
        }
        if (lf == std::string_view::npos) {
            break;
        }
        start = lf + 1;
    }
    return lines;
}

} // namespace ostrel_jmap::mail
