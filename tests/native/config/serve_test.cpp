/*
 * Builds a small table of Brotli-compressed assets in memory and checks how a URL becomes a served
 * file: which key it resolves to, its content type, its decompressed body and the security policy
 * sent with it. SetUp fills and sorts the entries before creating the table, and get() passes the
 * table, the base policy and a counting nonce source to serve(). Since the counter starts at a
 * known number, nonces in the page and in the policy can be compared as exact text.
 */
#include "config/serve.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace brin::config;

namespace {

std::vector<std::uint8_t> brotli(std::string_view text)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Holds the buffer capacity on the way in and the number of bytes written on the way out, to
    // which the buffer is then cut.
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

// A small build: an entry page, a page with nonce placeholders, two script
// chunks with identical content, a style sheet and a manifest.
class ServeTest : public testing::Test {
protected:
    void SetUp() override
    {
        add("/assets/index-0a1b2c3d.js", "console.log(1)");
        add("/assets/twin-0a1b2c3e.js", "console.log(1)");
        add("/assets/index-9f8e7d6c.css", "body{}");
        add("/index.html", "<!doctype html><title>entry</title>");
        add("/manifest.webmanifest", "{}");
        add("/nonce.html", "<script nonce=\"__BRIN_SCRIPT_NONCE__\"></script><script nonce=\"__BRIN_SCRIPT_NONCE__\"></script>");
        add("/sub/index.html", "<p>sub</p>");
        add("/ünï.txt", "unicode");
        // The files are not added in key order (`twin` comes before `index-9f8e7d6c`), so they are
        // sorted before the table is built.
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
        table = std::make_unique<AssetTable>(entries, globals, pages);
    }

    void add(std::string key, std::string text)
    {
        // Key and stream each get their own heap allocation, so their addresses stay the same
        // while the vectors grow and the entries are sorted.
        keys.push_back(std::make_unique<std::string>(key));
        streams.push_back(std::make_unique<std::vector<std::uint8_t>>(brotli(text)));
        // The third value is the size of the text before compression.
        entries.push_back({ *keys.back(), *streams.back(), text.size() });
    }

    ServedFile get(std::string_view url)
    {
        return serve(url, *table, build_security_policy(), [this] { return ++counter; });
    }

    static std::string body(const ServedFile& file) { return { file.body.begin(), file.body.end() }; }

    std::vector<std::unique_ptr<std::string>> keys;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> streams;
    std::vector<AssetEntry> entries;
    // The same hash appears twice, as two script files with identical content would produce; the
    // tests expect both copies in the policy.
    std::vector<CspHash> globals { { CspHashKind::Script, "'sha256-A'" }, { CspHashKind::Script, "'sha256-A'" } };
    std::vector<CspHash> nonce_page { { CspHashKind::Style, "'sha256-S'" } };
    std::vector<PageHashes> pages { { "/nonce.html", nonce_page } };
    std::unique_ptr<AssetTable> table;
    // Increased before use, so the first nonce of a test is 42.
    std::uint64_t counter = 41;
};

TEST_F(ServeTest, PathsResolveThroughTheLookupOrder)
{
    struct Case {
        std::string url;
        std::string key;
        std::string type;
    };
    // Query and fragment are ignored, and percent escapes are decoded as UTF-8. `index` finds
    // `/index.html` and `sub/` finds the page inside that folder. A missing asset gets the entry
    // page with status 200, not a 404, and so does an address with a foreign scheme and host, even
    // though its path names an existing asset.
    const Case cases[] = {
        { "", "/index.html", "text/html" },
        { "brindlemar://localhost", "/index.html", "text/html" },
        { "brindlemar://localhost/", "/index.html", "text/html" },
        { "brindlemar://localhost/index", "/index.html", "text/html" },
        { "brindlemar://localhost/index.html?printPayload=7#print", "/index.html", "text/html" },
        { "brindlemar://localhost/assets/missing-12345678.js", "/index.html", "text/html" },
        { "brindlemar://localhost/assets/index-0a1b2c3d.js", "/assets/index-0a1b2c3d.js", "text/javascript" },
        { "brindlemar://localhost/assets/index-9f8e7d6c.css", "/assets/index-9f8e7d6c.css", "text/css" },
        { "brindlemar://localhost/manifest.webmanifest", "/manifest.webmanifest", "application/manifest+json" },
        { "brindlemar://localhost/sub/", "/sub/index.html", "text/html" },
        { "brindlemar://localhost/%C3%BCn%C3%AF.txt", "/ünï.txt", "text/plain" },
        { "https://example.com/assets/index-0a1b2c3d.js", "/index.html", "text/html" },
    };
    for (const auto& c : cases) {
        auto file = get(c.url);
        EXPECT_EQ(file.status, 200) << c.url;
        EXPECT_EQ(file.key, c.key) << c.url;
        EXPECT_EQ(file.content_type, c.type) << c.url;
    }
    EXPECT_EQ(body(get("brindlemar://localhost/assets/index-0a1b2c3d.js")), "console.log(1)");
}

TEST_F(ServeTest, RequestPathDecodesAndKeepsInvalidBytesVisible)
{
    EXPECT_EQ(request_path("brindlemar://localhost/a%20b/c.md"), "a b/c.md");
    // %FF decodes to a byte that is not valid UTF-8 and becomes the replacement character U+FFFD,
    // whose three bytes are EF BF BD. %zz below is not a hex escape and stays as written.
    EXPECT_EQ(request_path("brindlemar://localhost/%FF.js"), "\xEF\xBF\xBD.js");
    EXPECT_EQ(request_path("brindlemar://localhost/%zz"), "%zz");
}

TEST_F(ServeTest, EntryPageGetsSelfAndGlobalHashesWithoutNonces)
{
    auto file = get("brindlemar://localhost/");
    ASSERT_TRUE(file.content_security_policy);
    const auto& csp = *file.content_security_policy;
    // The base policy has no script-src, so the directive is created here from 'self' and the
    // global hashes, with the duplicate kept.
    EXPECT_NE(csp.find("script-src 'self' 'sha256-A' 'sha256-A'"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("nonce"), std::string::npos);
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'"), std::string::npos);
    EXPECT_TRUE(csp.starts_with("default-src 'self'; connect-src http://127.0.0.1:* http://localhost:* https: ws://localhost:* ws://127.0.0.1:* wss: blob:;"));
}

TEST_F(ServeTest, EachNoncePlaceholderGetsItsOwnNumber)
{
    auto file = get("brindlemar://localhost/nonce.html");
    // Numbers are given out in document order, and the policy must list the same ones, or the
    // browser would block the scripts.
    EXPECT_EQ(body(file), "<script nonce=\"42\"></script><script nonce=\"43\"></script>");
    const auto& csp = *file.content_security_policy;
    EXPECT_NE(csp.find("script-src 'self' 'nonce-42' 'nonce-43' 'sha256-A' 'sha256-A'"), std::string::npos) << csp;
    // The page's own style hash goes into style-src, while the global script hashes stay in
    // script-src.
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline' 'sha256-S'"), std::string::npos) << csp;
}

TEST_F(ServeTest, NonPagesCarryNoPolicy)
{
    EXPECT_FALSE(get("brindlemar://localhost/assets/index-0a1b2c3d.js").content_security_policy);
}

TEST(BrotliTest, DamagedStreamYieldsNothing)
{
    // Bytes that cannot be decoded give an empty result, not partial output.
    std::vector<std::uint8_t> junk { 0xff, 0x00, 0x12, 0x34 };
    EXPECT_FALSE(brotli_decompress(junk, 4));
}

} // namespace
