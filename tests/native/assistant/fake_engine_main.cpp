// A stand-in for the local engine's `serve`: writes its OLLAMA_ variables
// to the file named by its argument (sorted), then answers on the address in
// OLLAMA_HOST until it is killed: /api/version, /api/tags (qwen3.5:2b and
// every model pulled since), /api/pull (progress lines, then success) and
// /api/chat (a short fixed reply).

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    {
        std::set<std::string> variables;  // sorted, so the record is stable
        for (char** entry = environ; *entry; ++entry) {
            if (std::string(*entry).starts_with("OLLAMA_"))
                variables.insert(*entry);
        }
        std::ofstream record(argv[1]);
        for (const auto& variable : variables)
            record << variable << "\n";
    }
    const char* host = std::getenv("OLLAMA_HOST");
    if (!host)
        return 3;
    std::string address(host);
    auto colon = address.rfind(':');
    std::mutex models_mutex;
    std::set<std::string> models { "qwen3.5:2b" };
    httplib::Server server;
    server.Get("/api/version", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":"0.9.2"})", "application/json");
    });
    server.Get("/api/tags", [&](const httplib::Request&, httplib::Response& res) {
        auto list = nlohmann::json::array();
        std::lock_guard lock(models_mutex);
        for (const auto& name : models)
            list.push_back({ { "name", name }, { "size", 2000 }, { "digest", "d-" + name }, { "details", { { "parameter_size", "2B" } } } });
        res.set_content(nlohmann::json { { "models", list } }.dump(), "application/json");
    });
    server.Post("/api/pull", [&](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("model") || !body["model"].is_string()) {
            res.status = 400;
            return;
        }
        std::string lines = R"({"status":"pulling manifest"})" "\n";
        constexpr long long total = 3LL * 1024 * 1024 * 1024;
        for (long long part = 1; part <= 4; ++part)
            lines += nlohmann::json { { "status", "downloading" }, { "completed", total * part / 4 }, { "total", total } }.dump() + "\n";
        lines += R"({"status":"success"})" "\n";
        {
            std::lock_guard lock(models_mutex);
            models.insert(body["model"].get<std::string>());
        }
        res.set_content(lines, "application/x-ndjson");
    });
    server.Post("/api/chat", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"message":{"role":"assistant","content":"Ready to help."},"done":true,"done_reason":"stop","eval_count":40,"eval_duration":2000000000})",
            "application/json");
    });
    return server.listen(address.substr(0, colon), std::stoi(address.substr(colon + 1))) ? 0 : 4;
}
