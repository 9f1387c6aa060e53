#pragma once

// Text-line clean-up, used when the mail methods turn HTML into plain text.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::mail {

// Splits at each LF (a CR right before it is dropped), trims each line of Unicode White_Space
// and leaves out the lines that are then empty.
std::vector<std::string> clean_lines(std::string_view text);

} // namespace ostrel_jmap::mail
