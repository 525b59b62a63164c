#pragma once
// The extension sandbox page and its scheme. Extensions run in a frame that
// loads this page from `brindlemar-extension://localhost/sandbox`; its own
// content security policy lets it fetch nothing and run only its inline
// script, which speaks the message protocol with the page that holds the
// frame. The text comes from web/extensions/sandbox-page.html, the same
// source the browser edition's plugin-sandbox.html is built from.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brin::extensions {

/// The page as served on the scheme: doctype, charset, policy and script.
std::string_view sandbox_page();

struct SandboxResponse {
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

/// Answers any request on the scheme: "/sandbox" (query ignored, exact
/// case, no trailing "/") gets 200 and the page, anything else 404 "Not
/// found"; both are HTML that is never cached.
SandboxResponse serve_extension_sandbox(std::string_view uri);

} // namespace brin::extensions
