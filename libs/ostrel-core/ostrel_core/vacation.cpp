#include <ostrel_core/text.hpp>
#include <ostrel_core/vacation.hpp>

namespace ostrel_core::vacation {

ProblemText problem_text(VacationProblem problem) {
    switch (problem) {
    case VacationProblem::EndNotAfterStart:
        return {"mail-vacation-end-before-start", "Das Ende liegt nicht nach dem Beginn.",
                "The end is not after the start."};
    case VacationProblem::EndInPast:
        return {"mail-vacation-end-in-past", "Das Ende liegt in der Vergangenheit.",
                "The end lies in the past."};
    case VacationProblem::EmptyText:
        break;
    }
    return {"mail-vacation-empty-text", "Geben Sie einen Text f\xC3\xBCr die Antwort ein.",
            "Enter a text for the reply."};
}

std::optional<VacationProblem> check_vacation(const store::Vacation& vacation, store::Instant now) {
    if (!vacation.enabled) {
        return std::nullopt;
    }
    if (vacation.from && vacation.until && !(*vacation.until > *vacation.from)) {
        return VacationProblem::EndNotAfterStart;
    }
    if (vacation.until && !(*vacation.until > now)) {
        return VacationProblem::EndInPast;
    }
    if (text::trim(vacation.text).empty()) {
        return VacationProblem::EmptyText;
    }
    return std::nullopt;
}

} // namespace ostrel_core::vacation
