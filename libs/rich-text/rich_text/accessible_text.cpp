/*
 * Writes the document's plain text in a single pass over the blocks and notes, while writing, how
 * its offsets and those of the joined text correspond. One table grows with every plain unit
 * written, the other with every joined unit passed, so both lookups are a clamped array access
 * afterwards. Markers, indents and image texts lengthen the plain side alone.
 */
#include <ostrel_core/text.hpp>
#include <rich_text/accessible_text.hpp>
#include <rte_model/lists.hpp>
#include <string>

namespace rich_text::editor {
namespace {

namespace doc = rte_model::doc;

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr char16_t kLineSeparator = u'\u2028';

// "•", "◦", "▪" by level, as the plain text writes them.
constexpr std::string_view kBullets[3] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};

} // namespace

PlainTextMap::PlainTextMap(const std::vector<doc::Block>& blocks) {
    const auto numbers = rte_model::lists::number_list_items(blocks);
    std::size_t joined = 0;
    // Text that stands for nothing of the joined text maps to the boundary before it.
    auto emit = [&](const QString& text) {
        // Must run before `joined` advances: each plain unit is filed under the joined boundary in
        // front of it.
        for (qsizetype i = 0; i < text.size(); ++i)
            joined_of_plain_.push_back(joined);
        text_ += text;
    };
    for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
        const doc::Block& b = blocks[bi];
        if (bi > 0) {
            emit(QStringLiteral("\n"));
            ++joined;
        }
        std::string marker;
        if (b.list == doc::ListKind::Bullets)
            marker = std::string(kBullets[b.level % 3]) + " ";
        else if (b.list == doc::ListKind::Numbers)
            marker = rte_model::lists::marker_text(b.level, numbers[bi].value_or(1)) + " ";
        const std::string indent(2 * static_cast<std::size_t>(b.level), ' ');
        // Spaces as wide as indent and marker together, so a bullet at level 1 continues after
        // four spaces.
        const QString continuation =
            qstring(indent + std::string(ostrel_core::text::char_count(marker), ' '));
        emit(qstring(indent + marker));
        // A block's start maps behind its marker. For "ab" followed by a level 0 bullet "c", the
        // plain text is "ab\n• c" and joined offset 3 gives plain offset 5.
        plain_of_joined_.push_back(static_cast<int>(text_.size()));
        for (const doc::Run& run : b.runs) {
            if (run.image) {
                const std::string_view alt = ostrel_core::text::trim(run.image->alt);
                if (!alt.empty()) {
                    QString shown = QStringLiteral("[") + qstring(alt) + QStringLiteral("]");
                    shown.replace(QChar(kLineSeparator), QStringLiteral("\n") + continuation);
                    emit(shown);
                }
                joined += static_cast<std::size_t>(qstring(run.text).size());
                // Boundaries within and after the image's text share the offset behind the
                // bracketed text; the boundary before the image keeps its earlier entry.
                plain_of_joined_.resize(joined + 1, static_cast<int>(text_.size()));
                continue;
            }
            for (const QChar unit : qstring(run.text)) {
                if (unit.unicode() == kLineSeparator)
                    emit(QStringLiteral("\n") + continuation);
                else
                    emit(QString(unit));
                ++joined;
                plain_of_joined_.push_back(static_cast<int>(text_.size()));
            }
        }
    }
    // With no blocks, both tables still get one entry, which the lookups' `size() - 1` and
    // `front()` rely on.
    if (plain_of_joined_.empty())
        plain_of_joined_.push_back(0);
    joined_of_plain_.push_back(joined);
}

int PlainTextMap::plain_of_joined(std::size_t joined) const {
    return plain_of_joined_[std::min(joined, plain_of_joined_.size() - 1)];
}

std::size_t PlainTextMap::joined_of_plain(int plain) const {
    if (plain <= 0)
        return joined_of_plain_.front();
    return joined_of_plain_[std::min(static_cast<std::size_t>(plain), joined_of_plain_.size() - 1)];
}

} // namespace rich_text::editor
