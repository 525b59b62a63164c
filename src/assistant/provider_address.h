#pragma once
// The rules a provider address must pass before the relay sends anything:
// http or https only, no credentials or fragment, no credential-like query
// parameter names, and plain http only to this device or a private network
// address (never to a name such as "studio.local", which DNS may resolve
// anywhere).
// The address is parsed once; the relay sends the address re-serialised from
// that parse, so the host that was checked is the host that is reached.

#include "support/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace brin::assistant {

/// IPv4 10/8, 127/8, 172.16/12, 192.168/16 and IPv6 ::1, fc00::/7; false for
/// anything else, including text that is no IP address.
bool is_private_or_loopback_address(std::string_view host);

/// The address to send to, or the refusal message of the first failed rule.
support::Result<std::string> check_provider_address(std::string_view url);

} // namespace brin::assistant
