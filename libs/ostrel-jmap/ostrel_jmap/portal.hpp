#pragma once
// The portal discovery document: where the organisation of a mail domain keeps its identity
// provider, its JMAP server, its portal pages and its other services.
#include "ostrel_jmap/client/json.hpp"

#include <optional>
#include <string>

namespace ostrel_jmap::portal {

struct TestMode {
    bool aktiv = false; // the notice counts only when true
    std::optional<std::string> hinweis;
    std::optional<std::string> sink;

    bool operator==(const TestMode&) const = default;
};

struct Services {
    std::optional<std::string> meetings;

    bool operator==(const Services&) const = default;
};

struct Discovery {
    std::optional<std::string> tenant;
    std::optional<std::string> issuer;
    std::optional<std::string> client_id;
    std::optional<std::string> jmap;
    std::optional<std::string> api;
    std::optional<std::string> files;
    std::optional<std::string> chat;
    std::optional<std::string> meet;
    std::optional<TestMode> testmode;
    std::optional<std::string> portal;
    std::optional<std::string> portal_sicherheit;
    std::optional<std::string> portal_geraete;
    std::optional<std::string> webmail;
    std::optional<Services> services;

    bool operator==(const Discovery&) const = default;
};

} // namespace ostrel_jmap::portal

namespace ostrel_jmap::client::json {

template <> struct Record<portal::TestMode> {
    static const RecordLayout<portal::TestMode>& layout();
};
template <> struct Record<portal::Services> {
    static const RecordLayout<portal::Services>& layout();
};
template <> struct Record<portal::Discovery> {
    static const RecordLayout<portal::Discovery>& layout();
};

} // namespace ostrel_jmap::client::json
