/*
 * Gives each test a private folder and environment and undoes both afterwards. Set-up points PATH,
 * HOME, XDG_DATA_HOME and TMPDIR into the folder through set_env, which remembers earlier values
 * for tear-down to restore. The script helpers build on one another: a fake engine is a script,
 * and a script is a file with a shell header and execute permission.
 */
#include "export_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace brin::exports::testing {

namespace fs = std::filesystem;

void ExportFixture::SetUp()
{
    // mkdtemp writes the generated name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/brin-export-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolving symbolic links here lets paths built from `base` match those a script reports with
    // pwd.
    base = fs::canonical(pattern);
    bin = base / "bin";
    data_home = base / "data";
    fs::create_directories(bin);
    fs::create_directories(data_home);
    fs::create_directories(base / "home");
    set_env("PATH", bin.native());
    set_env("HOME", (base / "home").native());
    set_env("XDG_DATA_HOME", data_home.native());
    set_env("TMPDIR", base.native());
}

void ExportFixture::TearDown()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    fs::remove_all(base);
}

void ExportFixture::set_env(const char* name, std::optional<std::string> value)
{
    // Only the first change is recorded; saving again would overwrite the original with a value
    // set by the test itself.
    if (!m_saved.contains(name)) {
        const char* old = std::getenv(name);
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

fs::path ExportFixture::write_script(const fs::path& path, const std::string& body)
{
    fs::create_directories(path.parent_path());
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path;
}

fs::path ExportFixture::fake_pandoc(const fs::path& path, const std::string& banner)
{
    // Calls without --version as first argument exit with 9, so such a script can be detected but
    // cannot export.
    return write_script(path, "[ \"$1\" = --version ] && printf '%s\\n' '" + banner + "' && exit 0\nexit 9\n");
}

bool ExportFixture::eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ExportFixture::write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ExportFixture::read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace brin::exports::testing
