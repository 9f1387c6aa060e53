#pragma once
// Clean-up of the portal's category list before the mail module takes it.
#include "ostrel_jmap/services.hpp"

#include <vector>

namespace ostrel_jmap::services {

// Trims every display name of each entry (Unicode White_Space, both ends) and leaves out the
// names that are then empty; an entry left without a name is dropped. The other entries keep
// their order and their other members.
std::vector<categories::Entry> clean_categories(std::vector<categories::Entry> entries);

} // namespace ostrel_jmap::services
