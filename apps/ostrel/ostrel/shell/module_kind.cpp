#include "ostrel/shell/module_kind.hpp"

#include <array>
#include <utility>

namespace ostrel::shell {

namespace {

constexpr std::array<std::pair<std::string_view, ModuleKind>, 4> kNames = {{
    {"mail", ModuleKind::Mail},
    {"calendar", ModuleKind::Calendar},
    {"people", ModuleKind::People},
    {"tasks", ModuleKind::Tasks},
}};

} // namespace

std::optional<ModuleKind> module_kind_from_name(std::string_view name) {
    for (const auto& [text, kind] : kNames) {
        if (text == name)
            return kind;
    }
    return std::nullopt;
}

std::string_view module_kind_name(ModuleKind kind) {
    return kNames[static_cast<std::size_t>(kind)].first;
}

} // namespace ostrel::shell
