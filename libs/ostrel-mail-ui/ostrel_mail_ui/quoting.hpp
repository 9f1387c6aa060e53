#pragma once

// Plain text and quote levels: a plain-text body read into paragraphs that keep the levels written
// as leading ">", the answered text of a reply or forward as quote paragraphs one level deeper,
// and the filter that decides which recipient suggestions are offered. The rich-text editor
// turns these paragraphs into its blocks.

#include <cstdint>
#include <optional>
#include <ostrel_ui/recipient_field/text_rules.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ostrel_mail_ui::quoting {

// An ordinary paragraph (depth 0) or a quote paragraph of depth 1 to 255.
struct Paragraph {
    std::string text;
    std::uint8_t depth = 0;
    bool operator==(const Paragraph&) const = default;
};

// One paragraph per line. A line ends at a line feed, which goes together with a carriage
// return right before it; a line feed at the very end starts no further line, and the empty
// text gives no paragraph. Leading ">" set the depth (saturating at 255) and are dropped with
// one space after them; a line without ">" stays as it is.
std::vector<Paragraph> body_paragraphs(std::string_view text);

// One quote paragraph per piece between line feeds: a carriage return before a line feed stays,
// a line feed at the very end gives a last empty piece, the empty text one empty piece. The
// depth is 1 plus the leading ">" (saturating at 255); one space after them is dropped, also
// from a piece without ">".
std::vector<Paragraph> answered_paragraphs(std::string_view text);

// A recipient suggestion: an address with an optional display name, as the recipient fields
// hold it.
using Candidate = ostrel_ui::recipient_field::Recipient;

// The recipient suggestion filter: keeps a candidate with a personal (not a system) address
// whose Unicode lower-cased address no candidate it kept before had.
class RecipientFilter {
public:
    bool keep(const Candidate& candidate) { return keep_address(candidate.address); }
    bool keep_address(std::string_view address);

private:
    std::unordered_set<std::string> seen_;
};

} // namespace ostrel_mail_ui::quoting
