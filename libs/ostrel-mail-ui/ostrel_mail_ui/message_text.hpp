#pragma once

// Message data as text for display and for compose: the HTML the body view gets, one mailbox
// and a list of them as a line, the recipients of a reply to all, and a folder's label in a
// folder chooser. Pure functions for the main thread. Where they trim, they remove Unicode
// White_Space at both ends; two addresses are the same when their trimmed texts are equal with
// only A–Z folded to a–z.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::reading {

// HTML parts above this many bytes are shown as their plain text, so that a huge message opens
// quickly; a part of exactly this size is still shown as HTML.
inline constexpr std::size_t kMaxDisplayHtmlBytes = 2'097'152;

// The body's HTML part when it has one of at most `kMaxDisplayHtmlBytes` that is not blank;
// otherwise its plain text as HTML (`plain_text_to_html`).
std::string display_html(const ostrel_core::store::MessageBody& body);

// The body has an HTML part that is too large to be shown as HTML.
bool html_too_large(const ostrel_core::store::MessageBody& body);

// The body view shows the HTML part itself: there is one of at most `kMaxDisplayHtmlBytes`
// that is not blank.
bool shows_html(const ostrel_core::store::MessageBody& body);

// The address rule: the trimmed texts are equal with ASCII letters compared without case.
bool same_address(std::string_view a, std::string_view b);
// The key under which addresses the rule calls the same are equal (for sets of addresses).
std::string address_key(std::string_view address);

// "name <address>" from the trimmed texts; the trimmed address alone when the name is blank or
// the same as the address.
std::string format_mailbox(std::string_view name, std::string_view address);

// Each address in its display form (`Address::fmt`), joined by "; " in list order.
std::string join_mailboxes(std::span<const ostrel_core::Address> addresses);

} // namespace ostrel_mail_ui::reading

namespace ostrel_mail_ui::session {

// Who a reply to all goes to: `first` (the sender side), then To, then Cc, in that order; blank
// addresses and repeats of an address already taken are left out. Each taken address is
// trimmed and keeps its display name.
std::vector<ostrel_core::Address>
reply_all_recipients(const std::optional<ostrel_core::Address>& first,
                     std::span<const ostrel_core::Address> to,
                     std::span<const ostrel_core::Address> cc);

} // namespace ostrel_mail_ui::session

namespace ostrel_mail_ui::module {

// A folder in a folder chooser: one U+2003 EM SPACE per level of `depth` (0 for a top-level
// folder), then its display name (the localised name of a role folder, else its own name).
std::string indented_folder_label(ostrel_core::store::FolderRole role, std::string_view name,
                                  std::uint32_t depth);

// Whether an address-book entry matches a typed query: its address or its display name, in full
// Unicode lower case, contains `lowered_query` (which the caller lower-cased once).
bool address_matches(std::string_view lowered_query, std::string_view address,
                     const std::optional<std::string>& name);

} // namespace ostrel_mail_ui::module
