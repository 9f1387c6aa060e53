// How an answer to a message starts: the mail module's commands and the reply texts share it.
#pragma once

#include <cstdint>

namespace ostrel_mail_ui {

enum class ResponseKind : std::uint8_t { Reply = 0, ReplyAll = 1, Forward = 2 };

} // namespace ostrel_mail_ui
