/*
 * Stores bytes as a new file in the assets folder next to a document. The document path is guarded
 * and reduced to its parent, the assets folder is opened below that as a descriptor, and numbered
 * names are tried against the descriptor until one can be created. The name that won is returned
 * as a relative path.
 */
#include "workspace/asset.h"

#include "support/unicode.h"
#include "support/utf8.h"
#include "workspace/io_error.h"
#include "workspace/path_rules.h"
#include "workspace/path_text.h"
#include "workspace/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace brin::workspace {

using support::Error;
using support::Result;

namespace {

bool keeps(char32_t c)
{
    return c == '-' || c == '.' || c == '_' || support::is_alphanumeric(c);
}

// The assets folder, created when missing and opened without following a
// link at its name.
Result<UniqueFd> open_assets_folder(const std::string& folder)
{
    // Later calls go through this descriptor, so the folder is created and opened in the same
    // parent even if the path is renamed meanwhile.
    UniqueFd parent(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return Error(last_io_error_text());
    if (mkdirat(parent.get(), "assets", 0777) != 0 && errno != EEXIST)
        return Error(last_io_error_text());
    UniqueFd assets(openat(parent.get(), "assets", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!assets) {
        // A plain file of that name: report what creating the folder met.
        struct stat info {};
        // A link is left out here and keeps the error of the failed open.
        if (errno == ENOTDIR && fstatat(parent.get(), "assets", &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode))
            return Error(support::os_error_text(EEXIST));
        return Error(last_io_error_text());
    }
    return assets;
}

} // namespace

std::string sanitize_asset_name(std::string_view name)
{
    if (name.empty())
        return "image.png";
    // "/" becomes "_", so "my pics/1.png" turns into the single name "my_pics_1.png". Invalid
    // UTF-8 reads as U+FFFD, which is not alphanumeric and becomes "_" too.
    std::u32string kept;
    for (char32_t c : support::to_utf32(name))
        kept += keeps(c) ? c : U'_';
    return support::to_utf8(kept);
}

Result<std::string> save_asset(std::string_view doc_path, std::string_view name, const std::vector<std::uint8_t>& bytes)
{
    auto document = BRIN_TRY(guard_document_path(doc_path));
    auto folder = parent_of(document);
    if (!folder || folder->empty())
        return Error("document has no parent folder");
    auto assets = BRIN_TRY(open_assets_folder(*folder));

    auto first = sanitize_asset_name(name);
    auto plain_name = file_name_of(first);
    std::string stem = plain_name ? *plain_name : "image";
    std::string extension;
    // The number goes before the extension: "scan.jpeg" splits into "scan" and ".jpeg", and the
    // second try is "scan-1.jpeg".
    if (auto ext = extension_of(first)) {
        extension = "." + *ext;
        stem.resize(stem.size() - extension.size());
    }
    for (std::uint64_t n = 0;; ++n) {
        auto candidate = n == 0 ? first : stem + "-" + std::to_string(n) + extension;
        UniqueFd fd(openat(assets.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            // Creation itself is the test for a free name, so two saves at once cannot take the
            // same one. Other errors end the loop, as a new number would not cure them.
            if (errno == EEXIST)
                continue;
            return Error(last_io_error_text());
        }
        if (!write_all(fd.get(), bytes.data(), bytes.size())) {
            auto message = last_io_error_text();
            // Removes the partly written file; the message is taken first because unlinkat may
            // change errno.
            unlinkat(assets.get(), candidate.c_str(), 0);
            return Error(message);
        }
        return "assets/" + support::make_valid_utf8(candidate);
    }
}

} // namespace brin::workspace
