#include "ostrel/sources/people/suggestions.hpp"

#include <utility>
#include <vector>

namespace ostrel::sources::people {

std::shared_ptr<const calendar::Suggestions>
calendar_suggestions(std::shared_ptr<PeopleProxy> people) {
    return std::make_shared<const calendar::Suggestions>(
        [people = std::move(people)](std::string_view query) {
            std::vector<calendar::Person> found;
            for (auto& s : fields::rank_address_suggestions(*people, query, {}))
                found.push_back({std::move(s.name), std::move(s.address)});
            return found;
        });
}

} // namespace ostrel::sources::people
