/*
 * Looks commands up by name and gets each body run on the right thread. A call goes from
 * dispatch_command either straight through its body to the reply, or into start_task, which wraps
 * the body as a job and posts it to the task runtime. A command that names its documents up front
 * passes through m_writes before its job starts; one with an ordered body enters m_writes from
 * inside the job, through write_in_order. Posted tasks keep a pointer to the dispatcher, so it
 * must outlive them.
 */
#include "lib/dispatcher.h"

#include "support/task_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace brin::lib {

namespace {

[[noreturn]] void programming_error(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

} // namespace

CommandTable::CommandTable(std::vector<support::CommandSpec> specs)
    : m_specs(std::move(specs))
{
    for (std::size_t index = 0; index < m_specs.size(); ++index) {
        const auto& name = m_specs[index].name;
        // Checked before anything else because the length is used as an index into m_by_length,
        // which ends at kLongestCommandName.
        if (name.size() < kShortestCommandName || name.size() > kLongestCommandName)
            programming_error("command name of unsupported length: " + name);
        // The current name is not in m_by_length yet, so a hit can only be an earlier spec with
        // the same name.
        if (find(name))
            programming_error("command registered twice: " + name);
        m_by_length[name.size()].push_back(index);
    }
}

const support::CommandSpec* CommandTable::find(std::string_view name) const
{
    if (name.size() < kShortestCommandName || name.size() > kLongestCommandName)
        return nullptr;
    // Only names of equal length are compared: "app_version" has 11 bytes, so just the specs
    // listed under 11 are looked at.
    for (auto index : m_by_length[name.size()]) {
        if (m_specs[index].name == name)
            return &m_specs[index];
    }
    return nullptr;
}

Dispatcher::Dispatcher(std::vector<support::CommandSpec> specs)
    : m_table(std::move(specs))
{
}

bool Dispatcher::dispatch_command(support::CommandCall call)
{
    const auto* spec = m_table.find(call.name);
    if (!spec)
        return false;
    if (spec->synchronous) {
        auto reply = spec->body(call.args());
        call.reply(std::move(reply));
    } else {
        start_task(*spec, std::move(call));
    }
    return true;
}

void Dispatcher::start_task(const support::CommandSpec& spec, support::CommandCall call)
{
    auto& runtime = support::TaskRuntime::instance();
    // The body and arguments are copied into the job, which runs after this method has returned
    // and the call is gone.
    std::function<support::CommandReply()> job = [body = spec.body, args = call.args()] { return body(args); };
    if (spec.ordered_body) {
        job = [this, body = spec.ordered_body, args = call.args()] {
            return body(args, [this](const std::vector<std::string>& documents, const std::function<void()>& step) { write_in_order(documents, step); });
        };
    }
    if (!spec.written_documents) {
        const auto lane = spec.long_running ? support::Lane::Long : support::Lane::Quick;
        runtime.spawn([&runtime, lane, job = std::move(job), reply = std::move(call.reply)]() mutable {
            runtime.run_blocking(std::move(job), std::move(reply), lane);
        });
        return;
    }
    // Keys are found off the main thread, but in arrival order: the strand
    // hands the writes to the queue one after another.
    runtime.spawn_in_order([this, &runtime, documents = spec.written_documents, args = call.args(),
                               job = std::move(job), reply = std::move(call.reply)]() mutable {
        std::vector<std::string> keys;
        for (const auto& path : documents(args))
            keys.push_back(document_key(path));
        // The answer is handed over before done(), so the next write to the same document starts
        // only after this command has replied.
        m_writes.submit(std::move(keys), [&runtime, job = std::move(job), reply = std::move(reply)](std::function<void()> done) mutable {
            runtime.run_blocking(std::move(job), [reply = std::move(reply), done = std::move(done)](support::CommandReply answer) {
                reply(std::move(answer));
                done();
            });
        });
    });
}

void Dispatcher::write_in_order(const std::vector<std::string>& documents, const std::function<void()>& step)
{
    std::vector<std::string> keys;
    for (const auto& path : documents)
        keys.push_back(document_key(path));
    // The turn comes on whichever thread ends the previous write; the step
    // runs here, and the turn passes on even if it throws. This pool thread
    // waits meanwhile: with sixteen of them, only as many such commands
    // waiting at once could starve the writes they wait for.
    std::promise<std::function<void()>> turn;
    auto ready = turn.get_future();
    // When no earlier write holds a key, submit calls this lambda before it returns and the
    // promise is already filled when ready.get() asks. The reference to turn stays valid because
    // this function does not go on until the value has arrived.
    m_writes.submit(std::move(keys), [&turn](std::function<void()> done) { turn.set_value(std::move(done)); });
    struct Release {
        std::function<void()> done;
        ~Release() { done(); }
    } release { ready.get() };
    step();
}

std::string document_key(const std::string& path)
{
    // weakly_canonical resolves the part of the path that exists and normalises the rest, so a
    // destination still to be created gets a key too. With no links involved, "/w/./b.md" and
    // "/w/b.md" both become "/w/b.md" and share one queue.
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    if (error)
        canonical = std::filesystem::absolute(path, error).lexically_normal();
    return canonical.string();
}

} // namespace brin::lib
