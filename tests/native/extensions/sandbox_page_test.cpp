/*
 * Checks the page served under the extension scheme in two steps. Whole URIs go through
 * serve_extension_sandbox, and its status, body and headers are compared with sandbox_page or with
 * the plain refusal; the text of sandbox_page is then read directly for its opening lines and its
 * policy.
 */
#include "extensions/sandbox_page.h"

#include <gtest/gtest.h>

namespace brin::extensions {
namespace {

TEST(SandboxScheme, ServesThePageOnlyAtSandbox)
{
    // A query or fragment after the path still gives 200, while a trailing slash, another letter
    // case or a longer path gives 404.
    struct Case {
        const char* uri;
        int status;
    } cases[] = {
        { "brindlemar-extension://localhost/sandbox", 200 },
        { "brindlemar-extension://localhost/sandbox?v=2", 200 },
        { "brindlemar-extension://localhost/sandbox#top", 200 },
        { "brindlemar-extension://localhost/", 404 },
        { "brindlemar-extension://localhost", 404 },
        { "brindlemar-extension://localhost/sandbox/", 404 },
        { "brindlemar-extension://localhost/Sandbox", 404 },
        { "brindlemar-extension://localhost/sandboxes", 404 },
        { "brindlemar-extension://localhost/other/sandbox", 404 },
    };
    for (const auto& c : cases) {
        auto answer = serve_extension_sandbox(c.uri);
        EXPECT_EQ(answer.status, c.status) << c.uri;
        EXPECT_EQ(answer.body, c.status == 200 ? std::string(sandbox_page()) : "Not found") << c.uri;
        // Both outcomes carry the same two headers, so a 404 is labelled as HTML too. Comparing
        // vectors also fixes their order.
        EXPECT_EQ(answer.headers, (std::vector<std::pair<std::string, std::string>> {
                                      { "Content-Type", "text/html; charset=utf-8" }, { "Cache-Control", "no-store" } }));
    }
}

TEST(SandboxScheme, PageCarriesItsOwnPolicyAndNoDocumentElements)
{
    auto page = sandbox_page();
    EXPECT_TRUE(page.starts_with("<!doctype html>\n<meta charset=\"utf-8\">\n"));
    // The policy is matched as one string, so even reordering its directives fails here.
    EXPECT_NE(page.find("content=\"default-src 'none'; connect-src 'none'; img-src data:; media-src data:; "
                        "style-src 'unsafe-inline'; script-src 'unsafe-inline' 'unsafe-eval'; worker-src blob:; form-action 'none'; "
                        "base-uri 'none'; object-src 'none'\""),
        std::string_view::npos);
    for (const char* element : { "<html", "<head", "<body" })
        EXPECT_EQ(page.find(element), std::string_view::npos) << element;
}

} // namespace
} // namespace brin::extensions
