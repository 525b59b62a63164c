/*
 * Keeps a page's listeners in one vector, in the order they were registered, and matches them by
 * event name and target label. The id that listen returns is what unlisten needs later, together
 * with the same event name.
 */
#include "shell/event_listeners.h"

#include <algorithm>

namespace brin::shell {

bool is_valid_event_name(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::uint64_t EventListeners::listen(std::string event, std::optional<std::string> target_label, std::uint64_t handler)
{
    // Ids are not reused, even after clear, so a late unlisten cannot remove a newer listener.
    auto id = m_next_id++;
    m_listeners.push_back({ id, std::move(event), std::move(target_label), handler });
    return id;
}

void EventListeners::unlisten(std::string_view event, std::uint64_t id)
{
    std::erase_if(m_listeners, [&](const EventListener& listener) { return listener.id == id && listener.event == event; });
}

std::vector<EventListener> EventListeners::reached_by(std::string_view event, const std::optional<std::string>& to_label) const
{
    // Holds copies, so the result stays valid when listeners come or go during delivery.
    std::vector<EventListener> reached;
    for (const auto& listener : m_listeners) {
        if (listener.event != event)
            continue;
        // A listener on "main" gets an event sent to "main" or to every page, but not one sent to
        // "prefs".
        if (!listener.target_label || !to_label || listener.target_label == to_label)
            reached.push_back(listener);
    }
    return reached;
}

bool EventListeners::listens_for(std::string_view event) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(), [&](const EventListener& listener) { return listener.event == event; });
}

} // namespace brin::shell
