/*
 * Builds cards as raw JSON and assembles them into a filled ContactsState. group() reshapes an
 * object made by card(), and sample() stores both kinds through one lambda that reads the id out
 * of the raw card, so the stored id and the raw id agree. A call to sample() returns a new value,
 * which a test may change freely. Tests address cards and books by index as well as by key, so
 * their order here matters.
 */
#pragma once

// A small contacts state to test against: an own account "me" with two books, the central
// account "zentral" and a shared read-only account "team", with a few cards.

#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <vector>

namespace state_samples {

using namespace ostrel_jmap_contacts::state;

inline ostrel_jmap_contacts::fields::Contact person(std::string given) {
    ostrel_jmap_contacts::fields::Contact c;
    c.given = std::move(given);
    return c;
}

inline Json card(std::string id, std::string uid, std::vector<std::string> books, std::string given,
                 std::string email = {}) {
    Json c = Json::object();
    c["id"] = id;
    c["@type"] = "Card";
    c["kind"] = "individual";
    c["uid"] = uid;
    // Starts as an object, so a card without books gets {} and not null.
    Json ids = Json::object();
    for (const auto& b : books)
        ids[b] = true;
    c["addressBookIds"] = ids;
    c["name"] = Json::object({{"full", given}});
    if (!email.empty())
        c["emails"] = Json::object({{"e1", Json::object({{"address", email}})}});
    return c;
}

inline Json group(std::string id, std::string uid, std::string book, std::string name,
                  std::vector<std::string> members) {
    // The empty name is a placeholder replaced below, and with no email passed the group has no
    // "emails" at all.
    Json c = card(std::move(id), std::move(uid), {std::move(book)}, "");
    c["kind"] = "group";
    c["name"] = Json::object({{"full", name}});
    // Members are named by uid, not by card id: "urn:c1", not "c1".
    Json m = Json::object();
    for (const auto& u : members)
        m[u] = true;
    c["members"] = m;
    return c;
}

inline ContactsState sample() {
    ContactsState s({{"me", "anna@firma.de", true, false, false},
                     {"zentral", "zentral@firma.de", false, false, true},
                     {"team", "team@firma.de", false, true, false}},
                    false);
    s.books = {
        {"me", "b1", "Stalwart Address Book (anna)", true, true, Json()},
        {"me", "b2", "Privat", true, false, Json::parse(R"({"p1":{"mayRead":true,"mayWrite":true},
                                                          "p2":{"mayRead":true},
                                                          "p3":{"mayShare":true}})")},
        {"zentral", "z1", "Firma", false, false, Json()},
        {"team", "t1", "Team", true, false, Json()},
    };
    const auto add = [&](std::string account, Json raw) {
        // The id has to be copied out before raw is moved into the list.
        std::string id = raw["id"];
        s.cards.push_back({std::move(account), std::move(id), std::move(raw), nullptr});
    };
    add("me", card("c1", "urn:c1", {"b1"}, "Anna Berg", "anna@berg.de"));
    // This card is in two books, so listings by book give it twice.
    add("me", card("c2", "urn:c2", {"b1", "b2"}, "Bernd Both", "bernd@x.de"));
    add("me", card("c3", "urn:c3", {"b2"}, "Clara Zwei"));
    // No card has the uid "urn:gone"; it stands for a member that can't be resolved.
    add("me", group("g1", "urn:g1", "b1", "Team Süd", {"urn:c1", "urn:c2", "urn:gone"}));
    add("me", group("g2", "urn:g2", "b2", "Familie", {"urn:c2"}));
    add("zentral", card("z9", "urn:z9", {"z1"}, "Zentrale", "info@firma.de"));
    add("team", card("t9", "urn:t9", {"t1"}, "Tina Team", "tina@team.de"));
    s.principals = {{"p1", "Paul", "paul@firma.de"}};
    s.changes.set_tracking(true);
    return s;
}

} // namespace state_samples
