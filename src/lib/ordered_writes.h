#pragma once
// Applies writes to the same document in the order the calls arrived, while
// writes to different documents run side by side. A write waits in a queue
// per document key (a rename holds two keys) and starts only when it is the
// oldest waiting write of every key it names. Nothing blocks while a write
// waits: the finishing write starts its successors.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace brin::lib {

class OrderedWrites {
public:
    /// A write: starts its work and calls `done` once when it has ended.
    using Write = std::function<void(std::function<void()> done)>;

    /// Queues `write` behind every earlier write naming one of `keys`. Must
    /// be called in arrival order (the dispatcher calls it from one strand).
    void submit(std::vector<std::string> keys, Write write);

private:
    struct Pending {
        std::vector<std::string> keys;
        Write write;
        bool started = false;
    };

    bool is_ready(std::uint64_t ticket) const;
    void start(std::uint64_t ticket, Write write);
    void finish(std::uint64_t ticket);

    std::mutex m_mutex;
    std::uint64_t m_next_ticket = 0;
    std::map<std::string, std::vector<std::uint64_t>> m_queues;  // oldest first
    std::map<std::uint64_t, Pending> m_pending;
};

} // namespace brin::lib
