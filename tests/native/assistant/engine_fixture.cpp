/*
 * Writes a shell script that passes for the `ollama` program in tests.
 */
#include "engine_fixture.h"

#include <fstream>

namespace brin::assistant::testing {

namespace fs = std::filesystem;

void write_fake_ollama(const fs::path& folder, int version_exit, const fs::path& env_record)
{
    fs::create_directories(folder);
    auto script = folder / "ollama";
    // The exec keeps the process id, so a signal sent to the spawned script reaches the fake
    // engine itself. An unknown argument exits with 2.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "case \"$1\" in\n"
                          << "  --version) echo 'ollama version is 0.9.2'; exit " << version_exit << " ;;\n"
                          << "  serve) exec '" << FAKE_ENGINE_PATH << "' '" << env_record.string() << "' ;;\n"
                          << "esac\nexit 2\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace brin::assistant::testing
