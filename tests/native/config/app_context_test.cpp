/*
 * Pins the application's identity, window settings, package data and base security policy to
 * literal values, so a deliberate change to any of them has to be made here as well. It also
 * checks that the window icon is not fully transparent and how version strings are split or
 * refused.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

using namespace brin::config;

namespace {

TEST(AppContextTest, IdentityWindowAndPackageAgree)
{
    // An empty asset table is enough, since none of the values checked here come from assets.
    AssetTable empty({}, {}, {});
    auto context = build_app_context(empty);
    EXPECT_EQ(context.identity.product_name, "Brindlemar");
    EXPECT_EQ(context.identity.version, "0.3.11");
    EXPECT_EQ(context.identity.identifier, "app.brindlemar");
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& main = context.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Brindlemar");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 840);
    EXPECT_EQ(main.min_width, 680);
    EXPECT_EQ(main.min_height, 400);
    EXPECT_FALSE(main.max_width || main.max_height || main.center || main.incognito || main.zoom_hotkeys_enabled);
    EXPECT_TRUE(main.drag_drop_enabled);
    // The same version as in the identity, split into numbers; a new release has to change both.
    EXPECT_EQ(context.package.version.major, 0u);
    EXPECT_EQ(context.package.version.minor, 3u);
    EXPECT_EQ(context.package.version.patch, 11u);
    EXPECT_EQ(context.package.package_identifier, "brindlemar");
    EXPECT_FALSE(context.register_gtk_application_id);
}

TEST(AppContextTest, PolicyIsTheFixedTextWithoutScriptSrc)
{
    // The whole header is compared, so the order of directives and sources counts. `script-src` is
    // absent here because it is added for each page when it is served.
    auto header = build_security_policy().to_header();
    EXPECT_EQ(header,
        "default-src 'self'; connect-src http://127.0.0.1:* http://localhost:* https: ws://localhost:* ws://127.0.0.1:* wss: blob:; "
        "img-src 'self' asset: http://asset.localhost data: blob:; style-src 'self' 'unsafe-inline'; "
        "font-src 'self' data:; object-src 'none'; base-uri 'none'; form-action 'none'; "
        "frame-src 'self' brindlemar-extension: http://brindlemar-extension.localhost https://brindlemar-extension.localhost");
}

TEST(AppContextTest, WindowIconIsOpaqueSomewhere)
{
    const auto& icon = default_window_icon();
    bool any_opaque = false;
    // Each pixel takes four bytes with alpha last, so the loop visits indexes 3, 7, 11 and so on;
    // 255 is fully opaque.
    for (std::size_t i = 3; i < icon.size(); i += 4)
        any_opaque |= icon[i] == 255;
    EXPECT_TRUE(any_opaque);
}

TEST(SemanticVersionTest, ParsesAndRefuses)
{
    auto v = parse_semantic_version("1.22.3-rc.1+build.5");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 22u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, "rc.1");
    EXPECT_EQ(v->build, "build.5");
    // Exactly three numeric parts are required: missing, empty, non-numeric and surplus parts are
    // all refused.
    for (auto bad : { "", "1", "1.2", "1.2.x", "1..3", "a.b.c", "1.2.3.4" })
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

} // namespace
