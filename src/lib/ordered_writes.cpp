/*
 * Orders writes with tickets. submit appends a new ticket to the queue of each key it names, a
 * ticket may run once it heads all of those queues, and finish removes it and starts the tickets
 * this unblocked. m_mutex guards both maps, but writes are started after it is released, because a
 * write may call done at once and finish locks the same mutex.
 */
#include "lib/ordered_writes.h"

#include <algorithm>

namespace brin::lib {

bool OrderedWrites::is_ready(std::uint64_t ticket) const
{
    const auto& pending = m_pending.at(ticket);
    return std::all_of(pending.keys.begin(), pending.keys.end(),
        [&](const std::string& key) { return m_queues.at(key).front() == ticket; });
}

void OrderedWrites::submit(std::vector<std::string> keys, Write write)
{
    std::sort(keys.begin(), keys.end());
    // A ticket queued twice under one key would meet itself in finish as its own successor, after
    // its record was already taken out of m_pending.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::uint64_t ticket;
    bool ready;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_next_ticket++;
        for (const auto& key : keys)
            m_queues[key].push_back(ticket);
        auto& pending = m_pending[ticket];
        pending.keys = std::move(keys);
        ready = is_ready(ticket);
        if (ready)
            pending.started = true;
        else
            pending.write = std::move(write);
    }
    if (ready)
        start(ticket, std::move(write));
}

void OrderedWrites::start(std::uint64_t ticket, Write write)
{
    write([this, ticket] { finish(ticket); });
}

void OrderedWrites::finish(std::uint64_t ticket)
{
    std::vector<std::pair<std::uint64_t, Write>> runnable;
    {
        std::lock_guard lock(m_mutex);
        auto node = m_pending.extract(ticket);
        for (const auto& key : node.mapped().keys) {
            auto& queue = m_queues[key];
            // The finished ticket is at the front, since it could only start as the head of each
            // of its queues.
            queue.erase(queue.begin());
            if (queue.empty()) {
                m_queues.erase(key);
                continue;
            }
            auto next = queue.front();
            auto& pending = m_pending.at(next);
            // Heading this queue is not enough. With ticket 0 on a, 1 on b and 2 on both,
            // finishing 0 leaves 2 waiting behind 1; finishing 1 then starts it.
            if (!pending.started && is_ready(next)) {
                pending.started = true;
                runnable.emplace_back(next, std::move(pending.write));
            }
        }
    }
    for (auto& [next, write] : runnable)
        start(next, std::move(write));
}

} // namespace brin::lib
