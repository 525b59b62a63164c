/*
 * Runs the file operations that a page asks for by name and answers with JSON, bytes or an error
 * text. run_fs_operation first handles the writes, whose path comes in a header, and the two
 * operations that take no path. For the rest, path_argument reads the path and checks it against
 * the scope before the disk is touched. The operations share no state but the FsScope, which
 * picture_folders changes.
 */
#include "shell/fs_service.h"

#include "shell/file_commit.h"

#include "support/utf8.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace brin::shell {

namespace fs = std::filesystem;
using support::Error;
using support::Json;

namespace {

Error failure(std::string_view action, const std::string& path, const std::error_code& error)
{
    return Error("failed to " + std::string(action) + " " + path + ": " + error.message());
}

// Hands the path back unchanged when the scope admits it, so callers can fetch and check a path in
// one step and a refusal ends the operation.
support::Result<std::string> scoped_path(const ServiceCall& call, const FsScope& scope, const std::string& path)
{
    if (!scope.admits(call.scopes, path))
        return Error("forbidden path: " + path);
    return path;
}

support::Result<std::string> path_argument(const ServiceCall& call, const FsScope& scope)
{
    support::CommandArgs args("plugin:fs|" + call.operation, call.arguments);
    auto path = BRIN_TRY(args.required<std::string>("path"));
    return scoped_path(call, scope, path);
}

support::Result<Bytes> read_bytes(const std::string& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error)
        return failure("read", path, error);
    // Checked before the buffer is allocated, so a huge file costs no memory. Exactly 20971520
    // bytes still pass; one more is refused.
    if (size > kMaxReadBytes)
        return Error("failed to read " + path + ": the file is larger than 20 MiB");
    std::ifstream in(path, std::ios::binary);
    // The buffer has the size measured above, so bytes appended to the file since then are not
    // read.
    Bytes bytes(size);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return failure("read", path, std::error_code(errno, std::generic_category()));
    return bytes;
}

support::Result<CommitMode> write_mode(const ServiceCall& call)
{
    auto header = call.headers.find("options");
    if (header == call.headers.end())
        return CommitMode::Replace;
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so gets the same error as a wrong type. {"createNew": 1} is refused, while {}
    // means Replace.
    auto options = Json::parse(header->second, nullptr, false);
    if (!options.is_object() || (options.contains("createNew") && !options["createNew"].is_boolean()))
        return Error("the options header of a file write must be a JSON object with a boolean createNew");
    // value throws when the key holds another type, so this relies on the boolean check above.
    return options.value("createNew", false) ? CommitMode::CreateNew : CommitMode::Replace;
}

// Serves both write_text_file and write_file, which store the body's bytes as they come. An empty
// body is allowed and makes an empty file; a missing one is an error.
ServiceReply write_bytes(const ServiceCall& call, const FsScope& scope)
{
    auto header = call.headers.find("path");
    if (header == call.headers.end() || !call.body)
        return Error("a file write needs the path header and the contents as the body");
    auto mode = BRIN_TRY(write_mode(call));
    // Decoding comes before the scope check, so the path that is checked is the very one written:
    // "%2Fhome%2Fa.md" is checked as "/home/a.md".
    auto path = BRIN_TRY(scoped_path(call, scope, support::percent_decode_lossy(header->second)));
    if (auto written = commit_file(path, *call.body, mode); !written)
        return written.error();
    return ServiceValue(Json(nullptr));
}

// Expects info to come from stat, which follows links, so a link to a file has both isFile and
// isSymlink true. readonly looks at the owner's write bit alone, and mode keeps the file type
// bits: a regular 0644 file gives 0100644, which is 33188.
Json describe(const std::string& path, const struct stat& info, bool is_link, const std::string& real_path)
{
    // Whole milliseconds, the rest cut off: 2 s and 345678901 ns give 2345.
    auto millis = [](const timespec& time) { return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000; };
    return Json {
        { "isFile", S_ISREG(info.st_mode) },
        { "isDirectory", S_ISDIR(info.st_mode) },
        { "isSymlink", is_link },
        { "size", static_cast<std::uint64_t>(info.st_size) },
        { "mtime", millis(info.st_mtim) },
        { "atime", millis(info.st_atim) },
        { "birthtime", nullptr },
        { "readonly", (info.st_mode & S_IWUSR) == 0 },
        { "mode", static_cast<std::uint32_t>(info.st_mode) },
        { "path", path },
        // The path with every link resolved, so the page can tell two names of one file apart from two files.
        { "realPath", real_path },
    };
}

ServiceReply set_picture_folders(const ServiceCall& call, FsScope& scope)
{
    support::CommandArgs args("plugin:fs|picture_folders", call.arguments);
    auto folders = BRIN_TRY(args.required<std::vector<std::string>>("folders"));
    scope.set_picture_folders(folders);
    return ServiceValue(Json(nullptr));
}

// A document's picture: its folder joins the page's picture folders.
ServiceReply read_document_picture(const ServiceCall& call, const FsScope& scope, const std::string& path)
{
    support::CommandArgs args("plugin:fs|read_picture", call.arguments);
    auto document = BRIN_TRY(args.optional<std::string>("document"));
    std::optional<std::string> folder;
    // For "/notes/trip/day.md" this is "/notes/trip"; without a document the folder stays none.
    if (document)
        folder = fs::path(*document).parent_path().string();
    auto picture = BRIN_TRY(read_picture(path, scope.picture_bounds(folder)));
    return ServiceValue(std::move(picture.bytes));
}

} // namespace

ServiceReply run_fs_operation(const ServiceCall& call, FsScope& scope)
{
    const auto& op = call.operation;
    if (op == "write_text_file" || op == "write_file")
        return write_bytes(call, scope);
    if (op == "picture_folders")
        return set_picture_folders(call, scope);
    if (op == "home_scope") {
        auto refusal = scope.home_refusal();
        return ServiceValue(Json { { "refused", refusal ? Json(std::string(home_refusal_name(*refusal))) : Json(nullptr) } });
    }
    // The operations below all need this path, so a new one that takes no path belongs above this
    // line.
    auto path = BRIN_TRY(path_argument(call, scope));
    std::error_code error;
    if (op == "read_file")
        return ServiceValue(BRIN_TRY(read_bytes(path)));
    if (op == "read_picture")
        return read_document_picture(call, scope, path);
    if (op == "read_text_file") {
        // The page gets this as a JSON string, which must be valid UTF-8, so invalid bytes are
        // mended and the text can differ from the file. read_file returns the bytes untouched.
        auto bytes = BRIN_TRY(read_bytes(path));
        return ServiceValue(Json(support::make_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))));
    }
    // symlink_status does not follow a link, so one whose target is gone still exists. An error,
    // such as a folder that may not be searched, answers false.
    if (op == "exists")
        return ServiceValue(Json(fs::exists(fs::symlink_status(path, error))));
    if (op == "mkdir") {
        support::CommandArgs args("plugin:fs|mkdir", call.arguments);
        bool recursive = BRIN_TRY(args.optional<bool>("recursive")).value_or(false);
        // Both calls return false without an error when the folder is already there. With
        // recursive that counts as success; without it, the check below reports file_exists.
        bool made = recursive ? (fs::create_directories(path, error), !error) : fs::create_directory(path, error);
        if (error || (!made && !recursive))
            return failure("create folder", path, error ? error : std::make_error_code(std::errc::file_exists));
        return ServiceValue(Json(nullptr));
    }
    if (op == "read_dir") {
        Json entries = Json::array();
        // A failed open or increment sets error and ends the loop, and the check after it then
        // refuses the whole listing rather than return part of it.
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            // Trouble with a single entry, such as a link to nowhere, leaves its flags false and
            // does not stop the listing.
            std::error_code ignored;
            entries.push_back({
                { "name", support::make_valid_utf8(it->path().filename().native()) },
                { "isDirectory", it->is_directory(ignored) },
                { "isFile", it->is_regular_file(ignored) },
                { "isSymlink", it->is_symlink(ignored) },
            });
        }
        if (error)
            return failure("read folder", path, error);
        return ServiceValue(entries);
    }
    if (op == "stat") {
        struct stat info {};
        struct stat link {};
        if (::stat(path.c_str(), &info) != 0)
            return failure("read the information of", path, std::error_code(errno, std::generic_category()));
        // lstat looks at the link itself, where stat above looked at what it points to. If it
        // fails, the entry just counts as no link.
        bool is_link = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        // If the links cannot be resolved, realPath falls back to the path as given and the
        // operation still succeeds.
        auto real_path = fs::canonical(path, error);
        return ServiceValue(describe(path, info, is_link, error ? path : support::make_valid_utf8(real_path.native())));
    }
    return Error("Command plugin:fs|" + op + " not found");
}

} // namespace brin::shell
