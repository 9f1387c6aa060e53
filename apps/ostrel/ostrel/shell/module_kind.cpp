#include "ostrel/shell/module_kind.hpp"

#include <array>
#include <utility>

namespace ostrel::shell {

std::optional<ModuleKind> module_kind_from_name(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ModuleKind>, 4> kNames = {{
        {"mail", ModuleKind::Mail},
        {"calendar", ModuleKind::Calendar},
        {"people", ModuleKind::People},
        {"tasks", ModuleKind::Tasks},
    }};
    for (const auto& [text, kind] : kNames) {
        if (text == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace ostrel::shell
