#pragma once

// A plain-text body as the HTML the body view shows: paragraphs split at blank lines, hard line
// breaks kept, and lines quoted with ">" as grey-barred blocks nested by their depth, inside the
// reading pane's own body style. The text comes from outside, so the conversion is one pass:
// its time and its output grow linearly with the text.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::reading {

// The whole document: the frame with the body style, and the converted text inside. Never
// fails; the empty text gives the frame alone.
std::string plain_text_to_html(std::string_view text);

// Appends `lines` (already escaped) as one paragraph, joined by "<br>", and empties them; no
// lines append nothing.
void push_text_paragraph(std::string& out, std::vector<std::string>& lines);

} // namespace ostrel_mail_ui::reading
