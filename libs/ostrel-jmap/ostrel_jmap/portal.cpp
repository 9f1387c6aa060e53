#include "ostrel_jmap/portal.hpp"

namespace ostrel_jmap::client::json {

using portal::Discovery;

const RecordLayout<portal::TestMode>& Record<portal::TestMode>::layout() {
    static const RecordLayout<portal::TestMode> layout{
        "TestMode",
        {
            field("aktiv", &portal::TestMode::aktiv),
            field("hinweis", &portal::TestMode::hinweis),
            field("sink", &portal::TestMode::sink),
        }};
    return layout;
}

const RecordLayout<portal::Services>& Record<portal::Services>::layout() {
    static const RecordLayout<portal::Services> layout{
        "Services", {field("meetings", &portal::Services::meetings)}};
    return layout;
}

const RecordLayout<Discovery>& Record<Discovery>::layout() {
    static const RecordLayout<Discovery> layout{
        "Discovery",
        {
            field("tenant", &Discovery::tenant),
            field("issuer", &Discovery::issuer),
            field("client_id", &Discovery::client_id),
            field("jmap", &Discovery::jmap),
            field("api", &Discovery::api),
            field("files", &Discovery::files),
            field("chat", &Discovery::chat),
            field("meet", &Discovery::meet),
            field("testmode", &Discovery::testmode),
            field("portal", &Discovery::portal),
            field("portal_sicherheit", &Discovery::portal_sicherheit),
            field("portal_geraete", &Discovery::portal_geraete),
            field("webmail", &Discovery::webmail),
            field("services", &Discovery::services),
        }};
    return layout;
}

} // namespace ostrel_jmap::client::json
