#pragma once
// How an install ends when it produces no outcome, and the outcome object
// the install commands answer with.

#include "export/installer/installer_profile.h"
#include "support/command_args.h"

#include <string>
#include <variant>

namespace brin::installer {

/// Cancelled: the cancel flag won a network wait. Paused: recoverable,
/// what was verified or saved stays. Failed: refused, nothing unverified was
/// installed. `reason` names a cause the page words itself: "offline" when
/// the release server could not be reached at all.
struct InstallStop {
    enum class Kind { Cancelled, Paused, Failed };
    Kind kind { Kind::Paused };
    std::string message;
    std::string reason {};

    static InstallStop cancelled() { return { Kind::Cancelled, {} }; }
    static InstallStop paused(std::string message) { return { Kind::Paused, std::move(message) }; }
    static InstallStop offline(std::string message) { return { Kind::Paused, std::move(message), "offline" }; }
    static InstallStop failed(std::string message) { return { Kind::Failed, std::move(message) }; }
    bool operator==(const InstallStop&) const = default;
};

/// A pipeline step's value, or the stop that ends the install.
template<typename T>
using StepResult = std::variant<T, InstallStop>;

struct InstallOutcome {
    std::string outcome;  // "installed", "paused", "cancelled", "fallback"
    std::string message;
    std::string reason {};

    /// {"outcome","message","fallbackUrl"} with the profile's fallback page,
    /// and "reason" when the stop named one.
    support::Json to_json(const InstallerProfile& profile) const;
};

/// Maps a stop to the outcome the command answers with.
InstallOutcome outcome_of(const InstallStop& stop, const InstallerProfile& profile);

} // namespace brin::installer
