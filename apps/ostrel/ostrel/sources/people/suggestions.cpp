/*
 * Wraps the contacts store in a search function that the calendar can call with a query.
 */
#include "ostrel/sources/people/suggestions.hpp"

#include <utility>
#include <vector>

namespace ostrel::sources::people {

std::shared_ptr<const calendar::Suggestions>
calendar_suggestions(std::shared_ptr<contacts::ContactStore> people, std::size_t limit) {
    fields::SuggestionOptions options;
    options.limit = limit;
    // The function shares ownership of `people` and ranks anew on each call, so a store attached
    // to the proxy later is searched too.
    return std::make_shared<const calendar::Suggestions>(
        [people = std::move(people), options = std::move(options)](std::string_view query) {
            std::vector<calendar::Person> found;
            for (auto& s : fields::rank_address_suggestions(*people, query, options))
                found.push_back({std::move(s.name), std::move(s.address)});
            return found;
        });
}

} // namespace ostrel::sources::people
