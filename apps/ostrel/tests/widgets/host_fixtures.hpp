// What the source host's widget tests share: the language switch for one scope, and load
// functions the test answers by hand.
#pragma once

#include "language_fixture.hpp"

#include <expected>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/sources/host/source_host.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::sources::host::fixtures {

using ostrel::fixtures::Language;

using Reply = std::expected<int, SourceState>;

// Each load gets a one-shot channel of its own, whose sender waits here for the test's answer;
// a store that connects is passed to `on_connect`.
struct HandAnsweredLoads {
    std::vector<std::optional<OneShotSender<Reply>>> loads;

    std::shared_ptr<SourceHost::LoadFunction> function(std::function<void(int)> on_connect =
                                                           [](int) {}) {
        return std::make_shared<SourceHost::LoadFunction>([this, on_connect] {
            auto [sender, receiver] = one_shot<Reply>();
            loads.emplace_back(std::move(sender));
            return StoreFuture::of<int>(
                std::move(receiver), [on_connect](int store, const ui_kit::widgets::WindowHandle&,
                                                  ui_kit::App&) { on_connect(store); });
        });
    }
    // Sends `value` as the answer of load `index` (0 for the first).
    void answer(std::size_t index, Reply value) {
        std::move(*loads.at(index)).send(std::move(value));
        loads.at(index).reset();
    }
};

} // namespace ostrel::sources::host::fixtures
