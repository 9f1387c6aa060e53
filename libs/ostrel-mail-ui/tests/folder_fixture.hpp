#pragma once

// Shared pieces of the folder tree's tests: the accounts and folders of a source as the module
// reads them, and a real source that refuses chosen copies and, when asked, cannot copy at all.

#include <cstddef>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <relay_store.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace folder_fixture {

namespace cs = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;

// One entry per account, in the source's order, with its folders.
inline std::vector<ostrel_mail_ui::module::AccountFolders>
accounts_of(const cs::MailSource& source) {
    std::vector<ostrel_mail_ui::module::AccountFolders> out;
    for (const cs::Account& a : source.accounts())
        out.push_back({a.name, a.email, a.id, source.folders(a.id)});
    return out;
}

// Everything goes to the inner source, except that the copies numbered in `failing` (counted
// from 1 over every copy asked for) answer `Rejected`, and `can_copy` answers `copies`.
class CopyRefusing final : public mail_ui_test::RelayStore {
public:
    CopyRefusing(std::shared_ptr<cs::MailStore> inner, std::set<std::size_t> failing,
                 bool copies = true)
        : RelayStore(std::move(inner)), failing_(std::move(failing)), copies_(copies) {}

    cs::R<std::vector<cs::MessageId>> copy_messages(cs::Ids ids,
                                                    const cs::FolderId& t) const override {
        if (failing_.contains(++copy_calls))
            return std::unexpected(e::Rejected{});
        return in_->copy_messages(ids, t);
    }
    bool can_copy() const override { return copies_; }

    mutable std::size_t copy_calls = 0;

private:
    std::set<std::size_t> failing_;
    bool copies_;
};

} // namespace folder_fixture
