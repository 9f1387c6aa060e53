// Push over the JMAP event source.
#include "ostrel_jmap/push.hpp"

#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap/client/sign_in_records.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ostrel_core/thread_name.hpp>
#include <system_error>
#include <thread>

namespace ostrel_jmap::push {

using namespace std::chrono_literals;

PushParams PushParams::defaults() {
    return PushParams{{"Email", "Mailbox", "EmailDelivery"}, 30s};
}

std::string_view to_string(EventSourceError e) {
    switch (e) {
    case EventSourceError::NoEventSource:
        return "NoEventSource";
    case EventSourceError::ForeignEndpoint:
        return "ForeignEndpoint";
    case EventSourceError::Unsupported:
        return "Unsupported";
    }
    return "Unknown";
}

std::expected<EventSourceConnection, EventSourceError>
event_source_url(const client::Session& session, std::shared_ptr<http::Transport> transport,
                 std::shared_ptr<client::TokenSource> tokens, const PushParams& params) {
    if (session.event_source_url.empty()) {
        return std::unexpected(EventSourceError::NoEventSource);
    }
    std::string types;
    for (const auto& t : params.types) {
        if (!types.empty()) {
            types += ',';
        }
        types += t;
    }
    if (params.types.empty()) {
        types = "*";
    }
    const auto ping_seconds = std::chrono::duration_cast<std::chrono::seconds>(params.ping).count();
    const std::string types_value = http::percent_encoded(types);
    const std::string ping_value = http::percent_encoded(std::to_string(ping_seconds));
    std::string url =
        http::fill_template(session.event_source_url,
                            {{"types", types_value}, {"closeafter", "no"}, {"ping", ping_value}});

    const auto own = http::origin(url);
    if (!own || own != http::origin(session.api_url)) {
        return std::unexpected(EventSourceError::ForeignEndpoint);
    }
    if (!transport || !transport->supports_streaming()) {
        return std::unexpected(EventSourceError::Unsupported);
    }
    return EventSourceConnection{std::move(url), params.ping + 15s, std::move(transport),
                                 std::move(tokens)};
}

// ---- server-sent events ----------------------------------------------------------------------

std::optional<SseItem> EventStreamParser::feed_line(std::string_view line) {
    if (!seen_line_) {
        seen_line_ = true;
        if (line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
    }
    if (line.empty()) {
        std::optional<SseItem> item;
        if (data_seen_) {
            item = SseEvent{event_name_.empty() ? std::string("message") : std::move(event_name_),
                            std::move(data_), last_event_id_};
        }
        event_name_.clear();
        data_.clear();
        data_seen_ = false;
        return item;
    }
    if (line.front() == ':') {
        return SseComment{};
    }
    std::string_view field = line;
    std::string_view value;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        if (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
    }
    if (field == "event") {
        event_name_.assign(value);
    } else if (field == "data") {
        if (data_seen_) {
            data_ += '\n';
        }
        data_.append(value);
        data_seen_ = true;
    } else if (field == "id") {
        if (value.find('\0') == std::string_view::npos) {
            last_event_id_ = std::string(value);
        }
    } else if (field == "retry") {
        if (value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::uint64_t ms = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
        if (ec != std::errc() || end != value.data() + value.size()) {
            return std::nullopt;
        }
        // Anything beyond what a duration holds is far beyond the 60-second cap anyway.
        constexpr auto kMax = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
        return SseRetry{std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, kMax)))};
    }
    return std::nullopt;
}

bool event_wants_sync(const SseEvent& event) {
    if (event.name != "state") {
        return false;
    }
    auto change = client::json::from_text<client::StateChange>(event.data);
    if (!change) {
        return true; // rather one sync too many than a change missed
    }
    return change->touches_mail();
}

// ---- one stream ------------------------------------------------------------------------------

StreamOutcome stream_events(const EventSourceConnection& connection, PushObserver& observer) {
    StreamOutcome out{StreamEnd{StreamEnd::Stopped{}}, std::nullopt, false};
    if (observer.should_stop()) {
        return out;
    }
    auto token = connection.tokens->access_token();
    if (!token) {
        out.end.value = StreamEnd::Auth{std::move(token.error())};
        return out;
    }
    const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(connection.read_timeout);
    auto answer =
        connection.transport->open_stream(connection.url, std::string_view(*token), timeout);
    if (!answer) {
        out.end.value = StreamEnd::Transport{std::move(answer.error())};
        return out;
    }
    if (answer->status == 401) {
        connection.tokens->invalidate();
        out.end.value = StreamEnd::Unauthorized{};
        return out;
    }
    if (answer->status != 200) {
        out.end.value = StreamEnd::Http{answer->status};
        return out;
    }
    observer.connected(true);
    EventStreamParser parser;
    for (;;) {
        auto line = answer->reader.read_line();
        if (!line) {
            out.end.value = StreamEnd::Transport{std::move(line.error())};
            break;
        }
        if (!line->has_value()) {
            out.end.value = StreamEnd::Closed{};
            break;
        }
        if (observer.should_stop()) {
            out.end.value = StreamEnd::Stopped{};
            break;
        }
        auto item = parser.feed_line(**line);
        if (!item) {
            continue;
        }
        observer.on_item(*item);
        if (const auto* retry = std::get_if<SseRetry>(&*item)) {
            out.retry = retry->delay;
        } else if (const auto* event = std::get_if<SseEvent>(&*item)) {
            if (event_wants_sync(*event)) {
                observer.changed();
            }
        }
        out.received = true;
    }
    if (!out.end.is<StreamEnd::Stopped>()) {
        observer.connected(false);
    }
    return out;
}

// ---- the push loop ---------------------------------------------------------------------------

EngineObserver::EngineObserver(std::weak_ptr<SyncSignals> engine, StopFlag stop)
    : engine_(std::move(engine)), stop_(std::move(stop)) {}

bool EngineObserver::is_stopped() const {
    if (stop_.raised()) {
        return true;
    }
    const auto engine = engine_.lock();
    return !engine || engine->closing();
}

void EngineObserver::connected(bool flag) {
    if (stop_.raised()) {
        return;
    }
    if (const auto engine = engine_.lock()) {
        engine->set_push_connected(flag);
        if (flag) {
            engine->request_sync();
        }
    }
}

void EngineObserver::changed() {
    if (stop_.raised()) {
        return;
    }
    if (const auto engine = engine_.lock()) {
        engine->request_sync();
    }
}

Sleeper real_sleeper() {
    return [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

std::chrono::milliseconds reconnect_delay(unsigned attempt,
                                          std::optional<std::chrono::milliseconds> retry) {
    constexpr std::chrono::milliseconds kCap = 60s;
    const std::chrono::milliseconds backoff = std::min<std::chrono::milliseconds>(
        std::chrono::seconds(1LL << std::min(attempt, 6u)), kCap);
    const std::chrono::milliseconds server = std::min(retry.value_or(0ms), kCap);
    return std::max(backoff, server);
}

void run_push_loop(const EventSourceConnection& connection, PushObserver& observer,
                   const Sleeper& sleep) {
    constexpr std::chrono::milliseconds kSlice = 200ms;
    unsigned attempt = 0;
    bool previous_unauthorized = false;
    for (;;) {
        const StreamOutcome outcome = stream_events(connection, observer);
        if (outcome.end.is<StreamEnd::Stopped>()) {
            return;
        }
        const bool unauthorized = outcome.end.is<StreamEnd::Unauthorized>();
        const unsigned base = outcome.received ? 0 : attempt;
        std::chrono::milliseconds delay{0};
        if (unauthorized && !previous_unauthorized) {
            attempt = base; // the token was just invalidated: try again at once
        } else {
            attempt = base + 1;
            delay = reconnect_delay(attempt, outcome.retry);
        }
        for (;;) {
            if (observer.should_stop()) {
                return;
            }
            if (delay <= 0ms) {
                break;
            }
            const auto slice = std::min(kSlice, delay);
            sleep(slice);
            delay -= slice;
        }
        previous_unauthorized = unauthorized;
    }
}

StopFlag start_push_thread(EventSourceConnection connection, std::weak_ptr<SyncSignals> engine) {
    StopFlag stop;
    try {
        std::thread([connection = std::move(connection), engine = std::move(engine), stop] {
            ostrel_core::thread_name::set("ostrel-jmap-push");
            EngineObserver observer(engine, stop);
            run_push_loop(connection, observer);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("Thread für den Push\n", stderr);
        std::abort();
    }
    return stop;
}

} // namespace ostrel_jmap::push
