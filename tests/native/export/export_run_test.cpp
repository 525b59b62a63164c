/*
 * Runs whole exports against shell scripts that play the engine and then inspects what landed on
 * disk. The first fixture calls run_pandoc_export and the placement functions directly; the second
 * goes through the named commands and the shared state that admits one export at a time. Several
 * scripts write what they saw into their output, so reading the destination afterwards tells what
 * the engine was given. An engine must be written before the run that uses it, and folders are
 * listed afterwards to show that no temporary names remain.
 */
#include "export/export_commands.h"
#include "export/export_placement.h"
#include "export/export_run.h"
#include "export/latex_diagrams.h"
#include "export_fixture.h"

#include <csignal>
#include <future>
#include <stdexcept>

namespace brin::exports {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Json;
using testing::ExportFixture;

// The engine's view of a run is written into its output: the staged input
// name, the working folder, two variables, and the diagram files it sees.
constexpr std::string_view writing_engine = R"sh(
out=""; prev=""
for a in "$@"; do [ "$prev" = --output ] && out="$a"; prev="$a"; done
{
  echo "input $(basename "$1") in $(dirname "$1")"
  echo "cwd $(pwd)"
  echo "env $PAGER $GIT_TERMINAL_PROMPT"
  echo "stdin $(cat | wc -c)"
  for f in */diagram-*.svg; do [ -e "$f" ] && echo "diagram $f"; done
  cat "$1"
} > "$out"
)sh";

// Holds an output folder and a cancel flag for each test. `bin` goes ahead of the system folders
// on PATH, so a search meets the fake engine before a pandoc installed on the machine.
class ExportRunTest : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        // The fake engines are shell scripts that need the usual tools.
        set_env("PATH", bin.native() + ":/usr/bin:/bin");
        out = base / "out";
        fs::create_directories(out);
    }

    // Answers a version probe and exits before `body` is reached, so `body` only has to handle
    // exports. A second call overwrites the same script, which is how a test swaps engines between
    // runs.
    fs::path engine(std::string_view body)
    {
        return write_script(bin / "pandoc", "[ \"$1\" = --version ] && echo 'pandoc 3.1.11' && exit 0\n" + std::string(body));
    }

    // The argument list has exactly seven entries, and the test of resource folders counts on that
    // when it cuts the list back. The document is doc.md in the arguments but notes.md as source
    // name, so a test can tell which of the two names the staged file.
    ExportRequest request(const std::string& format, const fs::path& destination, std::vector<PandocGeneratedAsset> diagrams = {},
        std::string markdown = "# Title\n")
    {
        return { .arguments = { "doc.md", "--from", "gfm", "--to", format, "--output", destination.native() },
            .markdown = std::move(markdown),
            .source_name = "notes.md",
            .generated_assets = std::move(diagrams) };
    }

    // Gives the reply as compact JSON or the error message, so both outcomes compare as text. The
    // cancel flag is passed on as it is; a test that sets it has to clear it before the next run.
    std::string run(const ExportRequest& r, std::chrono::milliseconds limit = export_time_limit)
    {
        auto reply = run_pandoc_export(bin / "pandoc", r, m_cancel, limit);
        return reply ? reply->dump() : reply.error().message();
    }

    // Built with the same JSON type as the reply, so a path that needs escaping comes out alike on
    // both sides.
    static std::string complete(const fs::path& destination)
    {
        return Json { { "ok", true }, { "outputPath", destination.native() }, { "message", "Export complete" } }.dump();
    }

    // Everything in a folder, hidden names included: temporary files and
    // backups must never be left behind.
    static std::vector<std::string> listing(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        // A directory iterator promises no order, so the names are sorted before they are compared
        // with a fixed list.
        std::ranges::sort(names);
        return names;
    }

    // Staging folders turn up directly in `base` because the fixture points TMPDIR there, and
    // their prefix tells them from the other folders. An empty list means the run cleaned up after
    // itself.
    std::vector<std::string> staging_left() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(base))
            if (entry.path().filename().native().starts_with("brindlemar-export-"))
                names.push_back(entry.path().filename());
        return names;
    }

    fs::path out;
    // Atomic and shared, because a test sets it from its own thread while the export runs on
    // another.
    SharedFlag m_cancel = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(ExportRunTest, SuccessfulRunStagesTheDocumentAndReplacesTheDestination)
{
    engine(writing_engine);
    // An older file at the destination makes this a test of replacing, not just of creating.
    write_file(out / "doc.docx", "old");
    EXPECT_EQ(run(request("docx", out / "doc.docx")), complete(out / "doc.docx"));

    const auto text = read_file(out / "doc.docx");
    const auto staging_line = text.substr(0, text.find('\n'));
    EXPECT_TRUE(staging_line.starts_with("input notes.md in " + base.native() + "/brindlemar-export-")) << text;
    // The staging folder has a new name in each run, so it is taken from the end of the first line
    // and used to predict the rest. The working folder must be that same folder, and standard
    // input must deliver 0 bytes, so an engine that reads it ends at once instead of waiting.
    const auto staging = staging_line.substr(staging_line.rfind(' ') + 1);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "cwd " + staging + "\nenv cat 0\nstdin 0\n# Title\n");
    EXPECT_EQ(listing(out), std::vector<std::string> { "doc.docx" });
    EXPECT_TRUE(staging_left().empty());
}

TEST_F(ExportRunTest, UnusableSourceNamesStageAsUntitled)
{
    engine(writing_engine);
    // A leading dash, a suffix that isn't Markdown and an empty name each fall back to
    // Untitled.md. The last name is usable: only its folder part is dropped, and the upper-case
    // .MD is kept.
    for (std::string name : { "-x.md", "report.pdf", "", "folder/Chapter.MD" }) {
        auto r = request("odt", out / "a.odt");
        r.source_name = name;
        ASSERT_EQ(run(r), complete(out / "a.odt"));
        // The text is cut before " in " because the staging folder that follows differs from run
        // to run.
        auto first_line = read_file(out / "a.odt").substr(0, read_file(out / "a.odt").find(" in "));
        EXPECT_EQ(first_line, name == "folder/Chapter.MD" ? "input Chapter.MD" : "input Untitled.md") << name;
    }
}

TEST_F(ExportRunTest, EngineFailuresLeaveTheDestinationUnchanged)
{
    const std::string long_error(5000, 'e');
    struct Case {
        std::string body;
        std::string expected;
    };
    // Error output is passed on unchanged, outer spaces included, unless it is all white space,
    // which gives the general message. 5000 characters are cut to 4000. The lone byte 351 (octal)
    // is not valid UTF-8 and becomes the replacement character, while the three bytes of the euro
    // sign survive. In the last two rows the exit status is 0 and the export still fails, since no
    // file, or only a folder, stands at the output path.
    const Case cases[] = {
        { "printf '  pandoc: unknown reader\\n' >&2; exit 1", "  pandoc: unknown reader\n" },
        { "printf '\\n \\n\\t\\n' >&2; exit 1", "Pandoc export failed" },
        { "exit 1", "Pandoc export failed" },
        { "printf '" + long_error + "' >&2; exit 2", std::string(4000, 'e') },
        { "printf 'caf\\351 \\342\\202\\254' >&2; exit 1", "caf\xEF\xBF\xBD \xE2\x82\xAC" },
        { "kill -9 $$", "Pandoc export failed" },
        { "exit 0", "Pandoc completed without creating the requested file" },
        { "for a; do out=$a; done; mkdir \"$out\"", "Pandoc completed without creating the requested file" },
    };
    write_file(out / "doc.docx", "previous");
    for (const auto& c : cases) {
        // The output is written first, then the failure: it must not land.
        engine("for a; do out=$a; done; echo new > \"$out\" 2>/dev/null; rm -f \"$out\"\n" + c.body);
        EXPECT_EQ(run(request("docx", out / "doc.docx")), c.expected) << c.body;
        EXPECT_EQ(read_file(out / "doc.docx"), "previous");
        EXPECT_EQ(listing(out), std::vector<std::string> { "doc.docx" });
    }
    EXPECT_TRUE(staging_left().empty());

    // Here no process starts at all, so the message carries the system's reason instead of the
    // engine's error output.
    EXPECT_EQ(run_pandoc_export(base / "missing-engine", request("docx", out / "doc.docx"), m_cancel).error().message(),
        "The export engine could not start: No such file or directory (os error 2)");
}

TEST_F(ExportRunTest, CancelAndTimeLimitKillAndReapTheEngine)
{
    const auto pid_file = base / "engine.pid";
    // $$ is the shell's own process number, saved so the test can look for that process later.
    // Partial output is written before the sleep, so there is something that must not reach the
    // destination. Thirty seconds is far longer than either part of the test needs, so the engine
    // is still at work when it is stopped.
    engine("echo $$ > '" + pid_file.native() + "'\nfor a; do out=$a; done; echo partial > \"$out\"\nsleep 30\n");
    write_file(out / "doc.epub", "previous");

    // Signal 0 sends nothing and only asks whether the process exists. ESRCH is required because
    // another error, such as a missing permission, would mean the process is still there.
    auto gone = [&] {
        auto pid = std::stoi(read_file(pid_file));
        // A zombie still answers signal 0; a reaped child does not.
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    };

    // The export needs its own thread because run() blocks until the engine ends. Waiting for the
    // pid file, which reads as empty until it is written, makes sure that the cancel hits a
    // running engine and not one about to start.
    auto running = std::async(std::launch::async, [&] { return run(request("epub", out / "doc.epub")); });
    ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
    m_cancel->store(true);
    EXPECT_EQ(running.get(), "Export cancelled. The previous output was left unchanged.");
    EXPECT_TRUE(gone());
    EXPECT_EQ(read_file(out / "doc.epub"), "previous");
    EXPECT_EQ(listing(out), std::vector<std::string> { "doc.epub" });

    m_cancel->store(false);
    // The second engine must write its own number; with the old file left in place, gone() could
    // succeed by looking at the first process.
    fs::remove(pid_file);
    EXPECT_EQ(run(request("epub", out / "doc.epub"), 200ms), "Export timed out. The previous output was left unchanged.");
    EXPECT_TRUE(gone());
    EXPECT_EQ(read_file(out / "doc.epub"), "previous");
    EXPECT_EQ(listing(out), std::vector<std::string> { "doc.epub" });
    EXPECT_TRUE(staging_left().empty());
}

TEST_F(ExportRunTest, WordDiagramsAreStagedBesideTheDocument)
{
    engine(writing_engine);
    auto r = request("docx", out / "d.docx", { { "diagram-1.svg", " <svg>1</svg>\n" } }, "![](brindlemar-export-diagrams/diagram-1.svg)\n");
    ASSERT_EQ(run(r), complete(out / "d.docx"));
    const auto text = read_file(out / "d.docx");
    // The engine lists the diagrams it sees and then copies the document, so this one string
    // proves two things: the picture lies in the staging folder, and the reference in the text
    // still leads to it unchanged.
    EXPECT_NE(text.find("diagram brindlemar-export-diagrams/diagram-1.svg\n![](brindlemar-export-diagrams/diagram-1.svg)"), std::string::npos) << text;
    // For Word the diagrams stay in staging, and only the document reaches the output folder.
    EXPECT_EQ(listing(out), std::vector<std::string> { "d.docx" });
}

// This engine records where it looks for pictures and which of the
// pictures the document names it could read there.
constexpr std::string_view reading_engine = R"sh(
out=""; res=""; prev=""
for a in "$@"; do
  [ "$prev" = --output ] && out="$a"
  [ "$prev" = --resource-path ] && res="$a"
  prev="$a"
done
{
  echo "search ${res:-working folder}"
  grep -o '](\([^)]*\))' "$1" | sed 's/^](//; s/)$//' | while read -r ref; do
    found=missing
    case "$ref" in
      /*) [ -e "$ref" ] && found=read ;;
      *) IFS=:; for d in ${res:-.}; do [ -e "$d/$ref" ] && found=read; done; unset IFS ;;
    esac
    echo "$found $(basename "$ref")"
  done
} > "$out"
)sh";

TEST_F(ExportRunTest, GivenResourceFoldersAreTheOnlyPlacesSearchedAndDiagramsAreStillFound)
{
    engine(reading_engine);
    const auto notes = base / "notes";
    fs::create_directories(notes);
    write_file(notes / "photo.png", "png");
    auto r = request("docx", out / "d.docx", { { "diagram-1.svg", "<svg>1</svg>" } },
        "![](photo.png)\n![](brindlemar-export-diagrams/diagram-1.svg)\n![](notes.md)\n");
    r.arguments.insert(r.arguments.end(), { "--resource-path", notes.native() });
    // The search line must name `notes` alone, and that folder holds no diagram. The diagram can
    // still be read only because its reference was rewritten to lead to the staged picture without
    // the search folders. The engine prints base names, so the rewritten path itself doesn't show.
    ASSERT_EQ(run(r), complete(out / "d.docx"));
    // The staging folder, holding the staged document notes.md, is not searched.
    EXPECT_EQ(read_file(out / "d.docx"), "search " + notes.native() + "\nread photo.png\nread diagram-1.svg\nmissing notes.md\n");

    // Cutting back to seven entries drops --resource-path. The engine then searches its working
    // folder, which is the staging folder, so the results swap: notes.md is found and photo.png is
    // not.
    r.arguments.resize(7);
    ASSERT_EQ(run(r), complete(out / "d.docx"));
    EXPECT_EQ(read_file(out / "d.docx"), "search working folder\nmissing photo.png\nread diagram-1.svg\nread notes.md\n");
}

TEST_F(ExportRunTest, TheEngineRunsSandboxedAndAnEbookWritesItsFormulasAsMathml)
{
    // The fake writes the options the run put before the checked ones.
    engine(R"sh(
out=""; prev=""
for a in "$@"; do [ "$prev" = --output ] && out="$a"; prev="$a"; done
shift
while [ "$1" != --from ]; do printf '%s ' "$1"; shift; done > "$out"
)sh");
    // The extension is kept apart from the format because latex writes a .tex file, while the
    // other three use the format name.
    struct Case {
        const char* format;
        const char* extension;
        const char* options;
    };
    // The script drops the input name and prints arguments until it meets --from, with a space
    // after each. This is why the expected strings end in a space. Of the four formats only epub
    // adds --mathml.
    for (const auto& [format, extension, options] : {
             Case { "docx", "docx", "--sandbox " },
             Case { "epub", "epub", "--sandbox --mathml " },
             Case { "latex", "tex", "--sandbox " },
             Case { "odt", "odt", "--sandbox " },
         }) {
        const auto destination = out / (std::string("d.") + extension);
        ASSERT_EQ(run(request(format, destination)), complete(destination));
        EXPECT_EQ(read_file(destination), options) << format;
    }
}

TEST_F(ExportRunTest, LatexDiagramsGoToAMarkedFolderThatLaterExportsReuse)
{
    engine(writing_engine);
    // This folder has the first name a LaTeX export would choose but lacks the marker file, so it
    // must stay untouched and the run has to move on to report-assets-2.
    fs::create_directories(out / "report-assets");
    write_file(out / "report-assets" / "mine.txt", "the user's own folder");
    write_file(out / "report.tex", "previous");

    auto first = request("latex", out / "report.tex", { { "diagram-a.svg", "<svg>a</svg>\n" } },
        "![](brindlemar-export-diagrams/diagram-a.svg)\n");
    ASSERT_EQ(run(first), complete(out / "report.tex"));
    // Unlike in a Word export, the reference is rewritten to the name of the final folder. The
    // engine already sees the pictures under that name while it runs, so the paths it writes stay
    // right once both are placed beside each other.
    EXPECT_NE(read_file(out / "report.tex").find("diagram report-assets-2/diagram-a.svg\n![](report-assets-2/diagram-a.svg)"), std::string::npos)
        << read_file(out / "report.tex");
    EXPECT_EQ(listing(out / "report-assets-2"), (std::vector<std::string> { ".brindlemar-assets", "diagram-a.svg" }));
    EXPECT_EQ(read_file(out / "report-assets-2" / "diagram-a.svg"), "<svg>a</svg>\n");
    EXPECT_EQ(read_file(out / "report-assets-2" / ".brindlemar-assets"), "Brindlemar LaTeX diagram assets\n");
    EXPECT_EQ(listing(out / "report-assets"), std::vector<std::string> { "mine.txt" });

    auto second = request("latex", out / "report.tex", { { "diagram-b.svg", "<svg>b</svg>" } }, "![](brindlemar-export-diagrams/diagram-b.svg)\n");
    ASSERT_EQ(run(second), complete(out / "report.tex"));
    // The marked folder is taken again instead of opening a third one, and its contents are
    // replaced as a whole: diagram-a.svg from the first run is gone.
    EXPECT_EQ(listing(out / "report-assets-2"), (std::vector<std::string> { ".brindlemar-assets", "diagram-b.svg" }));
    EXPECT_EQ(listing(out), (std::vector<std::string> { "report-assets", "report-assets-2", "report.tex" }));

    // A failed LaTeX run leaves both the output and its diagrams alone.
    engine("echo broken >&2; exit 3");
    EXPECT_EQ(run(second), "broken\n");
    EXPECT_EQ(listing(out / "report-assets-2"), (std::vector<std::string> { ".brindlemar-assets", "diagram-b.svg" }));
    EXPECT_EQ(listing(out), (std::vector<std::string> { "report-assets", "report-assets-2", "report.tex" }));
}

TEST_F(ExportRunTest, DiagramFolderCandidatesSkipFilesLinksAndForeignFolders)
{
    const auto destination = out / "book.tex";
    EXPECT_EQ(prepare_latex_diagram_folder(destination).value(), "book-assets");
    // From here each candidate is blocked in a different way: a plain file, a link to a folder, a
    // folder whose marker has extra text behind the expected line, and a folder with no marker.
    // The fourth is refused although it is empty, so the fifth name is the first one free.
    write_file(out / "book-assets", "a file");
    fs::create_directory_symlink(out, out / "book-assets-2");
    fs::create_directories(out / "book-assets-3");
    write_file(out / "book-assets-3" / ".brindlemar-assets", "Brindlemar LaTeX diagram assets\nextra");
    fs::create_directories(out / "book-assets-4");
    EXPECT_EQ(prepare_latex_diagram_folder(destination).value(), "book-assets-5");
    // With the exact marker text the fourth folder becomes usable, and it is preferred to the free
    // fifth name because candidates are tried in rising order.
    write_file(out / "book-assets-4" / ".brindlemar-assets", "Brindlemar LaTeX diagram assets\n");
    EXPECT_EQ(prepare_latex_diagram_folder(destination).value(), "book-assets-4");
}

TEST_F(ExportRunTest, FailedPlacementPutsEverythingBack)
{
    const auto destination = out / "r.tex";
    const auto folder = out / "r-assets";
    // Sets up an old output with old diagrams and a temporary folder holding the new ones. It
    // leaves .new-output alone, so each step below decides for itself whether that file exists.
    auto reset = [&] {
        write_file(destination, "old output");
        fs::create_directories(folder);
        write_file(folder / "old.svg", "old");
        fs::create_directories(out / ".tmp-folder");
        write_file(out / ".tmp-folder" / "new.svg", "new");
    };
    reset();
    // The new output is missing, so the last rename fails after the
    // diagrams were already placed.
    auto result = place_export_with_diagrams(out / ".missing-output", destination, out / ".tmp-folder", folder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "The completed export could not be placed at its destination: No such file or directory (os error 2)");
    EXPECT_EQ(read_file(destination), "old output");
    EXPECT_EQ(listing(folder), std::vector<std::string> { "old.svg" });
    // The new diagrams had been moved in; they are taken away again.
    EXPECT_EQ(listing(out), (std::vector<std::string> { "r-assets", "r.tex" }));

    // Now the output is ready and the diagrams are missing. They are placed first, so the failure
    // comes before the output is moved, and .new-output is still there under its temporary name
    // afterwards.
    write_file(out / ".new-output", "new output");
    result = place_export_with_diagrams(out / ".new-output", destination, out / ".missing-folder", folder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "The rendered diagrams could not be placed beside the export: No such file or directory (os error 2)");
    EXPECT_EQ(read_file(destination), "old output");
    EXPECT_EQ(listing(folder), std::vector<std::string> { "old.svg" });
    EXPECT_EQ(listing(out), (std::vector<std::string> { ".new-output", "r-assets", "r.tex" }));

    // The first failed attempt used up .tmp-folder, so it has to be made again. The output from
    // the step above is still waiting and is used in the call below.
    reset();

    ASSERT_TRUE(place_export_with_diagrams(out / ".new-output", destination, out / ".tmp-folder", folder));
    EXPECT_EQ(read_file(destination), "new output");
    // The old diagrams are not merged with the new ones; the folder is exchanged whole, and no
    // backup of it is left in the listing that follows.
    EXPECT_EQ(listing(folder), std::vector<std::string> { "new.svg" });
    EXPECT_EQ(listing(out), (std::vector<std::string> { "r-assets", "r.tex" }));

    // Placement without diagrams keeps the same rule: a missing source leaves the destination as
    // it was.
    auto single = place_export_output(out / ".missing-output", destination);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().message(), "The completed export could not be placed at its destination: No such file or directory (os error 2)");
    EXPECT_EQ(read_file(destination), "new output");
    EXPECT_EQ(listing(out), (std::vector<std::string> { "r-assets", "r.tex" }));
}

class ExportCommandsTest : public ExportRunTest {
protected:
    // Finds a command by name and runs its body with the given JSON. The list is built again for
    // each call, so anything that lasts from one call to the next, such as the running flag, lives
    // in `state`. Moving `args` inside the loop is fine because the function returns straight
    // after the first match.
    support::CommandReply call(const std::string& name, Json args = Json::object())
    {
        for (auto& spec : export_commands(state)) {
            if (spec.name == name)
                return spec.body(support::CommandArgs(name, std::move(args)));
        }
        return support::Error("no such command");
    }

    static std::string text(const support::CommandReply& reply) { return reply ? reply->dump() : reply.error().message(); }

    Json export_args(const fs::path& destination)
    {
        return { { "arguments", { "doc.md", "--from", "gfm", "--to", "docx", "--output", destination.native() } },
            { "markdown", "# A" }, { "sourceName", "a.md" }, { "generatedAssets", Json::array() } };
    }

    // Tests set these flags directly to imitate an installation or an export in progress, and read
    // them to see whether a command has put them back.
    ExportEngineState state;
};

TEST_F(ExportCommandsTest, DetectionReportsWhichEngineIsUsed)
{
    // Replies are compared as text, so the order of the keys counts as well as their values. This
    // is the ending shared by the first three replies.
    const std::string tail = R"("canInstall":true,"installUrl":"https://pandoc.org/installing.html","installing":false})";
    EXPECT_EQ(text(call("detect_pandoc")),
        R"({"available":false,"reason":"The export engine is not installed. Install it once inside Brindlemar to create Word, EPUB, LaTeX, and OpenDocument files. Documents stay on this device.","source":"none","managed":false,)"
            + tail);

    // A Pandoc 2 is not used, but named.
    fake_pandoc(bin / "pandoc", "pandoc 2.17");
    // The last character of `tail` is the closing brace. It is cut off so that outdatedVersion can
    // be added as one more key before the object closes again.
    EXPECT_EQ(text(call("detect_pandoc")),
        R"({"available":false,"reason":"The export engine is not installed. Install it once inside Brindlemar to create Word, EPUB, LaTeX, and OpenDocument files. Documents stay on this device.","source":"none","managed":false,)"
            + tail.substr(0, tail.size() - 1) + R"(,"outdatedVersion":"2.17"})");

    fake_pandoc(bin / "pandoc", "pandoc 3.1.1");
    EXPECT_EQ(text(call("detect_pandoc")),
        R"({"available":true,"version":"pandoc 3.1.1","reason":"Using a compatible Pandoc already installed on this device. Brindlemar's managed export engine remains available as the recommended option.","source":"system","managed":false,)"
            + tail);

    // The managed engine wins although the system one is still on PATH, and the reason disappears
    // from the reply. `installing` follows the flag set below, even while a working engine is
    // reported.
    fake_pandoc(data_home / "brindlemar/export-engine/runtime/pandoc-3.2/bin/pandoc", "pandoc 3.2");
    state.engine_install_running = true;
    EXPECT_EQ(text(call("detect_pandoc")),
        R"({"available":true,"version":"pandoc 3.2","source":"managed","managed":true,"canInstall":true,"installUrl":"https://pandoc.org/installing.html","installing":true})");
}

TEST_F(ExportCommandsTest, RemovalRefusesWhileBusyAndOtherwiseDeletesTheFolder)
{
    const auto folder = data_home / "brindlemar" / "export-engine";
    // Removing an engine that isn't there succeeds, so the command can be repeated without harm.
    EXPECT_EQ(text(call("remove_export_engine")), "null");

    fake_pandoc(folder / "runtime" / "pandoc", "pandoc 3.2");
    fs::create_directories(folder / "downloads");
    // Both flags are set at once to fix the order of the refusals: setup is reported first, and
    // the running export only after that flag is cleared.
    state.engine_install_running = true;
    state.export_running->store(true);
    EXPECT_EQ(text(call("remove_export_engine")), "Pause export-engine setup before removing it.");
    state.engine_install_running = false;
    EXPECT_EQ(text(call("remove_export_engine")), "Cancel the active export before removing its engine.");
    EXPECT_TRUE(fs::exists(folder / "runtime" / "pandoc"));

    state.export_running->store(false);
    EXPECT_EQ(text(call("remove_export_engine")), "null");
    EXPECT_FALSE(fs::exists(folder));
    // Only the engine's own folder is deleted; its parent in the data folder has to survive.
    EXPECT_TRUE(fs::exists(data_home / "brindlemar"));
}

TEST_F(ExportCommandsTest, OneExportAtATimeAndTheFlagsAreClearedAfterwards)
{
    EXPECT_EQ(text(call("execute_pandoc", export_args(out / "a.docx"))),
        "The export engine is not installed. Choose Install export engine and try again.");
    // The refusal for a missing engine must also give the export back, or the next request would
    // be turned away as a second one.
    EXPECT_FALSE(state.export_running->load());

    const auto started = base / "started";
    // The touched file tells the test that the engine has started, and the sleep keeps the export
    // open while a second request arrives.
    engine("touch '" + started.native() + "'; sleep 30\n");
    auto first = std::async(std::launch::async, [&] { return text(call("execute_pandoc", export_args(out / "a.docx"))); });
    ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
    EXPECT_EQ(text(call("execute_pandoc", export_args(out / "b.docx"))), "Another export is already running.");
    // The refused request must not clear the flag, which still belongs to the first export.
    EXPECT_TRUE(state.export_running->load());
    state.export_cancel_requested->store(true);
    EXPECT_EQ(first.get(), "Export cancelled. The previous output was left unchanged.");
    EXPECT_FALSE(state.export_running->load());
    // A cancel request left standing could stop the next export, so it is cleared together with
    // the running flag.
    EXPECT_FALSE(state.export_cancel_requested->load());

    engine(writing_engine);
    EXPECT_EQ(text(call("execute_pandoc", export_args(out / "a.docx"))), complete(out / "a.docx"));
    EXPECT_FALSE(state.export_running->load());
}

// A run that fails by throwing must give the export back, or every later
// export would be refused as already running.
TEST_F(ExportCommandsTest, ARunThatThrowsStillEndsTheExport)
{
    // Imitates a cancel request left from earlier. It has to be cleared before the body runs,
    // which the second check inside the body confirms.
    state.export_cancel_requested->store(true);
    EXPECT_THROW(run_exclusive_export(state,
                     [&]() -> support::CommandReply {
                         EXPECT_TRUE(state.export_running->load());
                         EXPECT_FALSE(state.export_cancel_requested->load());
                         // Set again during the run, so the check after the throw shows that the
                         // flag is cleared on the way out and not only at the start.
                         state.export_cancel_requested->store(true);
                         throw std::runtime_error("staging folder vanished");
                     }),
        std::runtime_error);
    EXPECT_FALSE(state.export_running->load());
    EXPECT_FALSE(state.export_cancel_requested->load());

    engine(writing_engine);
    EXPECT_EQ(text(call("execute_pandoc", export_args(out / "a.docx"))), complete(out / "a.docx"));
}

TEST_F(ExportCommandsTest, MalformedRequestsAreRefusedBeforeAnythingStarts)
{
    engine(writing_engine);
    auto args = export_args(out / "a.docx");
    // The entry first lacks its content and is then a plain string instead of an object. Both
    // messages name the argument and the command, so the caller can tell which part was wrong.
    args["generatedAssets"] = Json::array({ { { "name", "diagram-a.svg" } } });
    EXPECT_EQ(text(call("execute_pandoc", args)), "invalid args `generatedAssets` for command `execute_pandoc`: missing field `content`");
    args["generatedAssets"] = Json::array({ "diagram-a.svg" });
    EXPECT_EQ(text(call("execute_pandoc", args)),
        "invalid args `generatedAssets` for command `execute_pandoc`: invalid type: string \"diagram-a.svg\", expected struct PandocGeneratedAsset");
    // generatedAssets is still malformed at this point, so the message shows that a missing
    // markdown key is reported ahead of it.
    args.erase("markdown");
    EXPECT_EQ(text(call("execute_pandoc", args)), "command execute_pandoc missing required key markdown");
    EXPECT_FALSE(state.export_running->load());
    EXPECT_FALSE(fs::exists(out / "a.docx"));
}

} // namespace
} // namespace brin::exports
