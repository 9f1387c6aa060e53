// The full-text index as the mail module searches it, and the hand-over of the index (opened in
// the background, maybe before the window stands) to whichever mail module then exists.
#pragma once

// Xapian before anything that may bring Qt's keywords.
#include <ostrel_search/index.hpp>
// clang-format off
#include <memory>
#include <optional>
#include <ostrel/search_index/open_index.hpp>
#include <ostrel_mail_ui/search.hpp>
#include <ui_kit/entity.hpp>
// clang-format on

namespace ostrel_mail_ui::module {
class MailModule;
}

namespace ostrel::search_index {

// One search of the mail module as a request of the index; hits with their excerpts.
class ModuleSearchIndex final : public ostrel_mail_ui::search::SearchIndex {
public:
    explicit ModuleSearchIndex(ostrel_search::SearchIndex index) : index_(std::move(index)) {}
    ostrel_mail_ui::search::SearchOutcome
    search(const ostrel_mail_ui::search::SearchRequest& request) const override;
    std::optional<ostrel_mail_ui::search::IndexProgress> progress() const override;

private:
    ostrel_search::SearchIndex index_;
};

// Keeps the opened index and gives it to the mail module it serves, whichever comes first.
class IndexHandOver final : public SearchIndexUser {
public:
    void set_search_index(ostrel_search::SearchIndex index) override;
    void serve(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& module);

private:
    void hand_over();
    std::shared_ptr<const ModuleSearchIndex> index_;
    ui_kit::Weak<ostrel_mail_ui::module::MailModule> module_;
};

} // namespace ostrel::search_index
