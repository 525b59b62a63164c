#pragma once
// The content security policy of every page the program serves, and the
// private URI schemes it names.

#include <string>
#include <string_view>
#include <vector>

namespace brin::config {

/// Scheme of the program's own web files; pages live at kAppOrigin.
inline constexpr std::string_view kAppScheme = "brindlemar";
inline constexpr std::string_view kAppOrigin = "brindlemar://localhost";
/// Scheme that serves files below the user's home folder to the pages.
inline constexpr std::string_view kAssetScheme = "asset";
/// Scheme of the extension sandbox page.
inline constexpr std::string_view kExtensionScheme = "brindlemar-extension";

/// Placeholders a page may carry; each occurrence gets its own fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__BRIN_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__BRIN_STYLE_NONCE__";

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};

struct SecurityPolicy {
    std::vector<CspDirective> directives;
    bool allow_page_extension = true;   // hashes and nonces are added per page
    bool freeze_prototype = false;
    bool asset_scheme_enabled = false;  // read and ignored: the scheme is always installed
    std::string_view asset_scope = "$HOME/**";

    /// "name src src; name src" in directive order.
    std::string to_header() const;
};

SecurityPolicy build_security_policy();

} // namespace brin::config
