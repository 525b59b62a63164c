#include "lib/ordered_writes.h"

#include <gtest/gtest.h>

namespace brin::lib {
namespace {

// Writes are held by the test and finished by hand, so every interleaving
// is chosen by the test.
struct Harness {
    OrderedWrites writes;
    std::vector<std::string> started;
    std::map<std::string, std::function<void()>> finishers;

    void submit(std::string name, std::vector<std::string> keys)
    {
        writes.submit(std::move(keys), [this, name](std::function<void()> done) {
            started.push_back(name);
            finishers[name] = std::move(done);
        });
    }
    void finish(const std::string& name) { std::exchange(finishers[name], {})(); }
};

TEST(OrderedWrites, StartsEachWriteAfterTheEarlierOnesOfItsDocuments)
{
    Harness h;
    h.submit("a1", { "/a" });
    h.submit("b1", { "/b" });
    h.submit("rename a->b", { "/a", "/b" });
    h.submit("a2", { "/a" });
    h.submit("c1", { "/c" });
    h.submit("none", {});
    EXPECT_EQ(h.started, (std::vector<std::string> { "a1", "b1", "c1", "none" }));

    h.finish("a1");  // the rename still waits for b1
    EXPECT_EQ(h.started.size(), 4u);
    h.finish("b1");
    EXPECT_EQ(h.started.back(), "rename a->b");
    h.finish("rename a->b");
    EXPECT_EQ(h.started.back(), "a2");
    h.finish("a2");
    h.submit("a3", { "/a", "/a" });  // a key named twice is one key
    EXPECT_EQ(h.started.back(), "a3");
}

} // namespace
} // namespace brin::lib
