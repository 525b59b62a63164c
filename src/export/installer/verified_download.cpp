/*
 * Finds the latest release, downloads its asset into a ".part" file, checks the digest and gives
 * the file its final name only after the digest matched. Each step hands back a value or a reason
 * to stop, and the first stop ends the run. A pause during the download leaves the partial file to
 * be resumed later.
 */
#include "export/installer/verified_download.h"
#include "export/installer/release_client.h"
#include "support/digest.h"
#include "support/os_error.h"

namespace brin::installer {

namespace fs = std::filesystem;
using support::os_error_text;

StepResult<support::Unit> clean_download_folder(const fs::path& downloads, const fs::path& keep_file,
    const fs::path& keep_partial, CleanupErrors errors)
{
    bool strict = errors == CleanupErrors::Pause;
    std::error_code error;
    fs::directory_iterator it(downloads, error);
    if (error)
        return InstallStop::paused(os_error_text(error));
    // A failed increment turns `it` into the end iterator, so the loop stops and the check after
    // it sees `error`.
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const auto& path = it->path();
        if (path == keep_file || path == keep_partial)
            continue;
        // Kept apart from `error`, so that trouble with one entry isn't mistaken for a failure of
        // the walk.
        std::error_code entry_error;
        auto status = it->status(entry_error);  // a link to a file counts, and goes as a link
        if (entry_error == std::errc::no_such_file_or_directory)
            continue;  // a dangling link is no file: left alone, like folders
        if (entry_error) {
            if (strict)
                return InstallStop::paused(os_error_text(entry_error));
            continue;
        }
        if (!fs::is_regular_file(status))
            continue;
        fs::remove(path, entry_error);
        if (entry_error && strict)
            return InstallStop::paused(os_error_text(entry_error));
    }
    if (error && strict)
        return InstallStop::paused(os_error_text(error));
    return support::Unit {};
}

StepResult<VerifiedDownload> run_verified_download(const InstallerProfile& profile,
    const std::optional<fs::path>& data_dir, const support::CancelFlag& cancel, const support::EmitEvent& emit)
{
    const auto& texts = profile.texts;
    emit_install_progress(emit, profile, InstallPhase::Metadata, 0, 0, true, false);

    auto client = new_installer_client(profile);
    if (auto* stop = std::get_if<InstallStop>(&client))
        return *stop;
    const auto& http = std::get<support::HttpClient>(client);

    auto fetched = fetch_latest_release(http, profile, cancel);
    if (auto* stop = std::get_if<InstallStop>(&fetched))
        return *stop;
    auto& release = std::get<Release>(fetched);
    const auto& tag = release.tag_name;

    // The tag goes into the asset name and the download file name, so it is checked before both; a
    // profile without this text skips the check.
    if (!texts.unsafe_tag.empty() && !is_safe_release_tag(tag))
        return InstallStop::failed(texts.unsafe_tag);
    const auto* asset = find_release_asset(release.assets, profile.asset_name(tag));
    if (!asset)
        return InstallStop::failed(texts.no_asset);
    // Yields the digest the download has to match further down, so an asset without an accepted
    // one stops here before any of it is fetched.
    auto digest = accept_release_asset(*asset, tag, profile);
    if (!digest)
        return InstallStop::failed(texts.unusable_asset);

    // Looked at after the release, so a problem with the release is reported first.
    if (!data_dir)
        return InstallStop::failed(texts.no_data_folder);
    auto downloads = *data_dir / "downloads";
    std::error_code error;
    fs::create_directories(downloads, error);
    if (error)
        return InstallStop::paused("The setup folder could not be created: " + os_error_text(error));
    auto download_file = downloads / profile.download_file_name(tag);
    auto partial = download_file;
    partial += ".part";
    auto cleaned = clean_download_folder(downloads, download_file, partial, profile.cleanup_errors);
    if (auto* stop = std::get_if<InstallStop>(&cleaned))
        return *stop;

    auto downloaded = download_release_asset(http, profile, *asset, partial, cancel, emit);
    if (auto* stop = std::get_if<InstallStop>(&downloaded))
        return *stop;

    emit_install_progress(emit, profile, InstallPhase::Verify, asset->size, asset->size, false, false);
    // Hashes the whole file from disk, since a resumed download may hold bytes from an earlier
    // run.
    auto actual = support::sha256_file_hex(partial);
    if (!actual)
        return InstallStop::paused(actual.error().message());
    if (*actual != *digest) {
        // Resuming can't mend a file that has its full size but the wrong content, so it is
        // dropped and the next run starts afresh.
        fs::remove(partial, error);
        return InstallStop::failed(texts.digest_mismatch);
    }

    fs::remove(download_file, error);
    // The rename sets or clears `error` itself, so the outcome of the remove above has no effect
    // on the check below.
    fs::rename(partial, download_file, error);
    if (error)
        return InstallStop::paused("The verified download could not be staged: " + os_error_text(error));
    return VerifiedDownload { tag, *asset, *digest, download_file };
}

} // namespace brin::installer
