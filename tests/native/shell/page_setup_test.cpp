#include "shell/page_setup.h"

#include <gtest/gtest.h>

using namespace brin::shell;

namespace {

TEST(PageSetupTest, ThePageRuleChoosesPaperOrientationAndMargins)
{
    using O = PageOrientation;
    const auto none = std::nullopt;
    struct Case {
        PageRule rule;
        PageSetup expected;
    };
    const Case cases[] = {
        // The rule the print export writes for a profile.
        { { "A5 landscape", { "10mm", "15mm", "20mm", "25mm" } }, { "iso_a5", O::Landscape, { 10.0, 15.0, 20.0, 25.0 } } },
        { { "a4", { "16mm", "16mm", "16mm", "16mm" } }, { "iso_a4", none, { 16.0, 16.0, 16.0, 16.0 } } },
        { { "portrait LETTER", {} }, { "na_letter", O::Portrait, {} } },
        { { "legal", {} }, { "na_legal", none, {} } },
        { { "jis-b5", {} }, { "jis_b5", none, {} } },
        { { "landscape", {} }, { "", O::Landscape, {} } },
        // Style sheets write the other absolute units.
        { { "", { "1in", "2cm", "72pt", "96px" } }, { "", none, { 25.4, 20.0, 25.4, 25.4 } } },
        { { "", { "0", "0px", "6pc", "8Q" } }, { "", none, { 0.0, 0.0, 25.4, 2.0 } } },
        // What cannot be read leaves the default in place.
        { { "auto", {} }, { "", none, {} } },
        { { "210mm 148mm", {} }, { "", none, {} } },
        { { "A5 folio", {} }, { "", none, {} } },
        { { "A5 A4", {} }, { "", none, {} } },
        { { "landscape portrait", {} }, { "", none, {} } },
        { { "", { "10%", "auto", "-5mm", "3em" } }, { "", none, {} } },
        { { "", { "12", "mm", "1e1mm", "" } }, { "", none, { none, none, 10.0, none } } },
    };
    for (const auto& c : cases) {
        auto setup = page_setup_from_rule(c.rule);
        EXPECT_EQ(setup.paper, c.expected.paper) << c.rule.size;
        EXPECT_EQ(setup.orientation, c.expected.orientation) << c.rule.size;
        for (std::size_t side = 0; side < 4; ++side) {
            ASSERT_EQ(setup.margins_mm[side].has_value(), c.expected.margins_mm[side].has_value()) << c.rule.margins[side];
            if (setup.margins_mm[side]) {
                EXPECT_NEAR(*setup.margins_mm[side], *c.expected.margins_mm[side], 1e-9) << c.rule.margins[side];
            }
        }
    }
}

} // namespace
