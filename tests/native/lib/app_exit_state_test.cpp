/*
 * Walks the exit handshake between the application and its page through every row of a transition
 * table, then through one longer sequence. Each row builds a fresh state, brings it to the
 * starting flags, performs one step and compares both the answer and the resulting flags. An exit
 * request is held, put to the page or let through, depending on whether the page is ready and the
 * exit approved.
 */
#include "lib/app_exit_state.h"

#include <gtest/gtest.h>

namespace brin::lib {
namespace {

using Flags = AppExitState::Flags;

enum class Step { ExitRequest, RendererReady, Approve, RendererLost };

struct Transition {
    const char* name;
    Flags from;  // {renderer_ready, exit_pending, exit_approved}
    Step step;
    Flags to;
    ExitVerdict verdict = ExitVerdict::Hold;  // exit requests only
    bool ready_answer = false;               // renderer-ready calls only
};

// Brings a fresh record into `flags` through its public operations (a
// request pends only while the page is not ready, so never both).
void reach(AppExitState& state, Flags flags)
{
    // The order matters: a request made after approval would go through instead of pending, and
    // approval clears a pending request. Starting flags that combine those two therefore cannot be
    // reached.
    if (flags.renderer_ready)
        state.renderer_ready();
    if (flags.exit_pending)
        state.on_exit_request();
    if (flags.exit_approved)
        state.approve();
}

TEST(AppExitState, FollowsTheHandshakeTable)
{
    const Transition table[] = {
        { "request before ready is remembered", { false, false, false }, Step::ExitRequest, { false, true, false }, ExitVerdict::Hold },
        { "second request before ready", { false, true, false }, Step::ExitRequest, { false, true, false }, ExitVerdict::Hold },
        { "ready with nothing pending", { false, false, false }, Step::RendererReady, { true, false, false }, {}, false },
        { "ready reports the pending request", { false, true, false }, Step::RendererReady, { true, false, false }, {}, true },
        { "request while ready asks the page", { true, false, false }, Step::ExitRequest, { true, false, false }, ExitVerdict::HoldAndAsk },
        { "a reloaded page reports ready again", { true, false, false }, Step::RendererReady, { true, false, false }, {}, false },
        { "approval clears the pending request", { false, true, false }, Step::Approve, { false, false, true } },
        { "approved request goes through", { true, false, true }, Step::ExitRequest, { true, false, true }, ExitVerdict::LetThrough },
        { "approved before ready goes through", { false, false, true }, Step::ExitRequest, { false, false, true }, ExitVerdict::LetThrough },
        { "lost page is asked again only when ready", { true, false, false }, Step::RendererLost, { false, false, false } },
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        AppExitState state;
        reach(state, t.from);
        // Confirms that the starting point was really reached. A row with an impossible
        // combination stops the test here instead of giving a misleading result below.
        ASSERT_EQ(state.flags(), t.from);
        switch (t.step) {
        case Step::ExitRequest:
            EXPECT_EQ(state.on_exit_request(), t.verdict);
            break;
        case Step::RendererReady:
            EXPECT_EQ(state.renderer_ready(), t.ready_answer);
            break;
        case Step::Approve:
            state.approve();
            break;
        case Step::RendererLost:
            state.renderer_lost();
            break;
        }
        EXPECT_EQ(state.flags(), t.to);
    }
}

TEST(AppExitState, AnExitRequestedWhileThePageReloadsReachesTheNextPage)
{
    AppExitState state;
    state.renderer_ready();
    state.renderer_lost();
    // Losing the page cleared readiness, so the request is remembered rather than put to a page
    // that is gone.
    EXPECT_EQ(state.on_exit_request(), ExitVerdict::Hold);
    EXPECT_TRUE(state.renderer_ready());
    // The first ready call handed over the pending request and cleared it, so a second one must
    // not report the same exit again.
    EXPECT_FALSE(state.renderer_ready());
}

} // namespace
} // namespace brin::lib
