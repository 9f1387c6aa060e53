// The event-stream line reader over a scripted byte source.
#include <deque>
#include <gtest/gtest.h>
#include <ostrel_jmap/http.hpp>

namespace http = ostrel_jmap::http;

namespace {

// Hands out the given chunks one by one, as a buffered reader over the network would.
class Chunks final : public http::ByteSource {
public:
    explicit Chunks(std::deque<std::string> chunks, bool fail_at_end = false)
        : chunks_(std::move(chunks)), fail_at_end_(fail_at_end) {}

    std::expected<std::string_view, http::TransportErrorKind> fill() override {
        while (!chunks_.empty() && chunks_.front().empty()) {
            chunks_.pop_front();
        }
        if (chunks_.empty()) {
            if (fail_at_end_) {
                return std::unexpected(http::TransportErrorKind::timeout());
            }
            return std::string_view{};
        }
        ++fills_;
        return std::string_view(chunks_.front());
    }
    void consume(std::size_t n) override { chunks_.front().erase(0, n); }

    int fills_ = 0;

private:
    std::deque<std::string> chunks_;
    bool fail_at_end_;
};

std::vector<std::string> all_lines(http::LineReader& r) {
    std::vector<std::string> out;
    for (;;) {
        auto line = r.read_line();
        EXPECT_TRUE(line.has_value());
        if (!line || !line->has_value()) {
            return out;
        }
        out.push_back(**line);
    }
}

http::LineReader reader(std::deque<std::string> chunks) {
    return http::LineReader(std::make_unique<Chunks>(std::move(chunks)));
}

TEST(EventStreamLines, CrLfAndLfLineEnds) {
    auto r = reader({"first\r\nsecond\n"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"first", "second"}));
}

TEST(EventStreamLines, CrLfSplitAcrossChunksIsOneLineEnd) {
    auto r = reader({"data: a\r", "\ndata: b\r", "\n"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"data: a", "data: b"}));
}

TEST(EventStreamLines, LoneCrEndsALineAndBlankLinesSurvive) {
    auto r = reader({"a\rb\r\rc\n\n"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"a", "b", "", "c", ""}));
}

TEST(EventStreamLines, CrAtChunkEndFollowedByOtherText) {
    auto r = reader({"a\r", "b\n"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"a", "b"}));
}

TEST(EventStreamLines, CrThenEndOfStream) {
    auto r = reader({"a\r"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"a"}));
}

TEST(EventStreamLines, LineSplitOverManyChunks) {
    auto r = reader({"ev", "ent: st", "ate", "\r", "\n", "\n"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"event: state", ""}));
}

TEST(EventStreamLines, UnfinishedLastLineIsDropped) {
    auto r = reader({"done\npartial"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"done"}));
}

TEST(EventStreamLines, InvalidUtf8BecomesReplacementCharacter) {
    auto r = reader({"caf\xC3\xA9 \xFF!\n"});
    EXPECT_EQ(all_lines(r), (std::vector<std::string>{"caf\xC3\xA9 \xEF\xBF\xBD!"}));
}

TEST(EventStreamLines, LongestLineIsReturned) {
    std::deque<std::string> chunks;
    const std::size_t total = http::LineReader::kMaxLine;
    for (std::size_t at = 0; at < total; at += 8192) {
        chunks.emplace_back(std::min<std::size_t>(8192, total - at), 'x');
    }
    chunks.emplace_back("\nnext\n");
    auto r = reader(std::move(chunks));
    auto line = r.read_line();
    ASSERT_TRUE(line.has_value() && line->has_value());
    EXPECT_EQ((*line)->size(), total);
    auto next = r.read_line();
    ASSERT_TRUE(next.has_value() && next->has_value());
    EXPECT_EQ(**next, "next");
}

TEST(EventStreamLines, OverLongLineIsRefused) {
    std::deque<std::string> chunks;
    const std::size_t total = http::LineReader::kMaxLine + 1;
    for (std::size_t at = 0; at < total; at += 8192) {
        chunks.emplace_back(std::min<std::size_t>(8192, total - at), 'x');
    }
    chunks.emplace_back("\n");
    auto r = reader(std::move(chunks));
    auto line = r.read_line();
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(), http::TransportErrorKind::other("stream line too long"));
}

TEST(EventStreamLines, ReadFailureIsPassedOn) {
    http::LineReader r(std::make_unique<Chunks>(std::deque<std::string>{"a\nb"}, true));
    auto a = r.read_line();
    ASSERT_TRUE(a.has_value() && a->has_value());
    auto b = r.read_line();
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().kind, http::TransportErrorKind::Kind::Timeout);
}

} // namespace
