#pragma once
// The answers of the portal's service endpoints: categories, attachment policy, app list.
#include "ostrel_jmap/client/json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_jmap::services {

namespace categories {

struct Entry {
    std::string kennung;                     // the message keyword is derived from it
    std::map<std::string, std::string> name; // display names, one per key
    std::string farbe;

    bool operator==(const Entry&) const = default;
};

struct Answer {
    std::vector<Entry> kategorien;

    bool operator==(const Answer&) const = default;
};

} // namespace categories

struct PolicyAnswer {
    std::uint64_t version = 0;
    std::vector<std::string> erlaubt;       // allowed file extensions
    std::vector<std::string> nur_speichern; // extensions that may only be saved
    std::string makro_office;

    bool operator==(const PolicyAnswer&) const = default;
};

namespace apps {

struct Entry {
    std::string kennung;
    std::string name;
    std::optional<std::string> url;
    std::string icon;
    std::string zustand; // "bereit", "gestoert", "einrichtung" or unknown
    std::optional<std::string> hinweis;
    std::string product_name;
    std::string generic_name;
    std::string kind; // "tool" marks a tool

    bool operator==(const Entry&) const = default;
};

struct Answer {
    std::vector<Entry> apps;

    bool operator==(const Answer&) const = default;
};

} // namespace apps

} // namespace ostrel_jmap::services

namespace ostrel_jmap::client::json {

template <> struct Record<services::categories::Entry> {
    static const RecordLayout<services::categories::Entry>& layout();
};
template <> struct Record<services::categories::Answer> {
    static const RecordLayout<services::categories::Answer>& layout();
};
template <> struct Record<services::PolicyAnswer> {
    static const RecordLayout<services::PolicyAnswer>& layout();
};
template <> struct Record<services::apps::Entry> {
    static const RecordLayout<services::apps::Entry>& layout();
};
template <> struct Record<services::apps::Answer> {
    static const RecordLayout<services::apps::Answer>& layout();
};

} // namespace ostrel_jmap::client::json
