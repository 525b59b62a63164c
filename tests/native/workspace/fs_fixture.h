#pragma once
// A fresh temporary folder per test, with small helpers to fill it.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>

namespace brin::testing {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        unmount_all();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    /// Absolute path of `relative` inside the folder.
    std::string at(const std::string& relative = "") const
    {
        return relative.empty() ? m_root.string() : (m_root / relative).string();
    }

    /// Writes a file, creating its folders.
    std::string write(const std::string& relative, const std::string& bytes) const
    {
        auto path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::string mkdir(const std::string& relative) const
    {
        std::filesystem::create_directories(m_root / relative);
        return at(relative);
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool exists(const std::string& path)
    {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0;
    }

    static unsigned mode_of(const std::string& path)
    {
        struct stat info {};
        lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    /// Mounts a small tmpfs at `relative` (a second file system, or a full
    /// disk); false where the test may not mount, and the test then skips.
    bool mount_tmpfs(const std::string& relative, const std::string& size)
    {
        auto point = mkdir(relative);
        if (::mount("tmpfs", point.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            return false;
        m_mounts.push_back(point);
        return true;
    }

private:
    void unmount_all()
    {
        for (const auto& point : m_mounts)
            ::umount2(point.c_str(), MNT_DETACH);
        m_mounts.clear();
    }

    std::filesystem::path m_root;
    std::vector<std::string> m_mounts;
};

} // namespace brin::testing
