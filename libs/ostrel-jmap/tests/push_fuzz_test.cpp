// Fuzz driver for the event stream a server sends: lines, server-sent events and the state
// changes they carry are read in linear time, and no event holds more than its stream brought.
#include <deque>
#include <gtest/gtest.h>
#include <ostrel_jmap/http.hpp>
#include <ostrel_jmap/push.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
namespace http = ostrel_jmap::http;
namespace push = ostrel_jmap::push;

namespace {

// The whole input in chunks of 8,192 bytes, as the transport's buffer hands them out.
class Buffered final : public http::ByteSource {
public:
    explicit Buffered(std::string_view bytes) : bytes_(bytes) {}
    std::expected<std::string_view, http::TransportErrorKind> fill() override {
        return bytes_.substr(0, std::min<std::size_t>(bytes_.size(), 8192));
    }
    void consume(std::size_t n) override { bytes_.remove_prefix(n); }

private:
    std::string_view bytes_;
};

void read_stream(std::string_view in) {
    http::LineReader reader(std::make_unique<Buffered>(in));
    push::EventStreamParser parser;
    std::size_t carried = 0;
    for (;;) {
        auto line = reader.read_line();
        if (!line || !line->has_value()) {
            break;
        }
        auto item = parser.feed_line(**line);
        if (!item) {
            continue;
        }
        if (const auto* event = std::get_if<push::SseEvent>(&*item)) {
            (void)push::event_wants_sync(*event);
            carried += event->data.size() + event->name.size();
        }
    }
    // Replacement characters may grow a line to three times its bytes, no more.
    EXPECT_LE(carried, 3 * in.size() + 16);
}

} // namespace

TEST(PushFuzz, EventStreamsAreReadInLinearTime) {
    fuzz::Options options;
    options.tokens = {"\n",
                      "\r",
                      "\r\n",
                      ":",
                      ": ",
                      "data:",
                      "event: state\n",
                      "id:",
                      "retry: ",
                      "\xEF\xBB\xBF",
                      "{\"changed\":{",
                      "\"Email\"",
                      "\"a\":",
                      std::string(1, '\0')};
    options.nesting = {{"data: {\"changed\":{\"a\":", "}}\n\n"}, {"[", "]"}, {"{\"x\":", "}"}};
    const std::vector<std::string> corpus = {
        "event: state\ndata: "
        "{\"@type\":\"StateChange\",\"changed\":{\"u1\":{\"Email\":\"s\"}}}\n\n",
        ": ping\n\nretry: 5000\nid: 7\ndata: a\ndata: b\n\n",
        "\xEF\xBB\xBF"
        "data: x\r\n\r\nevent: ping\rdata: {}\r\r",
    };
    EXPECT_TRUE(fuzz::run(corpus, options, read_stream));
}

TEST(PushFuzz, ManyDataLinesOfOneEventCostLinearTime) {
    const auto make = [](std::size_t n) {
        std::string s = "event: state\n";
        while (s.size() < n) {
            s += "data: {\"changed\":{\"a\":{\"Email\":\"1\"}}}\n";
        }
        return s + "\n";
    };
    EXPECT_LT(fuzz::growth(make, read_stream, 200'000), 24.0);
}
