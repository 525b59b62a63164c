/*
 * Checks queries and backlinks against small workspaces on disk. Queries go through the registered
 * command with JSON arguments, so argument parsing and error texts are covered too, while
 * backlinks mostly call the worker function directly. The fixtures flatten a result or an error to
 * one string for comparison. Each test gets its own workspace, so files written by one cannot
 * change the counts of another.
 */
#include "index/backlinks.h"
#include "index/commands.h"
#include "index/query.h"

#include "temp_workspace.h"

#include <gtest/gtest.h>

using namespace brin::index;
using brin::support::CommandArgs;
using brin::support::Json;

namespace {

// Builds the command list anew for each call, with a callback that does nothing. An unknown name
// gives an error reply, so a renamed command shows up as a failed comparison.
brin::support::CommandReply call(const std::string& name, Json args)
{
    for (auto& command : index_commands([](std::string_view, const brin::support::Json&) {}))
        if (command.name == name)
            return command.body(CommandArgs(name, std::move(args)));
    return brin::support::Error("no command " + name);
}

std::string titles(const Json& documents)
{
    std::string out;
    for (const auto& document : documents)
        out += (out.empty() ? "" : ",") + document["title"].get<std::string>();
    return out;
}

class QueryTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_workspace.write("a.md", "---\nstatus: draft\ntags: [project]\n---\n# Alpha plan\nbody words only\n");
        m_workspace.write("b.md", "---\nStatus: drafted\n---\n# Beta\n#other\n");
        m_workspace.write("sub/c.md", "# Gamma ÉTÉ\n");
    }

    std::string query(Json query, std::optional<std::uint64_t> limit = std::nullopt)
    {
        Json args = { { "roots", { m_workspace.root() } }, { "query", std::move(query) } };
        if (limit)
            args["limit"] = *limit;
        auto reply = call("query_workspace_index", args);
        if (!reply)
            return "error: " + reply.error().message();
        auto json = reply.json();
        // The total stands beside the titles because a limit cuts only the list: limit 0 gives "
        // of 3 truncated".
        return titles(json["documents"]) + " of " + json["totalMatches"].dump() + (json["truncated"].get<bool>() ? " truncated" : "");
    }

    TempWorkspace m_workspace;
};

TEST_F(QueryTest, Criteria)
{
    // Text matches inside paths such as sub/c.md and inside property values, but not body words,
    // so DRAFT finds both draft and drafted. A property filter compares the whole trimmed value,
    // so " Draft " finds only the first. Blank text is no filter, whereas a tag or key that trims
    // to nothing matches no document. Without matchAll every filter must hold. The array form
    // gives text, tags, properties and matchAll by position.
    struct Case {
        Json query;
        std::string expected;
    } cases[] = {
        { Json::object(), "Alpha plan,Beta,Gamma ÉTÉ of 3" },
        { { { "text", "   " }, { "matchAll", false } }, "Alpha plan,Beta,Gamma ÉTÉ of 3" },
        { { { "text", "PLAN" } }, "Alpha plan of 1" },
        { { { "text", "été" } }, "Gamma ÉTÉ of 1" },
        { { { "text", "sub/" } }, "Gamma ÉTÉ of 1" },
        { { { "text", "words" } }, " of 0" },
        { { { "text", "DRAFT" } }, "Alpha plan,Beta of 2" },
        { { { "tags", { " #Project " } } }, "Alpha plan of 1" },
        { { { "tags", { "#" } } }, " of 0" },
        { { { "properties", { { { "key", "STATUS" } } } } }, "Alpha plan,Beta of 2" },
        { { { "properties", { { { "key", "status" }, { "value", " Draft " } } } } }, "Alpha plan of 1" },
        { { { "properties", { { { "key", " " } } } } }, " of 0" },
        { { { "tags", { "project", "other" } }, { "matchAll", false } }, "Alpha plan,Beta of 2" },
        { { { "tags", { "project", "other" } } }, " of 0" },
        { Json::array({ "beta", Json::array(), Json::array(), true }), "Beta of 1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.query), c.expected) << c.query.dump();
}

TEST_F(QueryTest, LimitsAndRefusals)
{
    EXPECT_EQ(query(Json::object(), 0), " of 3 truncated");
    EXPECT_EQ(query(Json::object(), 5000), "Alpha plan,Beta,Gamma ÉTÉ of 3");
    // 200 spaces and 57 letters make 257 characters, so the length is checked before blanks are
    // trimmed; 256 is accepted.
    EXPECT_EQ(query({ { "text", std::string(200, ' ') + std::string(57, 'x') } }), "error: workspace query text may contain at most 256 characters");
    EXPECT_EQ(query({ { "text", std::string(256, 'x') } }), " of 0");
    EXPECT_EQ(query({ { "tags", Json(std::vector<std::string>(257, "t")) } }), "error: workspace query has too many filters");
    EXPECT_EQ(query({ { "properties", { { { "value", "x" } } } } }), "error: invalid args `query` for command `query_workspace_index`: missing field `key`");
    EXPECT_EQ(query({ { "matchAll", "yes" } }), "error: invalid args `query` for command `query_workspace_index`: invalid type: string \"yes\", expected a boolean");
}

class BacklinksTest : public testing::Test {
protected:
    std::string backlinks(const std::string& target, std::optional<std::uint64_t> limit = std::nullopt)
    {
        auto result = workspace_backlinks_worker({ m_workspace.root() }, target, limit);
        if (!result)
            return "error: " + result.error().message();
        std::string out;
        for (const auto& link : result->backlinks)
            out += (out.empty() ? "" : ", ") + link.source_relative_path + ":" + std::to_string(link.line) + " " + link.kind + " " + link.target + (link.label ? " [" + *link.label + "]" : "");
        return out;
    }

    TempWorkspace m_workspace;
};

TEST_F(BacklinksTest, ResolvesTargetsAndCollectsLinks)
{
    m_workspace.write("a/Plan.md", "# The Plan\n[self](Plan.md)\n");
    m_workspace.write("b/Plan.md", "# Other\n");
    m_workspace.write("notes/my note.md", "# Note\n");
    m_workspace.write("z.md", "[[a/plan#Goals|the goals]] [x](a/Plan) [y](a/Plan.md?q=1#f)\n[[The Plan]] ![i](a/Plan.md)\n[n](notes/my%20note.md)\n");
    // The link to Plan.md inside a/Plan.md resolves from its own folder, so b/Plan.md does not
    // make it ambiguous. Reported targets keep their query and fragment. Within one line Markdown
    // links come before wiki links, even where the wiki link is written first.
    EXPECT_EQ(backlinks("a/Plan.md"), "a/Plan.md:2 markdown Plan.md [self], z.md:1 markdown a/Plan [x], z.md:1 markdown a/Plan.md?q=1#f [y], "
                                      "z.md:1 wiki a/plan#Goals [the goals], z.md:2 markdown a/Plan.md [i], z.md:2 wiki The Plan");
    EXPECT_EQ(backlinks("A/PLAN"), backlinks("a/Plan.md"));
    EXPECT_EQ(backlinks("the plan"), backlinks("a/Plan.md"));
    // The %20 in the link is decoded for matching but reported as written.
    EXPECT_EQ(backlinks(m_workspace.path("notes/my note.md")), "z.md:3 markdown notes/my%20note.md [n]");
    // Both folders hold a Plan.md, so a bare name is refused instead of one being picked.
    for (const char* ambiguous : { "Plan.md", "plan", "Plan" })
        EXPECT_EQ(backlinks(ambiguous), "error: backlink target is ambiguous; use a root-relative path") << ambiguous;
    EXPECT_EQ(backlinks("nothing"), "error: backlink target was not found in the workspace");
    EXPECT_EQ(backlinks("  "), "error: backlink target is empty or too long");
    EXPECT_EQ(backlinks("/nonexistent/x.md"), "error: cannot resolve backlink target: No such file or directory (os error 2)");
    EXPECT_EQ(backlinks("/etc"), "error: backlink target is not in the scanned workspace");
    // Both arguments are bad here, and the error shows that the roots are checked first.
    auto bad_root = workspace_backlinks_worker({}, "  ", std::nullopt);
    EXPECT_EQ(bad_root.error().message(), "at least one workspace root is required");
}

TEST_F(BacklinksTest, SortingAndLimits)
{
    m_workspace.write("t.md", "# T\n");
    std::string many;
    for (int i = 0; i < 499; ++i)
        many += "[[t]]\n";
    // These 499 links and the one in a.md make 500, the default limit, so nothing is cut. a.md
    // precedes B.md because paths sort without regard to case.
    m_workspace.write("B.md", many);
    m_workspace.write("a.md", "x\n[[t]]\n");
    auto exact = workspace_backlinks_worker({ m_workspace.root() }, "t.md", std::nullopt).value();
    EXPECT_EQ(exact.total_matches, 500u);
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(exact.backlinks[0].source_relative_path, "a.md");
    EXPECT_EQ(exact.backlinks[1].source_relative_path, "B.md");
    EXPECT_EQ(exact.backlinks[1].line, 1u);

    m_workspace.write("c.md", "[[t]] [[T]]\n");
    // Two more links make 502, past the default limit; a larger limit from the caller returns them
    // all.
    auto over = workspace_backlinks_worker({ m_workspace.root() }, "t.md", std::nullopt).value();
    EXPECT_EQ(over.total_matches, 502u);
    EXPECT_EQ(over.backlinks.size(), 500u);
    EXPECT_TRUE(over.truncated);
    EXPECT_EQ(workspace_backlinks_worker({ m_workspace.root() }, "t.md", 5000)->backlinks.size(), 502u);

    auto text = call("workspace_backlinks", { { "roots", { m_workspace.root() } }, { "target", "t" }, { "limit", 1 } }).text();
    // A link without a label has no label key. Only the result list was cut, so truncated is true
    // while indexTruncated stays false.
    EXPECT_EQ(text, R"({"targetPath":")" + m_workspace.path("t.md") + R"(","backlinks":[{"sourcePath":")" + m_workspace.path("a.md")
            + R"(","sourceRelativePath":"a.md","sourceTitle":"a","line":2,"kind":"wiki","target":"t"}],"totalMatches":502,"truncated":true,"indexTruncated":false})");
}

} // namespace
