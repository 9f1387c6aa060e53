// The one command a later start hands to the running instance, and its line on the loopback
// connection: the command word, then each payload field after a TAB, escaped so that TAB, line
// feed, carriage return and "%" inside a field survive. Pure; reading a line costs time linear
// in its length.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel::platform::instance {

struct InstanceCommand {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Show {
        bool operator==(const Show&) const = default;
    };
    struct Compose {
        bool operator==(const Compose&) const = default;
    };
    // The compose-request text ("ostrel-compose 1" and its lines).
    struct ComposeWith {
        std::string text;
        bool operator==(const ComposeWith&) const = default;
    };
    // At least one path, absolute when it reaches the instance.
    struct Open {
        std::vector<std::string> paths;
        bool operator==(const Open&) const = default;
    };
    // A notification key and the action chosen on it, if any.
    struct Activate {
        std::string key;
        std::optional<std::string> action;
        bool operator==(const Activate&) const = default;
    };
    std::variant<Idle, Show, Compose, ComposeWith, Open, Activate> value;

    // One line without its line feed.
    std::string encode() const;
    // A line (trailing line feeds and carriage returns ignored) to its command; nothing for an
    // unknown word or the wrong number of fields.
    static std::optional<InstanceCommand> decode(std::string_view line);
    // The command word ("show", "open", …).
    std::string_view word() const;

    bool operator==(const InstanceCommand&) const = default;
};

// TAB, LF, CR and "%" as "%09", "%0A", "%0D" and "%25"; everything else unchanged.
std::string escape_field(std::string_view field);
// The inverse of escape_field; a "%" not followed by one of the four codes stays.
std::string unescape_field(std::string_view field);

} // namespace ostrel::platform::instance
