/*
 * Answers a request for the sandbox page by comparing the path part of its address with one fixed
 * path.
 */
#include "extensions/sandbox_page.h"

namespace brin::extensions {

namespace {

// "scheme://host/path?query#fragment" -> "/path"; no path counts as "/".
std::string_view request_path(std::string_view uri)
{
    // Cut first, so that a "/" or "://" in the query can't be taken for part of the address.
    auto rest = uri.substr(0, uri.find_first_of("?#"));
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        auto slash = rest.find('/');
        return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    // Without "://", the text after the first colon is the path: "app:/sandbox" gives "/sandbox".
    auto colon = rest.find(':');
    rest = colon == std::string_view::npos ? rest : rest.substr(colon + 1);
    return rest.empty() ? std::string_view("/") : rest;
}

} // namespace

SandboxResponse serve_extension_sandbox(std::string_view uri)
{
    bool page = request_path(uri) == "/sandbox";
    return {
        page ? 200 : 404,
        page ? std::string(sandbox_page()) : std::string("Not found"),
        { { "Content-Type", "text/html; charset=utf-8" }, { "Cache-Control", "no-store" } },
    };
}

} // namespace brin::extensions
