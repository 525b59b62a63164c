/*
 * Checks the registry that decides which page handlers an event reaches, by event name and
 * optional target, and which names it accepts. Listeners are added first, then lookups are
 * compared as lists of handler numbers in the order of registration.
 */
#include "shell/event_listeners.h"

#include <gtest/gtest.h>

namespace brin::shell {
namespace {

std::vector<std::uint64_t> handlers(const std::vector<EventListener>& listeners)
{
    std::vector<std::uint64_t> out;
    for (const auto& listener : listeners)
        out.push_back(listener.handler);
    return out;
}

TEST(EventListeners, DeliversByNameAndTarget)
{
    EventListeners page;
    page.listen("open-pending", std::nullopt, 1);
    auto second = page.listen("open-pending", std::nullopt, 2);
    page.listen("app-exit-requested", std::string("main"), 3);
    page.listen("app-exit-requested", std::string("print-1"), 4);
    page.listen("app-exit-requested", std::nullopt, 5);

    EXPECT_EQ(handlers(page.reached_by("open-pending", std::nullopt)), (std::vector<std::uint64_t> { 1, 2 }));
    EXPECT_EQ(handlers(page.reached_by("app-exit-requested", std::string("main"))), (std::vector<std::uint64_t> { 3, 5 }));
    // Without a target the event reaches listeners bound to a target too; for "main" above,
    // handler 4 was left out because it is bound to "print-1".
    EXPECT_EQ(handlers(page.reached_by("app-exit-requested", std::nullopt)), (std::vector<std::uint64_t> { 3, 4, 5 }));
    EXPECT_TRUE(page.reached_by("open-pendingx", std::nullopt).empty());

    page.unlisten("other-event", second);  // the id belongs to another name
    // Both are still there, so removal needs the name and the id to match.
    EXPECT_EQ(page.reached_by("open-pending", std::nullopt).size(), 2u);
    page.unlisten("open-pending", second);
    EXPECT_EQ(handlers(page.reached_by("open-pending", std::nullopt)), (std::vector<std::uint64_t> { 1 }));
    // Handler 1 is still registered here, so the empty result comes from clear.
    page.clear();
    EXPECT_FALSE(page.listens_for("open-pending"));
}

TEST(EventListeners, AcceptsTheShellsEventNameCharacters)
{
    for (const char* name : { "open-pending", "brindlemar://close-requested", "a_b/c:1" })
        EXPECT_TRUE(is_valid_event_name(name)) << name;
    for (const char* name : { "", "open pending", "x.y", "é", "a\"b" })
        EXPECT_FALSE(is_valid_event_name(name)) << name;
}

} // namespace
} // namespace brin::shell
