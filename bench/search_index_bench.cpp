// The full-text index at 100,000 messages (OSTREL_BENCH_MESSAGES to change): a full
// synchronisation of generated German and English mail (2 KB bodies, attachments, categories)
// through the worker, then searches over it.
//
// Each row prints ours beside its floor and the ratio:
// - sync: messages per second of the worker's full synchronisation (it pauses after each batch
//   as long as the batch took, so half of the time is idle by design), against plain Xapian
//   indexing the same texts with its own term generator and one commit;
// - search_*: milliseconds per search, against a plain Xapian query for the same word that
//   looks at the first ten hits only (no exact total, no recency over all matches);
// - notmuch: the same messages written as a Maildir and indexed by Debian's notmuch ("notmuch
//   new", a program of its own), then "notmuch search" for the same words; our messages per
//   second beside its, and our milliseconds per search beside its (its figure includes starting
//   the program). Skipped, saying so, when notmuch is not installed. Indexing is also compared
//   by processor time (ours: the process while the worker synchronises; notmuch: the child's
//   user and system time), which the worker's pauses do not inflate. Where notmuch's library is
//   installed, the searches also run through it in this process, taking turns with ours (lib_*
//   beside ours_beside_lib_*), which leaves out the program's start.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostrel_search/index.hpp>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xapian.h>
#ifdef OSTREL_BENCH_LIBNOTMUCH
#include <notmuch.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace s = ostrel_core::store;
namespace term = ostrel_core::search::term;
using Clock = std::chrono::steady_clock;

// Seconds of processor time this process has used, all threads.
double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of processor time of the children waited for so far.
double children_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

std::size_t message_count() {
    const char* n = std::getenv("OSTREL_BENCH_MESSAGES");
    return n ? std::strtoul(n, nullptr, 10) : 100'000;
}

const std::vector<std::string> words = {
    "Rechnung", "Angebot",  "Termin",   "Besprechung", "Häuser",    "Straße",  "Müller",
    "Grüße",    "Bericht",  "Vertrag",  "invoice",     "meeting",   "report",  "schedule",
    "project",  "budget",   "Quartal",  "Kunde",       "Lieferung", "Zahlung", "update",
    "review",   "deadline", "customer", "Urlaub",      "Antrag",    "Projekt", "Planung",
    "summary",  "question", "Frage",    "Antwort"};
const std::vector<std::string> names = {"Anna Berg",   "Jörg Mueller", "Petra Schmidt",
                                        "John Miller", "Mary Jones",   "Karl Weiß"};

struct Mail {
    s::Message message;
    s::MessageBody body;
};

std::vector<Mail> generate(std::size_t n) {
    std::mt19937 rng(42);
    const auto word = [&] { return words[rng() % words.size()]; };
    std::vector<Mail> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        Mail m;
        m.message.id = "m" + std::to_string(k);
        m.message.folder = "f" + std::to_string(k % 20);
        const std::string& name = names[k % names.size()];
        m.message.from = {"user" + std::to_string(k % 500) + "@example.org", name};
        m.message.to = {{"team@example.org", "Team"}};
        m.message.subject = word() + " " + word() + " " + std::to_string(k % 1000);
        m.message.date = {1'700'000'000 + static_cast<std::int64_t>(k) * 300, 0};
        m.message.unread = k % 3 == 0;
        m.message.categories = {k % 2 ? "Büro" : "Privat"};
        while (m.body.text.size() < 2048) {
            m.body.text += word();
            m.body.text += k % 7 ? " " : ".\n";
        }
        m.message.preview = m.body.text.substr(0, 200);
        if (k % 4 == 0) {
            m.body.attachments.push_back(
                {"a", word() + ".pdf", "application/pdf", {}, 1000, false});
            m.message.has_attachment = true;
        }
        out.push_back(std::move(m));
    }
    return out;
}

class VectorSource final : public ostrel_search::MessageSource {
public:
    explicit VectorSource(const std::vector<Mail>& mails) : mails_(mails) {
        for (std::size_t k = 0; k < mails.size(); ++k) {
            by_id_[std::string(mails[k].message.id.view())] = k;
        }
    }
    std::vector<s::MessageId> message_ids() override {
        std::vector<s::MessageId> ids;
        for (const Mail& m : mails_) {
            ids.push_back(m.message.id);
        }
        return ids;
    }
    std::vector<s::Message> messages(const std::vector<s::MessageId>& ids) override {
        std::vector<s::Message> out;
        for (const auto& id : ids) {
            out.push_back(mails_[by_id_.at(std::string(id.view()))].message);
        }
        return out;
    }
    std::optional<s::MessageBody> body(const s::MessageId& id) override {
        return mails_[by_id_.at(std::string(id.view()))].body;
    }

private:
    const std::vector<Mail>& mails_;
    std::unordered_map<std::string, std::size_t> by_id_;
};

struct Fixture {
    Fixture() {
        std::string tmpl = fs::temp_directory_path() / "ostrel-search-bench-XXXXXX";
        root = ::mkdtemp(tmpl.data());
        mails = generate(message_count());
    }
    ~Fixture() {
        index.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::vector<Mail> mails;
    std::optional<ostrel_search::SearchIndex> index;
    double sync_seconds = 0;
    double sync_cpu_seconds = 0;
    // Milliseconds per search of ours, by the name of the search.
    std::map<std::string, double> search_ms;
    // The requests behind them, run again beside notmuch's library.
    std::map<std::string, ostrel_search::query::SearchRequest> requests;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Sync(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.index.reset();
        std::error_code ec;
        fs::remove_all(f.root / "bench.suche", ec);
        auto opened = ostrel_search::SearchIndex::open(f.root / "bench.suche");
        if (!opened) {
            state.SkipWithError(opened.error().message.c_str());
            return;
        }
        f.index.emplace(std::move(*opened));
        const auto started = Clock::now();
        const double cpu_started = process_cpu_seconds();
        f.index->attach_source(std::make_shared<VectorSource>(f.mails));
        while (f.index->status().documents < f.mails.size() || f.index->status().progress) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double ours = std::chrono::duration<double>(Clock::now() - started).count();
        f.sync_seconds = ours;
        f.sync_cpu_seconds = process_cpu_seconds() - cpu_started;

        const auto floor_started = Clock::now();
        {
            Xapian::WritableDatabase db((f.root / "floor").string(),
                                        Xapian::DB_CREATE_OR_OVERWRITE);
            Xapian::TermGenerator gen;
            for (const Mail& m : f.mails) {
                Xapian::Document doc;
                gen.set_document(doc);
                gen.index_text(m.message.subject, 1, "S");
                gen.index_text(m.message.from.name.value_or(""), 1, "A");
                gen.index_text(m.body.text);
                doc.set_data(m.body.text);
                doc.add_boolean_term("Q" + std::string(m.message.id.view()));
                db.replace_document("Q" + std::string(m.message.id.view()), doc);
            }
            db.commit();
        }
        const double floor = std::chrono::duration<double>(Clock::now() - floor_started).count();
        const auto n = static_cast<double>(f.mails.size());
        state.counters["ours_msgs_per_s"] = n / ours;
        state.counters["floor_msgs_per_s"] = n / floor;
        state.counters["ratio"] = floor > 0 ? (n / floor) / (n / ours) : 0;
        state.counters["ours_cpu_s"] = f.sync_cpu_seconds;
    }
}
BENCHMARK(BM_Sync)->Iterations(1)->Unit(benchmark::kSecond);

void run_search(benchmark::State& state, ostrel_search::query::SearchRequest request,
                const std::string& floor_term, const std::string& name) {
    Fixture& f = fixture();
    if (!f.index) {
        state.SkipWithError("BM_Sync must run first");
        return;
    }
    const Xapian::Database floor_db((f.root / "floor").string());
    double ours = 0;
    double floor = 0;
    std::uint64_t total = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        auto result = f.index->search(request);
        const auto b = Clock::now();
        Xapian::Enquire enquire(floor_db);
        enquire.set_query(Xapian::Query(floor_term));
        benchmark::DoNotOptimize(enquire.get_mset(0, 10));
        const auto c = Clock::now();
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        total = result->total;
        ours += std::chrono::duration<double, std::milli>(b - a).count();
        floor += std::chrono::duration<double, std::milli>(c - b).count();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / runs;
    state.counters["floor_ms"] = floor / runs;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["total"] = static_cast<double>(total);
    f.search_ms[name] = ours / runs;
    f.requests[name] = request;
}

ostrel_search::query::SearchRequest request(std::vector<ostrel_search::query::SearchTerm> terms,
                                            bool by_date = false) {
    ostrel_search::query::SearchRequest r;
    r.terms = std::move(terms);
    r.by_date = by_date;
    r.limit = 1000;
    r.snippets = true;
    return r;
}

void BM_SearchWord(benchmark::State& state) {
    run_search(state, request({term::Text{"lieferung", false, false, 0}}), "lieferung", "word");
}
void BM_SearchPrefix(benchmark::State& state) {
    run_search(state, request({term::Text{"liefer", false, true, 0}}), "lieferung", "prefix");
}
void BM_SearchSender(benchmark::State& state) {
    run_search(state, request({term::Text{"müller", false, false, 1}}), "Amueller", "sender");
}
void BM_SearchUnreadByDate(benchmark::State& state) {
    run_search(state, request({term::Unread{true}}, true), "rechnung", "unread");
}
void BM_SearchCommonWordByRelevance(benchmark::State& state) {
    run_search(state, request({term::Text{"rechnung", false, false, 0}}), "rechnung", "common");
}
BENCHMARK(BM_SearchWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchUnreadByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonWordByRelevance)->Unit(benchmark::kMillisecond);

// ---- notmuch over the same messages as a Maildir ----

// RFC 5322 dates for the Date header.
std::string mail_date(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// A message file as a mail program would have stored it: quoted-printable-free 8-bit text, the
// attachment as a base64 part of a multipart message.
std::string message_file(const Mail& m) {
    const auto& msg = m.message;
    std::string out;
    out += "From: " + msg.from.name.value_or("") + " <" + msg.from.email + ">\n";
    out += "To: " + msg.to[0].name.value_or("") + " <" + msg.to[0].email + ">\n";
    out += "Subject: " + msg.subject + "\n";
    out += "Date: " + mail_date(msg.date.seconds) + "\n";
    out += "Message-ID: <" + std::string(msg.id.view()) + "@bench.example.org>\n";
    out += "Keywords: " + (msg.categories.empty() ? std::string() : msg.categories[0]) + "\n";
    out += "MIME-Version: 1.0\n";
    if (m.body.attachments.empty()) {
        out += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
        out += m.body.text + "\n";
        return out;
    }
    out += "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n";
    out += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
    out += m.body.text + "\n--b\n";
    out += "Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n";
    out += "Content-Disposition: attachment; filename=\"" + m.body.attachments[0].name + "\"\n\n";
    out += "JVBERi0xLjQKJcfsj6IKMSAwIG9iago8PC9UeXBlL0NhdGFsb2c+PgplbmRvYmoK\n--b--\n";
    return out;
}

// Seconds of wall time a shell command took, or a negative number when it failed.
double timed(const std::string& command) {
    const auto started = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

#ifdef OSTREL_BENCH_LIBNOTMUCH
// Milliseconds of one search through notmuch's library in this process (no program start): the
// first at most 1,000 messages newest first taken with their ids, as "notmuch search
// --output=messages" does; negative when the query cannot be made. Sets `hits`.
double libnotmuch_search_once(notmuch_database_t* db, const std::string& query, double& hits) {
    notmuch_query_t* q = notmuch_query_create(db, query.c_str());
    if (q == nullptr)
        return -1.0;
    notmuch_query_set_sort(q, NOTMUCH_SORT_NEWEST_FIRST);
    const auto started = Clock::now();
    notmuch_messages_t* messages = nullptr;
    std::size_t n = 0;
    if (notmuch_query_search_messages(q, &messages) == NOTMUCH_STATUS_SUCCESS) {
        std::string id;
        for (; n < 1000 && notmuch_messages_valid(messages);
             notmuch_messages_move_to_next(messages), ++n) {
            notmuch_message_t* m = notmuch_messages_get(messages);
            id = notmuch_message_get_message_id(m);
            benchmark::DoNotOptimize(id.data());
            notmuch_message_destroy(m);
        }
        notmuch_messages_destroy(messages);
    }
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    notmuch_query_destroy(q);
    hits = static_cast<double>(n);
    return took;
}
#endif

bool have_notmuch() {
    return std::system("command -v notmuch >/dev/null 2>&1") == 0;
}

void BM_Notmuch(benchmark::State& state) {
    Fixture& f = fixture();
    if (!have_notmuch()) {
        state.SkipWithError("notmuch is not installed (scripts/install-deps installs it): "
                            "no comparison with it");
        return;
    }
    if (!f.index || f.sync_seconds <= 0 || f.search_ms.empty()) {
        state.SkipWithError("BM_Sync and the searches must run first");
        return;
    }
    const fs::path maildir = f.root / "Maildir";
    const fs::path config = f.root / "notmuch-config";
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(maildir, ec);
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(maildir / sub);
        for (std::size_t k = 0; k < f.mails.size(); ++k) {
            const Mail& m = f.mails[k];
            // Read messages carry the Maildir flag S; unread ones wait in new/.
            const fs::path file = m.message.unread ? maildir / "new" / std::to_string(k)
                                                   : maildir / "cur" / (std::to_string(k) + ":2,S");
            std::ofstream(file, std::ios::binary) << message_file(m);
        }
        std::ofstream(config) << "[database]\npath=" << maildir.string()
                              << "\n[new]\ntags=inbox;unread;\n[search]\nexclude_tags=\n"
                              << "[maildir]\nsynchronize_flags=true\n";
        const std::string env = "NOTMUCH_CONFIG='" + config.string() + "' ";
        const double cpu_before = children_cpu_seconds();
        const double indexing = timed(env + "notmuch new --quiet >/dev/null 2>&1");
        const double indexing_cpu = children_cpu_seconds() - cpu_before;
        if (indexing < 0) {
            state.SkipWithError("notmuch new failed");
            return;
        }
        const auto n = static_cast<double>(f.mails.size());
        state.counters["ours_msgs_per_s"] = n / f.sync_seconds;
        state.counters["notmuch_msgs_per_s"] = n / indexing;
        state.counters["ratio"] = (n / f.sync_seconds) / (n / indexing);
        state.counters["ours_index_cpu_s"] = f.sync_cpu_seconds;
        state.counters["notmuch_index_cpu_s"] = indexing_cpu;
        state.counters["index_cpu_ratio"] =
            indexing_cpu > 0 ? f.sync_cpu_seconds / indexing_cpu : 0;
        // The same searches, at most 1,000 hits like ours.
        const std::vector<std::pair<std::string, std::string>> searches = {
            {"word", "lieferung"},
            {"prefix", "liefer*"},
            {"sender", "from:mueller"},
            {"unread", "tag:unread"},
            {"common", "rechnung"}};
        for (const auto& [name, query] : searches) {
            double best = 1e9;
            for (int i = 0; i < 3; ++i) {
                const double took = timed(env + "notmuch search --output=messages --limit=1000 '" +
                                          query + "' >/dev/null 2>&1");
                if (took >= 0)
                    best = std::min(best, took);
            }
            state.counters["ours_" + name + "_ms"] = f.search_ms.at(name);
            state.counters["notmuch_" + name + "_ms"] = best * 1e3;
            state.counters[name + "_ratio"] = f.search_ms.at(name) / (best * 1e3);
        }
#ifdef OSTREL_BENCH_LIBNOTMUCH
        // The same searches through the library: the program's start no longer counts.
        notmuch_database_t* db = nullptr;
        char* message = nullptr;
        if (notmuch_database_open_with_config(maildir.c_str(), NOTMUCH_DATABASE_MODE_READ_ONLY,
                                              config.c_str(), nullptr, &db,
                                              &message) != NOTMUCH_STATUS_SUCCESS) {
            state.SkipWithError(message != nullptr ? message : "libnotmuch cannot open its index");
            std::free(message);
            return;
        }
        // Ours and the library's take turns, ten each after one of each that warms the caches,
        // so that a machine getting busier or quieter meanwhile shifts both alike.
        for (const auto& [name, query] : searches) {
            double hits = 0;
            if (libnotmuch_search_once(db, query, hits) < 0) {
                state.SkipWithError("libnotmuch cannot make the query");
                break;
            }
            (void)f.index->search(f.requests.at(name));
            double lib = 0;
            double ours = 0;
            for (int i = 0; i < 10; ++i) {
                lib += libnotmuch_search_once(db, query, hits);
                const auto started = Clock::now();
                benchmark::DoNotOptimize(f.index->search(f.requests.at(name)));
                ours += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
            state.counters["lib_" + name + "_ms"] = lib / 10;
            state.counters["lib_" + name + "_hits"] = hits;
            state.counters["ours_beside_lib_" + name + "_ms"] = ours / 10;
            state.counters[name + "_lib_ratio"] = lib > 0 ? ours / lib : 0;
        }
        notmuch_database_destroy(db);
#endif
    }
}
BENCHMARK(BM_Notmuch)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
