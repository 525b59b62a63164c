/*
 * Answers a page request from the embedded files. The address is reduced to a relative path, a
 * short list of candidate files is tried in order, and the file found sets the content type. An
 * HTML page also gets fresh nonces written into its text, and the same nonces, with the page's
 * hashes, go into a policy header made for this one response. The shared policy and asset table
 * are only read.
 */
#include "config/serve.h"

#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace brin::config {

std::string request_path(std::string_view url)
{
    // Query and fragment go before decoding, so an encoded "%3F" remains part of the file name.
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    // An address outside the program's origin leaves the path empty and so ends up as index.html.
    if (url.starts_with(kAppOrigin))
        path = url.substr(kAppOrigin.size());
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = support::percent_decode_lossy(path);
    if (decoded.starts_with('/'))
        decoded.erase(0, 1);
    return decoded.empty() ? std::string("index.html") : decoded;
}

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> types { {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".json", "application/json" },
        { ".webmanifest", "application/manifest+json" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".ttf", "font/ttf" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".ico", "image/x-icon" },
        { ".wasm", "application/wasm" },
        { ".txt", "text/plain" },
        { ".map", "application/json" },
    } };
    // Each extension starts with its only dot, so no entry is the ending of another and their
    // order does not matter; "app.js.map" matches ".map" alone. The comparison is case-sensitive.
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

namespace {

// Replaces every placeholder occurrence with its own fresh number and
// returns the numbers in page order.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& nonce)
{
    std::vector<std::string> nonces;
    std::size_t at = 0;
    while ((at = page.find(placeholder, at)) != std::string::npos) {
        std::string value = std::to_string(nonce());
        page.replace(at, placeholder.size(), value);
        // Continues behind the inserted digits, so replaced text is not searched again.
        at += value.size();
        nonces.push_back(std::move(value));
    }
    return nonces;
}

void extend_directive(std::vector<CspDirective>& directives, std::string_view name, const std::vector<std::string>& nonces, const std::vector<CspHash>& hashes, CspHashKind kind)
{
    bool has_hash = std::any_of(hashes.begin(), hashes.end(), [&](const CspHash& h) { return h.kind == kind; });
    // Adding an empty directive would change the policy: a new script-src replaces default-src for
    // scripts.
    if (nonces.empty() && !has_hash)
        return;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const CspDirective& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.push_back({ std::string(name), {} });
        it = std::prev(directives.end());
    }
    auto& sources = it->sources;
    // A directive created above no longer inherits from default-src, so the program's own files
    // must be admitted by name.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
        sources.emplace_back("'self'");
    for (const auto& value : nonces)
        sources.push_back("'nonce-" + value + "'");
    for (const auto& hash : hashes) {
        if (hash.kind == kind)
            sources.emplace_back(hash.text);
    }
}

} // namespace

ServedFile serve(std::string_view url, const AssetTable& assets, const SecurityPolicy& policy, const NonceSource& nonce)
{
    std::string path = request_path(url);
    // For "notes" the order is notes, notes.html, notes/index.html, index.html. The last lets an
    // unknown path open the main page, which suits routes that exist only inside the interface.
    const std::array<std::string, 4> candidates { path, path + ".html", path + "/index.html", "index.html" };

    ServedFile served;
    for (const auto& candidate : candidates) {
        if (auto bytes = assets.lookup(candidate)) {
            served.key = "/" + candidate;
            served.body = std::move(*bytes);
            break;
        }
    }
    // Uses the key that was found, not the requested path: "notes" has no extension, but
    // "/notes.html" does. If nothing was found the key is empty and the type is the generic binary
    // one.
    served.content_type = content_type_for(served.key);
    if (served.content_type != "text/html")
        return served;

    // A copy, because nonces belong to one response and must not pile up in the shared policy.
    std::vector<CspDirective> directives = policy.directives;
    if (policy.allow_page_extension) {
        std::string page(served.body.begin(), served.body.end());
        auto script_nonces = fill_nonces(page, kScriptNoncePlaceholder, nonce);
        auto style_nonces = fill_nonces(page, kStyleNoncePlaceholder, nonce);
        // The filled page must replace the original bytes, or its nonces would not match those in
        // the header.
        served.body.assign(page.begin(), page.end());
        auto hashes = assets.page_hashes(served.key);
        extend_directive(directives, "script-src", script_nonces, hashes, CspHashKind::Script);
        extend_directive(directives, "style-src", style_nonces, hashes, CspHashKind::Style);
    }
    served.content_security_policy = SecurityPolicy { directives }.to_header();
    return served;
}

} // namespace brin::config
