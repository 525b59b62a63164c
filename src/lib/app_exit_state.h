#pragma once
// The exit handshake's record. An exit request is let through only once
// the user approved it; otherwise it is held back and the page is asked, at
// once when it is listening, or when it reports ready.

#include <mutex>

namespace brin::lib {

enum class ExitVerdict {
    LetThrough,  // approved: stop the runtime and end the loop
    HoldAndAsk,  // held back; send "app-exit-requested" to the main window
    Hold,        // held back; the page is asked when it reports ready
};

class AppExitState {
public:
    struct Flags {
        bool renderer_ready = false;
        bool exit_pending = false;
        bool exit_approved = false;
        bool operator==(const Flags&) const = default;
    };

    /// An exit request while the main window exists.
    ExitVerdict on_exit_request();

    /// `app_exit_renderer_ready`: true when an exit waits for the prompt.
    bool renderer_ready();

    /// `resolve_app_exit` with approval.
    void approve();

    /// The page that listened is gone (crashed or reloaded): ask again only
    /// after the next page reports ready.
    void renderer_lost();

    Flags flags() const;

private:
    mutable std::mutex m_mutex;
    Flags m_flags;
};

} // namespace brin::lib
