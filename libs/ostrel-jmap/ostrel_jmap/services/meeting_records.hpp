#pragma once
// The meeting service's answer to a meeting request, and its refusal.
#include "ostrel_jmap/client/json.hpp"

#include <string>

namespace ostrel_jmap::meetings {

struct Answer {
    std::string id;
    std::string uid; // the uid the meeting was created with
    std::string join_url;
    std::string display_name;
    std::string guests; // "lobby", "off" or unknown
    std::string room_id;

    bool operator==(const Answer&) const = default;
};

// Sent with status 400.
struct Problem {
    std::string reason;

    bool operator==(const Problem&) const = default;
};

} // namespace ostrel_jmap::meetings

namespace ostrel_jmap::client::json {

template <> struct Record<meetings::Answer> {
    static const RecordLayout<meetings::Answer>& layout();
};
template <> struct Record<meetings::Problem> {
    static const RecordLayout<meetings::Problem>& layout();
};

} // namespace ostrel_jmap::client::json
