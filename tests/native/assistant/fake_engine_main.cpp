// A stand-in for the local engine's `serve`: writes its OLLAMA_ variables
// to the file named by its argument (sorted), then answers /api/version and
// /api/tags on the address in OLLAMA_HOST until it is killed.

#include <httplib.h>

#include <cstdlib>
#include <fstream>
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
    httplib::Server server;
    server.Get("/api/version", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":"0.9.2"})", "application/json");
    });
    server.Get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"models":[{"name":"qwen3.5:2b","size":2000,"digest":"d2","details":{"parameter_size":"2B"}}]})",
            "application/json");
    });
    return server.listen(address.substr(0, colon), std::stoi(address.substr(colon + 1))) ? 0 : 4;
}
