#pragma once
// The event listeners that one page registered. A listener names an event
// and a target: every target ("Any"), or one window label. The backend
// delivers an event to each matching listener by calling the page's
// handler callback with {event, id, payload}.


#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::shell {

struct EventListener {
    std::uint64_t id;
    std::string event;
    std::optional<std::string> target_label;  // none: every target
    std::uint64_t handler;                    // the page's callback number
};

/// Letters, digits, "-", "/", ":" and "_"; not empty.
bool is_valid_event_name(std::string_view name);

class EventListeners {
public:
    std::uint64_t listen(std::string event, std::optional<std::string> target_label, std::uint64_t handler);
    void unlisten(std::string_view event, std::uint64_t id);

    /// The listeners that an event reaches. `to_label` is none for an event
    /// sent to every page, else the label it was sent to: listeners for
    /// every target receive it too.
    std::vector<EventListener> reached_by(std::string_view event, const std::optional<std::string>& to_label) const;

    bool listens_for(std::string_view event) const;

    /// The page is gone: its callbacks no longer exist.
    void clear() { m_listeners.clear(); }

private:
    std::uint64_t m_next_id = 1;
    std::vector<EventListener> m_listeners;
};

} // namespace brin::shell
