/*
 * Turns system error numbers and std::error_code values into IoError, keeping a few kinds apart
 * and putting the rest under Other.
 */
#include "ostrel_platform/io.hpp"

#include <cerrno>
#include <cstring>

namespace ostrel_platform {

namespace {

IoKind kind_of(int error) {
    switch (error) {
    case ENOENT:
        return IoKind::NotFound;
    case EEXIST:
        return IoKind::AlreadyExists;
    case EACCES:
    case EPERM:
        return IoKind::PermissionDenied;
    case ENOTSUP:
        return IoKind::Unsupported;
    default:
        return IoKind::Other;
    }
}

} // namespace

IoError IoError::from_errno(int error) {
    return IoError{kind_of(error), std::strerror(error)};
}

IoError IoError::from(const std::error_code& ec) {
    // Only in these two categories is the value taken for an errno number; elsewhere the same
    // number can mean something else.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        return from_errno(ec.value());
    }
    return IoError{IoKind::Other, ec.message()};
}

} // namespace ostrel_platform
