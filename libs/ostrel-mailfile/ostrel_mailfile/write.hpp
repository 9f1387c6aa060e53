#pragma once

// The .eml writer: one record as RFC 5322 text with MIME. UTF-8 throughout, CRLF line ends,
// every body base64. Record texts never bring CR, LF or other control characters into a header.

#include <ostrel_mailfile/lib.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mailfile::write {

std::string render_eml(const FileRecord& record);

std::string format_address(const Address& address);
std::string address_list(const std::vector<Address>& addresses);

// Free header text (subject, names): ASCII unchanged, anything else as encoded words of at most
// 42 bytes each. `prefix` is the length of what precedes it on its line ("Subject: "): a value
// that would make the line longer than 998 octets is folded at white space, or encoded when it
// has none.
std::string encode_header_text(std::string_view text, std::size_t prefix = 0);

std::string base64(std::string_view bytes);
std::string base64_lines(std::string_view bytes);

std::string text_part(std::string_view media_type, std::string_view text);
std::string attachment_part(const ostrel_core::store::Attachment& attachment,
                            std::string_view bytes, bool inline_flag);
std::string multipart(std::string_view subtype, std::string_view boundary,
                      const std::vector<std::string>& entities);

// "type/subtype" of RFC 2045 token characters.
bool is_token_media_type(std::string_view type);

} // namespace ostrel_mailfile::write
