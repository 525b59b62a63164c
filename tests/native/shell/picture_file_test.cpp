#include "shell/asset_request.h"
#include "shell/picture_file.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brin::shell {
namespace {

namespace fs = std::filesystem;

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE KEY-----\n";

void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A home folder with a notes folder received from someone else: a real
// picture, a link named like a picture that points at a key file, and a
// picture elsewhere in the home folder.
class PictureGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("brin-picture-home-" + std::to_string(::getpid()));
        fs::remove_all(home);
        notes = home / "notes";
        write(home / ".ssh" / "id_rsa", kKey);
        write(notes / "real.png", kPng);
        write(notes / "fake.png", kKey);
        write(home / "Pictures" / "passport.png", kPng);
        fs::create_symlink("../.ssh/id_rsa", notes / "diagram.png");
        fs::create_symlink("../Pictures/passport.png", notes / "linked.png");
    }
    void TearDown() override { fs::remove_all(home); }

    std::string outcome(const fs::path& path, const PictureBounds& bounds) const
    {
        auto picture = read_picture(path.string(), bounds);
        if (!picture)
            return picture.error().message();
        return std::string(picture->mime_type) + " " + std::to_string(picture->bytes.size()) + " from " + fs::relative(picture->path, home).string();
    }

    fs::path home;
    fs::path notes;
};

TEST_F(PictureGate, ReadsOnlyRealPicturesInsideTheBounds)
{
    PictureBounds notes_only { { fs::canonical(notes) }, {}, nullptr, std::nullopt };
    auto n = notes.string();
    auto left_out = [](const fs::path& path, const char* reason) { return "picture left out: " + path.string() + ": " + reason; };
    const char* outside = "outside the document's folder and the open folders";
    const char* not_image = "its contents are not the picture type its name says";
    EXPECT_EQ(outcome(notes / "real.png", notes_only), "image/png 16 from notes/real.png");
    EXPECT_EQ(outcome(notes / "diagram.png", notes_only), left_out(notes / "diagram.png", outside));
    EXPECT_EQ(outcome(notes / "linked.png", notes_only), left_out(notes / "linked.png", outside));
    EXPECT_EQ(outcome(home / "Pictures" / "passport.png", notes_only), left_out(home / "Pictures" / "passport.png", outside));
    EXPECT_EQ(outcome(notes / "fake.png", notes_only), left_out(notes / "fake.png", not_image));
    EXPECT_EQ(outcome(notes / "missing.png", notes_only), left_out(notes / "missing.png", "No such file or directory"));
    EXPECT_EQ(outcome(notes / "notes.md", notes_only), left_out(notes / "notes.md", "not a picture name"));

    // Inside the bounds, a link is still judged by what it points at.
    PictureBounds whole_home { { fs::canonical(home) }, {}, nullptr, std::nullopt };
    EXPECT_EQ(outcome(notes / "diagram.png", whole_home), left_out(notes / "diagram.png", not_image));
    EXPECT_EQ(outcome(notes / "linked.png", whole_home), "image/png 16 from Pictures/passport.png");

    // A file the user picked counts by itself, not its folder.
    PictureBounds picked { {}, { fs::canonical(home / "Pictures" / "passport.png") }, nullptr, std::nullopt };
    EXPECT_EQ(outcome(notes / "linked.png", picked), "image/png 16 from Pictures/passport.png");
    EXPECT_EQ(outcome(notes / "real.png", picked), left_out(notes / "real.png", outside));
}

TEST_F(PictureGate, AssetAddressesPassTheGateWithTheScopesFolders)
{
    PathMatcher home_paths(home);
    FsScope scope(home);
    auto address = [](const fs::path& path) { return "asset://localhost" + path.string(); };
    EXPECT_FALSE(asset_picture(address(notes / "real.png"), home_paths, scope)) << "no folder is open yet";
    scope.set_picture_folders({ notes.string(), "/" });
    EXPECT_TRUE(asset_picture(address(notes / "real.png"), home_paths, scope));
    EXPECT_FALSE(asset_picture(address(notes / "diagram.png"), home_paths, scope));
    EXPECT_FALSE(asset_picture(address(home / "Pictures" / "passport.png"), home_paths, scope)) << "the root folder is never a picture folder";
    ASSERT_TRUE(scope.allow_file((home / "Pictures" / "passport.png").string(), GrantLife::Remembered));
    EXPECT_TRUE(asset_picture(address(home / "Pictures" / "passport.png"), home_paths, scope));
}

// A notes folder laid out as people keep one: notes in subfolders, their
// pictures in one attachments folder, named from everywhere by file name.
TEST_F(PictureGate, APictureNamedWhereNoFileIsIsFoundByNameNearestTheNote)
{
    auto en = notes / "en";
    write(en / "Some folder" / "Note.md", "![[Engelbart.jpg|120]]\n");
    write(en / "Attachments" / "Engelbart.jpg", "\xFF\xD8\xFF\xE0 en");
    write(en / "Site A" / "Attachments" / "engelbart.JPG", "\xFF\xD8\xFF\xE0 site a");
    write(en / ".trash" / "Lovelace.png", kPng);
    write(home / "Pictures" / "Hopper.png", kPng);
    fs::create_symlink("../../../Pictures/Hopper.png", en / "Attachments" / "Hopper.png");
    PictureNames names([](const std::function<void()>& walk) { walk(); });
    names.keep({ fs::canonical(en) });
    PictureBounds open_folder { { fs::canonical(en) }, {}, &names, std::nullopt };
    auto from = [&](const fs::path& folder, const char* name) { return outcome(folder / name, open_folder); };
    const char* missing = "No such file or directory";
    auto left_out = [&](const fs::path& path, const char* reason) { return "picture left out: " + path.string() + ": " + reason; };

    EXPECT_EQ(from(en / "Some folder", "Engelbart.jpg"), "image/jpeg 7 from notes/en/Attachments/Engelbart.jpg");
    EXPECT_EQ(from(en / "Some folder" / "Deeper", "ENGELBART.jpg"), "image/jpeg 7 from notes/en/Attachments/Engelbart.jpg");
    EXPECT_EQ(from(en / "Site A", "Engelbart.jpg"), "image/jpeg 11 from notes/en/Site A/Attachments/engelbart.JPG") << "the nearer of two";
    EXPECT_EQ(from(en / "Some folder", "Attachments/Engelbart.jpg"), "image/jpeg 7 from notes/en/Attachments/Engelbart.jpg");
    EXPECT_EQ(from(en / "Some folder", "Lovelace.png"), left_out(en / "Some folder" / "Lovelace.png", missing)) << "hidden folders are not looked into";
    EXPECT_EQ(from(en / "Some folder", "Hopper.png"), left_out(en / "Some folder" / "Hopper.png", "outside the document's folder and the open folders"));
    EXPECT_EQ(outcome(en / "Some folder" / "Engelbart.jpg", { {}, {}, nullptr, std::nullopt }), left_out(en / "Some folder" / "Engelbart.jpg", missing)) << "no open folder";
}

// A note received from someone else, opened beside the user's own open
// folder, names the user's picture: it is looked up below its own folder
// only, never in the open folder that does not hold it.
TEST_F(PictureGate, ANoteOutsideTheOpenFolderLooksUpNamesOnlyBelowItsOwnFolder)
{
    auto vault = notes / "vault";
    auto received = home / "Downloads" / "received";
    write(vault / "Attachments" / "passport-own.png", kPng);
    write(received / "stranger.md", "![[passport-own.png]]\n");
    write(received / "media" / "theirs.png", kPng);
    PictureNames names([](const std::function<void()>& walk) { walk(); });
    std::vector<fs::path> open { fs::canonical(received), fs::canonical(vault) };
    names.keep(open);
    PictureBounds bounds { open, {}, &names, std::nullopt };
    EXPECT_EQ(outcome(received / "passport-own.png", bounds),
        "picture left out: " + (received / "passport-own.png").string() + ": No such file or directory");
    EXPECT_EQ(outcome(received / "theirs.png", bounds), "image/png 16 from Downloads/received/media/theirs.png");
    // The same name in a note of the open folder is found there.
    EXPECT_EQ(outcome(vault / "Journal" / "passport-own.png", bounds), "image/png 16 from notes/vault/Attachments/passport-own.png");
    // An export names the document: its folder decides, not the picture path's.
    bounds.asking_folder = received;
    EXPECT_EQ(outcome(vault / "Journal" / "passport-own.png", bounds),
        "picture left out: " + (vault / "Journal" / "passport-own.png").string() + ": No such file or directory");
}

TEST(PictureSignatures, EachTypeBeginsWithItsOwnSignature)
{
    struct Case {
        std::string_view type;
        std::string bytes;
        bool expected;
    } cases[] = {
        { "image/png", kPng, true },
        { "image/png", "\xFF\xD8\xFF\xE0", false },
        { "image/jpeg", "\xFF\xD8\xFF\xE0", true },
        { "image/jpeg", "\xFF\xD8", false },
        { "image/gif", "GIF89a..", true },
        { "image/gif", "GIF88a..", false },
        { "image/webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true },
        { "image/webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false },
        { "image/avif", std::string("\0\0\0\x1c" "ftypmif1\0\0\0\0mif1avifmiaf", 28), true },
        { "image/avif", std::string("\0\0\0\x14" "ftypheic\0\0\0\0mif1", 20), false },
        { "image/bmp", "BM6\0\0", true },
        { "image/svg+xml", "\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true },
        { "image/svg+xml", "<!-- drawn -->\n<svg></svg>", true },
        { "image/svg+xml", kKey, false },
        { "image/svg+xml", "<html><body>no picture</body></html>", false },
        { "image/svg+xml", std::string("<svg>\0</svg>", 12), false },
        { "image/png", "", false },
    };
    for (const auto& c : cases) {
        std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(starts_like_image(c.type, bytes), c.expected) << c.type << " " << c.bytes;
    }
}

} // namespace
} // namespace brin::shell
