#include <gtest/gtest.h>
#include <ostrel/shell/module_kind.hpp>
#include <string>

namespace {

using ostrel::shell::ModuleKind;

TEST(ModuleKind, OnlyTheFourNamesInLowerCaseNameAModule) {
    const std::pair<std::string, std::optional<ModuleKind>> cases[] = {
        {"mail", ModuleKind::Mail},
        {"calendar", ModuleKind::Calendar},
        {"people", ModuleKind::People},
        {"tasks", ModuleKind::Tasks},
        {"Mail", std::nullopt},
        {"TASKS", std::nullopt},
        {"", std::nullopt},
        {" mail", std::nullopt},
        {"mail ", std::nullopt},
        {"contacts", std::nullopt},
        {std::string("mail\0x", 6), std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(ostrel::shell::module_kind_from_name(name), kind) << name;
}

} // namespace
