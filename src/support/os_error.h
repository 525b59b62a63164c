#pragma once
// The text with which the backend reports a failed system call: the
// system's description of the error number, then " (os error N)", e.g.
// "No such file or directory (os error 2)". Messages ending in ": {}"
// carry this text.

#include <string>
#include <system_error>

namespace brin::support {

/// Text for an error number (errno).
std::string os_error_text(int error_number);

/// Text for an error code: the os-error form for system codes, the code's
/// own message for any other category.
std::string os_error_text(const std::error_code& code);

} // namespace brin::support
