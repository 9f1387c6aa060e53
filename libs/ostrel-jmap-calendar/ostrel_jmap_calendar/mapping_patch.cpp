// Update patches: the difference of the objects written before and after a change, the
// overrides of a series as patch members, and applying a patch to a stored object.
#include "ostrel_jmap/client/json_equal.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

namespace ostrel_jmap_calendar::mapping {

namespace event = model::event;
namespace recurrence = model::recurrence;
namespace time = model::time;
using ostrel_jmap::client::json_equal::equal;

void set_member(Json& object, std::string_view key, Json value) {
    object[std::string(key)] = std::move(value);
}

// With members a, b, c, d, removing b leaves a, d, c. A missing key or a value that is no object
// changes nothing.
void remove_member_swapping(Json& object, std::string_view key) {
    if (!object.is_object())
        return;
    const auto found = object.find(key);
    if (found == object.end())
        return;
    // Removing the last member moves nothing, so a plain erase is enough.
    if (std::next(found) == object.end()) {
        object.erase(found);
        return;
    }
    // The last member moves into the removed member's place.
    Json out = Json::object();
    const auto last = std::prev(object.end());
    // Values are moved out of the old object as the loop runs, so it is only whole again after the
    // assignment below. The loop stops before the last member, which is placed where the removed
    // one stood.
    for (auto it = object.begin(); it != last; ++it) {
        if (it == found)
            out[last.key()] = std::move(last.value());
        else
            out[it.key()] = std::move(it.value());
    }
    object = std::move(out);
}

void remove_member_keeping_order(Json& object, std::string_view key) {
    if (object.is_object())
        object.erase(std::string(key));
}

// Gives the patch of one occurrence, not of the whole series. A member is written only where the
// occurrence differs from the series and is taken out where it agrees, so that the occurrence
// follows the series again.
Json write_recurrence_overrides(const event::Event& series,
                                const recurrence::RecurrenceOverride& change,
                                const std::optional<Json>& base) {
    if (change.excluded)
        return Json{{"excluded", true}};
    const std::string key = format_local_datetime(change.recurrence_id);
    Json out = Json::object();
    // Starting from the stored patch keeps members this program does not write. A stored patch
    // that has "excluded" is not built upon, because the occurrence now takes place.
    if (base && base->is_object()) {
        const auto overrides = base->find("recurrenceOverrides");
        if (overrides != base->end() && overrides->is_object()) {
            const auto old = overrides->find(key);
            if (old != overrides->end() && old->is_object() && !old->contains("excluded"))
                out = *old;
        }
    }
    if (change.start == change.recurrence_id)
        remove_member_swapping(out, "start");
    else
        set_member(out, "start", format_local_datetime(change.start));
    // Only a length that differs from the series is written: in a series of 45 minutes, an
    // occurrence of 45 minutes carries no duration and one of 90 gets PT1H30M.
    const std::int64_t minutes = time::minutes_between(change.start, change.end);
    if (minutes == time::minutes_between(series.start, series.end))
        remove_member_swapping(out, "duration");
    else
        set_member(out, "duration", format_duration(minutes));
    if (change.title)
        set_member(out, "title", *change.title);
    else
        remove_member_swapping(out, "title");
    // The paths are collected first because each removal may rebuild the object and would break a
    // running iterator. They have to go, since paths into "locations" would compete with the whole
    // member set below.
    std::vector<std::string> location_paths;
    for (auto it = out.begin(); it != out.end(); ++it)
        if (it.key().starts_with("locations/"))
            location_paths.push_back(it.key());
    for (const std::string& path : location_paths)
        remove_member_swapping(out, path);
    // No value means the series' location applies, while an empty one means this occurrence has
    // none and is written as null. `override_from_json` reads that null back as an empty location.
    if (!change.location)
        remove_member_swapping(out, "locations");
    else if (change.location->empty())
        set_member(out, "locations", nullptr);
    else
        set_member(out, "locations",
                   Json{{"1", Json{{"@type", "Location"}, {"name", *change.location}}}});
    return out;
}

namespace {

// Two excluded occurrences are equal whatever their times, as only the exclusion is written for
// them.
bool same_override(const recurrence::RecurrenceOverride& a,
                   const recurrence::RecurrenceOverride& b) {
    if (a.excluded || b.excluded)
        return a.excluded && b.excluded;
    return a.start == b.start && a.end == b.end && a.title == b.title && a.location == b.location;
}

} // namespace

// Both states are written over the same base, so what the base alone contributes cancels out and
// only the edited members remain. Overrides are compared separately, one occurrence at a time.
Json update_patch(const event::Event& before, const event::Event& after,
                  const std::optional<Json>& base, const event::CalendarUser& user) {
    const Json old_object = event_to_json(before, base, user);
    const Json new_object = event_to_json(after, base, user);
    Json patch = Json::object();
    for (auto it = new_object.begin(); it != new_object.end(); ++it) {
        const auto old = old_object.find(it.key());
        if (old == old_object.end() || !equal(*old, it.value()))
            patch[it.key()] = it.value();
    }
    // The content type only describes the description, so it is not sent without one.
    if (patch.contains("descriptionContentType") && !patch.contains("description"))
        remove_member_keeping_order(patch, "descriptionContentType");

    if (!after.recurrence) {
        if (before.recurrence)
            patch["recurrenceOverrides"] = nullptr;
        return patch;
    }
    // Overrides are written relative to the series. If a series goes from 45 to 90 minutes, an
    // unchanged occurrence of 45 minutes had no duration in its patch and now needs PT45M, so
    // moving the series rewrites all remaining overrides.
    const bool unmoved = before.start == after.start && before.end == after.end;
    std::vector<std::pair<std::string, Json>> entries;
    for (const auto& o : after.overrides) {
        const auto old =
            std::find_if(before.overrides.begin(), before.overrides.end(),
                         [&](const auto& b) { return b.recurrence_id == o.recurrence_id; });
        if (unmoved && old != before.overrides.end() && same_override(*old, o))
            continue;
        entries.emplace_back(format_local_datetime(o.recurrence_id),
                             write_recurrence_overrides(after, o, base));
    }
    for (const auto& o : before.overrides) {
        const bool kept =
            std::any_of(after.overrides.begin(), after.overrides.end(),
                        [&](const auto& a) { return a.recurrence_id == o.recurrence_id; });
        // Null takes the stored patch away, so the occurrence falls back to the series.
        if (!kept)
            entries.emplace_back(format_local_datetime(o.recurrence_id), nullptr);
    }
    if (entries.empty())
        return patch;
    // A JMAP patch path may only run through members that exist. Single overrides are therefore
    // addressed by path when the server already has the object, and otherwise the object is sent
    // whole.
    const bool base_has_overrides = base && base->is_object() &&
                                    base->contains("recurrenceOverrides") &&
                                    (*base)["recurrenceOverrides"].is_object();
    if (base_has_overrides) {
        for (auto& [key, value] : entries)
            patch["recurrenceOverrides/" + key] = std::move(value);
    } else {
        Json all = Json::object();
        for (auto& [key, value] : entries)
            all[key] = std::move(value);
        patch["recurrenceOverrides"] = std::move(all);
    }
    return patch;
}

// Each key is a path split at "/". For "recurrenceOverrides/2025-03-07T09:05:00" the walk enters
// "recurrenceOverrides" and then sets the last segment, or removes it when the value is null.
void apply_patch(Json& object, const Json& patch) {
    if (!patch.is_object())
        return;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const std::string& path = it.key();
        Json* target = &object;
        std::size_t start = 0;
        bool skipped = false;
        while (true) {
            // The check also runs for the final target, so the code after the loop always works on
            // an object.
            if (!target->is_object()) {
                skipped = true;
                break;
            }
            const auto slash = path.find('/', start);
            if (slash == std::string::npos)
                break;
            const std::string segment = path.substr(start, slash - start);
            auto found = target->find(segment);
            // Missing steps on the way are created as empty objects, even when the value at the
            // end is null.
            if (found == target->end())
                target = &((*target)[segment] = Json::object());
            else
                target = &*found;
            start = slash + 1;
        }
        if (skipped)
            continue;
        const std::string last = path.substr(start);
        if (it->is_null())
            remove_member_swapping(*target, last);
        else
            set_member(*target, last, it.value());
    }
}

std::optional<std::string> participant_key(const Json& object, std::string_view address) {
    if (!object.is_object())
        return std::nullopt;
    const auto people = object.find("participants");
    if (people == object.end() || !people->is_object())
        return std::nullopt;
    // Entries without an address are passed over, and the first match in the object's order wins.
    for (auto it = people->begin(); it != people->end(); ++it) {
        const auto found = calendar_address(it.value());
        if (found && event::same_address(*found, address))
            return it.key();
    }
    return std::nullopt;
}

} // namespace ostrel_jmap_calendar::mapping
