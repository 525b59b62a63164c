/*
 * Finds a runnable engine executable, asks a listening engine questions over loopback HTTP and
 * reshapes its model list. A missing folder, executable or usable answer comes back as none rather
 * than as an error with a reason. Neither a search nor a probe remembers its result; each call
 * does the work again.
 */
#include "assistant/local_engine.h"
#include "support/app_paths.h"
#include "support/http.h"
#include "support/path_search.h"
#include "support/process.h"


namespace brin::assistant {

namespace fs = std::filesystem;
using support::Json;

const LocalEngine& default_local_engine()
{
    // Both strings must name the same address: probes use the first, while a spawned engine is
    // told the second.
    static const LocalEngine engine { "http://127.0.0.1:11434", "127.0.0.1:11434" };
    return engine;
}

std::optional<fs::path> local_ai_data_dir()
{
    auto base = support::user_data_home();
    if (!base)
        return std::nullopt;
    return *base / "brindlemar" / "local-ai";
}

std::optional<fs::path> find_local_ai_runtime()
{
    // Order decides which copy wins. A folder such as /usr/bin may appear twice, which costs only
    // a second check if the first failed.
    std::vector<fs::path> candidates;
    if (auto managed = local_ai_data_dir())
        candidates.push_back(*managed / "runtime" / "bin" / "ollama");
    for (const auto& dir : support::executable_search_dirs())
        candidates.push_back(dir / "ollama");
    candidates.emplace_back("/usr/local/bin/ollama");
    candidates.emplace_back("/usr/bin/ollama");
    for (const auto& candidate : candidates) {
        // The error_code form makes an unreadable or missing path count as no match instead of
        // throwing. The file test comes first, so only regular files are run.
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && support::check_executable_runs(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Json> probe_local_engine(const LocalEngine& engine, std::string_view path)
{
    auto client = support::HttpClient::create({
        .connect_timeout = std::chrono::milliseconds(700),
        .total_timeout = std::chrono::seconds(2),
        .user_agent = {},
        .redirect_policy = {},
    });
    if (!client)
        return std::nullopt;
    auto answer = client->send({ .url = engine.base_url + std::string(path) });
    if (!answer || answer->head.status >= 400)
        return std::nullopt;
    auto parsed = Json::parse(answer->body, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

Json collect_local_models(const Json& models)
{
    Json entries = Json::array();
    for (const auto& model : models) {
        // An entry without a text name is dropped; other missing or mistyped members get a
        // default, so `{"name":"a","size":-1}` becomes name a, size 0, an empty digest and a null
        // parameterSize.
        if (!model.is_object() || !model.contains("name") || !model["name"].is_string())
            continue;
        const auto* size = model.contains("size") ? &model["size"] : nullptr;
        const auto* digest = model.contains("digest") ? &model["digest"] : nullptr;
        Json parameter_size = nullptr;
        if (model.contains("details") && model["details"].is_object() && model["details"].contains("parameter_size")
            && model["details"]["parameter_size"].is_string())
            parameter_size = model["details"]["parameter_size"];
        entries.push_back(Json {
            { "name", model["name"] },
            { "size", size && size->is_number_unsigned() ? size->get<std::uint64_t>() : 0 },
            { "digest", digest && digest->is_string() ? digest->get<std::string>() : "" },
            { "parameterSize", parameter_size },
        });
    }
    return entries;
}

std::vector<std::pair<std::string, std::string>> local_engine_environment(const LocalEngine& engine)
{
    return {
        { "OLLAMA_HOST", engine.host },
        { "OLLAMA_NO_CLOUD", "1" },
        { "OLLAMA_KEEP_ALIVE", "60s" },
        { "OLLAMA_MAX_LOADED_MODELS", "1" },
        { "OLLAMA_NUM_PARALLEL", "1" },
        { "OLLAMA_MAX_QUEUE", "4" },
    };
}

} // namespace brin::assistant
