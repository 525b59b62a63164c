#pragma once
// A temporary folder per test with its own HOME, XDG_DATA_HOME and PATH,
// and fake engines written as shell scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace brin::exports::testing {

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Sets (or with none, unsets) a variable until the test ends.
    void set_env(const char* name, std::optional<std::string> value);

    /// Writes an executable shell script: "#!/bin/sh\n" + `body`.
    std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

    /// A script answering --version with `banner` and exit status 0.
    std::filesystem::path fake_pandoc(const std::filesystem::path& path, const std::string& banner);

    /// Polls `condition` for up to a minute (a busy machine); false if it never held.
    static bool eventually(const std::function<bool()>& condition);

    static void write_file(const std::filesystem::path& path, const std::string& text);
    static std::string read_file(const std::filesystem::path& path);

    std::filesystem::path base;
    std::filesystem::path bin;       // the only folder on PATH
    std::filesystem::path data_home; // XDG_DATA_HOME

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace brin::exports::testing
