/*
 * Makes a uniquely named folder under the system's temporary directory, reads and writes files in
 * it by relative path, and deletes the tree on destruction.
 */
#pragma once
// A temporary folder of documents for one test, removed afterwards.

#include <filesystem>
#include <fstream>
#include <string>

class TempWorkspace {
public:
    TempWorkspace()
    {
        // mkdtemp fills in the six X characters in place, so it needs a writable buffer; m_root
        // keeps its own copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "brin-index-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
    }
    // Two copies would both delete the same folder.
    TempWorkspace(const TempWorkspace&) = delete;
    TempWorkspace& operator=(const TempWorkspace&) = delete;
    ~TempWorkspace()
    {
        // Access to the root is restored first, in case a test took it away, since deletion has to
        // list the folder. Errors go to this variable so that the destructor does not throw.
        std::error_code ignored;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    const std::string& root() const { return m_root; }
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    std::string write(const std::string& relative, const std::string& text) const
    {
        auto full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        write_file(full, text);
        return full;
    }

    static void write_file(const std::string& full_path, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the caller goes on.
        std::ofstream(full_path, std::ios::binary | std::ios::trunc) << text;
    }

    std::string read(const std::string& relative) const { return read_file(path(relative)); }

    static std::string read_file(const std::string& full_path)
    {
        std::ifstream in(full_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_root;
};
