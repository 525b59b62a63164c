#pragma once
// A cancel or running flag shared between a managed record and the work it
// controls; it lives as long as its last holder.

#include <atomic>
#include <memory>

namespace brin::support {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

/// A new shared flag, false.
inline CancelFlag new_cancel_flag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

} // namespace brin::support
