// The command transport's entry: every keyed call from a page passes the
// origin check and the strict reading of its arguments, then goes to a
// shell service ("plugin:…") or to the application's dispatcher.
//
// Calls are handled in the order the page posted them (a save must never be
// overtaken by the save after it), but reading a large one (a note's 20 MB
// text as JSON) would hold the main loop for a noticeable while: it is read
// on the blocking pool, and the calls posted after it wait for it.

#include "shell/shell_state.h"
#include "support/task_runtime.h"

namespace brin::shell {

namespace {

/// Messages up to this many characters are read at once on the main thread.
constexpr std::size_t kReadOnMainLimit = 64 * 1024;

bool is_own_page(WebKitWebView* view)
{
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string_view(uri).starts_with(std::string(config::kAppOrigin) + "/");
}

} // namespace

void ShellState::receive_call(WebWindow& window, PostedCall posted, Replier reply)
{
    auto arrived = std::make_shared<ArrivingCall>(ArrivingCall { window.label, std::move(reply), std::nullopt, false });
    arriving.push_back(arrived);
    if (posted.size() <= kReadOnMainLimit) {
        arrived->call = read_page_call(std::move(posted));
        arrived->read = true;
        pass_read_calls();
        return;
    }
    support::TaskRuntime::instance().post_blocking([this, arrived, posted = std::move(posted)]() mutable {
        auto call = read_page_call(std::move(posted));
        run_on_main([this, arrived, call = std::move(call)]() mutable {
            arrived->call = std::move(call);
            arrived->read = true;
            pass_read_calls();
        });
    });
}

void ShellState::pass_read_calls()
{
    while (!arriving.empty() && arriving.front()->read) {
        auto next = std::move(arriving.front());
        arriving.pop_front();
        // A message of another form, or one whose window has gone, is
        // dropped; WebKit settles the page's promise with an empty value.
        auto* target = window(next->label);
        if (next->call && target && target->view)
            handle_call(*target, std::move(*next->call), std::move(next->reply));
    }
}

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
