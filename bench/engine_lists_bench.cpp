// The mail engine's folder lists: after a change, asking for a folder's message list costs what
// the change touched, not a sort of the folder.
//
// An engine holds 50,000 messages in 10 folders. Each run changes k messages (k = 1, 64, 500:
// one by one and in bulk) and asks for one folder's list. The floor is what a list without
// bookkeeping must do for the same answer: collect that folder's records from the message
// table and sort them into display order. Each row prints ours and the floor per run and
// their ratio.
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
    double ours = 0;
    double floor = 0;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < changes; ++k) {
            const m::Id id("a/m" + std::to_string((round * 131 + k * 17) % kMessages));
            std::optional<m::Message> before = e.message(id);
            m::Message after = *before;
            after.unread = !after.unread;
            after.date.seconds += 1;
            e.replace_message(before, after);
        }
        ++round;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(e.message_list(folder));
        const auto t1 = Clock::now();
        std::vector<s::SharedMessage> plain;
        for (const auto& [id, message] : e.state().messages.map()) {
            if (message->folder == folder) {
                plain.push_back(message);
            }
        }
        std::stable_sort(plain.begin(), plain.end(), ostrel_core::store::CanonicalOrder{});
        benchmark::DoNotOptimize(plain.data());
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        floor += std::chrono::duration<double>(t2 - t1).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / runs * 1e6;
    state.counters["floor_us"] = floor / runs * 1e6;
    state.counters["ratio"] = ours / floor;
}

BENCHMARK(BM_FolderListAfterChanges)->Arg(1)->Arg(64)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
