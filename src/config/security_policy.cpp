/*
 * Builds the base policy as a list of directives and joins such a list into header text. serve
 * works on a copy of the list, so what one page adds does not reach the next.
 */
#include "config/security_policy.h"

namespace brin::config {

std::string SecurityPolicy::to_header() const
{
    std::string header;
    for (const auto& directive : directives) {
        if (!header.empty())
            header += "; ";
        header += directive.name;
        for (const auto& source : directive.sources) {
            header += ' ';
            header += source;
        }
    }
    return header;
}

SecurityPolicy build_security_policy()
{
    auto localhost = [](std::string_view scheme, std::string_view web = "http") {
        return std::string(web) + "://" + std::string(scheme) + ".localhost";
    };
    SecurityPolicy policy;
    // With no script-src here, browsers apply default-src to scripts until serve adds one.
    // Keywords such as 'self' need their inner quotes, or they would be read as host names.
    policy.directives = {
        { "default-src", { "'self'" } },
        { "connect-src", { "http://127.0.0.1:*", "http://localhost:*", "https:", "ws://localhost:*", "ws://127.0.0.1:*", "wss:", "blob:" } },
        { "img-src", { "'self'", std::string(kAssetScheme) + ":", localhost(kAssetScheme), "data:", "blob:" } },
        { "style-src", { "'self'", "'unsafe-inline'" } },
        { "font-src", { "'self'", "data:" } },
        { "object-src", { "'none'" } },
        { "base-uri", { "'none'" } },
        { "form-action", { "'none'" } },
        { "frame-src", { "'self'", std::string(kExtensionScheme) + ":", localhost(kExtensionScheme), localhost(kExtensionScheme, "https") } },
    };
    return policy;
}

} // namespace brin::config
