/*
 * Builds error text from the system's description and the number; codes of other categories keep
 * their own message, without a number appended.
 */
#include "support/os_error.h"

namespace brin::support {

std::string os_error_text(int error_number)
{
    return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& code)
{
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return os_error_text(code.value());
    return code.message();
}

} // namespace brin::support
