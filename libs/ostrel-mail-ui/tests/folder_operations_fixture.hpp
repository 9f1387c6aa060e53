#pragma once

// A real source behind a wrapper that can make its folder commands fail: offline (the link
// state says so and every folder command answers `Offline`, nothing reaches the store), or
// without the one-step empty and mark-read commands (`Unsupported`), as a server without them.

#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <relay_store.hpp>
#include <string>
#include <utility>
#include <vector>

namespace folder_operations_fixture {

namespace cs = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;

class Unreliable final : public mail_ui_test::RelayStore {
public:
    enum class Mode { Offline, NoBulkCommands };

    Unreliable(std::shared_ptr<cs::MailStore> inner, Mode mode)
        : RelayStore(std::move(inner)), mode_(mode) {}

    cs::LinkState link_state() const override {
        if (mode_ == Mode::Offline)
            return cs::link_state::Offline{cs::Instant{1'700'000'000, 0}};
        return in_->link_state();
    }
    cs::R<cs::FolderId> create_folder(const cs::AccountId& a, const std::optional<cs::FolderId>& p,
                                      std::string_view n) const override {
        if (mode_ == Mode::Offline)
            return std::unexpected(e::Offline{});
        return in_->create_folder(a, p, n);
    }
    cs::R<void> rename_folder(const cs::FolderId& f, std::string_view n) const override {
        if (mode_ == Mode::Offline)
            return std::unexpected(e::Offline{});
        return in_->rename_folder(f, n);
    }
    cs::R<bool> delete_folder(const cs::FolderId& f) const override {
        if (mode_ == Mode::Offline)
            return std::unexpected(e::Offline{});
        return in_->delete_folder(f);
    }
    cs::R<void> mark_folder_read(const cs::FolderId&) const override {
        if (mode_ == Mode::Offline)
            return std::unexpected(e::Offline{});
        return std::unexpected(e::Unsupported{});
    }
    cs::R<void> empty_folder(const cs::FolderId&) const override {
        if (mode_ == Mode::Offline)
            return std::unexpected(e::Offline{});
        return std::unexpected(e::Unsupported{});
    }
    cs::R<void> move_folder(const cs::FolderId& f,
                            const std::optional<cs::FolderId>& p) const override {
        if (mode_ == Mode::Offline)
            return std::unexpected(e::Offline{});
        return in_->move_folder(f, p);
    }

private:
    Mode mode_;
};

} // namespace folder_operations_fixture
