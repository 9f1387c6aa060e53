/*
 * Checks the mapping between module names and kinds, and that opening an item calls the function
 * of the module it belongs to. The opener is shared with the action built from it, so a test can
 * change the opener afterwards and see the effect.
 */
#include <gtest/gtest.h>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel/shell/module_opener.hpp>
#include <string>
#include <vector>

namespace {

using ostrel::shell::ModuleKind;

TEST(ModuleKind, OnlyTheFourNamesInLowerCaseNameAModule) {
    // The last row is six characters long with a NUL after "mail"; a comparison that stopped at
    // the NUL would wrongly accept it.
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
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(ostrel::shell::module_kind_from_name(name), kind) << name;
        if (kind) {
            // Accepted names must also survive the way back from kind to name.
            EXPECT_EQ(ostrel::shell::module_kind_name(*kind), name);
        }
    }
}

// A notification's item reaches the module it names, and only that one.
TEST(ModuleOpener, AnItemReachesItsOwnModuleAndPeopleOpensNothing) {
    std::vector<std::string> opened;
    auto record = [&](std::string module) {
        // The module name is captured by copy because the returned lambda outlives this call's
        // parameter.
        return [&opened, module](const std::string& id) { opened.push_back(module + ":" + id); };
    };
    auto opener = std::make_shared<ostrel::shell::ModuleOpener>();
    opener->mail = record("mail");
    opener->calendar = record("calendar");
    opener->tasks = record("tasks");
    const auto action = ostrel::main::open_item_action(opener);
    for (const auto kind :
         {ModuleKind::Tasks, ModuleKind::People, ModuleKind::Mail, ModuleKind::Calendar})
        action(kind, "7", {});
    EXPECT_EQ(opened, (std::vector<std::string>{"tasks:7", "mail:7", "calendar:7"}));

    // A module that cannot open items yet leaves the others alone.
    opener->calendar = {};
    // The action was built before calendar was emptied, so it has to consult the shared opener at
    // each call.
    opened.clear();
    action(ModuleKind::Calendar, "8", {});
    action(ModuleKind::Tasks, "9", {});
    EXPECT_EQ(opened, (std::vector<std::string>{"tasks:9"}));
}

} // namespace
