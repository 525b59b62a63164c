#pragma once
// What the local engine tests share: an isolated data folder and PATH,
// fake `ollama` scripts and an in-process engine.

#include "assistant/local_engine.h"
#include "fake_release_service.h"
#include "support/fake_http_server.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace brin::assistant::testing {

/// Writes an executable `ollama` script into `folder`: `--version` exits
/// with `version_exit`; `serve` runs the fake engine, which records its
/// OLLAMA_ variables in `env_record`.
void write_fake_ollama(const std::filesystem::path& folder, int version_exit, const std::filesystem::path& env_record = "/dev/null");

class EngineTest : public ::testing::Test {
protected:
    LocalEngine engine_at(int port) const
    {
        return { "http://127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(port) };
    }

    installer::testing::TempFolder temp;
    installer::testing::ScopedEnv data_home { "XDG_DATA_HOME", (temp.path() / "data").string() };
    installer::testing::ScopedEnv path { "PATH", (temp.path() / "bin").string() };
    std::filesystem::path managed_bin = temp.path() / "data" / "brindlemar" / "local-ai" / "runtime" / "bin";
};

} // namespace brin::assistant::testing
