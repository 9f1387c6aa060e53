#include "ostrel_jmap/services.hpp"

namespace ostrel_jmap::client::json {

namespace categories = services::categories;
namespace apps = services::apps;
using services::PolicyAnswer;

const RecordLayout<categories::Entry>& Record<categories::Entry>::layout() {
    static const RecordLayout<categories::Entry> layout{
        "Entry",
        {
            field("kennung", &categories::Entry::kennung),
            field("name", &categories::Entry::name),
            field("farbe", &categories::Entry::farbe),
        }};
    return layout;
}

const RecordLayout<categories::Answer>& Record<categories::Answer>::layout() {
    static const RecordLayout<categories::Answer> layout{
        "Answer", {field("kategorien", &categories::Answer::kategorien)}};
    return layout;
}

const RecordLayout<PolicyAnswer>& Record<PolicyAnswer>::layout() {
    static const RecordLayout<PolicyAnswer> layout{
        "PolicyAnswer",
        {
            field("version", &PolicyAnswer::version),
            required("erlaubt", &PolicyAnswer::erlaubt),
            field("nur_speichern", &PolicyAnswer::nur_speichern),
            field("makro_office", &PolicyAnswer::makro_office),
        }};
    return layout;
}

const RecordLayout<apps::Entry>& Record<apps::Entry>::layout() {
    static const RecordLayout<apps::Entry> layout{
        "Entry",
        {
            field("kennung", &apps::Entry::kennung),
            field("name", &apps::Entry::name),
            field("url", &apps::Entry::url),
            field("icon", &apps::Entry::icon),
            field("zustand", &apps::Entry::zustand),
            field("hinweis", &apps::Entry::hinweis),
            field("product_name", &apps::Entry::product_name),
            field("generic_name", &apps::Entry::generic_name),
            field("kind", &apps::Entry::kind),
        }};
    return layout;
}

const RecordLayout<apps::Answer>& Record<apps::Answer>::layout() {
    static const RecordLayout<apps::Answer> layout{"Answer", {field("apps", &apps::Answer::apps)}};
    return layout;
}

} // namespace ostrel_jmap::client::json
