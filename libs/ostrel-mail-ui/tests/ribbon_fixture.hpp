#pragma once

// A real source behind a wrapper that counts the requests to synchronise now and reports a link
// state the test sets (by default the real source's).

#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <relay_store.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ribbon_fixture {

namespace cs = ostrel_core::store;

class Linked final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;

    // Stays as set; none: the real source's.
    std::optional<cs::LinkState> state;
    mutable int syncs = 0;

    cs::LinkState link_state() const override { return state ? *state : in_->link_state(); }
    void sync_now() const override {
        ++syncs;
        in_->sync_now();
    }
};

} // namespace ribbon_fixture
