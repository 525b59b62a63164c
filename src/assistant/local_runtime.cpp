/*
 * Reports on, starts and installs the local engine. Status combines memory and core figures with a
 * search for the executable and probes of the address, without touching AssistantState. A start
 * probes, spawns, stores the process in the state and probes again until it answers. An install
 * hands its flags, the data folder and a staging callback to the guarded installer.
 */
#include "assistant/local_runtime.h"
#include "export/installer/archive_extract.h"
#include "export/installer/guarded_install.h"
#include "export/installer/staged_checks.h"
#include "support/documents.h"
#include "support/process.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace brin::assistant {

namespace fs = std::filesystem;
using support::Json;

namespace {

struct SystemFacts {
    std::uint64_t total_memory = 0;
    std::uint64_t available_memory = 0;
    unsigned cpu_cores = 0;
};

SystemFacts read_system_facts()
{
    SystemFacts facts;
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        // A line reads like `MemTotal: 16384 kB`; the figure is in KiB, so 16384 becomes 16777216
        // bytes. With no such line the field stays 0.
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        fields >> name >> kib;
        if (name == "MemTotal:")
            facts.total_memory = kib * 1024;
        else if (name == "MemAvailable:")
            facts.available_memory = kib * 1024;
    }
    // sysconf gives -1 on failure and hardware_concurrency may give 0, so the result is at least
    // 1.
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    facts.cpu_cores = cores > 0 ? static_cast<unsigned>(cores) : std::max(1u, std::thread::hardware_concurrency());
    return facts;
}

// The guarded installer's staging callback. Unpacking yields the executable's path, the version is
// checked next and the trial run comes last; the first failure is returned.
support::Result<void> stage_runtime(const fs::path& archive, const fs::path& staging)
{
    auto executable = installer::extract_runtime_archive(archive, staging);
    if (!executable)
        return executable.error();
    if (auto version = installer::check_runtime_version(*executable); !version)
        return version;
    if (!support::check_executable_runs(*executable))
        return support::Error("The verified runtime could not run on this device.");
    return {};
}

} // namespace

Json local_ai_status(const LocalEngine& engine)
{
    auto facts = read_system_facts();
    auto runtime = find_local_ai_runtime();
    auto version = probe_local_engine(engine, "/api/version");
    Json models = Json::array();
    // Asking for models only after a version answer spares a second wait of up to 2 s when no
    // engine answers.
    if (version) {
        auto tags = probe_local_engine(engine, "/api/tags");
        if (tags && tags->is_object() && tags->contains("models") && (*tags)["models"].is_array())
            models = collect_local_models((*tags)["models"]);
    }
    Json version_text = nullptr;
    if (version && version->is_object() && version->contains("version") && (*version)["version"].is_string())
        version_text = (*version)["version"];
    // Installed and running are independent: an engine from elsewhere on this address reads as
    // running even when no executable was found.
    return Json {
        { "native", true },
        { "os", "linux" },
        { "arch", "x86_64" },
        { "totalMemoryBytes", facts.total_memory },
        { "availableMemoryBytes", facts.available_memory },
        { "cpuCores", facts.cpu_cores },
        { "runtimeInstalled", runtime.has_value() },
        { "runtimeRunning", version.has_value() },
        { "runtimePath", runtime ? Json(support::path_to_string(*runtime)) : Json(nullptr) },
        { "version", version_text },
        { "models", models },
        { "installerUrl", installer::local_runtime_profile().fallback_url },
        { "automaticInstallSupported", true },
        { "automaticInstallNote", "The official runtime can be large. It installs and unpacks entirely inside your user data folder without system archive tools." },
    };
}

support::CommandReply start_local_ai_runtime(AssistantState& state, const LocalEngine& engine)
{
    std::lock_guard serialised(state.runtime_start_mutex);
    // Probed under the lock, so a start that waited for another finds its engine answering and
    // spawns nothing.
    if (probe_local_engine(engine, "/api/version"))
        return Json(nullptr);
    auto runtime = find_local_ai_runtime();
    if (!runtime)
        return support::Error("The local engine is not installed.");
    auto child = support::ChildProcess::spawn({
        .program = runtime->string(),
        .args = { "serve" },
        .env = local_engine_environment(engine),
    });
    if (!child)
        return support::Error("Could not start the local engine: " + child.error().message);
    {
        // Held only for the swap, so a stop can end the new process while the loop below still
        // waits.
        std::lock_guard lock(state.owned_runtime_mutex);
        // An engine this program started earlier that no longer answers is
        // ended, never left running without a handle.
        if (state.owned_runtime)
            state.owned_runtime->kill();
        state.owned_runtime.emplace(std::move(child).value());
    }
    // 24 rounds with 250 ms of sleep each give at least 6 s, and longer when probes run into their
    // own limits. On giving up the process stays stored, so a later start or stop can end it.
    for (int probe = 0; probe < 24; ++probe) {
        if (probe_local_engine(engine, "/api/version"))
            return Json(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return support::Error("The local engine started but did not become ready. Open Ollama once, then check again.");
}

Json install_local_ai_runtime(AssistantState& state, const support::EmitEvent& emit,
    const installer::InstallerProfile& profile)
{
    return installer::run_guarded_install(profile, state.runtime_install_running,
        state.runtime_install_cancel_requested, local_ai_data_dir(), stage_runtime, emit);
}

} // namespace brin::assistant
