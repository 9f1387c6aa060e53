/*
 * Checks that view_key joins an event id and an occurrence index with a hash, and that
 * event_id_of_key cuts a key at its first hash to get the id back.
 */
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_calendar_ui/view_key.hpp>
#include <string>

namespace {

namespace views = ostrel_calendar_ui::views;
namespace model = ostrel_calendar_model;

model::recurrence::Occurrence occurrence(std::string id, std::uint32_t index) {
    model::event::Event event;
    event.id = std::move(id);
    model::recurrence::Occurrence o;
    o.series = std::make_shared<const model::event::Event>(std::move(event));
    o.index = index;
    return o;
}

TEST(ViewKey, EventIdHashAndTheOccurrenceNumberInDecimal) {
    EXPECT_EQ(views::view_key(occurrence("acc/ev1", 0)), "acc/ev1#0");
    EXPECT_EQ(views::view_key(occurrence("acc/ev1", 12)), "acc/ev1#12");
    // The largest unsigned 32-bit index comes out in full, neither negative nor cut.
    EXPECT_EQ(views::view_key(occurrence("acc/ev1", 4294967295u)), "acc/ev1#4294967295");
    EXPECT_EQ(views::view_key(occurrence("", 3)), "#3");
}

TEST(ViewKey, TheEventIdIsTheTextBeforeTheFirstHash) {
    // An id that holds a hash itself does not survive the way back: a#b#3 gives a, not a#b. A key
    // without a hash is taken whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"acc/ev1#12", "acc/ev1"}, {"acc/ev1", "acc/ev1"}, {"a#b#3", "a"}, {"#3", ""}, {"", ""}};
    for (const auto& [key, id] : cases)
        EXPECT_EQ(views::event_id_of_key(key), id) << key;
    // A key made of an id holds that id again.
    EXPECT_EQ(views::event_id_of_key(views::view_key(occurrence("acc/ev9", 7))), "acc/ev9");
}

} // namespace
