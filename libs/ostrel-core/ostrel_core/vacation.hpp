#pragma once

// The form check of the automatic reply (vacation response) before it is saved.

#include <optional>
#include <ostrel_core/store.hpp>
#include <string_view>

namespace ostrel_core::vacation {

enum class VacationProblem { EndNotAfterStart, EndInPast, EmptyText };

struct ProblemText {
    std::string_view key;
    std::string_view german;
    std::string_view english;
};

ProblemText problem_text(VacationProblem problem);

// None when the form may be saved. Reads `enabled`, `from`, `until` and `text`.
std::optional<VacationProblem> check_vacation(const store::Vacation& vacation, store::Instant now);

} // namespace ostrel_core::vacation
