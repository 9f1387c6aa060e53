// Proposals for a spelling mark and additions to the owner's dictionary. Lookups run on the
// background executor; the answer is cached per word, so a word is asked about once.

#include <memory>
#include <rich_text/editor.hpp>
#include <string>
#include <utility>
#include <vector>

namespace rich_text::editor {

RichTextEditor::Proposals
RichTextEditor::proposals_for(const rte_model::spell::SpellMark& mark,
                              std::function<void(RichTextEditor&, Ctx&)> on_ready, Ctx& cx) {
    if (!mark.suggestions.empty() || mark.checker_flag)
        return mark.suggestions;
    if (auto it = suggestion_cache.find(mark.word); it != suggestion_cache.end())
        return it->second;
    if (!spell_checker)
        return std::vector<std::string>{};
    std::shared_ptr<const SpellChecker> checker = spell_checker;
    suggestion_task =
        cx.background([checker, word = mark.word,
                       language = spell_language] { return checker->suggestions(word, language); },
                      [word = mark.word, on_ready = std::move(on_ready)](
                          RichTextEditor& e, Ctx& c, std::vector<std::string> proposals) {
                          e.suggestion_cache.insert_or_assign(word, std::move(proposals));
                          if (on_ready)
                              on_ready(e, c);
                      });
    return ProposalsLoading{};
}

void RichTextEditor::add_to_dictionary(const std::string& word, Ctx& cx) {
    accept_word(word, cx);
    cx.emit(RichTextEvent{AddToDictionary{word, spell_language}});
}

} // namespace rich_text::editor
