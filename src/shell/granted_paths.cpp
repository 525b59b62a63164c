/*
 * Loads and stores the paths the user picked as one JSON object with three lists. Reading is
 * lenient: a file it cannot use gives empty lists, not an error, so the caller simply starts with
 * no grants. Writing reports its failures and goes through commit_file.
 */
#include "shell/granted_paths.h"

#include "shell/file_commit.h"
#include "support/json.h"

#include <fstream>
#include <iterator>

namespace brin::shell {

namespace {

using support::Json;

// 500 paths of each kind at the longest path Linux allows, and some.
constexpr std::uintmax_t kMaxFileBytes = 8u << 20;

std::vector<std::string> strings_of(const Json& document, const char* key)
{
    std::vector<std::string> paths;
    auto found = document.find(key);
    if (found == document.end() || !found->is_array())
        return paths;
    for (const auto& entry : *found) {
        if (entry.is_string() && entry.get_ref<const std::string&>().starts_with('/'))
            paths.push_back(entry.get<std::string>());
    }
    // Trimmed after the filter, so entries that are dropped take no place. Of 503 valid paths the
    // first three, the oldest, go.
    if (paths.size() > kGrantedPathsKept)
        paths.erase(paths.begin(), paths.end() - kGrantedPathsKept);
    return paths;
}

} // namespace

GrantedPaths read_granted_paths(const std::filesystem::path& file)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // The size is checked first so that an oversized file is never loaded into memory.
    if (error || size > kMaxFileBytes)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto document = support::parse_json_strict(text);
    if (!document || !document->is_object())
        return {};
    auto picked = document->find("picked");
    // Anything but the boolean true counts as unmarked, even the string "true"; the two other
    // lists then stay empty.
    if (picked == document->end() || *picked != true)
        return { strings_of(*document, "folders"), {}, {} };
    return { strings_of(*document, "folders"), strings_of(*document, "files"), strings_of(*document, "documentFolders") };
}

// Writes the lists at full length; the limit on entries is applied when they are read back.
support::Result<void> write_granted_paths(const std::filesystem::path& file, const GrantedPaths& paths)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return support::Error("failed to create " + file.parent_path().string() + ": " + error.message());
    // "picked" must be written as true, or the next read would drop the files and document
    // folders.
    auto text = Json { { "picked", true }, { "folders", paths.folders }, { "files", paths.files }, { "documentFolders", paths.document_folders } }
                    .dump();
    return commit_file(file.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), CommitMode::Replace,
        CommitAccess::OwnerOnly);
}

} // namespace brin::shell
