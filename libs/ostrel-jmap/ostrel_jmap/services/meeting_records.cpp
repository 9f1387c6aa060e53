#include "ostrel_jmap/services/meeting_records.hpp"

namespace ostrel_jmap::client::json {

const RecordLayout<meetings::Answer>& Record<meetings::Answer>::layout() {
    static const RecordLayout<meetings::Answer> layout{
        "Answer",
        {
            field("id", &meetings::Answer::id),
            field("uid", &meetings::Answer::uid),
            field("join_url", &meetings::Answer::join_url),
            field("display_name", &meetings::Answer::display_name),
            field("guests", &meetings::Answer::guests),
            field("room_id", &meetings::Answer::room_id),
        }};
    return layout;
}

const RecordLayout<meetings::Problem>& Record<meetings::Problem>::layout() {
    static const RecordLayout<meetings::Problem> layout{
        "Problem", {field("reason", &meetings::Problem::reason)}};
    return layout;
}

} // namespace ostrel_jmap::client::json
