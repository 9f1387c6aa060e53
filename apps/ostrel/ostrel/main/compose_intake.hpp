// What the mail module is handed for a compose request from outside the program (a mail link,
// the command line, a later start): the recipients as address entries, the files it may attach
// with the means to take them over, the files only offered, and how many could not be taken.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::main {

// The files that may be taken over, in the order asked, and how many were refused.
struct TakenFiles {
    std::vector<std::filesystem::path> files;
    std::size_t refused = 0;
    bool operator==(const TakenFiles&) const = default;
};

// Checks each path against the hand-off directory again at the moment it is called, so that a
// file replaced or removed since the intake is not taken.
using AttachmentResolver = std::function<TakenFiles(std::span<const std::filesystem::path>)>;

struct ExternalAttachment {
    std::filesystem::path path;
    std::string name;
    bool operator==(const ExternalAttachment&) const = default;
};

struct ExternalCompose {
    std::vector<ostrel_core::Address> to;
    std::vector<ostrel_core::Address> cc;
    std::vector<ostrel_core::Address> bcc;
    std::string subject;
    std::string body;
    std::optional<std::string> in_reply_to;
    std::vector<ExternalAttachment> attachments;
    // Files a link asked to attach: the user decides, they are never attached by the intake.
    std::vector<std::filesystem::path> offers;
    // The names the start could not stage plus the attachments refused here.
    std::size_t skipped = 0;
    // Present only with at least one attachment.
    AttachmentResolver resolver;
};

// "Name <a@x>" as name and address; any other text, or one that does not parse, is the address
// as given.
ostrel_core::Address recipient_entry(std::string_view text);

// The canonical path of `path` when it is an allowed source and a regular file below `dir`
// (links are followed, so one leading out of the directory is refused).
std::optional<std::filesystem::path> handoff_file(const std::filesystem::path& dir,
                                                  const std::filesystem::path& path);

// A resolver bound to `dir`.
AttachmentResolver handoff_resolver(std::filesystem::path dir);

// With the hand-off directory of this user (`ostrel_platform::handoff::handoff_dir`).
ExternalCompose compose_intake(const ostrel_core::mailto::ComposeRequest& request);
// None: no attachment can be taken.
ExternalCompose compose_intake(const ostrel_core::mailto::ComposeRequest& request,
                               const std::optional<std::filesystem::path>& handoff_dir);

} // namespace ostrel::main
