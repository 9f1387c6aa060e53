// Signatures in compose bodies: a stored signature's HTML as signature paragraphs, the signature
// block of a body, which stored signature a block is, the signature that follows a change of the
// sending account while the user left the block alone, and the way back to HTML for the
// signature options.
#pragma once

#include <optional>
#include <ostrel_mail_ui/display_settings.hpp>
#include <rich_text/editor.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel_mail_ui::signatures {

using SignatureEntry = list::Signature;

// The HTML imported; a blank one is a single empty paragraph.
rte_model::doc::Document signature_document(std::string_view html);

// The entry's HTML (`reply_html` for a reply when the entry has one, blank or not) as paragraphs
// tagged signature; none for a blank HTML.
std::vector<rte_model::doc::Block> signature_for_compose(const SignatureEntry& entry,
                                                         bool for_reply);

// Copies of the first stretch of signature paragraphs of `document`; none without one.
std::vector<rte_model::doc::Block> signature_paragraphs(const rte_model::doc::Document& document);

// The id of the first entry whose paragraphs for the kind are exactly `blocks`; none for no
// blocks.
std::optional<std::string> signature_id_of_blocks(const std::vector<SignatureEntry>& entries,
                                                  bool for_reply,
                                                  const std::vector<rte_model::doc::Block>& blocks);

// The signature to put in after the sending account changed to the one of `settings`: none when
// `current` (the body's block now) is no longer `reference` (what was put in last), so an edited
// or removed signature stays as the user left it; none when the new one is what is there already.
// Otherwise the account's signature for the kind (its first `first_choice` entry, else its first
// preset that may be put in, else its default for the kind), empty when it has none.
std::optional<std::vector<rte_model::doc::Block>>
pick_signature(const list::SignatureSettings& settings, bool for_reply,
               const std::vector<rte_model::doc::Block>& current,
               const std::vector<rte_model::doc::Block>& reference);

// The document as HTML for storing, pictures inside it; the empty text when no paragraph has
// anything in it.
std::string signature_html(const rte_model::doc::Document& document);

// Puts `paragraphs` in place of the editor's signature block (an empty list removes it) as one
// undo step and one change of the document.
void replace_signature_block(const ui_kit::Handle<rich_text::editor::RichTextEditor>& editor,
                             std::vector<rte_model::doc::Block> paragraphs);

} // namespace ostrel_mail_ui::signatures

namespace ostrel_mail_ui::session {

struct DefaultSignature {
    std::string name;
    std::string html;
    bool operator==(const DefaultSignature&) const = default;
};

// The template the signature options start a new signature from: the greeting, then `text`, as
// "mail-compose-signature-default".
DefaultSignature default_signature(std::string_view text);

} // namespace ostrel_mail_ui::session
