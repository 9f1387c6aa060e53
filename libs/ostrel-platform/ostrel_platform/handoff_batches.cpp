// The file-system side of the hand-off: the private directory, its batches, request files and
// the clean-up of old batches.
#include "ostrel_platform/attachments.hpp"
#include "ostrel_platform/files.hpp"
#include "ostrel_platform/handoff.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/text.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel_platform::handoff {

namespace {

// Shared by all batches of the process, so two created in the same millisecond still get different
// names.
std::atomic<std::uint64_t> batch_counter{0};

std::optional<std::filesystem::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so handoff_dir moves on to its next
    // choice.
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

// The path of an open descriptor as the kernel resolved it (links followed).
std::optional<std::filesystem::path> resolved_path(int fd) {
    std::error_code ec;
    // Needs a mounted /proc. If the link cannot be read there is no result, and copy_file refuses
    // the source.
    auto p = std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
    if (ec) {
        return std::nullopt;
    }
    return p;
}

// Absolute against the current directory without resolving links: "." components go, ".."
// components stay (so the source check refuses them).
std::filesystem::path absolute_kept(const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(p, ec);
    // A path left relative by this is refused later by is_allowed_source.
    if (ec) {
        return p;
    }
    std::filesystem::path out = abs.root_path();
    // With /home/u as the current directory, "./a.eml" becomes "/home/u/a.eml". Shortening "x/.."
    // by text instead could name another file when "x" is a link.
    for (const auto& part : abs.relative_path()) {
        if (part == "." || part.empty()) {
            continue;
        }
        out /= part;
    }
    return out;
}

std::string skipped_name(const std::filesystem::path& named) {
    const std::filesystem::path last = named.filename();
    // A path ending in "/" has an empty last component, so the whole path is named instead.
    return files::lossy_text(last.empty() ? named.native() : last.native());
}

// Compares component by component, so "/h/ab" is not below "/h/a", and a path is not below itself.
// It only looks at text, which is why read_request_file passes canonical paths.
bool is_below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) {
            continue; // a trailing separator of the outer path
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return i != inner.end();
}

} // namespace

// The first variable that is set wins: HOME is read only when XDG_CACHE_HOME gives nothing.
// HOME=/home/u leads to /home/u/.cache/hovrin/handoff. Without a result, attachments are listed as
// skipped and request files are not read.
std::optional<std::filesystem::path> handoff_dir() {
    if (auto own = env_dir("OSTREL_HANDOFF")) {
        return own;
    }
    std::optional<std::filesystem::path> base = env_dir("XDG_CACHE_HOME");
    if (!base) {
        if (auto home = env_dir("HOME")) {
            base = *home / ".cache";
        }
    }
    if (!base) {
        return std::nullopt;
    }
    return *base / "hovrin" / "handoff";
}

// ---- errors ----

StageError StageError::of(Kind kind) {
    return StageError{kind, IoError{}};
}

StageError StageError::from(IoError io) {
    // The kind has to be read before io is moved into the result.
    const Kind kind = io.kind == IoKind::NotFound ? Kind::NotFound : Kind::Io;
    return StageError{kind, std::move(io)};
}

// ---- batches ----

StageResult<HandoffBatch> HandoffBatch::create(const std::filesystem::path& handoff_dir) {
    // Has to come first, as make_dir creates only the last component and needs the parent in
    // place.
    if (auto ok = attachments::ensure_private_dir(handoff_dir); !ok) {
        return std::unexpected(StageError::from(ok.error()));
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 would give a negative number; it is raised to 0.
    const long long millis = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
    // mkdir fails on an existing entry, so success proves that the directory is new, even with
    // other processes at work. Only a taken name is tried again, with the next counter value; any
    // other error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir =
            handoff_dir / fmt::format("{}-{}-{}", millis, ::getpid(), batch_counter.fetch_add(1));
        if (auto made = files::make_dir(dir); !made) {
            if (made.error().kind == IoKind::AlreadyExists) {
                continue;
            }
            return std::unexpected(StageError::from(made.error()));
        }
        return HandoffBatch(std::move(dir));
    }
    return std::unexpected(StageError::from(IoError{IoKind::Other, "kein freier Name"}));
}

StageResult<std::filesystem::path> HandoffBatch::next_file_dir() {
    // A directory per file lets two attachments share a name: "0/a.pdf" and "1/a.pdf".
    std::filesystem::path dir = dir_ / std::to_string(count_);
    if (auto made = files::make_dir(dir); !made) {
        return std::unexpected(StageError::from(made.error()));
    }
    // Counted only once the directory exists. A copy that fails later keeps its number, so count_
    // is the number of directories made, not of files stored.
    ++count_;
    return dir;
}

StageResult<std::filesystem::path>
HandoffBatch::copy_file(const std::filesystem::path& source,
                        std::optional<std::string_view> display_name) {
    using Kind = StageError::Kind;
    if (count_ >= max_batch_files) {
        return std::unexpected(StageError::of(Kind::TooMany));
    }
    // Done before the open, because merely opening a device can have effects of its own.
    if (!is_allowed_source(source)) {
        return std::unexpected(StageError::of(Kind::NotAFile));
    }
    // Open first, then judge what was opened: the path's text says nothing about where its
    // links lead. Non-blocking, so a named pipe cannot hold the start up.
    auto in = files::open_fd(source, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!in) {
        return std::unexpected(StageError::from(in.error()));
    }
    struct stat st {};
    // Asks the open descriptor and not the path, so the answer still fits if the path is replaced
    // meanwhile.
    if (::fstat(in->get(), &st) != 0) {
        return std::unexpected(StageError::from(IoError::from_errno(errno)));
    }
    // Opening a directory read-only succeeds, so directories are turned away here, along with
    // pipes and devices.
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(StageError::of(Kind::NotAFile));
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_file_bytes) {
        return std::unexpected(StageError::of(Kind::TooLarge));
    }
    // The regular-file test does not stop a link into /proc, where many entries report themselves
    // as regular files; the resolved path does.
    const auto resolved = resolved_path(in->get());
    if (!resolved || !is_allowed_source(*resolved)) {
        return std::unexpected(StageError::of(Kind::NotAFile));
    }

    std::string name;
    if (display_name && !ostrel_core::text::trim(*display_name).empty()) {
        name = std::string(*display_name);
    } else {
        name = files::lossy_text(source.filename().native());
    }
    // Made only after the source has passed its checks, so a refused source uses up no number.
    auto dir = next_file_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    // safe_file_name returns a single component, which keeps the target inside its numbered
    // directory whatever the display name contains.
    const std::filesystem::path target = *dir / safe_file_name(name);
    auto out = files::open_fd(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (!out) {
        return std::unexpected(StageError::from(out.error()));
    }
    // For errors after the target was opened: removes the partial file, then passes the error on.
    // The numbered directory stays, empty.
    auto fail = [&](StageError e) -> StageResult<std::filesystem::path> {
        ::unlink(target.c_str());
        return std::unexpected(std::move(e));
    };
    // The flag was there for the open alone. If the flags cannot be read, they are left unchanged.
    const int flags = ::fcntl(in->get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(in->get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::uint64_t copied = 0;
    std::vector<char> buffer(256 * 1024);
    // A file of exactly 104,857,600 bytes brings copied to the limit, goes round once more, reads
    // 0 and succeeds. One byte more ends the loop before that block is written and gives TooLarge
    // below.
    while (copied <= max_file_bytes) {
        const ssize_t n = ::read(in->get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(StageError::from(IoError::from_errno(errno)));
        }
        if (n == 0) {
            break;
        }
        copied += static_cast<std::uint64_t>(n);
        if (copied > max_file_bytes) {
            break; // grown since it was measured
        }
        if (auto written =
                files::write_all(out->get(), {buffer.data(), static_cast<std::size_t>(n)});
            !written) {
            return fail(StageError::from(written.error()));
        }
    }
    if (copied > max_file_bytes) {
        return fail(StageError::of(Kind::TooLarge));
    }
    // Closed by hand because a delayed write error may show up only now; the destructor would drop
    // it and a damaged copy would count as good.
    if (auto closed = out->close(); !closed) {
        return fail(StageError::from(closed.error()));
    }
    return target;
}

StageResult<std::filesystem::path> HandoffBatch::store_bytes(std::string_view name,
                                                             std::string_view bytes) {
    using Kind = StageError::Kind;
    if (count_ >= max_batch_files) {
        return std::unexpected(StageError::of(Kind::TooMany));
    }
    // Both limits are checked before a directory is made, so a refusal leaves nothing on disk.
    if (bytes.size() > max_file_bytes) {
        return std::unexpected(StageError::of(Kind::TooLarge));
    }
    auto dir = next_file_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    // Only a blank name gets this default. A name such as "..." is not blank, loses its dots in
    // safe_file_name and ends up as "attachment".
    const std::string_view given = ostrel_core::text::trim(name).empty() ? "attachment.bin" : name;
    const std::filesystem::path target = *dir / safe_file_name(given);
    if (auto written = attachments::write_new_file(target, bytes); !written) {
        return std::unexpected(StageError::from(written.error()));
    }
    return target;
}

// ---- compose requests ----

void add_attachments(ostrel_core::mailto::ComposeRequest& request,
                     std::span<const std::filesystem::path> paths,
                     const std::optional<std::filesystem::path>& handoff_dir) {
    // Returns before a batch is created, so a request without attachments leaves no empty
    // directory behind.
    if (paths.empty()) {
        return;
    }
    std::optional<HandoffBatch> batch;
    if (handoff_dir) {
        // A failed creation is not reported as an error: batch stays empty and each path ends up
        // in skipped.
        if (auto created = HandoffBatch::create(*handoff_dir)) {
            batch = std::move(*created);
        }
    }
    for (const auto& named : paths) {
        if (batch) {
            // copy_file accepts absolute paths only, hence the conversion. Its error kind is
            // dropped; a file beyond the batch limit is skipped just like a missing one.
            if (auto copy = batch->copy_file(absolute_kept(named))) {
                request.attach.push_back(std::move(*copy));
                continue;
            }
        }
        request.skipped.push_back(skipped_name(named));
    }
}

ostrel_core::mailto::ComposeRequest
compose_request_from_launch(const ComposeSource& source,
                            const std::optional<std::filesystem::path>& handoff_dir) {
    using ostrel_core::mailto::ComposeRequest;
    if (const auto* link = std::get_if<MailLink>(&source)) {
        return ostrel_core::mailto::parse_mailto(link->link).value_or(ComposeRequest{});
    }
    if (const auto* args = std::get_if<ComposeArgs>(&source)) {
        // The options are written out as request text and parsed again, so the command line goes
        // through the same parser as a request file. append_field escapes line breaks, so a value
        // cannot start a line of its own.
        std::string text(ostrel_core::mailto::compose_header);
        text.push_back('\n');
        for (const auto& v : args->to) {
            append_field(text, "to", v);
        }
        for (const auto& v : args->cc) {
            append_field(text, "cc", v);
        }
        for (const auto& v : args->bcc) {
            append_field(text, "bcc", v);
        }
        // A subject that is set but empty still writes its line; an unset one writes none.
        if (args->subject) {
            append_field(text, "subject", *args->subject);
        }
        if (args->body) {
            append_field(text, "body", *args->body);
        }
        ComposeRequest request =
            ostrel_core::mailto::parse_compose_request(text).value_or(ComposeRequest{});
        // Must follow the parsing, which creates the request object that the attach and skipped
        // lists are added to. If the text did not parse, the attachments go into an empty request.
        add_attachments(request, args->attach, handoff_dir);
        return request;
    }
    const auto& file = std::get<RequestFile>(source);
    if (!handoff_dir) {
        return ComposeRequest{};
    }
    const auto text = read_request_file(*handoff_dir, file.path);
    if (!text) {
        return ComposeRequest{};
    }
    return ostrel_core::mailto::parse_compose_request(*text).value_or(ComposeRequest{});
}

StageResult<std::string> read_request_file(const std::filesystem::path& handoff_dir,
                                           const std::filesystem::path& named) {
    using Kind = StageError::Kind;
    std::error_code ec;
    // canonical resolves links and ".." and fails for a missing path. Both sides need it, since
    // is_below compares text: a link in either path would otherwise distort the result.
    const std::filesystem::path dir = std::filesystem::canonical(handoff_dir, ec);
    if (ec) {
        return std::unexpected(StageError::from(IoError::from(ec)));
    }
    const std::filesystem::path file = std::filesystem::canonical(named, ec);
    if (ec) {
        return std::unexpected(StageError::from(IoError::from(ec)));
    }
    // The file may lie at any depth below the directory, but its real name must be "request.txt";
    // a link of that name to another file does not pass.
    if (!is_below(file, dir) || file.filename() != request_file_name) {
        return std::unexpected(StageError::of(Kind::NotAFile));
    }
    // The canonical path has no links left; one appearing now is not followed.
    auto fd = files::open_fd(file, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd) {
        return std::unexpected(StageError::from(fd.error()));
    }
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        return std::unexpected(StageError::from(IoError::from_errno(errno)));
    }
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(StageError::of(Kind::NotAFile));
    }
    auto text = files::read_up_to(fd->get(), max_request_bytes);
    if (!text) {
        return std::unexpected(StageError::from(text.error()));
    }
    // Returns before the unlink, so a file with malformed text stays on disk.
    if (!ostrel_core::text::is_valid_utf8(*text)) {
        return std::unexpected(
            StageError::from(IoError{IoKind::InvalidData, "Anfrage ist kein UTF-8-Text"}));
    }
    // The results of closing and deleting are ignored, as the text is already complete. After a
    // successful delete, a second call for the same path gives NotFound.
    fd->close();
    ::unlink(file.c_str());
    return std::move(*text);
}

void remove_old_entries(const std::filesystem::path& dir, std::chrono::nanoseconds max_age) {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    // The entries are collected first, because deleting while iterating leaves open what the
    // iterator sees next. A missing directory sets ec and yields an empty list.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    const auto now = std::chrono::system_clock::now();
    for (const auto& entry : entries) {
        struct stat st {};
        // lstat looks at the entry itself, so a link to a directory is not taken for a directory.
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        // A directory's time changes when an entry is added or removed directly in it. For a batch
        // that means a new numbered directory, not writes to the files further down.
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) +
                std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (modified > now) {
            continue;
        }
        // With a max_age of 24 hours, an entry exactly 24 hours old stays. remove_all deletes
        // links inside the tree without following them.
        if (now - modified > max_age) {
            std::error_code ignored;
            std::filesystem::remove_all(entry, ignored);
        }
    }
}

} // namespace ostrel_platform::handoff
