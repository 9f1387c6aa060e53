// The JMAP reader on a large Email/get answer against its floor: simdjson's parse of the same
// bytes into its document, given them padded, which any reader of the answer must at least do
// (ours then also makes the typed emails). Beside it, nlohmann's parse of the same bytes into
// values (`values_ms`), what the reader would cost if it went through them. Prints our decode time
// (envelope and typed emails), the floor, their ratio, and our peak of allocated memory beside the
// answer's size, at 1,000, 5,000 and 10,000 emails: `peak_per_answer` in all, `records_per_answer`
// what the decoded emails themselves hold (fixed by their record types), and `reader_per_answer`
// the reader's own part of the peak, the first less the second.
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <nlohmann/json.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <simdjson.h>
#include <string>

namespace {

// Bytes allocated through operator new now and at the highest since the last reset.
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void note_allocated(void* p) {
    if (p == nullptr)
        return;
    const std::size_t now = live += malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    note_allocated(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p != nullptr)
        live -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

namespace client = ostrel_jmap::client;

std::string email_get_answer(std::size_t emails) {
    std::string s = R"({"methodResponses":[["Email/get",{"accountId":"A1","state":"s9","list":[)";
    for (std::size_t i = 0; i < emails; ++i) {
        const std::string id = "M" + std::to_string(100000 + i);
        if (i > 0)
            s += ',';
        s += R"({"id":")" + id + R"(","keywords":{"$seen":true,"$label:rot":true},)";
        s +=
            R"("bodyValues":{"1":{"value":"Sehr geehrte Damen und Herren,\nanbei die Rechnung )"
            R"(f\u00fcr den Monat M\u00e4rz. Mit freundlichen Gr\u00fc\u00dfen","isTruncated":false}},)";
        s += R"("textBody":[{"partId":"1","blobId":"B)" + id +
             R"(","size":1234,"type":"text/plain"}],)";
        s += R"("htmlBody":[{"partId":"1","blobId":"B)" + id +
             R"(","size":1234,"type":"text/plain"}],)";
        s +=
            R"("attachments":[{"partId":"2","blobId":"C)" + id +
            R"(","size":56789,"name":"rechnung.pdf","type":"application/pdf","disposition":"attachment"}],)";
        s += R"("bcc":null})";
    }
    s += R"(],"notFound":[]},"c0"]],"sessionState":"x1"})";
    return s;
}

template <class F> double best_seconds(F&& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::size_t decode(const std::string& answer) {
    auto response = client::parse_response(answer);
    if (!response)
        std::abort();
    auto emails = client::decode_full_emails(*response, "c0");
    if (!emails)
        std::abort();
    return emails->list.size();
}

void BM_EmailGetAnswer(benchmark::State& state) {
    const std::string answer = email_get_answer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(answer));
    const double ours = best_seconds([&] { benchmark::DoNotOptimize(decode(answer)); });
    const simdjson::padded_string padded(answer);
    simdjson::dom::parser parser;
    if (parser.parse(padded).error() != simdjson::SUCCESS)
        std::abort();
    const double floor = best_seconds([&] {
        auto document = parser.parse(padded);
        benchmark::DoNotOptimize(document.error());
    });
    const double values = best_seconds([&] {
        auto v = nlohmann::ordered_json::parse(answer, nullptr, false);
        benchmark::DoNotOptimize(v);
    });
    const std::size_t before = live.load();
    peak = before;
    double held = 0;
    {
        auto response = client::parse_response(answer);
        if (!response)
            std::abort();
        auto emails = client::decode_full_emails(*response, "c0");
        if (!emails)
            std::abort();
        *response = {};
        held = static_cast<double>(live.load() - before);
    }
    const double peak_bytes = static_cast<double>(peak.load() - before);
    state.counters["answer_MiB"] = static_cast<double>(answer.size()) / 1048576.0;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["values_ms"] = values * 1e3;
    state.counters["peak_per_answer"] = peak_bytes / static_cast<double>(answer.size());
    state.counters["records_per_answer"] = held / static_cast<double>(answer.size());
    state.counters["reader_per_answer"] = (peak_bytes - held) / static_cast<double>(answer.size());
}
BENCHMARK(BM_EmailGetAnswer)->Arg(1'000)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
