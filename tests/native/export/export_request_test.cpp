/*
 * Feeds requests to check_export_request and compares each outcome as one line of text: "ok" with
 * the format and destination, or the error message. Tables cover the argument list, the size of
 * the document and the generated diagrams, and a last test replays argument plans read from a JSON
 * file. Accepted requests need the folders and option files they name to exist, so these are
 * created before the check runs.
 */
#include "export/export_request.h"
#include "export_fixture.h"
#include "support/json.h"

#include <ranges>

namespace brin::exports {
namespace {

namespace fs = std::filesystem;
using testing::ExportFixture;
using Args = std::vector<std::string>;

class ExportRequestTest : public ExportFixture {
protected:
    void SetUp() override
    {
        // The base class must run first, because `base` is only assigned there and the paths below
        // are built from it.
        ExportFixture::SetUp();
        out = (base / "out").native();
        fs::create_directories(out);
        refs = (base / "refs.bib").native();
        write_file(refs, "@book{a}");
        style = (base / "style.csl").native();
        write_file(style, "<style/>");
    }

    // Seven entries that pass every check.
    Args docx() const { return { "doc.md", "--from", "gfm", "--to", "docx", "--output", out + "/doc.docx" }; }

    // Document and diagrams are fixed to values that pass, so the arguments alone decide the
    // outcome. Flattening the result to a string lets a table row state success and failure in the
    // same way.
    std::string check(Args args) const
    {
        auto result = check_export_request({ .arguments = std::move(args), .markdown = "# Hi", .source_name = "doc.md", .generated_assets = {} });
        return result ? "ok " + result->format + " " + result->destination : result.error().message();
    }

    std::string out, refs, style;
};

TEST_F(ExportRequestTest, ArgumentTable)
{
    // Appends to the seven accepted entries, so a row shows the effect of the added options alone.
    auto with = [&](Args extra) {
        Args args = docx();
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::string too_many_or_few = "Pandoc export arguments are incomplete or too numerous";
    // 57 copies of --toc fill the seven entries up to 64, the largest accepted count, and one more
    // gives 65. The padding also shows that this flag may be repeated, while --output and --to may
    // not.
    Args sixty_four = docx();
    while (sixty_four.size() < 64)
        sixty_four.push_back("--toc");
    Args sixty_five = sixty_four;
    sixty_five.push_back("--toc");

    // Lists with fewer than seven entries are refused for their count before anything else is
    // looked at. Rows that leave out an option are therefore padded with --toc: without --to and
    // its value, five entries remain, and two flags bring them back to seven so that the missing
    // format is what gets reported.
    struct Case {
        Args args;
        std::string expected;
    };
    // The input name may end in .MD, but the output suffix must match in lower case, and for latex
    // it is .tex. An option name where a value belongs, as in --to followed by --output, is an
    // invalid value. Citations go together: markdown passes with --citeproc, --bibliography and
    // --csl all present, gfm passes with none of them, and the partial sets listed are refused. In
    // a resource path an empty part between two colons fails like a missing folder.
    const Case cases[] = {
        { docx(), "ok docx " + out + "/doc.docx" },
        { with({ "--standalone", "--toc", "--number-sections" }), "ok docx " + out + "/doc.docx" },
        { { "doc.md", "--from", "gfm", "--to", "docx", "--output" }, too_many_or_few },
        { sixty_four, "ok docx " + out + "/doc.docx" },
        { sixty_five, too_many_or_few },
        { with({ "" }), "Pandoc export arguments contain invalid text" },
        { with({ "--toc\n" }), "Pandoc export arguments contain invalid text" },
        { with({ "--toc\x7f" }), "Pandoc export arguments contain invalid text" },
        { with({ "--toc\u0085" }), "Pandoc export arguments contain invalid text" },
        { with({ std::string(4097, 'x') }), "Pandoc export arguments contain invalid text" },
        { { "-doc.md", "--from", "gfm", "--to", "docx", "--output", out + "/d.docx" }, "Pandoc input must be a Markdown document name" },
        { { "doc.pdf", "--from", "gfm", "--to", "docx", "--output", out + "/d.docx" }, "Pandoc input must be a Markdown document name" },
        { { "Doc.MD", "--from", "gfm", "--to", "docx", "--output", out + "/d.docx" }, "ok docx " + out + "/d.docx" },
        { with({ "--to=docx" }), "Pandoc option is not allowed: --to=docx" },
        { with({ "--lua-filter", "/x.lua" }), "Pandoc option is not allowed: --lua-filter" },
        { with({ "--TOC" }), "Pandoc option is not allowed: --TOC" },
        { with({ "--template" }), "--template requires a value" },
        { { "doc.md", "--from", "gfm", "--output", out + "/d.docx", "--toc", "--to" }, "--to requires a value" },
        { { "doc.md", "--from", "gfm", "--to", "--output", out + "/d.docx", "--toc" }, "--to has an invalid value" },
        { { "doc.md", "--from", "gfm", "--to", "html", "--output", out + "/d.html" }, "Pandoc output format is not allowed" },
        { { "doc.md", "--from", "commonmark", "--to", "docx", "--output", out + "/d.docx" }, "Pandoc input format is not allowed" },
        { with({ "--template", "/nonexistent/t.docx" }), "--template file does not exist" },
        { with({ "--template", out }), "--template file does not exist" },
        { with({ "--template", "style.csl" }), "--template must be an absolute path" },
        { with({ "--metadata-file", refs }), "ok docx " + out + "/doc.docx" },
        { with({ "--resource-path", out + ":" + base.native() }), "ok docx " + out + "/doc.docx" },
        { with({ "--resource-path", out + "::" + base.native() }), "Pandoc resource paths must be existing folders" },
        { with({ "--resource-path", out + ":/nonexistent" }), "Pandoc resource paths must be existing folders" },
        { with({ "--resource-path", out + ":images" }), "--resource-path must be an absolute path" },
        { with({ "--output", out + "/other.docx" }), "Pandoc option is repeated: --output" },
        { with({ "--to", "docx" }), "Pandoc option is repeated: --to" },
        { { "doc.md", "--from", "gfm", "--output", out + "/d.docx", "--toc", "--toc" }, "Pandoc output format is missing" },
        { { "doc.md", "--to", "docx", "--output", out + "/d.docx", "--toc", "--toc" }, "Pandoc input format is missing" },
        { { "doc.md", "--from", "gfm", "--to", "docx", "--toc", "--toc" }, "Pandoc output path is missing" },
        { { "doc.md", "--from", "markdown", "--to", "docx", "--output", out + "/d.docx" }, "Pandoc citation options are inconsistent" },
        { with({ "--csl", style }), "Pandoc citation options are inconsistent" },
        { with({ "--citeproc" }), "Pandoc citation options are inconsistent" },
        { with({ "--citeproc", "--bibliography", refs }), "Pandoc citation options are inconsistent" },
        { { "doc.md", "--from", "markdown", "--to", "docx", "--output", out + "/d.docx", "--citeproc", "--bibliography", refs, "--csl", style },
            "ok docx " + out + "/d.docx" },
        { { "doc.md", "--from", "markdown", "--to", "docx", "--output", out + "/d.docx", "--bibliography", refs }, "Pandoc citation options are inconsistent" },
        { { "doc.md", "--from", "gfm", "--to", "latex", "--output", out + "/d.latex" }, "Pandoc output must end in .tex" },
        { { "doc.md", "--from", "gfm", "--to", "latex", "--output", out + "/d.tex" }, "ok latex " + out + "/d.tex" },
        { { "doc.md", "--from", "gfm", "--to", "docx", "--output", out + "/d.DOCX" }, "Pandoc output must end in .docx" },
        { { "doc.md", "--from", "gfm", "--to", "epub", "--output", out + "/d" }, "Pandoc output must end in .epub" },
        { { "doc.md", "--from", "gfm", "--to", "odt", "--output", "out/d.odt" }, "Pandoc output folder does not exist" },
        { { "doc.md", "--from", "gfm", "--to", "odt", "--output", out + "/missing/d.odt" }, "Pandoc output folder does not exist" },
    };
    for (const auto& c : cases) {
        // Entries are cut to 40 characters so that the 4097-character row doesn't flood a failure
        // message.
        std::string joined;
        for (const auto& a : c.args)
            joined += a.substr(0, 40) + " ";
        EXPECT_EQ(check(c.args), c.expected) << joined;
    }
}

TEST_F(ExportRequestTest, DocumentAndDiagramLimits)
{
    const std::string svg = "<svg></svg>";
    struct Case {
        std::string markdown;
        std::vector<PandocGeneratedAsset> diagrams;
        std::string expected;
    };
    // 129 distinct names are one more than allowed, and `most` drops the last to leave 128. Being
    // distinct, they cannot trip the duplicate-name check instead.
    std::vector<PandocGeneratedAsset> too_many;
    for (int i = 0; i < 129; ++i)
        too_many.push_back({ "diagram-" + std::to_string(i) + ".svg", svg });
    std::vector<PandocGeneratedAsset> most(too_many.begin(), too_many.end() - 1);
    // The 11 taken off is the length of <svg> plus </svg>. Two such diagrams add up to 16777216
    // bytes, which is accepted, and the single extra space in the following row goes one byte
    // over.
    const std::string half(8 * 1024 * 1024 - 11, ' '); // each diagram exactly 8 MiB
    const std::string ok = "ok docx " + out + "/doc.docx";
    // A diagram name may have 128 characters: "diagram-" is 8, ".svg" is 4, and 116 fill the rest,
    // so 117 is refused. White space around the picture is ignored, including the no-break space
    // and the paragraph separator, but what remains must close with </svg>. That rules out both
    // the self-closed <svg/> and a picture followed by another element. An empty document is
    // accepted.
    const Case cases[] = {
        { std::string(max_export_bytes, 'x'), {}, ok },
        { std::string(max_export_bytes + 1, 'x'), {}, "This document exceeds the 16 MB export limit" },
        { "", most, ok },
        { "", too_many, "Too many generated diagrams for one export" },
        { "", { { "diagram-a.svg", svg }, { "diagram-a.svg", svg } }, "Generated diagram names are invalid" },
        { "", { { "sub/diagram-a.svg", svg } }, "Generated diagram names are invalid" },
        { "", { { "diagram-/a.svg", svg } }, "Generated diagram names are invalid" },
        { "", { { "diagram-a.png", svg } }, "Generated diagram names are invalid" },
        { "", { { "Diagram-a.svg", svg } }, "Generated diagram names are invalid" },
        { "", { { "diagram-" + std::string(116, 'x') + ".svg", svg } }, ok },
        { "", { { "diagram-" + std::string(117, 'x') + ".svg", svg } }, "Generated diagram names are invalid" },
        { "", { { "diagram-" + std::string(58, 'x') + std::string(58, 'x') + "\u00e9.svg", svg } }, "Generated diagram names are invalid" },
        { "", { { "diagram-a.svg", "<svg>" + half + "</svg>" }, { "diagram-b.svg", "<svg>" + half + "</svg>" } }, ok },
        { "", { { "diagram-a.svg", "<svg>" + half + "</svg>" }, { "diagram-b.svg", "<svg>" + half + " </svg>" } }, "Generated diagrams exceed the export limit" },
        { "", { { "diagram-a.svg", "  \u3000<svg/>\n" } }, "A generated diagram is not valid SVG" },
        { "", { { "diagram-a.svg", " \u00a0<svg>x</svg>\n\u2029" } }, ok },
        { "", { { "diagram-a.svg", "<svg>x</svg><script/>" } }, "A generated diagram is not valid SVG" },
    };
    for (const auto& c : cases) {
        auto result = check_export_request({ .arguments = docx(), .markdown = c.markdown, .source_name = "doc.md", .generated_assets = c.diagrams });
        // Sizes are printed instead of contents, as a row can hold 16 MB of text.
        EXPECT_EQ(result ? "ok " + result->format + " " + result->destination : result.error().message(), c.expected)
            << c.markdown.size() << " bytes, " << c.diagrams.size() << " diagrams";
    }
}

// The publishing panel plans these lists (the web tests compare its plans
// with the same file); every accepted one must pass here once the files it
// names exist.
TEST_F(ExportRequestTest, PlansOfThePublishingPanel)
{
    const auto root = (base / "plans").native();
    // Puts the test's own folder wherever a plan says /ROOT. The search goes on behind the
    // inserted text, so a root that itself contained /ROOT could not make the loop run forever.
    auto placed = [&](std::string text) {
        for (auto at = text.find("/ROOT"); at != std::string::npos; at = text.find("/ROOT", at + root.size()))
            text.replace(at, 5, root);
        return text;
    };
    const auto plans = support::parse_json_strict(read_file(PANDOC_PLANS_PATH));
    ASSERT_TRUE(plans) << plans.error().message();
    // An empty list would let the loop below pass without checking a single plan.
    ASSERT_FALSE(plans->at("plans").empty());
    for (const auto& plan : plans->at("plans")) {
        Args args;
        for (const auto& arg : plan.at("args"))
            args.push_back(placed(arg.get<std::string>()));
        // Looks at neighbouring entries instead of parsing options. Index 0 is the document name
        // and is skipped, and stopping one before the end keeps args[i + 1] in range. A relative
        // value creates nothing, so a plan using one meets the check as it stands.
        for (std::size_t i = 1; i + 1 < args.size(); ++i) {
            const fs::path value(args[i + 1]);
            if (!value.is_absolute())
                continue;
            // Only the folder is made for the output, since the destination itself need not exist
            // before an export.
            if (args[i] == "--output")
                fs::create_directories(value.parent_path());
            else if (args[i] == "--resource-path")
                for (const auto& folder : std::views::split(args[i + 1], ':'))
                    fs::create_directories(std::string(folder.begin(), folder.end()));
            else if (args[i] == "--bibliography" || args[i] == "--csl" || args[i] == "--template" || args[i] == "--metadata-file") {
                fs::create_directories(value.parent_path());
                write_file(value, "x");
            }
        }
        // Holds either the word "accepted" or the exact error message the plan should get.
        const auto run = plan.at("run").get<std::string>();
        // Each plan, refused ones included, must contain --output and --to with a value behind
        // them, because the entry after the found option is read without a further test.
        const auto output = *(std::ranges::find(args, "--output") + 1);
        const auto format = *(std::ranges::find(args, "--to") + 1);
        EXPECT_EQ(check(args), run == "accepted" ? "ok " + format + " " + output : run) << plan.at("name").get<std::string>();
    }
}

} // namespace
} // namespace brin::exports
