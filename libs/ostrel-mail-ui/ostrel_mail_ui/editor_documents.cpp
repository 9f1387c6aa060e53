/*
 * Turns plain text, signature blocks, quote headers and stored HTML into editor documents. Text is
 * cut into paragraphs by the quoting helpers, each becomes a block whose kind carries its quote
 * depth, and the list is then made into a document. HTML goes through the importer instead, with a
 * resolver that looks pictures up among the message's inline images.
 */
#include "ostrel_mail_ui/editor_documents.hpp"

#include <memory>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/quoting.hpp>
#include <rte_html/import.hpp>
#include <utility>

namespace ostrel_mail_ui::editor {

namespace {

namespace doc = rte_model::doc;

// Holds a view of the caller's images, not a copy, so it must not outlive them; body_document()
// makes one for a single import call.
class InlineImages final : public rte_html::import::ImageResolver {
public:
    explicit InlineImages(std::span<const ostrel_core::store::InlineImage> images)
        : images_(images) {}

    std::optional<rte_html::import::ResolvedImage>
    image_for_content_id(std::string_view content_id) const override {
        for (const ostrel_core::store::InlineImage& image : images_) {
            // When several images share a content id, the first one is used.
            if (!ostrel_core::store::same_content_id(content_id, image.content_id))
                continue;
            // The bytes are copied, so the resolved picture no longer depends on the span.
            auto bytes = std::make_shared<std::vector<std::uint8_t>>(image.data.size());
            for (std::size_t i = 0; i < image.data.size(); ++i)
                (*bytes)[i] = static_cast<std::uint8_t>(image.data[i]);
            return rte_html::import::ResolvedImage{std::move(bytes), image.mime_type};
        }
        return std::nullopt;
    }

private:
    std::span<const ostrel_core::store::InlineImage> images_;
};

doc::Block from_paragraph(quoting::Paragraph paragraph) {
    doc::Block block = paragraph_from_text(paragraph.text);
    // Depth 0 keeps the block's default kind; depth 2 gives Quote{2}.
    if (paragraph.depth > 0)
        block.kind = doc::Quote{paragraph.depth};
    return block;
}

} // namespace

doc::Block paragraph_from_text(std::string_view text) {
    doc::Block block;
    block.runs.push_back(doc::Run{std::string(text), {}, std::nullopt});
    block.normalize_runs();
    return block;
}

doc::Document document_from_paragraphs(std::vector<doc::Block> paragraphs) {
    // From no blocks the document keeps its one empty paragraph.
    return doc::Document::from_blocks(std::move(paragraphs));
}

doc::Document document_from_paragraph(doc::Block paragraph) {
    std::vector<doc::Block> one;
    one.push_back(std::move(paragraph));
    return document_from_paragraphs(std::move(one));
}

doc::Document document_from_two_paragraphs(doc::Block first, doc::Block second) {
    std::vector<doc::Block> two;
    two.push_back(std::move(first));
    two.push_back(std::move(second));
    return document_from_paragraphs(std::move(two));
}

std::vector<doc::Block> quote_header_paragraphs(const std::vector<QuoteHeaderLine>& lines) {
    std::vector<doc::Block> out;
    out.reserve(lines.size());
    for (const QuoteHeaderLine& line : lines) {
        doc::Block block;
        block.kind = doc::QuoteHeader{};
        doc::RunStyle bold;
        bold.bold = true;
        block.runs.push_back(doc::Run{line.label, bold, std::nullopt});
        // The space belongs to the plain run: label "From:" and value "Ann" give a bold "From:"
        // followed by an unstyled " Ann".
        block.runs.push_back(doc::Run{" " + line.value, {}, std::nullopt});
        block.normalize_runs();
        out.push_back(std::move(block));
    }
    return out;
}

doc::Document document_from_quoted_text(std::string_view text) {
    std::vector<doc::Block> blocks;
    for (quoting::Paragraph& paragraph : quoting::body_paragraphs(text))
        blocks.push_back(from_paragraph(std::move(paragraph)));
    return document_from_paragraphs(std::move(blocks));
}

doc::Document reply_document(std::vector<doc::Block> signature,
                             const std::vector<QuoteHeaderLine>& header,
                             std::string_view answered) {
    // The two blocks exist even when everything else is empty. With two signature blocks and three
    // header lines, the quoted text starts at index 7.
    std::vector<doc::Block> blocks(2);
    for (doc::Block& block : signature) {
        // Whatever kind the block came with is replaced; its runs stay.
        block.kind = doc::Signature{};
        blocks.push_back(std::move(block));
    }
    for (doc::Block& block : quote_header_paragraphs(header))
        blocks.push_back(std::move(block));
    for (quoting::Paragraph& paragraph : quoting::answered_paragraphs(answered))
        blocks.push_back(from_paragraph(std::move(paragraph)));
    return document_from_paragraphs(std::move(blocks));
}

doc::Document document_from_plain_text(std::vector<doc::Block> blocks) {
    if (blocks.empty())
        return doc::Document();
    std::vector<doc::Block> all;
    all.reserve(blocks.size() + 2);
    all.emplace_back();
    all.emplace_back();
    // Unlike in reply_document(), the blocks keep the kind they came with.
    for (doc::Block& block : blocks)
        all.push_back(std::move(block));
    return doc::Document::from_blocks(std::move(all));
}

doc::Document body_document(std::string_view html, std::string_view text,
                            std::span<const ostrel_core::store::InlineImage> images) {
    // Only the markup itself is tested: HTML that has tags but shows nothing still counts as HTML
    // and is not replaced by the text.
    if (ostrel_core::text::trim(html).empty())
        return document_from_quoted_text(text);
    rte_html::import::ImportOptions options;
    options.image_placeholder = ostrel_i18n::tr("mail-image-placeholder");
    return rte_html::import::import_html_with(html, options, InlineImages(images));
}

} // namespace ostrel_mail_ui::editor
