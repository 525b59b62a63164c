/*
 * Checks the decisions around a download on literal values, with no server involved: reading a
 * release description, accepting an asset, resuming a partial file and reporting progress or a
 * stop. Parsing and accepting are separate stages: parse_release checks the shape of the JSON,
 * then accept_release_asset applies the tag, address, size and digest rules of one profile. The
 * engine and runtime profiles go through the same function with different limits.
 */
#include "export/installer/install_progress.h"
#include "export/installer/install_stop.h"
#include "export/installer/release.h"

#include <gtest/gtest.h>

namespace brin::installer {
namespace {

const std::string digest_hex(64, 'a');

// Builds an asset meant to satisfy the engine profile, with `tag` in both the folder and the file
// name of its address. The refusal cases spoil one field of it, so if this base stopped being
// acceptable they would pass for the wrong reason.
ReleaseAsset engine_asset(std::string tag = "3.1.11")
{
    std::string name = "pandoc-" + tag + "-linux-amd64.tar.gz";
    return { name, "https://github.com/jgm/pandoc/releases/download/" + tag + "/" + name, 5000, "sha256:" + digest_hex };
}

TEST(ReleaseDescription, ReadsTheFieldsItNeedsAndRefusesMalformedOnes)
{
    // The unknown "extra" key is ignored and a null digest becomes nullopt. The two-digit digest
    // is kept as it stands, because judging digests is left to accept_release_asset.
    auto release = parse_release(R"( {"tag_name":"3.1.11","extra":1,"assets":[
        {"name":"a","browser_download_url":"https://x/a","size":5,"digest":null},
        {"name":"b","browser_download_url":"https://x/b","size":6,"digest":"sha256:ab"}]} )");
    ASSERT_TRUE(release) << release.error().message();
    EXPECT_EQ(release->tag_name, "3.1.11");
    ASSERT_EQ(release->assets.size(), 2u);
    EXPECT_EQ(release->assets[0].digest, std::nullopt);
    EXPECT_EQ(release->assets[1].digest, "sha256:ab");
    // The result points into release->assets, so it is valid only while that vector lives
    // unchanged. Names must match in case too.
    EXPECT_EQ(find_release_asset(release->assets, "b"), &release->assets[1]);
    EXPECT_EQ(find_release_asset(release->assets, "B"), nullptr);

    for (const char* bad : {
             R"({"assets":[]})",
             R"({"tag_name":"v1","assets":{}})",
             R"({"tag_name":"v1","assets":[{"name":"a","browser_download_url":"u","size":-3}]})",
             R"({"tag_name":"v1","assets":[{"name":"a","browser_download_url":"u","size":1.5}]})",
             R"({"tag_name":"v1","assets":[]} trailing)",
             "<html>",
         })
        EXPECT_FALSE(parse_release(bad)) << bad;
}

TEST(ReleaseDescription, TagRule)
{
    EXPECT_TRUE(is_safe_release_tag("3.1.11"));
    EXPECT_TRUE(is_safe_release_tag(std::string(64, 'a')));
    // 64 characters pass and 65 do not. The tag becomes one path segment of the download address,
    // which a slash would split.
    for (std::string bad : { std::string(), std::string(65, 'a'), std::string("3.1/11"), std::string("3 1"), std::string("v1_0") })
        EXPECT_FALSE(is_safe_release_tag(bad)) << bad;
}

TEST(ReleaseDescription, AcceptsOnlyAnExactOfficialAssetWithAUsableDigest)
{
    const auto& engine = export_engine_profile();
    auto accepted = engine_asset();
    // Upper-case hex digits are accepted but returned in lower case: 60 "a"s plus "ABCD" make 64
    // digits and come back ending in "abcd".
    accepted.digest = "sha256:" + std::string(60, 'a') + "ABCD";
    EXPECT_EQ(accept_release_asset(accepted, "3.1.11", engine), std::string(60, 'a') + "abcd");

    // Dropping one digit with substr(1) leaves 63, so adding "g" restores the length and leaves
    // the bad character as the only reason to refuse. The size case is one byte over 1 GiB.
    struct Case {
        const char* name;
        void (*change)(ReleaseAsset&);
    } refused[] = {
        { "upper-case prefix", [](ReleaseAsset& a) { a.digest = "SHA256:" + digest_hex; } },
        { "63 digits", [](ReleaseAsset& a) { a.digest = "sha256:" + digest_hex.substr(1); } },
        { "65 digits", [](ReleaseAsset& a) { a.digest = "sha256:" + digest_hex + "a"; } },
        { "not hex", [](ReleaseAsset& a) { a.digest = "sha256:" + digest_hex.substr(1) + "g"; } },
        { "no digest", [](ReleaseAsset& a) { a.digest.reset(); } },
        { "other tag in url", [](ReleaseAsset& a) { a.browser_download_url = "https://github.com/jgm/pandoc/releases/download/3.1.12/" + a.name; } },
        { "other host", [](ReleaseAsset& a) { a.browser_download_url = "https://example.com/jgm/pandoc/releases/download/3.1.11/" + a.name; } },
        { "empty", [](ReleaseAsset& a) { a.size = 0; } },
        { "too large", [](ReleaseAsset& a) { a.size = (1ull << 30) + 1; } },
    };
    for (const auto& c : refused) {
        auto asset = engine_asset();
        c.change(asset);
        EXPECT_EQ(accept_release_asset(asset, "3.1.11", engine), std::nullopt) << c.name;
    }

    // The runtime allows larger assets but needs a leading "v" on the tag.
    const auto& runtime = local_runtime_profile();
    ReleaseAsset big { "ollama-linux-amd64.tar.zst",
        "https://github.com/ollama/ollama/releases/download/v0.9.2/ollama-linux-amd64.tar.zst", 1ull << 32,
        "sha256:" + digest_hex };
    EXPECT_TRUE(accept_release_asset(big, "v0.9.2", runtime));
    // The address changes along with the tag so that the two still agree, leaving the missing "v"
    // as the reason for refusal.
    big.browser_download_url = "https://github.com/ollama/ollama/releases/download/0.9.2/ollama-linux-amd64.tar.zst";
    EXPECT_FALSE(accept_release_asset(big, "0.9.2", runtime));
    // Both leading "v"s are dropped before the tag is put in front of the asset name, which
    // carries no version itself.
    EXPECT_EQ(runtime.download_file_name("vv0.9.2"), "0.9.2-ollama-linux-amd64.tar.zst");
    EXPECT_EQ(engine.download_file_name("3.1.11"), "pandoc-3.1.11-linux-amd64.tar.gz");
}

TEST(ResumePosition, OnlyAConfirmedStartResumes)
{
    // Only the start is compared with the wanted offset of 1000, so "bytes 1000-" resumes without
    // an end or total. The dash is required, one plus sign is tolerated, and the twenty-digit
    // start does not fit in 64 bits and must fail.
    struct Case {
        std::optional<std::string_view> value;
        bool resumes;
    } cases[] = {
        { "bytes 1000-4999/5000", true },
        { "bytes +1000-4999/5000", true },
        { "bytes 1000-", true },
        { "bytes 0-4999/5000", false },
        { "bytes -4999/5000", false },
        { "bytes ++1000-4999", false },
        { "bytes 1000", false },
        { "bytes 99999999999999999999-1", false },
        { "items 1000-4999/5000", false },
        { "bytes", false },
        { std::nullopt, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_resume_position(c.value, 1000), c.resumes) << c.value.value_or("(none)");
}

TEST(InstallProgress, ThrottlesDownloadEventsButReportsTheFirstAndLastChunk)
{
    using namespace std::chrono_literals;
    auto start = DownloadProgressThrottle::Clock::now();
    DownloadProgressThrottle throttle(start);
    EXPECT_TRUE(throttle.should_report(10, 100, start));
    EXPECT_FALSE(throttle.should_report(20, 100, start + 199ms));
    EXPECT_TRUE(throttle.should_report(30, 100, start + 200ms));
    // Only 1 ms has passed since the last report, but completed equals total, so the final chunk
    // is reported regardless of the interval.
    EXPECT_TRUE(throttle.should_report(100, 100, start + 201ms));

    InstallProgress progress { InstallPhase::Download, "Downloading", 30, 100, true, true };
    EXPECT_EQ(progress.to_json().dump(),
        R"({"phase":"download","status":"Downloading","completed":30,"total":100,"canCancel":true,"canResume":true})");
}

TEST(InstallOutcome, MapsStopsToOutcomes)
{
    const auto& engine = export_engine_profile();
    // A failure gets a closing sentence and the profile's fallback address, while a paused stop
    // keeps its message unchanged.
    EXPECT_EQ(outcome_of(InstallStop::failed("Refused."), engine).to_json(engine).dump(),
        R"({"outcome":"fallback","message":"Refused. No unverified software was installed.","fallbackUrl":"https://pandoc.org/installing.html"})");
    EXPECT_EQ(outcome_of(InstallStop::paused("Later."), engine).message, "Later.");
    EXPECT_EQ(outcome_of(InstallStop::cancelled(), local_runtime_profile()).message,
        "Setup paused. Any safely saved partial download will resume when you choose Install again.");
}

} // namespace
} // namespace brin::installer
