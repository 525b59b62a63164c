/*
 * Exercises the file operations, the scope that admits or refuses paths, and the commit of written
 * bytes, on real folders below the temporary directory. Most operations go through run, which
 * fetches the permissions, builds a ServiceCall and hands it to run_fs_operation with the
 * fixture's scope; other tests ask the scope or commit_file directly. Grants made during a test
 * widen that one scope. A second FsScope reading the same grants file plays the part of the next
 * run of the program.
 */
#include "shell/file_commit.h"
#include "shell/fs_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace brin::shell {
namespace {

namespace fs = std::filesystem;
using support::Json;

// Gives each test a new home folder holding one note and a scope rooted there. The folder name
// depends only on the process id, so tests in one process reuse it and TearDown has to empty it
// between them. Folders a test creates beside home are not covered by TearDown; those tests remove
// them themselves.
class FsService : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("brin-fs-home-" + std::to_string(::getpid()));
        fs::create_directories(home / "notes");
        // The temporary stream closes at the end of the statement, so the four bytes are on disk
        // before a test reads them.
        std::ofstream(home / "notes" / "a.md") << "# A\n";
        scope.emplace(home);
    }
    void TearDown() override { fs::remove_all(home); }

    // Sends one operation the way a page's call arrives: JSON arguments, headers and an optional
    // raw body. The permissions are looked up for the window label "main", and the result is
    // dereferenced untested, so the operation has to be one the table grants to it.
    ServiceReply run(std::string operation, Json arguments, std::map<std::string, std::string> headers = {},
        std::optional<Bytes> body = std::nullopt)
    {
        // This lookup has to come before the next line, which moves the operation name into the
        // call.
        auto scopes = PermissionTable::application().check("plugin:fs|" + operation, "main");
        ServiceCall call { std::move(operation), std::move(arguments), std::move(headers), std::move(body), *scopes, "main" };
        return run_fs_operation(call, *scope);
    }
    // Joins without normalising, so a leaf such as "../etc/passwd" reaches the scope with its dots
    // intact.
    std::string at(const std::string& leaf) { return (home / leaf).string(); }
    // Keeps the grants in the data folder and grants, below `outside`, the
    // file garden/a.md and the folder picked/ as picked in a dialog, and the
    // file launched/l.md for this run.
    fs::path grant_garden_file_and_picked_folder(const std::string& outside)
    {
        // SetUp does not create the data folder, so keeping the first grant has to create it. The
        // paths granted below need not exist either: the tests using this helper never create
        // them.
        auto grants = home / "data" / "granted-paths.json";
        scope->keep_grants_in(grants);
        EXPECT_TRUE(scope->allow_file(outside + "/garden/a.md", GrantLife::Remembered));
        EXPECT_TRUE(scope->allow_folder(outside + "/picked"));
        EXPECT_TRUE(scope->allow_file(outside + "/launched/l.md", GrantLife::ThisRun));
        return grants;
    }
    // A file that cannot be opened reads as an empty string, so comparing with an expected text
    // also proves that the file exists.
    std::string contents(const std::string& leaf)
    {
        std::ifstream in(home / leaf);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sorted because a directory is iterated in no particular order. Hidden entries are listed
    // too, so a leftover temporary file would show up in the comparison.
    std::vector<std::string> names(const std::string& folder)
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(home / folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Writes through the service, with the target in the path header and the text as the body. A
    // path already present in the given headers is overwritten.
    ServiceReply write(const std::string& leaf, std::string text, std::map<std::string, std::string> headers = {})
    {
        headers["path"] = at(leaf);
        return run("write_file", Json::object(), std::move(headers), Bytes(text.begin(), text.end()));
    }

    fs::path home;
    std::optional<FsScope> scope;
};

TEST_F(FsService, ReadsListsAndDescribesFilesInScope)
{
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", at("notes/a.md") } }).value()), "# A\n");
    // The same file comes back as a JSON string from read_text_file and as raw bytes from
    // read_file, so each needs its own alternative of the reply.
    auto bytes = std::get<Bytes>(run("read_file", { { "path", at("notes/a.md") } }).value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# A\n");
    EXPECT_EQ(std::get<Json>(run("exists", { { "path", at("notes/none.md") } }).value()), false);
    auto listing = std::get<Json>(run("read_dir", { { "path", at("notes") } }).value());
    EXPECT_EQ(listing, (Json::parse(R"([{"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false}])")));
    auto info = std::get<Json>(run("stat", { { "path", at("notes/a.md") } }).value());
    EXPECT_EQ(info["size"], 4);
    EXPECT_EQ(info["isFile"], true);
    // The expected value is canonical as well, because the temporary directory may itself be
    // reached through a link.
    EXPECT_EQ(info["realPath"], fs::canonical(home / "notes" / "a.md").string());
}

// The reply keeps two spellings apart: path repeats what the caller asked for, while realPath has
// the links resolved, so a note opened through linked/ can be matched with the same note in
// notes/.
TEST_F(FsService, DescribesAFileReachedThroughALinkedFolderByItsRealPath)
{
    fs::create_directory_symlink(home / "notes", home / "linked");
    auto info = std::get<Json>(run("stat", { { "path", at("linked/a.md") } }).value());
    EXPECT_EQ(info["path"], at("linked/a.md"));
    EXPECT_EQ(info["realPath"], fs::canonical(home / "notes" / "a.md").string());
}

TEST_F(FsService, WritesBytesToThePathNamedInTheHeader)
{
    std::string text = "caf\xC3\xA9 \xE2\x9C\x93\n";
    // The header value is percent-encoded: %C3%A9 decodes to the two UTF-8 bytes of the last
    // letter in the file name, which the stream below spells out directly. The body is stored byte
    // for byte.
    auto reply = run("write_text_file", Json::object(), { { "path", at("notes/caf%C3%A9.md") } }, Bytes(text.begin(), text.end()));
    ASSERT_TRUE(reply) << reply.error().message();
    std::ifstream in(home / "notes" / "caf\xC3\xA9.md");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);

    // The body is present though empty, so it is the absent path header that causes the error.
    EXPECT_EQ(run("write_file", Json::object(), {}, Bytes {}).error().message(),
        "a file write needs the path header and the contents as the body");
    // Neither deep nor deep/er exists yet, so the call depends on the recursive flag.
    ASSERT_TRUE(run("mkdir", { { "path", at("deep/er") }, { "recursive", true } }));
    EXPECT_TRUE(fs::is_directory(home / "deep" / "er"));
}

TEST_F(FsService, RefusesPathsOutsideTheScope)
{
    // The dots climb out of home to a sibling folder. The error repeats the path as it was asked
    // for, not a resolved form.
    auto escape = at("../etc/passwd");
    EXPECT_EQ(run("read_text_file", { { "path", escape } }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("write_file", Json::object(), { { "path", "/etc/brin-test" } }, Bytes { 'x' }).error().message(),
        "forbidden path: /etc/brin-test");
    // A missing argument is reported by its key, before there is a path to judge.
    EXPECT_EQ(run("read_file", Json::object()).error().message(), "command plugin:fs|read_file missing required key path");
}

// The kernel resolves ".." from a link's target, not from the link, so a
// link deep inside the home folder leads a lexically inside path out of it.
TEST_F(FsService, RefusesDotDotAfterALinkWhereTheSystemWouldLeaveTheHomeFolder)
{
    fs::path far = home.string() + "-far";
    // Three levels below far, to match the three ".." steps used later: from this folder they end
    // exactly in far, next to secret.txt.
    fs::create_directories(far / "1" / "2" / "3");
    std::ofstream(far / "secret.txt") << "top secret";
    fs::create_directories(home / "a" / "b");
    fs::create_directory_symlink(far / "1" / "2" / "3", home / "a" / "b" / "link");
    fs::create_directories(home / "a" / "real");
    std::ofstream(home / "a" / "real" / "f.md") << "# F\n";
    fs::create_directory_symlink(home / "a" / "real", home / "a" / "alias");

    // As written, link/.. goes back to a/b and two more steps reach home, giving home/secret.txt.
    // The kernel starts from the link's target far/1/2/3 and arrives at far/secret.txt. Since the
    // two disagree, the path has to be refused.
    auto escape = at("a/b/link/../../../secret.txt");
    EXPECT_EQ(run("read_text_file", { { "path", escape } }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("stat", { { "path", escape } }).error().message(), "forbidden path: " + escape);
    EXPECT_EQ(run("write_file", Json::object(), { { "path", escape } }, Bytes { 'x' }).error().message(), "forbidden path: " + escape);
    // The folder to be made does not exist yet, so the disagreement has to be found from the part
    // of the path that does. The check on far/made below shows that nothing was created before the
    // refusal.
    EXPECT_EQ(run("mkdir", { { "path", at("a/b/link/../../../made") } }).error().message(), "forbidden path: " + at("a/b/link/../../../made"));
    EXPECT_FALSE(fs::exists(far / "made"));
    std::ifstream in(far / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "top secret");

    // Links stay usable where the system and the written path agree.
    std::ofstream(far / "1" / "2" / "3" / "kept.md") << "# Kept\n";
    // The note really lies in far, yet it is admitted: a link in the home folder may lead
    // elsewhere, as long as no ".." after it makes the two readings differ.
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", at("a/b/link/kept.md") } }).value()), "# Kept\n");
    // The link and its target are both directly in a/, so alias/.. is a/ whether read as text or
    // followed by the kernel.
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", at("a/alias/../real/f.md") } }).value()), "# F\n");
    fs::remove_all(far);
}

TEST_F(FsService, RefusesReadsLargerThanTheLimit)
{
    // Extends the note to one byte past the limit, the smallest size that has to be refused,
    // without writing that much data.
    fs::resize_file(home / "notes" / "a.md", kMaxReadBytes + 1);
    EXPECT_EQ(run("read_file", { { "path", at("notes/a.md") } }).error().message(),
        "failed to read " + at("notes/a.md") + ": the file is larger than 20 MiB");
}

Bytes bytes_of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type, so
// results compare directly with values such as 0600.
mode_t mode_of(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A file system without one or both of the create-new routes answers
// EINVAL or EPERM; each later route must refuse an existing file as well.
TEST_F(FsService, CreateNewRefusesAnExistingFileOnEachRoute)
{
    // One way of creating a file that must not exist yet, forced by making the earlier ways fail.
    // The field expected_links counts the link attempts of a single commit, which tells the routes
    // apart from outside.
    struct Route {
        const char* name;
        int rename_error;  // 0: the real call
        int link_error;
        int expected_links;
    };
    for (auto route : { Route { "rename without replace", 0, 0, 0 }, Route { "hard link", EINVAL, 0, 1 },
             Route { "exclusive create", EINVAL, EPERM, 1 } }) {
        SCOPED_TRACE(route.name);
        // A table of system calls copied by value: the test replaces two entries and the rest stay
        // real.
        auto calls = CommitCalls::system();
        int links = 0;
        // Taken before the entries are replaced; otherwise the fakes would end up calling
        // themselves.
        auto real_rename = calls.rename_noreplace;
        auto real_link = calls.link;
        calls.rename_noreplace = [&](const char* from, const char* to) {
            // An error of 0 passes on to the real call, which sets errno itself when it fails.
            // Otherwise the caller sees -1 with the chosen error, as from a file system lacking
            // that route.
            errno = route.rename_error;
            return route.rename_error ? -1 : real_rename(from, to);
        };
        calls.link = [&](const char* from, const char* to) {
            ++links;
            errno = route.link_error;
            return route.link_error ? -1 : real_link(from, to);
        };
        // Starts each route with an empty folder, as the file left by the previous route would
        // make the first commit fail.
        fs::remove_all(home / "new");
        fs::create_directory(home / "new");
        auto created = commit_file(at("new/a.spx"), bytes_of("first"), CommitMode::CreateNew, CommitAccess::AsBefore, calls);
        ASSERT_TRUE(created) << created.error().message();
        auto again = commit_file(at("new/a.spx"), bytes_of("second"), CommitMode::CreateNew, CommitAccess::AsBefore, calls);
        ASSERT_FALSE(again);
        // Error 17 is EEXIST. Whichever route met the existing file, the caller gets the same
        // message.
        EXPECT_EQ(again.error().message(), "failed to create " + at("new/a.spx") + ": File exists (os error 17)");
        EXPECT_EQ(contents("new/a.spx"), "first");
        EXPECT_EQ(names("new"), std::vector<std::string> { "a.spx" });
        // Two commits were made, so the hard link route counts 2. The rename route counts 0, which
        // shows that "File exists" from the rename ends the attempt and is not taken as a reason
        // to try a link.
        EXPECT_EQ(links, 2 * route.expected_links);
    }
}

// The disk fills up halfway through the bytes: the target keeps its old
// text, or stays absent, and no temporary file is left behind.
TEST_F(FsService, AWriteFailingMidwayLeavesTheTargetAsItWas)
{
    auto calls = CommitCalls::system();
    // Accepts three bytes per call and fails once three or fewer remain. For the eight bytes of
    // "new text" two calls store six, and the third, with two left, reports a full disk. The
    // commit therefore has to carry on after short writes and still clean up after the error.
    calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        if (size > 3)
            return ::write(fd, data, 3);
        errno = ENOSPC;
        return -1;
    };
    for (auto mode : { CommitMode::Replace, CommitMode::CreateNew }) {
        auto absent = commit_file(at("notes/none.md"), bytes_of("new text"), mode, CommitAccess::AsBefore, calls);
        // Error 28 is ENOSPC, so the cause of the failed write reaches the caller and is not
        // hidden by the cleanup after it.
        EXPECT_EQ(absent.error().message(), "failed to write " + at("notes/none.md") + ": No space left on device (os error 28)");
        EXPECT_FALSE(fs::exists(home / "notes" / "none.md"));
    }
    auto existing = commit_file(at("notes/a.md"), bytes_of("replacement"), CommitMode::Replace, CommitAccess::AsBefore, calls);
    EXPECT_FALSE(existing);
    EXPECT_EQ(contents("notes/a.md"), "# A\n");
    // Replacing an existing note failed after some bytes had been stored elsewhere; the folder
    // listing shows that this partial copy is gone too.
    EXPECT_EQ(names("notes"), std::vector<std::string> { "a.md" });

    // Where only an exclusive create of the target is left, its half-written
    // file is removed too.
    calls.rename_noreplace = [](const char*, const char*) { return errno = EOPNOTSUPP, -1; };
    calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
    // Ten bytes at four per call take three writes, 4 + 4 + 2, which complete the temporary file.
    // With rename and link refused, the fourth write is the first one into the target itself, and
    // that is where the disk fills up.
    int writes = 0;
    calls.write = [&writes](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++writes < 4)
            return ::write(fd, data, std::min<std::size_t>(size, 4));
        errno = ENOSPC;
        return -1;
    };
    EXPECT_FALSE(commit_file(at("notes/torn.spx"), bytes_of("0123456789"), CommitMode::CreateNew, CommitAccess::AsBefore, calls));
    EXPECT_EQ(names("notes"), std::vector<std::string> { "a.md" });
}

TEST_F(FsService, WritesReplaceWholeFilesAndKeepOrSetTheirMode)
{
    // The umask belongs to the whole process, so the former value is kept and put back below. With
    // 027 a new file gets 0666 less those bits, which is 0640.
    auto former = ::umask(027);
    ASSERT_TRUE(write("notes/new.md", "new"));
    EXPECT_EQ(mode_of(home / "notes" / "new.md"), 0640);
    ::umask(022);
    // Under umask 022 a newly created file would get 0644, so finding 0600 after the writes shows
    // that the mode was carried over from the replaced file.
    fs::permissions(home / "notes" / "a.md", static_cast<fs::perms>(0600));
    ASSERT_TRUE(write("notes/a.md", "longer text than before"));
    // Shorter than the text before it, so any remainder of the old contents would show.
    ASSERT_TRUE(write("notes/a.md", "short"));
    EXPECT_EQ(contents("notes/a.md"), "short");
    EXPECT_EQ(mode_of(home / "notes" / "a.md"), 0600);
    ::umask(former);

    // The createNew option in the header selects the mode that refuses an existing file; without
    // it, the writes above replaced the same note.
    EXPECT_EQ(write("notes/a.md", "x", { { "options", R"({"createNew":true})" } }).error().message(),
        "failed to create " + at("notes/a.md") + ": File exists (os error 17)");
    ASSERT_TRUE(write("notes/b.spx", "x", { { "options", R"({"createNew":true})" } }));
    // An options header that is not JSON stops the write instead of falling back to replacing; the
    // listing below has no c.md.
    EXPECT_EQ(write("notes/c.md", "x", { { "options", "createNew" } }).error().message(),
        "the options header of a file write must be a JSON object with a boolean createNew");
    EXPECT_EQ(names("notes"), (std::vector<std::string> { "a.md", "b.spx", "new.md" }));
}

// A file picked in an open or save dialog brings the folder holding it,
// that tree exactly, as a document opened from outside does; a folder picked
// brings itself with everything below; a file dropped on the window comes
// alone.
TEST_F(FsService, PathsPickedInADialogJoinTheScope)
{
    // Created first because canonical fails on a missing path. With canonical spelling, a refusal
    // below is due to the case itself and not to a link in the temporary directory's own path.
    fs::create_directories(home.string() + "-usb");
    fs::path outside = fs::canonical(home.string() + "-usb");
    for (auto folder : { "picked/deep/er", "other", "opened/deep", "saved", "dropped", "exported" })
        fs::create_directories(outside / folder);
    // Each file contains its own relative name, so a later read shows which file was really
    // opened.
    for (auto file : { "opened/note.md", "opened/sibling.md", "saved/beside.md", "dropped/pic.png", "dropped/other.png", "exported/page.md", "secret.md" })
        std::ofstream(outside / file) << file;
    // Two ways out of the opened folder: a link to the folder above it and a link to a single file
    // there.
    fs::create_directory_symlink(outside, outside / "opened" / "up");
    fs::create_symlink(outside / "secret.md", outside / "opened" / "secret.md");
    // The chosen paths come as one string, as an array or as null. The last argument decides how
    // much comes along: the folder tree, the document with its folder, or the file alone.
    allow_chosen_paths(*scope, Json((outside / "picked").string()), ChosenPaths::Folders);
    allow_chosen_paths(*scope, Json::array({ (outside / "opened" / "note.md").string() }), ChosenPaths::Documents);
    // A save dialog answers a file that does not exist yet.
    allow_chosen_paths(*scope, Json((outside / "saved" / "new.md").string()), ChosenPaths::Documents);
    // An export picked in a save dialog is not a document: it comes alone.
    allow_chosen_paths(*scope, Json((outside / "exported" / "page.pdf").string()), ChosenPaths::Documents);
    allow_chosen_paths(*scope, Json::array({ (outside / "dropped" / "pic.png").string() }), ChosenPaths::Files);
    // Null, an answer with nothing chosen, has to be accepted without adding a grant.
    allow_chosen_paths(*scope, Json(nullptr), ChosenPaths::Documents);

    struct Case {
        std::string path;
        bool admitted;
    };
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
    auto o = outside.string();
    // Names that merely start like a granted folder, such as pickedx and openedx, are refused, so
    // a match has to end at a path separator. The path opened/up/secret.md is spelled inside the
    // tree but resolves to the secret.md above it, hence the refusal.
    for (const auto& [path, admitted] : std::vector<Case> {
             { at("notes/a.md"), true },
             { o + "/picked", true },
             { o + "/picked/deep/er/x.spx", true },
             { o + "/picked/../other/x", false },
             { o + "/pickedx", false },
             { o + "/opened/note.md", true },
             { o + "/opened/sibling.md", true },
             { o + "/opened/deep/new.md", true },
             { o + "/opened/../secret.md", false },
             { o + "/opened/up/secret.md", false },
             { o + "/opened/secret.md", false },
             { o + "/openedx/a.md", false },
             { o + "/saved/new.md", true },
             { o + "/saved/beside.md", true },
             { o + "/saved/../secret.md", false },
             { o + "/dropped/pic.png", true },
             { o + "/dropped/other.png", false },
             { o + "/exported/page.pdf", true },
             { o + "/exported/page.md", false },
             { o, false },
             { "/etc/hostname", false },
         }) {
        EXPECT_EQ(scope->admits(*scopes, path), admitted) << path;
    }
    // The grants count for writing as well as for reading: the file is created in a subfolder of
    // the picked folder.
    ASSERT_TRUE(run("write_file", Json::object(), { { "path", o + "/picked/deep/n.md" } }, bytes_of("ok")));
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", o + "/opened/sibling.md" } }).value()), "opened/sibling.md");
    EXPECT_EQ(run("read_text_file", { { "path", o + "/dropped/other.png" } }).error().message(),
        "forbidden path: " + o + "/dropped/other.png");
    fs::remove_all(outside);
}

// A document opened from outside brings the folder the sidebar lists beside
// it, that folder tree exactly: neither ".." nor a symbolic link leads out.
TEST_F(FsService, ADocumentOpenedFromOutsideOpensItsFolderTreeAndNothingWider)
{
    fs::create_directories(home.string() + "-launch/notes/deep");
    fs::path outside = fs::canonical(home.string() + "-launch");
    fs::path notes = outside / "notes";
    for (auto file : { notes / "launched.md", notes / "sibling.md", notes / "deep" / "d.md", outside / "secret.md" })
        std::ofstream(file) << "x";
    fs::create_directory_symlink(outside, notes / "up");
    fs::create_symlink(outside / "secret.md", notes / "secret.md");
    // This link stays inside the tree, so its target is covered and the path is admitted, unlike
    // the two above.
    fs::create_symlink(notes / "sibling.md", notes / "alias.md");
    auto grants = home / "data" / "granted-paths.json";
    scope->keep_grants_in(grants);
    ASSERT_TRUE(scope->allow_document((notes / "launched.md").string(), GrantLife::ThisRun));

    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
    auto n = notes.string();
    // What counts is where a path ends up. From deep, one ".." returns to notes and is admitted,
    // while two reach the folder above and are refused. The path up/notes/sibling.md leaves
    // through a link but resolves to notes/sibling.md again.
    for (const auto& [path, admitted] : std::vector<std::pair<std::string, bool>> {
             { n, true },
             { n + "/launched.md", true },
             { n + "/sibling.md", true },
             { n + "/deep/d.md", true },
             { n + "/deep/new.md", true },
             { n + "/alias.md", true },
             { n + "/deep/../sibling.md", true },
             { n + "/../secret.md", false },
             { n + "/deep/../../secret.md", false },
             { n + "/up/secret.md", false },
             { n + "/up/notes/sibling.md", true },  // out through the link and back in
             { n + "/secret.md", false },
             { n + "x/a.md", false },
             { outside.string(), false },
             { "/etc/hostname", false },
         }) {
        EXPECT_EQ(scope->admits(*scopes, path), admitted) << path;
    }
    EXPECT_EQ(std::get<Json>(run("read_text_file", { { "path", n + "/sibling.md" } }).value()), "x");
    EXPECT_EQ(run("read_text_file", { { "path", n + "/secret.md" } }).error().message(), "forbidden path: " + n + "/secret.md");
    // The same folder picked in the Open dialog is remembered the same way,
    // and not as a folder picked.
    allow_chosen_paths(*scope, Json((notes / "launched.md").string()), ChosenPaths::Documents);
    // The launch grant already admits this folder for the run, yet the dialog's grant still has to
    // reach the file. A single entry shows that the launch added none of its own.
    EXPECT_EQ(read_granted_paths(grants).document_folders, std::vector<std::string> { n });
    EXPECT_TRUE(read_granted_paths(grants).folders.empty());
    // The new scope knows only home and the grants file, so what it admits beyond home was read
    // from there. The links out of the folder are refused in that run too.
    FsScope next(home);
    next.keep_grants_in(grants);
    EXPECT_TRUE(next.admits(*scopes, n + "/sibling.md"));
    EXPECT_FALSE(next.admits(*scopes, n + "/secret.md"));
    EXPECT_FALSE(next.admits(*scopes, n + "/up/secret.md"));
    fs::remove_all(outside);
}

// A document in the root folder brings no folder: that would admit every file.
TEST_F(FsService, ADocumentInTheRootFolderIsAllowedAlone)
{
    // The document need not exist. Its folder would be "/", and a grant for that tree would cover
    // /etc/hostname as well.
    ASSERT_TRUE(scope->allow_document("/brin-launched.md", GrantLife::ThisRun));
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
    EXPECT_TRUE(scope->admits(*scopes, "/brin-launched.md"));
    EXPECT_FALSE(scope->admits(*scopes, "/etc/hostname"));
    // A relative path is turned down altogether, instead of being completed from the current
    // directory.
    EXPECT_FALSE(scope->allow_document("relative.md", GrantLife::ThisRun));
}

// What the user picked in a dialog is readable after a restart: those
// grants are kept in the program's own file, readable by its owner alone,
// and allowed again in the next run. A document launched or a file dropped
// is granted for its run only, so a note opened in /tmp once does not open
// /tmp for good.
TEST_F(FsService, GrantsPickedInADialogHoldInTheNextRunAndNoOthers)
{
    fs::path outside = home.string() + "-usb";
    for (auto folder : { "picked/deep", "other", "opened", "launched", "dropped", "exported" })
        fs::create_directories(outside / folder);
    for (auto file : { "opened/note.md", "launched/l.md", "dropped/d.png" })
        std::ofstream(outside / file) << file;
    auto grants = home / "data" / "granted-paths.json";
    // With this umask a plainly created file would be 0644, so the 0600 found below has to be set
    // on purpose.
    auto former = ::umask(022);
    scope->keep_grants_in(grants);
    allow_chosen_paths(*scope, Json((outside / "picked").string()), ChosenPaths::Folders);
    allow_chosen_paths(*scope, Json((outside / "opened" / "note.md").string()), ChosenPaths::Documents);
    allow_chosen_paths(*scope, Json((outside / "exported" / "page.pdf").string()), ChosenPaths::Documents);
    allow_chosen_paths(*scope, Json::array({ (outside / "dropped" / "d.png").string() }), ChosenPaths::Files);
    ASSERT_TRUE(scope->allow_document((outside / "launched" / "l.md").string(), GrantLife::ThisRun));
    ::umask(former);
    EXPECT_EQ(mode_of(grants), 0600u);

    // Loaded after the grants were made, with nothing else passed over from the first scope.
    FsScope next(home);
    next.keep_grants_in(grants);
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
    // Holds the verdict of both scopes for one path. Picked paths are true in both, the launched
    // document with its folder and the dropped file only in the first.
    struct Case {
        fs::path path;
        bool this_run;
        bool next_run;
    };
    for (const auto& [path, this_run, next_run] : std::vector<Case> {
             { outside / "picked" / "deep" / "x.md", true, true },
             { outside / "opened" / "note.md", true, true },
             { outside / "opened" / "sibling.md", true, true },
             { outside / "exported" / "page.pdf", true, true },
             { outside / "exported" / "other.md", false, false },
             { outside / "launched" / "l.md", true, false },
             { outside / "launched" / "sibling.md", true, false },
             { outside / "dropped" / "d.png", true, false },
             { outside / "other" / "x.md", false, false },
             { outside / "picked" / ".." / "other" / "x.md", false, false },
         }) {
        EXPECT_EQ(scope->admits(*scopes, path.string()), this_run) << path;
        EXPECT_EQ(next.admits(*scopes, path.string()), next_run) << path;
    }

    // Granted again, a path moves to the newest end; past the limit the
    // oldest is no longer kept, though it stays allowed in this run.
    ASSERT_TRUE(next.allow_folder((outside / "picked").string()));
    // Together with the picked folder this makes one entry more than the limit. The picked folder,
    // granted just before the loop, is then the oldest and drops out, which leaves other/0 at the
    // front.
    for (std::size_t n = 0; n < kGrantedPathsKept; ++n)
        ASSERT_TRUE(next.allow_folder((outside / "other" / std::to_string(n)).string()));
    auto kept = read_granted_paths(grants);
    ASSERT_EQ(kept.folders.size(), kGrantedPathsKept);
    EXPECT_EQ(kept.folders.front(), (outside / "other" / "0").string());
    // The two files are still listed although the folder list is full, so the limit applies to
    // each list by itself. The opened note is here in its own right, besides the grant for its
    // folder.
    EXPECT_EQ(kept.files, (std::vector<std::string> { (outside / "opened" / "note.md").string(), (outside / "exported" / "page.pdf").string() }));
    // The picked folder is gone from the file but not from the scope in memory.
    EXPECT_TRUE(next.admits(*scopes, (outside / "picked" / "x.md").string()));
    fs::remove_all(outside);
}

// Earlier versions also kept launched documents and their folders, in a file
// others could read: of such a file only the folders picked are taken, and
// the next grant rewrites it for its owner alone.
TEST_F(FsService, AnOlderGrantsFileKeepsOnlyItsPickedFolders)
{
    auto grants = home / "granted-paths.json";
    // Names one path of each kind. The note in /tmp would be reachable through its own entry as
    // well as through its folder's, so refusing it takes dropping both lists.
    std::ofstream(grants) << R"({"folders": ["/srv/picked"], "files": ["/tmp/launched.md"], "documentFolders": ["/tmp"]})";
    fs::permissions(grants, static_cast<fs::perms>(0644));
    FsScope next(home);
    next.keep_grants_in(grants);
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
    EXPECT_TRUE(next.admits(*scopes, "/srv/picked/x.md"));
    EXPECT_FALSE(next.admits(*scopes, "/tmp/launched.md"));
    EXPECT_FALSE(next.admits(*scopes, "/tmp/other.md"));

    // Remembering a new file rewrites the whole list. The lists read back below hold the old
    // picked folder and the new file, and the entries that were not taken over are gone for good.
    ASSERT_TRUE(next.allow_file("/srv/plan.md", GrantLife::Remembered));
    EXPECT_EQ(mode_of(grants), 0600u);
    auto kept = read_granted_paths(grants);
    EXPECT_EQ(kept.folders, std::vector<std::string> { "/srv/picked" });
    EXPECT_EQ(kept.files, std::vector<std::string> { "/srv/plan.md" });
    EXPECT_TRUE(kept.document_folders.empty());
}

// A note the program renamed or moved is read again at its new place: the
// grant that reached it follows it there, and only it.
TEST_F(FsService, AMovedFileTakesTheGrantThatReachedItAndNoOther)
{
    const std::string outside = home.string() + "-out";
    auto grants = grant_garden_file_and_picked_folder(outside);
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");

    // The grant for a single file moves with it: the new name is admitted, the old one no longer,
    // and the new folder gains nothing for its other files.
    scope->follow_move(outside + "/garden/a.md", outside + "/garden/beds/b.md");
    // Both ends lie in the picked folder, whose grant already covers them, so the file list gets
    // no entry for this move.
    scope->follow_move(outside + "/picked/in.md", outside + "/picked/deep/in.md");
    // This move leaves the picked folder. The folder's grant cannot follow, so the file gets a
    // grant of its own at the new place, and that one is remembered like the pick it came from.
    scope->follow_move(outside + "/picked/out.md", outside + "/left.md");
    // No grant reached the old path, so the move creates none.
    scope->follow_move(outside + "/other/x.md", outside + "/other/y.md");
    // The note was readable because it lies in home, not through a grant, so nothing follows it
    // outside.
    scope->follow_move(at("notes/a.md"), outside + "/from-home.md");
    // The life of the grant goes along with it: the new name is admitted now but is missing from
    // the grants file read below.
    scope->follow_move(outside + "/launched/l.md", outside + "/launched/m.md");
    for (const auto& [path, admitted] : std::vector<std::pair<std::string, bool>> {
             { outside + "/launched/m.md", true },
             { outside + "/launched/l.md", false },
             { outside + "/garden/beds/b.md", true },
             { outside + "/garden/a.md", false },
             { outside + "/garden/beds/other.md", false },
             { outside + "/picked/deep/in.md", true },
             { outside + "/left.md", true },
             { outside + "/other/y.md", false },
             { outside + "/from-home.md", false },
         }) {
        EXPECT_EQ(scope->admits(*scopes, path), admitted) << path;
    }
    // The next run finds the grants picked as the moves left them; a file
    // launched stays granted for this run only.
    EXPECT_EQ(read_granted_paths(grants).files, (std::vector<std::string> { outside + "/garden/beds/b.md", outside + "/left.md" }));
    // The moves in and out of the picked folder leave its own entry as it was.
    EXPECT_EQ(read_granted_paths(grants).folders, std::vector<std::string> { outside + "/picked" });
}

// A new note next to a file granted alone would otherwise be out of reach as soon as it is made.
// The grant is limited to the same folder: garden/new.md gets it because of garden/a.md, while
// garden/beds/new.md, one level down, does not.
TEST_F(FsService, ANewFileIsGrantedOnlyBesideAFileGrantedByItself)
{
    const std::string outside = home.string() + "-out";
    auto grants = grant_garden_file_and_picked_folder(outside);
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");

    for (const auto& [path, admitted] : std::vector<std::pair<std::string, bool>> {
             { outside + "/garden/new.md", true },
             { outside + "/garden/beds/new.md", false },
             { outside + "/new.md", false },
             { outside + "/other/new.md", false },
             { outside + "/picked/new.md", true },
             { outside + "/launched/new.md", true },
         }) {
        scope->follow_creation(path);
        EXPECT_EQ(scope->admits(*scopes, path), admitted) << path;
    }
    // A note made in a picked folder needs no grant of its own; one made
    // beside a launched document lasts for this run, as that document does.
    EXPECT_EQ(read_granted_paths(grants).files, (std::vector<std::string> { outside + "/garden/a.md", outside + "/garden/new.md" }));
}

TEST_F(FsService, AGrantsFileNotOfItsFormGrantsNothing)
{
    auto grants = home / "granted-paths.json";
    auto scopes = PermissionTable::application().check("plugin:fs|read_file", "main");
    // In turn: broken JSON, an array at the top, a string where a list belongs, and entries that
    // are relative or not strings. The last text is well formed but names its folder twice, and it
    // alone grants anything.
    for (const std::string text : {
             "{",
             R"(["/srv"])",
             R"({"folders": "/srv"})",
             R"({"folders": ["srv", 7, null], "files": ["relative.md"]})",
             R"({"folders": ["/srv", "/srv"]})",
         }) {
        std::ofstream(grants, std::ios::trunc) << text;
        FsScope next(home);
        next.keep_grants_in(grants);
        EXPECT_EQ(next.admits(*scopes, "/srv/x.md"), text == R"({"folders": ["/srv", "/srv"]})") << text;
        // The entry "srv" must not be completed from the current directory, which would admit a
        // folder nobody picked.
        EXPECT_FALSE(next.admits(*scopes, (fs::current_path() / "srv" / "x.md").string())) << text;
    }
    // A repeated entry is kept once.
    FsScope next(home);
    // Reads the last text of the loop, which is still in the file and has /srv twice.
    next.keep_grants_in(grants);
    // A grant to remember makes the scope write its lists out again, now with /srv once.
    ASSERT_TRUE(next.allow_file("/srv/plan.md", GrantLife::Remembered));
    EXPECT_EQ(read_granted_paths(grants).folders, std::vector<std::string> { "/srv" });
}

TEST_F(FsService, AHomeFolderThatIsRootMissingOrSomeoneElsesAdmitsNothing)
{
    std::ofstream(home / "file") << "x";
    const unsigned me = ::getuid();
    // Reduces both outcomes to one text, the name of the refusal or the accepted path, so the
    // table needs a single expected column.
    auto refusal = [](const HomeFolder& folder) { return folder.refusal ? std::string(home_refusal_name(*folder.refusal)) : folder.path.string(); };
    // Three ".." steps from a home in /tmp end at "/", because the parent of the root is the root
    // itself, so that spelling is refused like "/". The last case passes a user id one higher than
    // the folder's owner.
    struct Case {
        fs::path given;
        unsigned uid;
        std::string expected;
    } cases[] = {
        { home, me, home.string() },
        { "/", me, "root" },
        { home / ".." / ".." / "..", me, "root" },
        { "", me, "missing" },
        { "relative/home", me, "missing" },
        { home / "absent", me, "missing" },
        { home / "file", me, "missing" },
        { home, me + 1, "not-owned" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(check_home_folder(c.given, c.uid)), c.expected) << c.given;

    // With the root folder refused, "$HOME/**" admits nothing; a picked file still counts.
    scope.emplace(check_home_folder("/", me));
    EXPECT_EQ(scope->home_refusal(), HomeRefusal::Root);
    EXPECT_FALSE(run("read_text_file", { { "path", "/etc/passwd" } }));
    // The note exists and belongs to this user, but with the home folder refused the standing
    // permission has nothing to stand on.
    EXPECT_FALSE(run("read_text_file", { { "path", at("notes/a.md") } }));
    ASSERT_TRUE(scope->allow_file(at("notes/a.md"), GrantLife::ThisRun));
    // Index 0 is the JSON alternative, the form in which read_text_file answers.
    EXPECT_EQ(run("read_text_file", { { "path", at("notes/a.md") } })->index(), 0u);
    // The page can ask for the reason, and gets the same name that home_refusal_name gives above.
    EXPECT_EQ(std::get<Json>(*run("home_scope", Json::object())), (Json { { "refused", "root" } }));
}

} // namespace
} // namespace brin::shell
