#pragma once
// The local model runtime as the backend sees it: where the managed copy
// lives, how a usable executable is found, and how the engine's loopback
// HTTP interface is reached. The engine's address is a value so that tests
// can run their own engine on a free port; the program always uses
// `default_local_engine()`.

#include "support/command_args.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brin::assistant {

struct LocalEngine {
    /// "http://127.0.0.1:11434": the paths "/api/..." are appended.
    std::string base_url;
    /// The engine's OLLAMA_HOST value for the same address.
    std::string host;
};

const LocalEngine& default_local_engine();

/// The user's data folder (support::user_data_home: relative values are
/// ignored) joined with brindlemar/local-ai; none without one.
std::optional<std::filesystem::path> local_ai_data_dir();

/// The first usable `ollama`: the managed copy, then each PATH folder, then
/// /usr/local/bin and /usr/bin. Usable: a regular file (links followed)
/// whose `--version` run exits with status 0.
std::optional<std::filesystem::path> find_local_ai_runtime();

/// GET base + path (0.7 s to connect, 2 s in all, no redirects): the JSON
/// answer, or none when the engine did not answer usefully.
std::optional<support::Json> probe_local_engine(const LocalEngine& engine, std::string_view path);

/// The engine's "models" array as LocalModelEntry objects, in its order.
support::Json collect_local_models(const support::Json& models);

/// The six variables the program's own engine runs with.
std::vector<std::pair<std::string, std::string>> local_engine_environment(const LocalEngine& engine);

} // namespace brin::assistant
