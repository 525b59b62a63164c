/*
 * Gives a test its own files and environment through objects that undo their effect when they go
 * out of scope, so a test that returns early still cleans up. TempDir makes the folder, write and
 * script fill it and return full paths for the code under test, and read_file fetches results for
 * comparison.
 */
#pragma once
// Small fixtures for the support tests: a temporary folder removed at the
// end of the test, and executable scripts written into it.

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace brin::support::testing {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-support-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempDir()
    {
        // The overload that takes an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    std::filesystem::path write(const std::string& name, std::string_view content) const
    {
        auto file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of this statement. The content is then
        // complete, and a script can be run at once; Linux refuses to execute a file still open
        // for writing.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    /// A /bin/sh script with execute permission.
    std::filesystem::path script(const std::string& name, std::string_view body) const
    {
        auto file = write(name, "#!/bin/sh\n" + std::string(body) + "\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec);
        return file;
    }

private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Sets (or, given none, unsets) an environment variable for the lifetime
/// of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // Copied before the change below, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace brin::support::testing
