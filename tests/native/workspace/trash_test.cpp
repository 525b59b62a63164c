/*
 * Moves documents to a trash made of ordinary temporary folders and checks what ends up in its
 * files and info folders. SetUp fills TrashSettings with a made-up home, mount table, user and
 * clock, and tests change that shared object before they call trash(), which returns the JSON
 * reply or the error as text. Failing system calls are played by replacing the function pointers
 * in settings.moves. After a failure the tests also check that the document is still in place.
 */
#include "workspace/path_text.h"
#include "fs_fixture.h"

#include "workspace/path_rules.h"
#include "workspace/trash.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

using namespace brin::workspace;

namespace {

class TrashTest : public brin::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // A fake mount table: the test folder is one volume, "vol" another.
        write("mounts", "rootfs " + at() + " ext4 rw 0 0\nvolume " + at("vol") + " ext4 rw 0 0\n");
        // The home trash goes below this folder, so the user's real one is never touched.
        settings.data_home = mkdir("home/.local/share");
        settings.mount_tables = { at("mounts") };
        settings.uid = getuid();
        // A fixed clock makes the deletion date in the info records predictable.
        settings.now = 1772721000;  // 2026-03-05T14:30:00Z
        // The record's date has no zone, so the zone is pinned to get 14:30 on every machine;
        // tzset makes the C library take it over.
        setenv("TZ", "UTC0", 1);
        tzset();
        // The notes folder lies outside "vol", so by the table it shares a volume with the home
        // trash.
        root = *validate_workspace_root(mkdir("notes"));
    }

    // Uses the settings as they are at the moment of the call, so changes made earlier in a test
    // take effect here.
    std::string trash(const std::string& in_root, const std::string& relative, bool apply = true)
    {
        auto result = trash_workspace_file(in_root, relative, apply, settings);
        return result ? write_file_operation_result(*result) : "error: " + result.error().message();
    }

    TrashSettings settings;
    std::string root;
};

TEST_F(TrashTest, DryRunTouchesNothing)
{
    auto doc = write("notes/notes.md", "x");
    EXPECT_EQ(trash(root, "notes.md", false), R"({"operation":"trash","sourcePath":")" + doc
            + R"(","destinationPath":"System Trash","applied":false,"collisionChecked":true,"linkRewritesApplied":false,"rewritePlan":[],"rewritePlanTruncated":false})");
    EXPECT_TRUE(exists(doc));
    // Not even the trash folder may be made by a dry run.
    EXPECT_FALSE(exists(at("home/.local/share/Trash")));
}

TEST_F(TrashTest, SameNameTwiceGetsACounter)
{
    auto doc = write("notes/my notes.md", "first");
    EXPECT_NE(trash(root, "my notes.md").find(R"("applied":true)"), std::string::npos);
    write("notes/my notes.md", "second");
    EXPECT_NE(trash(root, "my notes.md").find(R"("applied":true)"), std::string::npos);
    EXPECT_FALSE(exists(doc));

    auto home_trash = at("home/.local/share/Trash");
    EXPECT_EQ(read(home_trash + "/files/my notes.md"), "first");
    // The counter starts at 2 and follows the whole name, extension included. The info record
    // takes the same name, which is what ties the two together.
    EXPECT_EQ(read(home_trash + "/files/my notes.md.2"), "second");
    // Both records are equal because the source path and the fixed clock are the same for both
    // moves.
    auto record = "[Trash Info]\nPath=" + percent_encode_path(doc) + "\nDeletionDate=2026-03-05T14:30:00\n";
    EXPECT_EQ(read(home_trash + "/info/my notes.md.trashinfo"), record);
    EXPECT_EQ(read(home_trash + "/info/my notes.md.2.trashinfo"), record);
    EXPECT_NE(record.find("/my%20notes.md"), std::string::npos);
}

TEST_F(TrashTest, OtherVolumeUsesItsOwnTrashFolder)
{
    // Only the fake mount table makes this a volume of its own; on disk it is a plain folder.
    auto volume = *validate_workspace_root(mkdir("vol"));
    write("vol/a.md", "a");
    ASSERT_NE(trash(volume, "a.md").find(R"("applied":true)"), std::string::npos);
    auto own = volume + "/.Trash-" + std::to_string(getuid());
    EXPECT_EQ(read(own + "/files/a.md"), "a");
    // Other users of the volume must not be able to look into this folder, so it is open to its
    // owner alone.
    EXPECT_EQ(mode_of(own), 0700u);
    EXPECT_FALSE(exists(at("home/.local/share/Trash")));

    // A shared .Trash is used only when sticky, for a real folder of the user.
    auto shared = mkdir("vol/.Trash/" + std::to_string(getuid()));
    write("vol/b.md", "b");
    trash(volume, "b.md");
    EXPECT_TRUE(exists(own + "/files/b.md")) << "no sticky bit: not used";
    // The leading 1 in 01777 is the sticky bit. From here on the shared folder is preferred over
    // the user's own.
    chmod(at("vol/.Trash").c_str(), 01777);
    write("vol/c.md", "c");
    trash(volume, "c.md");
    EXPECT_EQ(read(shared + "/files/c.md"), "c");
}

TEST_F(TrashTest, UnsafeVolumeTrashIsRefused)
{
    auto volume = *validate_workspace_root(mkdir("vol"));
    mkdir("elsewhere");
    // The name the trash folder would take is a link to another folder. Following it would put the
    // document somewhere the link's maker chose.
    ASSERT_EQ(symlink(at("elsewhere").c_str(), (volume + "/.Trash-" + std::to_string(getuid())).c_str()), 0);
    auto doc = write("vol/a.md", "a");
    auto outcome = trash(volume, "a.md");
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // system's reason open.
    EXPECT_EQ(outcome.rfind("error: could not move the document to the system Trash: ", 0), 0u) << outcome;
    EXPECT_TRUE(exists(doc));
    EXPECT_TRUE(std::filesystem::is_empty(at("elsewhere")));
}

// NFS, SMB and many FUSE mounts answer EINVAL to the no-replace rename:
// the file is then hard-linked in, or where no hard link can be made,
// renamed once its name in the trash is known to be free. An entry
// already in the trash is never replaced.
TEST_F(TrashTest, FileSystemsWithoutNoReplaceRenameFallBack)
{
    auto files = at("home/.local/share/Trash/files");
    auto info = at("home/.local/share/Trash/info");
    // Fails the way a system call does, with -1 and the reason in errno, because the code under
    // test chooses its fallback by errno.
    settings.moves.rename_no_replace = [](const char*, int, const char*) {
        errno = EINVAL;
        return -1;
    };
    // link_at makes a real hard link; the other two report that links are impossible, once with
    // EPERM and once with EOPNOTSUPP, and so force the plain rename.
    struct Case {
        TrashMoveCalls::Call link;
        const char* name;
    } cases[] = {
        { &link_at, "linked.md" },
        { [](const char*, int, const char*) { errno = EPERM; return -1; }, "renamed.md" },
        { [](const char*, int, const char*) { errno = EOPNOTSUPP; return -1; }, "unsupported.md" },
    };
    for (const auto& c : cases) {
        settings.moves.link = c.link;
        const std::string name = c.name;
        // A stray entry without an info record holds the first name.
        write("home/.local/share/Trash/files/" + name, "stray");
        // The document has the stray entry's name, so it must move on to ".2" by either fallback.
        auto doc = write("notes/" + name, "trashed");
        EXPECT_NE(trash(root, name).find(R"("applied":true)"), std::string::npos) << name;
        EXPECT_FALSE(exists(doc)) << name;
        EXPECT_EQ(read(files + "/" + name), "stray") << name;
        EXPECT_EQ(read(files + "/" + name + ".2"), "trashed") << name;
        // The stray entry had no record, and none may be left behind for the name that was given
        // up.
        EXPECT_FALSE(exists(info + "/" + name + ".trashinfo")) << name;
        EXPECT_TRUE(exists(info + "/" + name + ".2.trashinfo")) << name;
    }

    // Any other failure is reported, and the document and the trash are
    // left as they were.
    settings.moves.link = [](const char*, int, const char*) {
        // EIO does not say that links are unsupported, so it must end the move and not lead to the
        // plain rename.
        errno = EIO;
        return -1;
    };
    auto doc = write("notes/kept.md", "kept");
    EXPECT_EQ(trash(root, "kept.md"),
        "error: could not move the document to the system Trash: cannot move the file into the trash: "
        "Input/output error (os error 5)");
    EXPECT_EQ(read(doc), "kept");
    EXPECT_FALSE(exists(files + "/kept.md"));
    EXPECT_FALSE(exists(info + "/kept.md.trashinfo"));
}

TEST_F(TrashTest, RefusesWhatTheWorkspaceGateRefuses)
{
    write("notes/plain.txt", "x");
    // The message lacks the "could not move" prefix, which shows that the workspace check refuses
    // the file before the trash is involved.
    EXPECT_EQ(trash(root, "plain.txt"), "error: workspace file must be an existing Markdown document");
    // Without a readable mount table the volume cannot be told, so the move fails. The message
    // names the usual tables, whatever path the settings hold.
    settings.mount_tables = { at("no-such-table") };
    write("notes/a.md", "x");
    EXPECT_EQ(trash(root, "a.md"),
        "error: could not move the document to the system Trash: Neither '/proc/mounts' nor '/etc/mtab' could be opened.");
}

TEST(TrashPathTest, EscapesEverythingButUnreservedAndSlashes)
{
    // Escaping works on bytes: é is two bytes in UTF-8 and becomes %C3%A9. The percent sign is
    // escaped too, or the path could not be decoded again.
    EXPECT_EQ(percent_encode_path("/w/a b/%é~_-.md"), "/w/a%20b/%25%C3%A9~_-.md");
}

} // namespace
