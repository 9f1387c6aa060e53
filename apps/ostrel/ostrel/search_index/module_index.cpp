/*
 * Adapts the full-text index to the mail module's search interface and delivers it to that module.
 * `ModuleSearchIndex` translates requests, hits and progress between the two sides' types.
 * `IndexHandOver` stores the index and a weak handle to the module, and both of its entry points
 * end in `hand_over`, which acts only once both are there.
 */
#include "ostrel/search_index/module_index.hpp"

#include <ostrel_mail_ui/module.hpp>
#include <ostrel_search/query.hpp>

namespace ostrel::search_index {

namespace ms = ostrel_mail_ui::search;

ms::SearchOutcome ModuleSearchIndex::search(const ms::SearchRequest& request) const {
    ostrel_search::query::SearchRequest asked;
    asked.terms = request.query.terms;
    asked.folders = request.folders;
    // Clamped before narrowing: a limit of 5,000,000,000 becomes 4,294,967,295, where a bare cast
    // would wrap to 705,032,704.
    asked.limit = static_cast<std::uint32_t>(std::min<std::size_t>(request.limit, UINT32_MAX));
    asked.by_date = request.order == ms::SearchOrder::Date;
    asked.snippets = request.detail;
    auto found = index_.search(asked);
    if (!found)
        return std::unexpected(std::move(found.error()));
    std::vector<ms::SearchHit> hits;
    hits.reserve(found->hits.size());
    // The hits are taken by non-const reference because their ids, texts and ranges are moved out.
    // A hit without a snippet keeps an empty excerpt and no ranges.
    for (ostrel_search::query::SearchHit& hit : found->hits) {
        ms::SearchHit out{std::move(hit.id), {}, {}};
        if (hit.snippet) {
            out.excerpt = std::move(hit.snippet->text);
            out.ranges = std::move(hit.snippet->highlights);
        }
        hits.push_back(std::move(out));
    }
    return hits;
}

std::optional<ms::IndexProgress> ModuleSearchIndex::progress() const {
    const auto status = index_.status();
    if (!status.progress)
        return std::nullopt;
    return ms::IndexProgress{status.progress->first, status.progress->second};
}

void IndexHandOver::set_search_index(ostrel_search::SearchIndex index) {
    index_ = std::make_shared<const ModuleSearchIndex>(std::move(index));
    hand_over();
}

void IndexHandOver::serve(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& module) {
    module_ = module.downgrade();
    hand_over();
}

void IndexHandOver::hand_over() {
    auto module = module_.upgrade();
    // If one side is missing this does nothing, and the call that brings it runs this again. A
    // module served later gets the same stored index.
    if (!module || !index_)
        return;
    module->update([index = index_](ostrel_mail_ui::module::MailModule& m,
                                    ostrel_mail_ui::module::MailModule::Ctx& ctx) {
        m.set_search_index(index, ctx);
    });
}

} // namespace ostrel::search_index
