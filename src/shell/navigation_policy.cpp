#include "shell/navigation_policy.h"

#include "config/security_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace brin::shell {

namespace {

std::string_view without_fragment(std::string_view address)
{
    return address.substr(0, address.find('#'));
}

bool has_scheme(std::string_view address, std::string_view scheme)
{
    if (address.size() <= scheme.size() || address[scheme.size()] != ':')
        return false;
    return std::equal(scheme.begin(), scheme.end(), address.begin(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

bool is_external_address(std::string_view address)
{
    static constexpr std::array<std::string_view, 4> schemes { "http", "https", "mailto", "tel" };
    return std::any_of(schemes.begin(), schemes.end(), [&](auto scheme) { return has_scheme(address, scheme); });
}

bool is_page_download(std::string_view address)
{
    constexpr std::string_view blob = "blob:";
    if (!address.starts_with(blob))
        return false;
    auto rest = address.substr(blob.size());
    return rest.starts_with(config::kAppOrigin) && rest.size() > config::kAppOrigin.size() + 1 && rest[config::kAppOrigin.size()] == '/';
}

NavigationVerdict decide_navigation(std::string_view current, std::string_view target, NavigationKind kind)
{
    if (is_external_address(target))
        return NavigationVerdict::OpenExternally;
    if (kind == NavigationKind::NewWindow)
        return NavigationVerdict::Refuse;
    // A file the program's page offers: only its own page, following a link, not a new window.
    if (kind == NavigationKind::Load && current.starts_with(config::kAppOrigin) && is_page_download(target))
        return NavigationVerdict::Download;
    // The extension sandbox is a frame of its own scheme; it never replaces the page.
    if (has_scheme(target, config::kExtensionScheme) || target == "about:blank" || target == "about:srcdoc")
        return NavigationVerdict::Allow;
    if (kind == NavigationKind::Reload)
        return NavigationVerdict::Refuse;
    if (current.empty() || kind == NavigationKind::Shell)
        return target.starts_with(config::kAppOrigin) ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
    // Only a change of #fragment stays in the page: the same address without
    // one loads the page again.
    bool in_page = target.find('#') != std::string_view::npos && without_fragment(current) == without_fragment(target);
    return in_page ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
}

} // namespace brin::shell
