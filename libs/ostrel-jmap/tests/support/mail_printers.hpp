// Test support: readable gtest output for the mail operation results.
#pragma once

#include <ostream>
#include <ostrel_jmap/mail/frame.hpp>

namespace ostrel_jmap::mail::api {

inline void PrintTo(const MailError& e, std::ostream* os) {
    *os << "MailError(" << static_cast<int>(e.kind) << ", \"" << e.text << "\")";
}

inline void PrintTo(const ReplaySuccess& s, std::ostream* os) {
    *os << "ReplaySuccess(message " << s.new_message.value_or("-") << ", folder "
        << s.new_folder.value_or("-") << ")";
}

} // namespace ostrel_jmap::mail::api
