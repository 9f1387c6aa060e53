// The message-file readers on files that grow in one direction, against a floor, at three
// sizes 4x apart: growth faster than the input shows as a rising ratio. An .eml with one To
// header of n addresses (within the bound of an address field), against GMime's own parse of
// the same bytes; one with a To and a receipt request of up to 200,000 addresses (past the
// bound), against GMime's parse of its header; a .msg with n recipients and n attachments, against
// one plain pass over its bytes (copied and scanned), which any reader of the file makes.
#include "../libs/ostrel-mailfile/tests/msg_builder.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <gmime/gmime.h>
#include <ostrel_mailfile/lib.hpp>
#include <string>

namespace {

using ostrel_mailfile::testing::MsgStorage;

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

std::span<const std::byte> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

std::size_t read(const std::string& file) {
    const auto parsed = ostrel_mailfile::read_message_file(bytes_of(file), {});
    if (!parsed) {
        std::abort();
    }
    return parsed->records[0].message.to.size() + parsed->records[0].body.attachments.size();
}

void report(benchmark::State& state, const std::string& file, double floor) {
    const double ours = best_seconds([&] { benchmark::DoNotOptimize(read(file)); });
    state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024.0;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = ours / floor;
}

// One folded To header; every address has a display name, as in a real distribution list.
std::string eml_with_recipients(std::size_t n) {
    std::string s = "Subject: Verteiler\r\nFrom: a@example.org\r\nTo:";
    for (std::size_t i = 0; i < n; ++i) {
        s += " N" + std::to_string(i) + " <u" + std::to_string(i) + "@x.org>";
        s += i + 1 < n ? ",\r\n" : "\r\n";
    }
    return s + "\r\nText\r\n";
}

void BM_EmlLongAddressList(benchmark::State& state) {
    const std::string file = eml_with_recipients(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(file));
    }
    g_mime_init();
    GMimeParserOptions* options = g_mime_parser_options_new();
    const double floor = best_seconds([&] {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(file.data(), file.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, options);
        InternetAddressList* to = g_mime_message_get_to(message);
        benchmark::DoNotOptimize(internet_address_list_length(to));
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    });
    g_mime_parser_options_free(options);
    report(state, file, floor);
}
BENCHMARK(BM_EmlLongAddressList)->Arg(500)->Arg(2'000)->Arg(8'000)->Unit(benchmark::kMillisecond);

// A To and a Disposition-Notification-To of n addresses each, past the bound of an address
// field at every size: what the reader still does with them (find the fields, set them aside,
// take the first address of the request) against GMime's parse of the same bytes into a
// message, which reads every header field once.
std::string eml_with_long_fields(std::size_t n) {
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        list += " N" + std::to_string(i) + " <u" + std::to_string(i) + "@x.org>";
        list += i + 1 < n ? ",\r\n" : "\r\n";
    }
    return "Subject: Verteiler\r\nFrom: a@example.org\r\nTo:" + list +
           "Disposition-Notification-To:" + list + "\r\nText\r\n";
}

void BM_EmlAddressListsPastTheBound(benchmark::State& state) {
    const std::string file = eml_with_long_fields(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(file));
    }
    g_mime_init();
    GMimeParserOptions* options = g_mime_parser_options_new();
    const double floor = best_seconds([&] {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(file.data(), file.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, options);
        benchmark::DoNotOptimize(
            g_mime_header_list_get_count(g_mime_object_get_header_list(GMIME_OBJECT(message))));
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    });
    g_mime_parser_options_free(options);
    report(state, file, floor);
}
BENCHMARK(BM_EmlAddressListsPastTheBound)
    ->Arg(12'500)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

std::string msg_with(std::size_t n) {
    MsgStorage m = ostrel_mailfile::testing::root_message();
    m.unicode(0x001A, "IPM.Note").unicode(0x0037, "Viele").unicode(0x1000, "Text");
    for (std::size_t i = 0; i < n; ++i) {
        MsgStorage r;
        r.unicode(0x3001, "Name " + std::to_string(i))
            .unicode(0x39FE, "u" + std::to_string(i) + "@example.org")
            .long_value(0x0C15, 1);
        m.recipient(std::move(r));
        MsgStorage a;
        a.unicode(0x3707, "datei" + std::to_string(i) + ".txt")
            .long_value(0x3705, 1)
            .binary(0x3701, "Inhalt " + std::to_string(i));
        m.attachment(std::move(a));
    }
    return ostrel_mailfile::testing::build_msg(std::move(m));
}

void BM_MsgManyRecipientsAndAttachments(benchmark::State& state) {
    const std::string file = msg_with(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(file));
    }
    const double floor = best_seconds([&] {
        const std::string copy = file;
        benchmark::DoNotOptimize(std::count(copy.begin(), copy.end(), '\0'));
    });
    report(state, file, floor);
}
BENCHMARK(BM_MsgManyRecipientsAndAttachments)
    ->Arg(250)
    ->Arg(1'000)
    ->Arg(4'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
