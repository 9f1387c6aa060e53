/*
 * Turns the arguments into exactly one launch request by fixed precedence: a mailto link anywhere
 * wins, then registering, unregistering, a compose request file, compose options, and last message
 * files or a plain start. Arguments that fit none of these are passed over without an error.
 */
#include "ostrel/main/command_line.hpp"

#include <algorithm>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel::main {

namespace {

// Valid UTF-8 is returned unchanged; other bytes are decoded with replacement characters and
// encoded again, so the result is valid text either way.
std::string as_text(std::string_view bytes) {
    if (ostrel_core::text::is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    return ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(bytes));
}

bool any_equals(std::span<const std::string> args, std::string_view word) {
    return std::ranges::any_of(args, [&](const std::string& a) { return a == word; });
}

// Repeated recipients add up, while a repeated subject or body replaces the earlier one. For
// example, "--to=a --subject Hi --attach x y" gives one recipient, the subject "Hi" and two
// attachments.
ComposeArgs read_compose_options(std::span<const std::string> args) {
    ComposeArgs out;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string arg = as_text(args[i]);
        std::string_view name = arg;
        std::optional<std::string> inline_value;
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name = std::string_view(arg).substr(0, eq);
                inline_value = arg.substr(eq + 1);
            }
        }
        // The inline value, else the next argument whatever it looks like.
        auto take_value = [&]() -> std::optional<std::string> {
            if (inline_value) {
                return inline_value;
            }
            if (i + 1 < n) {
                // Moving i on consumes the value, so the loop does not read it again as an option:
                // "--subject --to" sets the subject to "--to".
                return as_text(args[++i]);
            }
            return std::nullopt;
        };
        if (name == "--to" || name == "--cc" || name == "--bcc") {
            auto& list = name == "--to" ? out.to : name == "--cc" ? out.cc : out.bcc;
            if (auto value = take_value()) {
                list.push_back(std::move(*value));
            }
        } else if (name == "--subject" || name == "--body") {
            if (auto value = take_value()) {
                (name == "--subject" ? out.subject : out.body) = std::move(*value);
            }
        } else if (name == "--attach") {
            if (inline_value) {
                out.attach.emplace_back(*inline_value);
            }
            // Takes every following argument up to the next one that starts with "--", so a single
            // option can list several files.
            while (i + 1 < n && !args[i + 1].starts_with("--")) {
                out.attach.emplace_back(args[++i]);
            }
        }
    }
    return out;
}

} // namespace

std::optional<std::filesystem::path> message_file_argument(std::string_view arg) {
    return ostrel_platform::handoff::file_argument(as_text(arg));
}

std::vector<std::filesystem::path> message_files(std::span<const std::string> entries) {
    std::vector<std::filesystem::path> files;
    for (const std::string& entry : entries) {
        // Counts accepted files only; skipped options and entries that name no message file use up
        // none of the limit.
        if (files.size() == max_open_files) {
            break;
        }
        if (entry.starts_with("--")) {
            continue;
        }
        if (auto path = message_file_argument(entry)) {
            files.push_back(std::move(*path));
        }
    }
    return files;
}

LaunchRequest parse_args(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        // Checked before all options, so a link is honoured wherever it stands.
        if (ostrel_core::mailto::is_mailto(arg)) {
            return LaunchRequest{LaunchRequest::Mailto{as_text(arg)}};
        }
    }
    if (any_equals(args, "--register")) {
        return LaunchRequest{LaunchRequest::Register{any_equals(args, "--machine"),
                                                     any_equals(args, "--mapi-default")}};
    }
    if (any_equals(args, "--unregister")) {
        return LaunchRequest{LaunchRequest::Unregister{any_equals(args, "--machine")}};
    }
    if (const auto it = std::ranges::find(args, std::string_view("--compose-request"));
        it != args.end()) {
        // As the last argument the option has no path to read, and an empty compose window is
        // requested instead.
        if (it + 1 != args.end()) {
            return LaunchRequest{LaunchRequest::ComposeRequest{std::filesystem::path(*(it + 1))}};
        }
        return LaunchRequest{LaunchRequest::Compose{}};
    }
    if (any_equals(args, "--compose")) {
        return LaunchRequest{LaunchRequest::Compose{read_compose_options(args)}};
    }
    auto files = message_files(args);
    if (files.empty()) {
        return LaunchRequest{LaunchRequest::Start{}};
    }
    return LaunchRequest{LaunchRequest::OpenFiles{std::move(files)}};
}

} // namespace ostrel::main
