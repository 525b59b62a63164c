// The command transport's entry: every keyed call from a page passes the
// origin check and the strict reading of its arguments, then goes to a
// shell service ("plugin:…") or to the application's dispatcher.

#include "shell/shell_state.h"

namespace brin::shell {

namespace {

bool is_own_page(WebKitWebView* view)
{
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string_view(uri).starts_with(std::string(config::kAppOrigin) + "/");
}

} // namespace

void ShellState::handle_call(WebWindow& window, PageCall call, Replier reply)
{
    if (!is_own_page(window.view)) {
        reply(support::Error("Command " + call.command + " not allowed by ACL"));
        return;
    }
    if (call.refusal) {
        reply(*call.refusal);
        return;
    }
    if (call.command.starts_with("plugin:")) {
        run_service(window, std::move(call), std::move(reply));
        return;
    }
    std::string name = call.command;
    support::CommandCall command { std::move(call.command), std::move(call.arguments), std::move(call.body), window.label,
        [reply](support::CommandReply answer) {
            // The text is written on the answering thread; WebKit is
            // touched only on the main thread.
            auto ready = answer ? ServiceReply(ServiceValue(support::JsonText { std::move(answer).text() })) : ServiceReply(answer.error());
            run_on_main([reply, ready = std::move(ready)]() mutable { reply(std::move(ready)); });
        } };
    if (!hooks.invoke(std::move(command)))
        reply(support::Error("Command " + name + " not found"));
}

} // namespace brin::shell
