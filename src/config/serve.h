#pragma once
// Answers one request on the application scheme from the embedded files:
// path normalisation, the lookup order, the content type and, for HTML
// pages, fresh nonces and the composed Content-Security-Policy header.
// Pure: the web-view handler in src/shell only copies the result out.

#include "config/asset_table.h"
#include "config/security_policy.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brin::config {

struct ServedFile {
    int status = 200;
    std::string key;  // the table key that answered
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::optional<std::string> content_security_policy;  // HTML pages only
};

using NonceSource = std::function<std::uint64_t()>;

/// The table path an address asks for: query and fragment dropped, one
/// trailing "/" dropped, percent-decoded, leading "/" dropped; empty
/// becomes "index.html". An address outside the app origin gives "index.html".
std::string request_path(std::string_view url);

/// The MIME type the web view needs for a file name.
std::string_view content_type_for(std::string_view path);

/// Serves `url`. A path that matches nothing answers with the entry page.
ServedFile serve(std::string_view url, const AssetTable& assets, const SecurityPolicy& policy, const NonceSource& nonce);

} // namespace brin::config
