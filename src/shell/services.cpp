// Routing of "plugin:<service>|<operation>" calls: the permission check,
// then the service. File work runs on the blocking pool; the rest is
// quick and runs here on the main thread.

#include "shell/fs_service.h"
#include "shell/shell_state.h"
#include "support/task_runtime.h"

namespace brin::shell {

namespace {

using support::Error;
using support::Json;

// Handles listen, unlisten, emit and emit_to. The event name is checked before the operation is
// looked at, so an unknown operation with a bad name reports the name.
ServiceReply run_event_operation(ShellState& shell, WebWindow& window, const ServiceCall& call)
{
    support::CommandArgs args("plugin:event|" + call.operation, call.arguments);
    auto event = BRIN_TRY(args.required<std::string>("event"));
    if (!is_valid_event_name(event))
        return Error("invalid event name: " + event);
    if (call.operation == "listen") {
        auto target = BRIN_TRY(args.optional<Json>("target")).value_or(Json::object());
        auto handler = BRIN_TRY(args.required<std::uint64_t>("handler"));
        std::optional<std::string> label;
        // Only a target with a kind other than "Any" and a string label narrows the listener:
        // {kind: "Window", label: "main"} gives "main", while {label: "main"} counts as "Any" and
        // leaves the label empty.
        if (target.is_object() && target.value("kind", "Any") != "Any" && target.contains("label") && target["label"].is_string())
            label = target["label"].get<std::string>();
        // The number returned here is the one the page hands back as "eventId" to unlisten.
        return ServiceValue(Json(window.listeners.listen(event, label, handler)));
    }
    if (call.operation == "unlisten") {
        window.listeners.unlisten(event, BRIN_TRY(args.required<std::uint64_t>("eventId")));
        return ServiceValue(Json(nullptr));
    }
    // A missing payload is delivered as null, so listeners still get a payload field.
    auto payload = BRIN_TRY(args.optional<Json>("payload")).value_or(Json(nullptr));
    if (call.operation == "emit") {
        shell.deliver(event, payload, std::nullopt);
        return ServiceValue(Json(nullptr));
    }
    if (call.operation == "emit_to") {
        auto target = BRIN_TRY(args.required<Json>("target"));
        if (!target.is_object() || !target.contains("label") || !target["label"].is_string())
            return args.invalid("target", "expected an object with a label");
        shell.deliver(event, payload, target["label"].get<std::string>());
        return ServiceValue(Json(nullptr));
    }
    return Error("Command plugin:event|" + call.operation + " not found");
}

} // namespace

// Checks the permission first, then splits the command and hands the call to its service. Some
// branches answer here with the returned value; the others pass the replier on.
void ShellState::run_service(WebWindow& window, PageCall page_call, Replier reply)
{
    // A reference into page_call, which stays valid below because only the other members are moved
    // out.
    const auto& key = page_call.command;
    auto scopes = PermissionTable::application().check(key, window.label);
    if (!scopes) {
        reply(Error("Command " + key + " not allowed by ACL"));
        return;
    }
    auto bar = key.find('|');
    // The 7 skips "plugin:". For "plugin:fs|read" the bar is at 9, so the service is the 2
    // characters "fs" and the operation "read". Without a bar the rest is the service and the
    // operation is empty.
    auto service = key.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    ServiceCall call { bar == std::string::npos ? "" : key.substr(bar + 1), std::move(page_call.arguments),
        std::move(page_call.headers), std::move(page_call.body), std::move(*scopes), window.label };
    if (service == "fs") {
        // The call is moved into the job, so it needs nothing from this stack frame; it does use
        // fs_scope through this, so the state must outlive the job.
        support::TaskRuntime::instance().post_blocking([this, call = std::move(call), reply]() {
            auto answer = run_fs_operation(call, fs_scope);
            // A note's text is written out here, not on the main thread: the
            // escaping of 20 MB held the window for a noticeable while.
            if (answer) {
                // Raw bytes and text that is already written out pass through unchanged.
                if (auto* json = std::get_if<support::Json>(&answer.value()))
                    answer = ServiceValue(support::JsonText::of(*json));
            }
            // The lambda is mutable so that the answer can be moved into the replier; a large file
            // would otherwise be copied once more.
            run_on_main([reply, answer = std::move(answer)]() mutable { reply(std::move(answer)); });
        });
    } else if (service == "event") {
        reply(run_event_operation(*this, window, call));
    } else if (service == "window" || service == "webview") {
        run_window_operation(*this, window, call, reply);
    } else if (service == "dialog") {
        run_dialog_operation(window, call, reply);
    } else if (service == "menu") {
        menus.run(window, call, reply);
    } else if (service == "resources") {
        reply(menus.close_resource(call));
    } else if (service == "opener") {
        run_opener_operation(*this, call, reply);
    } else {
        reply(Error("Command " + key + " not found"));
    }
}

} // namespace brin::shell
