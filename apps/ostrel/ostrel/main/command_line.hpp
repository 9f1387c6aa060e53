// The program's command line: a mail link, compose options, a prepared compose request, message
// files to open, or the request to register as the mail handler. It has no error messages: what
// the parser does not recognise is ignored, and it never fails.
#pragma once

#include <filesystem>
#include <optional>
#include <ostrel_platform/handoff.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel::main {

inline constexpr std::size_t max_open_files = 20;

// to, cc, bcc, attach (paths, bytes unchanged), subject and body (the last value each).
using ComposeArgs = ostrel_platform::handoff::ComposeArgs;

struct LaunchRequest {
    struct Mailto {
        std::string link;
        bool operator==(const Mailto&) const = default;
    };
    struct Compose {
        ComposeArgs args;
        bool operator==(const Compose&) const = default;
    };
    struct ComposeRequest {
        std::filesystem::path path;
        bool operator==(const ComposeRequest&) const = default;
    };
    struct Start {
        bool operator==(const Start&) const = default;
    };
    struct OpenFiles {
        std::vector<std::filesystem::path> paths; // 1 to 20, in argument order
        bool operator==(const OpenFiles&) const = default;
    };
    struct Register {
        bool machine = false;
        bool mapi_default = false;
        bool operator==(const Register&) const = default;
    };
    struct Unregister {
        bool machine = false;
        bool operator==(const Unregister&) const = default;
    };
    std::variant<Mailto, Compose, ComposeRequest, Start, OpenFiles, Register, Unregister> value;

    bool operator==(const LaunchRequest&) const = default;
};

// The process arguments without the program name, as the bytes they arrived as. Pure.
LaunchRequest parse_args(std::span<const std::string> args);

// The message file one argument names, if any.
std::optional<std::filesystem::path> message_file_argument(std::string_view arg);
// The message files of a list of arguments or handed-over entries: at most 20, in order, an
// entry beginning with "--" never one.
std::vector<std::filesystem::path> message_files(std::span<const std::string> entries);

} // namespace ostrel::main
