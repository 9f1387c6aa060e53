#pragma once

// Small pure steps behind the reactions of the message body view: the address of an activated
// mail link, the proposed file name of a picture to save, the calendar invitation among the
// attachments, the trusted-sender comparison and the view's localised texts. All of them take
// text from outside the program and never fail.

#include <html_view/view/html_view.hpp>
#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::reading {

// The one address of a mail link target (the text after the scheme, as the sanitiser kept it):
// the text before the first "?", of that the part before the first ",", trimmed. None when it
// has no "@" or any Unicode white space inside. Percent-escapes stay as written.
std::optional<std::string> mail_link_address(std::string_view target);

// The proposed name for saving a picture of the body: the last path segment of an https
// address up to its last ".", else "mail-reading-image-default-name"; the extension follows the
// picture's first bytes (gif, png, jpg, bmp, webp), "bin" for anything else.
std::string image_file_name(std::string_view url, std::string_view bytes);

// The first attachment that is a calendar invitation: a MIME type starting with "text/calendar"
// or exactly "application/ics", or a name ending in ".ics", ASCII case ignored throughout.
std::optional<ostrel_core::store::Attachment>
find_invitation(const std::vector<ostrel_core::store::Attachment>& attachments);

// True when an entry, trimmed, equals the trimmed address with ASCII letters compared without
// case.
bool address_in_list(const std::vector<std::string>& list, std::string_view address);

// The body view's nine texts in the current language. The link warning keeps the tokens
// "{shown}" and "{actual}", which the view fills with the link's two host names.
html_view::view::HtmlViewLabels html_view_labels();

} // namespace ostrel_mail_ui::reading
