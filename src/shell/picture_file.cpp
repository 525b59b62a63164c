/*
 * Reads a picture from disk once it has passed a row of checks. read_picture goes from the type
 * its name gives to the open file, its real path, its kind and size, and last its first bytes,
 * which starts_like_image compares with the type. When the path holds no file, picture_by_name may
 * offer another, which goes through the same checks from there on. Each refusal comes back as an
 * error with its reason from left_out.
 */
#include "shell/picture_file.h"

#include "shell/asset_request.h"
#include "workspace/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace brin::shell {

namespace fs = std::filesystem;
using support::Error;

namespace {

using ByteView = std::span<const unsigned char>;

// The length is tested first, so short input is just no match. Comparing as unsigned matters for
// bytes such as 0x89, which are negative where char is signed.
bool begins_with(ByteView bytes, std::string_view prefix, std::size_t at = 0)
{
    return bytes.size() >= at + prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               [](char expected, unsigned char actual) { return static_cast<unsigned char>(expected) == actual; });
}

// An ISO media file whose "ftyp" box names an AVIF brand, as major or
// compatible brand.
bool is_avif(ByteView bytes)
{
    if (!begins_with(bytes, "ftyp", 4))
        return false;
    // The box's length, big end first. The "ftyp" test above has already shown that at least eight
    // bytes are there.
    std::size_t box = (std::size_t { bytes[0] } << 24) | (std::size_t { bytes[1] } << 16) | (std::size_t { bytes[2] } << 8) | bytes[3];
    box = std::min(box, bytes.size());
    // The major brand is at 8 and the compatible ones start at 16; the version number at 12 is
    // compared along with them. With a length of 28 the last brand tried is at 24.
    for (std::size_t at = 8; at + 4 <= box; at += 4) {
        if (begins_with(bytes, "avif", at) || begins_with(bytes, "avis", at))
            return true;
    }
    return false;
}

// XML text (an optional byte order mark and white space, then "<") with an
// <svg element near the start, and no NUL byte there.
bool is_svg(ByteView bytes)
{
    // Only the first 64 KiB are searched, so an <svg that comes later is not found.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 64 * 1024));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '<' || text.find('\0') != std::string_view::npos)
        return false;
    return text.find("<svg") != std::string_view::npos;
}

// Compares whole path parts, so /home/ab is not inside /home/a, while a folder is inside itself.
// It works on the text alone; links must be resolved beforehand.
bool inside(const fs::path& path, const fs::path& folder)
{
    auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// The file a path that holds no file names by its file name, as the
// bounds' `names` says; none until the folder's map is ready.
std::optional<fs::path> picture_by_name(const fs::path& wanted, const PictureBounds& bounds)
{
    if (!bounds.names || wanted.filename().empty())
        return std::nullopt;
    std::error_code error;
    // The folder that asked, when given, takes the place of the folder in the path.
    auto from = fs::weakly_canonical(bounds.asking_folder.value_or(wanted.parent_path()), error);
    if (error)
        return std::nullopt;
    const fs::path* root = nullptr;
    for (const auto& folder : bounds.folders) {
        // Settles on the innermost open folder around the asking one: with /n and /n/work open, a
        // request from /n/work/a searches /n/work, whichever is listed first.
        if (inside(from, folder) && (!root || inside(*root, folder)))
            root = &folder;
    }
    if (!root)
        return std::nullopt;
    return bounds.names->nearest(wanted.filename().string(), *root, from).path;
}

Error left_out(std::string_view path, std::string_view reason)
{
    return Error("picture left out: " + std::string(path) + ": " + std::string(reason));
}

} // namespace

// Looks at the opening bytes only and does not decode the picture. A type not listed here is
// refused.
bool starts_like_image(std::string_view mime_type, ByteView bytes)
{
    if (mime_type == "image/png" || mime_type == "image/apng")
        return begins_with(bytes, "\x89PNG\r\n\x1a\n");
    if (mime_type == "image/jpeg")
        return begins_with(bytes, "\xFF\xD8\xFF");
    if (mime_type == "image/gif")
        return begins_with(bytes, "GIF87a") || begins_with(bytes, "GIF89a");
    if (mime_type == "image/webp")
        return begins_with(bytes, "RIFF") && begins_with(bytes, "WEBP", 8);
    if (mime_type == "image/avif")
        return is_avif(bytes);
    if (mime_type == "image/bmp")
        return begins_with(bytes, "BM");
    // The length is given because the text begins with a NUL; measured as a C string it would be
    // empty and match everything.
    if (mime_type == "image/x-icon")
        return begins_with(bytes, std::string_view("\0\0\1\0", 4));
    if (mime_type == "image/svg+xml")
        return is_svg(bytes);
    return false;
}

support::Result<Picture> read_picture(std::string_view path, const PictureBounds& bounds)
{
    // Decided by the requested name before anything is opened. The same type is held against the
    // contents at the end, also when the file was found by its name.
    auto type = asset_mime_type(path);
    if (!type)
        return left_out(path, "not a picture name");
    // The file is opened first and its real path read from the open
    // descriptor, so a link swapped after the check cannot change what is read.
    workspace::UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // Only a missing file is looked for by name; a refused permission, say, stays an error. The
    // search can change errno, so the first reason is put back for the message below.
    if (!file && (errno == ENOENT || errno == ENOTDIR)) {
        int missing = errno;
        if (auto named = picture_by_name(fs::path(path), bounds))
            file = workspace::UniqueFd(::open(named->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        else
            errno = missing;
    }
    if (!file)
        return left_out(path, std::strerror(errno));
    std::error_code error;
    auto real = fs::read_symlink("/proc/self/fd/" + std::to_string(file.get()), error);
    if (error)
        return left_out(path, error.message());
    // Tests the path with its links resolved, so a link inside an open folder that leads out of it
    // is refused. Single files must match exactly.
    bool admitted = std::any_of(bounds.folders.begin(), bounds.folders.end(), [&](const fs::path& folder) { return inside(real, folder); })
        || std::find(bounds.files.begin(), bounds.files.end(), real) != bounds.files.end();
    if (!admitted)
        return left_out(path, "outside the document's folder and the open folders");
    struct stat info {};
    // O_NONBLOCK let a named pipe open without waiting for a writer; it is turned away here,
    // before any read.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return left_out(path, "not a regular file");
    // Comes before the buffer is made, so the size of a file cannot demand more memory than the
    // limit.
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxPictureBytes)
        return left_out(path, "larger than 20 MiB");
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // read() may deliver less than asked or be interrupted, hence the loop. It stops at the size
    // measured above even if the file has grown since.
    while (done < bytes.size()) {
        auto count = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    // A file that shrank meanwhile, or a read error, leaves fewer bytes than planned; the unread
    // rest is cut off.
    bytes.resize(done);
    if (!starts_like_image(*type, bytes))
        return left_out(path, "its contents are not the picture type its name says");
    // Hands back the resolved path, which can differ from the one asked for.
    return Picture { real.string(), *type, std::move(bytes) };
}

} // namespace brin::shell
