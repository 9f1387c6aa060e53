#include "ostrel/shell/options/access_log.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_calendar/mapping.hpp>
#include <ostrel_platform/handoff.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace ostrel::shell::options::mapi {

namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// A value of the top-level object; objects and arrays only count as "something else".
struct Nested {};
using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string,
                           Nested>;

// Collects the members of one top-level object without building a tree; refuses anything else
// at the top, a repeated key and nesting beyond what any line of the log holds.
class LineReader final : public nlohmann::json::json_sax_t {
public:
    static constexpr std::size_t kMaxDepth = 32;

    std::vector<std::pair<std::string, Value>> members;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool v) override { return scalar(v); }
    bool number_integer(number_integer_t v) override { return scalar(std::int64_t{v}); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(std::uint64_t{v}); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(double{v}); }
    bool string(string_t& v) override { return scalar(std::move(v)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override {
        // An array cannot stand at the top.
        return depth_ > 0 && open();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (depth_ != 1)
            return true;
        if (std::ranges::any_of(members, [&](const auto& m) { return m.first == k; }))
            return false;
        members.emplace_back(std::move(k), Nested{});
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }

private:
    bool scalar(Value v) {
        if (depth_ == 0)
            return false; // a bare value, not an object
        if (depth_ == 1)
            members.back().second = std::move(v);
        return true;
    }
    bool open() {
        if (++depth_ > kMaxDepth)
            return false;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
};

const Value* member(const std::vector<std::pair<std::string, Value>>& members,
                    std::string_view key) {
    auto it = std::ranges::find_if(members, [&](const auto& m) { return m.first == key; });
    return it == members.end() ? nullptr : &it->second;
}

// Absent and null are no value; any other type makes the line unreadable.
bool optional_text(const Value* v, std::optional<std::string>& out) {
    if (v == nullptr || std::holds_alternative<std::nullptr_t>(*v))
        return true;
    const auto* text = std::get_if<std::string>(v);
    if (text == nullptr)
        return false;
    out = *text;
    return true;
}

const std::string* text_of(const Value* v) {
    return v == nullptr ? nullptr : std::get_if<std::string>(v);
}

constexpr std::size_t kChunk = 64 * 1024;
// Far beyond any entry; a longer line is skipped without being held whole.
constexpr std::size_t kMaxLine = 256 * 1024;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The newest entries of one file, newest first, until `need` are found. A line that is not
// UTF-8 spoils the whole file: it then gives nothing.
std::vector<LogEntry> newest_of(const std::filesystem::path& path, std::size_t need) {
    std::vector<LogEntry> found;
    if (need == 0)
        return found;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return found;

    bool spoiled = false;
    // The bytes between the last line start found and the line end seen before them.
    std::string carry;
    bool overlong = false;
    auto take = [&](std::string_view line) {
        if (overlong) {
            overlong = false; // the start of the line skipped
            return;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!ostrel_core::text::is_valid_utf8(line)) {
            spoiled = true;
            return;
        }
        if (auto entry = parse_log_line(line))
            found.push_back(std::move(*entry));
    };

    off_t pos = st.st_size;
    std::string chunk;
    while (found.size() < need && !spoiled) {
        if (pos == 0) {
            // The file's first line; an empty file has none.
            if (!carry.empty() || overlong)
                take(carry);
            break;
        }
        const auto n = static_cast<std::size_t>(std::min<off_t>(pos, kChunk));
        pos -= static_cast<off_t>(n);
        chunk.resize(n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd.get(), chunk.data() + got, n - got,
                                      pos + static_cast<off_t>(got));
            if (r <= 0)
                return {}; // shrank or failed under us: unreadable
            got += static_cast<std::size_t>(r);
        }
        carry.insert(0, chunk);
        std::size_t end = carry.size();
        // The text after the file's last line feed is a line only when it is not empty; it is
        // skipped below like any empty line would be (an empty line never reads).
        while (end > 0 && found.size() < need && !spoiled) {
            const std::size_t nl = carry.rfind('\n', end - 1);
            if (nl == std::string::npos)
                break;
            take(std::string_view(carry).substr(nl + 1, end - nl - 1));
            end = nl;
        }
        carry.resize(end);
        if (carry.size() > kMaxLine) {
            carry.clear();
            overlong = true;
        }
    }
    if (spoiled)
        return {};
    return found;
}

} // namespace

std::optional<std::filesystem::path> access_log_path() {
    if (auto exact = env("OSTREL_MAPI_LOG"))
        return std::filesystem::path(*exact);
    auto base = env("LOCALAPPDATA");
    if (!base)
        base = env("XDG_STATE_HOME");
    if (!base)
        return std::nullopt;
    return std::filesystem::path(*base) / "hovrin" / "mapi-access.log";
}

std::optional<LogEntry> parse_log_line(std::string_view line) {
    LineReader reader;
    if (!nlohmann::json::sax_parse(line, &reader, nlohmann::json::input_format_t::json, true,
                                   false))
        return std::nullopt;
    const auto& m = reader.members;

    LogEntry entry;
    const std::string* time = text_of(member(m, "time"));
    const std::string* program = text_of(member(m, "program"));
    const std::string* function = text_of(member(m, "function"));
    const Value* count = member(m, "count");
    const Value* allowed = member(m, "allowed");
    if (time == nullptr || program == nullptr || function == nullptr || count == nullptr ||
        allowed == nullptr)
        return std::nullopt;
    const auto instant = ostrel_jmap_calendar::mapping::parse_rfc3339(*time);
    if (!instant)
        return std::nullopt;
    entry.time = {instant->seconds, instant->nanoseconds};
    entry.program = *program;
    entry.function = *function;

    if (const auto* u = std::get_if<std::uint64_t>(count); u && *u <= UINT32_MAX)
        entry.count = static_cast<std::uint32_t>(*u);
    else if (const auto* i = std::get_if<std::int64_t>(count); i && *i >= 0 && *i <= UINT32_MAX)
        entry.count = static_cast<std::uint32_t>(*i);
    else
        return std::nullopt;

    const auto* flag = std::get_if<bool>(allowed);
    if (flag == nullptr)
        return std::nullopt;
    entry.allowed = *flag;

    // An absent reason is an empty one; a null one is not a text.
    if (const Value* reason = member(m, "reason")) {
        const std::string* text = text_of(reason);
        if (text == nullptr)
            return std::nullopt;
        entry.reason = *text;
    }
    if (!optional_text(member(m, "publisher"), entry.publisher) ||
        !optional_text(member(m, "account"), entry.account))
        return std::nullopt;
    return entry;
}

std::vector<LogEntry> read_access_log(const std::filesystem::path& path, std::size_t limit) {
    std::vector<LogEntry> entries = newest_of(path, limit);
    std::filesystem::path older = path;
    older += ".1";
    std::vector<LogEntry> rest = newest_of(older, limit - entries.size());
    entries.insert(entries.end(), std::make_move_iterator(rest.begin()),
                   std::make_move_iterator(rest.end()));
    return entries;
}

std::optional<std::filesystem::path> mapi_read_dir() {
    const auto handoff = ostrel_platform::handoff::handoff_dir();
    if (!handoff)
        return std::nullopt;
    const std::filesystem::path parent = handoff->parent_path();
    if (parent.empty() || parent == *handoff)
        return std::nullopt;
    return parent / "mapi-read";
}

void prune_mapi_read(const std::filesystem::path& dir, std::chrono::seconds max_age,
                     std::chrono::system_clock::time_point now) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    for (const auto& file : files) {
        struct stat st {};
        // lstat: a link is not followed, whatever it points at.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) +
                std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (now - modified > max_age)
            ::unlink(file.c_str());
    }
}

} // namespace ostrel::shell::options::mapi
