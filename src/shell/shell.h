#pragma once
// The web-view shell: the application's windows by label, the command
// transport between their pages and the backend, the private URI schemes,
// the services the pages call as "plugin:<service>|<operation>", event
// delivery and the exit path. It runs the GTK main loop on the main thread.
//
//   Shell shell(app, options, { .invoke = handle_invoke, .on_run_event = on_run_event, .setup = setup_hook });
//   return shell.run();
//
// Application commands go to `hooks.invoke`; the shell answers "plugin:"
// calls itself after the permission check. It knows nothing of documents,
// history or exports.

#include "config/app_context.h"
#include "shell/path_scope.h"
#include "support/command_call.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brin::shell {

/// Sent to a window whose page listens for it instead of closing the window.
inline constexpr std::string_view kCloseRequestedEvent = "brindlemar://close-requested";
/// Files dropped on a window whose settings enable drops: {paths, addresses (dropped items that are
/// not local files), position: {x, y}}.
inline constexpr std::string_view kDragDropEvent = "brindlemar://drag-drop";
/// A primary-button press on a window's web view, sent as GTK hands it to the view: {x, y} in the view.
inline constexpr std::string_view kPointerPressEvent = "brindlemar://pointer-press";
/// A dead key pressed on a window's web view, sent as GTK hands it to the view: {name} (the key's
/// name, "dead_circumflex"): a page with no text field focused gets the key with no accent named.
inline constexpr std::string_view kDeadKeyEvent = "brindlemar://dead-key";

struct LaunchOptions {
    bool automation = false;  // only when a WebDriver session launched us
};

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
    RunEventKind kind;
    std::optional<int> status;  // an exit request's status, when it has one
};

enum class ExitDecision { LetThrough, HoldBack };

struct ShellHooks {
    /// Application commands; false when the name is unknown.
    std::function<bool(support::CommandCall)> invoke;
    /// Every run event; only an exit request's answer is used.
    std::function<ExitDecision(const RunEvent&)> on_run_event;
    /// Once, on the main thread, after the configured windows exist.
    std::function<void()> setup;
    /// The page of a window crashed or was replaced by a reload.
    std::function<void(const std::string& label)> page_lost;
};

struct ShellState;

class Shell {
public:
    Shell(const config::AppContext& app, LaunchOptions options, ShellHooks hooks);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    /// Runs the main loop until an exit is let through; the exit status.
    int run();

    /// Any thread. Delivery happens on the main thread; failures are silent.
    void emit(std::string name, support::Json payload);
    void emit_to(std::string label, std::string name, support::Json payload);

    /// Any thread: sends `event` (an exit request) to the window "main"; a
    /// page that does not answer within two seconds cannot hold the exit:
    /// the user is asked whether to close the window without it.
    void ask_main_window(std::string event);

    /// Any thread: raises an exit request carrying `status` from the loop,
    /// after the caller has returned.
    void request_exit(int status);

    /// Any thread: shows, unminimises and focuses the window "main".
    void present_main_window();

    /// Main thread: the window "main" exists and holds a web view.
    bool has_main_window() const;

    /// The file service's scope, which grows by the documents opened from
    /// outside. Thread-safe.
    FsScope& fs_scope();

private:
    std::unique_ptr<ShellState> m_state;
};

/// Runs `task` on the main loop's thread (at once when called there).
void run_on_main(std::function<void()> task);

} // namespace brin::shell
