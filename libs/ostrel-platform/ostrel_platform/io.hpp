// The I/O error of the platform functions: a kind the callers decide on, and a text for people.
// These functions return their failures and log nothing.
#pragma once

#include <expected>
#include <string>
#include <system_error>

namespace ostrel_platform {

enum class IoKind {
    NotFound,
    AlreadyExists,
    PermissionDenied,
    Unsupported,
    InvalidData,
    Other,
};

struct IoError {
    IoKind kind = IoKind::Other;
    std::string text;

    // The kind of a system error number; the text is the system's own.
    static IoError from_errno(int error);
    static IoError from(const std::error_code& ec);

    bool operator==(const IoError&) const = default;
};

using IoStatus = std::expected<void, IoError>;

} // namespace ostrel_platform
