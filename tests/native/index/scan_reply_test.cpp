// The exact scan reply of a small workspace: every record, offset-derived
// line, omitted key and key order, so changes to how the reply is built
// cannot alter what the page receives.

#include "index/commands.h"

#include "temp_workspace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using brin::support::CommandArgs;
using brin::support::Json;

namespace {

// Sets access and modification time to a fixed moment, split into seconds and nanoseconds:
// 1500000000999 gives 1500000000 s and 999000000 ns. Otherwise modifiedMs in the reply would
// differ on each run. The file must exist already, so the calls wrap workspace.write, which
// returns the full path.
void set_modified_ms(const std::string& path, long long ms)
{
    struct timespec times[2] = { { ms / 1000, (ms % 1000) * 1000000 }, { ms / 1000, (ms % 1000) * 1000000 } };
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Finds the command by name, runs it on the workspace and puts ROOT in place of the random folder
// path, so the expected text can be a constant. A refusal comes back as text and shows its message
// in the failed comparison.
std::string scan_reply(const TempWorkspace& workspace)
{
    for (auto& command : brin::index::index_commands([](std::string_view, const brin::support::Json&) {})) {
        if (command.name != "scan_workspace_index")
            continue;
        auto reply = command.body(CommandArgs(command.name, { { "roots", { workspace.root() } } }));
        if (!reply)
            return "error: " + reply.error().message();
        return replace_all(std::move(reply).text(), workspace.root(), "ROOT");
    }
    return "no scan command";
}

TEST(ScanReply, SmallWorkspaceAnswersExactly)
{
    TempWorkspace workspace;
    set_modified_ms(workspace.write("Plan.md",
                        "---\r\ntitle: The Plan\r\ntags: [alpha, beta]\r\nowner: Ann\r\n---\r\n"
                        "# Heading One\r\nSee [[notes/Idea|the idea]] and ![[pic.png]].\r\n"
                        "Read [docs](https://example.com/a%20b \"t\") and [ref][r] #todo #Alpha\r\n\r\n"
                        "[r]: <other file.md>\r\n```\n[[hidden]] #code\n```\n## Sub `code` [[Target]]\n"),
        1700000000123);
    // The only heading here is level two, so the title falls back to the file name, Idea.
    set_modified_ms(workspace.write("notes/Idea.md", "Plain text with [[Plan]] and [x](./Plan.md)\n## Ünïcode Heading!\n"), 1600000000000);
    set_modified_ms(workspace.write("notes/deep/untitled.markdown", ""), 1500000000999);
    // Counts among the entries visited but not among the Markdown files.
    workspace.write("notes/skip.txt", "not indexed");

    // The six entries are four files and two folders, and the three directories include the root.
    // The bytes add up as 0 + 66 + 266 = 332. Documents sort without regard to case, which puts
    // notes/ before Plan.md.
    EXPECT_EQ(scan_reply(workspace),
        R"({"roots":["ROOT"],"documents":[)"
        R"({"root":"ROOT","path":"ROOT/notes/deep/untitled.markdown","relativePath":"notes/deep/untitled.markdown","name":"untitled.markdown","title":"untitled","bytes":0,"modifiedMs":1500000000999,)"
        R"("headings":[],"wikiLinks":[],"markdownLinks":[],"tags":[],"properties":[],"fieldsTruncated":false},)"
        R"({"root":"ROOT","path":"ROOT/notes/Idea.md","relativePath":"notes/Idea.md","name":"Idea.md","title":"Idea","bytes":66,"modifiedMs":1600000000000,)"
        R"("headings":[{"level":2,"text":"Ünïcode Heading!","slug":"ünïcode-heading","line":2}],)"
        R"("wikiLinks":[{"target":"Plan","line":1,"embed":false,"external":false}],)"
        R"("markdownLinks":[{"target":"./Plan.md","label":"x","line":1,"embed":false,"external":false}],"tags":[],"properties":[],"fieldsTruncated":false},)"
        R"({"root":"ROOT","path":"ROOT/Plan.md","relativePath":"Plan.md","name":"Plan.md","title":"The Plan","bytes":266,"modifiedMs":1700000000123,)"
        R"("headings":[{"level":1,"text":"Heading One","slug":"heading-one","line":6},{"level":2,"text":"Sub code Target","slug":"sub-code-target","line":14}],)"
        R"("wikiLinks":[{"target":"notes/Idea","label":"the idea","line":7,"embed":false,"external":false},)"
        R"({"target":"pic.png","line":7,"embed":true,"external":false},{"target":"Target","line":14,"embed":false,"external":false}],)"
        R"("markdownLinks":[{"target":"https://example.com/a%20b","label":"docs","line":8,"embed":false,"external":true},)"
        R"({"target":"other file.md","line":8,"embed":false,"external":false}],"tags":["alpha","beta","todo"],)"
        R"("properties":[{"key":"owner","values":["Ann"]},{"key":"tags","values":["alpha","beta"]},{"key":"title","values":["The Plan"]}],"fieldsTruncated":false}],)"
        R"("stats":{"directoriesVisited":3,"entriesVisited":6,"markdownFilesSeen":3,"filesIndexed":3,"skippedOversized":0,"skippedUnreadable":0,"duplicateFiles":0,"bytesIndexed":332},)"
        R"("truncated":false,"warnings":[]})");
}

} // namespace
