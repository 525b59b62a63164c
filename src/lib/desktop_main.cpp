#include "lib/desktop_main.h"

#include "config/app_context.h"
#include "lib/command_table.h"
#include "lib/dispatcher.h"
#include "lib/managed_state.h"
#include "lib/opened_documents.h"
#include "shell/shell.h"
#include "shell/single_instance.h"
#include "support/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <unistd.h>

namespace brin {

namespace {

// The configuration is one large generated construction; it is built on a
// thread with a generous stack, and start-up waits for it.
config::AppContext build_configuration()
{
    struct Job {
        std::optional<config::AppContext> context;
        std::string failure;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u * 1024 * 1024);
    pthread_t thread;
    auto body = [](void* data) -> void* {
        auto& job = *static_cast<Job*>(data);
        try {
            job.context.emplace(config::build_app_context(config::embedded_assets()));
        } catch (const std::exception& error) {
            job.failure = error.what();
        }
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, &job) != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        std::abort();
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "the generated configuration failed during creation: %s\n", job.failure.c_str());
        std::exit(101);
    }
    return std::move(*job.context);
}

// Arguments that are not valid UTF-8 travel with replacement characters.
std::vector<std::string> argument_texts(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(support::make_valid_utf8(argv[i]));
    return arguments;
}

std::filesystem::path current_directory()
{
    std::error_code error;
    auto directory = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : directory;
}

std::string directory_text(const std::filesystem::path& directory)
{
    const auto& raw = directory.native();
    return support::make_valid_utf8(raw) == raw ? raw : std::string();
}

bool has_flag(const std::vector<std::string>& arguments, std::string_view flag)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == flag)
            return true;
    }
    return false;
}

} // namespace

void prepare_process()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

void desktop_main(int argc, char** argv)
{
    run(argc, argv);
}

void run(int argc, char** argv)
{
    // The managed records, made in their fixed order. They and the
    // configuration are never destroyed: worker threads may still use them
    // while the process ends.
    static auto& state = *new lib::ManagedState;
    static const auto& app = *new config::AppContext(build_configuration());
    const auto arguments = argument_texts(argc, argv);

    static shell::Shell* running = nullptr;
    auto emit = [](std::string_view name, const support::Json& payload) { running->emit(std::string(name), payload); };
    lib::DocumentIntake intake { state.pending_open,
        // A document launched is the user's choice for this run only: a note
        // opened in a shared folder must not open that folder for good.
        [](const std::string& path) { return running->fs_scope().allow_document(path, shell::GrantLife::ThisRun); }, emit };

    lib::Dispatcher dispatcher(lib::command_table({
        { state, app.identity.version, [](int status) { running->request_exit(status); } },
        emit,
        // A note the program renamed or moved stays readable at its new place.
        [](const std::string& from, const std::string& to) { running->fs_scope().follow_move(from, to); },
        // So does a note it made beside a document opened from outside.
        [](const std::string& path) { running->fs_scope().follow_creation(path); },
    }));

    auto stop_owned_runtime = [] { assistant::stop_owned_local_ai_runtime(state.assistant); };
    shell::ShellHooks hooks;
    hooks.invoke = [&dispatcher](support::CommandCall call) { return dispatcher.dispatch_command(std::move(call)); };
    hooks.on_run_event = [stop_owned_runtime](const shell::RunEvent& event) {
        if (event.kind == shell::RunEventKind::Exit)
            stop_owned_runtime();
        if (event.kind != shell::RunEventKind::ExitRequested)
            return shell::ExitDecision::LetThrough;
        if (!running->has_main_window()) {
            stop_owned_runtime();
            return shell::ExitDecision::LetThrough;
        }
        switch (state.app_exit.on_exit_request()) {
        case lib::ExitVerdict::HoldAndAsk:
            running->ask_main_window("app-exit-requested");
            return shell::ExitDecision::HoldBack;
        case lib::ExitVerdict::Hold:
            // No page listens yet (still starting, or reloading after its
            // process ended), so none holds unsaved work: a signal ends the
            // program at once, as the window's close does then, instead of
            // waiting for a page that may be minutes away.
        case lib::ExitVerdict::LetThrough:
            break;
        }
        stop_owned_runtime();
        return shell::ExitDecision::LetThrough;
    };
    hooks.setup = [&intake, &arguments] { lib::queue_opened_documents(intake, arguments, current_directory()); };
    hooks.page_lost = [](const std::string& label) {
        if (label == "main")
            state.app_exit.renderer_lost();
    };

    shell::Shell shell(app, { .automation = has_flag(arguments, "--automation") }, std::move(hooks));
    running = &shell;

    auto role = shell::claim_single_instance(arguments, directory_text(current_directory()),
        [&intake](std::vector<std::string> launch, std::string directory) {
            std::filesystem::path base = directory.empty() ? current_directory() : std::filesystem::path(directory);
            lib::queue_opened_documents(intake, launch, base);
            running->present_main_window();
        });
    if (role == shell::InstanceRole::HandedOver)
        std::exit(0);

    std::exit(shell.run());
}

} // namespace brin
