// The editor documents a compose session starts from: a new message's body above its
// signature, and a stored message (a draft) opened for editing again.
#pragma once

#include <ostrel_core/store.hpp>
#include <rte_model/doc.hpp>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::editor {

// Two empty paragraphs, then `blocks` (a signature's), so the caret stands one blank line above
// the signature; one empty paragraph without blocks.
rte_model::doc::Document document_from_plain_text(std::vector<rte_model::doc::Block> blocks);

// The HTML imported, its "cid:" pictures taken from `images` (content ids compared with ASCII
// case ignored) and an unloadable picture without alternative text written as
// "mail-image-placeholder"; a blank HTML gives the plain text, one paragraph per line.
rte_model::doc::Document body_document(std::string_view html, std::string_view text,
                                       std::span<const ostrel_core::store::InlineImage> images);

} // namespace ostrel_mail_ui::editor
