/*
 * Turns a compose request into the data the mail module takes and admits only files whose resolved
 * path lies inside the hand-off directory. Both compose_intake overloads end in the one with an
 * explicit directory, which runs handoff_file on each requested attachment and counts the
 * refusals. The resolver it attaches applies the same check once more when called, so both moments
 * follow one rule. Recipients are never refused, since recipient_entry falls back to the raw text.
 */
#include "ostrel/main/compose_intake.hpp"

#include <algorithm>
#include <ostrel_core/headers.hpp>
#include <ostrel_platform/handoff.hpp>
#include <system_error>
#include <utility>

namespace ostrel::main {

namespace fs = std::filesystem;

namespace {

std::vector<ostrel_core::Address> entries(const std::vector<std::string>& texts) {
    std::vector<ostrel_core::Address> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        out.push_back(recipient_entry(text));
    }
    return out;
}

// Strictly below: the directory itself is no file to take.
bool lies_below(const fs::path& dir, const fs::path& path) {
    // Compares whole path components, so "/a/bc" is not below "/a/b". For "/a/b" and "/a/b/x" the
    // directory runs out while "x" remains, which gives true; two equal paths run out together and
    // give false.
    const auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return d == dir.end() && p != path.end();
}

} // namespace

ostrel_core::Address recipient_entry(std::string_view text) {
    if (text.find('<') != std::string_view::npos && text.ends_with('>')) {
        if (auto parsed = ostrel_core::headers::first_address(text)) {
            return std::move(*parsed);
        }
    }
    return ostrel_core::Address{std::string(text), std::nullopt};
}

std::optional<fs::path> handoff_file(const fs::path& dir, const fs::path& path) {
    if (!ostrel_platform::handoff::is_allowed_source(path)) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(dir, ec);
    if (ec) {
        return std::nullopt;
    }
    fs::path real = fs::canonical(path, ec);
    // The resolved path has to pass the source check as well, because a link can lead from an
    // allowed path to one that is not. Both sides are canonical here, so links within the
    // directory's own path do not upset the comparison.
    if (ec || !lies_below(root, real) || !ostrel_platform::handoff::is_allowed_source(real)) {
        return std::nullopt;
    }
    if (!fs::is_regular_file(real, ec) || ec) {
        return std::nullopt;
    }
    return real;
}

AttachmentResolver handoff_resolver(fs::path dir) {
    // The resolver owns its copy of the directory and can therefore outlive the caller.
    return [dir = std::move(dir)](std::span<const fs::path> paths) {
        TakenFiles taken;
        for (const fs::path& path : paths) {
            if (auto file = handoff_file(dir, path)) {
                taken.files.push_back(std::move(*file));
            } else {
                ++taken.refused;
            }
        }
        return taken;
    };
}

ExternalCompose compose_intake(const ostrel_core::mailto::ComposeRequest& request) {
    return compose_intake(request, ostrel_platform::handoff::handoff_dir());
}

ExternalCompose compose_intake(const ostrel_core::mailto::ComposeRequest& request,
                               const std::optional<fs::path>& handoff_dir) {
    ExternalCompose out;
    out.to = entries(request.to);
    out.cc = entries(request.cc);
    out.bcc = entries(request.bcc);
    out.subject = request.subject;
    out.body = request.body;
    out.in_reply_to = request.in_reply_to;
    out.offers = request.offer;
    // Two names already skipped plus one refusal among three attachments end as skipped 3 with two
    // attachments.
    out.skipped = request.skipped.size();
    for (const fs::path& path : request.attach) {
        std::optional<fs::path> file;
        if (handoff_dir) {
            file = handoff_file(*handoff_dir, path);
        }
        if (!file) {
            ++out.skipped;
            continue;
        }
        // The staged copy carries the name the sender gave it.
        std::string name = path.filename().string();
        out.attachments.push_back({std::move(*file), std::move(name)});
    }
    if (!out.attachments.empty()) {
        // Dereferencing is valid here: an attachment is added only after handoff_file ran, and
        // that needs a directory.
        out.resolver = handoff_resolver(*handoff_dir);
    }
    return out;
}

} // namespace ostrel::main
