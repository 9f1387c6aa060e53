#pragma once

// One entry of the appointment form's problem list from the last attempt to save: a problem the
// event model's check found, or one of the form's own (a repeat count outside 1 … 999, a
// missing end date of the series, an attendee address that is not one).

#include <ostrel_calendar_model/validate.hpp>
#include <string>
#include <variant>

namespace ostrel_calendar_ui::event_window {

struct FormProblem {
    struct Model {
        ostrel_calendar_model::validate::EventProblem problem{};
        bool operator==(const Model&) const = default;
    };
    struct RepeatCount {
        bool operator==(const RepeatCount&) const = default;
    };
    struct UntilMissing {
        bool operator==(const UntilMissing&) const = default;
    };
    struct Address {
        std::string text; // trimmed, as typed
        bool operator==(const Address&) const = default;
    };
    std::variant<Model, RepeatCount, UntilMissing, Address> value;

    bool operator==(const FormProblem&) const = default;
};

} // namespace ostrel_calendar_ui::event_window
