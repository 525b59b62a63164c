/*
 * Talks to the local engine for two jobs, pulling a model and trying one out, both refused for
 * names outside a fixed catalog. A pull streams newline-separated JSON: chunks collect in a
 * buffer, complete lines are cut off and parsed, and a parsed line becomes a progress event or
 * ends the pull. The test sends one fixed prompt, then judges the whole answer. Pausing works
 * through the flag in AssistantState, which a pull clears as it starts.
 */
#include "assistant/local_models.h"
#include "support/http.h"

#include <array>
#include <cmath>

namespace brin::assistant {

using support::Error;
using support::HttpError;
using support::Json;

namespace {

constexpr const char* not_in_catalog = "This model is not in Brindlemar's checked local catalog.";

// Only a non-negative whole number counts; -1, 1.5, text or an absent key all give 0. The
// `contains` test must come first, since `[]` on a const Json must not be given a missing key.
std::uint64_t byte_count(const Json& line, const char* key)
{
    if (!line.contains(key) || !line[key].is_number_unsigned())
        return 0;
    return line[key].get<std::uint64_t>();
}

bool is_blank(std::string_view text)
{
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

} // namespace

bool is_catalog_model(std::string_view model)
{
    // Names must match exactly, tag and case included, so "qwen3.5" alone is refused.
    static constexpr std::array<std::string_view, 4> catalog { "qwen3.5:0.8b", "qwen3.5:2b", "qwen3.5:4b", "qwen3.5:9b" };
    return std::find(catalog.begin(), catalog.end(), model) != catalog.end();
}

Json pull_progress_payload(const std::string& model, const Json& line)
{
    // A line that parsed but is no object, such as `7`, still gives a full payload: status
    // "Downloading" and both counts 0.
    bool object = line.is_object();
    return Json {
        { "model", model },
        { "status", object && line.contains("status") && line["status"].is_string() ? line["status"].get<std::string>() : "Downloading" },
        { "completed", object ? byte_count(line, "completed") : 0 },
        { "total", object ? byte_count(line, "total") : 0 },
    };
}

support::CommandReply pull_local_ai_model(AssistantState& state, const support::EmitEvent& emit, const std::string& model,
    const LocalEngine& engine)
{
    if (!is_catalog_model(model))
        return Error(not_in_catalog);
    // A pause left over from an earlier pull would otherwise stop this one at once.
    state.model_pull_cancel_requested = false;
    auto client = support::HttpClient::create({
        .connect_timeout = std::chrono::seconds(3),
        .total_timeout = std::chrono::seconds(14400),
        .user_agent = {},
        .redirect_policy = {},
    });
    if (!client)
        return client.error();

    support::HttpRequest request { .method = "POST", .url = engine.base_url + "/api/pull", .headers = { { "Content-Type", "application/json" } },
        .body = Json { { "model", model }, { "stream", true }, { "insecure", false } }.dump(), .max_response_bytes = {} };
    // The pause flag lives in the managed state for the whole program; the
    // client watches it while it waits, so a pause is noticed even when the
    // engine sends nothing.
    support::CancelFlag pause(std::shared_ptr<void>(), &state.model_pull_cancel_requested);
    // The handlers can only answer false to stop the stream, so they leave the reason here for the
    // code after it.
    std::optional<Error> failure;
    std::string pending;
    auto on_head = [&](const support::HttpHead& head) {
        if (head.status >= 400) {
            failure = Error("The model registry rejected the download: " + support::http_status_error_text(head.status, request.url));
            return false;
        }
        return true;
    };
    auto on_chunk = [&](std::string_view chunk) {
        pending.append(chunk);
        // Counts the unfinished line plus the whole new chunk, before any line is cut off, which
        // bounds the buffer when no newline ever comes.
        if (pending.size() > max_progress_line_bytes) {
            failure = Error("The local engine returned an invalid progress stream.");
            return false;
        }
        // A chunk may end inside a line. After `{"total":9}`, a newline and `{"to`, one event is
        // sent and `{"to` stays in the buffer until a later chunk completes it.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            auto line = Json::parse(pending.substr(0, end), nullptr, false);
            pending.erase(0, end + 1);
            // Blank lines land here too, since empty text is not JSON.
            if (line.is_discarded())
                continue;
            // A line naming an error ends the pull; it must never read as
            // a finished download.
            if (line.is_object() && line.contains("error")) {
                const auto& reason = line["error"];
                failure = Error("The model registry rejected the download: " + (reason.is_string() ? reason.get<std::string>() : reason.dump()));
                return false;
            }
            if (emit)
                emit("local-ai-progress", pull_progress_payload(model, line));
        }
        return true;
    };
    auto streamed = client->stream(request, pause, on_head, on_chunk);
    // Read before the stream's own result, so the precise reason wins over a general one.
    if (failure)
        return *failure;
    if (!streamed) {
        switch (streamed.error().kind) {
        case HttpError::Kind::Cancelled: return Error("Download paused. Ollama can reuse completed parts when you resume.");
        case HttpError::Kind::Send:
        case HttpError::Kind::TimedOut: return Error("The local engine is not reachable. Start it and try again.");
        default: return Error("The model download was interrupted: " + streamed.error().message);
        }
    }
    return Json(nullptr);
}

support::CommandReply test_local_ai_model(const std::string& model, const LocalEngine& engine)
{
    if (!is_catalog_model(model))
        return Error(not_in_catalog);
    auto client = support::HttpClient::create({
        .connect_timeout = std::chrono::seconds(2),
        .total_timeout = std::chrono::seconds(90),
        .user_agent = {},
        .redirect_policy = {},
    });
    if (!client)
        return client.error();
    Json body {
        { "model", model },
        { "stream", false },
        { "think", false },
        { "keep_alive", "30s" },
        { "messages", Json::array({ { { "role", "user" }, { "content", "Rewrite clearly: The meeting was moved due to the fact that the room was unavailable." } } }) },
        { "options", { { "temperature", 0 }, { "seed", 42 }, { "num_ctx", 2048 }, { "num_predict", 80 } } },
    };
    auto url = engine.base_url + "/api/chat";
    // The steady clock keeps the measured time right if the wall clock is set meanwhile; the span
    // takes in any model loading the engine does first.
    auto started = std::chrono::steady_clock::now();
    auto answer = client->send({ .method = "POST", .url = url, .headers = { { "Content-Type", "application/json" } },
        .body = body.dump(), .max_response_bytes = {} });
    if (!answer) {
        auto kind = answer.error().kind;
        if (kind == HttpError::Kind::Send || kind == HttpError::Kind::TimedOut)
            return Error("The local model did not respond. Try a smaller model or restart Ollama.");
        return Error("The local model returned an unreadable test response.");
    }
    if (answer->head.status >= 400)
        return Error("The local model could not load: " + support::http_status_error_text(answer->head.status, url));
    auto reply = Json::parse(answer->body, nullptr, false);
    if (reply.is_discarded())
        return Error("The local model returned an unreadable test response.");
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    // Stays false for a missing, mistyped or blank answer. That is still a normal reply with
    // `ready` false, not an Error.
    bool ready = false;
    if (reply.is_object() && reply.contains("message") && reply["message"].is_object()
        && reply["message"].contains("content") && reply["message"]["content"].is_string())
        ready = !is_blank(reply["message"]["content"].get<std::string>());
    Json tokens_per_second = nullptr;
    if (reply.is_object() && reply.contains("eval_count") && reply["eval_count"].is_number()
        && reply.contains("eval_duration") && reply["eval_duration"].is_number()) {
        // The duration is in nanoseconds: 80 tokens in 4,000,000,000 make 80 / 4 = 20 a second. A
        // zero duration yields infinity or NaN in floating point, so checking after the division
        // is enough and the field stays null.
        double duration = reply["eval_duration"].get<double>();
        double rate = reply["eval_count"].get<double>() / (duration / 1e9);
        if (duration > 0 && std::isfinite(rate))
            tokens_per_second = rate;
    }
    return Json {
        { "ready", ready },
        { "elapsedMs", static_cast<std::uint64_t>(elapsed.count()) },
        { "tokensPerSecond", tokens_per_second },
        { "message", ready ? "Local assistance is ready." : "The model returned no usable text." },
    };
}

} // namespace brin::assistant
