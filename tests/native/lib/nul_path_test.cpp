// Paths holding a NUL byte, through every entry point that takes a path
// from a page. The system calls see only the text before the NUL, so each
// path below would reach a file outside the home folder while its whole
// text lies inside it: every entry must refuse it, and the files outside
// must stay unread and unchanged.

#include "lib/command_table.h"
#include "shell/asset_request.h"
#include "shell/fs_service.h"
#include "shell/opener_scope.h"
#include "support/json.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace brin::lib {
namespace {

namespace fs = std::filesystem;
using support::Json;

const std::string kSecret = "top secret\n";

/// How a page's path reaches an entry point.
enum class Form {
    JsonEscape,   // "\u0000" inside the JSON text of the call
    RawNul,       // a NUL byte in the decoded string
    PercentNul,   // "%00" in a header or an address the backend decodes
};

std::string form_name(Form form)
{
    switch (form) {
    case Form::JsonEscape:
        return "\\u0000";
    case Form::RawNul:
        return "raw NUL";
    case Form::PercentNul:
        return "%00";
    }
    return "";
}

class NulPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("brin-nul-" + std::to_string(::getpid()));
        home = root / "home";
        fs::create_directories(home / "notes");
        fs::create_directories(root / "outside");
        for (const auto* name : { "secret.md", "secret.txt", "secret.png" })
            std::ofstream(root / "outside" / name) << kSecret;
        if (const char* old = std::getenv("HOME"))
            old_home = old;
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        home_paths.emplace(home);
        fs_scope.emplace(home);
    }
    void TearDown() override
    {
        setenv("HOME", old_home.c_str(), 1);
        fs::remove_all(root);
    }

    /// A path whose text before the NUL names `target` outside the home
    /// folder, while the whole text normalises to `home/<tail>`.
    std::string escape(const std::string& target, const std::string& tail, std::string_view nul = std::string_view("\0", 1)) const
    {
        return home.string() + "/../outside/" + target + std::string(nul) + "/../../home/" + tail;
    }

    /// The call's JSON arguments in the form the page sends them.
    static Json arguments(Form form, const Json& raw)
    {
        if (form == Form::JsonEscape) {
            // Text as the page's JSON encoder writes it: the NUL as \u0000.
            auto parsed = support::parse_json_strict(raw.dump());
            EXPECT_TRUE(parsed) << parsed.error().message();
            return *parsed;
        }
        return raw;
    }

    support::CommandReply command(const std::string& name, Json args)
    {
        static ManagedState state;
        static const auto table = command_table({ { state, "0", [](int) {} }, [](std::string_view, const Json&) {} });
        for (const auto& spec : table) {
            if (spec.name == name)
                return spec.body(support::CommandArgs(name, std::move(args)));
        }
        return support::Error("no command " + name);
    }

    shell::ServiceReply service(const std::string& operation, Json args, std::map<std::string, std::string> headers = {},
        std::optional<shell::Bytes> body = std::nullopt)
    {
        auto scopes = shell::PermissionTable::application().check("plugin:fs|" + operation, "main");
        shell::ServiceCall call { operation, std::move(args), std::move(headers), std::move(body), *scopes, "main" };
        return shell::run_fs_operation(call, *fs_scope);
    }

    fs::path root;
    fs::path home;
    std::string old_home;
    std::optional<shell::PathMatcher> home_paths;
    std::optional<shell::FsScope> fs_scope;
};

template<typename T>
std::string outcome(const support::Result<T>& result)
{
    return result ? "accepted" : "error: " + result.error().message();
}

std::string outcome(const support::CommandReply& reply)
{
    return reply ? "accepted" : "error: " + reply.error().message();
}

TEST_F(NulPaths, EveryEntryPointRefusesThem)
{
    const std::string nul_message = "error: path contains a NUL character";
    const auto md = escape("secret.md", "x.md");
    const auto txt = escape("secret.txt", "x.txt");
    const auto png = escape("secret.png", "x.png");
    const auto folder = home.string() + "/../outside" + std::string(1, '\0') + "/../home";
    const auto relative = std::string("x.md") + '\0' + "/../../../outside/secret.md";

    struct Case {
        std::string entry;
        std::vector<Form> forms;
        std::function<std::string(Form)> call;
        std::string expected;
    };
    const std::vector<Form> json { Form::JsonEscape, Form::RawNul };
    const std::vector<Case> cases {
        { "fs read_text_file", json, [&](Form f) { return outcome(service("read_text_file", arguments(f, { { "path", txt } }))); },
            "error: forbidden path: " + txt },
        { "fs read_file", json, [&](Form f) { return outcome(service("read_file", arguments(f, { { "path", png } }))); },
            "error: forbidden path: " + png },
        { "fs stat", json, [&](Form f) { return outcome(service("stat", arguments(f, { { "path", txt } }))); },
            "error: forbidden path: " + txt },
        { "fs write_file", { Form::PercentNul }, [&](Form) {
             return outcome(service("write_file", Json::object(), { { "path", escape("secret.md", "x.md", "%00") } }, shell::Bytes { 'x' }));
         },
            "error: forbidden path: " + md },
        { "fs allow_file", { Form::RawNul }, [&](Form) { return outcome(fs_scope->allow_file(md, shell::GrantLife::ThisRun)); }, nul_message },
        { "asset address", { Form::PercentNul }, [&](Form) {
             return outcome(shell::asset_file("asset://localhost/" + escape("secret.png", "x.png", "%00"), *home_paths));
         },
            "error: forbidden path: " + png },
        { "reveal", json, [&](Form f) {
             auto scopes = shell::PermissionTable::application().check("plugin:opener|reveal_item_in_dir", "main");
             shell::ServiceCall call { "reveal_item_in_dir", arguments(f, { { "paths", { md } } }), {}, {}, *scopes, "main" };
             return outcome(shell::paths_to_reveal(call, *home_paths));
         },
            "error: Not allowed to open path " + md },
        { "write_text_atomic", json, [&](Form f) { return outcome(command("write_text_atomic", arguments(f, { { "path", md }, { "contents", "x" } }))); },
            nul_message },
        { "document_content_hash", json, [&](Form f) { return outcome(command("document_content_hash", arguments(f, { { "path", md } }))); },
            nul_message },
        { "list_document_versions", json, [&](Form f) { return outcome(command("list_document_versions", arguments(f, { { "path", md } }))); },
            nul_message },
        { "rename_document_file", json, [&](Form f) {
             return outcome(command("rename_document_file", arguments(f, { { "path", md }, { "newName", "y.md" } })));
         },
            nul_message },
        { "rename_document_file new name", json, [&](Form f) {
             std::ofstream(home / "notes" / "a.md") << "# A\n";
             auto name = std::string("b.md") + '\0' + "/../../../outside/secret.md";
             return outcome(command("rename_document_file", arguments(f, { { "path", (home / "notes" / "a.md").string() }, { "newName", name } })));
         },
            nul_message },
        { "save_asset", json, [&](Form f) {
             return outcome(command("save_asset", arguments(f, { { "docPath", md }, { "name", "a.png" }, { "bytes", Json::array({ 1 }) } })));
         },
            nul_message },
        { "read_tree", json, [&](Form f) { return outcome(command("read_tree", arguments(f, { { "dir", folder } }))); },
            "error: invalid args `dir` for command `read_tree`: path contains a NUL character" },
        { "search_workspace", json, [&](Form f) {
             return outcome(command("search_workspace", arguments(f, { { "dir", folder }, { "query", "secret" } })));
         },
            "error: invalid args `dir` for command `search_workspace`: path contains a NUL character" },
        { "create_workspace_file root", json, [&](Form f) {
             return outcome(command("create_workspace_file", arguments(f, { { "root", folder }, { "relativePath", "n.md" }, { "apply", true } })));
         },
            "error: invalid workspace root: path contains a NUL character" },
        { "create_workspace_file relative path", json, [&](Form f) {
             return outcome(command("create_workspace_file",
                 arguments(f, { { "root", home.string() }, { "relativePath", relative }, { "contents", "x" }, { "apply", true } })));
         },
            nul_message },
        { "scan_workspace_index", json, [&](Form f) { return outcome(command("scan_workspace_index", arguments(f, { { "roots", { folder } } }))); },
            "error: cannot open workspace root " + folder + ": path contains a NUL character" },
    };
    for (const auto& c : cases) {
        for (auto form : c.forms)
            EXPECT_EQ(c.call(form), c.expected) << c.entry << " with " << form_name(form);
    }
    for (const auto* name : { "secret.md", "secret.txt", "secret.png" }) {
        std::ifstream in(root / "outside" / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kSecret) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "outside"), fs::directory_iterator()), 3);
}

} // namespace
} // namespace brin::lib
