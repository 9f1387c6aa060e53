// The mail engine's folder lists: after a change, asking for a folder's message list costs what
// the change touched, not a sort of the folder.
//
// An engine holds 50,000 messages in 10 folders. Each run changes k messages (k = 1, 64, 500:
// one by one and in bulk) and asks for one folder's list. The floor is the least a kept list
// must do for the same answer: in a plain vector of that folder's records in display order,
// each changed record taken out at its old place and put in at its new one, both found by
// binary search. Beside it, `rebuild_us`: the folder's records collected from the message
// table and sorted again. Each row prints ours and the floor per run and their ratio.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ostrel_jmap/sync/engine.hpp>
#include <string>
#include <vector>

namespace {

namespace m = ostrel_jmap::model;
namespace s = ostrel_jmap::sync;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 10;
constexpr int kMessages = 50'000;

std::string folder_id(int i) {
    return "a/f" + std::to_string(i % kFolders);
}

s::Engine engine() {
    s::Engine e({s::Account{"A", "a@example.org", m::Id("a")}});
    std::vector<m::FolderEntry> folders;
    for (int i = 0; i < kFolders; ++i) {
        m::FolderEntry f;
        f.folder.id = m::Id(folder_id(i));
        f.folder.account = m::Id("a");
        f.folder.role = i == 0 ? m::FolderRole::Inbox : m::FolderRole::Other;
        folders.push_back(std::move(f));
    }
    e.apply_folder_list(m::Id("a"), "s", std::move(folders));
    for (int i = 0; i < kMessages; ++i) {
        m::Message x;
        x.id = m::Id("a/m" + std::to_string(i));
        x.folder = m::Id(folder_id(i));
        x.date = m::Instant{1'700'000'000 + (i * 7919) % kMessages, 0};
        x.subject = "Rechnung " + std::to_string(i);
        e.replace_message(std::nullopt, x);
    }
    (void)e.message_list(m::Id(folder_id(0)));
    return e;
}

void BM_FolderListAfterChanges(benchmark::State& state) {
    const int changes = static_cast<int>(state.range(0));
    s::Engine e = engine();
    const m::Id folder(folder_id(0));
    const ostrel_core::store::CanonicalOrder order;
    const auto rebuild = [&] {
        std::vector<s::SharedMessage> plain;
        for (const auto& [id, message] : e.state().messages.map()) {
            if (message->folder == folder) {
                plain.push_back(message);
            }
        }
        std::stable_sort(plain.begin(), plain.end(), order);
        return plain;
    };
    std::vector<s::SharedMessage> kept = rebuild();
    double ours = 0;
    double floor = 0;
    double rebuilt = 0;
    int round = 0;
    bool same = true;
    std::vector<std::pair<s::SharedMessage, s::SharedMessage>> changed;
    for (auto _ : state) {
        changed.clear();
        for (int k = 0; k < changes; ++k) {
            const m::Id id("a/m" + std::to_string((round * 131 + k * 17) % kMessages));
            std::optional<m::Message> before = e.message(id);
            m::Message after = *before;
            after.unread = !after.unread;
            after.date.seconds += 1;
            s::SharedMessage old = e.state().messages.map().find(id)->second;
            e.replace_message(before, after);
            changed.emplace_back(std::move(old), e.state().messages.map().find(id)->second);
        }
        ++round;
        const auto t0 = Clock::now();
        const auto list = e.message_list(folder);
        benchmark::DoNotOptimize(list);
        const auto t1 = Clock::now();
        for (const auto& [old, now] : changed) {
            if (old->folder == folder)
                kept.erase(std::lower_bound(kept.begin(), kept.end(), old, order));
            if (now->folder == folder)
                kept.insert(std::upper_bound(kept.begin(), kept.end(), now, order), now);
        }
        benchmark::DoNotOptimize(kept.data());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(rebuild().data());
        const auto t3 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        floor += std::chrono::duration<double>(t2 - t1).count();
        rebuilt += std::chrono::duration<double>(t3 - t2).count();
        same = same && list->size() == kept.size() &&
               std::equal(list->begin(), list->end(), kept.begin(),
                          [](const auto& a, const auto& b) { return a->id == b->id; });
    }
    if (!same)
        state.SkipWithError("the floor and the engine list differ");
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / runs * 1e6;
    state.counters["floor_us"] = floor / runs * 1e6;
    state.counters["rebuild_us"] = rebuilt / runs * 1e6;
    state.counters["ratio"] = ours / floor;
}

BENCHMARK(BM_FolderListAfterChanges)->Arg(1)->Arg(64)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
