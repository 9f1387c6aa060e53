#pragma once

// What assistive technology reads of the editor: the document as plain text (list markers,
// indents, "[alternative text]" for images, soft line breaks as new lines with the item's
// indent), and the two ways between its offsets and those of the joined text the editor's text
// input counts in. Both count UTF-16 code units.

#include <QString>
#include <cstddef>
#include <rte_model/doc.hpp>
#include <vector>

namespace rich_text::editor {

class PlainTextMap {
public:
    explicit PlainTextMap(const std::vector<rte_model::doc::Block>& blocks);

    // Equal to `render_plain_text(blocks, false)`.
    const QString& text() const { return text_; }
    int length() const { return static_cast<int>(text_.size()); }
    // Offsets outside the texts are clamped. A plain offset inside a list marker or an image's
    // text maps to the joined offset before it.
    int plain_of_joined(std::size_t joined) const;
    std::size_t joined_of_plain(int plain) const;

private:
    QString text_;
    std::vector<int> plain_of_joined_;         // one per boundary of the joined text
    std::vector<std::size_t> joined_of_plain_; // one per boundary of the plain text
};

} // namespace rich_text::editor
