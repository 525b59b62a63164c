/*
 * Turns a stop into an outcome, and an outcome into the JSON the page receives.
 */
#include "export/installer/install_stop.h"

namespace brin::installer {

support::Json InstallOutcome::to_json(const InstallerProfile& profile) const
{
    support::Json json {
        { "outcome", outcome },
        { "message", message },
        { "fallbackUrl", profile.fallback_url },
    };
    // The key is left out when there is no reason, rather than sent as an empty string.
    if (!reason.empty())
        json["reason"] = reason;
    return json;
}

InstallOutcome outcome_of(const InstallStop& stop, const InstallerProfile& profile)
{
    switch (stop.kind) {
    case InstallStop::Kind::Cancelled: return { "cancelled", profile.texts.cancelled };
    case InstallStop::Kind::Paused: return { "paused", stop.message, stop.reason };
    case InstallStop::Kind::Failed: return { "fallback", stop.message + " No unverified software was installed." };
    }
    // Reached only by a value outside the enum.
    return { "paused", stop.message };
}

} // namespace brin::installer
