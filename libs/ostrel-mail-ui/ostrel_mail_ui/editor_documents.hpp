// The editor documents a compose session starts from: a new message's body above its
// signature, a stored message (a draft) opened for editing again, plain text with its quote
// levels, and the body of a reply or forward.
#pragma once

#include <ostrel_core/store.hpp>
#include <rte_model/doc.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::editor {

// One line of the header above a quoted message ("From:" and the sender, ...).
struct QuoteHeaderLine {
    std::string label;
    std::string value;
    bool operator==(const QuoteHeaderLine&) const = default;
};

// An ordinary paragraph of the whole text as one run without style; line breaks stay in it.
rte_model::doc::Block paragraph_from_text(std::string_view text);

// The paragraphs in order; none give one empty paragraph, so a document is never empty.
rte_model::doc::Document document_from_paragraphs(std::vector<rte_model::doc::Block> paragraphs);
rte_model::doc::Document document_from_paragraph(rte_model::doc::Block paragraph);
rte_model::doc::Document document_from_two_paragraphs(rte_model::doc::Block first,
                                                      rte_model::doc::Block second);

// One quote-header paragraph per line: the label in bold, then a space and the value, both
// taken as they are.
std::vector<rte_model::doc::Block>
quote_header_paragraphs(const std::vector<QuoteHeaderLine>& lines);

// Plain text read as a body: one paragraph per line, leading ">" making it a quote of that depth.
rte_model::doc::Document document_from_quoted_text(std::string_view text);

// The body of a reply or forward: two empty paragraphs to write in, the signature paragraphs,
// the header lines, then `answered` quoted one level deeper than its own ">" say.
rte_model::doc::Document reply_document(std::vector<rte_model::doc::Block> signature,
                                        const std::vector<QuoteHeaderLine>& header,
                                        std::string_view answered);

// Two empty paragraphs, then `blocks` (a signature's), so the caret stands one blank line above
// the signature; one empty paragraph without blocks.
rte_model::doc::Document document_from_plain_text(std::vector<rte_model::doc::Block> blocks);

// The HTML imported, its "cid:" pictures taken from `images` (content ids compared with ASCII
// case ignored) and an unloadable picture without alternative text written as
// "mail-image-placeholder"; a blank HTML gives the plain text with its quote levels.
rte_model::doc::Document body_document(std::string_view html, std::string_view text,
                                       std::span<const ostrel_core::store::InlineImage> images);

} // namespace ostrel_mail_ui::editor
